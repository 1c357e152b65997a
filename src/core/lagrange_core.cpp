#include "lagrange_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "cpu_features.hpp"
#include "gauss_legendre.hpp"
#include "grid.hpp"
#include "number_format.hpp"
#include "power_of_two.hpp"

namespace tavrel {

namespace {

// add_point refuses a node closer to a stored one than 2^-52 times the
// magnitude of the data, and never more than 2^-52: for data of order one
// and above an absolute distance, for smaller data one relative to their
// scale, so that a set like [0, 2e-16] can still take 1e-16.
constexpr double duplicate_distance = 0x1p-52;

// The message of a fit or add_point whose weights cannot be brought into
// range by any common power of two.
constexpr const char* weights_out_of_range =
    "x values too unevenly spaced: their barycentric weights differ by more than double precision can hold";

bool near_a_node(std::span<const double> x, double x_new) {
    double magnitude = std::fabs(x_new);
    for (const double v : x) magnitude = std::fmax(magnitude, std::fabs(v));
    // The floor turns "closer than" into "equal to" for data at zero.
    const double distance = std::fmax(duplicate_distance * std::fmin(1.0, magnitude),
                                      std::numeric_limits<double>::denorm_min());
    // A NaN x_new is never within the distance: it is added like any other.
    for (const double v : x) {
        if (std::fabs(v - x_new) < distance) return true;
    }
    return false;
}

// a - b as factor * 2^exponent. Only where the difference of two finite
// nodes overflows are both halved first, which is exact at that size.
double node_difference(double a, double b, int& exponent) {
    exponent = 0;
    const double d = a - b;
    if (std::isinf(d) && std::isfinite(a) && std::isfinite(b)) {
        exponent = 1;
        return a * 0.5 - b * 0.5;
    }
    return d;
}

// Binary exponents [lowest, highest) that the weights may span unscaled.
// Evaluation divides each weight by t - x_k, which lies between about the
// spacing of the doubles at the largest node and the spread of the nodes;
// these bounds keep those quotients normal with 2^900 to spare, inside the
// normal range. Chebyshev nodes of [-1, 1] stay unscaled up to about 850
// points, a spread of 100 up to about 150.
struct WeightRange {
    int lowest = -1000;
    int highest = 1000;
    double spread = 0.0;  // of the finite nodes
};

WeightRange weight_range(std::span<const double> x) {
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -smallest;
    double magnitude = 0.0;
    for (const double v : x) {
        if (!std::isfinite(v)) continue;
        // Comparisons, not fmin / fmax: those are library calls, and every
        // value here is finite.
        smallest = v < smallest ? v : smallest;
        largest = v > largest ? v : largest;
        magnitude = std::fabs(v) > magnitude ? std::fabs(v) : magnitude;
    }
    WeightRange range;
    if (largest > smallest) {
        const double spread = largest - smallest;
        range.spread = spread;
        const int spread_exponent = std::isfinite(spread) ? binary_exponent(spread) : 1024;
        range.lowest = std::max(range.lowest, spread_exponent - 900);
    }
    if (magnitude > 0.0) range.highest = std::min(range.highest, binary_exponent(magnitude) - 52 + 900);
    return range;
}

// Whether every nonzero weight lies in the range as it stands: then
// place_weights would leave them all unscaled.
bool within_range(std::span<const double> weights, WeightRange range) {
    const double lowest = power_of_two(range.lowest);
    const double highest = power_of_two(range.highest);
    bool inside = true;
    for (const double w : weights) {
        const double size = std::fabs(w);
        inside &= (size == 0.0) | ((size >= lowest) & (size < highest));
    }
    return inside;
}

// weights[k] * 2^exponents[k] is the weight of node k (0 for a node whose
// weight vanishes, NaN passed through). Writes each as a double, unscaled
// when all lie in the range: then each is the plain weight to the bit. Else
// all are scaled by the same power of two 2^-shift, which the barycentric
// quotient cancels: the largest at 2^0 if the range allows, as near it as
// the range allows otherwise. Returns the shift, or nothing when the weights
// span more than the range.
std::optional<int> place_weights(std::span<double> weights, std::span<const int> exponents, WeightRange range) {
    int top = std::numeric_limits<int>::min();
    int bottom = std::numeric_limits<int>::max();
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (weights[k] == 0.0 || std::isnan(weights[k])) continue;
        const int exponent = binary_exponent(weights[k]) + exponents[k];
        top = std::max(top, exponent);
        bottom = std::min(bottom, exponent);
    }
    int shift = 0;
    if (bottom <= top && !(bottom >= range.lowest && top < range.highest)) {
        if (top - bottom > range.highest - 1 - range.lowest) return std::nullopt;
        shift = top - std::clamp(0, range.lowest + (top - bottom), range.highest - 1);
    }
    for (std::size_t k = 0; k < weights.size(); ++k) {
        weights[k] = times_power_of_two(weights[k], exponents[k] - shift);
    }
    return shift;
}

// The weights of the nodes x, shape (n,), into weights and exponents (each
// resized to n), placed as place_weights does; returns the shift.
//
// Each pair difference once, used with both signs: w_j takes x_j - x_k and
// w_k takes its negation, which is x_k - x_j exactly (rounding is
// symmetric). Every w_k so multiplies its factors in ascending order of the
// partner index, starting from 1.0; the products keep their exponent apart,
// and have the plain product's bits while that stays normal.
//
// An infinite node puts the same infinite factor, up to its sign, into the
// product of every finite node: that factor cancels in the quotient and
// counts by its sign, and the infinite node's own weight vanishes beside
// theirs. The finite nodes so keep the polynomial through them alone, the
// limit as the infinite node moves away, and the infinite node answers a
// query equal to it.
std::optional<int> compute_weights(std::span<const double> x, std::vector<double>& weights,
                                   std::vector<int>& exponents) {
    const std::size_t n = x.size();
    weights.assign(n, 1.0);
    exponents.assign(n, 0);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        for (std::size_t k = j + 1; k < n; ++k) {
            int exponent;
            double d = node_difference(x[j], x[k], exponent);
            if (std::isinf(d)) d = std::copysign(1.0, d);
            exponents[j] += exponent;
            exponents[k] += exponent;
            multiply_keeping_range(weights[j], exponents[j], d);
            multiply_keeping_range(weights[k], exponents[k], -d);
        }
    }
    const bool has_finite_node = std::any_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
    for (std::size_t k = 0; k < n; ++k) {
        // The product's mantissa is normal, so its reciprocal is exact in range.
        weights[k] = std::isinf(x[k]) && has_finite_node ? 0.0 : 1.0 / weights[k];
        exponents[k] = -exponents[k];
    }
    return place_weights(weights, exponents, weight_range(x));
}

