#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>

#include "cpu_features.hpp"
#include "grid.hpp"
#include "number_format.hpp"
#include "power_of_two.hpp"

namespace tavrel {

namespace {

double slope(std::span<const double> x, std::span<const double> y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// The value at t on segment k, whose knot is (xk, yk) and slope sk: the knot's
// own y when t is the knot, else difference, product, sum, in this order.
// Where the slope is finite the formula would give y at the knot anyway (but
// for the sign of a zero y); the test keeps an infinite slope's 0 * inf from
// turning a knot into NaN.
double value_on_segment(double xk, double sk, double yk, double t) {
    return t == xk ? yk : (t - xk) * sk + yk;
}

// The fitted polyline as the segment locator's visitor: each query of xs is
// clamped outside [x[0], x[n-1]] and otherwise answered on the segment the
// locator gives it. Each output takes the same operations as
// linear_interpolate_single, so a batch equals the single calls bit for bit.
struct BatchWriter {
    const double* x;
    const double* y;
    const double* slopes;
    std::size_t n;
    const double* xs;
    double* out;
    double first_x, last_x, first_y, last_y;  // x[0], x[n-1], y[0], y[n-1]
    // Whether some knot needs the knot test to return its own y (see
    // formula_keeps_knots); without it the blocks inside the data skip it.
    bool knot_test;

    double value(std::size_t k, double t) const {
        if (t <= x[0]) return y[0];
        if (t >= x[n - 1]) return y[n - 1];
        return value_on_segment(x[k], slopes[k], y[k], t);
    }

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#if defined(__SSE2__)
        // Two queries at a time: the same three operations, the knot and the
        // clamps as masks. Only the end segments can hold queries outside the
        // data.
        // The vector stores may alias anything, so the pointers are held in
        // locals, not reloaded from the members after each store.
        const double* const q = xs;
        double* const o = out;
        const __m128d xk = _mm_set1_pd(x[k]);
        const __m128d sk = _mm_set1_pd(slopes[k]);
        const __m128d yk = _mm_set1_pd(y[k]);
        if (k > 0 && k + 2 < n) {
            i = knot_test ? inside_pairs<true>(q, o, i, last, xk, sk, yk) : inside_pairs<false>(q, o, i, last, xk, sk, yk);
        } else {
            const __m128d first_x = _mm_set1_pd(x[0]);
            const __m128d last_x = _mm_set1_pd(x[n - 1]);
            const __m128d first_y = _mm_set1_pd(y[0]);
            const __m128d last_y = _mm_set1_pd(y[n - 1]);
            for (; i + 2 <= last; i += 2) {
                const __m128d t = _mm_loadu_pd(q + i);
                __m128d v = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, xk), sk), yk);
                v = select(_mm_cmpeq_pd(t, xk), yk, v);
                v = select(_mm_cmpge_pd(t, last_x), last_y, v);
                v = select(_mm_cmple_pd(t, first_x), first_y, v);
                _mm_storeu_pd(o + i, v);
            }
        }
#endif
        for (; i < last; ++i) out[i] = value(k, xs[i]);
    }

    void scattered(const std::size_t* segments, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (cpu_has_avx2()) i = scattered_avx2(segments, first, last);
#endif
        for (; i < last; ++i) out[i] = value(segments[i - first], xs[i]);
    }

    // The queries all lie in [x[0], x[n-1]): no clamp can apply (at x[0] the
    // knot test gives y[0]), so only the knot test stays.
    void scattered_inside(const std::size_t* segments, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#if defined(__SSE2__)
        // Two queries at a time, each lane loading its own segment; the
        // pointers in locals, as in run().
        const double* const q = xs;
        double* const o = out;
        const double* const knots = x;
        const double* const s = slopes;
        const double* const values = y;
        for (; i + 2 <= last; i += 2) {
            const std::size_t k0 = segments[i - first];
            const std::size_t k1 = segments[i - first + 1];
            const __m128d t = _mm_loadu_pd(q + i);
            const __m128d xk = _mm_loadh_pd(_mm_load_sd(knots + k0), knots + k1);
            const __m128d sk = _mm_loadh_pd(_mm_load_sd(s + k0), s + k1);
            const __m128d yk = _mm_loadh_pd(_mm_load_sd(values + k0), values + k1);
            const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, xk), sk), yk);
            _mm_storeu_pd(o + i, knot_test ? select(_mm_cmpeq_pd(t, xk), yk, v) : v);
        }
