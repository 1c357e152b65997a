#include "newton_core.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "power_of_two.hpp"

#include "newton_form.hpp"

namespace tavrel {

namespace {

// The divided-difference table, one order k at a time, kept in place in c
// (y on entry, shape (n,)). j runs downwards so that c[j - 1] still holds its
// order k - 1 value when c[j] is updated:
//     c[j] <- (c[j] - c[j - 1]) / (x[j] - x[j - k]).
// Returns whether some |quotient| fell below 2^-1022 (a zero included): it
// may have lost its digits; one that overflowed reaches c[n - 1]. A flag,
// not a running minimum, so that no dependent chain joins the divisions.
bool divided_differences(std::span<const double> x, std::span<double> c) {
    const std::size_t n = c.size();
    bool below_range = false;
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t j = n - 1; j >= k; --j) {
            c[j] = (c[j] - c[j - 1]) / (x[j] - x[j - k]);
            below_range |= std::fabs(c[j]) < 0x1p-1022;
        }
    }
    return below_range;
}

}  // namespace

Status NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;

    // The table is computed in y's own storage, which becomes the
    // coefficients; the values are kept aside for a fit in a scaled
    // coordinate, on the stack for short fits, which an allocation would cost
    // more than their table.
    constexpr std::size_t values_on_stack = 64;
    std::array<double, values_on_stack> stack_values;
    std::vector<double> heap_values;
    std::span<const double> values;
    if (y.size() <= values_on_stack) {
        std::copy(y.begin(), y.end(), stack_values.begin());
        values = std::span<const double>(stack_values.data(), y.size());
    } else {
        heap_values = y;
        values = heap_values;
    }
    std::vector<double>& c = y;

    // First in the caller's coordinate: where that stays in range these are
    // the coefficients, bit for bit.
    ScaledNewtonForm scaled;
    if (!kept_its_digits(!divided_differences(x, c), c)) {
        auto rescued = rescue_in_scale(x, values, c, [&](ScaledNewtonForm& form) {
            const double x_factor = form.scale.x_factor();
            const double y_factor = form.scale.y_factor();
            for (std::size_t i = 0; i < x.size(); ++i) {
                form.nodes.push_back(x[i] * x_factor);
                form.coefficients.push_back(values[i] * y_factor);
            }
            divided_differences(form.nodes, form.coefficients);
        });
        if (!rescued.ok()) return Message{std::move(rescued.error())};
        scaled = std::move(rescued.value());
    }

    x_values_ = std::move(x);
    coefficients_ = std::move(c);
    scaled_ = std::move(scaled);
    fitted_ = true;
    return {};
}

Result<double> NewtonCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (!scaled_.empty()) return newton_form_value(scaled_, t);
    return newton_form_value(x_values_, coefficients_, t);
}

Status NewtonCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (!scaled_.empty()) {
        newton_form_fill(scaled_, xs, out);
    } else {
        newton_form_fill(x_values_, coefficients_, xs, out);
    }
    return {};
}

Result<double> NewtonCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return newton_form_derivative(form(), t, order);
}

Status NewtonCore::fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    newton_form_derivative_fill(form(), order, xs, out);
    return {};
}

Result<double> NewtonCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{std::move(status.error())};
    return oriented_integral(a, b, [&](double low, double high) { return newton_form_integral(form(), low, high); });
}

Status NewtonCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    newton_form_integral_fill(form(), a, bs, out);
    return {};
}

namespace {

// A scaled fit saves its two exponents as counts, offset to stay unsigned.
constexpr int exponent_offset = 2048;

}  // namespace

CoreState NewtonCore::saved_state() const {
    if (!fitted_) return {};
    if (scaled_.empty()) return {true, {x_values_, coefficients_}, {}};
    return {true,
            {x_values_, scaled_.coefficients},
            {static_cast<std::size_t>(scaled_.scale.x_exponent + exponent_offset),
             static_cast<std::size_t>(scaled_.scale.y_exponent + exponent_offset)}};
}

Status NewtonCore::restore(CoreState state) {
    const bool was_scaled = state.counts.size() == 2;
    if (auto status = check_state_shape(state, 2, was_scaled ? 2 : 0); !status.ok()) return status;
    ScaledNewtonForm scaled;
    std::vector<double> coefficients = state.fitted ? std::move(state.arrays[1]) : std::vector<double>();
    if (was_scaled) {
        for (std::size_t count : state.counts) {
            if (count < exponent_offset - 1022 || count > exponent_offset + 1022) {
                return Message{"a scale exponent is out of range"};
            }
        }
        scaled.scale = {static_cast<int>(state.counts[0]) - exponent_offset,
                        static_cast<int>(state.counts[1]) - exponent_offset};
        const double x_factor = scaled.scale.x_factor();
        for (double v : state.arrays[0]) scaled.nodes.push_back(v * x_factor);
        scaled.coefficients = std::move(coefficients);
        coefficients.resize(scaled.coefficients.size());
        scaled.unscaled_coefficients(coefficients);
    }
    x_values_ = state.fitted ? std::move(state.arrays[0]) : std::vector<double>();
    coefficients_ = std::move(coefficients);
    scaled_ = std::move(scaled);
    fitted_ = state.fitted;
    return {};
}

}  // namespace tavrel
