#include "rbf_core.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "cpu_features.hpp"
#include "dense_solver.hpp"
#include "fixed_math.hpp"
#include "gauss_legendre.hpp"
#include "grid.hpp"
#include "unicode_text.hpp"

namespace tavrel {

namespace {

// exp of anything below this is exactly +0.0 (exp(x) rounds up to the
// smallest subnormal only from x = -745.1332 on; fixed::exp agrees, checked
// over the whole range below); skipping the call keeps the bits and costs
// nothing for the far centres of a Gaussian, which hit it all the time.
constexpr double exp_underflow_limit = -745.14;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double ln2 = 0.69314718055994530942;

inline double exp_or_zero(double argument) noexcept {
    return argument < exp_underflow_limit ? 0.0 : fixed::exp(argument);
}

// phi(|d|) for a query or centre at signed distance d, with the evaluation's
// order of operations; e2 = epsilon^2.
template <RBFKernel kernel>
inline double basis(double d, double epsilon, double e2) noexcept {
    const double r = std::fabs(d);
    if constexpr (kernel == RBFKernel::gaussian) {
        return exp_or_zero((-e2 * r) * r);
    } else if constexpr (kernel == RBFKernel::multiquadric) {
        const double s = epsilon * r;
        return std::sqrt(s * s + 1.0);
    } else if constexpr (kernel == RBFKernel::inverse_multiquadric) {
        const double s = epsilon * r;
        return 1.0 / std::sqrt(s * s + 1.0);
    } else if constexpr (kernel == RBFKernel::thin_plate_spline) {
        return d == 0.0 ? 0.0 : (d * d) * fixed::log(r);
    } else {
        return r;
    }
}

// Calls body with the kernel as a compile-time constant.
template <class Body>
decltype(auto) with_kernel(RBFKernel kernel, Body&& body) {
    switch (kernel) {
        case RBFKernel::gaussian: return body.template operator()<RBFKernel::gaussian>();
        case RBFKernel::multiquadric: return body.template operator()<RBFKernel::multiquadric>();
        case RBFKernel::inverse_multiquadric: return body.template operator()<RBFKernel::inverse_multiquadric>();
        case RBFKernel::thin_plate_spline: return body.template operator()<RBFKernel::thin_plate_spline>();
        case RBFKernel::linear: break;
    }
    return body.template operator()<RBFKernel::linear>();
}

template <RBFKernel kernel>
double direct_sum(double t, double epsilon, std::span<const double> centers, std::span<const double> weights) noexcept {
    const double e2 = epsilon * epsilon;
    double acc = 0.0;
    for (std::size_t i = 0; i < centers.size(); ++i) acc = acc + weights[i] * basis<kernel>(t - centers[i], epsilon, e2);
    return acc;
}

// Beyond this scaled distance s = eps r, s * s + 1 is s * s to the bit (and
// s * s may overflow): the square root is s itself.
constexpr double huge_scaled = 0x1p500;
// Beyond this, s / sqrt(s^2 + 1) = 1 / sqrt(1 + 1 / s^2) rounds to 1.
constexpr double flat_scaled = 0x1p27;

// sqrt(s^2 + 1) for s >= 0, finite where the root is.
inline double scaled_root(double s) noexcept { return s > huge_scaled ? s : std::sqrt(s * s + 1.0); }

// The Gaussian's derivative terms where g = e^argument, argument =
// -e2 d^2, has underflowed (or is NaN, which is returned: one NaN, whatever
// the order in which products would meet it). The factor, 2 e2 |d| or
// e2 (4 e2 d^2 - 2), can lift the term back into range when eps is large:
// its logarithm joins the exponent. gaussian_derivative_reach bounds where
// these are nonzero with these very expressions.
inline double gaussian_first_exponent(double argument, double r, double e2) noexcept {
    return argument + (fixed::log(e2 * r) + ln2);
}
inline double gaussian_second_exponent(double argument, double e2) noexcept {
    return argument + (fixed::log(-argument * 4.0 - 2.0) + fixed::log(e2));
}

template <int order>
double gaussian_derivative_underflowed(double argument, double d, double e2, double g) noexcept {
    if (!(argument >= -0x1p1000)) return g;  // NaN, or e^argument times any factor is +0
    if constexpr (order == 1) {
        const double magnitude = exp_or_zero(gaussian_first_exponent(argument, std::fabs(d), e2));
        return d < 0.0 ? magnitude : -magnitude;
    } else {
        return exp_or_zero(gaussian_second_exponent(argument, e2));
    }
}

// The derivative of the given order (1 or 2) of phi(|d|) with respect to
// the query, at signed distance d = t - x_i; e2 = epsilon^2. Written so that
// no intermediate overflows where the result is finite, and so that a
// query at +-inf gives the limit.
template <RBFKernel kernel, int order>
inline double basis_derivative(double d, double epsilon, double e2) noexcept {
    if constexpr (kernel == RBFKernel::gaussian) {
        // phi' = -2 e2 d g, phi'' = e2 (4 e2 d^2 - 2) g, with g the value's
        // own exp. Where g > 0, e2 d^2 <= 745 bounds every product.
        const double r = std::fabs(d);
        const double argument = (-e2 * r) * r;
        const double g = exp_or_zero(argument);
        if (!(g > 0.0)) return gaussian_derivative_underflowed<order>(argument, d, e2, g);
        if constexpr (order == 1) return ((e2 * d) * g) * -2.0;
        else return ((-argument * 4.0 - 2.0) * g) * e2;
    } else if constexpr (kernel == RBFKernel::multiquadric || kernel == RBFKernel::inverse_multiquadric) {
        // With root = sqrt(s^2 + 1), inv = 1 / root and ratio = s / root:
        //   multiquadric          phi' = eps ratio,          phi'' = eps^2 / root^3,
        //   inverse multiquadric  phi' = -eps ratio / root^2, phi'' = eps^2 (2 s^2 - 1) / root^5,
        // in factors that stay in range for any s.
        const double s = epsilon * std::fabs(d);
        const double inv = 1.0 / scaled_root(s);
        const double ratio = s > flat_scaled ? 1.0 : s * inv;
        const double signed_ratio = d < 0.0 ? -ratio : ratio;
        const double scaled_inv = epsilon * inv;
        if constexpr (kernel == RBFKernel::multiquadric) {
            if constexpr (order == 1) return epsilon * signed_ratio;
            else return (scaled_inv * scaled_inv) * inv;
        } else {
            if constexpr (order == 1) return -((epsilon * signed_ratio) * inv) * inv;
            else return ((scaled_inv * scaled_inv) * inv) * (2.0 * (ratio * ratio) - inv * inv);
        }
    } else if constexpr (kernel == RBFKernel::thin_plate_spline) {
        // phi' = d (2 ln|d| + 1) tends to 0 at the centre, where it is
        // continuous; phi'' = 2 ln|d| + 3 tends to -inf there.
        if constexpr (order == 1) return d == 0.0 ? 0.0 : d * (2.0 * fixed::log(std::fabs(d)) + 1.0);
        else return d == 0.0 ? -inf : 2.0 * fixed::log(std::fabs(d)) + 3.0;
    } else {
        // |d| has the slope of the side a centre falls on; at the centre the
        // right-hand one, +1: the centre belongs to the piece on its right.
        // NaN stays NaN, as in the value.
        if constexpr (order == 1) return d < 0.0 ? -1.0 : (d >= 0.0 ? 1.0 : d);
        else return std::isnan(d) ? d : 0.0;
    }
}

template <RBFKernel kernel, int order>
double derivative_sum(double t, double epsilon, std::span<const double> centers,
                      std::span<const double> weights) noexcept {
    const double e2 = epsilon * epsilon;
    double acc = 0.0;
    for (std::size_t i = 0; i < centers.size(); ++i) {
        // A centre of weight 0 adds nothing, not 0 * -inf at its own place.
        if constexpr (kernel == RBFKernel::thin_plate_spline && order == 2) {
            if (weights[i] == 0.0) continue;
        }
        acc = acc + weights[i] * basis_derivative<kernel, order>(t - centers[i], epsilon, e2);
    }
    return acc;
}

// ln(v / u) for 0 < u < v, width = v - u: log1p keeps the digits of a short
// interval; where width / u overflows, ln v - ln u exceeds 709 and loses
// none.
inline double log_ratio(double u, double v, double width) noexcept {
    const double relative_width = width / u;
    return std::isfinite(relative_width) ? fixed::log1p(relative_width) : fixed::log(v) - fixed::log(u);
}

// fixed::erf is exactly 1 from 5.9215871957945145 on, fixed::erfc exactly 0
// from 27.226170202646856 on (every double within 1e-7 above those, a grid
// of 1e-7 to 6.5 and 28, then steps of 0.01 % to 1e308): beyond the rounder
// bounds below the calls, which dominate a long integral, give nothing new.
inline double erf_or_one(double x) noexcept { return x >= 6.0 ? 1.0 : fixed::erf(x); }
inline double erfc_or_zero(double x) noexcept { return x >= 27.5 ? 0.0 : fixed::erfc(x); }

// basis_derivative for vectors of distances, lane by lane the scalar
// operations in the scalar order: every branch is computed and the lanes
// pick the scalar's choice (a lane's unpicked arm may hold NaN; it is not
// kept). The exps and square roots are the lane functions, exact or with
// fixed::exp's bits. Not for the thin plate spline (no log lanes). Inlined
// into a function compiled for the vector's target.
// |d| by clearing the sign bits, as fabs does.
template <class Vec>
TAVREL_ALWAYS_INLINE void magnitude_lanes(const Vec& d, Vec& r) noexcept {
    using Bits = decltype(d < d);
    r = __builtin_bit_cast(Vec, __builtin_bit_cast(Bits, d) & 0x7fffffffffffffffLL);
}

// Correctly rounded square roots in place (by reference: see exp_lanes).
#if defined(__SSE2__)
inline void sqrt_lanes(two_doubles& v) noexcept { v = two_doubles(_mm_sqrt_pd(__m128d(v))); }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) inline void sqrt_lanes(four_doubles& v) noexcept {
    v = four_doubles(_mm256_sqrt_pd(__m256d(v)));
}
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
__attribute__((target("avx512f"))) inline void sqrt_lanes(eight_doubles& v) noexcept {
    v = eight_doubles(_mm512_sqrt_pd(__m512d(v)));
}
#endif

// Adds w times the derivative at d = x - c to acc. Everything by reference:
// the wider vectors must not cross a function boundary of the baseline ABI.
template <RBFKernel kernel, int order, class Vec>
TAVREL_ALWAYS_INLINE void add_derivative_lanes(Vec& acc, const Vec& x, double c, double w, double epsilon,
                                               double e2) noexcept {
    const Vec zero = Vec{};
    const Vec d = x - c;
    Vec term;
    if constexpr (kernel == RBFKernel::gaussian) {
        Vec r;
        magnitude_lanes(d, r);
        const Vec argument = (-e2 * r) * r;
        Vec g = argument;
        fixed::exp_lanes(g);  // +0 below the underflow limit, as exp_or_zero
        Vec value;
        if constexpr (order == 1) value = ((e2 * d) * g) * -2.0;
        else value = ((-argument * 4.0 - 2.0) * g) * e2;
        term = g > 0.0 ? value : g;
        // The lanes that underflowed take the scalar's exponent with the
        // factor folded in (rare: only near the edge of reach).
        const auto refold = (g == 0.0) & (argument >= -0x1p1000);
        bool any = false;
        for (std::size_t l = 0; l < sizeof(Vec) / sizeof(double); ++l) any = any || refold[l] != 0;
        if (any) {
            for (std::size_t l = 0; l < sizeof(Vec) / sizeof(double); ++l) {
                if (refold[l] != 0) term[l] = gaussian_derivative_underflowed<order>(argument[l], d[l], e2, g[l]);
            }
        }
    } else if constexpr (kernel == RBFKernel::multiquadric || kernel == RBFKernel::inverse_multiquadric) {
        Vec s;
        magnitude_lanes(d, s);
        s = epsilon * s;
        Vec root = s * s + 1.0;
        sqrt_lanes(root);
        root = s > huge_scaled ? s : root;
        const Vec inv = 1.0 / root;
        const Vec ratio = s > flat_scaled ? zero + 1.0 : s * inv;
        const Vec signed_ratio = d < 0.0 ? -ratio : ratio;
        const Vec scaled_inv = epsilon * inv;
        if constexpr (kernel == RBFKernel::multiquadric) {
            if constexpr (order == 1) term = epsilon * signed_ratio;
            else term = (scaled_inv * scaled_inv) * inv;
        } else {
            if constexpr (order == 1) term = -((epsilon * signed_ratio) * inv) * inv;
            else term = ((scaled_inv * scaled_inv) * inv) * (2.0 * (ratio * ratio) - inv * inv);
        }
    } else {
        static_assert(kernel == RBFKernel::linear);
        if constexpr (order == 1) term = d < 0.0 ? zero - 1.0 : (d >= 0.0 ? zero + 1.0 : d);
        else term = d != d ? d : zero;
    }
    acc = acc + w * term;
}

// Derivatives for the queries xs[first ...], four vectors of queries at a
// time, each lane the bits of derivative_sum; returns the first query not
// done.
template <RBFKernel kernel, int order, class Vec>
TAVREL_ALWAYS_INLINE std::size_t derivative_lanes(double epsilon, std::span<const double> centers,
                                                  std::span<const double> weights, std::span<const double> xs,
                                                  std::span<double> out, std::size_t first) noexcept {
    constexpr std::size_t lanes = sizeof(Vec) / sizeof(double), vectors = 4, block = lanes * vectors;
    const double e2 = epsilon * epsilon;
    std::size_t q = first;
    for (; q + block <= xs.size(); q += block) {
        Vec x[vectors], acc[vectors];
        for (std::size_t l = 0; l < vectors; ++l) {
            std::memcpy(&x[l], xs.data() + q + lanes * l, sizeof(Vec));
            acc[l] = Vec{};
        }
        for (std::size_t i = 0; i < centers.size(); ++i) {
            const double c = centers[i];
            const double w = weights[i];
            for (std::size_t l = 0; l < vectors; ++l) {
                add_derivative_lanes<kernel, order>(acc[l], x[l], c, w, epsilon, e2);
            }
        }
        for (std::size_t l = 0; l < vectors; ++l) std::memcpy(out.data() + q + lanes * l, &acc[l], sizeof(Vec));
    }
    return q;
}

template <RBFKernel kernel, int order>
std::size_t derivative_blocks_sse2(double epsilon, std::span<const double> centers, std::span<const double> weights,
                                   std::span<const double> xs, std::span<double> out, std::size_t first) noexcept {
#if defined(__SSE2__)
    return derivative_lanes<kernel, order, two_doubles>(epsilon, centers, weights, xs, out, first);
#else
    return first;
#endif
}

#ifdef TAVREL_HAVE_AVX2_PATH
template <RBFKernel kernel, int order>
__attribute__((target("avx2"))) std::size_t derivative_blocks_avx2(double epsilon, std::span<const double> centers,
                                                                   std::span<const double> weights,
                                                                   std::span<const double> xs, std::span<double> out,
                                                                   std::size_t first) noexcept {
    return derivative_lanes<kernel, order, four_doubles>(epsilon, centers, weights, xs, out, first);
}
#endif

#ifdef TAVREL_HAVE_AVX512_PATH
template <RBFKernel kernel, int order>
__attribute__((target("avx512f"))) std::size_t derivative_blocks_avx512(double epsilon,
                                                                       std::span<const double> centers,
                                                                       std::span<const double> weights,
                                                                       std::span<const double> xs,
                                                                       std::span<double> out,
                                                                       std::size_t first) noexcept {
    return derivative_lanes<kernel, order, eight_doubles>(epsilon, centers, weights, xs, out, first);
}
#endif

// log1p(z) / z for z >= 0: 1 - z / 2 + ... rounds to 1 below 2^-53, where
// log1p of a subnormal z need not return z.
inline double log1p_ratio(double z) noexcept { return z < 0x1p-53 ? 1.0 : fixed::log1p(z) / z; }

// asinh(eps t) / eps for t >= 0, also where eps t underflows or overflows.
inline double asinh_over(double t, double epsilon) noexcept {
    const double s = epsilon * t;
    if (s < 0x1p-27) return t;  // asinh s = s (1 - s^2 / 6 + ...) rounds to s
    if (std::isfinite(s)) return fixed::asinh(s) / epsilon;
    return (fixed::log(t) + fixed::log(epsilon) + ln2) / epsilon;  // asinh s = ln 2s beyond 2^500
}

// (asinh(eps v) - asinh(eps u)) / eps for 0 <= u < v, width = v - u. With
// x = eps u, y = eps v, P = sqrt(x^2 + 1), Q = sqrt(y^2 + 1):
//   asinh y - asinh x = log1p((y - x)(1 + (y + x) / (P + Q)) / (x + P)),
// every factor positive, so a short interval keeps its digits.
inline double asinh_difference_over(double u, double v, double width, double epsilon) noexcept {
    const double x = epsilon * u, y = epsilon * v;
    double k;  // (1 + (y + x) / (P + Q)) / (x + P)
    if (y <= huge_scaled) {
        const double p = scaled_root(x);
        k = (1.0 + (y + x) / (p + scaled_root(y))) / (x + p);
    } else if (x > huge_scaled) {
        return log_ratio(u, v, width) / epsilon;  // ln(y / x), the 1s lost beside x^2
    } else if (std::isfinite(y)) {
        k = 2.0 / (x + scaled_root(x));  // (y + x) / (P + Q) rounds to 1
    } else {
        return asinh_over(v, epsilon) - asinh_over(u, epsilon);  // eps v overflows: far above asinh x
    }
    return width * (k * log1p_ratio((epsilon * width) * k));
}

// The ten-point Gauss-Legendre rule, nodes then weights in the rule's pair
// order (+x, -x): it integrates the Gaussian over the short spans below to
// 1e-18. Its positive nodes are entries 2k, k < 5, their weights 10 + 2k.
const std::array<double, 20>& ten_point_rule() noexcept {
    static const std::array<double, 20> rule = [] {
        std::array<double, 20> entries{};
        gauss_legendre_entries(10, 0, 10, entries.data(), entries.data() + 10);
        return entries;
    }();
    return rule;
}

// half * sum of w_k (f(middle - step_k) + f(middle + step_k)), step_k =
// scaled_half x_k, over the rule's five pairs.
template <class F>
double ten_point_sum(double middle, double scaled_half, F&& f) noexcept {
    const std::array<double, 20>& rule = ten_point_rule();
    double sum = 0.0;
    for (int k = 0; k < 5; ++k) {
        const double step = scaled_half * rule[2 * k];
        sum = sum + rule[10 + 2 * k] * (f(middle - step) + f(middle + step));
    }
    return sum;
}
constexpr double half_root_pi = 0.88622692545275801365;  // sqrt(pi) / 2

// erfc(x) e^(x^2) x sqrt(pi) for x >= 26, by its asymptotic series
// sum (-1)^n (2n - 1)!! / (2 x^2)^n: the terms after the eighth are below
// 2^-60.
inline double erfc_tail_series(double x) noexcept {
    const double t = 1.0 / (2.0 * x * x);
    return 1.0 + t * (-1.0 + t * (3.0 + t * (-15.0 + t * (105.0 + t * (-945.0 + t * (10395.0 - t * 135135.0))))));
}

// The Gaussian's integral over 26 <= x < s < y (scaled by eps; width, span:
// the interval's length unscaled and scaled) where erfc and e^(-s^2)
// underflow although the integral, through its factor 1 / eps, may not:
// e^(-x^2) is factored out and folded, as a logarithm, into the one exp
// that scales the result.
inline double gaussian_far_tail(double x, double y, double width, double span, double epsilon) noexcept {
    if (!(x < 0x1p500)) return 0.0;  // e^(-x^2) is below anything 1 / eps lifts (and eps t may have overflowed)
    if (span <= 1.0 && span * (y + x) <= 2.0) {
        const double middle = 0.5 * x + 0.5 * y, scaled_half = 0.5 * span;
        const auto shifted = [x](double s) { return exp_or_zero(-(s - x) * (s + x)); };  // e^(x^2 - s^2)
        const double sum = ten_point_sum(middle, scaled_half, shifted);
        return exp_or_zero(fixed::log(0.5 * width) - x * x) * sum;
    }
    // sqrt(pi) / (2 eps) (erfc x - erfc y) = e^(-x^2) / (2 eps x) (S(x) - e^(x^2 - y^2) (x / y) S(y))
    const double bracket = erfc_tail_series(x) - exp_or_zero(-span * (y + x)) * ((x / y) * erfc_tail_series(y));
    return exp_or_zero(-(x * x) - fixed::log((2.0 * epsilon) * x)) * bracket;
}
constexpr double one_third = 1.0 / 3.0;

// The integral of phi(|t|) over u < t < v (distances from one centre), with
// v > 0 (the caller reflects an interval left of the centre: phi is even).
// width is the caller's b - a, rounded once: the length of the interval
// without the rounding of u and v, so that a short interval far from the
// centre keeps its digits. Each closed form is arranged so that its terms
// have one sign on the side of the centre they cover: the difference of two
// antiderivatives would cancel when the interval is short beside its
// distance from the centre.
template <RBFKernel kernel>
double basis_integral(double u, double v, double width, double epsilon) noexcept {
    if constexpr (kernel == RBFKernel::gaussian) {
        // sqrt(pi) / (2 eps) (erf(eps v) - erf(eps u)). Over a span short in
        // units of the width, and of its distance from the centre, that
        // difference cancels: the span takes ten Gauss-Legendre points
        // instead, on which the integrand varies by at most e^2 (measured
        // against erf in 40 digits: within 6e-19 over the whole region).
        const double x = epsilon * u, y = epsilon * v, span = epsilon * width;
        if (x >= 26.0) return gaussian_far_tail(x, y, width, span, epsilon);
        if (span <= 1.0 && span * (y + std::fabs(x)) <= 2.0) {
            // The nodes in units of the width (eps t, squared), not through
            // eps^2, which underflows before eps t does.
            const double half = 0.5 * width, middle = 0.5 * x + 0.5 * y, scaled_half = 0.5 * span;
            const auto gaussian = [](double s) { return exp_or_zero(-s * s); };
            return half * ten_point_sum(middle, scaled_half, gaussian);
        }
        // In the tail erfc keeps the digits that 1 - erf has lost.
        double difference;
        if (x >= 0.5) difference = erfc_or_zero(x) - erfc_or_zero(y);
        else if (x >= 0.0) difference = erf_or_one(y) - fixed::erf(x);
        else difference = erf_or_one(y) + erf_or_one(-x);
        return (difference / epsilon) * half_root_pi;
    } else if constexpr (kernel == RBFKernel::multiquadric || kernel == RBFKernel::inverse_multiquadric) {
        // int sqrt(1 + eps^2 t^2) = (t sqrt(1 + eps^2 t^2) + asinh(eps t) / eps) / 2,
        // int 1 / sqrt(1 + eps^2 t^2) = asinh(eps t) / eps,
        // from 0. On one side of the centre (0 <= u < v), with x, y, P and Q
        // as in asinh_difference_over,
        //   y Q - x P = (y - x)(y + x)(y^2 + x^2 + 1) / (y Q + x P).
        if (u < 0.0) {
            const double right = asinh_over(v, epsilon), left = asinh_over(-u, epsilon);
            if constexpr (kernel == RBFKernel::inverse_multiquadric) return right + left;
            else return 0.5 * (v * scaled_root(epsilon * v) + right) + 0.5 * (-u * scaled_root(-(epsilon * u)) + left);
        }
        const double asinh_part = asinh_difference_over(u, v, width, epsilon);
        if constexpr (kernel == RBFKernel::inverse_multiquadric) {
            return asinh_part;
        } else {
            // (y Q - x P) / (2 eps): with y below 2^-27, P = Q = 1 and it is
            // width / 2; beyond huge_scaled the 1s are lost and it is
            // eps (v^2 - u^2) / 2.
            const double x = epsilon * u, y = epsilon * v;
            double root_part;
            if (y < 0x1p-27) {
                root_part = 0.5 * width;
            } else if (y <= huge_scaled) {
                const double ratio = (x + y) / (y * scaled_root(y) + x * scaled_root(x));
                root_part = width * ((ratio * (y * y + x * x + 1.0)) * 0.5);
            } else {
                root_part = (epsilon * width) * (0.5 * u + 0.5 * v);
            }
            return root_part + 0.5 * asinh_part;
        }
    } else if constexpr (kernel == RBFKernel::thin_plate_spline) {
        // int t^2 ln t = t^3 (ln t - 1/3) / 3 from 0; on one side (0 < u < v)
        //   (v^3 - u^3)(ln v - 1/3) / 3 + u^3 ln(v / u) / 3,
        // with v^3 - u^3 = (v - u)(v^2 + u v + u^2) and ln(v / u) by log_ratio.
        const auto from_centre = [](double t) {
            return t == 0.0 ? 0.0 : ((t * t) * t) * ((fixed::log(t) - one_third) / 3.0);
        };
        if (u <= 0.0) return from_centre(v) + from_centre(-u);
        return width * ((v * v + u * v + u * u) * ((fixed::log(v) - one_third) / 3.0)) +
               (u * u) * (u * log_ratio(u, v, width)) / 3.0;
    } else {
        if (u < 0.0) return (0.5 * v) * v + (0.5 * u) * u;
        return width * (0.5 * u + 0.5 * v);
    }
}

// The integral of phi(|t - c|) over lo < t < hi for one centre c.
template <RBFKernel kernel>
inline double centre_integral(double lo, double hi, double width, double epsilon, double c) noexcept {
    const double u = lo - c, v = hi - c;
    return v > 0.0 ? basis_integral<kernel>(u, v, width, epsilon) : basis_integral<kernel>(-v, -u, width, epsilon);
}

#ifdef TAVREL_HAVE_AVX2_PATH
// centre_integral of the multiquadrics for four centres, lane by lane the
// scalar operations of the branch each lane takes, with the asinh and
// log1p lanes of fixed_math. Only where every lane stays inside the range
// of those branches (no underflowed or huge eps t, no tiny log1p argument);
// false otherwise, with nothing written, and the scalar code takes the four.
template <RBFKernel kernel>
__attribute__((target("avx2"))) bool multiquadric_integrals_four(double lo, double hi, double width,
                                                                 double epsilon, const double* c,
                                                                 double* pieces) noexcept {
    four_doubles centre;
    std::memcpy(&centre, c, sizeof centre);
    const four_doubles u0 = lo - centre, v0 = hi - centre;
    // Reflected to v > 0, as centre_integral does.
    const four_doubles u = v0 > 0.0 ? u0 : -v0, v = v0 > 0.0 ? v0 : -u0;
    const auto straddles = u < 0.0;
    // Straddling: asinh_over of v and of -u, and the roots of the multiquadric.
    const four_doubles s_right = epsilon * v, s_left = epsilon * -u;
    // One side: asinh_difference_over's factors.
    const four_doubles x = epsilon * u, y = epsilon * v;
    const auto straddle_ok = (s_right >= 0x1p-27) & (s_right < huge_scaled) & (s_left >= 0x1p-27) &
                             (s_left < huge_scaled);
    four_doubles p = x * x + 1.0, q = y * y + 1.0;
    sqrt_lanes(p);
    sqrt_lanes(q);
    const four_doubles k = (1.0 + (y + x) / (p + q)) / (x + p);
    const four_doubles z = (epsilon * width) * k;
    const auto side_ok = (y >= 0x1p-27) & (y <= huge_scaled) & (z >= 0x1p-53) & (z <= 0x1p500);
    const auto ok = straddles ? straddle_ok : side_ok;
    for (int l = 0; l < 4; ++l) {
        if (ok[l] == 0) return false;
    }
    four_doubles right = straddles ? s_right : z, left = straddles ? s_left : z;
    fixed::asinh_lanes_below_2p500(right);
    fixed::asinh_lanes_below_2p500(left);
    four_doubles log1p_z = straddles ? four_doubles{} + 1.0 : z;
    fixed::log1p_lanes_below_2p500(log1p_z);
    right = right / epsilon;
    left = left / epsilon;
    const four_doubles asinh_part = width * (k * (log1p_z / z));
    four_doubles straddle_piece, side_piece;
    if constexpr (kernel == RBFKernel::inverse_multiquadric) {
        straddle_piece = right + left;
        side_piece = asinh_part;
    } else {
        four_doubles root_right = s_right * s_right + 1.0, root_left = s_left * s_left + 1.0;
        sqrt_lanes(root_right);
        sqrt_lanes(root_left);
        straddle_piece = 0.5 * (v * root_right + right) + 0.5 * (-u * root_left + left);
        const four_doubles ratio = (x + y) / (y * q + x * p);
        side_piece = width * ((ratio * (y * y + x * x + 1.0)) * 0.5) + 0.5 * asinh_part;
    }
    const four_doubles piece = straddles ? straddle_piece : side_piece;
    std::memcpy(pieces, &piece, sizeof piece);
    return true;
}
#endif

// The lanes of multiquadric_integrals_four, where the processor has them.
bool integral_lanes() noexcept {
#ifdef TAVREL_HAVE_AVX2_PATH
    return cpu_has_avx2();
#else
    return false;
#endif
}

// The integral of the sum over lo < t < hi, centre by centre in order; the
// multiquadrics' pieces four at a time where the processor has the lanes
// (the same bits: the sum still adds them one by one in order).
template <RBFKernel kernel>
double integral_sum(double lo, double hi, double epsilon, std::span<const double> centers,
                    std::span<const double> weights, bool lanes) noexcept {
    const double width = hi - lo;
    double acc = 0.0;
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if constexpr (kernel == RBFKernel::multiquadric || kernel == RBFKernel::inverse_multiquadric) {
        for (; lanes && i + 4 <= centers.size(); i += 4) {
            double pieces[4];
            if (!multiquadric_integrals_four<kernel>(lo, hi, width, epsilon, centers.data() + i, pieces)) {
                for (int l = 0; l < 4; ++l) {
                    pieces[l] = centre_integral<kernel>(lo, hi, width, epsilon, centers[i + l]);
                }
            }
            for (int l = 0; l < 4; ++l) acc = acc + weights[i + l] * pieces[l];
        }
    }
#endif
    for (; i < centers.size(); ++i) {
        acc = acc + weights[i] * centre_integral<kernel>(lo, hi, width, epsilon, centers[i]);
    }
    return acc;
}

Message derivative_order_unavailable(std::size_t order) {
    return Message{"RBF derivatives are available for orders 0, 1 and 2, got " + std::to_string(order)};
}

// lanes queries side by side, each with exactly the scalar operations in the
// scalar order: the centre loop is shared, the accumulators are not. Adds
// w term(x - c) for every centre; skip_zero_weights leaves out the centres
// of weight 0 (derivative_sum's rule for the thin plate spline's infinity).
template <std::size_t lanes, class Term>
TAVREL_ALWAYS_INLINE std::size_t scalar_blocks(std::span<const double> centers, std::span<const double> weights,
                                               std::span<const double> xs, std::span<double> out, std::size_t first,
                                               bool skip_zero_weights, Term term) noexcept {
    std::size_t q = first;
    for (; q + lanes <= xs.size(); q += lanes) {
        double acc[lanes] = {};
        for (std::size_t i = 0; i < centers.size(); ++i) {
            const double c = centers[i];
            const double w = weights[i];
            if (skip_zero_weights && w == 0.0) continue;
            for (std::size_t l = 0; l < lanes; ++l) acc[l] = acc[l] + w * term(xs[q + l] - c);
        }
        for (std::size_t l = 0; l < lanes; ++l) out[q + l] = acc[l];
    }
    return q;
}

template <RBFKernel kernel, std::size_t lanes>
std::size_t direct_blocks_scalar(double epsilon, std::span<const double> centers, std::span<const double> weights,
                                 std::span<const double> xs, std::span<double> out, std::size_t first) noexcept {
    const double e2 = epsilon * epsilon;
    return scalar_blocks<lanes>(centers, weights, xs, out, first, false,
                                [=](double d) { return basis<kernel>(d, epsilon, e2); });
}

// Derivatives for the queries xs[first ...], four side by side, the rest one
// at a time.
template <RBFKernel kernel, int order>
void fill_derivative_blocks(double epsilon, std::span<const double> centers, std::span<const double> weights,
                            std::span<const double> xs, std::span<double> out, std::size_t first) noexcept {
    const double e2 = epsilon * epsilon;
    constexpr bool skip_zero_weights = kernel == RBFKernel::thin_plate_spline && order == 2;
    std::size_t q = scalar_blocks<4>(centers, weights, xs, out, first, skip_zero_weights,
                                     [=](double d) { return basis_derivative<kernel, order>(d, epsilon, e2); });
    for (; q < xs.size(); ++q) out[q] = derivative_sum<kernel, order>(xs[q], epsilon, centers, weights);
}

#if defined(__SSE2__)
// Eight queries in four registers for the kernels whose operations are all
// exact in SSE2 (subtraction, |.|, multiplication, addition, division and the
// square root are correctly rounded there as in the scalar code).
template <RBFKernel kernel>
std::size_t direct_blocks_sse2(double epsilon, std::span<const double> centers, std::span<const double> weights,
                               std::span<const double> xs, std::span<double> out, std::size_t first) noexcept {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d eps = _mm_set1_pd(epsilon);
    const __m128d one = _mm_set1_pd(1.0);
    const auto phi = [&](__m128d d) {
        const __m128d r = _mm_andnot_pd(sign, d);
        if constexpr (kernel == RBFKernel::linear) {
            return r;
        } else {
            const __m128d s = _mm_mul_pd(eps, r);
            const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(s, s), one));
            if constexpr (kernel == RBFKernel::multiquadric) return root;
            else return _mm_div_pd(one, root);
        }
    };
    std::size_t q = first;
    for (; q + 8 <= xs.size(); q += 8) {
        const __m128d x0 = _mm_loadu_pd(xs.data() + q), x1 = _mm_loadu_pd(xs.data() + q + 2);
        const __m128d x2 = _mm_loadu_pd(xs.data() + q + 4), x3 = _mm_loadu_pd(xs.data() + q + 6);
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t i = 0; i < centers.size(); ++i) {
            const __m128d c = _mm_set1_pd(centers[i]);
            const __m128d w = _mm_set1_pd(weights[i]);
            a0 = _mm_add_pd(a0, _mm_mul_pd(w, phi(_mm_sub_pd(x0, c))));
            a1 = _mm_add_pd(a1, _mm_mul_pd(w, phi(_mm_sub_pd(x1, c))));
            a2 = _mm_add_pd(a2, _mm_mul_pd(w, phi(_mm_sub_pd(x2, c))));
            a3 = _mm_add_pd(a3, _mm_mul_pd(w, phi(_mm_sub_pd(x3, c))));
        }
        _mm_storeu_pd(out.data() + q, a0);
        _mm_storeu_pd(out.data() + q + 2, a1);
        _mm_storeu_pd(out.data() + q + 4, a2);
        _mm_storeu_pd(out.data() + q + 6, a3);
    }
    return q;
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
// The same sixteen queries at a time in 256-bit registers (no FMA: AVX2
// alone does not enable it).
template <RBFKernel kernel>
__attribute__((target("avx2"))) std::size_t direct_blocks_avx2(double epsilon, std::span<const double> centers,
                                                               std::span<const double> weights,
                                                               std::span<const double> xs, std::span<double> out,
                                                               std::size_t first) noexcept {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d eps = _mm256_set1_pd(epsilon);
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t q = first;
    for (; q + 16 <= xs.size(); q += 16) {
        __m256d x[4], a[4];
        for (int l = 0; l < 4; ++l) {
            x[l] = _mm256_loadu_pd(xs.data() + q + 4 * l);
            a[l] = _mm256_setzero_pd();
        }
        for (std::size_t i = 0; i < centers.size(); ++i) {
            const __m256d c = _mm256_set1_pd(centers[i]);
            const __m256d w = _mm256_set1_pd(weights[i]);
            for (int l = 0; l < 4; ++l) {
                __m256d phi = _mm256_andnot_pd(sign, _mm256_sub_pd(x[l], c));
                if constexpr (kernel != RBFKernel::linear) {
                    const __m256d s = _mm256_mul_pd(eps, phi);
                    phi = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(s, s), one));
                    if constexpr (kernel == RBFKernel::inverse_multiquadric) phi = _mm256_div_pd(one, phi);
                }
                a[l] = _mm256_add_pd(a[l], _mm256_mul_pd(w, phi));
            }
        }
        for (int l = 0; l < 4; ++l) _mm256_storeu_pd(out.data() + q + 4 * l, a[l]);
    }
    return q;
}
#endif

