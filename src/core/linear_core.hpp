// Piecewise-linear interpolation: sorted points, one slope per segment,
// clamped to the end values outside the data.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "interpolation_core.hpp"
#include "piecewise_calculus.hpp"
#include "segment_locator.hpp"

namespace tavrel {

namespace linear_detail {
struct Polyline;  // the fitted polyline as the integrals read it
}  // namespace linear_detail

class LinearCore {
public:
    // Takes both arrays over; x in any order (the points are sorted by x
    // with a stable sort when needed), x and y of equal length n >= 1.
    // A failing fit leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative at t: for order 1 the slope of the segment whose
    // value t takes (x[k] <= t < x[k+1]; the first knot takes segment 0's
    // slope), 0 outside the data, where the polyline is constant, and at the
    // last knot, which belongs to that constant part. Orders >= 2 give 0.
    // NaN for a NaN t, as the value, except with one point (a constant).
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral from a to b: trapezoids on the segments, the end value
    // times the length outside the data.
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), written only on success.
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // y, shape (n,): new values at the fitted x; every slope is recomputed.
    Status update_y(std::vector<double> y);

    // Inserts one point at its sorted place; recomputes at most two slopes.
    Status add_point(double x_new, double y_new);

    // The sorted x and y: a fit from them rebuilds the same slopes and grid
    // test, whatever edits led here. restore refuses x that is not strictly
    // increasing (fit would sort it, which no saved state needs).
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const double> y_values() const noexcept { return y_values_; }
    std::span<const double> slopes() const noexcept { return slopes_; }
    bool is_uniform() const noexcept { return locator_.is_uniform(); }
    double inv_spacing() const noexcept { return locator_.inv_spacing(); }

private:
    std::vector<double> x_values_;  // strictly increasing, shape (n,)
    std::vector<double> y_values_;  // shape (n,)
    std::vector<double> slopes_;    // shape (n - 1,)
    SegmentLocator locator_;        // the grid test and lookup tables of x_values_
    bool formula_keeps_knots_ = false;  // no knot needs the knot test (batches skip it)
    bool slopes_finite_ = false;        // the integrals may use the slopes (see Polyline)
    CumulativeTable integrals_;         // over x_values_: whole segments, rebuilt with the slopes
    bool fitted_ = false;

    // After every change of the points: the locator, the flags, the table.
    void rebuild_tables();
    double slope_at(std::size_t k, double t, std::size_t order) const;
    linear_detail::Polyline polyline() const noexcept;
};

static_assert(InterpolationCore<LinearCore>);
static_assert(CalculusCore<LinearCore>);

// The value at t of the polyline through (x_values, y_values), each of shape
// (n,), with slopes of shape (n - 1,), the segment found by `locator` (built
// over x_values). Clamps outside [x[0], x[n-1]]; a knot gives its own y; NaN
// for n = 0 and for a NaN t with two or more points. Never fails.
double linear_interpolate_single(std::span<const double> x_values, std::span<const double> y_values,
                                 std::span<const double> slopes, const SegmentLocator& locator, double t);

}  // namespace tavrel
