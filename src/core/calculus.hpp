// Derivatives and integrals: what every core offers beside its values, and
// the rules the cores share for them.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core_error.hpp"
#include "interpolation_core.hpp"

namespace tavrel {

// A core that differentiates and integrates its interpolant:
//   derivative_single(t, order)    the order-th derivative at t; order 0 is
//                                  evaluate_single(t) to the bit, orders
//                                  beyond the degree give 0;
//   fill_derivative_many(xs, order, out)
//                                  the same for each query, bit for bit;
//   integral_single(a, b)          the integral from a to b; b < a gives the
//                                  negated integral from b to a exactly, a = b
//                                  gives 0;
//   fill_integral_many(a, bs, out) the integral from a to each b, bit for bit
//                                  the single calls.
// Batches check everything before they write: out is written only on success.
template <class Core>
concept CalculusCore = InterpolationCore<Core> && requires(const Core& core, double t, std::size_t order,
                                                          std::span<const double> xs, std::span<double> out) {
    { core.derivative_single(t, order) } -> std::same_as<Result<double>>;
    { core.fill_derivative_many(xs, order, out) } -> std::same_as<Status>;
    { core.integral_single(t, t) } -> std::same_as<Result<double>>;
    { core.fill_integral_many(t, xs, out) } -> std::same_as<Status>;
};

namespace errors {
// An integral to or from an infinite or NaN limit: the interpolants that
// extrapolate diverge there, and a NaN bound has no answer either.
inline Message integration_limits_not_finite() { return Message{"integration limits must be finite"}; }
// The order of a derivative as the outer layers receive it (a C int, a
// Python int of any size, shown as its digits): the cores take it unsigned.
inline Message negative_derivative_order(std::string_view shown) {
    return Message{"derivative order must be non-negative, got " + std::string(shown)};
}
}  // namespace errors

inline Status check_integration_limits(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return errors::integration_limits_not_finite();
    return {};
}

// Whether no value is infinite or NaN. A cumulative integral is hardly more
// work per limit than this pass, so it goes four at a time without an exit.
inline bool all_finite(std::span<const double> values) noexcept {
    std::size_t i = 0;
    bool finite = true;
#if defined(__SSE2__)
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    __m128d low = _mm_cmpeq_pd(largest, largest);  // all ones
    __m128d high = low;
    const double* v = values.data();
    // |v| <= max fails for infinities and NaN alike.
    for (; i + 4 <= values.size(); i += 4) {
        low = _mm_and_pd(low, _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(v + i), magnitude), largest));
        high = _mm_and_pd(high, _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(v + i + 2), magnitude), largest));
    }
    finite = _mm_movemask_pd(_mm_and_pd(low, high)) == 3;
#endif
    for (; i < values.size(); ++i) finite &= std::isfinite(values[i]);
    return finite;
}

// The checks of fill_integral_many, in the order of fill_many's: fitted, the
// lengths, then every limit finite. Nothing is written unless all pass.
inline Status check_fill_integral_many(bool fitted, const char* fit_hint, double a, std::span<const double> bs,
                                       std::size_t output_count) {
    if (Status checked = check_fill_many(fitted, fit_hint, bs.size(), output_count); !checked.ok()) return checked;
    if (!std::isfinite(a) || !all_finite(bs)) return errors::integration_limits_not_finite();
    return {};
}

// The integral from a to b out of upward(low, high), which integrates over
// low < high only: reversing the limits negates the result exactly, and
// equal limits give 0 without a call.
template <class Upward>
double oriented_integral(double a, double b, Upward&& upward) {
    if (a == b) return 0.0;
    return a < b ? upward(a, b) : -upward(b, a);
}

}  // namespace tavrel
