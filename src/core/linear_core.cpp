#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_HAVE_AVX2_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <new>
#include <numeric>
#include <string>

#include "grid.hpp"
#include "number_format.hpp"

namespace tavrel {

namespace {

double slope(std::span<const double> x, std::span<const double> y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// The value on segment k, in this order: difference, product, sum. At t = x[k]
// the difference is zero, so the knot's own y comes back exactly.
double value_on_segment(std::span<const double> x, std::span<const double> y,
                        std::span<const double> slopes, std::size_t k, double t) {
    return (t - x[k]) * slopes[k] + y[k];
}

// floor(inv_width * (t - x0)), NaN or negative taken as 0, at most `limit`:
// the segment of x[0] < t < x[n-1] on a uniform grid (inv_width = 1 / h,
// limit = n - 2), and the bucket of t in the guide table. For offsets in
// [0, limit) the truncating conversion equals floor, and the comparisons keep
// NaN and huge values away from it. Monotone in t.
std::size_t scaled_index(double x0, double inv_width, std::size_t limit, double t) {
    const double scaled = inv_width * (t - x0);
    if (!(scaled > 0.0)) return 0;
    if (scaled >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(scaled);
}

// Segment of x[0] < t < x[n-1] by binary search: the knot's own index when t
// is a knot (at most n - 2), else the last knot below t.
std::size_t searched_segment(std::span<const double> x, double t) {
    const std::size_t below = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), t) - x.begin());
    if (x[below] == t) return std::min(below, x.size() - 2);
    return below - 1;
}

// The largest k in [first, first + width) with x[k] <= t, for x[first] <= t:
// a search whose steps depend on width only. g++ turns the select into a
// conditional move, so random queries cost no mispredictions (a mask-and-add
// form measured slower with g++, its dependency chain being longer).
std::size_t window_search(const double* x, std::size_t first, std::size_t width, double t) {
    const double* base = x + first;
    while (width > 1) {
        const std::size_t half = width / 2;
        base = (base[half] <= t) ? base + half : base;
        width -= half;
    }
    return static_cast<std::size_t>(base - x);
}

#ifdef TAVREL_HAVE_AVX2_PATH
bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Four queries at a time on a uniform grid, lane by lane the same operations
// in the same order as scaled_index and value_on_segment (no FMA: AVX2
// alone does not enable it), the clamps as masks. Indices are 32-bit, so
// last_segment < 2^31. Returns how many leading queries it answered.
__attribute__((target("avx2"))) std::size_t uniform_fill_avx2(const double* x, const double* y,
                                                              const double* slopes, std::size_t n,
                                                              double inv_spacing, const double* xs,
                                                              double* out, std::size_t m) {
    const __m256d first = _mm256_set1_pd(x[0]);
    const __m256d last = _mm256_set1_pd(x[n - 1]);
    const __m256d inv = _mm256_set1_pd(inv_spacing);
    const __m256d last_segment = _mm256_set1_pd(static_cast<double>(n - 2));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d y_first = _mm256_set1_pd(y[0]);
    const __m256d y_last = _mm256_set1_pd(y[n - 1]);
    // The masked gathers with a zero source: same loads, and no read of an
    // undefined register for the compiler to warn about.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m256d t = _mm256_loadu_pd(xs + i);
        __m256d scaled = _mm256_mul_pd(inv, _mm256_sub_pd(t, first));
        scaled = _mm256_and_pd(_mm256_cmp_pd(scaled, zero, _CMP_GT_OQ), scaled);  // NaN or <= 0: 0
        scaled = _mm256_blendv_pd(scaled, last_segment, _mm256_cmp_pd(scaled, last_segment, _CMP_GE_OQ));
        const __m128i k = _mm256_cvttpd_epi32(scaled);
        const __m256d xk = _mm256_mask_i32gather_pd(zero, x, k, all, 8);
        const __m256d sk = _mm256_mask_i32gather_pd(zero, slopes, k, all, 8);
        const __m256d yk = _mm256_mask_i32gather_pd(zero, y, k, all, 8);
        __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(t, xk), sk), yk);
        v = _mm256_blendv_pd(v, y_last, _mm256_cmp_pd(t, last, _CMP_GE_OQ));
        v = _mm256_blendv_pd(v, y_first, _mm256_cmp_pd(t, first, _CMP_LE_OQ));
        _mm256_storeu_pd(out + i, v);
    }
    return i;
}
#endif

