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
    // segment_of gives it.
    static constexpr std::size_t block_size = 256;
    template <class Visitor>
    void visit(std::span<const double> x, std::span<const double> xs, Visitor& visitor) const;

private:
    // The end of the run that starts at xs[first]: the first later query
    // that descends, is NaN or reaches `bound`.
    static std::size_t run_end(std::span<const double> xs, std::size_t first, double bound) noexcept;
    std::size_t ascending_runs_end(std::span<const double> x, std::span<const double> xs, auto& visitor) const;
    // Segments of xs[first .. first + count) into segments, count <= block_size.
    void locate_block(std::span<const double> x, const double* xs, std::size_t count,
                      std::size_t* segments) const noexcept;

    bool is_uniform_ = false;
    double inv_spacing_ = 0.0;  // 1 / (x[1] - x[0]) while is_uniform_

    // Non-uniform grids: one bucket per knot over [x[0], x[n-1]];
    // guide_[b] is the first knot whose bucket is >= b, so the segment of a
    // query in bucket b lies in [guide_[b] - 1, guide_[b + 1] - 1] whatever
    // the rounding; guide_window_ is the widest such range.
    std::vector<std::uint32_t> guide_;  // buckets + 2 entries, or empty
    double guide_inv_width_ = 0.0;
    std::size_t guide_window_ = 0;
};

// ---- template implementation ----------------------------------------------

// The runs of the leading part of xs that never decreases; returns where
// that part ends (m, or the first descent or NaN).
std::size_t SegmentLocator::ascending_runs_end(std::span<const double> x, std::span<const double> xs,
                                               auto& visitor) const {
    const std::size_t n = x.size();
    const std::size_t m = xs.size();
    const std::size_t last_segment = n - 2;
    std::size_t k = 0;
    std::size_t i = 0;
    double previous = -std::numeric_limits<double>::infinity();
    while (i < m) {
        const double t = xs[i];
        if (!(t >= previous)) break;
        // Move the cursor to the segment of t: a short walk, and a binary
        // search over the rest when the batch is sparser than the knots.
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
    return i;
}

template <class Visitor>
void SegmentLocator::visit(std::span<const double> x, std::span<const double> xs, Visitor& visitor) const {
    std::size_t i = ascending_runs_end(x, xs, visitor);
    std::size_t segments[block_size];
    while (i < xs.size()) {
        const std::size_t count = xs.size() - i < block_size ? xs.size() - i : block_size;
        locate_block(x, xs.data() + i, count, segments);
        visitor.scattered(static_cast<const std::size_t*>(segments), i, i + count);
        i += count;
    }
}

}  // namespace tavrel
