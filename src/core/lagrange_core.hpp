// Lagrange interpolation in barycentric form: one polynomial of degree at most
// n - 1 through all n points, evaluated with the formula of the second kind,
// with O(n) replacement of the values and O(n) insertion of a point.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

// What an evaluation reads: the nodes in stored order, their values, their
// barycentric weights and the products weight * value, each of shape (n,).
struct BarycentricNodes {
    std::span<const double> x;
    std::span<const double> y;
    std::span<const double> weights;
    std::span<const double> weighted_y;
};

class LagrangeCore {
public:
    // x, shape (n,); y, shape (n,); n >= 1. Takes both arrays over and keeps
    // the points in the order given. Refuses a repeated x, and x whose
    // weights span more than any common power of two can bring into range.
    // A failing fit leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    // The first node equal to t gives its own y; otherwise the barycentric
    // formula, also outside the nodes (no range check).
    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Each out[i]
    // has the bits evaluate_single gives for xs[i].
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative of the polynomial at t, also outside the nodes:
    // its values at the nodes by node_derivatives, once per call (O(order
    // n^2)), then their barycentric value at t as evaluate_single forms it
    // (a node gives its derivative value exactly). Orders of n and beyond
    // give 0 (NaN for a NaN t).
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success, each value
    // the bits of derivative_single.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral of the polynomial from a to b, a and b finite: the
    // Gauss-Legendre rule of (n - 1) / 2 + 1 points, exact for degree n - 1,
    // on the barycentric values at its points, each formed from the lower
    // limit and its offset (barycentric_value_from).
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), written only on success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // y, shape (n,): new values at the kept nodes; the weights stay as they
    // are, only the weighted values are recomputed.
    Status update_y(std::vector<double> y);

    // Appends one point after the others and updates the weights in O(n)
    // (O(n^2) where an infinite node is involved). Refuses an x_new within
    // 2^-52 * min(1, largest |x|) of a stored node.
    Status add_point(double x_new, double y_new);

    // x and y, and how many leading points the last fit took: the weights
    // depend on the order of the updates, so restore replays them, a fit of
    // those points and add_point for each later one (which refuses a state
    // with near-repeated later nodes), then takes the y of the state.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::span<const double> weights() const noexcept { return weights_; }
    std::span<const double> weighted_y() const noexcept { return weighted_y_; }
    BarycentricNodes nodes() const noexcept { return {x_values_, y_values_, weights_, weighted_y_}; }

private:
    std::vector<double> x_values_;    // stored order, never sorted, shape (n,)
    std::vector<double> y_values_;    // shape (n,)
    std::vector<double> weights_;     // 2^-weight_shift_ / prod_{j != k} (x_k - x_j), shape (n,)
    std::vector<double> weighted_y_;  // weights_[k] * y_values_[k], shape (n,)
    int weight_shift_ = 0;            // 0 while the plain weights lie in range
    std::size_t fit_count_ = 0;       // points of the last fit; the rest came by add_point
    bool fitted_ = false;
};

static_assert(InterpolationCore<LagrangeCore>);
static_assert(CalculusCore<LagrangeCore>);

// The barycentric value at t: the y of the first node equal to t, else
// sum(weighted_y / (t - x)) / sum(weights / (t - x)) summed in node order.
// The scalar reference that every batch kernel reproduces. Never fails.
double barycentric_value(const BarycentricNodes& nodes, double t) noexcept;

// The batch kernels, named so that tests can run each against the scalar
// formula; fill_many takes the widest one the processor offers.
enum class BarycentricKernel { scalar, sse2, avx2 };

bool barycentric_kernel_available(BarycentricKernel kernel) noexcept;

// out[i] = barycentric_value(nodes, xs[i]) for every i, through the given
// kernel (which must be available). xs, shape (m,); out, shape (m,); out may
// be xs itself.
void barycentric_fill(BarycentricKernel kernel, const BarycentricNodes& nodes, std::span<const double> xs,
                      std::span<double> out) noexcept;

// The barycentric value at the real point low + offset (offset >= 0), its
// differences to the nodes formed as (low - x_k) + offset: exact, or rounded
// once, when low is near x_k, then rounded once more, so that the point
// keeps the digits of offset however far low lies from zero. A difference
// of 0 is a node, which gives its y. For integration rules, whose points
// lie at offsets from a limit. The scalar reference of the kernels below.
double barycentric_value_from(const BarycentricNodes& nodes, double low, double offset) noexcept;

// out[i] = barycentric_value_from(nodes, lows[i], offsets[i]) for every i,
// through the given kernel (which must be available). lows, offsets, out:
// shape (m,).
void barycentric_fill_from(BarycentricKernel kernel, const BarycentricNodes& nodes, std::span<const double> lows,
                           std::span<const double> offsets, std::span<double> out) noexcept;

// The first derivative at node i (of nonzero weight) of the polynomial
// through the values, row i of the differentiation matrix times the values
// (Berrut and Trefethen 2004, eq. 9.4, the diagonal as minus the sum of the
// row, so that every term is a difference quotient):
//   -sum_{k != i} w_k (v_i - v_k) / (x_i - x_k) / w_i.
// Weights scaled by a common power of two cancel. x, values, weights:
// shape (n,).
double node_slope(std::span<const double> x, std::span<const double> values, std::span<const double> weights,
                  std::size_t i) noexcept;

// The order-th derivative's values at the nodes, node_slope applied order
// times, divided by 2^e with the largest in [1, 2), into values (resized to
// n), and their products with the weights into weighted: with the nodes and
// weights, the barycentric form of that derivative (a polynomial of lower
// degree through the same nodes) over 2^e. Returns e.
int node_derivatives(const BarycentricNodes& nodes, std::size_t order, std::vector<double>& values,
                     std::vector<double>& weighted);

}  // namespace tavrel
