#include "dense_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "cpu_features.hpp"

namespace tavrel {

namespace {

// A pivot below this is taken as zero, for matrices whose largest entry is
// at least 1; smaller matrices get this much of their largest entry instead.
constexpr double pivot_threshold = 1e-12;

// Below this order the row-by-row elimination is as fast: the whole matrix
// sits in the caches and the panels would be mostly edges.
constexpr std::size_t blocked_from = 96;

// Columns per panel of the blocked elimination. Each element of the trailing
// matrix is loaded and stored once per panel, so wider panels save memory
// traffic; the panel itself is eliminated column by column.
constexpr std::size_t default_panel_width = 64;

// Trailing columns updated per pass: the packed panel rows for them
// (panel width x this, 128 KiB) stay in the level-2 cache.
constexpr std::size_t column_block = 256;

Message singular_near(std::size_t k) { return Message{"Singular matrix near pivot " + std::to_string(k)}; }

// Rows of the caller's array of row arrays: an exchange swaps the arrays'
// handles.
struct RowArrays {
    std::vector<std::vector<double>>& rows;
    double* operator[](std::size_t i) const noexcept { return rows[i].data(); }
    void exchange(std::size_t i, std::size_t j) const noexcept { rows[i].swap(rows[j]); }
};

// Rows through a table of row starts: an exchange swaps two pointers.
struct RowTable {
    double** starts;
    double* operator[](std::size_t i) const noexcept { return starts[i]; }
    void exchange(std::size_t i, std::size_t j) const noexcept { std::swap(starts[i], starts[j]); }
};

// Step 2.1 of the elimination: the row at or below k with the largest
// magnitude in column k. A later row takes the pivot only when its magnitude
// is strictly greater, so ties keep the earlier row and a NaN is never chosen.
template <class Rows>
std::size_t choose_pivot(const Rows& a, std::size_t k, std::size_t n) noexcept {
    std::size_t pivot = k;
    double largest = std::fabs(a[k][k]);
    for (std::size_t i = k + 1; i < n; ++i) {
        const double magnitude = std::fabs(a[i][k]);
        if (magnitude > largest) {
            largest = magnitude;
            pivot = i;
        }
    }
    return pivot;
}

// The smallest pivot magnitude accepted for this matrix. Judged against the
// largest entry, so that a well-conditioned system stays solvable when all
// its entries are small (a kernel matrix of closely spaced points), but never
// more lenient than the absolute 1e-12 for entries of 1 and more, so nothing
// refused at that scale is accepted now. The floor at the smallest normal
// number keeps an all-zero matrix singular and refuses subnormal pivots,
// which have lost their precision. NaN entries are passed over; an infinite
// one gives the absolute threshold.
template <class Rows>
double smallest_pivot(const Rows& a, std::size_t n) noexcept {
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = a[i];
        for (std::size_t c = 0; c < n; ++c) {
            if (std::fabs(row[c]) > largest) largest = std::fabs(row[c]);
        }
    }
    if (largest >= 1.0) return pivot_threshold;
    return std::max(pivot_threshold * largest, std::numeric_limits<double>::min());
}

// Steps 2.1 and 2.2: the pivot of step k exchanged into row k, with its b.
// False when its magnitude is below `threshold` (the matrix is taken as
// singular there); a NaN pivot passes.
template <class Rows>
bool place_pivot(const Rows& a, double* b, std::size_t k, std::size_t n, double threshold) noexcept {
    const std::size_t pivot = choose_pivot(a, k, n);
    if (pivot != k) {
        a.exchange(k, pivot);
        std::swap(b[k], b[pivot]);
    }
    return !(std::fabs(a[k][k]) < threshold);
}

// Back substitution on the upper triangle, columns in ascending order.
template <class Rows>
std::vector<double> substitute_back(const Rows& a, const double* b, std::size_t n) {
    std::vector<double> w(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        const double* row = a[i];
        double sum = b[i];
        for (std::size_t c = i + 1; c < n; ++c) sum = sum - row[c] * w[c];
        w[i] = sum / row[i];
    }
    return w;
}

// Forward elimination with partial pivoting, row by row, then back
// substitution; rows and b are worked on in place. A NaN pivot passes the
// singularity test and elimination goes on. The update starts at the pivot
// column, so a[j][k] keeps a rounding residue instead of an exact zero;
// nothing reads it again.
template <class Rows>
Result<std::vector<double>> eliminate_and_substitute(const Rows& a, double* b, std::size_t n) {
    const double threshold = smallest_pivot(a, n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!place_pivot(a, b, k, n, threshold)) return singular_near(k);
        const double* pivot_row = a[k];
        for (std::size_t j = k + 1; j < n; ++j) {
            double* row = a[j];
            const double factor = row[k] / pivot_row[k];
            detail::subtract_scaled_row(row + k, pivot_row + k, factor, n - k);
            b[j] = b[j] - factor * b[k];
        }
    }
    return substitute_back(a, b, n);
}

