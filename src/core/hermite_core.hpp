// Hermite interpolation: the polynomial of degree at most 2n - 1 that takes a
// given value and first derivative at each of n points, kept in Newton form
// over the doubled nodes (each x counted twice) and evaluated by nested
// multiplication (newton_form, shared with the Newton core). No range check:
// outside the data it extrapolates.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"
#include "newton_form.hpp"

namespace tavrel {

class HermiteCore {
public:
    // x, y, dy: shape (n,) each, taken over and kept as given (never sorted).
    // x must be distinct; unsorted or non-finite data is accepted and follows
    // IEEE arithmetic. Data whose table would leave the range is fitted in a
    // scaled coordinate (power_of_two.hpp), and refused where no scale
    // serves. A failing fit
    // leaves the core as it was; so does running out of memory, which throws
    // std::bad_alloc for the outer layer to report.
    Status fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy);

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Each output
    // has the bits evaluate_single gives for its input.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative of the polynomial at t, extrapolated as the
    // values are; order 0 is evaluate_single, orders beyond the degree
    // 2n - 1 give 0. A NaN t gives NaN, except where the derivative is
    // constant (the order equal to the degree), which it gives as a
    // constant polynomial gives its value.
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), may be xs, written only on success.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;
    // The integral from a to b (finite), exact for the degree up to the
    // rounding of the values it averages (newton_form.hpp).
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), may be bs, written only on success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // x, y and dy: restore fits them again.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    // Whether the fit left the plain coordinate (evaluation then reads scaled_).
    bool is_scaled() const noexcept { return !scaled_.empty(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::span<const double> dy_values() const noexcept { return dy_values_; }
    std::span<const double> z_values() const noexcept { return z_values_; }
    std::span<const double> coefficients() const noexcept { return coefficients_; }

private:
    NewtonFormView form() const noexcept { return {z_values_, coefficients_, scaled_}; }

    std::vector<double> x_values_;      // shape (n,), the caller's order
    std::vector<double> y_values_;      // shape (n,)
    std::vector<double> dy_values_;     // shape (n,)
    std::vector<double> z_values_;      // shape (2n,): z[2k] = z[2k + 1] = x[k]
    std::vector<double> coefficients_;  // shape (2n,): c[k] = f[z[0], ..., z[k]]
    ScaledNewtonForm scaled_;           // what evaluation reads after a scaled fit
    bool fitted_ = false;
};

static_assert(InterpolationCore<HermiteCore>);
static_assert(CalculusCore<HermiteCore>);

}  // namespace tavrel
