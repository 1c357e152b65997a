#include "segment_locator.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "cpu_features.hpp"
#include "grid.hpp"

namespace tavrel {

namespace {

// floor(inv_width * (t - x0)), NaN or negative taken as 0, at most `limit`:
// the first guess of the segment on a uniform grid (inv_width = 1 / h,
// limit = n - 2), and the bucket of t in the guide table. For offsets in
// [0, limit) the truncating conversion equals floor, and the comparisons keep
// NaN and huge values away from it. Monotone in t.
std::size_t scaled_index(double x0, double inv_width, std::size_t limit, double t) {
    const double scaled = inv_width * (t - x0);
    if (!(scaled > 0.0)) return 0;
    if (scaled >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(scaled);
}

// The floor guess moved by at most one step to the segment that holds t.
// The grid test keeps every knot within h/16 of its grid place, so the guess
// is never more than one segment off.
std::size_t uniform_segment(const double* x, std::size_t last_segment, double inv_spacing, double t) {
    std::size_t k = scaled_index(x[0], inv_spacing, last_segment, t);
    if (k > 0 && t < x[k]) return k - 1;
    if (k < last_segment && t >= x[k + 1]) return k + 1;
    return k;
}

// The largest k in [first, first + width) with x[k] <= t, for x[first] <= t:
// a search whose steps depend on width only. g++ turns the select into a
// conditional move, so random queries cost no mispredictions.
std::size_t window_search(const double* x, std::size_t first, std::size_t width, double t) {
    const double* base = x + first;
    while (width > 1) {
        const std::size_t half = width / 2;
        base = (base[half] <= t) ? base + half : base;
        width -= half;
    }
    return static_cast<std::size_t>(base - x);
}

// Binary search: the number of knots x[1..n-2] at or below t. NaN compares
// false everywhere and lands on the last segment.
std::size_t searched_segment(std::span<const double> x, double t) {
    return static_cast<std::size_t>(std::upper_bound(x.begin() + 1, x.end() - 1, t) - (x.begin() + 1));
}

#ifdef TAVREL_HAVE_AVX2_PATH
// The uniform lookup's lanes stored as segment numbers (locate_block).
struct SegmentStore {
    std::size_t* segments;  // the slot of query `first` is segments[first]
    __attribute__((target("avx2"))) void lanes_avx2(__m256i lane_segments, __m256d, __m256d,
                                                    std::size_t first) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(segments + first), lane_segments);
    }
};
#endif

// How close to 1/2 the fraction of a scaled offset must be for its query to
// lie strictly inside a segment of the uniform grid x: 1/2 less the largest
// distance of a knot from its grid place, in spacings as the lookup computes
// it, less the rounding of that computation for the knot and for a query (a
// few ulps of n each, counted generously). Zero or less: never.
double certain_reach(std::span<const double> x, double inv_spacing) {
    const double x0 = x[0];
    double largest = 0.0;
    for (std::size_t k = 1; k < x.size(); ++k) {
        largest = std::max(largest, std::fabs(inv_spacing * (x[k] - x0) - static_cast<double>(k)));
    }
    return 0.5 - (largest + 16.0 * std::numeric_limits<double>::epsilon() * static_cast<double>(x.size()));
}

}  // namespace

void SegmentLocator::rebuild(std::span<const double> x) noexcept {
    const std::optional<double> spacing = uniform_spacing(x);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;
    certain_reach_ = spacing ? certain_reach(x, inv_spacing_) : 0.0;

    guide_.clear();
    guide_window_ = 0;
    const std::size_t n = x.size();
    if (is_uniform_ || n < 3 || n > std::size_t{UINT32_MAX}) return;
    const double x0 = x[0];
    const std::size_t buckets = n;
    const double inv_width = static_cast<double>(buckets) / (x[n - 1] - x0);
    guide_inv_width_ = std::isfinite(inv_width) ? inv_width : 0.0;
    try {
        guide_.resize(buckets + 2);
    } catch (const std::bad_alloc&) {
        // The table only speeds lookups up: without it they take the binary
        // search, and the fit or edit that called this still succeeds whole.
        guide_.clear();
        return;
    }
    // guide_[b] counts the knots in buckets below b: each knot counts once in
    // the entry after its bucket, then a running sum. No branch depends on
    // how the knots fall, so random grids cost no mispredictions.
    for (std::size_t k = 0; k < n; ++k) ++guide_[scaled_index(x0, guide_inv_width_, buckets, x[k]) + 1];
    std::uint32_t below = 0;
    for (std::uint32_t& entry : guide_) {
        below += entry;
        entry = below;
    }
    std::size_t widest = 1;
    for (std::size_t b = 0; b <= buckets; ++b) {
        const std::size_t first = guide_[b] == 0 ? 0 : guide_[b] - 1;
        widest = std::max(widest, std::size_t{guide_[b + 1]} - first);
    }
    guide_window_ = std::min(widest, n);
}

