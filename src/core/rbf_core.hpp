// Radial basis functions: s(x) = sum_i w_i phi(|x - x_i|), one basis function
// centred on every data point, the weights from the dense system A w = y with
// A[i][j] = phi(|x_i - x_j|). Five kernels, three of them scaled by epsilon.
// On a uniform grid the Gaussian batch replaces n exponentials per query by
// three and a multiplicative recurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

// The identifiers are the C interface's kernel ids.
enum class RBFKernel : std::uint32_t {
    gaussian = 0,              // exp(-(eps r)^2)
    multiquadric = 1,          // sqrt((eps r)^2 + 1)
    inverse_multiquadric = 2,  // 1 / sqrt((eps r)^2 + 1)
    thin_plate_spline = 3,     // r^2 ln r, 0 at r = 0; ignores eps
    linear = 4,                // r; ignores eps
};

// The kernel of a C kernel id, or nothing for ids above 4.
std::optional<RBFKernel> rbf_kernel_from_id(std::uint32_t id) noexcept;

// The canonical name: "gaussian", "multiquadric", ...
const char* rbf_kernel_name(RBFKernel kernel) noexcept;

// A kernel from its name in UTF-8: surrounding Unicode white space removed,
// lower-cased, then matched exactly ("inverse multiquadric" and "thin plate
// spline" with spaces are accepted too). Fails with "Unknown kernel type
// '{text}'. Available: ..." quoting the trimmed, lower-cased text.
Result<RBFKernel> parse_rbf_kernel(std::string_view text);

class RBFCore {
public:
    // Refuses epsilon <= 0, -inf included ("epsilon must be positive"); NaN
    // and +inf pass.
    static Result<RBFCore> create(RBFKernel kernel, double epsilon);

    // x, shape (n,), distinct, in any order (the order is kept; NaN refused);
    // y, shape (n,). Both are read, not kept. A failing fit leaves the core as
    // it was. Throws std::bad_alloc when the n x n system cannot be held.
    Status fit(std::span<const double> x, std::span<const double> y);

    // s(t) by direct summation over the centres in order; no range check.
    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Lengths are
    // checked before the fitted flag. Each value is the same to the bit as
    // evaluate_single's, except for the Gaussian kernel on a uniform grid,
    // where the recurrence may differ in the last digits.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The derivative of order 0, 1 or 2 of s at t, the sum of the kernels'
    // derivatives in closed form; order 0 is evaluate_single. Higher orders
    // are refused ("RBF derivatives are available for orders 0, 1 and 2, got
    // {order}"). Where a kernel is not smooth at its centre: the linear
    // kernel's first derivative there is the right-hand one (the slope of the
    // piece on the right), and the thin plate spline's second derivative is
    // -inf times the sign of that centre's weight (its first derivative is
    // continuous, 0 at the centre).
    Result<double> derivative_single(double t, std::size_t order) const;

    // xs, shape (m,); out, shape (m,), written only on success: each value
    // the bits of derivative_single (order 0: of fill_many). The checks:
    // lengths, fitted, order.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral of s from a to b, the kernels' integrals in closed form
    // (the Gaussian through erf and erfc, the multiquadrics through asinh and
    // log1p, the thin plate spline through log and log1p); both limits
    // finite.
    Result<double> integral_single(double a, double b) const;

    // bs, shape (m,); out, shape (m,), written only on success: the integral
    // from a to each b, the bits of integral_single.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // The centres and their weights: y is not kept, and solving again would
    // cost O(n^3) on every load. restore checks the centres as fit does (no
    // NaN, distinct) and derives the rest from them as fit does; the weights
    // may hold any value a solve can give, NaN and infinities included.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    RBFKernel kernel() const noexcept { return kernel_; }
    double epsilon() const noexcept { return epsilon_; }
    std::size_t center_count() const noexcept { return x_values_.size(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // One weight per centre, in the order of the fitted x; empty before the
    // first fit.
    std::span<const double> weights() const noexcept { return weights_; }
    bool is_uniform() const noexcept { return is_uniform_; }
    double spacing() const noexcept { return spacing_; }
    // The Gaussian batch sums by the grid recurrence: is_uniform and every
    // centre exactly on x[0] + j h (see fill_many).
    bool uses_grid_recurrence() const noexcept { return on_exact_grid_; }

private:
    RBFCore(RBFKernel kernel, double epsilon) noexcept : kernel_(kernel), epsilon_(epsilon) {}

    // x, shape (n,): no NaN, distinct (in any order).
    static Status check_centers(std::span<const double> x);
    // Takes over the centres and weights (shape (n,) each) and derives the
    // grid test and the largest weight from them. Allocates nothing: the
    // commit is all or nothing.
    void commit(std::vector<double> centers, std::vector<double> weights) noexcept;

    void fill_uniform_gaussian(std::span<const double> xs, std::span<double> out) const noexcept;

    bool is_uniform_ = false;
    double spacing_ = 0.0;           // h = x[1] - x[0] while is_uniform_
    bool on_exact_grid_ = false;     // is_uniform_ and x[j] == x[0] + j h for every j
    RBFKernel kernel_;
    std::vector<double> x_values_;   // shape (n,), the caller's order
    std::vector<double> weights_;    // shape (n,)
    double epsilon_;
    bool fitted_ = false;
    double largest_weight_ = 0.0;    // max |w|, +inf when a weight is not finite; stops the recurrence early
};

static_assert(InterpolationCore<RBFCore>);
static_assert(CalculusCore<RBFCore>);

namespace detail {

// The direct sum for every query into out (equal lengths), several queries at
// a time (SIMD where the kernel's operations are exact in SIMD); the scalar
// twin below gives the same bits and is kept for the tests.
void fill_rbf_direct(RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, std::span<const double> xs, std::span<double> out) noexcept;
void fill_rbf_direct_scalar(RBFKernel kernel, double epsilon, std::span<const double> centers,
                            std::span<const double> weights, std::span<const double> xs,
                            std::span<double> out) noexcept;

// The SIMD paths of the direct sums, named so that the tests can hold each
// to the scalar twin; fill_rbf_direct above takes the widest the processor
// has. baseline: SSE2; avx2 adds the AVX2 kernels; avx512 the AVX-512F
// Gaussian and linear kernels (with the AVX2 ones for the multiquadrics).
enum class DirectPath { baseline, avx2, avx512 };
bool direct_path_available(DirectPath path) noexcept;
void fill_rbf_direct(DirectPath path, RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, std::span<const double> xs, std::span<double> out) noexcept;

// The derivatives of order 1 or 2 for every query into out (equal lengths),
// on the widest path or the given one; every path gives the scalar twin's
// bits, which are derivative_single's.
void fill_rbf_derivative(RBFKernel kernel, int order, double epsilon, std::span<const double> centers,
                         std::span<const double> weights, std::span<const double> xs,
                         std::span<double> out) noexcept;
void fill_rbf_derivative(DirectPath path, RBFKernel kernel, int order, double epsilon,
                         std::span<const double> centers, std::span<const double> weights,
                         std::span<const double> xs, std::span<double> out) noexcept;
void fill_rbf_derivative_scalar(RBFKernel kernel, int order, double epsilon, std::span<const double> centers,
                                std::span<const double> weights, std::span<const double> xs,
                                std::span<double> out) noexcept;

// The integral over lo < hi of the sum, with the lanes of the
// multiquadrics' pieces (where the processor has them) or without: the
// same bits either way.
double integrate_rbf(bool lanes, RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, double lo, double hi) noexcept;

}  // namespace detail

}  // namespace tavrel
