#include "newton_form.hpp"

#include "calculus.hpp"
#include "cpu_features.hpp"
#include "gauss_legendre.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrel {

namespace {

// One step of the nested multiplication, written once for every width so that
// the lanes cannot drift from the scalar order: difference, product, sum.
inline double step(double p, double t, double node, double coefficient) {
    return p * (t - node) + coefficient;
}

#if defined(__SSE2__)
inline __m128d step(__m128d p, __m128d t, __m128d node, __m128d coefficient) {
    return _mm_add_pd(_mm_mul_pd(p, _mm_sub_pd(t, node)), coefficient);
}

// Queries q[0..8) in four independent chains of two lanes each: the
// multiply-add latency of one chain is hidden behind the other three.
void block_of_8_sse2(const double* nodes, const double* coefficients, std::size_t n, const double* q,
                     double* out) {
    const __m128d t0 = _mm_loadu_pd(q), t1 = _mm_loadu_pd(q + 2);
    const __m128d t2 = _mm_loadu_pd(q + 4), t3 = _mm_loadu_pd(q + 6);
    __m128d p0 = _mm_set1_pd(coefficients[n - 1]);
    __m128d p1 = p0, p2 = p0, p3 = p0;
    for (std::size_t j = n - 1; j-- > 0;) {
        const __m128d node = _mm_set1_pd(nodes[j]);
        const __m128d c = _mm_set1_pd(coefficients[j]);
        p0 = step(p0, t0, node, c);
        p1 = step(p1, t1, node, c);
        p2 = step(p2, t2, node, c);
        p3 = step(p3, t3, node, c);
    }
    _mm_storeu_pd(out, p0);
    _mm_storeu_pd(out + 2, p1);
    _mm_storeu_pd(out + 4, p2);
    _mm_storeu_pd(out + 6, p3);
}

void block_of_2_sse2(const double* nodes, const double* coefficients, std::size_t n, const double* q,
                     double* out) {
    const __m128d t = _mm_loadu_pd(q);
    __m128d p = _mm_set1_pd(coefficients[n - 1]);
    for (std::size_t j = n - 1; j-- > 0;) p = step(p, t, _mm_set1_pd(nodes[j]), _mm_set1_pd(coefficients[j]));
    _mm_storeu_pd(out, p);
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
// Eight chains of four lanes: thirty-two queries in flight. Four chains
// would leave the multiply-add latency exposed once n is large enough that
// the next block's work no longer fits in the out-of-order window. The
// queries are reread from memory at each step rather than held in
// registers, which eight chains would not have to spare. AVX2 alone does not
// enable FMA, so the product and the sum stay separate.
__attribute__((target("avx2"))) void block_of_32_avx2(const double* nodes, const double* coefficients,
                                                      std::size_t n, const double* q, double* out) {
    __m256d p0 = _mm256_broadcast_sd(coefficients + n - 1);
    __m256d p1 = p0, p2 = p0, p3 = p0, p4 = p0, p5 = p0, p6 = p0, p7 = p0;
    for (std::size_t j = n - 1; j-- > 0;) {
        const __m256d node = _mm256_broadcast_sd(nodes + j);
        const __m256d c = _mm256_broadcast_sd(coefficients + j);
        p0 = _mm256_add_pd(_mm256_mul_pd(p0, _mm256_sub_pd(_mm256_loadu_pd(q), node)), c);
        p1 = _mm256_add_pd(_mm256_mul_pd(p1, _mm256_sub_pd(_mm256_loadu_pd(q + 4), node)), c);
        p2 = _mm256_add_pd(_mm256_mul_pd(p2, _mm256_sub_pd(_mm256_loadu_pd(q + 8), node)), c);
        p3 = _mm256_add_pd(_mm256_mul_pd(p3, _mm256_sub_pd(_mm256_loadu_pd(q + 12), node)), c);
        p4 = _mm256_add_pd(_mm256_mul_pd(p4, _mm256_sub_pd(_mm256_loadu_pd(q + 16), node)), c);
        p5 = _mm256_add_pd(_mm256_mul_pd(p5, _mm256_sub_pd(_mm256_loadu_pd(q + 20), node)), c);
        p6 = _mm256_add_pd(_mm256_mul_pd(p6, _mm256_sub_pd(_mm256_loadu_pd(q + 24), node)), c);
        p7 = _mm256_add_pd(_mm256_mul_pd(p7, _mm256_sub_pd(_mm256_loadu_pd(q + 28), node)), c);
    }
    // Stored only now: out may be the query buffer itself.
    _mm256_storeu_pd(out, p0);
    _mm256_storeu_pd(out + 4, p1);
    _mm256_storeu_pd(out + 8, p2);
    _mm256_storeu_pd(out + 12, p3);
    _mm256_storeu_pd(out + 16, p4);
    _mm256_storeu_pd(out + 20, p5);
    _mm256_storeu_pd(out + 24, p6);
    _mm256_storeu_pd(out + 28, p7);
}

__attribute__((target("avx2"))) void block_of_4_avx2(const double* nodes, const double* coefficients,
                                                     std::size_t n, const double* q, double* out) {
    const __m256d t = _mm256_loadu_pd(q);
    __m256d p = _mm256_broadcast_sd(coefficients + n - 1);
    for (std::size_t j = n - 1; j-- > 0;) {
        p = _mm256_add_pd(_mm256_mul_pd(p, _mm256_sub_pd(t, _mm256_broadcast_sd(nodes + j))),
                          _mm256_broadcast_sd(coefficients + j));
    }
    _mm256_storeu_pd(out, p);
}
#endif

// ---- Taylor coefficients (newton_form.hpp) ----------------------------------

// Every lane x; by reference, as a vector returned by value from a function
// not compiled for its width would change the calling convention.
template <class Vec>
TAVREL_ALWAYS_INLINE void splat(Vec& v, double x) {
    if constexpr (sizeof(Vec) == sizeof(double)) {
        v = x;
    } else {
        for (std::size_t lane = 0; lane < sizeof(Vec) / sizeof(double); ++lane) v[lane] = x;
    }
}

// w[v] = q[v] - node, lane by lane, for Vectors vectors of queries.
template <class Vec, int Vectors>
TAVREL_ALWAYS_INLINE void differences(const double* q, double node, Vec* w) {
    Vec nodes;
    splat(nodes, node);
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) {
        Vec t;
        std::memcpy(&t, q + sizeof(Vec) / sizeof(double) * v, sizeof t);
        w[v] = t - nodes;
    }
}

// The orders an accumulator array on the stack holds; beyond, a batch or a
// call allocates its own once.
constexpr std::size_t stack_orders = 128;

// d[order] for Vectors * lanes queries q side by side: the scheme of
// newton_form.hpp for any order. rows, shape (order + 1, Vectors), holds the
// accumulators.
template <class Vec, int Vectors>
TAVREL_ALWAYS_INLINE void taylor_lanes(const double* z, const double* c, std::size_t n, std::size_t order,
                                       const double* q, double* out, Vec* rows) {
    const auto d = [rows](std::size_t i) { return rows + i * Vectors; };
    constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
    Vec leading;
    splat(leading, c[n - 1]);
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) d(0)[v] = leading;
    for (std::size_t j = n - 1; j-- > 0;) {
        const std::size_t top = n - 1 - j;  // the degree of p_j
        const std::size_t lowest = j >= order ? 0 : order - j;
        Vec w[Vectors];
        differences<Vec, Vectors>(q, z[j], w);
        std::size_t i = order;
        if (top <= order) {
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) d(top)[v] = leading;
            i = top - 1;
        }
        for (; i >= 1 && i >= lowest; --i) {
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) d(i)[v] = d(i)[v] * w[v] + d(i - 1)[v];
        }
        if (lowest == 0) {
            Vec cj;
            splat(cj, c[j]);
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) d(0)[v] = d(0)[v] * w[v] + cj;
        }
    }
    // Each lane's query was read for the last time above: out may be q.
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) std::memcpy(out + lanes * v, &d(order)[v], sizeof(Vec));
}

