#include "newton_core.hpp"

#include <utility>

#include "newton_form.hpp"

namespace tavrel {

Status NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;

    // The divided-difference table, one order k at a time, kept in place in
    // y's own storage (the values are not needed afterwards). j runs downwards
    // so that c[j - 1] still holds its order k - 1 value when c[j] is updated:
    //     c[j] <- (c[j] - c[j - 1]) / (x[j] - x[j - k]).
    std::vector<double>& c = y;
    const std::size_t n = c.size();
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t j = n - 1; j >= k; --j) c[j] = (c[j] - c[j - 1]) / (x[j] - x[j - k]);
    }

    x_values_ = std::move(x);
    coefficients_ = std::move(c);
    fitted_ = true;
    return {};
}

Result<double> NewtonCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return newton_form_value(x_values_, coefficients_, t);
}

Status NewtonCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    newton_form_fill(x_values_, coefficients_, xs, out);
    return {};
}

CoreState NewtonCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, coefficients_}, {}};
}

Status NewtonCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    x_values_ = state.fitted ? std::move(state.arrays[0]) : std::vector<double>();
    coefficients_ = state.fitted ? std::move(state.arrays[1]) : std::vector<double>();
    fitted_ = state.fitted;
    return {};
}

}  // namespace tavrel
