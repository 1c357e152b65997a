// Least-squares polynomial of a fixed degree: one polynomial fitted to all
// points through the normal equations, evaluated anywhere, with R².
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

class LeastSquaresCore {
public:
    // Any degree; fit checks it against the number of points.
    explicit LeastSquaresCore(std::size_t degree) noexcept : degree_(degree) {}

    // Takes both arrays over; x, shape (n,), in any order, repeats allowed;
    // y, shape (n,). Needs n > degree. A failing fit leaves the core as it
    // was. Throws std::bad_alloc when the normal equations of the degree
    // cannot be held.
    Status fit(std::vector<double> x, std::vector<double> y);

    // The polynomial at t; no range check.
    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success; each value
    // the same to the bit as evaluate_single's.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative at t, summed as the value is: Horner in u on
    // the coefficients of the derivative, a_{j+k} (j+k)! / j! / half_width^k.
    // Orders beyond the degree give 0 (NaN for a NaN t).
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success, each value
    // the bits of derivative_single.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral from a to b, both finite: half_width (A(u(b)) - A(u(a)))
    // with A the antiderivative in u (NumPy's polyint), summed as the values
    // are.
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), not overlapping bs, written only on
    // success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // 1 - ss_res / ss_tot over the fitted points, or 1 when ss_tot is
    // exactly 0. Computed afresh on every call.
    Result<double> r_squared() const;

    // x and y: restore fits them again with this core's degree.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::size_t degree() const noexcept { return degree_; }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    // c_0 ... c_d in ascending powers of x: p(x) = c_0 + c_1 x + ... + c_d x^d.
    std::span<const double> coefficients() const noexcept { return coefficients_; }

    // The fit works in u = (x - center) / half_width, u in [-1, 1] over the
    // data; these are the polynomial's coefficients in u, ascending.
    std::span<const double> scaled_coefficients() const noexcept { return scaled_coefficients_; }
    double center() const noexcept { return center_; }
    double half_width() const noexcept { return half_width_; }

private:
    std::vector<double> x_values_;             // shape (n,), the caller's order
    std::vector<double> y_values_;             // shape (n,)
    std::vector<double> coefficients_;         // shape (d + 1,), powers of x
    std::size_t degree_;
    bool fitted_ = false;
    std::vector<double> scaled_coefficients_;  // shape (d + 1,), powers of u
    double center_ = 0.0;
    double half_width_ = 1.0;
};

static_assert(InterpolationCore<LeastSquaresCore>);
static_assert(CalculusCore<LeastSquaresCore>);

namespace detail {

// p(u) = a_0 + a_1 u + ... + a_d u^d at u = (t - center) / half_width by
// Horner from a zero accumulator: acc = acc * u + a_k for k = d ... 0.
double evaluate_scaled_polynomial(std::span<const double> scaled, double center, double half_width, double t) noexcept;

// The same for every query of xs into out (equal lengths), several queries
// side by side; each value the same to the bit as the function above.
void fill_scaled_polynomial(std::span<const double> scaled, double center, double half_width,
                            std::span<const double> xs, std::span<double> out) noexcept;

}  // namespace detail

}  // namespace tavrel