// The plain products of the fit, as fast as the unscaled weights ever were:
// each pair difference once, used with both signs (w_j takes x_j - x_k and
// w_k its negation, x_k - x_j exactly), so every product takes its factors
// in ascending order of the partner index, as compute_weights does.
//
// Their bits are compute_weights' whenever every running product stayed
// normal, which a bound shows without a test per factor: a running product
// is at most the product of its factors above 1, at most max(1, spread)^(n-1),
// and at least its final value divided by that. So if that bound is within
// 2^960 and every final product within [bound * 2^-960, 2^960], no running
// product left the normal range. Returns whether it holds; false also for a
// zero, infinite or NaN product (repeated, infinite or NaN nodes), which
// compute_weights sorts out.
bool multiply_plain(std::span<const double> x, double spread, std::vector<double>& products) {
    const std::size_t n = x.size();
    products.assign(n, 1.0);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        // w_j in a register: through memory, its chain of products would wait
        // on a store and a load at every step.
        double own = products[j];
        for (std::size_t k = j + 1; k < n; ++k) {
            const double d = x[j] - x[k];
            own = own * d;
            products[k] = products[k] * (-d);
        }
        products[j] = own;
    }
    if (!(spread < 0x1p64)) return false;
    // spread < 2^spread_exponent, so max(1, spread)^(n-1) < 2^bound_exponent.
    const long spread_exponent = spread >= 1.0 ? binary_exponent(spread) + 1 : 0;
    const long bound_exponent = spread_exponent * static_cast<long>(n - 1);
    if (bound_exponent > 900) return false;
    const double lowest = power_of_two(static_cast<int>(bound_exponent) - 960);
    bool inside = true;
    for (const double p : products) {
        const double size = std::fabs(p);
        inside &= (size >= lowest) & (size <= 0x1p960);
    }
    return inside;
}

