// The segment lookup that the piecewise cores share (linear, cubic spline,
// quadratic): which interval of the knots answers a query. The value formula
// stays with each core.
//
// One rule on every path: a query t with x[k] <= t < x[k+1] belongs to
// segment k, so an interior knot belongs to the segment on its right; below
// x[0] the answer is segment 0, at or above x[n-1] segment n-2. A single
// call, a sorted batch and an unsorted batch therefore pick the same segment
// for the same query, and the same value comes back bit for bit.
//
// Three lookups give that segment: on a uniform grid one scaled floor,
// corrected by at most one step where rounding or a knot off its grid place
// put it next door; otherwise a bucket table that narrows a branch-free
// search to a small window, or a binary search when the table could not be
// built. A batch that never decreases is walked with a cursor instead, in
// O(n + m), and reported as runs of queries that share one segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "cpu_features.hpp"

namespace tavrel {

class SegmentLocator {
public:
    // x, shape (n,), strictly increasing, no NaN. Recomputes the grid test
    // and the bucket table; never throws (short of memory the table stays
    // empty and lookups take the binary search).
    void rebuild(std::span<const double> x) noexcept;

    bool is_uniform() const noexcept { return is_uniform_; }
    double inv_spacing() const noexcept { return inv_spacing_; }

    // The segment of t, in [0, n - 2], for the knots x given to rebuild
    // (n >= 2). NaN gives some segment in range.
    std::size_t segment_of(std::span<const double> x, double t) const noexcept;

    // Hands every query of xs, shape (m,), to the visitor with its segment:
    //   visitor.run(k, first, last): xs[first..last) all on segment k;
    //   visitor.scattered(segments, first, last): xs[i] on segment
    //       segments[i - first], for up to block_size queries at a time.
    // Queries that never decrease arrive as runs (a dense sorted batch has
    // long ones); from the first descent or NaN on, the rest arrive in
    // scattered blocks. Either way each query gets the segment that
    // segment_of gives it. A visitor may also offer
    //   visitor.scattered_inside(segments, first, last): as scattered, for
    //       blocks whose queries all lie in [x[0], x[n-1]);
    // it then gets such blocks of the sorted walk that way. And on x86-64
    //   visitor.lanes_avx2(segments, left_knots, t, first): xs[first..+4)
    //       = t on the segments in the four 64-bit lanes of segments, whose
    //       left knots x[segment] are left_knots; an AVX2 function;
    // it then gets the unsorted queries of a uniform grid four at a time,
    // straight from the lookup, with no table of segments in between; and
    // with lanes_inside_avx2 (same arguments) as well, it gets those fours
    // there whose queries all lie strictly inside their segments.
    static constexpr std::size_t block_size = 256;
    template <class Visitor>
    void visit(std::span<const double> x, std::span<const double> xs, Visitor& visitor) const;

private:
    // The end of the run that starts at xs[first]: the first later query
    // that descends, is NaN or reaches `bound`.
    static std::size_t run_end(std::span<const double> xs, std::size_t first, double bound) noexcept;
    std::size_t ascending_runs_end(std::span<const double> x, std::span<const double> xs, auto& visitor) const;
    // Eight queries q[0..8) of the sorted walk at once, k the segment of the
    // last query answered (or 0), so x[k] <= previous unless k = 0, and
    // k + 4 <= n - 1. They qualify when they ascend from `previous` on and
    // the last stays below x[k + 4] (a NaN fails the order test); then
    // previous becomes q[7]. On one segment they need nothing more; on
    // several, segments gets the segment of each.
#ifdef TAVREL_HAVE_AVX2_PATH
    // The queries xs[first..last) of a uniform grid by fours to
    // visitor.lanes_avx2; returns the first query not answered.
    template <class Visitor>
    __attribute__((target("avx2"))) std::size_t uniform_lanes_avx2(const double* x, std::size_t last_segment,
                                                                   const double* xs, std::size_t first,
                                                                   std::size_t last, const Visitor& visitor) const;
#endif
    static void report_scattered(auto& visitor, const std::size_t* segments, std::size_t first,
                                 std::size_t last, bool inside);
    enum class BlockSpread { not_qualified, one_segment, several_segments };
    static BlockSpread ascending_block(const double* x, const double* q, std::size_t k, double& previous,
                                       std::size_t* segments) noexcept;
    // Segments of xs[0 .. count) into segments, count <= block_size.
    void locate_block(std::span<const double> x, const double* xs, std::size_t count,
                      std::size_t* segments) const noexcept;
    std::size_t guided_segments(std::span<const double> x, const double* xs, std::size_t count,
                                std::size_t* segments) const noexcept;