// The same for an order known at compile time, every index a constant so
// that the accumulators stay in registers; the steps where some entries are
// zero or dead (the first and last order ones) test each index.
template <class Vec, int Vectors, std::size_t Order>
TAVREL_ALWAYS_INLINE void taylor_lanes_fixed(const double* z, const double* c, std::size_t n, const double* q,
                                             double* out) {
    constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
    Vec leading;
    splat(leading, c[n - 1]);
    Vec d[Order + 1][Vectors] = {};
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) d[0][v] = leading;
    for (std::size_t j = n - 1; j-- > 0;) {
        const std::size_t top = n - 1 - j;
        Vec cj;
        splat(cj, c[j]);
        Vec w[Vectors];
        differences<Vec, Vectors>(q, z[j], w);
        if (top > Order && j >= Order) {
#pragma GCC unroll 8
            for (std::size_t i = Order; i >= 1; --i) {
#pragma GCC unroll 8
                for (int v = 0; v < Vectors; ++v) d[i][v] = d[i][v] * w[v] + d[i - 1][v];
            }
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) d[0][v] = d[0][v] * w[v] + cj;
            continue;
        }
        const std::size_t lowest = j >= Order ? 0 : Order - j;
#pragma GCC unroll 8
        for (std::size_t i = Order; i >= 1; --i) {
            if (i == top) {
#pragma GCC unroll 8
                for (int v = 0; v < Vectors; ++v) d[i][v] = leading;
            } else if (i < top && i >= lowest) {
#pragma GCC unroll 8
                for (int v = 0; v < Vectors; ++v) d[i][v] = d[i][v] * w[v] + d[i - 1][v];
            }
        }
        if (lowest == 0) {
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) d[0][v] = d[0][v] * w[v] + cj;
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) std::memcpy(out + lanes * v, &d[Order][v], sizeof(Vec));
}