// ---------------------------------------------------------------------------
// The blocked elimination.
//
// It does on every element exactly the operations of the row-by-row
// elimination, in the same order, only visiting the elements in another
// order. Element a[j][c] of the row that ends at position j receives, for
// each step k < min(j, c) in ascending order, a[j][c] - a[k][c] * factor(j, k),
// and factor(j, k) = a[j][k] / a[k][k] is taken once a[j][k] has had all its
// updates of steps before k. For a panel of columns [k0, k1):
//
//   1. The panel columns, rows k0 .. n-1, are eliminated step by step as
//      before (pivot search on the up-to-date column k, whole-row exchange,
//      singularity test, factor, update of the panel columns right of k, b).
//      The factor goes where the residue a[j][k] would be; nothing else
//      reads that place.
//   2. The panel rows k0+1 .. k1-1 right of the panel take their updates of
//      steps k0 .. i-1, row after row, so each reads a final pivot row.
//   3. The trailing rows right of the panel take the panel's steps, k
//      ascending, one element held in a register across all k.
//
// Rows are exchanged through a table of row starts, so an exchange moves
// whole rows (their panel part, their factors and their not yet updated
// trailing part) at once.

// A tile of `Rows` trailing rows by `Vectors` vectors of columns: each
// element loaded once, then for k = 0 .. depth-1 the product of the packed
// pivot-row entry and the row's factor subtracted (multiplication, then
// subtraction, never fused), then stored.
// rows[r]: the tile's columns of row r; factors[r], shape (depth,);
// packed, shape (depth, Vectors * lanes).
template <class Vec, int Rows, int Vectors>
TAVREL_ALWAYS_INLINE void update_tile(double* const* rows, const double* const* factors, const double* packed,
                                      std::size_t depth) noexcept {
    constexpr int lanes = sizeof(Vec) / sizeof(double);
    Vec held[Rows][Vectors];
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v) std::memcpy(&held[r][v], rows[r] + v * lanes, sizeof(Vec));
    }
    for (std::size_t k = 0; k < depth; ++k) {
        Vec pivot_entries[Vectors];
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v) {
            std::memcpy(&pivot_entries[v], packed + (k * Vectors + v) * lanes, sizeof(Vec));
        }
#pragma GCC unroll 8
        for (int r = 0; r < Rows; ++r) {
            // The factor goes to every lane.
            const double factor = factors[r][k];
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) held[r][v] = held[r][v] - pivot_entries[v] * factor;
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v) std::memcpy(rows[r] + v * lanes, &held[r][v], sizeof(Vec));
    }
}

// The same per element, one at a time: the columns left over after the tiles.
TAVREL_ALWAYS_INLINE void update_element(double* element, const double* const* pivot_rows, std::size_t column,
                                         const double* factors, std::size_t depth) noexcept {
    double held = *element;
    for (std::size_t k = 0; k < depth; ++k) held = held - pivot_rows[k][column] * factors[k];
    *element = held;
}

// Step 3 for `Rows` trailing rows starting at row j, columns [first, last):
// full tiles from the packed block, then the leftover columns singly.
template <class Vec, int Rows, int Vectors>
TAVREL_ALWAYS_INLINE void update_rows(double* const* a, std::size_t j, std::size_t k0, std::size_t k1,
                                      std::size_t first, std::size_t tiles, std::size_t last,
                                      const double* packed) noexcept {
    constexpr std::size_t width = Vectors * (sizeof(Vec) / sizeof(double));
    const std::size_t depth = k1 - k0;
    double* tile_rows[Rows];
    const double* factors[Rows];
    for (int r = 0; r < Rows; ++r) factors[r] = a[j + r] + k0;
    for (std::size_t t = 0; t < tiles; ++t) {
        for (int r = 0; r < Rows; ++r) tile_rows[r] = a[j + r] + first + t * width;
        update_tile<Vec, Rows, Vectors>(tile_rows, factors, packed + t * depth * width, depth);
    }
    for (int r = 0; r < Rows; ++r) {
        for (std::size_t c = first + tiles * width; c < last; ++c) {
            update_element(a[j + r] + c, a + k0, c, factors[r], depth);
        }
    }
}