#if defined(__SSE2__)
// Eight queries of the ascending walk at once, cursor = segment of the last
// query answered (or 0). They qualify when all lie in (x[0], x[n-1]), are
// ascending from `previous` on, and none is above x[cursor + 4]; a NaN fails
// the order test as it fails the walk's. The walk keeps x[cursor] < t for
// such queries, so the segment of each is the cursor plus the count of
// x[cursor + 1], x[cursor + 2], x[cursor + 3] strictly below t: a query on a
// knot stays on its left, as in the walk, and the value takes the same three
// operations in the same order. Returns false, having written nothing, when
// the block does not qualify. Needs cursor + 4 <= n - 1.
bool ascending_block(const double* x, const double* y, const double* slopes, std::size_t n, const double* q,
                     double* out, std::size_t& cursor, double& previous) {
    const std::size_t c = cursor;
    const double q0 = q[0];
    const double q7 = q[7];
    if (!(q0 > x[0] && q0 >= previous && q7 < x[n - 1] && q7 <= x[c + 4])) return false;
    // q[1..7] >= q[0..6], the last pair in scalar.
    const __m128d up01 = _mm_cmpge_pd(_mm_loadu_pd(q + 1), _mm_loadu_pd(q));
    const __m128d up23 = _mm_cmpge_pd(_mm_loadu_pd(q + 3), _mm_loadu_pd(q + 2));
    const __m128d up45 = _mm_cmpge_pd(_mm_loadu_pd(q + 5), _mm_loadu_pd(q + 4));
    if (_mm_movemask_pd(_mm_and_pd(_mm_and_pd(up01, up23), up45)) != 3 || !(q7 >= q[6])) return false;

    if (q7 <= x[c + 1]) {
        // The common case on a dense batch: one segment for all eight.
        const __m128d xk = _mm_set1_pd(x[c]);
        const __m128d sk = _mm_set1_pd(slopes[c]);
        const __m128d yk = _mm_set1_pd(y[c]);
        for (std::size_t p = 0; p < 8; p += 2) {
            const __m128d t = _mm_loadu_pd(q + p);
            _mm_storeu_pd(out + p, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, xk), sk), yk));
        }
    } else {
        const __m128d x1 = _mm_set1_pd(x[c + 1]);
        const __m128d x2 = _mm_set1_pd(x[c + 2]);
        const __m128d x3 = _mm_set1_pd(x[c + 3]);
        std::size_t k1 = c;
        for (std::size_t p = 0; p < 8; p += 2) {
            const __m128d t = _mm_loadu_pd(q + p);
            // A true comparison is -1 in its lane: subtracting counts it.
            __m128i count = _mm_sub_epi64(_mm_setzero_si128(), _mm_castpd_si128(_mm_cmpgt_pd(t, x1)));
            count = _mm_sub_epi64(count, _mm_castpd_si128(_mm_cmpgt_pd(t, x2)));
            count = _mm_sub_epi64(count, _mm_castpd_si128(_mm_cmpgt_pd(t, x3)));
            // Counts of 0 to 3: the low 32 bits of each lane hold them.
            const std::size_t k0 = c + static_cast<std::size_t>(_mm_cvtsi128_si32(count));
            k1 = c + static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(count, 2)));
            const __m128d xk = _mm_loadh_pd(_mm_load_sd(x + k0), x + k1);
            const __m128d sk = _mm_loadh_pd(_mm_load_sd(slopes + k0), slopes + k1);
            const __m128d yk = _mm_loadh_pd(_mm_load_sd(y + k0), y + k1);
            _mm_storeu_pd(out + p, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, xk), sk), yk));
        }
        cursor = k1;
    }
    previous = q7;
    return true;
}
#endif

// The middle of the ascending walk, after the queries at or below x[0]:
// answers xs[i], xs[i + 1], ... while they ascend from `previous` and stay
// below x[n-1], each on the segment on the left of the first knot at or above
// it. Returns the index of the first query it did not answer: m, a descent, a
// NaN or a query at or above x[n-1]. Without SSE2 it is the scalar loop alone,
// which gives the same bits.
std::size_t ascending_walk(std::span<const double> x, std::span<const double> y, std::span<const double> slopes,
                           std::span<const double> xs, std::span<double> out, std::size_t i, double& previous) {
    const std::size_t n = x.size();
    const std::size_t m = xs.size();
    const double last_x = x[n - 1];
    std::size_t j = 1;  // the first knot at or above the last query answered
    while (i < m) {
        std::size_t stop = m;
#if defined(__SSE2__)
        if (i + 8 <= m && j + 3 <= n - 1) {
            std::size_t cursor = j - 1;
            if (ascending_block(x.data(), y.data(), slopes.data(), n, xs.data() + i, out.data() + i, cursor,
                                previous)) {
                j = cursor + 1;
                i += 8;
                continue;
            }
            // Eight queries one by one before the next try, so that batches
            // sparser than the knots pay for the test once per eight.
            stop = i + 8;
        }
#endif
        for (; i < stop; ++i) {
            const double t = xs[i];
            if (!(t >= previous) || t >= last_x) return i;
            // Stops at j <= n - 1, since t < x[n - 1].
            while (!(t <= x[j])) ++j;
            out[i] = value_on_segment(x, y, slopes, j - 1, t);
            previous = t;
        }
    }
    return i;
}