// v_k = w_k * y_k for every node, into `weighted` (resized to n).
void weigh_values(std::span<const double> weights, std::span<const double> y, std::vector<double>& weighted) {
    weighted.resize(weights.size());
    for (std::size_t k = 0; k < weights.size(); ++k) weighted[k] = weights[k] * y[k];
}

// The batch kernels below run the scalar formula on several queries at once,
// lane by lane the same operations in the same order: t - x_k, then
// N + v_k / d and D + w_k / d from 0.0 in node order, then N / D. They do not
// stop at an exact node: a lane whose t equals some x_k divides by zero there
// and its D becomes infinite or NaN for good (w/0 is +-inf or NaN, and nothing
// added later makes it finite). So every lane whose D ends non-finite is
// answered again by the scalar formula, which finds the first equal node;
// lanes with a finite D had no exact node and already hold the scalar bits.
void finish_block(const BarycentricNodes& nodes, const double* t, const double* quotient,
                  const double* denominator, double* out, std::size_t lanes) {
    for (std::size_t j = 0; j < lanes; ++j) {
        out[j] = std::isfinite(denominator[j]) ? quotient[j] : barycentric_value(nodes, t[j]);
    }
}

#if defined(__SSE2__)
// Four queries at a time, two per register; four independent divisions per
// node keep the divider busy. Returns how many leading queries it answered.
// The queries of a block are copied out before anything is written, so out
// may be xs itself.
std::size_t fill_sse2(const BarycentricNodes& nodes, const double* xs, double* out, std::size_t m) {
    const std::size_t n = nodes.x.size();
    const double* x = nodes.x.data();
    const double* w = nodes.weights.data();
    const double* v = nodes.weighted_y.data();
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        alignas(16) double t[4], quotient[4], denominator[4];
        const __m128d t0 = _mm_loadu_pd(xs + i);
        const __m128d t1 = _mm_loadu_pd(xs + i + 2);
        _mm_store_pd(t, t0);
        _mm_store_pd(t + 2, t1);
        __m128d n0 = _mm_setzero_pd(), n1 = _mm_setzero_pd();
        __m128d d0 = _mm_setzero_pd(), d1 = _mm_setzero_pd();
        for (std::size_t k = 0; k < n; ++k) {
            const __m128d xk = _mm_set1_pd(x[k]);
            const __m128d vk = _mm_set1_pd(v[k]);
            const __m128d wk = _mm_set1_pd(w[k]);
            const __m128d e0 = _mm_sub_pd(t0, xk);
            const __m128d e1 = _mm_sub_pd(t1, xk);
            n0 = _mm_add_pd(n0, _mm_div_pd(vk, e0));
            d0 = _mm_add_pd(d0, _mm_div_pd(wk, e0));
            n1 = _mm_add_pd(n1, _mm_div_pd(vk, e1));
            d1 = _mm_add_pd(d1, _mm_div_pd(wk, e1));
        }
        _mm_store_pd(quotient, _mm_div_pd(n0, d0));
        _mm_store_pd(quotient + 2, _mm_div_pd(n1, d1));
        _mm_store_pd(denominator, d0);
        _mm_store_pd(denominator + 2, d1);
        finish_block(nodes, t, quotient, denominator, out + i, 4);
    }
    return i;
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
// Eight queries at a time, four per register; otherwise as fill_sse2 (AVX2
// alone brings no FMA, and the operations are the scalar ones).
__attribute__((target("avx2"))) std::size_t fill_avx2(const BarycentricNodes& nodes, const double* xs,
                                                       double* out, std::size_t m) {
    const std::size_t n = nodes.x.size();
    const double* x = nodes.x.data();
    const double* w = nodes.weights.data();
    const double* v = nodes.weighted_y.data();
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) {
        alignas(32) double t[8], quotient[8], denominator[8];
        const __m256d t0 = _mm256_loadu_pd(xs + i);
        const __m256d t1 = _mm256_loadu_pd(xs + i + 4);
        _mm256_store_pd(t, t0);
        _mm256_store_pd(t + 4, t1);
        __m256d n0 = _mm256_setzero_pd(), n1 = _mm256_setzero_pd();
        __m256d d0 = _mm256_setzero_pd(), d1 = _mm256_setzero_pd();
        for (std::size_t k = 0; k < n; ++k) {
            const __m256d xk = _mm256_broadcast_sd(x + k);
            const __m256d vk = _mm256_broadcast_sd(v + k);
            const __m256d wk = _mm256_broadcast_sd(w + k);
            const __m256d e0 = _mm256_sub_pd(t0, xk);
            const __m256d e1 = _mm256_sub_pd(t1, xk);
            n0 = _mm256_add_pd(n0, _mm256_div_pd(vk, e0));
            d0 = _mm256_add_pd(d0, _mm256_div_pd(wk, e0));
            n1 = _mm256_add_pd(n1, _mm256_div_pd(vk, e1));
            d1 = _mm256_add_pd(d1, _mm256_div_pd(wk, e1));
        }
        _mm256_store_pd(quotient, _mm256_div_pd(n0, d0));
        _mm256_store_pd(quotient + 4, _mm256_div_pd(n1, d1));
        _mm256_store_pd(denominator, d0);
        _mm256_store_pd(denominator + 4, d1);
        finish_block(nodes, t, quotient, denominator, out + i, 8);
    }
    return i;
}
#endif