#ifdef TAVREL_HAVE_AVX512_PATH
// The linear kernel's sums for thirty-two queries at a time, eight lanes per
// operation: |t - c| by clearing the sign bit, then w |t - c| added, as in
// the scalar loop. Only for the linear kernel: the multiquadrics wait on the
// square root and the divider, which take eight lanes no faster than four
// (measured: slower than their AVX2 kernel).
__attribute__((target("avx512f"))) std::size_t direct_linear_avx512(std::span<const double> centers,
                                                                    std::span<const double> weights,
                                                                    std::span<const double> xs, std::span<double> out,
                                                                    std::size_t first) noexcept {
    constexpr int vectors = 4;
    std::size_t q = first;
    for (; q + 8 * vectors <= xs.size(); q += 8 * vectors) {
        __m512d x[vectors], sum[vectors];
        for (int l = 0; l < vectors; ++l) {
            x[l] = _mm512_loadu_pd(xs.data() + q + 8 * l);
            sum[l] = _mm512_setzero_pd();
        }
        for (std::size_t i = 0; i < centers.size(); ++i) {
            const __m512d c = _mm512_set1_pd(centers[i]);
            const __m512d w = _mm512_set1_pd(weights[i]);
            for (int l = 0; l < vectors; ++l) {
                sum[l] = _mm512_add_pd(sum[l], _mm512_mul_pd(w, _mm512_abs_pd(_mm512_sub_pd(x[l], c))));
            }
        }
        for (int l = 0; l < vectors; ++l) _mm512_storeu_pd(out.data() + q + 8 * l, sum[l]);
    }
    return q;
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
// Gaussian direct sums for sixteen queries x (out: their sums), four lanes
// per operation, each lane with the scalar operations in the scalar order
// and the exps from fixed::exp4, whose lanes are fixed::exp's bits. A lane
// whose argument is below the underflow limit takes 0, as exp_or_zero does.
// With every weight finite, a term w * 0 leaves a sum's bits as they are (a
// sum that starts at +0 never becomes -0), so a centre far from all sixteen
// queries costs only its test. With x ascending and finite, reach (see
// gaussian_reach) makes that test two scalar comparisons.
__attribute__((target("avx2"))) void gaussian_sixteen_avx2(double e2, std::span<const double> centers,
                                                           std::span<const double> weights, bool skip_zero_terms,
                                                           double reach, const double* x, double* out) noexcept {
    const double lowest = x[0], highest = x[15];
    const bool cull = skip_zero_terms && std::isfinite(lowest) && std::isfinite(highest);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d minus_e2 = _mm256_set1_pd(-e2);
    const __m256d limit = _mm256_set1_pd(exp_underflow_limit);
    __m256d xv[4], acc[4];
    for (int l = 0; l < 4; ++l) {
        xv[l] = _mm256_loadu_pd(x + 4 * l);
        acc[l] = _mm256_setzero_pd();
    }
    for (std::size_t i = 0; i < centers.size(); ++i) {
        // fl(v - c) never falls as v rises: beyond reach from the nearest
        // end, every query of the group is.
        if (cull && (lowest - centers[i] > reach || centers[i] - highest > reach)) continue;
        const __m256d c = _mm256_set1_pd(centers[i]);
        __m256d argument[4], below[4];
        for (int l = 0; l < 4; ++l) {
            const __m256d r = _mm256_andnot_pd(sign, _mm256_sub_pd(xv[l], c));
            argument[l] = _mm256_mul_pd(_mm256_mul_pd(minus_e2, r), r);
            below[l] = _mm256_cmp_pd(argument[l], limit, _CMP_LT_OQ);
        }
        const __m256d all_below =
            _mm256_and_pd(_mm256_and_pd(below[0], below[1]), _mm256_and_pd(below[2], below[3]));
        if (skip_zero_terms && _mm256_movemask_pd(all_below) == 0xF) continue;
        const __m256d w = _mm256_set1_pd(weights[i]);
        for (int l = 0; l < 4; ++l) {
            __m256d phi = _mm256_setzero_pd();
            if (_mm256_movemask_pd(below[l]) != 0xF) {
                phi = _mm256_andnot_pd(below[l], fixed::exp4(argument[l]));
            } else if (skip_zero_terms) {
                continue;
            }
            acc[l] = _mm256_add_pd(acc[l], _mm256_mul_pd(w, phi));
        }
    }
    for (int l = 0; l < 4; ++l) _mm256_storeu_pd(out + 4 * l, acc[l]);
}

#ifdef TAVREL_HAVE_AVX512_PATH
// gaussian_sixteen_avx2 eight lanes per operation, with the lanes below the
// underflow limit held in mask registers; the exps from fixed::exp8.
__attribute__((target("avx512f"))) void gaussian_sixteen_avx512(double e2, std::span<const double> centers,
                                                                std::span<const double> weights,
                                                                bool skip_zero_terms, double reach, const double* x,
                                                                double* out) noexcept {
    const double lowest = x[0], highest = x[15];
    const bool cull = skip_zero_terms && std::isfinite(lowest) && std::isfinite(highest);
    const __m512d minus_e2 = _mm512_set1_pd(-e2);
    const __m512d limit = _mm512_set1_pd(exp_underflow_limit);
    const __m512d x0 = _mm512_loadu_pd(x), x1 = _mm512_loadu_pd(x + 8);
    __m512d acc0 = _mm512_setzero_pd(), acc1 = _mm512_setzero_pd();
    for (std::size_t i = 0; i < centers.size(); ++i) {
        if (cull && (lowest - centers[i] > reach || centers[i] - highest > reach)) continue;
        const __m512d c = _mm512_set1_pd(centers[i]);
        const __m512d r0 = _mm512_abs_pd(_mm512_sub_pd(x0, c)), r1 = _mm512_abs_pd(_mm512_sub_pd(x1, c));
        const __m512d argument0 = _mm512_mul_pd(_mm512_mul_pd(minus_e2, r0), r0);
        const __m512d argument1 = _mm512_mul_pd(_mm512_mul_pd(minus_e2, r1), r1);
        // The lanes at or above the limit (or NaN), whose exp is taken.
        const __mmask8 live0 = _mm512_cmp_pd_mask(argument0, limit, _CMP_NLT_UQ);
        const __mmask8 live1 = _mm512_cmp_pd_mask(argument1, limit, _CMP_NLT_UQ);
        if (skip_zero_terms && (live0 | live1) == 0) continue;
        const __m512d w = _mm512_set1_pd(weights[i]);
        if (live0 != 0) {
            acc0 = _mm512_add_pd(acc0, _mm512_mul_pd(w, _mm512_maskz_mov_pd(live0, fixed::exp8(argument0))));
        } else if (!skip_zero_terms) {
            acc0 = _mm512_add_pd(acc0, _mm512_mul_pd(w, _mm512_setzero_pd()));
        }
        if (live1 != 0) {
            acc1 = _mm512_add_pd(acc1, _mm512_mul_pd(w, _mm512_maskz_mov_pd(live1, fixed::exp8(argument1))));
        } else if (!skip_zero_terms) {
            acc1 = _mm512_add_pd(acc1, _mm512_mul_pd(w, _mm512_setzero_pd()));
        }
    }
    _mm512_storeu_pd(out, acc0);
    _mm512_storeu_pd(out + 8, acc1);
}
#endif

// A distance r > reach gives an exp argument (-e2 r) r below the underflow
// limit: the rounded argument never rises as r grows, so the first r whose
// argument is below serves. Infinite (no cut) when e2 is 0 or NaN.
double gaussian_reach(double e2) noexcept {
    if (!(e2 > 0.0)) return inf;
    double r = std::sqrt(-exp_underflow_limit / e2);
    while (std::isfinite(r) && !((-e2 * r) * r < exp_underflow_limit)) r = std::nextafter(r, inf);
    return r;
}

// gaussian_reach for the derivatives: beyond it both orders' terms are +0,
// their folded exponents (which fall as r grows beyond the value's reach)
// a margin of 1 below the underflow limit, far more than their rounding.
double gaussian_derivative_reach(double e2) noexcept {
    double r = gaussian_reach(e2);
    while (std::isfinite(r)) {
        const double argument = (-e2 * r) * r;
        if (!(argument >= -0x1p1000)) break;
        if (gaussian_first_exponent(argument, r, e2) < exp_underflow_limit - 1.0 &&
            gaussian_second_exponent(argument, e2) < exp_underflow_limit - 1.0) {
            break;
        }
        r = r * (1.0 + 0x1p-8);
    }
    return r;
}

using GaussianSixteen = void (*)(double, std::span<const double>, std::span<const double>, bool, double,
                                 const double*, double*) noexcept;

// The Gaussian direct sums of xs[first ...] in groups of sixteen, each
// group through `sixteen`; returns the first query not done. A Gaussian
// term underflows to 0 a few dozen widths from its centre, so a group of
// nearby queries skips most centres: each chunk of queries is sorted and cut
// into groups of sixteen neighbours. The grouping changes no query's bits.
std::size_t direct_gaussian(GaussianSixteen sixteen, double epsilon, std::span<const double> centers,
                            std::span<const double> weights, std::span<const double> xs, std::span<double> out,
                            std::size_t first, double (*reach_of)(double) = gaussian_reach) noexcept {
    constexpr std::size_t group = 16;
    constexpr std::size_t chunk = 2048;
    const bool skip_zero_terms =
        std::all_of(weights.begin(), weights.end(), [](double w) { return std::isfinite(w); });
    const double e2 = epsilon * epsilon;
    const double reach = reach_of(e2);
    const auto order_key = [](double v) { return std::isnan(v) ? inf : v; };
    const std::size_t end = first + (xs.size() - first) / group * group;
    std::uint32_t order[chunk];
    double sorted[chunk], sums[chunk];
    for (std::size_t q = first; q < end;) {
        const std::size_t count = std::min(chunk, end - q);
        for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint32_t>(k);
        std::sort(order, order + count,
                  [&](std::uint32_t a, std::uint32_t b) { return order_key(xs[q + a]) < order_key(xs[q + b]); });
        for (std::size_t k = 0; k < count; ++k) sorted[k] = xs[q + order[k]];
        for (std::size_t g = 0; g < count; g += group) {
            sixteen(e2, centers, weights, skip_zero_terms, reach, sorted + g, sums + g);
        }
        for (std::size_t k = 0; k < count; ++k) out[q + order[k]] = sums[k];
        q += count;
    }
    return end;
}

// The Gaussian derivatives for sixteen ascending queries x, for
// direct_gaussian: the centres beyond gaussian_derivative_reach of the whole
// group are skipped (their terms are w * +0, which change no sum),
// the others added lane by lane as derivative_lanes adds them.
template <int order, class Vec, std::size_t vectors>
TAVREL_ALWAYS_INLINE void gaussian_derivative_group(double e2, std::span<const double> centers,
                                                    std::span<const double> weights, bool skip_zero_terms,
                                                    double reach, const double* x, double* out) noexcept {
    constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
    static_assert(lanes * vectors == 16);
    const double lowest = x[0], highest = x[15];
    const bool cull = skip_zero_terms && std::isfinite(lowest) && std::isfinite(highest);
    Vec xv[vectors], acc[vectors];
    for (std::size_t l = 0; l < vectors; ++l) {
        std::memcpy(&xv[l], x + lanes * l, sizeof(Vec));
        acc[l] = Vec{};
    }
    for (std::size_t i = 0; i < centers.size(); ++i) {
        if (cull && (lowest - centers[i] > reach || centers[i] - highest > reach)) continue;
        for (std::size_t l = 0; l < vectors; ++l) {
            add_derivative_lanes<RBFKernel::gaussian, order>(acc[l], xv[l], centers[i], weights[i], 0.0, e2);
        }
    }
    for (std::size_t l = 0; l < vectors; ++l) std::memcpy(out + lanes * l, &acc[l], sizeof(Vec));
}

template <int order>
__attribute__((target("avx2"))) void gaussian_derivative_sixteen_avx2(double e2, std::span<const double> centers,
                                                                      std::span<const double> weights,
                                                                      bool skip_zero_terms, double reach,
                                                                      const double* x, double* out) noexcept {
    gaussian_derivative_group<order, four_doubles, 4>(e2, centers, weights, skip_zero_terms, reach, x, out);
}

#ifdef TAVREL_HAVE_AVX512_PATH
template <int order>
__attribute__((target("avx512f"))) void gaussian_derivative_sixteen_avx512(double e2, std::span<const double> centers,
                                                                          std::span<const double> weights,
                                                                          bool skip_zero_terms, double reach,
                                                                          const double* x, double* out) noexcept {
    gaussian_derivative_group<order, eight_doubles, 2>(e2, centers, weights, skip_zero_terms, reach, x, out);
}
#endif
#endif

// The matrix of kernels 1 to 4 as n row arrays. Each row is small enough to
// be granted by an overcommitting allocator even when all of them together
// exceed the machine, and zero-filling them would then end the process; one
// untouched allocation of the whole size first lets such a request fail as
// std::bad_alloc instead.
std::vector<std::vector<double>> zero_rows(std::size_t n) {
    constexpr std::size_t max_entries = std::size_t{1} << 32;
    if (n > max_entries / n) throw std::bad_alloc();
    void* volatile probe = ::operator new(n * n * sizeof(double));
    ::operator delete(probe);
    return std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0));
}