// One query at a time, rows of shape (order + 1,): the last queries of a
// batch, and every query of orders beyond the stack's.
void taylor_queries(const double* z, const double* c, std::size_t n, std::size_t order, const double* q,
                    double* out, std::size_t count, double* rows) {
    for (std::size_t i = 0; i < count; ++i) taylor_lanes<double, 1>(z, c, n, order, q + i, out + i, rows);
}

// Queries [first, m) of a batch through Vectors * lanes wide blocks of the
// fixed-order kernel for orders 1 and 2, of the any-order one above; returns
// where it stopped.
template <class Vec, int Vectors>
TAVREL_ALWAYS_INLINE std::size_t taylor_blocks(const double* z, const double* c, std::size_t n, std::size_t order,
                                               const double* q, double* out, std::size_t first, std::size_t m) {
    constexpr std::size_t block = Vectors * sizeof(Vec) / sizeof(double);
    std::size_t i = first;
    if (order == 1) {
        for (; i + block <= m; i += block) taylor_lanes_fixed<Vec, Vectors, 1>(z, c, n, q + i, out + i);
    } else if (order == 2) {
        for (; i + block <= m; i += block) taylor_lanes_fixed<Vec, Vectors, 2>(z, c, n, q + i, out + i);
    } else if (order < stack_orders) {
        constexpr int any_vectors = Vectors / 2;
        constexpr std::size_t any_block = block / 2;
        Vec rows[stack_orders * any_vectors];
        for (; i + any_block <= m; i += any_block) {
            taylor_lanes<Vec, any_vectors>(z, c, n, order, q + i, out + i, rows);
        }
    }
    return i;
}

#if defined(__SSE2__)
std::size_t taylor_blocks_sse2(const double* z, const double* c, std::size_t n, std::size_t order, const double* q,
                               double* out, std::size_t first, std::size_t m) {
    return taylor_blocks<two_doubles, 4>(z, c, n, order, q, out, first, m);
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) std::size_t taylor_blocks_avx2(const double* z, const double* c, std::size_t n,
                                                               std::size_t order, const double* q, double* out,
                                                               std::size_t first, std::size_t m) {
    return taylor_blocks<four_doubles, 4>(z, c, n, order, q, out, first, m);
}
#endif

// The queries left from `first`, one at a time, with stack rows below
// stack_orders and rows of their own beyond (allocated once).
void taylor_rest(const double* z, const double* c, std::size_t n, std::size_t order, const double* q, double* out,
                 std::size_t first, std::size_t m) {
    if (first == m) return;
    if (order < stack_orders) {
        double rows[stack_orders];
        taylor_queries(z, c, n, order, q + first, out + first, m - first, rows);
    } else {
        std::vector<double> rows(order + 1);
        taylor_queries(z, c, n, order, q + first, out + first, m - first, rows.data());
    }
}

// The queries scaled into the form's coordinate a block at a time, in a
// buffer on the stack, so that the batch kernels run as they are; kernel(
// scaled queries, out part) fills each part of out. out may be xs itself:
// each block is read before it is written.
template <class Kernel>
void fill_in_scale(const ScaledNewtonForm& form, std::span<const double> xs, std::span<double> out,
                   Kernel&& kernel) {
    constexpr std::size_t block = 256;
    double scaled[block];
    const double x_factor = form.scale.x_factor();
    for (std::size_t first = 0; first < xs.size(); first += block) {
        const std::size_t count = xs.size() - first < block ? xs.size() - first : block;
        for (std::size_t i = 0; i < count; ++i) scaled[i] = xs[first + i] * x_factor;
        kernel(std::span<const double>(scaled, count), out.subspan(first, count));
    }
}