// barycentric_value_from on several points at once, lane by lane its
// operations: d = (low - x_k) + offset, then N + v_k / d and D + w_k / d from
// 0.0 in node order, then N / D. A lane whose D ends non-finite may have met
// a node (d = 0) and is answered again by the scalar formula, as in
// finish_block. Vectors of lanes, Vectors of them per block; returns how
// many leading points it answered.
template <class Vec, int Vectors>
TAVREL_ALWAYS_INLINE std::size_t value_from_lanes(const BarycentricNodes& nodes, const double* lows,
                                                  const double* offsets, double* out, std::size_t m) {
    constexpr int lanes = sizeof(Vec) / sizeof(double);
    constexpr int block = lanes * Vectors;
    const std::size_t n = nodes.x.size();
    const double* x = nodes.x.data();
    const double* w = nodes.weights.data();
    const double* v = nodes.weighted_y.data();
    std::size_t i = 0;
    for (; i + block <= m; i += block) {
        alignas(64) double quotient[block], denominator[block];
        Vec low[Vectors], offset[Vectors], numerator_sum[Vectors], denominator_sum[Vectors];
        for (int u = 0; u < Vectors; ++u) {
            std::memcpy(&low[u], lows + i + lanes * u, sizeof(Vec));
            std::memcpy(&offset[u], offsets + i + lanes * u, sizeof(Vec));
            numerator_sum[u] = Vec{};
            denominator_sum[u] = Vec{};
        }
        for (std::size_t k = 0; k < n; ++k) {
            for (int u = 0; u < Vectors; ++u) {
                const Vec d = (low[u] - x[k]) + offset[u];
                numerator_sum[u] = numerator_sum[u] + v[k] / d;
                denominator_sum[u] = denominator_sum[u] + w[k] / d;
            }
        }
        for (int u = 0; u < Vectors; ++u) {
            const Vec q = numerator_sum[u] / denominator_sum[u];
            std::memcpy(quotient + lanes * u, &q, sizeof(Vec));
            std::memcpy(denominator + lanes * u, &denominator_sum[u], sizeof(Vec));
        }
        for (int j = 0; j < block; ++j) {
            out[i + j] = std::isfinite(denominator[j]) ? quotient[j]
                                                       : barycentric_value_from(nodes, lows[i + j], offsets[i + j]);
        }
    }
    return i;
}

