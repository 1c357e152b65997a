#include "hermite_core.hpp"

#include <limits>
#include <new>
#include <utility>

#include "cpu_features.hpp"
#include "newton_form.hpp"

namespace tavrel {

namespace {

Status check_fit_lengths(std::size_t x_len, std::size_t y_len, std::size_t dy_len) {
    if (y_len != x_len || dy_len != x_len) return errors::x_y_dy_mismatch(x_len, y_len, dy_len);
    if (x_len == 0) return errors::x_y_dy_empty();
    return {};
}

// The divided-difference table over the doubled nodes z, shape (2n,), is
//   T[i][0] = y[i / 2];
//   T[2k + 1][1] = dy[k], T[2k][1] = (T[2k][0] - T[2k - 1][0]) / (z[2k] - z[2k - 1]);
//   T[i][j] = (T[i][j - 1] - T[i - 1][j - 1]) / (z[i] - z[i - j])  for i >= j >= 2,
// and the coefficients are its diagonal, c[k] = T[k][k]. Column j needs only
// column j - 1, so one array d of 2n values holds the table column by column,
// updated in place with i descending: when d[i] is replaced, d[i - 1] still
// holds column j - 1. Every entry is the same subtraction and division of the
// same two operands as in the square table, so the bits agree, while the
// memory is O(n) instead of 32 n^2 bytes. Rows below j are never touched
// again after column j - 1, so d ends as the diagonal itself.
// Column j >= 2 of the table over column j - 1, in place: d[i] for i = m - 1
// down to j. With SSE2 two rows at a time, (d[i-1], d[i]) from (d[i-2], d[i-1]):
// both loads precede the store, and the rows below are still column j - 1,
// so each lane is the scalar update with its operands in their order.
// Returns the smallest |quotient| written, as divided_differences does for
// the Newton core.
double update_column(const double* z, double* d, std::size_t m, std::size_t j) {
    std::size_t i = m - 1;
    double smallest = std::numeric_limits<double>::infinity();
#if defined(__SSE2__)
    const __m128d magnitude_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    __m128d smallest_pair = _mm_set1_pd(smallest);
    for (; i >= j + 1; i -= 2) {
        const __m128d upper = _mm_loadu_pd(d + i - 1);
        const __m128d lower = _mm_loadu_pd(d + i - 2);
        const __m128d gap = _mm_sub_pd(_mm_loadu_pd(z + i - 1), _mm_loadu_pd(z + i - 1 - j));
        const __m128d quotient = _mm_div_pd(_mm_sub_pd(upper, lower), gap);
        _mm_storeu_pd(d + i - 1, quotient);
        smallest_pair = _mm_min_pd(smallest_pair, _mm_and_pd(quotient, magnitude_mask));
    }
    double pair[2];
    _mm_storeu_pd(pair, smallest_pair);
    smallest = pair[0] < pair[1] ? pair[0] : pair[1];
#endif
    for (; i >= j; --i) {
        d[i] = (d[i] - d[i - 1]) / (z[i] - z[i - j]);
        const double magnitude = std::fabs(d[i]);
        smallest = magnitude < smallest ? magnitude : smallest;
    }
    return smallest;
}

// z, shape (2n,); y, dy, shape (n,); d, shape (2n,), the diagonal on return.
// Returns the smallest |quotient| of the table.
double compute_coefficients(std::span<const double> z, std::span<const double> y, std::span<const double> dy,
                            std::span<double> d) {
    const std::size_t n = y.size();
    const std::size_t m = 2 * n;
    for (std::size_t k = 0; k < n; ++k) {
        d[2 * k] = y[k];
        d[2 * k + 1] = y[k];
    }
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = m - 1; i >= 1; --i) {
        // Over a doubled node the divided difference is the derivative.
        if (i % 2 == 1) {
            d[i] = dy[i / 2];
        } else {
            d[i] = (d[i] - d[i - 1]) / (z[i] - z[i - 1]);
            const double magnitude = std::fabs(d[i]);
            smallest = magnitude < smallest ? magnitude : smallest;
        }
    }
    for (std::size_t j = 2; j < m; ++j) {
        const double column_smallest = update_column(z.data(), d.data(), m, j);
        smallest = column_smallest < smallest ? column_smallest : smallest;
    }
    return smallest;
}

}  // namespace

Status HermiteCore::fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    if (auto status = check_fit_lengths(x.size(), y.size(), dy.size()); !status.ok()) return status;
    const std::size_t n = x.size();

    // Everything that can throw comes before the first change to the core.
    std::vector<double> z;
    if (n > z.max_size() / 2) throw std::bad_alloc();
    z.resize(2 * n);
    std::vector<double> coefficients(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        z[2 * k] = x[k];
        z[2 * k + 1] = x[k];
    }
    // First in the caller's coordinate, as the plain table stays in range
    // for most data and then gives these bits.
    ScaledNewtonForm scaled;
    if (!kept_its_digits(compute_coefficients(z, y, dy, coefficients) >= 0x1p-1022, coefficients)) {
        std::vector<double> values = y;
        values.insert(values.end(), dy.begin(), dy.end());
        auto rescued = rescue_in_scale(x, values, coefficients, [&](ScaledNewtonForm& form) {
            // y' = y 2^-f, and the derivatives dy' = dy 2^(e - f).
            const double x_factor = form.scale.x_factor();
            const double y_factor = form.scale.y_factor();
            const int slope_exponent = form.scale.x_exponent - form.scale.y_exponent;
            std::vector<double> scaled_y(n), scaled_dy(n);
            form.nodes.resize(2 * n);
            form.coefficients.resize(2 * n);
            for (std::size_t k = 0; k < n; ++k) {
                form.nodes[2 * k] = form.nodes[2 * k + 1] = x[k] * x_factor;
                scaled_y[k] = y[k] * y_factor;
                scaled_dy[k] = times_power_of_two(dy[k], slope_exponent);
            }
            compute_coefficients(form.nodes, scaled_y, scaled_dy, form.coefficients);
        });
        if (!rescued.ok()) return Message{std::move(rescued.error())};
        scaled = std::move(rescued.value());
    }

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    dy_values_ = std::move(dy);
    z_values_ = std::move(z);
    coefficients_ = std::move(coefficients);
    scaled_ = std::move(scaled);
    fitted_ = true;
    return {};
}

Result<double> HermiteCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_dy_hint);
    if (!scaled_.empty()) return newton_form_value(scaled_, t);
    return newton_form_value(z_values_, coefficients_, t);
}

Status HermiteCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_dy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (!scaled_.empty()) {
        newton_form_fill(scaled_, xs, out);
    } else {
        newton_form_fill(z_values_, coefficients_, xs, out);
    }
    return {};
}

Result<double> HermiteCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_dy_hint);
    return newton_form_derivative(form(), t, order);
}

Status HermiteCore::fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_dy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    newton_form_derivative_fill(form(), order, xs, out);
    return {};
}

Result<double> HermiteCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_dy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{std::move(status.error())};
    return oriented_integral(a, b, [&](double low, double high) { return newton_form_integral(form(), low, high); });
}

Status HermiteCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_dy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    newton_form_integral_fill(form(), a, bs, out);
    return {};
}

CoreState HermiteCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, y_values_, dy_values_}, {}};
}

Status HermiteCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 3, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = HermiteCore();
        return {};
    }
    return fit(std::move(state.arrays[0]), std::move(state.arrays[1]), std::move(state.arrays[2]));
}

}  // namespace tavrel