#endif
        for (; i < last; ++i) {
            const std::size_t k = segments[i - first];
            out[i] = value_on_segment(x[k], slopes[k], y[k], xs[i]);
        }
    }

#if defined(__SSE2__)
    // Queries q[i..last) on one segment inside the data, two at a time: the
    // formula, and the knot test where it is needed. Returns the first query
    // not answered.
    template <bool with_knot_test>
    static std::size_t inside_pairs(const double* q, double* o, std::size_t i, std::size_t last, __m128d xk,
                                    __m128d sk, __m128d yk) {
        for (; i + 2 <= last; i += 2) {
            const __m128d t = _mm_loadu_pd(q + i);
            const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(t, xk), sk), yk);
            _mm_storeu_pd(o + i, with_knot_test ? select(_mm_cmpeq_pd(t, xk), yk, v) : v);
        }
        return i;
    }
#endif

#if defined(__SSE2__)
    static __m128d select(__m128d mask, __m128d if_true, __m128d if_false) {
        return _mm_or_pd(_mm_and_pd(mask, if_true), _mm_andnot_pd(mask, if_false));
    }
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
    // segment_of's lanes straight from the lookup, left_knots = x[segments]:
    // lane by lane the operations of value().
    __attribute__((target("avx2"))) void lanes_avx2(__m256i segments, __m256d left_knots, __m256d t,
                                                    std::size_t first) const {
        // The ends come from the value members, not through x and y, which
        // the stores to out might alias: the locator's loop then keeps them
        // in registers.
        const __m256d sk = _mm256_i64gather_pd(slopes, segments, 8);
        const __m256d yk = _mm256_i64gather_pd(y, segments, 8);
        __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(t, left_knots), sk), yk);
        v = _mm256_blendv_pd(v, yk, _mm256_cmp_pd(t, left_knots, _CMP_EQ_OQ));
        v = _mm256_blendv_pd(v, _mm256_set1_pd(last_y), _mm256_cmp_pd(t, _mm256_set1_pd(last_x), _CMP_GE_OQ));
        v = _mm256_blendv_pd(v, _mm256_set1_pd(first_y), _mm256_cmp_pd(t, _mm256_set1_pd(first_x), _CMP_LE_OQ));
        _mm256_storeu_pd(out + first, v);
    }

    // As lanes_avx2, for queries strictly inside their segments: no clamp
    // and no knot can apply, and the formula alone remains.
    __attribute__((target("avx2"))) void lanes_inside_avx2(__m256i segments, __m256d left_knots, __m256d t,
                                                           std::size_t first) const {
        const __m256d sk = _mm256_i64gather_pd(slopes, segments, 8);
        const __m256d yk = _mm256_i64gather_pd(y, segments, 8);
        _mm256_storeu_pd(out + first, _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(t, left_knots), sk), yk));
    }

    // Four queries at a time, lane by lane the operations of value() (no FMA:
    // AVX2 alone does not enable it). Returns the first query not answered.
    __attribute__((target("avx2"))) std::size_t scattered_avx2(const std::size_t* segments, std::size_t first,
                                                               std::size_t last) const {
        const __m256d first_x = _mm256_set1_pd(x[0]);
        const __m256d last_x = _mm256_set1_pd(x[n - 1]);
        const __m256d first_y = _mm256_set1_pd(y[0]);
        const __m256d last_y = _mm256_set1_pd(y[n - 1]);
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(segments + (i - first)));
            const __m256d t = _mm256_loadu_pd(xs + i);
            const __m256d xk = _mm256_i64gather_pd(x, k, 8);
            const __m256d sk = _mm256_i64gather_pd(slopes, k, 8);
            const __m256d yk = _mm256_i64gather_pd(y, k, 8);
            __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(t, xk), sk), yk);
            v = _mm256_blendv_pd(v, yk, _mm256_cmp_pd(t, xk, _CMP_EQ_OQ));
            v = _mm256_blendv_pd(v, last_y, _mm256_cmp_pd(t, last_x, _CMP_GE_OQ));
            v = _mm256_blendv_pd(v, first_y, _mm256_cmp_pd(t, first_x, _CMP_LE_OQ));
            _mm256_storeu_pd(out + i, v);
        }
        return i;
    }
#endif
};