// ---- Integrals (newton_form_integral) ---------------------------------------

constexpr std::size_t rule_chunk = gauss_legendre_chunk;

// [low, high] in the form's coordinate as its middle and half length, the
// rule's nodes mapped to middle + half node. Halves first: neither
// overflows.
struct Interval {
    double middle;
    double half;
};

Interval interval_in(const NewtonFormView& form, double low, double high) {
    if (!form.scaled.empty()) {
        const double x_factor = form.scaled.scale.x_factor();
        low *= x_factor;
        high *= x_factor;
    }
    return {0.5 * low + 0.5 * high, 0.5 * high - 0.5 * low};
}

// The form that a view evaluates: its scaled form where it has one.
std::span<const double> evaluated_nodes(const NewtonFormView& form) {
    return form.scaled.empty() ? form.nodes : std::span<const double>(form.scaled.nodes);
}
std::span<const double> evaluated_coefficients(const NewtonFormView& form) {
    return form.scaled.empty() ? form.coefficients : std::span<const double>(form.scaled.coefficients);
}

// The sum of weight * value over the rule's entries in their order, times the
// half length, back in the caller's coordinate: dx = 2^x_exponent dx' and
// y = 2^y_exponent y', exactly.
double finish_integral(const NewtonFormView& form, double half, double sum) {
    const double integral = half * sum;
    if (form.scaled.empty()) return integral;
    return times_power_of_two(integral, form.scaled.scale.x_exponent + form.scaled.scale.y_exponent);
}

// sum plus the weighted values of `count` entries of a rule, pair by pair
// in the entries' order: both nodes of a pair share their weight, so one
// product serves the two values (fewer roundings, and a shorter chain).
double add_weighted(double sum, const double* weights, const double* values, std::size_t count) {
    std::size_t e = 0;
    for (; e + 2 <= count; e += 2) sum += weights[e] * (values[e] + values[e + 1]);
    if (e < count) sum += weights[e] * values[e];  // the middle node of an odd rule
    return sum;
}

// The integral over [low, high], a chunk of the rule at a time.
double integrate_view(const NewtonFormView& form, double low, double high) {
    const std::size_t points = (form.coefficients.size() + 1) / 2;
    const Interval interval = interval_in(form, low, high);
    const double* rule = cached_gauss_legendre_rule(points);
    double computed_nodes[rule_chunk], computed_weights[rule_chunk];
    double abscissae[rule_chunk], values[rule_chunk];
    double sum = 0.0;
    for (std::size_t first = 0; first < points; first += rule_chunk) {
        const std::size_t count = std::min(rule_chunk, points - first);
        const double* rule_nodes = computed_nodes;
        const double* rule_weights = computed_weights;
        if (rule != nullptr) {
            rule_nodes = rule + first;
            rule_weights = rule + points + first;
        } else {
            gauss_legendre_entries(points, first, count, computed_nodes, computed_weights);
        }
        for (std::size_t e = 0; e < count; ++e) abscissae[e] = interval.middle + interval.half * rule_nodes[e];
        newton_form_fill(evaluated_nodes(form), evaluated_coefficients(form),
                         std::span<const double>(abscissae, count), std::span<double>(values, count));
        sum = add_weighted(sum, rule_weights, values, count);
    }
    return finish_integral(form, interval.half, sum);
}

}  // namespace

double newton_form_value(std::span<const double> nodes, std::span<const double> coefficients, double t) {
    const std::size_t n = coefficients.size();
    double p = coefficients[n - 1];
    for (std::size_t j = n - 1; j-- > 0;) p = step(p, t, nodes[j], coefficients[j]);
    return p;
}

void newton_form_fill_scalar(std::span<const double> nodes, std::span<const double> coefficients,
                             std::span<const double> xs, std::span<double> out) {
    for (std::size_t i = 0; i < xs.size(); ++i) out[i] = newton_form_value(nodes, coefficients, xs[i]);
}

