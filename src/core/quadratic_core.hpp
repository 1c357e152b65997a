// Piecewise-quadratic interpolation through overlapping triplets of points,
// extrapolated with the end parabolas outside the data.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"
#include "piecewise_calculus.hpp"
#include "power_of_two.hpp"
#include "segment_locator.hpp"

namespace tavrel {

namespace quadratic_detail {
template <bool scaled>
struct Parabolas;  // the fitted parabolas as evaluation reads them
}  // namespace quadratic_detail

class QuadraticCore {
public:
    // Takes both arrays over; x strictly increasing (never reordered), x and
    // y of equal length n >= 3. A failing fit leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative at t of the parabola whose value t takes: the
    // one centred on the left knot of t's interval (x[k] <= t < x[k+1]), the
    // first below x[1] and the last from x[n-2] on, outside the data too. So
    // an interior knot takes its own parabola's slope, and the last knot the
    // last parabola's. Orders >= 3 give 0; NaN for a NaN t.
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral from a to b of the same parabolas, interval by interval.
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), written only on success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // x and y (the inner y are the parabolas' a): restore fits them again.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // Shape (3 (n - 2),): a_s, b_s, c_s of segment s, about the knot x[s + 1].
    std::span<const double> coefficients() const noexcept { return coefficients_; }
    bool is_uniform() const noexcept { return locator_.is_uniform(); }
    double inv_spacing() const noexcept { return locator_.inv_spacing(); }

private:
    std::vector<double> x_values_;      // strictly increasing, shape (n,)
    std::vector<double> coefficients_;  // shape (3 (n - 2),), see coefficients()
    // y at the two end knots: no parabola is centred on them, so they are
    // answered from here to come back exactly.
    double first_y_ = 0.0;
    double last_y_ = 0.0;
    // The coordinate of the coefficients: the identity unless the plain divided
    // differences left the range (power_of_two.hpp).
    FitScale scale_;
    SegmentLocator locator_;  // the grid test and lookup tables of x_values_
    CumulativeTable integrals_;  // over x_values_: whole intervals, built at fit
    bool fitted_ = false;

    template <bool scaled>
    quadratic_detail::Parabolas<scaled> parabolas() const noexcept;
};

static_assert(InterpolationCore<QuadraticCore>);
static_assert(CalculusCore<QuadraticCore>);

}  // namespace tavrel
