#include "least_squares_core.hpp"

#include <cmath>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dense_solver.hpp"
#include "power_of_two.hpp"

namespace tavrel {

namespace {

// The decimal text of value + 1, also for the largest value (no wrap to 0).
std::string decimal_successor(std::size_t value) {
    std::string text = std::to_string(value);
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] != '9') {
            ++text[i];
            return text;
        }
        text[i] = '0';
    }
    return "1" + text;
}

// The affine map of the data onto [-1, 1]: centre the midpoint of the x
// range, half_width half of its width (1 when all x are equal). Power sums of
// raw x lose everything to cancellation for x far from zero (epoch seconds)
// and fall under the solver's absolute pivot threshold for x near zero; in u
// the normal matrix depends only on the shape of the data, not on its
// position or scale. NaN in x makes the sums NaN, which the fit refuses.
struct DataScale {
    double center;
    double half_width;
};

DataScale scale_of(std::span<const double> x) {
    double low = x[0];
    double high = x[0];
    for (double v : x) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    if (low == high) return {low, 1.0};
    const double width = high - low;
    if (std::isfinite(width)) {
        // Half of the smallest subnormal rounds to 0; the full width then.
        const double half = 0.5 * width != 0.0 ? 0.5 * width : width;
        return {low + half, half};
    }
    // The width overflows; the halves do not.
    return {0.5 * low + 0.5 * high, 0.5 * high - 0.5 * low};
}

// a_0 ... a_d in powers of u = (x - center) / half_width rewritten in powers
// of x: first a_k / half_width^k (by repeated division, which under- and
// overflows only where the result does), then the shift by the centre,
// Horner's scheme on polynomials: c <- c * (x - center) + b_k.
std::vector<double> expand_in_powers_of_x(std::span<const double> scaled, double center, double half_width) {
    const std::size_t count = scaled.size();
    std::vector<double> divided(scaled.begin(), scaled.end());
    for (std::size_t k = 1; k < count; ++k) {
        for (std::size_t times = 0; times < k; ++times) divided[k] = divided[k] / half_width;
    }
    std::vector<double> c(count, 0.0);
    c[0] = divided[count - 1];
    for (std::size_t k = count - 1, length = 1; k-- > 0; ++length) {
        c[length] = c[length - 1];
        for (std::size_t j = length - 1; j > 0; --j) c[j] = c[j - 1] - center * c[j];
        c[0] = divided[k] - center * c[0];
    }
    return c;
}

// The coefficients in u of the order-th derivative in x of the polynomial
// with coefficients a in u (shape (d + 1,), order <= d), into out (shape
// (d + 1 - order,)): b_j = a_{j+k} (j+1) ... (j+k) / half_width^k. The
// products and the power keep their exponents apart, so a coefficient is
// rounded to 0 or infinity only where it is so itself.
void derivative_coefficients(std::span<const double> a, double half_width, std::size_t order,
                             std::span<double> out) {
    double power = 1.0;
    int power_exponent = 0;
    for (std::size_t k = 0; k < order; ++k) multiply_keeping_range(power, power_exponent, half_width);
    for (std::size_t j = 0; j < out.size(); ++j) {
        double product = a[j + order];
        int exponent = 0;
        for (std::size_t i = 1; i <= order; ++i) multiply_keeping_range(product, exponent, static_cast<double>(j + i));
        out[j] = times_power_of_two(product / power, exponent - power_exponent);
    }
}

// A derivative beyond the degree: 0, and NaN for a NaN query as its value.
double beyond_degree(double t) { return std::isnan(t) ? t : 0.0; }

}  // namespace

