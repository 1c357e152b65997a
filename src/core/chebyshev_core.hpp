// Chebyshev interpolation on a fixed interval: n nodes placed at
// construction, one y value per node, a Chebyshev series of degree n - 1
// evaluated directly or with the Clenshaw recurrence. Points outside the
// interval are refused, never extrapolated.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

class ChebyshevCore {
public:
    // n_points >= 1 nodes on [x_min, x_max]; the bounds finite, x_min < x_max,
    // x_min + x_max, 2 (x_max - x_min) and 2 / (x_max - x_min) finite too
    // (else nodes or mapped points would be infinite or NaN). A refused
    // construction gives no core.
    static Result<ChebyshevCore> create(std::size_t n_points, double x_min, double x_max, bool use_clenshaw);

    // y, shape (n_points,), one value per node in node order; read, not kept.
    // A failing fit leaves the core as it was.
    Status fit(std::span<const double> y);

    // Refuses x outside [x_min, x_max]; NaN passes and gives NaN.
    Result<double> evaluate_single(double x) const;

    // xs, shape (m,); out, shape (m,). On a range failure the outputs of the
    // blocks before the offending query may already be written.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative at x: the derivative series (the recurrence
    // of NumPy's chebder) summed as the values are, times (2 / (x_max -
    // x_min))^order. Refuses x outside [x_min, x_max] as evaluate_single
    // does; orders of n_points and beyond give 0 (NaN for a NaN x).
    Result<double> derivative_single(double x, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success (every query
    // is checked first), each value the bits of derivative_single.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral from a to b, both finite and inside [x_min, x_max]: the
    // antiderivative series (NumPy's chebint) summed at both limits,
    // F(t_b) - F(t_a), times (x_max - x_min) / 2.
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), not overlapping bs, written only on
    // success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // The coefficients: y is not kept, and the nodes follow from the
    // construction. restore wants exactly n_points of them, of any value (fit
    // passes NaN and infinities through).
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::span<const double> nodes() const noexcept { return nodes_; }
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    double x_min() const noexcept { return x_min_; }
    double x_max() const noexcept { return x_max_; }
    std::size_t n_points() const noexcept { return n_points_; }
    bool use_clenshaw() const noexcept { return use_clenshaw_; }
    void set_use_clenshaw(bool use_clenshaw) noexcept { use_clenshaw_ = use_clenshaw; }

private:
    ChebyshevCore() = default;

    Status fill_direct(std::span<const double> xs, std::span<double> out) const;
    // The series c (the coefficients, or a derivative's or antiderivative's
    // series) at every query.
    Status fill_clenshaw(std::span<const double> c, std::span<const double> xs, std::span<double> out) const;
    // The series c summed at every mapped query into out by the method in
    // use; the queries already checked.
    void fill_series(std::span<const double> c, std::span<const double> xs, std::span<double> out) const;
    // The series c summed at x (checked) by the method in use.
    double sum_series(std::span<const double> c, double x) const;

    std::vector<double> nodes_;         // shape (n_points,), decreasing: nodes_[0] nearest x_max
    std::vector<double> coefficients_;  // shape (n_points,) once fitted, else empty
    double x_min_ = 0.0;
    double x_max_ = 0.0;
    std::size_t n_points_ = 0;
    bool use_clenshaw_ = true;
    bool fitted_ = false;
};

static_assert(InterpolationCore<ChebyshevCore>);
static_assert(CalculusCore<ChebyshevCore>);

// The series sum_k c_k T_k(t) by the Clenshaw recurrence, for t already on
// [-1, 1]; coefficients, shape (n,). 0 for n = 0. The scalar reference that
// every batch kernel matches bit for bit.
double chebyshev_clenshaw(std::span<const double> coefficients, double t);

// The same series summed term by term, each T_k(t) built afresh: O(n^2).
double chebyshev_direct(std::span<const double> coefficients, double t);

// chebyshev_clenshaw at 32 mapped points at once, all lanes in step:
// t, shape (32,); out, shape (32,). Each lane equals chebyshev_clenshaw bit
// for bit. Picks AVX-512F or AVX2 when the processor has it, else SSE2.
void chebyshev_evaluate_clenshaw32(std::span<const double> coefficients, const double* t, double* out);

// The variants behind chebyshev_evaluate_clenshaw32, exposed so that tests
// can hold each to the scalar reference.
namespace chebyshev_kernels {
void clenshaw32_scalar(std::span<const double> coefficients, const double* t, double* out);
void clenshaw32_sse2(std::span<const double> coefficients, const double* t, double* out);
// False, writing nothing, when the processor lacks AVX2.
bool clenshaw32_avx2(std::span<const double> coefficients, const double* t, double* out);
// False, writing nothing, when the processor lacks AVX-512F.
bool clenshaw32_avx512(std::span<const double> coefficients, const double* t, double* out);
}  // namespace chebyshev_kernels

}  // namespace tavrel