    bool is_uniform_ = false;
    double inv_spacing_ = 0.0;  // 1 / (x[1] - x[0]) while is_uniform_
    // While is_uniform_: a scaled offset s = inv_spacing_ * (t - x[0]) whose
    // fraction s - floor(s) lies less than certain_reach_ from 1/2 has its
    // query strictly inside the segment floor(s) (no knot near enough to
    // round across), so the lookup needs no look at the knots.
    double certain_reach_ = 0.0;

    // Non-uniform grids: one bucket per knot over [x[0], x[n-1]];
    // guide_[b] is the first knot whose bucket is >= b, so the segment of a
    // query in bucket b lies in [guide_[b] - 1, guide_[b + 1] - 1] whatever
    // the rounding; guide_window_ is the widest such range.
    std::vector<std::uint32_t> guide_;  // buckets + 2 entries, or empty
    double guide_inv_width_ = 0.0;
    std::size_t guide_window_ = 0;
};

// ---- template implementation ----------------------------------------------

inline SegmentLocator::BlockSpread SegmentLocator::ascending_block(const double* x, const double* q, std::size_t k,
                                                           double& previous, std::size_t* segments) noexcept {
    const double q7 = q[7];
    if (!(q[0] >= previous && q7 < x[k + 4] && q7 >= q[6])) return BlockSpread::not_qualified;
#if defined(__SSE2__)
    const __m128d up01 = _mm_cmpge_pd(_mm_loadu_pd(q + 1), _mm_loadu_pd(q));
    const __m128d up23 = _mm_cmpge_pd(_mm_loadu_pd(q + 3), _mm_loadu_pd(q + 2));
    const __m128d up45 = _mm_cmpge_pd(_mm_loadu_pd(q + 5), _mm_loadu_pd(q + 4));
    if (_mm_movemask_pd(_mm_and_pd(_mm_and_pd(up01, up23), up45)) != 3) return BlockSpread::not_qualified;
#else
    for (int p = 1; p < 7; ++p) {
        if (!(q[p] >= q[p - 1])) return BlockSpread::not_qualified;
    }
#endif
    previous = q7;
    if (q7 < x[k + 1]) return BlockSpread::one_segment;
    // The segment of each is k plus the count of x[k + 1], x[k + 2],
    // x[k + 3] at or below it: the rule of segment_of, as every query lies in
    // [x[k], x[k + 4]) or below x[0] with k = 0.
#if defined(__SSE2__)
    const __m128d x1 = _mm_set1_pd(x[k + 1]);
    const __m128d x2 = _mm_set1_pd(x[k + 2]);
    const __m128d x3 = _mm_set1_pd(x[k + 3]);
    const __m128i base = _mm_set1_epi64x(static_cast<long long>(k));
    for (int p = 0; p < 8; p += 2) {
        const __m128d t = _mm_loadu_pd(q + p);
        // A true comparison is -1 in its lane: subtracting counts it.
        __m128i segment = _mm_sub_epi64(base, _mm_castpd_si128(_mm_cmpge_pd(t, x1)));
        segment = _mm_sub_epi64(segment, _mm_castpd_si128(_mm_cmpge_pd(t, x2)));
        segment = _mm_sub_epi64(segment, _mm_castpd_si128(_mm_cmpge_pd(t, x3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(segments + p), segment);
    }
#else
    for (int p = 0; p < 8; ++p) {
        segments[p] = k + (q[p] >= x[k + 1]) + (q[p] >= x[k + 2]) + (q[p] >= x[k + 3]);
    }
#endif
    return BlockSpread::several_segments;
}

// Hands a scattered block to the visitor; `inside` tells that every query of
// it lies in [x[0], x[n-1]), which lets a visitor with scattered_inside skip
// its tests for the ends.
void SegmentLocator::report_scattered(auto& visitor, const std::size_t* segments, std::size_t first,
                                      std::size_t last, bool inside) {
    if constexpr (requires { visitor.scattered_inside(segments, first, last); }) {
        if (inside) {
            visitor.scattered_inside(segments, first, last);
            return;
        }
    }
    visitor.scattered(segments, first, last);
}

// The leading part of xs that never decreases; returns where that part ends
// (m, or the first descent or NaN). Where the queries are denser than the
// knots they are taken eight at a time (ascending_block): blocks that stay on
// the cursor's segment join one pending run, reported when it ends, and the
// others go out as scattered blocks of eight. Elsewhere the cursor walks run
// by run.
std::size_t SegmentLocator::ascending_runs_end(std::span<const double> x, std::span<const double> xs,
                                               auto& visitor) const {
    const std::size_t n = x.size();
    const std::size_t m = xs.size();
    const std::size_t last_segment = n - 2;
    std::size_t k = 0;
    std::size_t i = 0;
    std::size_t pending = 0;  // xs[pending..i) lie on segment k, not yet reported
    double previous = -std::numeric_limits<double>::infinity();
    while (i < m) {
        if (i + 8 <= m && k + 5 <= n) {
            std::size_t segments[8];
            const BlockSpread spread = ascending_block(x.data(), xs.data() + i, k, previous, segments);
            if (spread == BlockSpread::one_segment) {
                i += 8;
                continue;
            }
            if (spread == BlockSpread::several_segments) {
                if (pending < i) visitor.run(k, pending, i);
                report_scattered(visitor, segments, i, i + 8, xs[i] >= x[0]);
                k = segments[7];
                i += 8;
                pending = i;
                continue;
            }
        }
        if (pending < i) visitor.run(k, pending, i);
        // Runs until eight more queries are answered, so that batches
        // sparser than the knots pay for the block test once per eight.
        const std::size_t stop = i + 8;
        while (i < m && i < stop) {
            const double t = xs[i];
            if (!(t >= previous)) return i;
            // Move the cursor to the segment of t: a short walk, and a
            // binary search over the rest when the batch is sparser than
            // the knots.
            for (int step = 0; k < last_segment && t >= x[k + 1]; ++step) {
                if (step == 8) {
                    k = segment_of(x, t);
                    break;
                }
                ++k;
            }
            const double bound = k < last_segment ? x[k + 1] : std::numeric_limits<double>::infinity();
            const std::size_t end = run_end(xs, i, bound);
            previous = xs[end - 1];
            visitor.run(k, i, end);
            i = end;
        }
        pending = i;
    }
    if (pending < i) visitor.run(k, pending, i);
    return i;
}

#ifdef TAVREL_HAVE_AVX2_PATH
// The uniform lookup of segment_of four queries at a time, lane by lane the
// same operations (the clamps as min and max, the one-step correction as
// masks). The floor is converted through 32-bit lanes, so
// last_segment < 2^31.
template <class Visitor>
__attribute__((target("avx2"))) std::size_t SegmentLocator::uniform_lanes_avx2(const double* x,
                                                                               std::size_t last_segment,
                                                                               const double* xs,
                                                                               std::size_t first,
                                                                               std::size_t last,
                                                                               const Visitor& visitor) const {
    const __m256d first_x = _mm256_set1_pd(x[0]);
    const __m256d inv = _mm256_set1_pd(inv_spacing_);
    const __m256d limit = _mm256_set1_pd(static_cast<double>(last_segment));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d certain_reach = _mm256_set1_pd(certain_reach_);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256i zero_index = _mm256_setzero_si256();
    const __m256i last_index = _mm256_set1_epi64x(static_cast<long long>(last_segment));
    // A copy that no store can alias, so that the visitor's members stay in
    // registers across the loop.
    const Visitor lanes = visitor;
    std::size_t i = first;
    for (; i + 4 <= last; i += 4) {
        const __m256d t = _mm256_loadu_pd(xs + i);
        // max returns its second operand for NaN, min its first clamped one:
        // NaN or <= 0 gives 0, >= last_segment gives last_segment.
        const __m256d scaled = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(inv, _mm256_sub_pd(t, first_x)), zero), limit);
        const __m128i guess32 = _mm256_cvttpd_epi32(scaled);
        const __m256i guess = _mm256_cvtepi32_epi64(guess32);
        // Most queries sit well inside their segment, |fraction - 1/2| below
        // certain_reach_ (the fraction is exact; a clamped lane has fraction
        // 0 and fails): then the guess is their segment, and they lie
        // strictly inside the data and off every knot.
        const __m256d fraction = _mm256_sub_pd(scaled, _mm256_cvtepi32_pd(guess32));
        const __m256d from_middle = _mm256_and_pd(_mm256_sub_pd(fraction, half), magnitude);
        const __m256d x_guess = _mm256_i64gather_pd(x, guess, 8);
        if (_mm256_movemask_pd(_mm256_cmp_pd(from_middle, certain_reach, _CMP_LT_OQ)) == 0xF) {
            if constexpr (requires(__m256i k, __m256d v) { lanes.lanes_inside_avx2(k, v, v, i); }) {
                lanes.lanes_inside_avx2(guess, x_guess, t, i);
            } else {
                lanes.lanes_avx2(guess, x_guess, t, i);
            }
            continue;
        }
        // x[guess + 1] exists for every guess <= n - 2, so the gather stays
        // inside x. A true comparison is -1 in its lane: one step down where
        // t < x[guess] (guess > 0), one step up where t >= x[guess + 1]
        // (guess < n - 2).
        const __m256d x_next = _mm256_i64gather_pd(x + 1, guess, 8);
        const __m256i down = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(t, x_guess, _CMP_LT_OQ)),
                                              _mm256_cmpgt_epi64(guess, zero_index));
        const __m256i up = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(t, x_next, _CMP_GE_OQ)),
                                            _mm256_cmpgt_epi64(last_index, guess));
        const __m256i step = _mm256_or_si256(down, up);
        if (_mm256_testz_si256(step, step)) {
            lanes.lanes_avx2(guess, x_guess, t, i);
        } else {
            const __m256i segment = _mm256_sub_epi64(_mm256_add_epi64(guess, down), up);
            lanes.lanes_avx2(segment, _mm256_i64gather_pd(x, segment, 8), t, i);
        }
    }
    return i;
}
#endif

template <class Visitor>
void SegmentLocator::visit(std::span<const double> x, std::span<const double> xs, Visitor& visitor) const {
    std::size_t i = ascending_runs_end(x, xs, visitor);
#ifdef TAVREL_HAVE_AVX2_PATH
    if constexpr (requires(__m256i k, __m256d v) { visitor.lanes_avx2(k, v, v, i); }) {
        const std::size_t last_segment = x.size() - 2;
        if (is_uniform_ && i < xs.size() && last_segment < (std::size_t{1} << 31) && cpu_has_avx2()) {
            i = uniform_lanes_avx2(x.data(), last_segment, xs.data(), i, xs.size(), visitor);
        }
    }
#endif
    std::size_t segments[block_size];
    while (i < xs.size()) {
        const std::size_t count = xs.size() - i < block_size ? xs.size() - i : block_size;
        locate_block(x, xs.data() + i, count, segments);
        visitor.scattered(static_cast<const std::size_t*>(segments), i, i + count);
        i += count;
    }
}

}  // namespace tavrel