#if defined(__SSE2__)
std::size_t value_from_sse2(const BarycentricNodes& nodes, const double* lows, const double* offsets, double* out,
                            std::size_t m) {
    return value_from_lanes<two_doubles, 2>(nodes, lows, offsets, out, m);
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) std::size_t value_from_avx2(const BarycentricNodes& nodes, const double* lows,
                                                             const double* offsets, double* out, std::size_t m) {
    return value_from_lanes<four_doubles, 2>(nodes, lows, offsets, out, m);
}
#endif

BarycentricKernel widest_kernel() {
#ifdef TAVREL_HAVE_AVX2_PATH
    if (cpu_has_avx2()) return BarycentricKernel::avx2;
#endif
#if defined(__SSE2__)
    return BarycentricKernel::sse2;
#else
    return BarycentricKernel::scalar;
#endif
}

}  // namespace

double barycentric_value(const BarycentricNodes& nodes, double t) noexcept {
    const std::size_t n = nodes.x.size();
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // Exact equality, no tolerance: at a node the formula would divide by
        // zero, and the node's own value is the interpolant's there. For
        // finite values t == x_k exactly when t - x_k is zero; an infinite
        // node, whose difference is NaN, is found too.
        if (t == nodes.x[k]) return nodes.y[k];
        const double d = t - nodes.x[k];
        numerator = numerator + nodes.weighted_y[k] / d;
        denominator = denominator + nodes.weights[k] / d;
    }
    return numerator / denominator;
}

bool barycentric_kernel_available(BarycentricKernel kernel) noexcept {
    switch (kernel) {
        case BarycentricKernel::scalar: return true;
        case BarycentricKernel::sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case BarycentricKernel::avx2:
#ifdef TAVREL_HAVE_AVX2_PATH
            return cpu_has_avx2();
#else
            return false;
#endif
    }
    return false;
}

void barycentric_fill(BarycentricKernel kernel, const BarycentricNodes& nodes, std::span<const double> xs,
                      std::span<double> out) noexcept {
    const std::size_t m = xs.size();
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (kernel == BarycentricKernel::avx2) i = fill_avx2(nodes, xs.data(), out.data(), m);
#endif
#if defined(__SSE2__)
    // Also the tail of the AVX2 kernel: fewer than eight queries left.
    if (kernel != BarycentricKernel::scalar) i += fill_sse2(nodes, xs.data() + i, out.data() + i, m - i);
#endif
    for (; i < m; ++i) out[i] = barycentric_value(nodes, xs[i]);
}

double barycentric_value_from(const BarycentricNodes& nodes, double low, double offset) noexcept {
    const std::size_t n = nodes.x.size();
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double d = (low - nodes.x[k]) + offset;
        // The point is a node: its y, as barycentric_value gives it.
        if (d == 0.0) return nodes.y[k];
        numerator = numerator + nodes.weighted_y[k] / d;
        denominator = denominator + nodes.weights[k] / d;
    }
    return numerator / denominator;
}

void barycentric_fill_from(BarycentricKernel kernel, const BarycentricNodes& nodes, std::span<const double> lows,
                           std::span<const double> offsets, std::span<double> out) noexcept {
    const std::size_t m = lows.size();
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (kernel == BarycentricKernel::avx2) i = value_from_avx2(nodes, lows.data(), offsets.data(), out.data(), m);
#endif
#if defined(__SSE2__)
    if (kernel != BarycentricKernel::scalar) {
        i += value_from_sse2(nodes, lows.data() + i, offsets.data() + i, out.data() + i, m - i);
    }
#endif
    for (; i < m; ++i) out[i] = barycentric_value_from(nodes, lows[i], offsets[i]);
}

double node_slope(std::span<const double> x, std::span<const double> values, std::span<const double> weights,
                  std::size_t i) noexcept {
    // A node of weight 0 (an infinite one beside finite ones) is no part of
    // the polynomial: its term is skipped, not 0 times an infinite quotient.
    double sum = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (k != i && weights[k] != 0.0) sum = sum + weights[k] * ((values[i] - values[k]) / (x[i] - x[k]));
    }
    return -(sum / weights[i]);
}

