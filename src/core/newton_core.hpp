// Newton divided-difference interpolation: the one polynomial of degree at
// most n - 1 through all n points, kept in Newton form. Fitting costs O(n^2)
// once, each evaluation O(n); points outside the data are extrapolated by the
// same polynomial.
#pragma once

#include <span>
#include <vector>

#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

class NewtonCore {
public:
    // Takes both arrays over: x, shape (n,), in any order, kept as given;
    // y, shape (n,), becomes the coefficient array. x need not be distinct
    // or finite: a repeated x divides by zero and the coefficients follow
    // IEEE arithmetic. A failing fit leaves the core as it was.
    Status fit(std::vector<double> x, std::vector<double> y);

    Result<double> evaluate_single(double t) const;

    // xs, shape (m,); out, shape (m,), written only on success. Each output
    // has the bits evaluate_single gives for its query.
    Status fill_many(std::span<const double> xs, std::span<double> out) const;

    // x and the coefficients as they stand: y is not kept, and any pair of
    // equal length could come from a fit (x is not checked, coefficients of
    // every value arise from some y or repeated x), so restore checks the
    // lengths only.
    CoreState saved_state() const;
    Status restore(CoreState state);

    bool fitted() const noexcept { return fitted_; }
    std::span<const double> x_values() const noexcept { return x_values_; }
    // c[k] = f[x_0, ..., x_k], shape (n,).
    std::span<const double> coefficients() const noexcept { return coefficients_; }

private:
    std::vector<double> x_values_;      // shape (n,), in the caller's order
    std::vector<double> coefficients_;  // shape (n,)
    bool fitted_ = false;
};

static_assert(InterpolationCore<NewtonCore>);

}  // namespace tavrel
