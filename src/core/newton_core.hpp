// Newton divided-difference interpolation: the one polynomial of degree at
// most n - 1 through all n points, kept in Newton form. Fitting costs O(n^2)
// once, each evaluation O(n); points outside the data are extrapolated by the
// same polynomial.
#pragma once

#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"
#include "newton_form.hpp"

namespace tavrel {

class NewtonCore {
public:
    // Takes both arrays over: x, shape (n,), in any order, kept as given,
    // distinct; y, shape (n,). Non-finite data follows IEEE arithmetic. Data
    // whose table would leave the range is fitted in a scaled coordinate
    // (power_of_two.hpp), and refused where no scale serves. A failing fit
    // leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Each output
    // has the bits evaluate_single gives for its query.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative of the polynomial at t, extrapolated as the
    // values are; order 0 is evaluate_single, orders beyond the degree
    // n - 1 give 0. A NaN t gives NaN, except where the derivative is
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

    // x and the coefficients as they stand: y is not kept, and any pair of
    // equal length could come from a fit (x is not checked, coefficients of
    // every value arise from some y or repeated x), so restore checks the
    // lengths only. A scaled fit saves the scaled coefficients and its two
    // exponents as counts.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    // Whether the fit left the plain coordinate (evaluation then reads scaled_).
    bool is_scaled() const noexcept { return !scaled_.empty(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // c[k] = f[x_0, ..., x_k], shape (n,); after a scaled fit rounded to 0 or
    // infinity where it leaves the range.
    std::span<const double> coefficients() const noexcept { return coefficients_; }

private:
    NewtonFormView form() const noexcept { return {x_values_, coefficients_, scaled_}; }

    std::vector<double> x_values_;      // shape (n,), in the caller's order
    std::vector<double> coefficients_;  // shape (n,)
    ScaledNewtonForm scaled_;           // what evaluation reads after a scaled fit
    bool fitted_ = false;
};

static_assert(InterpolationCore<NewtonCore>);
static_assert(CalculusCore<NewtonCore>);

}  // namespace tavrel
