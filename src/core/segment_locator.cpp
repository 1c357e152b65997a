#include "segment_locator.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_HAVE_AVX2_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// uniform_segment four queries at a time, lane by lane the same operations
// (the clamps and the correction as masks). The floor is converted through
// 32-bit lanes, so last_segment < 2^31. Returns how many leading queries it
// answered.
__attribute__((target("avx2"))) std::size_t uniform_segments_avx2(const double* x, std::size_t last_segment,
                                                                   double inv_spacing, const double* xs,
                                                                   std::size_t count, std::size_t* segments) {
    const __m256d first = _mm256_set1_pd(x[0]);
    const __m256d inv = _mm256_set1_pd(inv_spacing);
    const __m256d limit = _mm256_set1_pd(static_cast<double>(last_segment));
    const __m256d zero = _mm256_setzero_pd();
    const __m256i zero_index = _mm256_setzero_si256();
    const __m256i last_index = _mm256_set1_epi64x(static_cast<long long>(last_segment));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d t = _mm256_loadu_pd(xs + i);
        __m256d scaled = _mm256_mul_pd(inv, _mm256_sub_pd(t, first));
        scaled = _mm256_and_pd(_mm256_cmp_pd(scaled, zero, _CMP_GT_OQ), scaled);  // NaN or <= 0: 0
        scaled = _mm256_blendv_pd(scaled, limit, _mm256_cmp_pd(scaled, limit, _CMP_GE_OQ));
        __m256i k = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(scaled));
        // x[k + 1] exists for every k <= n - 2, so both gathers stay inside x.
        const __m256d xk = _mm256_i64gather_pd(x, k, 8);
        const __m256d xk1 = _mm256_i64gather_pd(x + 1, k, 8);
        // A true comparison is -1 in its lane: one step down where t < x[k]
        // (k > 0), one step up where t >= x[k + 1] (k < n - 2).
        const __m256i down = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(t, xk, _CMP_LT_OQ)),
                                              _mm256_cmpgt_epi64(k, zero_index));
        const __m256i up = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(t, xk1, _CMP_GE_OQ)),
                                            _mm256_cmpgt_epi64(last_index, k));
        k = _mm256_sub_epi64(_mm256_add_epi64(k, down), up);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(segments + i), k);
    }
    return i;
}
#endif

}  // namespace

void SegmentLocator::rebuild(std::span<const double> x) noexcept {
    const std::optional<double> spacing = uniform_spacing(x);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;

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
#ifdef TAVREL_HAVE_AVX2_PATH
    const std::size_t last_segment = x.size() - 2;
    if (is_uniform_ && last_segment < (std::size_t{1} << 31) && cpu_has_avx2()) {
        i = uniform_segments_avx2(x.data(), last_segment, inv_spacing_, xs, count, segments);
    }
#endif
    for (; i < count; ++i) segments[i] = segment_of(x, xs[i]);
}

}  // namespace tavrel