int node_derivatives(const BarycentricNodes& nodes, std::size_t order, std::vector<double>& values,
                     std::vector<double>& weighted) {
    const std::size_t n = nodes.x.size();
    values.assign(nodes.y.begin(), nodes.y.end());
    std::vector<double> next(n);
    for (std::size_t step = 0; step < order; ++step) {
        for (std::size_t i = 0; i < n; ++i) {
            // The polynomial has no derivative at an infinite node.
            next[i] = nodes.weights[i] != 0.0 ? node_slope(nodes.x, values, nodes.weights, i)
                                              : std::numeric_limits<double>::quiet_NaN();
        }
        values.swap(next);
    }
    // The values of high orders in a scaled coordinate reach far beyond y's
    // magnitude, and the barycentric sums divide them by t - x_k once more:
    // the largest is brought to [1, 2) by an exact power of two, which the
    // caller multiplies back.
    int exponent = 0;
    const double largest = largest_magnitude(values);
    if (std::isfinite(largest) && largest != 0.0) exponent = std::clamp(binary_exponent(largest), -1022, 1023);
    const double factor = power_of_two(-exponent);
    for (double& v : values) v = v * factor;
    weigh_values(nodes.weights, values, weighted);
    // Such a node keeps weighing nothing, as its weighted value in the fit.
    for (std::size_t i = 0; i < n; ++i) {
        if (nodes.weights[i] == 0.0) weighted[i] = 0.0;
    }
    return exponent;
}

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    std::vector<double> weights;
    std::vector<int> exponents;
    std::optional<int> shift;
    const WeightRange range = weight_range(x);
    if (multiply_plain(x, range.spread, weights)) {
        // Every product normal, so every node finite and none repeated: the
        // reciprocals are the weights compute_weights would find.
        for (double& w : weights) w = 1.0 / w;
        if (within_range(weights, range)) {
            shift = 0;
        } else {
            exponents.assign(weights.size(), 0);
            shift = place_weights(weights, exponents, range);
        }
    } else {
        // A repeated node has no weight: its product holds a zero factor.
        if (has_repeated_value(x)) return errors::x_values_not_distinct();
        shift = compute_weights(x, weights, exponents);
    }
    if (!shift) return Message{weights_out_of_range};
    std::vector<double> weighted;
    weigh_values(weights, y, weighted);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights);
    weighted_y_ = std::move(weighted);
    weight_shift_ = *shift;
    fit_count_ = x_values_.size();
    fitted_ = true;
    return {};
}

Result<double> LagrangeCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return barycentric_value(nodes(), t);
}

Status LagrangeCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    static const BarycentricKernel kernel = widest_kernel();
    barycentric_fill(kernel, nodes(), xs, out);
    return {};
}

namespace {

// A derivative beyond the degree: 0, and NaN for a NaN query as its value.
double beyond_degree(double t) noexcept { return std::isnan(t) ? t : 0.0; }

}  // namespace

Result<double> LagrangeCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (order >= x_values_.size()) return beyond_degree(t);
    std::vector<double> values, weighted;
    const double factor = power_of_two(node_derivatives(nodes(), order, values, weighted));
    return barycentric_value({x_values_, values, weights_, weighted}, t) * factor;
}

Status LagrangeCore::fill_derivative_many(std::span<const double> xs, std::size_t order,
                                          std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    static const BarycentricKernel kernel = widest_kernel();
    if (order >= x_values_.size()) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = beyond_degree(xs[i]);
    } else {
        std::vector<double> values, weighted;
        const double factor = power_of_two(node_derivatives(nodes(), order, values, weighted));
        barycentric_fill(kernel, {x_values_, values, weights_, weighted}, xs, out);
        for (double& v : out) v = v * factor;
    }
    return {};
}

namespace {

// The integrals from a to each b (bs, out: shape (m,)) through the values at
// the rule's points, each point given as a limit and an offset from it; one
// rule for the whole batch.
void barycentric_integrals(const BarycentricNodes& nodes, double a, std::span<const double> bs,
                           std::span<double> out) {
    static const BarycentricKernel kernel = widest_kernel();
    GaussLegendreRule rule(gauss_legendre_points_for_degree(nodes.x.size() - 1));
    rule.integrate_from(a, bs, out,
                        [&](std::span<const double> lows, std::span<const double> offsets, std::span<double> values) {
                            barycentric_fill_from(kernel, nodes, lows, offsets, values);
                        });
}

}  // namespace