void newton_form_fill_baseline(std::span<const double> nodes, std::span<const double> coefficients,
                               std::span<const double> xs, std::span<double> out) {
    const std::size_t m = xs.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const std::size_t n = coefficients.size();
    for (; i + 8 <= m; i += 8) block_of_8_sse2(nodes.data(), coefficients.data(), n, xs.data() + i, out.data() + i);
    for (; i + 2 <= m; i += 2) block_of_2_sse2(nodes.data(), coefficients.data(), n, xs.data() + i, out.data() + i);
#endif
    for (; i < m; ++i) out[i] = newton_form_value(nodes, coefficients, xs[i]);
}

void newton_form_fill(std::span<const double> nodes, std::span<const double> coefficients,
                      std::span<const double> xs, std::span<double> out) {
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (cpu_has_avx2()) {
        const std::size_t n = coefficients.size();
        const std::size_t m = xs.size();
        const double* z = nodes.data();
        const double* c = coefficients.data();
        for (; i + 32 <= m; i += 32) block_of_32_avx2(z, c, n, xs.data() + i, out.data() + i);
        for (; i + 4 <= m; i += 4) block_of_4_avx2(z, c, n, xs.data() + i, out.data() + i);
    }
#endif
    newton_form_fill_baseline(nodes, coefficients, xs.subspan(i), out.subspan(i));
}

void ScaledNewtonForm::unscaled_coefficients(std::span<double> out) const noexcept {
    for (std::size_t k = 0; k < coefficients.size(); ++k) out[k] = scaled_coefficient(coefficients[k], scale, k);
}

Result<ScaledNewtonForm> rescue_in_scale(std::span<const double> x, std::span<const double> values,
                                         std::span<double> coefficients,
                                         const std::function<void(ScaledNewtonForm&)>& table) {
    // An infinity or NaN anywhere in a table reaches its last coefficient;
    // a repeated x always puts one there.
    const bool overflowed = !std::isfinite(coefficients.back());
    if (overflowed && pairwise_gap_range(x).smallest == 0.0) return errors::x_values_not_distinct();
    const double largest_value = largest_magnitude(values);
    const double largest_x = largest_magnitude(x);
    if (!std::isfinite(largest_x) || !std::isfinite(largest_value)) return ScaledNewtonForm{};
    // The coordinate where the nodes span [1, 2) and the values lie below 2:
    // a query among the nodes multiplies by factors below 2 there, so a
    // coefficient that underflows no longer matters.
    const auto [lowest, highest] = std::minmax_element(x.begin(), x.end());
    const double span = *highest - *lowest;
    ScaledNewtonForm form;
    form.scale = centred_scale(span, span, largest_value);
    // A plain table that only lost coefficients below the range is kept
    // where even the highest order's bound, 2^-1022 scaled into that
    // coordinate and times 2^order, stays below 2^-60 of the values.
    const double order = static_cast<double>(coefficients.size() - 1);
    const double bound_exponent = -1022.0 + std::max(order * (form.scale.x_exponent + 1), 0.0) - form.scale.y_exponent;
    if (!overflowed && bound_exponent < -60.0) return ScaledNewtonForm{};
    table(form);
    // Where the scaled table overflows (a high degree over many close
    // nodes), the plain one is kept if it only lost coefficients below the
    // range: their terms stay small next to the nodes' gaps.
    if (std::isfinite(form.coefficients.back())) {
        form.unscaled_coefficients(coefficients);
        return form;
    }
    if (!overflowed) return ScaledNewtonForm{};
    return Message{out_of_scale_range};
}

double newton_form_value(const ScaledNewtonForm& form, double t) {
    return newton_form_value(form.nodes, form.coefficients, t * form.scale.x_factor()) * form.scale.value_factor();
}

void newton_form_fill(const ScaledNewtonForm& form, std::span<const double> xs, std::span<double> out) {
    const double value_factor = form.scale.value_factor();
    fill_in_scale(form, xs, out, [&](std::span<const double> scaled, std::span<double> part) {
        newton_form_fill(form.nodes, form.coefficients, scaled, part);
        for (double& v : part) v *= value_factor;
    });
}

double newton_form_taylor_coefficient(std::span<const double> nodes, std::span<const double> coefficients, double t,
                                      std::size_t order) {
    double result;
    taylor_rest(nodes.data(), coefficients.data(), coefficients.size(), order, &t, &result, 0, 1);
    return result;
}

