// The dense solver against a plain transcription of the elimination kept
// here, bit for bit (the row-by-row path, the blocked path at every panel
// width and with each trailing kernel), and the pivoting and singularity
// cases by hand.
#include "core/dense_solver.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using tavrel::LinearSystem;
using tavrel::solve_linear_system_gaussian;
using Matrix = std::vector<std::vector<double>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The pivot threshold: 1e-12 for a matrix with an entry of magnitude 1 or
// more, else 1e-12 times its largest magnitude, but at least the smallest
// normal number. NaN entries do not count.
double reference_threshold(const Matrix& a, std::size_t n) {
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < n; ++c) largest = std::fmax(largest, std::fabs(a[i][c]));
    }
    return largest >= 1.0 ? 1e-12 : std::fmax(1e-12 * largest, std::numeric_limits<double>::min());
}

// The reference: the elimination written as plainly as possible, scalar,
// rows exchanged by value. Returns the solution or the failure text.
std::pair<std::vector<double>, std::string> reference_solve(Matrix a, std::vector<double> b) {
    const std::size_t n = b.size();
    const double threshold = reference_threshold(a, n);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        }
        if (p != k) {
            std::swap(a[k], a[p]);
            std::swap(b[k], b[p]);
        }
        if (std::fabs(a[k][k]) < threshold) return {{}, "Singular matrix near pivot " + std::to_string(k)};
        for (std::size_t j = k + 1; j < n; ++j) {
            const double factor = a[j][k] / a[k][k];
            for (std::size_t c = k; c < n; ++c) a[j][c] = a[j][c] - a[k][c] * factor;
            b[j] = b[j] - factor * b[k];
        }
    }
    std::vector<double> w(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t c = i + 1; c < n; ++c) s = s - a[i][c] * w[c];
        w[i] = s / a[i][i];
    }
    return {w, ""};
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

LinearSystem as_block(const Matrix& a, const std::vector<double>& b) {
    LinearSystem system(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        for (std::size_t c = 0; c < b.size(); ++c) system.row(i)[c] = a[i][c];
        system.rhs(i) = b[i];
    }
    return system;
}

// Both forms of the library's solve give the reference's outcome, to the bit.
void expect_reference_outcome(const Matrix& a, const std::vector<double>& b, const std::string& label) {
    const auto [expected, expected_error] = reference_solve(a, b);
    auto check = [&](tavrel::Result<std::vector<double>> got, const char* form) {
        if (!expected_error.empty()) {
            ASSERT_FALSE(got.ok()) << label << " " << form;
            EXPECT_EQ(got.error(), expected_error) << label << " " << form;
            return;
        }
        ASSERT_TRUE(got.ok()) << label << " " << form << ": " << got.error();
        ASSERT_EQ(got.value().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(same_bits(got.value()[i], expected[i]))
                << label << " " << form << " w[" << i << "] " << got.value()[i] << " vs " << expected[i];
        }
    };
    check(solve_linear_system_gaussian(a, b), "rows");
    check(solve_linear_system_gaussian(as_block(a, b)), "block");
}

enum class Kind { uniform, small_integers, tiny_column, with_nan, wide_range, with_infinity, repeated_row };

std::pair<Matrix, std::vector<double>> random_system(std::mt19937_64& rng, std::size_t n, Kind kind) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);  // many ties and singular systems
    std::uniform_int_distribution<int> exponent(-30, 30);
    Matrix a(n, std::vector<double>(n));
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (double& v : a[i]) {
            v = kind == Kind::small_integers ? small(rng)
                : kind == Kind::wide_range   ? std::ldexp(uniform(rng), exponent(rng))
                                             : uniform(rng);
        }
        b[i] = uniform(rng);
    }
    if (n > 0 && kind == Kind::tiny_column) {
        // Pivots around the threshold, on either side of it.
        const std::size_t column = rng() % n;
        const double scale = (rng() % 2 == 0) ? 1e-13 : 2e-12;
        for (auto& row : a) row[column] *= scale;
    }
    if (n > 0 && kind == Kind::with_nan) a[rng() % n][rng() % n] = nan;
    if (n > 0 && kind == Kind::with_infinity) a[rng() % n][rng() % n] = -std::numeric_limits<double>::infinity();
    if (n > 1 && kind == Kind::repeated_row) {
        // A copy of a row takes the same updates as its original until one
        // of them is the pivot, then becomes exact zeros: singular at a late
        // step, often past the first panels.
        const std::size_t original = rng() % n;
        a[(original + 1 + rng() % (n - 1)) % n] = a[original];
    }
    return {a, b};
}