// Whether (t - x[k]) * slope + y[k] gives every knot its own y[k]: at
// t = x[k] it is 0 * slope + y[k], which is y[k] unless the knot is infinite
// (inf - inf is NaN), the slope is not finite (0 * inf is NaN) or y[k] is -0
// (+0 + -0 rounds to +0). Then the knot test on the paths inside the data
// can go.
bool formula_keeps_knots(std::span<const double> x, std::span<const double> y, std::span<const double> slopes) {
    bool keeps = true;
    for (double v : x) keeps &= std::isfinite(v);
    for (double s : slopes) keeps &= std::isfinite(s);
    for (double v : y) keeps &= !(v == 0.0 && std::signbit(v));
    return keeps;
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

namespace linear_detail {

// The polyline as the piecewise integrals see it (piecewise_calculus.hpp):
// segment k over [t0, t1], with the constant end values outside the data on
// the end segments.
struct Polyline {
    const double* x;       // shape (n,), n >= 2
    const double* y;       // shape (n,)
    const double* slopes;  // shape (n - 1,)
    std::size_t n;
    // Whether every slope is finite. Then a segment's mean height over
    // [t0, t1] is y[k] + slope * (midpoint offset); an infinite slope (a y
    // difference beyond the range, or a gap that tiny) would make it NaN, and
    // the mean is weighted from the two end values instead, which stays
    // within them.
    bool slopes_finite;

    // t0 <= t1 inside [x[k], x[k+1]]: the width times the mean height, the
    // trapezoid's area, accurate to the width's and the mean's rounding.
    double inside(std::size_t k, double t0, double t1) const {
        const double offset = ((t0 - x[k]) + (t1 - x[k])) * 0.5;  // of the midpoint from x[k]
        double mean;
        if (slopes_finite) {
            mean = y[k] + slopes[k] * offset;
        } else {
            const double weight = offset / (x[k + 1] - x[k]);
            mean = y[k] * (1.0 - weight) + y[k + 1] * weight;
        }
        return (t1 - t0) * mean;
    }

    // The constant value outside the data over [t0, t1]; a zero value gives
    // 0 even for limits further apart than the largest double.
    static double constant(double t0, double t1, double value) { return value == 0.0 ? 0.0 : (t1 - t0) * value; }

    double integral(std::size_t k, double t0, double t1) const {
        if (t0 >= x[0] && t1 <= x[n - 1]) return inside(k, t0, t1);
        double below = 0.0;
        double above = 0.0;
        if (t0 < x[0]) {
            const double end = t1 < x[0] ? t1 : x[0];
            below = constant(t0, end, y[0]);
            t0 = end;
        }
        if (t1 > x[n - 1]) {
            const double start = t0 > x[n - 1] ? t0 : x[n - 1];
            above = constant(start, t1, y[n - 1]);
            t1 = start;
        }
        return (below + inside(k, t0, t1)) + above;
    }

    // The whole segment k times 2^scale_exponent: the trapezoid from the two
    // knots' values, halved first so that their sum cannot overflow; width
    // and height take half the scaling each.
    double whole(std::size_t k, int scale_exponent) const {
        const double factor = power_of_two(scale_exponent / 2);
        return scaled_difference(x[k + 1], x[k], factor) * ((y[k] * 0.5 + y[k + 1] * 0.5) * factor);
    }

    // The hot loops of a cumulative integral, for queries b on segments k
    // inside the data (k + 2 < n) with finite slopes: the tail
    // integral(k, x[k], b) is then d (y[k] + slope (d / 2)), d = b - x[k],
    // the operations of inside() (its midpoint offset (0 + d) / 2 is d / 2
    // exactly), and the kernels below repeat them lane by lane.
    bool plain_tails(std::size_t k) const { return slopes_finite && k + 2 < n; }

    // base + integral(k, x[k], b) for ascending b on segment k.
    void tails(std::size_t k, double base, const double* bs, double* out, std::size_t first,
               std::size_t last) const {
        std::size_t i = first;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (plain_tails(k) && cpu_has_avx2()) i = tails_avx2(k, base, bs, out, i, last);
#endif
        for (; i < last; ++i) out[i] = base + integral(k, x[k], bs[i]);
    }

    // (head + (sums[k] - sums[low])) + integral(k, x[k], b), k = segments[i -
    // first], where the queries are sparser than the knots.
    void scattered_tails(const std::size_t* segments, double head, const double* sums, std::size_t low,
                         const double* bs, double* out, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (slopes_finite && cpu_has_avx2()) i = scattered_tails_avx2(segments, head, sums, low, bs, out, i, last);
#endif
        for (; i < last; ++i) {
            const std::size_t k = segments[i - first];
            out[i] = (head + (sums[k] - sums[low])) + integral(k, x[k], bs[i]);
        }
    }

#ifdef TAVREL_HAVE_AVX2_PATH
    __attribute__((target("avx2"))) std::size_t tails_avx2(std::size_t k, double base, const double* bs,
                                                           double* out, std::size_t i, std::size_t last) const {
        const __m256d xk = _mm256_set1_pd(x[k]);
        const __m256d yk = _mm256_set1_pd(y[k]);
        const __m256d sk = _mm256_set1_pd(slopes[k]);
        const __m256d half = _mm256_set1_pd(0.5);
        const __m256d b0 = _mm256_set1_pd(base);
        // Stores that straddle two cache lines cost twice: on a long run the
        // scalar form first, up to an output aligned to the vector.
        for (; i + 32 <= last && reinterpret_cast<std::uintptr_t>(out + i) % 32 != 0; ++i) {
            const double d = bs[i] - x[k];
            out[i] = base + d * (y[k] + slopes[k] * (d * 0.5));
        }
        for (; i + 4 <= last; i += 4) {
            const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(bs + i), xk);
            const __m256d mean = _mm256_add_pd(yk, _mm256_mul_pd(sk, _mm256_mul_pd(d, half)));
            _mm256_storeu_pd(out + i, _mm256_add_pd(b0, _mm256_mul_pd(d, mean)));
        }
        return i;
    }

    // Four at a time where all four segments lie inside the data; returns
    // the first query not answered.
    __attribute__((target("avx2"))) std::size_t scattered_tails_avx2(const std::size_t* segments, double head,
                                                                     const double* sums, std::size_t low,
                                                                     const double* bs, double* out, std::size_t i,
                                                                     std::size_t last) const {
        const std::size_t first = i;
        // The stores to out may alias anything, so the pointers are held in
        // locals, not reloaded from the members after each store.
        const double* const knots = x;
        const double* const values = y;
        const double* const s = slopes;
        const __m256i last_inside = _mm256_set1_epi64x(static_cast<long long>(n) - 3);  // the last k + 2 < n
        const __m256d head4 = _mm256_set1_pd(head);
        const __m256d low_sum = _mm256_set1_pd(sums[low]);
        const __m256d half = _mm256_set1_pd(0.5);
        for (; i + 4 <= last; i += 4) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(segments + (i - first)));
            if (!_mm256_testz_si256(_mm256_cmpgt_epi64(k, last_inside), _mm256_cmpgt_epi64(k, last_inside))) {
                break;  // a lane on the last segment: the scalar loop clamps
            }
            const __m256d xk = _mm256_i64gather_pd(knots, k, 8);
            const __m256d yk = _mm256_i64gather_pd(values, k, 8);
            const __m256d sk = _mm256_i64gather_pd(s, k, 8);
            const __m256d base = _mm256_add_pd(head4, _mm256_sub_pd(_mm256_i64gather_pd(sums, k, 8), low_sum));
            const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(bs + i), xk);
            const __m256d mean = _mm256_add_pd(yk, _mm256_mul_pd(sk, _mm256_mul_pd(d, half)));
            _mm256_storeu_pd(out + i, _mm256_add_pd(base, _mm256_mul_pd(d, mean)));
        }
        return i;
    }
