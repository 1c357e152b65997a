// Cubic spline interpolation with not-a-knot end conditions: one cubic per
// interval between knots, C2 across the knots, and the third derivative
// continuous at x[1] and x[n-2] too. Outside the knots the end cubics
// extrapolate.
//
// Derivatives differentiate the same cubics, so a knot belongs to the
// interval on its right (where the third derivative jumps, it is the right
// cubic's), and outside the knots the end cubics' derivatives answer.
// Integrals add whole segments from a cumulative table built at fit to the
// partial segments at either end, integrated directly.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "huge_page_allocator.hpp"
#include "interpolation_core.hpp"
#include "power_of_two.hpp"
#include "segment_locator.hpp"

namespace tavrel {

// The cubic of one interval, a + b u + c u^2 + d u^3 with u = t - x_start:
// a = y at the left knot, b the slope there, c half the second derivative,
// d a sixth of the (constant) third derivative.
struct SplineSegment {
    double a;
    double b;
    double c;
    double d;
    double x_start;
};

class CubicSplineCore {
public:
    // x, shape (n,), strictly increasing; y, shape (n,); n >= 2. Both arrays
    // are taken over: x becomes the knots, y lives on in the segments. A
    // failing fit leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    // The spline at t, on a fitted core only (the outer layers test fitted()
    // first). Never fails: outside the knots the end cubics extrapolate, NaN
    // gives NaN, and a knot gives its own y exactly.
    double eval_internal(double t) const noexcept;

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Each output
    // has the bits of eval_internal at its query, whatever the batch's order.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // The order-th derivative at t: order 0 is eval_internal's value, orders
    // 1 to 3 differentiate the cubic the value takes, higher orders give 0
    // (NaN still gives NaN).
    Result<double> derivative_single(double t, std::size_t order) const;
    // xs, shape (m,); out, shape (m,), written only on success; each output
    // has the bits of derivative_single.
    Status fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const;

    // The integral from a to b of the spline and its extrapolating ends;
    // both limits finite.
    Result<double> integral_single(double a, double b) const;
    // bs, shape (m,); out, shape (m,), written only on success; each output
    // has the bits of integral_single(a, bs[i]). Sorted bs take O(n + m).
    Status fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const;

    // x and y (the segments' a and the last value): restore fits them again.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::size_t knot_count() const noexcept { return x_values_.size(); }
    std::size_t segment_count() const noexcept { return segments_.size(); }
    double first_knot() const noexcept { return x_values_.front(); }
    double last_knot() const noexcept { return x_values_.back(); }
    std::span<const double> x_values() const noexcept { return x_values_; }
    std::span<const SplineSegment> segments() const noexcept { return segments_; }
    bool is_uniform() const noexcept { return locator_.is_uniform(); }
    double inv_spacing() const noexcept { return locator_.inv_spacing(); }

private:
    using SegmentArray = std::vector<SplineSegment, HugePageAllocator<SplineSegment>>;
    using IntegralTable = std::vector<double, HugePageAllocator<double>>;

    double upward_integral(double low, double high) const;

    std::vector<double> x_values_;  // knots, shape (n,)
    SegmentArray segments_;         // shape (n - 1,)
    // The integral from x[0] to x[k] in entry k, shape (n,): rebuilt by
    // every fit (restore included), never saved.
    IntegralTable cumulative_;
    // The table holds its sums times 2^-table_exponent_: 0 unless the sums
    // overflow (areas near the largest double).
    int table_exponent_ = 0;
    // y[n-1]: the last knot answers with its own value, which no segment's
    // a holds.
    double last_value_ = 0.0;
    // The coordinate of b, c and d: the identity unless the plain fit left
    // the range (power_of_two.hpp).
    FitScale scale_;
    SegmentLocator locator_;  // the grid test and lookup tables of x_values_
    bool fitted_ = false;
};

static_assert(InterpolationCore<CubicSplineCore>);
static_assert(CalculusCore<CubicSplineCore>);

}  // namespace tavrel