constexpr Kind all_kinds[] = {Kind::uniform,    Kind::small_integers, Kind::tiny_column, Kind::with_nan,
                              Kind::wide_range, Kind::with_infinity,  Kind::repeated_row};

TEST(DenseSolver, MatchesThePlainEliminationBitForBit) {
    std::mt19937_64 rng(20240611);
    int solved = 0, singular = 0;
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 64, 97}) {
        for (Kind kind : all_kinds) {
            for (int round = 0; round < 6; ++round) {
                auto [a, b] = random_system(rng, n, kind);
                expect_reference_outcome(a, b, "n=" + std::to_string(n) + " kind=" +
                                                   std::to_string(static_cast<int>(kind)) + " round " +
                                                   std::to_string(round));
                (reference_solve(a, b).second.empty() ? solved : singular)++;
            }
        }
    }
    // The seeds reach both outcomes often.
    EXPECT_GT(solved, 100);
    EXPECT_GT(singular, 30);
}

// The blocked elimination, at panel widths that leave every kind of edge
// (width 1, widths that do not divide n, a panel wider than the matrix) and
// with each trailing kernel the processor has, against the reference. The
// tiles are 4 rows by 4 or 8 columns (SSE2, AVX2) and 8 rows by 16 columns
// (AVX-512F), so the orders cover full tiles and every leftover row and
// column count.
TEST(DenseSolver, BlockedEliminationMatchesThePlainEliminationBitForBit) {
    using tavrel::detail::TileKernel;
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 40; ++n) sizes.push_back(n);
    for (std::size_t n : {63, 64, 65, 95, 96, 97, 129, 200, 255, 256, 257, 300}) sizes.push_back(n);
    std::mt19937_64 rng(20251215);
    int solved = 0, singular = 0;
    for (std::size_t n : sizes) {
        for (Kind kind : all_kinds) {
            auto [a, b] = random_system(rng, n, kind);
            const auto [expected, expected_error] = reference_solve(a, b);
            (expected_error.empty() ? solved : singular)++;
            for (std::size_t panel_width : {1, 3, 16, 64}) {
                for (TileKernel kernel : {TileKernel::baseline, TileKernel::avx2, TileKernel::avx512}) {
                    if (!tavrel::detail::tile_kernel_available(kernel)) continue;
                    const std::string label = "n=" + std::to_string(n) + " kind=" +
                                              std::to_string(static_cast<int>(kind)) + " panel " +
                                              std::to_string(panel_width) + " kernel " +
                                              std::to_string(static_cast<int>(kernel));
                    auto got = tavrel::detail::solve_linear_system_blocked(as_block(a, b), panel_width, kernel);
                    if (!expected_error.empty()) {
                        ASSERT_FALSE(got.ok()) << label;
                        ASSERT_EQ(got.error(), expected_error) << label;
                        continue;
                    }
                    ASSERT_TRUE(got.ok()) << label << ": " << got.error();
                    ASSERT_EQ(got.value().size(), n) << label;
                    for (std::size_t i = 0; i < n; ++i) {
                        ASSERT_TRUE(same_bits(got.value()[i], expected[i]))
                            << label << " w[" << i << "] " << got.value()[i] << " vs " << expected[i];
                    }
                }
            }
        }
    }
    EXPECT_GT(solved, 150);
    EXPECT_GT(singular, 60);
}