#endif
};

}  // namespace linear_detail

using linear_detail::Polyline;

linear_detail::Polyline LinearCore::polyline() const noexcept {
    return {x_values_.data(), y_values_.data(), slopes_.data(), x_values_.size(), slopes_finite_};
}

double linear_interpolate_single(std::span<const double> x_values, std::span<const double> y_values,
                                 std::span<const double> slopes, const SegmentLocator& locator, double t) {
    const std::size_t n = x_values.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 1) return y_values[0];
    if (t <= x_values[0]) return y_values[0];
    if (t >= x_values[n - 1]) return y_values[n - 1];
    const std::size_t k = locator.segment_of(x_values, t);
    return value_on_segment(x_values[k], slopes[k], y_values[k], t);
}

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    // NaN has no place in the order; rejecting it keeps the sort well defined
    // and the fitted x strictly increasing.
    if (contains_nan(x)) return errors::x_values_nan();

    if (!strictly_increasing(x)) sort_points(x, y);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] == x[i]) return errors::x_values_not_distinct();
    }

    std::vector<double> slopes;
    compute_slopes(x, y, slopes);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    rebuild_tables();
    fitted_ = true;
    return {};
}

void LinearCore::rebuild_tables() {
    locator_.rebuild(x_values_);
    formula_keeps_knots_ = formula_keeps_knots(x_values_, y_values_, slopes_);
    slopes_finite_ = std::all_of(slopes_.begin(), slopes_.end(), [](double s) { return std::isfinite(s); });
    if (x_values_.size() < 2) {
        integrals_.clear();
        return;
    }
    const Polyline polyline = this->polyline();
    integrals_.rebuild(x_values_.size(),
                       [&polyline](std::size_t k, int scale_exponent) { return polyline.whole(k, scale_exponent); });
}