namespace detail {

double evaluate_scaled_polynomial(std::span<const double> scaled, double center, double half_width,
                                  double t) noexcept {
    const double u = (t - center) / half_width;
    double acc = 0.0;
    for (std::size_t k = scaled.size(); k-- > 0;) acc = acc * u + scaled[k];
    return acc;
}

void fill_scaled_polynomial(std::span<const double> scaled, double center, double half_width,
                            std::span<const double> xs, std::span<double> out) noexcept {
    const std::size_t m = xs.size();
    const std::size_t count = scaled.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight queries as four independent Horner chains, then four as two: the
    // same subtraction, division, multiplications and additions per lane as
    // the scalar rule.
    const __m128d c = _mm_set1_pd(center);
    const __m128d h = _mm_set1_pd(half_width);
    for (; i + 8 <= m; i += 8) {
        const __m128d u0 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i), c), h);
        const __m128d u1 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i + 2), c), h);
        const __m128d u2 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i + 4), c), h);
        const __m128d u3 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i + 6), c), h);
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = count; k-- > 0;) {
            const __m128d ck = _mm_set1_pd(scaled[k]);
            a0 = _mm_add_pd(_mm_mul_pd(a0, u0), ck);
            a1 = _mm_add_pd(_mm_mul_pd(a1, u1), ck);
            a2 = _mm_add_pd(_mm_mul_pd(a2, u2), ck);
            a3 = _mm_add_pd(_mm_mul_pd(a3, u3), ck);
        }
        _mm_storeu_pd(out.data() + i, a0);
        _mm_storeu_pd(out.data() + i + 2, a1);
        _mm_storeu_pd(out.data() + i + 4, a2);
        _mm_storeu_pd(out.data() + i + 6, a3);
    }
    for (; i + 4 <= m; i += 4) {
        const __m128d u0 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i), c), h);
        const __m128d u1 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(xs.data() + i + 2), c), h);
        __m128d a0 = _mm_setzero_pd(), a1 = a0;
        for (std::size_t k = count; k-- > 0;) {
            const __m128d ck = _mm_set1_pd(scaled[k]);
            a0 = _mm_add_pd(_mm_mul_pd(a0, u0), ck);
            a1 = _mm_add_pd(_mm_mul_pd(a1, u1), ck);
        }
        _mm_storeu_pd(out.data() + i, a0);
        _mm_storeu_pd(out.data() + i + 2, a1);
    }
#endif
    for (; i < m; ++i) out[i] = evaluate_scaled_polynomial(scaled, center, half_width, xs[i]);
}

}  // namespace detail

Status LeastSquaresCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    const std::size_t n = x.size();
    const std::size_t d = degree_;
    if (n <= d) {
        return Message{"Need at least " + decimal_successor(d) + " points for degree " + std::to_string(d) +
                       " polynomial"};
    }

    // Everything is allocated before the O(n d) pass, so a degree too large
    // to hold fails at once. d < n, so 2d + 1 cannot wrap.
    const std::size_t count = d + 1;
    LinearSystem normal(count);
    std::vector<double> power_sums(2 * d + 1, 0.0);  // S[k] = sum of u_i^k
    const DataScale scale = scale_of(x);

    // One pass in the caller's order; powers by repeated multiplication.
    for (std::size_t i = 0; i < n; ++i) {
        const double u = (x[i] - scale.center) / scale.half_width;
        const double yi = y[i];
        double power = 1.0;
        for (std::size_t k = 0; k < count; ++k) {
            power_sums[k] += power;
            normal.rhs(k) += yi * power;  // T[k] = sum of y_i u_i^k
            power = power * u;
        }
        for (std::size_t k = count; k <= 2 * d; ++k) {
            power_sums[k] += power;
            power = power * u;
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        double* row = normal.row(j);
        for (std::size_t k = 0; k < count; ++k) row[k] = power_sums[j + k];
    }

    Result<std::vector<double>> solution = solve_linear_system_gaussian(std::move(normal));
    if (!solution.ok()) return Message{std::move(solution.error())};
    std::vector<double> scaled = std::move(solution.value());
    // NaN passes the pivot test, and the expansion in powers of x can
    // overflow where the scaled polynomial does not: neither is a fit.
    std::vector<double> expanded;
    if (all_finite(scaled)) expanded = expand_in_powers_of_x(scaled, scale.center, scale.half_width);
    if (expanded.empty() || !all_finite(expanded)) {
        return Message{"Fitted polynomial has non-finite coefficients (check x and y for NaN, infinities or overflow)"};
    }

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    coefficients_ = std::move(expanded);
    scaled_coefficients_ = std::move(scaled);
    center_ = scale.center;
    half_width_ = scale.half_width;
    fitted_ = true;
    return {};
}

