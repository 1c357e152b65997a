#include "newton_form.hpp"

#include "cpu_features.hpp"

#include <algorithm>
#include <cmath>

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
    // The queries scaled a block at a time into a buffer on the stack, so that
    // the vector paths run as they are; out may be xs itself, and each block
    // is read before it is written.
    constexpr std::size_t block = 256;
    double scaled[block];
    const double x_factor = form.scale.x_factor();
    const double value_factor = form.scale.value_factor();
    for (std::size_t first = 0; first < xs.size(); first += block) {
        const std::size_t count = xs.size() - first < block ? xs.size() - first : block;
        for (std::size_t i = 0; i < count; ++i) scaled[i] = xs[first + i] * x_factor;
        const std::span<double> part = out.subspan(first, count);
        newton_form_fill(form.nodes, form.coefficients, std::span<const double>(scaled, count), part);
        for (double& v : part) v *= value_factor;
    }
}

}  // namespace tavrel