template <RBFKernel kernel>
Result<std::vector<double>> solve_rows(std::span<const double> x, std::span<const double> y, double epsilon) {
    const std::size_t n = x.size();
    const double e2 = epsilon * epsilon;
    std::vector<std::vector<double>> a = zero_rows(n);
    // phi(0) from the kernel's own formula: 1 for the multiquadrics (NaN for
    // an infinite or NaN epsilon, as 0 * epsilon gives), 0 for the others.
    const double diagonal = basis<kernel>(0.0, epsilon, e2);
    for (std::size_t i = 0; i < n; ++i) {
        a[i][i] = diagonal;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double value = basis<kernel>(x[i] - x[j], epsilon, e2);
            a[i][j] = value;
            a[j][i] = value;
        }
    }
    return solve_linear_system_gaussian(std::move(a), std::vector<double>(y.begin(), y.end()));
}

// The Gaussian system in one block: exp(-d (eps^2 d)) off the diagonal, 1 on it.
Result<std::vector<double>> solve_gaussian_block(std::span<const double> x, std::span<const double> y,
                                                 double epsilon) {
    const std::size_t n = x.size();
    const double e2 = epsilon * epsilon;
    LinearSystem system(n);
    for (std::size_t i = 0; i < n; ++i) {
        double* row = system.row(i);
        row[i] = 1.0;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = x[i] - x[j];
            const double value = exp_or_zero((-d) * (e2 * d));
            row[j] = value;
            system.row(j)[i] = value;
        }
        system.rhs(i) = y[i];
    }
    return solve_linear_system_gaussian(std::move(system));
}