// The public solve takes the blocked path for larger systems: both forms, at
// orders around the switch and a few large ones.
TEST(DenseSolver, LargeSystemsMatchThePlainEliminationBitForBit) {
    std::mt19937_64 rng(4099);
    for (std::size_t n : {95, 96, 97, 150, 333, 700}) {
        for (Kind kind : {Kind::uniform, Kind::tiny_column, Kind::with_nan, Kind::repeated_row}) {
            if (n == 700 && kind != Kind::uniform && kind != Kind::repeated_row) continue;
            auto [a, b] = random_system(rng, n, kind);
            expect_reference_outcome(a, b, "n=" + std::to_string(n) + " kind=" + std::to_string(static_cast<int>(kind)));
        }
    }
}

TEST(DenseSolver, RowUpdateEqualsItsScalarTwin) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1e3, 1e3);
    for (std::size_t count = 0; count < 40; ++count) {
        for (std::size_t offset = 0; offset < 3; ++offset) {
            std::vector<double> row(count + offset), pivot(count + offset);
            for (double& v : row) v = uniform(rng);
            for (double& v : pivot) v = uniform(rng);
            if (count > 2) pivot[offset + 1] = nan;
            if (count > 3) row[offset + 2] = std::numeric_limits<double>::infinity();
            const double factor = uniform(rng) / 7.0;
            std::vector<double> simd = row, scalar = row;
            tavrel::detail::subtract_scaled_row(simd.data() + offset, pivot.data() + offset, factor, count);
            tavrel::detail::subtract_scaled_row_scalar(scalar.data() + offset, pivot.data() + offset, factor, count);
            for (std::size_t c = 0; c < row.size(); ++c) ASSERT_TRUE(same_bits(simd[c], scalar[c])) << count;
        }
    }
}

struct HandCase {
    const char* label;
    Matrix a;
    std::vector<double> b;
    std::vector<double> w;  // expected solution, or empty with `error`
    const char* error;
};

TEST(DenseSolver, HandCases) {
    const HandCase cases[] = {
        {"empty system", {}, {}, {}, nullptr},
        // Rows exchanged at k = 0.
        {"exchange", {{0, 1}, {1, 0}}, {2, 3}, {3, 2}, nullptr},
        // Row 1 pivots at k = 0; the other row becomes [0, 0].
        {"dependent rows", {{1, 2}, {2, 4}}, {1, 1}, {}, "Singular matrix near pivot 1"},
        // With an entry of 1 or more the test is strictly below 1e-12.
        {"below threshold", {{1, 0}, {0, 1e-13}}, {1, 1}, {}, "Singular matrix near pivot 1"},
        {"at threshold", {{1, 0}, {0, 1e-12}}, {1, 1}, {1, 1e12}, nullptr},
        // Below that the threshold is 1e-12 times the largest entry.
        {"small matrix", {{1e-13}}, {1}, {1e13}, nullptr},
        {"below scaled threshold", {{0.5, 0}, {0, 0.25e-12}}, {1, 1}, {}, "Singular matrix near pivot 1"},
        {"at scaled threshold", {{0.5, 0}, {0, 0.5e-12}}, {1, 1}, {2, 2e12}, nullptr},
        {"zero matrix", {{0, 0}, {0, 0}}, {1, 1}, {}, "Singular matrix near pivot 0"},
        {"subnormal pivot", {{0x1p-1000, 0}, {0, 0x1p-1030}}, {1, 1}, {}, "Singular matrix near pivot 1"},
        // NaN never wins the pivot search and a NaN pivot passes the test:
        // the NaN spreads through the factor into w.
        {"NaN below the pivot", {{1, 0}, {nan, 1}}, {1, 1}, {nan, nan}, nullptr},
        {"NaN pivot", {{nan, 1}, {1, 1}}, {1, 1}, {nan, nan}, nullptr},
        // Larger rows than n are allowed; only the first n entries are read.
        {"rows longer than n", {{2, 0, 99}, {0, 4, 99}}, {2, 8}, {1, 2}, nullptr},
    };
    for (const HandCase& c : cases) {
        auto got = solve_linear_system_gaussian(c.a, c.b);
        if (c.error != nullptr) {
            ASSERT_FALSE(got.ok()) << c.label;
            EXPECT_EQ(got.error(), c.error) << c.label;
            continue;
        }
        ASSERT_TRUE(got.ok()) << c.label << ": " << got.error();
        ASSERT_EQ(got.value().size(), c.w.size()) << c.label;
        for (std::size_t i = 0; i < c.w.size(); ++i) EXPECT_TRUE(same_bits(got.value()[i], c.w[i])) << c.label;
    }
}

