#include "dense_solver.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {

namespace {

constexpr double pivot_threshold = 1e-12;

// Rows of the caller's array of row arrays: an exchange swaps the arrays'
// handles.
struct RowArrays {
    std::vector<std::vector<double>>& rows;
    double* operator[](std::size_t i) const noexcept { return rows[i].data(); }
    void exchange(std::size_t i, std::size_t j) const noexcept { rows[i].swap(rows[j]); }
};

// Rows of a block, through a table of row starts: an exchange swaps two
// pointers.
struct RowTable {
    std::vector<double*>& starts;
    double* operator[](std::size_t i) const noexcept { return starts[i]; }
    void exchange(std::size_t i, std::size_t j) const noexcept { std::swap(starts[i], starts[j]); }
};

// Forward elimination with partial pivoting, then back substitution; rows and
// b are worked on in place. A later row takes the pivot only when its
// magnitude is strictly greater, so ties keep the earlier row and a NaN is
// never chosen; a NaN pivot passes the singularity test and elimination goes
// on. The update starts at the pivot column, so a[j][k] keeps a rounding
// residue instead of an exact zero; nothing reads it again.
template <class Rows>
Result<std::vector<double>> eliminate_and_substitute(const Rows& a, double* b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        double largest = std::fabs(a[k][k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double magnitude = std::fabs(a[i][k]);
            if (magnitude > largest) {
                largest = magnitude;
                pivot = i;
            }
        }
        if (pivot != k) {
            a.exchange(k, pivot);
            std::swap(b[k], b[pivot]);
        }
        const double* pivot_row = a[k];
        if (std::fabs(pivot_row[k]) < pivot_threshold) {
            return Message{"Singular matrix near pivot " + std::to_string(k)};
        }
        for (std::size_t j = k + 1; j < n; ++j) {
            double* row = a[j];
            const double factor = row[k] / pivot_row[k];
            detail::subtract_scaled_row(row + k, pivot_row + k, factor, n - k);
            b[j] = b[j] - factor * b[k];
        }
    }

    std::vector<double> w(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        const double* row = a[i];
        double sum = b[i];
        for (std::size_t c = i + 1; c < n; ++c) sum = sum - row[c] * w[c];
        w[i] = sum / row[i];
    }
    return w;
}

}  // namespace

namespace detail {

void subtract_scaled_row_scalar(double* row, const double* pivot_row, double factor, std::size_t count) noexcept {
    for (std::size_t c = 0; c < count; ++c) row[c] = row[c] - pivot_row[c] * factor;
}

void subtract_scaled_row(double* row, const double* pivot_row, double factor, std::size_t count) noexcept {
    std::size_t c = 0;
#if defined(__SSE2__)
    const __m128d f = _mm_set1_pd(factor);
    for (; c + 4 <= count; c += 4) {
        const __m128d r0 = _mm_loadu_pd(row + c);
        const __m128d r1 = _mm_loadu_pd(row + c + 2);
        const __m128d p0 = _mm_loadu_pd(pivot_row + c);
        const __m128d p1 = _mm_loadu_pd(pivot_row + c + 2);
        _mm_storeu_pd(row + c, _mm_sub_pd(r0, _mm_mul_pd(p0, f)));
        _mm_storeu_pd(row + c + 2, _mm_sub_pd(r1, _mm_mul_pd(p1, f)));
    }
#endif
    for (; c < count; ++c) row[c] = row[c] - pivot_row[c] * factor;
}

}  // namespace detail

LinearSystem::LinearSystem(std::size_t n) : n_(n) {
    // n * n must not wrap. Beyond 2^32 entries (32 GiB) the request is
    // refused here: no machine this runs on holds it, the O(n^3) solve would
    // not end in any useful time, and some allocators (the sanitizers') abort
    // on such requests instead of failing them.
    constexpr std::size_t max_entries = std::size_t{1} << 32;
    if (n != 0 && n > max_entries / n) throw std::bad_alloc();
    entries_.assign(n * n, 0.0);
    rhs_.assign(n, 0.0);
}

Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    return eliminate_and_substitute(RowArrays{a}, b.data(), n);
}

Result<std::vector<double>> solve_linear_system_gaussian(LinearSystem system) {
    const std::size_t n = system.n_;
    std::vector<double*> starts(n);
    for (std::size_t i = 0; i < n; ++i) starts[i] = system.row(i);
    return eliminate_and_substitute(RowTable{starts}, system.rhs_.data(), n);
}

}  // namespace tavrel