// True when every centre is x[0] + j h as computed in floating point: the
// grid recurrence then answers for centres on the real grid, each moved by
// at most the rounding of that computation (an ulp of the largest |x|, the
// size of the rounding of any coordinate near it). The uniform-grid test
// alone admits spacings off by |h| 1e-10 + 2^-52, which the recurrence would
// silently replace by h: at h = 1e-15 that is a fifth of the spacing.
bool on_exact_grid(std::span<const double> x, double h) {
    for (std::size_t j = 1; j < x.size(); ++j) {
        if (x[j] != x[0] + static_cast<double>(j) * h) return false;
    }
    return true;
}

// One query of the uniform Gaussian recurrence: where its two walks start
// and the state they start from. The centres lie on x_0 + j h, so stepping
// one centre further from the query multiplies the Gaussian factor by a
// ratio that itself shrinks by q = exp(-2 eps^2 h^2) at every step: three
// exponentials per query.
struct GaussianWalks {
    double sum;               // w[m] g, plus w[m + 1] times the first right factor
    double right_ratio;       // the ratio of the right walk's last step
    double right_factor;      // the Gaussian factor of centre right_next - 1
    std::size_t right_next;   // the next centre on the right (n: none)
    double left_ratio;        // the ratio of the left walk's first step
    double left_factor;       // g, the factor of the nearest centre m
    std::size_t left_count;   // centres left of m still to walk: m
};

