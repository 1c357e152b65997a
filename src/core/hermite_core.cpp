#include "hermite_core.hpp"

#include <new>
#include <utility>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_HAVE_AVX2_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
void update_column(const double* z, double* d, std::size_t m, std::size_t j) {
    std::size_t i = m - 1;
#if defined(__SSE2__)
    for (; i >= j + 1; i -= 2) {
        const __m128d upper = _mm_loadu_pd(d + i - 1);
        const __m128d lower = _mm_loadu_pd(d + i - 2);
        const __m128d gap = _mm_sub_pd(_mm_loadu_pd(z + i - 1), _mm_loadu_pd(z + i - 1 - j));
        _mm_storeu_pd(d + i - 1, _mm_div_pd(_mm_sub_pd(upper, lower), gap));
    }
#endif
    for (; i >= j; --i) d[i] = (d[i] - d[i - 1]) / (z[i] - z[i - j]);
}

void compute_coefficients(std::span<const double> z, std::span<const double> y, std::span<const double> dy,
                          std::span<double> d) {
    const std::size_t n = y.size();
    const std::size_t m = 2 * n;
    for (std::size_t k = 0; k < n; ++k) {
        d[2 * k] = y[k];
        d[2 * k + 1] = y[k];
    }
    for (std::size_t i = m - 1; i >= 1; --i) {
        // Over a doubled node the divided difference is the derivative.
        d[i] = (i % 2 == 1) ? dy[i / 2] : (d[i] - d[i - 1]) / (z[i] - z[i - 1]);
    }
    for (std::size_t j = 2; j < m; ++j) update_column(z.data(), d.data(), m, j);
}

double newton_value(const double* z, const double* c, std::size_t m, double t) {
    double p = c[m - 1];
    for (std::size_t j = m - 1; j-- > 0;) p = p * (t - z[j]) + c[j];
    return p;
}

// The batch kernels take eight queries side by side: eight independent
// chains of multiply and add, so the latency of one chain no longer bounds
// the loop. Lane by lane the operations are those of newton_value, in its
// order (difference, product, sum; no FMA), hence the same bits.
constexpr std::size_t block = 8;

void fill_scalar(const double* z, const double* c, std::size_t m, const double* xs, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = newton_value(z, c, m, xs[i]);
}

#if defined(__SSE2__)
// Returns how many leading queries it answered: whole blocks of eight.
std::size_t fill_sse2(const double* z, const double* c, std::size_t m, const double* xs, double* out,
                      std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        const __m128d t0 = _mm_loadu_pd(xs + i);
        const __m128d t1 = _mm_loadu_pd(xs + i + 2);
        const __m128d t2 = _mm_loadu_pd(xs + i + 4);
        const __m128d t3 = _mm_loadu_pd(xs + i + 6);
        __m128d p0 = _mm_set1_pd(c[m - 1]);
        __m128d p1 = p0, p2 = p0, p3 = p0;
        for (std::size_t j = m - 1; j-- > 0;) {
            const __m128d zj = _mm_set1_pd(z[j]);
            const __m128d cj = _mm_set1_pd(c[j]);
            p0 = _mm_add_pd(_mm_mul_pd(p0, _mm_sub_pd(t0, zj)), cj);
            p1 = _mm_add_pd(_mm_mul_pd(p1, _mm_sub_pd(t1, zj)), cj);
            p2 = _mm_add_pd(_mm_mul_pd(p2, _mm_sub_pd(t2, zj)), cj);
            p3 = _mm_add_pd(_mm_mul_pd(p3, _mm_sub_pd(t3, zj)), cj);
        }
        _mm_storeu_pd(out + i, p0);
        _mm_storeu_pd(out + i + 2, p1);
        _mm_storeu_pd(out + i + 4, p2);
        _mm_storeu_pd(out + i + 6, p3);
    }
    return i;
}
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// AVX2 alone enables no FMA, so the compiler cannot fuse the product and the
// sum either.
__attribute__((target("avx2"))) std::size_t fill_avx2(const double* z, const double* c, std::size_t m,
                                                      const double* xs, double* out, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        const __m256d t0 = _mm256_loadu_pd(xs + i);
        const __m256d t1 = _mm256_loadu_pd(xs + i + 4);
        __m256d p0 = _mm256_set1_pd(c[m - 1]);
        __m256d p1 = p0;
        for (std::size_t j = m - 1; j-- > 0;) {
            const __m256d zj = _mm256_broadcast_sd(z + j);
            const __m256d cj = _mm256_broadcast_sd(c + j);
            p0 = _mm256_add_pd(_mm256_mul_pd(p0, _mm256_sub_pd(t0, zj)), cj);
            p1 = _mm256_add_pd(_mm256_mul_pd(p1, _mm256_sub_pd(t1, zj)), cj);
        }
        _mm256_storeu_pd(out + i, p0);
        _mm256_storeu_pd(out + i + 4, p1);
    }
    return i;
}
#endif

// The best kernel this machine offers for the whole blocks, the scalar
// formula for the rest.
void fill_fastest(const double* z, const double* c, std::size_t m, const double* xs, double* out,
                  std::size_t count) {
    std::size_t answered = 0;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (cpu_has_avx2()) {
        answered = fill_avx2(z, c, m, xs, out, count);
    } else
#endif
    {
#if defined(__SSE2__)
        answered = fill_sse2(z, c, m, xs, out, count);
#endif
    }
    fill_scalar(z, c, m, xs + answered, out + answered, count - answered);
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
    compute_coefficients(z, y, dy, coefficients);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    dy_values_ = std::move(dy);
    z_values_ = std::move(z);
    coefficients_ = std::move(coefficients);
    fitted_ = true;
    return {};
}

Result<double> HermiteCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_dy_hint);
    return newton_value(z_values_.data(), coefficients_.data(), coefficients_.size(), t);
}

Status HermiteCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_dy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    fill_fastest(z_values_.data(), coefficients_.data(), coefficients_.size(), xs.data(), out.data(), xs.size());
    return {};
}

double hermite_newton_value(std::span<const double> z, std::span<const double> c, double t) {
    return newton_value(z.data(), c.data(), c.size(), t);
}

bool hermite_fill_with(HermiteKernel kernel, std::span<const double> z, std::span<const double> c,
                       std::span<const double> xs, std::span<double> out) {
    const std::size_t m = c.size();
    const std::size_t count = xs.size();
    std::size_t answered = 0;
    switch (kernel) {
        case HermiteKernel::scalar:
            break;
        case HermiteKernel::sse2:
#if defined(__SSE2__)
            answered = fill_sse2(z.data(), c.data(), m, xs.data(), out.data(), count);
            break;
#else
            return false;
#endif
        case HermiteKernel::avx2:
#ifdef TAVREL_HAVE_AVX2_PATH
            if (!cpu_has_avx2()) return false;
            answered = fill_avx2(z.data(), c.data(), m, xs.data(), out.data(), count);
            break;
#else
            return false;
#endif
    }
    fill_scalar(z.data(), c.data(), m, xs.data() + answered, out.data() + answered, count - answered);
    return true;
}

}  // namespace tavrel