// Step 3 for the trailing rows [k1, n), columns [k1, column_end), a block of
// columns at a time; `packed` holds depth x column_block entries.
template <class Vec, int Rows, int Vectors>
TAVREL_ALWAYS_INLINE void update_trailing(double* const* a, std::size_t n, std::size_t k0, std::size_t k1,
                                          std::size_t column_end, double* packed) noexcept {
    constexpr std::size_t width = Vectors * (sizeof(Vec) / sizeof(double));
    static_assert(column_block % width == 0);
    const std::size_t depth = k1 - k0;
    for (std::size_t first = k1; first < column_end; first += column_block) {
        const std::size_t last = std::min(column_end, first + column_block);
        const std::size_t tiles = (last - first) / width;
        // The panel's pivot rows over this block, tile after tile, k within
        // a tile: the kernel reads them in one sweep.
        for (std::size_t t = 0; t < tiles; ++t) {
            for (std::size_t k = 0; k < depth; ++k) {
                std::memcpy(packed + (t * depth + k) * width, a[k0 + k] + first + t * width, width * sizeof(double));
            }
        }
        std::size_t j = k1;
        for (; j + Rows <= n; j += Rows) update_rows<Vec, Rows, Vectors>(a, j, k0, k1, first, tiles, last, packed);
        for (; j < n; ++j) update_rows<Vec, 1, Vectors>(a, j, k0, k1, first, tiles, last, packed);
    }
}

void update_trailing_baseline(double* const* a, std::size_t n, std::size_t k0, std::size_t k1,
                              std::size_t column_end, double* packed) noexcept {
    update_trailing<two_doubles, 4, 2>(a, n, k0, k1, column_end, packed);
}

#ifdef TAVREL_HAVE_AVX2_PATH
// AVX2 alone: no FMA, so the product is rounded before the subtraction.
__attribute__((target("avx2"))) void update_trailing_avx2(double* const* a, std::size_t n, std::size_t k0,
                                                          std::size_t k1, std::size_t column_end,
                                                          double* packed) noexcept {
    update_trailing<four_doubles, 4, 2>(a, n, k0, k1, column_end, packed);
}
#endif

#ifdef TAVREL_HAVE_AVX512_PATH
// AVX-512F, without FMA likewise. Its 32 registers hold a tile of 8 rows by
// 16 columns (16 held, 2 pivot-row vectors, the factor): the fastest of the
// shapes tried (4x16, 6x16, 12x16, 4x32, 6x32) at n = 1000 and 2000.
__attribute__((target("avx512f"))) void update_trailing_avx512(double* const* a, std::size_t n, std::size_t k0,
                                                               std::size_t k1, std::size_t column_end,
                                                               double* packed) noexcept {
    update_trailing<eight_doubles, 8, 2>(a, n, k0, k1, column_end, packed);
}
#endif

using TrailingUpdate = void (*)(double* const*, std::size_t, std::size_t, std::size_t, std::size_t, double*) noexcept;

// Panels narrower than this are eliminated column by column.
constexpr std::size_t narrowest_split_panel = 32;

