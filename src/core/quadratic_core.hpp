// Piecewise-quadratic interpolation through overlapping triplets of points,
// extrapolated with the end parabolas outside the data.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_error.hpp"
#include "interpolation_core.hpp"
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
    bool fitted_ = false;

    template <bool scaled>
    quadratic_detail::Parabolas<scaled> parabolas() const noexcept;
};

static_assert(InterpolationCore<QuadraticCore>);

}  // namespace tavrel