Result<double> LinearCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return linear_interpolate_single(x_values_, y_values_, slopes_, locator_, t);
}

Status LinearCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (x_values_.size() == 1) {
        std::fill(out.begin(), out.end(), y_values_[0]);
        return {};
    }
    const std::size_t n = x_values_.size();
    BatchWriter writer{x_values_.data(), y_values_.data(), slopes_.data(), n,
                       xs.data(),        out.data(),      x_values_[0],   x_values_[n - 1],
                       y_values_[0],     y_values_[n - 1], !formula_keeps_knots_};
    locator_.visit(x_values_, xs, writer);
    return {};
}

// The order-th derivative (order >= 1) at t, on the segment k that the
// locator gives t.
double LinearCore::slope_at(std::size_t k, double t, std::size_t order) const {
    const std::size_t n = x_values_.size();
    if (n == 1) return 0.0;
    if (std::isnan(t)) return t;
    if (order > 1 || t < x_values_[0] || t >= x_values_[n - 1]) return 0.0;
    return slopes_[k];
}

Result<double> LinearCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return slope_at(locator_.segment_of(x_values_, t), t, order);
}

Status LinearCore::fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    // Runs hold no NaN (the locator hands NaN over in scattered blocks), so
    // a run gives one value throughout: 0 for the higher orders, the slope
    // on an interior segment; only the end segments reach outside the data.
    struct SlopeWriter {
        const LinearCore& core;
        std::size_t order;
        const double* xs;
        double* out;

        void run(std::size_t k, std::size_t first, std::size_t last) const {
            if (order > 1) {
                std::fill(out + first, out + last, 0.0);
            } else if (k > 0 && k + 2 < core.x_values_.size()) {
                std::fill(out + first, out + last, core.slopes_[k]);
            } else {
                for (std::size_t i = first; i < last; ++i) out[i] = core.slope_at(k, xs[i], order);
            }
        }
        void scattered(const std::size_t* segments, std::size_t first, std::size_t last) const {
            for (std::size_t i = first; i < last; ++i) out[i] = core.slope_at(segments[i - first], xs[i], order);
        }
    } writer{*this, order, xs.data(), out.data()};
    if (x_values_.size() == 1) {
        std::fill(out.begin(), out.end(), 0.0);
    } else {
        locator_.visit(x_values_, xs, writer);
    }
    return {};
}

Result<double> LinearCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{status.error()};
    if (x_values_.size() == 1) return oriented_integral(a, b, [this](double lo, double hi) {
        return Polyline::constant(lo, hi, y_values_[0]);
    });
    return piecewise_integral(polyline(), integrals_, locator_, x_values_, a, b);
}

Status LinearCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    if (x_values_.size() == 1) {
        for (std::size_t i = 0; i < bs.size(); ++i) out[i] = integral_single(a, bs[i]).value();
        return {};
    }
    return fill_piecewise_integral(polyline(), integrals_, locator_, x_values_, a, bs, out);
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
    rebuild_tables();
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

    rebuild_tables();
    return {};
}

CoreState LinearCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, y_values_}, {}};
}

Status LinearCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = LinearCore();
        return {};
    }
    // Written so that NaN fails too.
    const std::vector<double>& x = state.arrays[0];
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (!(x[i - 1] < x[i])) return Message{"x values must be strictly increasing"};
    }
    return fit(std::move(state.arrays[0]), std::move(state.arrays[1]));
}

}  // namespace tavrel