void compute_slopes(std::span<const double> x, std::span<const double> y, std::vector<double>& slopes) {
    slopes.resize(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) slopes[i] = slope(x, y, i);
}

// Reorders the (x, y) pairs by x, keeping equal x values in input order.
void sort_points(std::vector<double>& x, std::vector<double>& y) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> sorted_x(x.size());
    std::vector<double> sorted_y(y.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted_x[i] = x[order[i]];
        sorted_y[i] = y[order[i]];
    }
    x.swap(sorted_x);
    y.swap(sorted_y);
}

bool strictly_increasing(std::span<const double> x) {
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] >= x[i]) return false;
    }
    return true;
}

}  // namespace

double linear_interpolate_single(std::span<const double> x_values, std::span<const double> y_values,
                                 std::span<const double> slopes, bool is_uniform, double inv_spacing,
                                 double t) {
    const std::size_t n = x_values.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 1) return y_values[0];
    if (t <= x_values[0]) return y_values[0];
    if (t >= x_values[n - 1]) return y_values[n - 1];

    std::size_t k;
    if (is_uniform) {
        k = scaled_index(x_values[0], inv_spacing, n - 2, t);
    } else {
        // A binary search has no answer for NaN; NaN in gives NaN out.
        if (std::isnan(t)) return t;
        k = searched_segment(x_values, t);
    }
    return value_on_segment(x_values, y_values, slopes, k, t);
}

// One bucket per knot over [x[0], x[n-1]]; guide_[b] is the first knot whose
// bucket is >= b. Since the bucket never decreases with t, the segment of a
// query in bucket b lies in [guide_[b] - 1, guide_[b + 1] - 1] whatever the
// rounding; guide_window_ is the widest such range.
void LinearCore::rebuild_guide() noexcept {
    guide_.clear();
    guide_window_ = 0;
    const std::size_t n = x_values_.size();
    if (is_uniform_ || n < 3 || n > std::size_t{UINT32_MAX}) return;
    const double x0 = x_values_[0];
    const std::size_t buckets = n;
    const double inv_width = static_cast<double>(buckets) / (x_values_[n - 1] - x0);
    guide_inv_width_ = std::isfinite(inv_width) ? inv_width : 0.0;
    try {
        guide_.resize(buckets + 2);
    } catch (const std::bad_alloc&) {
        // The table only speeds batches up: without it they take the binary
        // search, and the fit or edit that called this still succeeds whole.
        guide_.clear();
        return;
    }
    std::size_t k = 0;
    for (std::size_t b = 0; b < guide_.size(); ++b) {
        while (k < n && scaled_index(x0, guide_inv_width_, buckets, x_values_[k]) < b) ++k;
        guide_[b] = static_cast<std::uint32_t>(k);
    }
    std::size_t widest = 1;
    for (std::size_t b = 0; b <= buckets; ++b) {
        const std::size_t first = guide_[b] == 0 ? 0 : guide_[b] - 1;
        widest = std::max(widest, std::size_t{guide_[b + 1]} - first);
    }
    guide_window_ = std::min(widest, n);
}

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    // NaN has no place in the order; rejecting it keeps the sort well defined
    // and the fitted x strictly increasing.
    if (contains_nan(x)) return Message{"x values must not be NaN"};

    if (!strictly_increasing(x)) sort_points(x, y);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] == x[i]) return errors::x_values_not_distinct();
    }

    std::vector<double> slopes;
    compute_slopes(x, y, slopes);
    const std::optional<double> spacing = uniform_spacing(x);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;
    fitted_ = true;
    rebuild_guide();
    return {};
}

Result<double> LinearCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return linear_interpolate_single(x_values_, y_values_, slopes_, is_uniform_, inv_spacing_, t);
}