void newton_form_taylor_fill_scalar(std::span<const double> nodes, std::span<const double> coefficients,
                                    std::size_t order, std::span<const double> xs, std::span<double> out) {
    taylor_rest(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(), 0, xs.size());
}

void newton_form_taylor_fill_baseline(std::span<const double> nodes, std::span<const double> coefficients,
                                      std::size_t order, std::span<const double> xs, std::span<double> out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    i = taylor_blocks_sse2(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(), 0,
                           xs.size());
#endif
    taylor_rest(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(), i, xs.size());
}

void newton_form_taylor_fill(std::span<const double> nodes, std::span<const double> coefficients, std::size_t order,
                             std::span<const double> xs, std::span<double> out) {
    std::size_t i = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (cpu_has_avx2()) {
        i = taylor_blocks_avx2(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(),
                               0, xs.size());
    }
#endif
#if defined(__SSE2__)
    i = taylor_blocks_sse2(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(), i,
                           xs.size());
#endif
    taylor_rest(nodes.data(), coefficients.data(), coefficients.size(), order, xs.data(), out.data(), i, xs.size());
}

double newton_form_derivative(const NewtonFormView& form, double t, std::size_t order) {
    // Beyond the degree every Taylor coefficient is 0.
    if (order >= form.coefficients.size()) return 0.0;
    if (form.scaled.empty()) {
        return derivative_factor(order, FitScale{})
            .apply(newton_form_taylor_coefficient(form.nodes, form.coefficients, t, order));
    }
    const ScaledNewtonForm& scaled = form.scaled;
    return derivative_factor(order, scaled.scale)
        .apply(newton_form_taylor_coefficient(scaled.nodes, scaled.coefficients, t * scaled.scale.x_factor(), order));
}

void newton_form_derivative_fill(const NewtonFormView& form, std::size_t order, std::span<const double> xs,
                                 std::span<double> out) {
    if (order >= form.coefficients.size()) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    const WideFactor factor = derivative_factor(order, form.scaled.empty() ? FitScale{} : form.scaled.scale);
    if (form.scaled.empty()) {
        newton_form_taylor_fill(form.nodes, form.coefficients, order, xs, out);
    } else {
        fill_in_scale(form.scaled, xs, out, [&](std::span<const double> scaled, std::span<double> part) {
            newton_form_taylor_fill(form.scaled.nodes, form.scaled.coefficients, order, scaled, part);
        });
    }
    // A factor of 1 (first derivatives in the plain coordinate) leaves every
    // value as it is.
    if (factor.value == 1.0) return;
    for (double& v : out) v = factor.apply(v);
}

double newton_form_integral(const NewtonFormView& form, double low, double high) {
    return integrate_view(form, low, high);
}

void newton_form_integral_fill(const NewtonFormView& form, double a, std::span<const double> bs,
                               std::span<double> out) {
    const std::size_t points = (form.coefficients.size() + 1) / 2;
    const double* rule = cached_gauss_legendre_rule(points);
    if (rule == nullptr || points > rule_chunk) {
        for (std::size_t i = 0; i < bs.size(); ++i) {
            out[i] = oriented_integral(a, bs[i], [&](double low, double high) { return integrate_view(form, low, high); });
        }
        return;
    }
    // The abscissae of several limits evaluated in one batch, so that the
    // vector kernels run full; each value, and each sum in the rule's order,
    // is what integrate_view computes for its limit alone.
    constexpr std::size_t buffer = 4 * rule_chunk;
    const std::size_t group = buffer / points;
    double abscissae[buffer], values[buffer];
    Interval intervals[buffer];
    for (std::size_t first = 0; first < bs.size(); first += group) {
        const std::size_t count = std::min(group, bs.size() - first);
        for (std::size_t k = 0; k < count; ++k) {
            const double b = bs[first + k];
            intervals[k] = interval_in(form, std::min(a, b), std::max(a, b));
            for (std::size_t e = 0; e < points; ++e) {
                abscissae[k * points + e] = intervals[k].middle + intervals[k].half * rule[e];
            }
        }
        newton_form_fill(evaluated_nodes(form), evaluated_coefficients(form),
                         std::span<const double>(abscissae, count * points), std::span<double>(values, count * points));
        for (std::size_t k = 0; k < count; ++k) {
            out[first + k] = oriented_integral(a, bs[first + k], [&](double, double) {
                return finish_integral(form, intervals[k].half,
                                       add_weighted(0.0, rule + points, values + k * points, points));
            });
        }
    }
}

}  // namespace tavrel