struct UniformGaussian {
    const double* x;
    const double* w;
    std::size_t n;
    double e, c, b, q, inv_h, last_index, largest_weight;

    // The centre nearest to query v.
    std::size_t nearest(double v) const {
        const double k = std::round((v - x[0]) * inv_h);
        if (!(k > 0.0)) return 0;
        if (k >= last_index) return n - 1;
        return static_cast<std::size_t>(k);
    }

    // The walks from centre m, given g = exp((-d) (e d)) and the first
    // ratios right and left (read only where there is a centre that side).
    GaussianWalks walks_from(std::size_t m, double g, double right_ratio, double left_ratio) const {
        GaussianWalks walks{w[m] * g, 0.0, 0.0, n, 0.0, g, m};
        if (m + 1 < n) {
            walks.right_ratio = right_ratio;
            walks.right_factor = right_ratio * g;
            walks.sum = walks.sum + w[m + 1] * walks.right_factor;
            walks.right_next = m + 2;
        }
        if (m > 0) walks.left_ratio = left_ratio;
        return walks;
    }

    GaussianWalks start(double v) const {
        const std::size_t m = nearest(v);
        const double d = v - x[m];
        return walks_from(m, exp_or_zero((-d) * (e * d)), m + 1 < n ? exp_or_zero(b * d - c) : 0.0,
                          m > 0 ? exp_or_zero(-b * d - c) : 0.0);
    }