std::size_t SegmentLocator::segment_of(std::span<const double> x, double t) const noexcept {
    const std::size_t n = x.size();
    const std::size_t last_segment = n - 2;
    if (is_uniform_) return uniform_segment(x.data(), last_segment, inv_spacing_, t);
    if (guide_.empty()) return searched_segment(x, t);
    if (!(t > x[0])) return 0;  // below the data, or NaN
    if (t >= x[n - 1]) return last_segment;
    const std::size_t buckets = guide_.size() - 2;
    const std::size_t b = scaled_index(x[0], guide_inv_width_, buckets, t);
    const std::size_t first = guide_[b] == 0 ? 0 : guide_[b] - 1;
    const std::size_t k = window_search(x.data(), std::min(first, n - guide_window_), guide_window_, t);
    return std::min(k, last_segment);
}

std::size_t SegmentLocator::run_end(std::span<const double> xs, std::size_t first, double bound) noexcept {
    const std::size_t m = xs.size();
    const double* q = xs.data();
    std::size_t end = first + 1;
#if defined(__SSE2__)
    // Four queries per test on dense batches: q[end..end+3] each at least its
    // predecessor, and the last, the largest, below the bound (NaN fails
    // both comparisons, as it fails the scalar loop's).
    const __m128d limit = _mm_set1_pd(bound);
    while (end + 4 <= m) {
        const __m128d up01 = _mm_cmpge_pd(_mm_loadu_pd(q + end), _mm_loadu_pd(q + end - 1));
        const __m128d up23 = _mm_cmpge_pd(_mm_loadu_pd(q + end + 2), _mm_loadu_pd(q + end + 1));
        const __m128d inside = _mm_cmplt_pd(_mm_loadu_pd(q + end + 2), limit);
        if (_mm_movemask_pd(_mm_and_pd(_mm_and_pd(up01, up23), inside)) != 3) break;
        end += 4;
    }
#endif
    while (end < m && q[end] >= q[end - 1] && q[end] < bound) ++end;
    return end;
}

void SegmentLocator::locate_block(std::span<const double> x, const double* xs, std::size_t count,
                                  std::size_t* segments) const noexcept {
    std::size_t i = 0;
    if (is_uniform_) {
#ifdef TAVREL_HAVE_AVX2_PATH
        const std::size_t last_segment = x.size() - 2;
        if (last_segment < (std::size_t{1} << 31) && cpu_has_avx2()) {
            i = uniform_lanes_avx2(x.data(), last_segment, xs, 0, count, SegmentStore{segments});
        }
#endif
    } else if (!guide_.empty()) {
        i = guided_segments(x, xs, count, segments);
    }
    for (; i < count; ++i) segments[i] = segment_of(x, xs[i]);
}

// segment_of through the bucket table for four queries at a time: their
// window searches interleaved, so that the four chains of dependent loads
// overlap. Without branches on the ends: below x[0] (and NaN) the search
// stays on knot 0, and at or above x[n-1] it reaches the last knot, which the
// final clamp turns into the last segment, as segment_of answers. Returns how
// many leading queries it answered.
std::size_t SegmentLocator::guided_segments(std::span<const double> x, const double* xs, std::size_t count,
                                            std::size_t* segments) const noexcept {
    const std::size_t n = x.size();
    const std::size_t last_segment = n - 2;
    const std::size_t buckets = guide_.size() - 2;
    const std::size_t last_start = n - guide_window_;
    const double* const knots = x.data();
    const auto window_start = [&](double t) {
        const std::size_t b = scaled_index(knots[0], guide_inv_width_, buckets, t);
        return std::min(guide_[b] == 0 ? std::size_t{0} : guide_[b] - 1, last_start);
    };
    // One step of window_search; in plain locals (not an array, which g++
    // keeps in memory) each select stays a conditional move.
    const auto step = [knots](std::size_t k, std::size_t half, double t) {
        return knots[k + half] <= t ? k + half : k;
    };
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const double t0 = xs[i], t1 = xs[i + 1], t2 = xs[i + 2], t3 = xs[i + 3];
        std::size_t k0 = window_start(t0), k1 = window_start(t1), k2 = window_start(t2), k3 = window_start(t3);
        for (std::size_t width = guide_window_; width > 1;) {
            const std::size_t half = width / 2;
            k0 = step(k0, half, t0);
            k1 = step(k1, half, t1);
            k2 = step(k2, half, t2);
            k3 = step(k3, half, t3);
            width -= half;
        }
        segments[i] = std::min(k0, last_segment);
        segments[i + 1] = std::min(k1, last_segment);
        segments[i + 2] = std::min(k2, last_segment);
        segments[i + 3] = std::min(k3, last_segment);
    }
    return i;
}

}  // namespace tavrel