Result<double> LeastSquaresCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return detail::evaluate_scaled_polynomial(scaled_coefficients_, center_, half_width_, t);
}

Status LeastSquaresCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    detail::fill_scaled_polynomial(scaled_coefficients_, center_, half_width_, xs, out);
    return {};
}

Result<double> LeastSquaresCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (order > degree_) return beyond_degree(t);
    std::vector<double> derivative(degree_ + 1 - order);
    derivative_coefficients(scaled_coefficients_, half_width_, order, derivative);
    return detail::evaluate_scaled_polynomial(derivative, center_, half_width_, t);
}

Status LeastSquaresCore::fill_derivative_many(std::span<const double> xs, std::size_t order,
                                              std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (order > degree_) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = beyond_degree(xs[i]);
        return {};
    }
    std::vector<double> derivative(degree_ + 1 - order);
    derivative_coefficients(scaled_coefficients_, half_width_, order, derivative);
    detail::fill_scaled_polynomial(derivative, center_, half_width_, xs, out);
    return {};
}

namespace {

// The antiderivative in u of the polynomial with coefficients a in u (shape
// (d + 1,)), into out (shape (d + 2,)): A_0 = 0, A_{j+1} = a_j / (j + 1), as
// NumPy's polyint forms it. Times half_width it is an antiderivative in x.
void antiderivative_coefficients(std::span<const double> a, std::span<double> out) {
    out[0] = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j) out[j + 1] = a[j] / static_cast<double>(j + 1);
}

}  // namespace

Result<double> LeastSquaresCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{std::move(status.error())};
    std::vector<double> antiderivative(degree_ + 2);
    antiderivative_coefficients(scaled_coefficients_, antiderivative);
    const auto at = [&](double t) {
        return detail::evaluate_scaled_polynomial(antiderivative, center_, half_width_, t);
    };
    return oriented_integral(a, b, [&](double low, double high) { return half_width_ * (at(high) - at(low)); });
}

Status LeastSquaresCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    std::vector<double> antiderivative(degree_ + 2);
    antiderivative_coefficients(scaled_coefficients_, antiderivative);
    const double at_a = detail::evaluate_scaled_polynomial(antiderivative, center_, half_width_, a);
    // out holds A(b) before each b is read again: bs and out must not
    // overlap (the outer layers copy overlapping queries).
    detail::fill_scaled_polynomial(antiderivative, center_, half_width_, bs, out);
    for (std::size_t i = 0; i < bs.size(); ++i) {
        // The arithmetic of oriented_integral around the single call's.
        const double b = bs[i];
        const double at_b = out[i];
        out[i] = a < b ? half_width_ * (at_b - at_a) : b < a ? -(half_width_ * (at_a - at_b)) : 0.0;
    }
    return {};
}

Result<double> LeastSquaresCore::r_squared() const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    double sum = -0.0;
    for (double v : y_values_) sum += v;
    const double mean = sum / static_cast<double>(y_values_.size());
    double ss_res = 0.0;
    double ss_tot = 0.0;
    for (std::size_t i = 0; i < y_values_.size(); ++i) {
        const double residual =
            y_values_[i] - detail::evaluate_scaled_polynomial(scaled_coefficients_, center_, half_width_, x_values_[i]);
        const double deviation = y_values_[i] - mean;
        ss_res += residual * residual;
        ss_tot += deviation * deviation;
    }
    // A NaN ss_tot counts as non-zero.
    if (ss_tot != 0.0) return 1.0 - ss_res / ss_tot;
    return 1.0;
}

CoreState LeastSquaresCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, y_values_}, {}};
}

Status LeastSquaresCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = LeastSquaresCore(degree_);
        return {};
    }
    return fit(std::move(state.arrays[0]), std::move(state.arrays[1]));
}

}  // namespace tavrel
