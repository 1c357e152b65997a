// Gauss-Legendre quadrature: the m-point rule integrates every polynomial of
// degree up to 2m - 1 exactly, so the polynomial interpolants integrate
// through their own values, with the care those values already take.
//
// A rule's entries come in one fixed order: node pairs +x_i, -x_i with x_i
// descending, then 0 for an odd count; both nodes of a pair share a weight.
// The nodes come from Newton's iteration on P_m started from a deterministic
// cos, the weights from double-double arithmetic, each within about half an
// ulp: every machine computes the same rule.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace tavrel {

// The points that integrate a polynomial of the given degree exactly:
// degree / 2 + 1.
inline std::size_t gauss_legendre_points_for_degree(std::size_t degree) noexcept { return degree / 2 + 1; }

// Rules of up to this many points are computed once per process and kept;
// larger ones are computed per use, gauss_legendre_chunk entries at a time.
inline constexpr std::size_t gauss_legendre_cached_points = 4096;
inline constexpr std::size_t gauss_legendre_chunk = 128;

// The points-point rule, its nodes then its weights (shape (2 points,)), on
// first use computed and kept (weights in double-double cost some 50
// points^2 operations, many times an integral's own work). Threads that race
// to compute it get the same numbers. Null beyond
// gauss_legendre_cached_points, or where memory is short.
const double* cached_gauss_legendre_rule(std::size_t points);

// Entries [first, first + count) of the points-point rule, first even, into
// nodes and weights, shape (count,) each: the same numbers as the cached
// rule's.
void gauss_legendre_entries(std::size_t points, std::size_t first, std::size_t count, double* nodes,
                            double* weights);

// The m-point rule on [-1, 1], with the buffers of its integrations on the
// object: nothing is allocated per integral, nor at all up to
// gauss_legendre_cached_points points.
class GaussLegendreRule {
public:
    explicit GaussLegendreRule(std::size_t points);

    std::size_t size() const noexcept { return nodes_.size(); }
    std::span<const double> nodes() const noexcept { return nodes_; }
    std::span<const double> weights() const noexcept { return weights_; }

    // The integral from a to each b (bs, out: shape (k,); finite limits)
    // of the function that fill(lows, offsets, values) evaluates at
    // low + offset (each shape (at most chunk,)): over [low, high], the
    // limits in order, half * sum_i w_i f(low + half (1 + xi_i)) summed in
    // the rule's order, half = high / 2 - low / 2 (which does not overflow).
    // The point is given as the lower limit and an offset, not as their
    // rounded sum, so that a function that forms differences
    // (low - x_k) + offset keeps the digits of a short interval far from
    // zero (epoch seconds), which the double nearest low + offset would
    // round away. Negated for b < a, 0 for b = a, as oriented_integral has
    // it. Queries go through fill a chunk at a time, node by node, each with
    // exactly the operations of a query alone, so every out[j] has the bits
    // of integrate_from(a, {bs[j]}); out may be bs.
    template <class Fill>
    void integrate_from(double a, std::span<const double> bs, std::span<double> out, Fill&& fill) {
        for (std::size_t begin = 0; begin < bs.size(); begin += chunk) {
            const std::size_t count = bs.size() - begin < chunk ? bs.size() - begin : chunk;
            for (std::size_t j = 0; j < count; ++j) {
                const double b = bs[begin + j];
                const double low = b < a ? b : a;
                const double high = b < a ? a : b;
                signs_[j] = a < b ? 1.0 : b < a ? -1.0 : 0.0;
                lows_[j] = low;
                halves_[j] = 0.5 * high - 0.5 * low;
                sums_[j] = 0.0;
            }
            const std::span<const double> lows(lows_.data(), count), offsets(offsets_.data(), count);
            const std::span<double> values(values_.data(), count);
            for (std::size_t i = 0; i < nodes_.size(); ++i) {
                const double from_low = 1.0 + nodes_[i];
                for (std::size_t j = 0; j < count; ++j) offsets_[j] = halves_[j] * from_low;
                fill(lows, offsets, values);
                for (std::size_t j = 0; j < count; ++j) sums_[j] = sums_[j] + weights_[i] * values_[j];
            }
            for (std::size_t j = 0; j < count; ++j) {
                const double upward = halves_[j] * sums_[j];
                out[begin + j] = signs_[j] > 0.0 ? upward : signs_[j] < 0.0 ? -upward : 0.0;
            }
        }
    }

    // The same for one upper limit.
    template <class Fill>
    double integrate(double a, double b, Fill&& fill) {
        double result;
        integrate_from(a, std::span<const double>(&b, 1), std::span<double>(&result, 1), fill);
        return result;
    }

private:
    // Queries per pass through the nodes: enough for the batch kernels to
    // run full blocks, few enough for the buffers to stay in cache.
    static constexpr std::size_t chunk = 128;

    std::vector<double> computed_;   // the rule beyond the cache, shape (2 m,)
    std::span<const double> nodes_;    // shape (m,), in the rule's order
    std::span<const double> weights_;  // shape (m,)
    // Per query its orientation, lower limit, half width and running sum,
    // and the offsets of one node and their values.
    std::array<double, chunk> signs_, lows_, halves_, sums_, offsets_, values_;
};

}  // namespace tavrel
