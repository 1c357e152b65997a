// Dense square linear systems: Gaussian elimination with partial pivoting and
// back substitution, shared by the cores that end in a linear system.
//
// The order of operations is fixed (one factor per row, the row update from
// the pivot column on, back substitution in ascending column order), so every
// caller gets the same solution to the bit on every machine.
#pragma once

#include <cstddef>
#include <vector>

#include "core_error.hpp"

namespace tavrel {

// A square system A w = b held in one block, row-major, A and b side by side.
// The cores build their systems here: one allocation for any n, and rows that
// the blocked elimination walks with a fixed stride.
class LinearSystem {
public:
    // n x n zeros and a zero right-hand side. Throws std::bad_alloc when the
    // block cannot be had, and for more than 2^32 entries without asking.
    explicit LinearSystem(std::size_t n);

    std::size_t size() const noexcept { return n_; }
    double* row(std::size_t i) noexcept { return entries_.data() + i * n_; }
    const double* row(std::size_t i) const noexcept { return entries_.data() + i * n_; }
    double& rhs(std::size_t i) noexcept { return rhs_[i]; }
    double rhs(std::size_t i) const noexcept { return rhs_[i]; }

private:
    friend Result<std::vector<double>> solve_linear_system_gaussian(LinearSystem system);
    std::size_t n_;
    std::vector<double> entries_;  // shape (n, n)
    std::vector<double> rhs_;      // shape (n,)
};

// a: n rows, each with at least n entries; b, shape (n,). Both are consumed.
// Returns w, shape (n,), or "Singular matrix near pivot {k}" when a pivot
// after partial pivoting is below 1e-12 in magnitude (k zero-based); for a
// matrix whose largest entry m is below 1, below 1e-12 m instead (and never
// below the smallest normal number, so a zero pivot always fails). NaN and
// infinities are not checked: they propagate into w.
Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a, std::vector<double> b);

// The same solve, to the same bits, on a system held in one block.
Result<std::vector<double>> solve_linear_system_gaussian(LinearSystem system);

namespace detail {

// a[j][c] -= pivot_row[c] * factor for c in [0, count): the elimination's
// row update, two columns at a time where SSE2 is there. Every element takes
// one multiplication and one subtraction in that order, as in the scalar loop
// (no fused multiply-add), so the result is the same to the bit.
void subtract_scaled_row(double* row, const double* pivot_row, double factor, std::size_t count) noexcept;

// The scalar twin, kept for the tests.
void subtract_scaled_row_scalar(double* row, const double* pivot_row, double factor, std::size_t count) noexcept;

// The trailing-matrix kernels of the blocked elimination: SSE2 everywhere,
// AVX2 and AVX-512F where the processor has them.
enum class TileKernel { baseline, avx2, avx512 };
bool tile_kernel_available(TileKernel kernel) noexcept;

// The blocked elimination at any order, with a chosen panel width and
// kernel; the public solve takes it only for larger systems. The same bits
// as the row-by-row elimination, which the tests hold it to.
Result<std::vector<double>> solve_linear_system_blocked(LinearSystem system, std::size_t panel_width,
                                                        TileKernel kernel);

}  // namespace detail

}  // namespace tavrel