Result<double> LagrangeCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{std::move(status.error())};
    double result;
    barycentric_integrals(nodes(), a, std::span<const double>(&b, 1), std::span<double>(&result, 1));
    return result;
}

Status LagrangeCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    barycentric_integrals(nodes(), a, bs, out);
    return {};
}

Status LagrangeCore::update_y(std::vector<double> y) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (y.size() != x_values_.size()) return Message{"New y must have the same length as x"};
    std::vector<double> weighted;
    weigh_values(weights_, y, weighted);
    y_values_ = std::move(y);
    weighted_y_ = std::move(weighted);
    return {};
}

Status LagrangeCore::add_point(double x_new, double y_new) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (near_a_node(x_values_, x_new)) return Message{"x_new " + format_real(x_new) + " already exists"};

    // The new arrays are built beside the old ones, so that a failure leaves
    // the core as it was.
    const std::size_t n = x_values_.size();
    std::vector<double> x(n + 1), y(n + 1), weights(n + 1), weighted;
    std::vector<int> exponents(n + 1);
    std::copy(x_values_.begin(), x_values_.end(), x.begin());
    std::copy(y_values_.begin(), y_values_.end(), y.begin());
    x[n] = x_new;
    y[n] = y_new;

    std::optional<int> shift;
    if (std::isinf(x_new) || std::any_of(x_values_.begin(), x_values_.end(), [](double v) { return std::isinf(v); })) {
        // An infinite node changes which factors cancel: weigh all anew, O(n^2).
        shift = compute_weights(x, weights, exponents);
    } else {
        // Every old weight takes the new factor 1 / (x_i - x_new), and the new
        // node's product takes its factors over the stored nodes in stored
        // order. Mantissas and exponents apart, as in the fit: the plain
        // quotients' and product's bits while those stay normal.
        double product = 1.0;
        int product_exponent = 0;
        for (std::size_t i = 0; i < n; ++i) {
            int difference_exponent, weight_exponent, split_exponent;
            const double d = node_difference(x_values_[i], x_new, difference_exponent);
            const double weight = split_power_of_two(weights_[i], weight_exponent);
            weights[i] = weight / split_power_of_two(d, split_exponent);
            exponents[i] = weight_shift_ + weight_exponent - split_exponent - difference_exponent;
            product_exponent += difference_exponent;
            multiply_keeping_range(product, product_exponent, -d);
        }
        weights[n] = 1.0 / product;
        exponents[n] = -product_exponent;
        shift = place_weights(weights, exponents, weight_range(x));
    }
    if (!shift) return Message{weights_out_of_range};
    weigh_values(weights, y, weighted);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights);
    weighted_y_ = std::move(weighted);
    weight_shift_ = *shift;
    return {};
}

CoreState LagrangeCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {x_values_, y_values_}, {fit_count_}};
}

Status LagrangeCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 1); !status.ok()) return status;
    if (!state.fitted) {
        *this = LagrangeCore();
        return {};
    }
    const std::vector<double>& x = state.arrays[0];
    std::vector<double>& y = state.arrays[1];
    const std::size_t fit_count = state.counts[0];
    if (fit_count == 0 || fit_count > x.size()) return Message{"the count of fitted points is out of range"};
    // The weights take the y of neither step, and weighted_y is recomputed
    // from all y at every step: so the y of the state can be used throughout.
    LagrangeCore rebuilt;
    auto first = [&](const std::vector<double>& v) {
        return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(fit_count));
    };
    if (auto status = rebuilt.fit(first(x), first(y)); !status.ok()) return status;
    for (std::size_t i = fit_count; i < x.size(); ++i) {
        if (auto status = rebuilt.add_point(x[i], y[i]); !status.ok()) return status;
    }
    *this = std::move(rebuilt);
    return {};
}

}  // namespace tavrel