Status LinearCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    const std::size_t n = x_values_.size();
    const std::size_t m = xs.size();
    const std::span<const double> x = x_values_;
    const std::span<const double> y = y_values_;
    const std::span<const double> slopes = slopes_;

    if (n == 1) {
        std::fill(out.begin(), out.end(), y[0]);
        return {};
    }

    // Ascending queries: a cursor that only moves forward, O(n + m). A query
    // on an interior knot x[j] belongs to the segment on its left. The order
    // is tested as the walk goes; at the first descent (or NaN) the batch is
    // redone point by point, so no separate pass over the queries is needed.
    // The clamped queries form a prefix and a suffix, each with its own loop,
    // so the walk in between tests one bound instead of two, and takes eight
    // queries at a time where it can (ascending_block).
    const double first_x = x[0];
    const double last_x = x[n - 1];
    const std::size_t last_segment = n - 2;
    // A lone NaN counts as ascending: the walk finds no knot at or above it
    // and ends on the last segment. The loops below would take it as a
    // descent, so it is answered here.
    if (m == 1 && std::isnan(xs[0])) {
        out[0] = value_on_segment(x, y, slopes, last_segment, xs[0]);
        return {};
    }
    std::size_t answered = 0;
    double previous = -std::numeric_limits<double>::infinity();
    for (; answered < m; ++answered) {
        const double t = xs[answered];
        if (!(t >= previous) || !(t <= first_x)) break;
        out[answered] = y[0];
        previous = t;
    }
    answered = ascending_walk(x, y, slopes, xs, out, answered, previous);
    for (; answered < m; ++answered) {
        const double t = xs[answered];
        if (!(t >= previous)) break;
        out[answered] = y[n - 1];
        previous = t;
    }
    if (answered == m) return {};

    // Any other order: each query exactly as evaluate_single answers it.
    if (is_uniform_) {
        std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (last_segment < (std::size_t{1} << 31) && cpu_has_avx2()) {
            i = uniform_fill_avx2(x.data(), y.data(), slopes.data(), n, inv_spacing_, xs.data(), out.data(), m);
        }
#endif
        for (; i < m; ++i) out[i] = linear_interpolate_single(x, y, slopes, true, inv_spacing_, xs[i]);
    } else if (!guide_.empty()) {
        const std::size_t buckets = guide_.size() - 2;
        const std::size_t window = guide_window_;
        for (std::size_t i = 0; i < m; ++i) {
            const double t = xs[i];
            if (t <= first_x) {
                out[i] = y[0];
            } else if (t >= last_x) {
                out[i] = y[n - 1];
            } else if (std::isnan(t)) {
                out[i] = t;
            } else {
                const std::size_t b = scaled_index(first_x, guide_inv_width_, buckets, t);
                const std::size_t first = guide_[b] == 0 ? 0 : guide_[b] - 1;
                const std::size_t k = window_search(x.data(), std::min(first, n - window), window, t);
                out[i] = value_on_segment(x, y, slopes, std::min(k, last_segment), t);
            }
        }
    } else {
        for (std::size_t i = 0; i < m; ++i) {
            out[i] = linear_interpolate_single(x, y, slopes, false, 0.0, xs[i]);
        }
    }
    return {};
}

Status LinearCore::update_y(std::vector<double> y) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (y.size() != x_values_.size()) {
        return Message{"y must have length " + std::to_string(x_values_.size()) + " (same as x), got " +
                       std::to_string(y.size())};
    }
    std::vector<double> slopes;
    compute_slopes(x_values_, y, slopes);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    return {};
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (std::isnan(x_new)) return Message{"x_new must not be NaN"};

    const auto position = std::lower_bound(x_values_.begin(), x_values_.end(), x_new);
    if (position != x_values_.end() && *position == x_new) {
        return Message{"x_new = " + format_real(x_new) + " already exists in the data"};
    }
    const std::size_t p = static_cast<std::size_t>(position - x_values_.begin());

    // Reserve first: once the inserts begin nothing can throw, so running out
    // of memory leaves the three arrays consistent.
    x_values_.reserve(x_values_.size() + 1);
    y_values_.reserve(y_values_.size() + 1);
    slopes_.reserve(slopes_.size() + 1);

    x_values_.insert(x_values_.begin() + static_cast<std::ptrdiff_t>(p), x_new);
    y_values_.insert(y_values_.begin() + static_cast<std::ptrdiff_t>(p), y_new);
    const std::size_t n = x_values_.size();
    const auto slope_at = slopes_.begin() + static_cast<std::ptrdiff_t>(p);
    if (p == 0) {
        slopes_.insert(slope_at, slope(x_values_, y_values_, 0));
    } else if (p == n - 1) {
        slopes_.push_back(slope(x_values_, y_values_, p - 1));
    } else {
        slopes_[p - 1] = slope(x_values_, y_values_, p - 1);
        slopes_.insert(slope_at, slope(x_values_, y_values_, p));
    }

    const std::optional<double> spacing = uniform_spacing(x_values_);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;
    rebuild_guide();
    return {};
}

}  // namespace tavrel