    // start() for a vector of queries, its three exponentials each one call
    // of fixed::exp_lanes, whose lanes give fixed::exp's bits; exp_or_zero
    // skips only arguments whose exp is +0 anyway, and a ratio with no centre
    // on its side is never read. Inlined into a function compiled for the
    // vector's target.
    template <class Vec>
    TAVREL_ALWAYS_INLINE void start_lanes(const double* v, GaussianWalks* walks) const {
        constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
        std::size_t m[lanes];
        Vec d;
        for (std::size_t l = 0; l < lanes; ++l) {
            m[l] = nearest(v[l]);
            d[l] = v[l] - x[m[l]];
        }
        Vec g = (-d) * (e * d);
        Vec right_ratio = b * d - c;
        Vec left_ratio = -b * d - c;
        fixed::exp_lanes(g);
        fixed::exp_lanes(right_ratio);
        fixed::exp_lanes(left_ratio);
        for (std::size_t l = 0; l < lanes; ++l) walks[l] = walks_from(m[l], g[l], right_ratio[l], left_ratio[l]);
    }

#if defined(__SSE2__)
    void start_two(const double* v, GaussianWalks* walks) const {
        start_lanes<two_doubles>(v, walks);
    }
#endif

    // The rest of a direction can be dropped, to the bit, once every later
    // term is below a quarter of an ulp of the sum: adding such a term
    // rounds back to the sum, so the sum can no longer change. Later factors
    // never grow while the ratio is at most 1 (it only shrinks by q <= 1),
    // so max |w| times the current factor bounds every later term; 2^-56
    // |sum| stays under a quarter ulp with room for the rounding of the
    // products. This also keeps the factors out of the subnormal range,
    // where each multiplication costs a hundred cycles.
    bool negligible(double ratio, double factor, double sum) const {
        return ratio <= 1.0 && largest_weight * factor < std::fabs(sum) * 0x1p-56;
    }

