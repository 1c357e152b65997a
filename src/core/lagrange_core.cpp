#include "lagrange_core.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "cpu_features.hpp"
#include "number_format.hpp"

namespace tavrel {

namespace {

// add_point refuses a node closer than this to a stored one (2^-52, an
// absolute distance whatever the magnitude of x).
constexpr double duplicate_distance = 0x1p-52;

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
        const double d = t - nodes.x[k];
        // Exact equality, no tolerance: at a node the formula would divide by
        // zero, and the node's own value is the interpolant's there.
        if (d == 0.0) return nodes.y[k];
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

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    const std::size_t n = x.size();

    // Each pair difference once, used with both signs: w_j takes x_j - x_k and
    // w_k takes its negation, which is x_k - x_j exactly (rounding is
    // symmetric). Every w_k so multiplies its factors in ascending order of
    // the partner index, starting from 1.0.
    std::vector<double> weights(n, 1.0);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        for (std::size_t k = j + 1; k < n; ++k) {
            const double d = x[j] - x[k];
            weights[j] = weights[j] * d;
            weights[k] = weights[k] * (-d);
        }
    }
    for (double& w : weights) w = 1.0 / w;
    std::vector<double> weighted;
    weigh_values(weights, y, weighted);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights);
    weighted_y_ = std::move(weighted);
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
    // A NaN x_new is never within the distance: it is added like any other.
    for (const double x : x_values_) {
        if (std::fabs(x - x_new) < duplicate_distance) {
            return Message{"x_new " + format_real(x_new) + " already exists"};
        }
    }

    // Everything that can run out of memory comes first, so that a failure
    // leaves the four arrays as they were.
    const std::size_t n = x_values_.size();
    x_values_.reserve(n + 1);
    y_values_.reserve(n + 1);
    weights_.reserve(n + 1);
    std::vector<double> weighted(n + 1);

    // The new factor of every old weight, and the new node's own product
    // over the stored nodes in stored order.
    double product = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        weights_[i] = weights_[i] / (x_values_[i] - x_new);
        product = product * (x_new - x_values_[i]);
    }
    x_values_.push_back(x_new);
    y_values_.push_back(y_new);
    weights_.push_back(1.0 / product);
    weigh_values(weights_, y_values_, weighted);
    weighted_y_ = std::move(weighted);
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