// Scaling a system by a power of two scales nothing but the exponents: a
// matrix with entries below 1 is refused exactly where its copy scaled up
// to entries of order 1 is, and solved to the same bits times the scale.
// (At entries of 1 and more the threshold stays absolute, so a scaled-up
// copy may be refused where the original is not; see the hand cases.)
TEST(DenseSolver, SmallMatricesAreJudgedAsTheirScaledUpCopies) {
    std::mt19937_64 rng(1303);
    int solved = 0;
    for (std::size_t n : {1, 2, 3, 5, 8, 17, 100}) {
        for (Kind kind : {Kind::uniform, Kind::small_integers, Kind::tiny_column, Kind::repeated_row}) {
            auto [a, b] = random_system(rng, n, kind);
            for (auto& row : a) {
                for (double& v : row) v = std::ldexp(v, -3);  // largest entry in [1/16, 1/4)
            }
            const auto [expected, expected_error] = reference_solve(a, b);
            solved += expected_error.empty();
            for (int shift : {10, 43, 200, 900}) {
                Matrix scaled = a;
                for (auto& row : scaled) {
                    for (double& v : row) v = std::ldexp(v, -shift);
                }
                const std::string label = "n=" + std::to_string(n) + " kind=" +
                                          std::to_string(static_cast<int>(kind)) + " shift " + std::to_string(shift);
                auto got = solve_linear_system_gaussian(scaled, b);
                if (!expected_error.empty()) {
                    ASSERT_FALSE(got.ok()) << label;
                    EXPECT_EQ(got.error(), expected_error) << label;
                    continue;
                }
                ASSERT_TRUE(got.ok()) << label << ": " << got.error();
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(same_bits(got.value()[i], std::ldexp(expected[i], shift))) << label << " w[" << i << "]";
                }
            }
        }
    }
    EXPECT_GT(solved, 10);
}

TEST(DenseSolver, TiedMagnitudesKeepTheEarlierRow) {
    // |1| and |-1| tie at k = 0: no exchange, so row 0 is the pivot row and
    // the second row becomes [0, 1] with b = 2 + 1. Exchanging would give the
    // same w here, so the residue of the elimination tells: with row 0 kept,
    // w = [1, 3] exactly.
    auto tied = solve_linear_system_gaussian({{1, 0}, {-1, 1}}, {1, 2});
    ASSERT_TRUE(tied.ok());
    EXPECT_EQ(tied.value(), (std::vector<double>{1, 3}));
    // A tie decided the other way gives different bits on this system: the
    // reference (ties kept) and the library agree on it.
    expect_reference_outcome({{0.1, 0.3, 0.7}, {-0.1, 0.7, 0.3}, {0.1, 0.2, 0.9}}, {1, 2, 3}, "tie with residues");
}

TEST(DenseSolver, SizesBeyondAnyMemoryAreRefusedAsOutOfMemory) {
    EXPECT_THROW(LinearSystem(std::size_t{1} << 33), std::bad_alloc);
    EXPECT_THROW(LinearSystem(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
}

}  // namespace