    double finish(GaussianWalks walks) const {
        double sum = walks.sum;
        double rho = walks.right_ratio;
        double g_r = walks.right_factor;
        for (std::size_t j = walks.right_next; j < n; ++j) {
            if (negligible(rho, g_r, sum)) break;
            rho = rho * q;
            g_r = g_r * rho;
            sum = w[j] * g_r + sum;
        }
        rho = walks.left_ratio;
        double g_l = walks.left_factor;
        for (std::size_t j = walks.left_count; j-- > 0;) {
            if (negligible(rho, g_l, sum)) break;
            g_l = g_l * rho;
            rho = rho * q;
            sum = sum + w[j] * g_l;
        }
        return sum;
    }

#ifdef TAVREL_HAVE_AVX2_PATH
    __attribute__((target("avx2"))) void start_four(const double* v, GaussianWalks* walks) const {
        start_lanes<four_doubles>(v, walks);
    }

#ifdef TAVREL_HAVE_AVX512_PATH
    __attribute__((target("avx512f"))) void start_eight(const double* v, GaussianWalks* walks) const {
        start_lanes<eight_doubles>(v, walks);
    }
#endif

    // Four queries' walks side by side, each lane with the operations of
    // finish() in the same order. A walk is three chains of dependent
    // products and sums; kept free of the stopping test, four of them in
    // step take little longer than one. So a lane is tested for the end of
    // its walk only every few steps: the terms it adds past the point where
    // finish() stops are negligible in the sense above and leave its sum's
    // bits unchanged. Lanes past the end of the centres add -0, which
    // changes no sum either.
    __attribute__((target("avx2"))) void finish_four(const GaussianWalks* walks, double* out) const {
        __m256d sum = lanes(walks, &GaussianWalks::sum);
        sum = walk_four<true>(sum, lanes(walks, &GaussianWalks::right_ratio),
                              lanes(walks, &GaussianWalks::right_factor), indices(walks, &GaussianWalks::right_next));
        // The next centre on the left, -1 when there is none.
        const __m256i left_next = _mm256_sub_epi64(indices(walks, &GaussianWalks::left_count), _mm256_set1_epi64x(1));
        sum = walk_four<false>(sum, lanes(walks, &GaussianWalks::left_ratio), lanes(walks, &GaussianWalks::left_factor),
                               left_next);
        _mm256_storeu_pd(out, sum);
    }

    template <bool rightwards>
    __attribute__((target("avx2"))) __m256d walk_four(__m256d sum, __m256d rho, __m256d g, __m256i j) const {
        constexpr int steps_between_tests = 4;
        const __m256d ratio_step = _mm256_set1_pd(q);
        const __m256d weight_bound = _mm256_set1_pd(largest_weight);
        const __m256d negative_zero = _mm256_set1_pd(-0.0);
        const __m256i count = _mm256_set1_epi64x(static_cast<long long>(n));
        const __m256i none = _mm256_set1_epi64x(-1);
        const __m256i step = _mm256_set1_epi64x(rightwards ? 1 : -1);
        const auto in_range = [&](__m256i index) __attribute__((target("avx2"))) {
            return _mm256_castsi256_pd(rightwards ? _mm256_cmpgt_epi64(count, index) : _mm256_cmpgt_epi64(index, none));
        };
        __m256d walking = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        for (;;) {
            walking = _mm256_andnot_pd(negligible_lanes(weight_bound, rho, g, sum), walking);
            if (_mm256_movemask_pd(_mm256_and_pd(walking, in_range(j))) == 0) return sum;
            for (int s = 0; s < steps_between_tests; ++s) {
                const __m256d adding = _mm256_and_pd(walking, in_range(j));
                if constexpr (rightwards) {
                    rho = _mm256_mul_pd(rho, ratio_step);
                    g = _mm256_mul_pd(g, rho);
                } else {
                    g = _mm256_mul_pd(g, rho);
                    rho = _mm256_mul_pd(rho, ratio_step);
                }
                // The gather loads only the lanes that add, inside w.
                const __m256d wj = _mm256_mask_i64gather_pd(negative_zero, w, j, adding, 8);
                const __m256d term = _mm256_blendv_pd(negative_zero, _mm256_mul_pd(wj, g), adding);
                sum = _mm256_add_pd(sum, term);
                j = _mm256_add_epi64(j, step);
            }
        }
    }

    // The lanes where negligible() holds.
    __attribute__((target("avx2"))) static __m256d negligible_lanes(__m256d weight_bound, __m256d ratio,
                                                                    __m256d factor, __m256d sum) {
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
        return _mm256_and_pd(_mm256_cmp_pd(ratio, _mm256_set1_pd(1.0), _CMP_LE_OQ),
                             _mm256_cmp_pd(_mm256_mul_pd(weight_bound, factor),
                                           _mm256_mul_pd(_mm256_and_pd(sum, magnitude), _mm256_set1_pd(0x1p-56)),
                                           _CMP_LT_OQ));
    }

    __attribute__((target("avx2"))) static __m256d lanes(const GaussianWalks* walks, double GaussianWalks::*member) {
        return _mm256_setr_pd(walks[0].*member, walks[1].*member, walks[2].*member, walks[3].*member);
    }

    __attribute__((target("avx2"))) static __m256i indices(const GaussianWalks* walks,
                                                           std::size_t GaussianWalks::*member) {
        return _mm256_setr_epi64x(static_cast<long long>(walks[0].*member), static_cast<long long>(walks[1].*member),
                                  static_cast<long long>(walks[2].*member), static_cast<long long>(walks[3].*member));
    }
#endif
};


}  // namespace

std::optional<RBFKernel> rbf_kernel_from_id(std::uint32_t id) noexcept {
    if (id > 4) return std::nullopt;
    return static_cast<RBFKernel>(id);
}

const char* rbf_kernel_name(RBFKernel kernel) noexcept {
    switch (kernel) {
        case RBFKernel::gaussian: return "gaussian";
        case RBFKernel::multiquadric: return "multiquadric";
        case RBFKernel::inverse_multiquadric: return "inverse_multiquadric";
        case RBFKernel::thin_plate_spline: return "thin_plate_spline";
        case RBFKernel::linear: break;
    }
    return "linear";
}

Result<RBFKernel> parse_rbf_kernel(std::string_view text) {
    const std::string name = to_unicode_lower(trim_unicode_white_space(text));
    if (name == "gaussian") return RBFKernel::gaussian;
    if (name == "multiquadric") return RBFKernel::multiquadric;
    if (name == "inverse_multiquadric" || name == "inverse multiquadric") return RBFKernel::inverse_multiquadric;
    if (name == "thin_plate_spline" || name == "thin plate spline") return RBFKernel::thin_plate_spline;
    if (name == "linear") return RBFKernel::linear;
    return Message{"Unknown kernel type '" + name +
                   "'. Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear"};
}

Result<RBFCore> RBFCore::create(RBFKernel kernel, double epsilon) {
    // NaN passes: only values known to be zero or negative are refused.
    if (epsilon <= 0.0) return Message{"epsilon must be positive"};
    return RBFCore(kernel, epsilon);
}

Status RBFCore::fit(std::span<const double> x, std::span<const double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    if (auto status = check_centers(x); !status.ok()) return status;

    Result<std::vector<double>> solution =
        kernel_ == RBFKernel::gaussian
            ? solve_gaussian_block(x, y, epsilon_)
            : with_kernel(kernel_, [&]<RBFKernel kernel>() { return solve_rows<kernel>(x, y, epsilon_); });
    if (!solution.ok()) return Message{std::move(solution.error())};

    commit(std::vector<double>(x.begin(), x.end()), std::move(solution.value()));
    return {};
}

CoreState RBFCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, weights_}, {}};
}

Status RBFCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = RBFCore(kernel_, epsilon_);
        return {};
    }
    if (auto status = check_centers(state.arrays[0]); !status.ok()) return status;
    commit(std::move(state.arrays[0]), std::move(state.arrays[1]));
    return {};
}

Status RBFCore::check_centers(std::span<const double> x) {
    // NaN has no place in the order the distinctness check relies on.
    if (contains_nan(x)) return Message{"x values must not be NaN"};
    if (has_repeated_value(x)) return errors::x_values_not_distinct();
    return {};
}

void RBFCore::commit(std::vector<double> centers, std::vector<double> weights) noexcept {
    const std::optional<double> spacing = uniform_spacing(centers);
    x_values_ = std::move(centers);
    weights_ = std::move(weights);
    is_uniform_ = spacing.has_value();
    spacing_ = spacing.value_or(0.0);
    on_exact_grid_ = is_uniform_ && on_exact_grid(x_values_, spacing_);
    largest_weight_ = 0.0;
    for (double w : weights_) largest_weight_ = std::isfinite(w) ? std::max(largest_weight_, std::fabs(w)) : inf;
    fitted_ = true;
}

Result<double> RBFCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return with_kernel(kernel_, [&]<RBFKernel kernel>() { return direct_sum<kernel>(t, epsilon_, x_values_, weights_); });
}

Status RBFCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (xs.size() != out.size()) return errors::input_output_mismatch(xs.size(), out.size());
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (xs.empty()) return {};
    if (kernel_ == RBFKernel::gaussian && on_exact_grid_) {
        fill_uniform_gaussian(xs, out);
    } else {
        detail::fill_rbf_direct(kernel_, epsilon_, x_values_, weights_, xs, out);
    }
    return {};
}