// Steps k0 .. k1-1 on rows k0 .. n-1 and columns k0 .. column_end-1: columns
// right of column_end keep waiting for the steps (the enclosing level's
// steps 2 and 3 give them). A wide panel is itself eliminated panel by panel,
// a quarter of its width at a time, with the tiled update bounded to its own
// columns; a narrow one column by column.
// a: row starts, n of them, exchanged in place; b, shape (n,).
Status eliminate_columns(double** a, double* b, std::size_t n, std::size_t k0, std::size_t k1,
                         std::size_t column_end, std::size_t panel_width, TrailingUpdate update_trailing_rows,
                         double* packed, double threshold) {
    const RowTable rows{a};
    for (std::size_t p0 = k0; p0 < k1; p0 += panel_width) {
        const std::size_t p1 = std::min(k1, p0 + panel_width);
        // 1. The panel. Column k, rows k .. n-1, has had every update of the
        // steps before k: earlier panels through step 3, this one below.
        if (panel_width >= narrowest_split_panel) {
            Status panel =
                eliminate_columns(a, b, n, p0, p1, p1, panel_width / 4, update_trailing_rows, packed, threshold);
            if (!panel.ok()) return panel;
        } else {
            for (std::size_t k = p0; k < p1; ++k) {
                if (!place_pivot(rows, b, k, n, threshold)) return singular_near(k);
                const double* pivot_row = a[k];
                for (std::size_t j = k + 1; j < n; ++j) {
                    double* row = a[j];
                    const double factor = row[k] / pivot_row[k];
                    row[k] = factor;
                    detail::subtract_scaled_row(row + k + 1, pivot_row + k + 1, factor, p1 - k - 1);
                    b[j] = b[j] - factor * b[k];
                }
            }
        }
        if (p1 == column_end) continue;
        // 2. The panel's rows right of the panel, a block of columns at a
        // time so that the panel rows' part stays in the cache while each
        // row reads the ones above it.
        for (std::size_t first = p1; first < column_end; first += column_block) {
            const std::size_t count = std::min(column_end - first, column_block);
            for (std::size_t i = p0 + 1; i < p1; ++i) {
                for (std::size_t k = p0; k < i; ++k) {
                    detail::subtract_scaled_row(a[i] + first, a[k] + first, a[i][k], count);
                }
            }
        }
        // 3. The trailing matrix.
        update_trailing_rows(a, n, p0, p1, column_end, packed);
    }
    return Status{};
}

// The widest trailing kernel this processor has.
detail::TileKernel widest_tile_kernel() noexcept {
    using detail::TileKernel;
    for (TileKernel kernel : {TileKernel::avx512, TileKernel::avx2}) {
        if (detail::tile_kernel_available(kernel)) return kernel;
    }
    return TileKernel::baseline;
}

// a: row starts, n of them, exchanged in place; b, shape (n,). The kernel
// must be one the processor has.
Result<std::vector<double>> eliminate_blocked(double** a, double* b, std::size_t n, std::size_t panel_width,
                                              detail::TileKernel kernel) {
    TrailingUpdate update_trailing_rows = &update_trailing_baseline;
#ifdef TAVREL_HAVE_AVX2_PATH
    if (kernel == detail::TileKernel::avx2) update_trailing_rows = &update_trailing_avx2;
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
    if (kernel == detail::TileKernel::avx512) update_trailing_rows = &update_trailing_avx512;
#endif
    panel_width = std::max<std::size_t>(panel_width, 1);
    std::vector<double> packed(panel_width * column_block);
    const double threshold = smallest_pivot(RowTable{a}, n);
    Status eliminated =
        eliminate_columns(a, b, n, 0, n, n, panel_width, update_trailing_rows, packed.data(), threshold);
    if (!eliminated.ok()) return Message{std::move(eliminated.error())};
    return substitute_back(RowTable{a}, b, n);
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

Result<std::vector<double>> solve_linear_system_blocked(LinearSystem system, std::size_t panel_width,
                                                        TileKernel kernel) {
    const std::size_t n = system.size();
    if (n == 0) return std::vector<double>{};
    std::vector<double*> starts(n);
    for (std::size_t i = 0; i < n; ++i) starts[i] = system.row(i);
    return eliminate_blocked(starts.data(), &system.rhs(0), n, panel_width, kernel);
}

bool tile_kernel_available(TileKernel kernel) noexcept {
    switch (kernel) {
        case TileKernel::baseline: return true;
#ifdef TAVREL_HAVE_AVX2_PATH
        case TileKernel::avx2: return cpu_has_avx2();
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
        case TileKernel::avx512: return cpu_has_avx512f();
#endif
        default: return false;
    }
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
    if (n < blocked_from) return eliminate_and_substitute(RowArrays{a}, b.data(), n);
    // The rows stay where they are; the table of their starts is exchanged.
    std::vector<double*> starts(n);
    for (std::size_t i = 0; i < n; ++i) starts[i] = a[i].data();
    return eliminate_blocked(starts.data(), b.data(), n, default_panel_width, widest_tile_kernel());
}

Result<std::vector<double>> solve_linear_system_gaussian(LinearSystem system) {
    const std::size_t n = system.n_;
    std::vector<double*> starts(n);
    for (std::size_t i = 0; i < n; ++i) starts[i] = system.row(i);
    if (n < blocked_from) return eliminate_and_substitute(RowTable{starts.data()}, system.rhs_.data(), n);
    return eliminate_blocked(starts.data(), system.rhs_.data(), n, default_panel_width, widest_tile_kernel());
}

}  // namespace tavrel