void RBFCore::fill_uniform_gaussian(std::span<const double> xs, std::span<double> out) const noexcept {
    const std::size_t n = x_values_.size();
    const double h = spacing_;
    const double e = epsilon_ * epsilon_;
    const double c = e * (h * h);
    const double b = 2.0 * e * h;
    // For an epsilon so large that these overflow, the ratios would meet
    // underflowed factors as inf * 0; the direct sum has no such products.
    if (!std::isfinite(b) || !std::isfinite(c)) {
        detail::fill_rbf_direct(kernel_, epsilon_, x_values_, weights_, xs, out);
        return;
    }
    const UniformGaussian recurrence{x_values_.data(), weights_.data(),     n, e, c, b, fixed::exp(-2.0 * c),
                                     1.0 / h,          static_cast<double>(n - 1), largest_weight_};
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
#ifdef TAVREL_HAVE_AVX512_PATH
    if (cpu_has_avx512f() && cpu_has_avx2()) {
        for (; i + 8 <= xs.size(); i += 8) {
            GaussianWalks walks[8];
            recurrence.start_eight(xs.data() + i, walks);
            recurrence.finish_four(walks, out.data() + i);
            recurrence.finish_four(walks + 4, out.data() + i + 4);
        }
    }
#endif
    if (cpu_has_avx2()) {
        for (; i + 4 <= xs.size(); i += 4) {
            GaussianWalks walks[4];
            recurrence.start_four(xs.data() + i, walks);
            recurrence.finish_four(walks, out.data() + i);
        }
    }
#endif
#if defined(__SSE2__)
    for (; i + 2 <= xs.size(); i += 2) {
        GaussianWalks walks[2];
        recurrence.start_two(xs.data() + i, walks);
        out[i] = recurrence.finish(walks[0]);
        out[i + 1] = recurrence.finish(walks[1]);
    }
#endif
    for (; i < xs.size(); ++i) out[i] = recurrence.finish(recurrence.start(xs[i]));
}

Result<double> RBFCore::derivative_single(double t, std::size_t order) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (order == 0) return evaluate_single(t);
    if (order > 2) return derivative_order_unavailable(order);
    return with_kernel(kernel_, [&]<RBFKernel kernel>() {
        return order == 1 ? derivative_sum<kernel, 1>(t, epsilon_, x_values_, weights_)
                          : derivative_sum<kernel, 2>(t, epsilon_, x_values_, weights_);
    });
}

Status RBFCore::fill_derivative_many(std::span<const double> xs, std::size_t order, std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (xs.size() != out.size()) return errors::input_output_mismatch(xs.size(), out.size());
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (order > 2) return derivative_order_unavailable(order);
    detail::fill_rbf_derivative(kernel_, static_cast<int>(order), epsilon_, x_values_, weights_, xs, out);
    return {};
}

Result<double> RBFCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (Status limits = check_integration_limits(a, b); !limits.ok()) return Message{std::move(limits.error())};
    return with_kernel(kernel_, [&]<RBFKernel kernel>() {
        return oriented_integral(a, b, [&](double lo, double hi) {
            return integral_sum<kernel>(lo, hi, epsilon_, x_values_, weights_, integral_lanes());
        });
    });
}

Status RBFCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    const bool lanes = integral_lanes();
    with_kernel(kernel_, [&]<RBFKernel kernel>() {
        for (std::size_t k = 0; k < bs.size(); ++k) {
            out[k] = oriented_integral(a, bs[k], [&](double lo, double hi) {
                return integral_sum<kernel>(lo, hi, epsilon_, x_values_, weights_, lanes);
            });
        }
    });
    return {};
}

namespace detail {

void fill_rbf_direct_scalar(RBFKernel kernel, double epsilon, std::span<const double> centers,
                            std::span<const double> weights, std::span<const double> xs,
                            std::span<double> out) noexcept {
    with_kernel(kernel, [&]<RBFKernel k>() {
        for (std::size_t q = 0; q < xs.size(); ++q) out[q] = direct_sum<k>(xs[q], epsilon, centers, weights);
    });
}

void fill_rbf_derivative(RBFKernel kernel, int order, double epsilon, std::span<const double> centers,
                         std::span<const double> weights, std::span<const double> xs,
                         std::span<double> out) noexcept {
    static const DirectPath widest = direct_path_available(DirectPath::avx512) ? DirectPath::avx512
                                     : direct_path_available(DirectPath::avx2) ? DirectPath::avx2
                                                                               : DirectPath::baseline;
    fill_rbf_derivative(widest, kernel, order, epsilon, centers, weights, xs, out);
}

void fill_rbf_derivative_scalar(RBFKernel kernel, int order, double epsilon, std::span<const double> centers,
                                std::span<const double> weights, std::span<const double> xs,
                                std::span<double> out) noexcept {
    with_kernel(kernel, [&]<RBFKernel k>() {
        for (std::size_t q = 0; q < xs.size(); ++q) {
            out[q] = order == 1 ? derivative_sum<k, 1>(xs[q], epsilon, centers, weights)
                                : derivative_sum<k, 2>(xs[q], epsilon, centers, weights);
        }
    });
}

// The paths of the values: the Gaussian in sorted groups of sixteen that
// skip the centres out of reach (eight lanes with exp8, or four), eight
// lanes for the linear kernel, four for the multiquadrics, whose square
// roots and divisions take eight lanes no faster; the thin plate spline has
// no log lanes and takes the scalar blocks.
void fill_rbf_derivative(DirectPath path, RBFKernel kernel, int order, double epsilon,
                         std::span<const double> centers, std::span<const double> weights,
                         std::span<const double> xs, std::span<double> out) noexcept {
    const auto fill = [&]<RBFKernel k, int o>() {
        std::size_t q = 0;
        if constexpr (k == RBFKernel::gaussian) {
#ifdef TAVREL_HAVE_AVX512_PATH
            if (path == DirectPath::avx512) {
                q = direct_gaussian(&gaussian_derivative_sixteen_avx512<o>, epsilon, centers, weights, xs, out, q,
                                    gaussian_derivative_reach);
            }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
            if (path == DirectPath::avx2) {
                q = direct_gaussian(&gaussian_derivative_sixteen_avx2<o>, epsilon, centers, weights, xs, out, q,
                                    gaussian_derivative_reach);
            }
#endif
        }
        if constexpr (k != RBFKernel::thin_plate_spline) {
#ifdef TAVREL_HAVE_AVX512_PATH
            if constexpr (k == RBFKernel::linear) {
                if (path == DirectPath::avx512) {
                    q = derivative_blocks_avx512<k, o>(epsilon, centers, weights, xs, out, q);
                }
            }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
            if (path != DirectPath::baseline) q = derivative_blocks_avx2<k, o>(epsilon, centers, weights, xs, out, q);
#endif
            q = derivative_blocks_sse2<k, o>(epsilon, centers, weights, xs, out, q);
        }
        fill_derivative_blocks<k, o>(epsilon, centers, weights, xs, out, q);
    };
    with_kernel(kernel, [&]<RBFKernel k>() {
        if (order == 1) fill.template operator()<k, 1>();
        else fill.template operator()<k, 2>();
    });
}

double integrate_rbf(bool lanes, RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, double lo, double hi) noexcept {
    return with_kernel(kernel, [&]<RBFKernel k>() {
        return integral_sum<k>(lo, hi, epsilon, centers, weights, lanes && integral_lanes());
    });
}

bool direct_path_available(DirectPath path) noexcept {
    switch (path) {
        case DirectPath::baseline: return true;
#ifdef TAVREL_HAVE_AVX2_PATH
        case DirectPath::avx2: return cpu_has_avx2();
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
        case DirectPath::avx512: return cpu_has_avx512f() && cpu_has_avx2();
#endif
        default: return false;
    }
}

void fill_rbf_direct(RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, std::span<const double> xs, std::span<double> out) noexcept {
    static const DirectPath widest = direct_path_available(DirectPath::avx512) ? DirectPath::avx512
                                     : direct_path_available(DirectPath::avx2) ? DirectPath::avx2
                                                                               : DirectPath::baseline;
    fill_rbf_direct(widest, kernel, epsilon, centers, weights, xs, out);
}

void fill_rbf_direct(DirectPath path, RBFKernel kernel, double epsilon, std::span<const double> centers,
                     std::span<const double> weights, std::span<const double> xs, std::span<double> out) noexcept {
    with_kernel(kernel, [&]<RBFKernel k>() {
        std::size_t q = 0;
        if constexpr (k == RBFKernel::gaussian) {
#ifdef TAVREL_HAVE_AVX512_PATH
            if (path == DirectPath::avx512) {
                q = direct_gaussian(&gaussian_sixteen_avx512, epsilon, centers, weights, xs, out, q);
            }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
            if (path == DirectPath::avx2) {
                q = direct_gaussian(&gaussian_sixteen_avx2, epsilon, centers, weights, xs, out, q);
            }
#endif
        }
        if constexpr (k == RBFKernel::linear || k == RBFKernel::multiquadric ||
                      k == RBFKernel::inverse_multiquadric) {
#ifdef TAVREL_HAVE_AVX512_PATH
            if constexpr (k == RBFKernel::linear) {
                if (path == DirectPath::avx512) q = direct_linear_avx512(centers, weights, xs, out, q);
            }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
            if (path != DirectPath::baseline) q = direct_blocks_avx2<k>(epsilon, centers, weights, xs, out, q);
#endif
#if defined(__SSE2__)
            q = direct_blocks_sse2<k>(epsilon, centers, weights, xs, out, q);
#endif
        }
        q = direct_blocks_scalar<k, 4>(epsilon, centers, weights, xs, out, q);
        for (; q < xs.size(); ++q) out[q] = direct_sum<k>(xs[q], epsilon, centers, weights);
    });
}

}  // namespace detail

}  // namespace tavrel
