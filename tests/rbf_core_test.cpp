// RBFCore: kernel names, construction, the fit's checks and system, direct
// evaluation (batch to the bit equal to single), and the Gaussian recurrence
// on uniform grids.
#include "core/rbf_core.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/dense_solver.hpp"
#include "core/fixed_math.hpp"

namespace tavrel {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const std::string unknown_tail = "'. Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear";
constexpr RBFKernel all_kernels[] = {RBFKernel::gaussian, RBFKernel::multiquadric, RBFKernel::inverse_multiquadric,
                                     RBFKernel::thin_plate_spline, RBFKernel::linear};

RBFCore make(RBFKernel kernel, double epsilon = 1.0) {
    Result<RBFCore> core = RBFCore::create(kernel, epsilon);
    EXPECT_TRUE(core.ok());
    return std::move(core.value());
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> random_values(std::size_t n, double low, double high, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> dist(low, high);
    std::vector<double> v(n);
    for (double& x : v) x = dist(engine);
    return v;
}

// count random queries in [low, high] with, at the places `at`, the given
// centre (a query on it) then NaN, inf, -inf and 1e308.
std::vector<double> queries_with_edges(std::size_t count, double low, double high, unsigned seed, double centre,
                                       const std::size_t (&at)[5]) {
    std::vector<double> xs = random_values(count, low, high, seed);
    const double edges[5] = {centre, nan, inf, -inf, 1e308};
    for (std::size_t k = 0; k < 5; ++k) xs[at[k]] = edges[k];
    return xs;
}

// count centres at first + j h exactly as computed in floating point, with
// h = (first + spacing) - first: the grids the batch recurrence takes.
std::vector<double> exact_grid(std::size_t count, double first, double spacing) {
    const double h = (first + spacing) - first;
    std::vector<double> x(count);
    for (std::size_t j = 0; j < count; ++j) x[j] = first + static_cast<double>(j) * h;
    return x;
}

struct KernelText {
    const char* text;
    RBFKernel kernel;
};

TEST(RBFKernelNames, AcceptedFormsTrimmedAndLowerCased) {
    const KernelText cases[] = {
        {"gaussian", RBFKernel::gaussian},
        {"Gaussian", RBFKernel::gaussian},
        {" gaussian ", RBFKernel::gaussian},
        {"\t\n\xC2\xA0GAUSSIAN\xE3\x80\x80", RBFKernel::gaussian},  // NBSP before, ideographic space after
        {"MultiQuadric", RBFKernel::multiquadric},
        {"inverse multiquadric", RBFKernel::inverse_multiquadric},
        {"INVERSE_MULTIQUADRIC", RBFKernel::inverse_multiquadric},
        {"THIN PLATE SPLINE", RBFKernel::thin_plate_spline},
        {"  Thin Plate Spline  ", RBFKernel::thin_plate_spline},
        {"thin_plate_spline", RBFKernel::thin_plate_spline},
        {"linear", RBFKernel::linear},
    };
    for (const KernelText& c : cases) {
        Result<RBFKernel> kernel = parse_rbf_kernel(c.text);
        ASSERT_TRUE(kernel.ok()) << c.text;
        EXPECT_EQ(kernel.value(), c.kernel) << c.text;
    }
}

TEST(RBFKernelNames, RefusedFormsQuoteTheTrimmedLowerCasedText) {
    const std::pair<const char*, const char*> cases[] = {
        {" Cubic ", "cubic"},
        {"thin-plate-spline", "thin-plate-spline"},
        {"inverse  multiquadric", "inverse  multiquadric"},
        {"", ""},
        {"gauss ian", "gauss ian"},
        {"\xC4\xB0NVERSE", "i\xCC\x87nverse"},        // U+0130 lower-cases to i + U+0307
        {"\xCE\x9B\xCE\x99\xCE\x9D", "\xCE\xBB\xCE\xB9\xCE\xBD"},  // Greek capitals
        {"\xE2\x80\x8Bgaussian", "\xE2\x80\x8Bgaussian"},  // zero width space is not white space
        {"gaussian\xFF", "gaussian\xFF"},                // invalid UTF-8 kept
    };
    for (const auto& [text, reported] : cases) {
        Result<RBFKernel> kernel = parse_rbf_kernel(text);
        ASSERT_FALSE(kernel.ok()) << text;
        EXPECT_EQ(kernel.error(), std::string("Unknown kernel type '") + reported + unknown_tail);
    }
}

TEST(RBFKernelNames, IdsAndCanonicalNames) {
    EXPECT_EQ(rbf_kernel_from_id(0), RBFKernel::gaussian);
    EXPECT_EQ(rbf_kernel_from_id(4), RBFKernel::linear);
    EXPECT_FALSE(rbf_kernel_from_id(5).has_value());
    EXPECT_FALSE(rbf_kernel_from_id(0xFFFFFFFFu).has_value());
    EXPECT_STREQ(rbf_kernel_name(RBFKernel::inverse_multiquadric), "inverse_multiquadric");
    EXPECT_STREQ(rbf_kernel_name(RBFKernel::thin_plate_spline), "thin_plate_spline");
}

TEST(RBFCoreCreate, EpsilonMustBePositive) {
    for (double epsilon : {0.0, -0.0, -1.0, -inf}) {
        Result<RBFCore> core = RBFCore::create(RBFKernel::gaussian, epsilon);
        ASSERT_FALSE(core.ok());
        EXPECT_EQ(core.error(), "epsilon must be positive");
    }
    for (double epsilon : {nan, inf, 1e-300, 0.5}) EXPECT_TRUE(RBFCore::create(RBFKernel::gaussian, epsilon).ok());
    const RBFCore core = make(RBFKernel::linear, 0.5);
    EXPECT_FALSE(core.fitted());
    EXPECT_EQ(core.center_count(), 0u);
    EXPECT_EQ(core.epsilon(), 0.5);
}

TEST(RBFCoreFit, FailuresInOrderAndNothingChanged) {
    RBFCore core = make(RBFKernel::linear);
    const std::vector<double> x = {0.0, 1.0}, y = {1.0, 3.0};
    ASSERT_TRUE(core.fit(x, y).ok());
    const std::vector<double> weights(core.weights().begin(), core.weights().end());

    struct Case {
        std::vector<double> x, y;
        std::string message;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {{}, {}, "x and y cannot be empty"},
        {{0, nan, 2}, {0, 1, 2}, "x values must not be NaN"},
        {{0, 1, 0}, {0, 1, 2}, "x values must be distinct"},
        {{0, 1, 1}, {0, 1, 2}, "x values must be distinct"},
        {{5}, {1}, "Singular matrix near pivot 0"},  // phi(0) = 0 for the linear kernel
    };
    for (const Case& c : cases) {
        Status status = core.fit(c.x, c.y);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.message);
        ASSERT_TRUE(core.fitted());
        EXPECT_EQ(std::vector<double>(core.weights().begin(), core.weights().end()), weights);
        EXPECT_EQ(core.center_count(), 2u);
    }
}

TEST(RBFCoreFit, NearlyCoincidentCentresReachThePivotTest) {
    // Two Gaussian centres 1e-9 apart: the rows differ by about 1e-18.
    RBFCore core = make(RBFKernel::gaussian);
    Status status = core.fit(std::vector<double>{0.0, 1e-9}, std::vector<double>{1.0, 2.0});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Singular matrix near pivot 1");
    EXPECT_FALSE(core.fitted());
    EXPECT_TRUE(core.evaluate_single(0.0).error().starts_with("Interpolator not fitted."));
}

TEST(RBFCoreFit, TwoPointsLinearKernel) {
    // A = [[0, 1], [1, 0]] so w = [3, 1]; s(2) = 3 * 2 + 1 * 1.
    RBFCore core = make(RBFKernel::linear, 0.5);
    ASSERT_TRUE(core.fit(std::vector<double>{0, 1}, std::vector<double>{1, 3}).ok());
    EXPECT_EQ(std::vector<double>(core.weights().begin(), core.weights().end()), (std::vector<double>{3, 1}));
    EXPECT_EQ(core.evaluate_single(0.5).value(), 2.0);
    EXPECT_EQ(core.evaluate_single(2.0).value(), 7.0);
}

TEST(RBFCoreFit, OnePointWithTheScaledKernels) {
    for (RBFKernel kernel : {RBFKernel::gaussian, RBFKernel::multiquadric, RBFKernel::inverse_multiquadric}) {
        RBFCore core = make(kernel, 2.0);
        ASSERT_TRUE(core.fit(std::vector<double>{1.5}, std::vector<double>{4.0}).ok());
        EXPECT_EQ(core.weights()[0], 4.0);
        EXPECT_EQ(core.evaluate_single(1.5).value(), 4.0);
    }
    RBFCore gaussian = make(RBFKernel::gaussian, 2.0);
    ASSERT_TRUE(gaussian.fit(std::vector<double>{0.0}, std::vector<double>{4.0}).ok());
    EXPECT_EQ(gaussian.evaluate_single(0.5).value(), 4.0 * fixed::exp((-4.0 * 0.5) * 0.5));
}

TEST(RBFCoreFit, UnsortedCentresKeepTheirOrderAndReproduceTheData) {
    const std::vector<double> x = {2, 0, 1, -1.5, 3.25};
    const std::vector<double> y = {1, -2, 0.5, 4, 3};
    for (RBFKernel kernel : all_kernels) {
        RBFCore core = make(kernel, 0.8);
        ASSERT_TRUE(core.fit(x, y).ok());
        EXPECT_EQ(std::vector<double>(core.x_values().begin(), core.x_values().end()), x);
        EXPECT_FALSE(core.is_uniform());
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(core.evaluate_single(x[i]).value(), y[i], 1e-10);
    }
}

TEST(RBFCoreFit, GaussianBlockGivesTheRowSolversBits) {
    const std::vector<double> x = random_values(12, -3, 3, 7);
    const std::vector<double> y = random_values(12, -1, 1, 8);
    const double epsilon = 3.0;
    RBFCore core = make(RBFKernel::gaussian, epsilon);
    ASSERT_TRUE(core.fit(x, y).ok());
    const double e2 = epsilon * epsilon;
    std::vector<std::vector<double>> a(x.size(), std::vector<double>(x.size(), 0.0));
    for (std::size_t i = 0; i < x.size(); ++i) {
        a[i][i] = 1.0;
        for (std::size_t j = i + 1; j < x.size(); ++j) {
            const double d = x[i] - x[j];
            a[i][j] = a[j][i] = fixed::exp(-d * (e2 * d));
        }
    }
    Result<std::vector<double>> w = solve_linear_system_gaussian(std::move(a), y);
    ASSERT_TRUE(w.ok());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(same_bits(core.weights()[i], w.value()[i])) << i;
}

TEST(RBFCoreFit, UniformGridOnlyInTheGivenIncreasingOrder) {
    RBFCore core = make(RBFKernel::gaussian);
    ASSERT_TRUE(core.fit(std::vector<double>{0, 0.5, 1, 1.5}, std::vector<double>{1, 2, 3, 4}).ok());
    EXPECT_TRUE(core.is_uniform());
    EXPECT_EQ(core.spacing(), 0.5);
    ASSERT_TRUE(core.fit(std::vector<double>{2, 1, 0}, std::vector<double>{1, 2, 3}).ok());
    EXPECT_FALSE(core.is_uniform());
    ASSERT_TRUE(core.fit(std::vector<double>{0, 1}, std::vector<double>{1, 2}).ok());
    EXPECT_FALSE(core.is_uniform());
}

TEST(RBFCoreFit, NonFiniteDataAndEpsilonDoNotEndTheProcess) {
    for (double epsilon : {nan, inf}) {
        for (RBFKernel kernel : all_kernels) {
            RBFCore core = make(kernel, epsilon);
            (void)core.fit(std::vector<double>{0, 1, 2, 3}, std::vector<double>{1, 2, 3, 4});
        }
    }
    RBFCore core = make(RBFKernel::multiquadric);
    ASSERT_TRUE(core.fit(std::vector<double>{0, 1, 2}, std::vector<double>{1, nan, inf}).ok());
    EXPECT_TRUE(std::isnan(core.evaluate_single(0.5).value()));
    RBFCore infinite_x = make(RBFKernel::linear);
    (void)infinite_x.fit(std::vector<double>{-inf, 0, inf}, std::vector<double>{1, 2, 3});
}

TEST(RBFCoreFillMany, LengthsBeforeTheFittedFlag) {
    RBFCore core = make(RBFKernel::gaussian);
    std::vector<double> xs(3), out(2), none;
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(core.fill_many(none, none).error(), "Interpolator not fitted. Call fit(x, y) first.");
    ASSERT_TRUE(core.fit(std::vector<double>{0, 1}, std::vector<double>{1, 2}).ok());
    EXPECT_TRUE(core.fill_many(none, none).ok());
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");
}

TEST(RBFCoreFillMany, DirectBatchMatchesSingleToTheBit) {
    const std::vector<double> x = random_values(13, -5, 5, 11);
    const std::vector<double> y = random_values(13, -2, 2, 12);
    std::vector<double> xs = random_values(45, -8, 8, 13);
    xs[3] = x[5];  // a query on a centre (thin plate spline: the 0 term)
    xs[10] = nan;
    xs[20] = inf;
    xs[30] = -inf;
    xs[40] = 1e308;
    for (RBFKernel kernel : all_kernels) {
        RBFCore core = make(kernel, 1.5);
        ASSERT_TRUE(core.fit(x, y).ok());
        for (std::size_t m : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{45}}) {
            std::vector<double> out(m), twin(m);
            const std::span<const double> queries(xs.data(), m);
            ASSERT_TRUE(core.fill_many(queries, out).ok());
            detail::fill_rbf_direct_scalar(kernel, 1.5, core.x_values(), core.weights(), queries, twin);
            for (std::size_t q = 0; q < m; ++q) {
                EXPECT_TRUE(same_bits(out[q], core.evaluate_single(xs[q]).value())) << int(kernel) << " " << q;
                EXPECT_TRUE(same_bits(out[q], twin[q]));
            }
        }
    }
}

// Each SIMD path of the direct sums the processor has, against the scalar
// twin, for every kernel: queries among and far beyond the centres, on a
// centre, not finite, in batches of every length up to past two groups of
// sixteen (ragged tails), with weights all finite or holding an infinity or
// a NaN (then no Gaussian term may be skipped). Paths the processor lacks
// are passed over.
TEST(RBFCoreFillMany, EveryDirectPathGivesTheScalarTwinsBits) {
    using detail::DirectPath;
    const std::vector<double> x = random_values(90, -60, 60, 61);
    const std::vector<double> xs = queries_with_edges(40, -80, 80, 62, x[4], {2, 9, 17, 25, 33});
    for (double odd_weight : {0.5, inf, nan}) {
        std::vector<double> w = random_values(x.size(), -2, 2, 63);
        w[11] = odd_weight;
        for (RBFKernel kernel : all_kernels) {
            for (double epsilon : {0.05, 1.5, 30.0}) {
                for (DirectPath path : {DirectPath::baseline, DirectPath::avx2, DirectPath::avx512}) {
                    if (!detail::direct_path_available(path)) continue;
                    for (std::size_t m = 0; m <= xs.size(); ++m) {
                        const std::span<const double> queries(xs.data(), m);
                        std::vector<double> out(m), twin(m);
                        detail::fill_rbf_direct(path, kernel, epsilon, x, w, queries, out);
                        detail::fill_rbf_direct_scalar(kernel, epsilon, x, w, queries, twin);
                        for (std::size_t q = 0; q < m; ++q) {
                            // Which NaN comes out may depend on the order of
                            // operands, which the compiler may swap.
                            ASSERT_TRUE(same_bits(out[q], twin[q]) || (std::isnan(out[q]) && std::isnan(twin[q])))
                                << "path " << int(path) << ", kernel " << int(kernel) << ", epsilon " << epsilon
                                << ", weight " << odd_weight << ", m " << m << ", query " << xs[q];
                        }
                    }
                }
            }
        }
    }
}

// On an exact grid the recurrence's products stray from the direct sum by
// rounding that grows with the walk, and the sum itself may cancel (at
// small epsilon h the weights are huge and of both signs), so the bound is
// relative to sum_j |w_j phi_j(x)|, the sum's own scale. A sweep of n up to
// 400 and epsilon h from 0.02 to 5 measured at most 4.3e-15 of it where the
// centres are exactly on the real grid (h a power of two), and up to 3.5e-13
// on grids like 0.1 j, whose centres are rounded off it by up to an ulp:
// the recurrence answers for the real grid.
TEST(RBFCoreFillMany, GaussianExactGridBatchAgreesWithDirectSummation) {
    for (const auto& [count, first, spacing, tolerance] :
         {std::tuple{10, 0.0, 1.0, 4e-15}, std::tuple{20, 0.0, 1.0, 4e-15}, std::tuple{60, -7.0, 0.25, 4e-15},
          std::tuple{40, 3.0, 0.1, 1e-13}}) {
        const std::vector<double> x = exact_grid(count, first, spacing);
        for (double epsilon_h : {0.05, 0.2, 1.0, 5.0}) {
            const double epsilon = epsilon_h / spacing;
            RBFCore core = make(RBFKernel::gaussian, epsilon);
            if (!core.fit(x, random_values(x.size(), -1, 1, 21)).ok()) continue;  // too ill-conditioned
            ASSERT_TRUE(core.uses_grid_recurrence());
            std::vector<double> xs = random_values(200, x.front() - 3 * spacing, x.back() + 3 * spacing, 22);
            xs.insert(xs.end(), {x.front(), x.back(), x[count / 2] + spacing / 2});
            std::vector<double> out(xs.size());
            ASSERT_TRUE(core.fill_many(xs, out).ok());
            for (std::size_t q = 0; q < xs.size(); ++q) {
                double magnitude = 0.0;
                for (std::size_t j = 0; j < x.size(); ++j) {
                    const double d = xs[q] - x[j];
                    magnitude += std::fabs(core.weights()[j] * std::exp(-epsilon * epsilon * d * d));
                }
                EXPECT_NEAR(out[q], core.evaluate_single(xs[q]).value(), tolerance * magnitude)
                    << "n " << count << ", epsilon h " << epsilon_h << ", query " << xs[q];
            }
        }
    }
}

// The Gaussian batch groups nearby queries and skips the centres whose
// terms underflow for the whole group; a skipped term must be one that
// would have left the sum as it was. Centres spread far beyond the
// Gaussian's reach, queries among and beyond them (some on centres, some not
// finite), and weights that are all finite or hold an infinity or a NaN
// (then w * 0 is NaN and nothing may be skipped).
TEST(RBFCoreFillMany, GaussianBatchSkipsOnlyTermsThatAddNothing) {
    const std::vector<double> x = random_values(300, -400, 400, 41);
    const std::vector<double> xs = queries_with_edges(1000, -500, 500, 42, x[3], {7, 100, 200, 300, 400});
    struct Case {
        double epsilon;
        double odd_weight;  // weight 17 becomes this
    };
    const Case cases[] = {{1.5, 0.25}, {0.01, 0.25}, {40.0, 0.25}, {1.5, inf}, {1.5, nan}, {1e200, 0.25}};
    for (const Case& c : cases) {
        std::vector<double> w = random_values(x.size(), -2, 2, 43);
        w[17] = c.odd_weight;
        RBFCore core = make(RBFKernel::gaussian, c.epsilon);
        ASSERT_TRUE(core.restore(CoreState{true, {x, w}, {}}).ok());
        std::vector<double> out(xs.size());
        ASSERT_TRUE(core.fill_many(xs, out).ok());
        for (std::size_t q = 0; q < xs.size(); ++q) {
            EXPECT_TRUE(same_bits(out[q], core.evaluate_single(xs[q]).value())) << c.epsilon << " " << xs[q];
        }
    }
}

// Centres that pass the uniform-grid test without lying on x[0] + j h (its
// tolerance is |h| 1e-10 + 2^-52) are summed directly, to the bits of the
// single calls. The recurrence, which puts them on the grid, answered -0.725
// for -0.757 at the moved centre of the first case and was off by 1.4e-3 in
// the second.
TEST(RBFCoreFillMany, GaussianNearlyUniformCentresAreSummedDirectly) {
    std::vector<double> moved = exact_grid(10, 0.0, 1e-15);
    moved[4] += 5e-17;
    std::vector<double> jittered = exact_grid(20, 0.0, 1.0);
    for (std::size_t j = 1; j < jittered.size(); j += 2) jittered[j] += 4.9e-11;
    for (const auto& [x, epsilon] : {std::pair{moved, 1e15}, std::pair{jittered, 0.2}}) {
        std::vector<double> y(x.size());
        for (std::size_t j = 0; j < y.size(); ++j) y[j] = std::sin(static_cast<double>(j));
        RBFCore core = make(RBFKernel::gaussian, epsilon);
        ASSERT_TRUE(core.fit(x, y).ok());
        ASSERT_TRUE(core.is_uniform());
        EXPECT_FALSE(core.uses_grid_recurrence());
        std::vector<double> xs = x;
        for (std::size_t j = 0; j + 1 < x.size(); ++j) xs.push_back((x[j] + x[j + 1]) / 2);
        std::vector<double> out(xs.size());
        ASSERT_TRUE(core.fill_many(xs, out).ok());
        for (std::size_t q = 0; q < xs.size(); ++q) {
            EXPECT_TRUE(same_bits(out[q], core.evaluate_single(xs[q]).value())) << "epsilon " << epsilon << ", " << q;
        }
        // The data back at the centres, as far as the conditioning allows
        // (epsilon h = 0.2 leaves about eight digits).
        for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(out[j], y[j], 1e-7) << "epsilon " << epsilon;
    }
}

TEST(RBFCoreFillMany, GaussianUniformFarAndNonFiniteQueries) {
    std::vector<double> x(50), y = random_values(50, -1, 1, 31);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.1 * static_cast<double>(i);
    RBFCore core = make(RBFKernel::gaussian, 3.0);
    ASSERT_TRUE(core.fit(x, y).ok());
    ASSERT_TRUE(core.uses_grid_recurrence());
    const std::vector<double> xs = {1e6, -1e6, 1e308, -1e308, inf, -inf, 50.0, -40.0};
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.fill_many(xs, out).ok());
    for (double v : out) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_LT(std::fabs(v), 1e-100);
    }
    const std::vector<double> not_a_number = {nan};
    std::vector<double> one(1);
    ASSERT_TRUE(core.fill_many(not_a_number, one).ok());
    EXPECT_TRUE(std::isnan(one[0]));
}

TEST(RBFCoreFillMany, GaussianUniformWithAHugeEpsilonStaysFinite) {
    // 2 eps^2 h overflows: the ratios are not used then.
    RBFCore core = make(RBFKernel::gaussian, 1e154);
    ASSERT_TRUE(core.fit(std::vector<double>{0, 1, 2, 3}, std::vector<double>{1, 2, 3, 4}).ok());
    const std::vector<double> xs = {0.0, 0.1, 1.0, 2.9};
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.fill_many(xs, out).ok());
    EXPECT_EQ(out, (std::vector<double>{1, 0, 2, 0}));
}

// The batch walks four queries side by side where it can; each lane must
// give the bits of the same query walked alone (a batch of one), whatever
// its neighbours do: walks of different lengths, the ends, NaN and inf.
TEST(RBFCoreFillMany, GaussianUniformQueriesSideBySideGiveTheirOwnBits) {
    const std::vector<double> x = exact_grid(120, -1.0, 0.1);
    for (double epsilon : {3.0, 10.0, 60.0}) {
        RBFCore core = make(RBFKernel::gaussian, epsilon);
        ASSERT_TRUE(core.fit(x, random_values(x.size(), -1, 1, 51)).ok());
        ASSERT_TRUE(core.uses_grid_recurrence());
        std::vector<double> xs = random_values(37, -3.0, 14.0, 52);
        xs.insert(xs.begin() + 5, {nan, inf, -inf, -1.0, x.back(), 1e300, -1e-300});
        for (std::size_t count = 0; count <= xs.size(); ++count) {
            const std::span<const double> batch(xs.data(), count);
            std::vector<double> out(count);
            ASSERT_TRUE(core.fill_many(batch, out).ok());
            for (std::size_t i = 0; i < count; ++i) {
                double alone = 0.0;
                ASSERT_TRUE(core.fill_many(std::span<const double>(&xs[i], 1), std::span<double>(&alone, 1)).ok());
                // Which NaN comes out may depend on the order of operands.
                EXPECT_TRUE(same_bits(out[i], alone) || (std::isnan(out[i]) && std::isnan(alone)))
                    << "epsilon " << epsilon << ", query " << xs[i];
            }
        }
    }
}

// The recurrence as written, over every centre with no early stop: the
// core's batch must give exactly these bits.
double full_recurrence(const RBFCore& core, double v) {
    const auto x = core.x_values();
    const auto w = core.weights();
    const std::size_t n = x.size();
    const double h = core.spacing(), e = core.epsilon() * core.epsilon();
    const double c = e * (h * h), b = 2.0 * e * h, q = fixed::exp(-2.0 * c);
    const double k = std::round((v - x[0]) * (1.0 / h));
    const std::size_t m = !(k > 0.0) ? 0 : k >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(k);
    const double d = v - x[m];
    const double g = fixed::exp((-d) * (e * d));
    double sum = w[m] * g;
    if (m + 1 < n) {
        double rho = fixed::exp(b * d - c), g_r = rho * g;
        sum = sum + w[m + 1] * g_r;
        for (std::size_t j = m + 2; j < n; ++j) {
            rho = rho * q;
            g_r = g_r * rho;
            sum = w[j] * g_r + sum;
        }
    }
    if (m > 0) {
        double rho = fixed::exp(-b * d - c), g_l = g;
        for (std::size_t j = m; j-- > 0;) {
            g_l = g_l * rho;
            rho = rho * q;
            sum = sum + w[j] * g_l;
        }
    }
    return sum;
}

TEST(RBFCoreFillMany, GaussianUniformStopsEarlyWithTheFullRecurrencesBits) {
    for (const auto& [count, spacing, epsilon] : {std::tuple{200, 0.1, 3.0}, std::tuple{60, 1.0, 0.5},
                                                  std::tuple{300, 0.01, 40.0}}) {
        const std::vector<double> x = exact_grid(count, -2.0, spacing);
        RBFCore core = make(RBFKernel::gaussian, epsilon);
        ASSERT_TRUE(core.fit(x, random_values(x.size(), -1, 1, 41)).ok());
        ASSERT_TRUE(core.uses_grid_recurrence());
        const std::vector<double> xs = random_values(500, x.front() - 3.0, x.back() + 3.0, 42);
        std::vector<double> out(xs.size());
        ASSERT_TRUE(core.fill_many(xs, out).ok());
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_bits(out[i], full_recurrence(core, xs[i]))) << xs[i];
    }
}

// ---- derivatives and integrals ----------------------------------------------

// The fixture of the closed-form checks: three centres and weights restored
// as they are (no solve), so the expectations depend on nothing but the
// kernels.
const std::vector<double> calculus_centres = {-1.5, 0.25, 2.0};
const std::vector<double> calculus_weights = {0.75, -1.25, 0.5};
constexpr double calculus_epsilon = 1.5;

RBFCore restored(RBFKernel kernel, std::vector<double> centres, std::vector<double> weights, double epsilon = 1.0) {
    RBFCore core = make(kernel, epsilon);
    EXPECT_TRUE(core.restore(CoreState{true, {std::move(centres), std::move(weights)}, {}}).ok());
    return core;
}

// expected from mpmath at 50 digits (the kernels' derivatives and
// antiderivatives, erf and erfc for the Gaussian); scale = sum |w_i term_i|,
// to which the tolerance of 16 ulps is relative: the rounding of t - x_i
// alone moves a Gaussian term by |eps^2 r^2| ulps.
struct DerivativeCase {
    RBFKernel kernel;
    std::size_t order;
    double t, expected, scale;
};

struct IntegralCase {
    RBFKernel kernel;
    double a, b, expected, scale;
};

constexpr double ulp = 0x1p-52;

TEST(RBFCoreDerivative, ClosedFormsAgainstHighPrecision) {
    const DerivativeCase cases[] = {
        {RBFKernel::gaussian, 1, -3.0, 0.032044183479225631482, 0.032},
        {RBFKernel::gaussian, 2, -3.0, 0.19493544231513077201, 0.195},
        {RBFKernel::gaussian, 1, 0.25, -0.0020027657546164419221, 0.01},
        {RBFKernel::gaussian, 2, 0.25, 5.6981367137176897095, 5.7},
        {RBFKernel::gaussian, 1, 0.8, 1.6720569726011814814, 1.67},
        {RBFKernel::gaussian, 2, 0.8, -0.54540618996774852204, 1.51},
        {RBFKernel::gaussian, 1, 4.5, -4.393962792117756544e-6, 4.39e-6},
        {RBFKernel::gaussian, 2, 4.5, 0.000047674496294047377235, 4.77e-5},
        {RBFKernel::multiquadric, 1, -3.0, 0.06529614599302872983, 3.61},
        {RBFKernel::multiquadric, 2, -3.0, 0.092825799922685532211, 0.138},
        {RBFKernel::multiquadric, 1, 0.25, 0.35043290059836302165, 1.75},
        {RBFKernel::multiquadric, 2, 0.25, -2.6856105763038459214, 2.94},
        {RBFKernel::multiquadric, 1, 0.8, -0.76831133548765181038, 2.93},
        {RBFKernel::multiquadric, 2, 0.8, -1.125614514991072881, 1.46},
        {RBFKernel::multiquadric, 1, 4.5, -0.0095537057691679548889, 3.7},
        {RBFKernel::multiquadric, 2, 4.5, 0.011050247134503956663, 0.032},
        {RBFKernel::inverse_multiquadric, 1, -3.0, 0.10839329126359358806, 0.257},
        {RBFKernel::inverse_multiquadric, 2, -3.0, 0.13233814167513959094, 0.218},
        {RBFKernel::inverse_multiquadric, 1, 0.25, -0.044411298293653927496, 0.222},
        {RBFKernel::inverse_multiquadric, 2, 0.25, 3.0180357397692159134, 3.02},
        {RBFKernel::inverse_multiquadric, 1, 0.8, 0.78086620696581868624, 0.948},
        {RBFKernel::inverse_multiquadric, 2, 0.8, -0.046578691182890541541, 0.508},
        {RBFKernel::inverse_multiquadric, 1, 4.5, -0.017262702017252018468, 0.106},
        {RBFKernel::inverse_multiquadric, 2, 4.5, 0.018938503922067311316, 0.0593},
        {RBFKernel::thin_plate_spline, 1, -3.0, 1.05458578986200297, 26.2},
        {RBFKernel::thin_plate_spline, 2, -3.0, -0.72900191625776834548, 12.7},
        {RBFKernel::thin_plate_spline, 1, 0.25, 0.92716381444349485049, 4.64},
        {RBFKernel::thin_plate_spline, 1, 0.8, 3.9142764820123415198, 5.55},
        {RBFKernel::thin_plate_spline, 2, 0.8, 2.9262777430856615499, 7.44},
        {RBFKernel::thin_plate_spline, 1, 4.5, 3.4805478590394246427, 44.9},
        {RBFKernel::thin_plate_spline, 2, 4.5, -0.013367521624576087135, 14.7},
    };
    for (const DerivativeCase& c : cases) {
        const RBFCore core = restored(c.kernel, calculus_centres, calculus_weights, calculus_epsilon);
        Result<double> got = core.derivative_single(c.t, c.order);
        ASSERT_TRUE(got.ok());
        EXPECT_NEAR(got.value(), c.expected, 16 * ulp * c.scale)
            << rbf_kernel_name(c.kernel) << " order " << c.order << " at " << c.t;
    }
}

TEST(RBFCoreIntegral, ClosedFormsAgainstHighPrecision) {
    // Long spans, a span of 2^-30 far from every centre (Gauss-Legendre for
    // the Gaussian), spans in the Gaussian's tails (erfc), across centres.
    const IntegralCase cases[] = {
        {RBFKernel::gaussian, -4.0, 5.0, -5.0452160608971188086e-8, 2.95},
        {RBFKernel::gaussian, 0.5, 0.5000000009313226, -1.0084001391038807268e-9, 1.01e-9},
        {RBFKernel::gaussian, 3.0, 3.0625, 0.0028632711738176435606, 0.00286},
        {RBFKernel::gaussian, -0.75, 0.25, -0.66406398740906876091, 0.763},
        {RBFKernel::gaussian, 6.0, 9.0, 6.357123367756917792e-18, 6.36e-18},
        {RBFKernel::gaussian, -2.0, 1.0, -0.62636684826857967727, 2.16},
        {RBFKernel::gaussian, -7.0, -6.5, 1.2303624221958155986e-26, 1.23e-26},
        {RBFKernel::multiquadric, -4.0, 5.0, 5.9984443066855585168, 87.3},
        {RBFKernel::multiquadric, 0.5, 0.5000000009313226, 2.1120671974645955074e-9, 4.6e-9},
        {RBFKernel::multiquadric, 3.0, 3.0625, 0.044435884555890515108, 0.715},
        {RBFKernel::multiquadric, -0.75, 0.25, 1.7380558813833844661, 4.99},
        {RBFKernel::multiquadric, 6.0, 9.0, 1.971087371543944536, 83.9},
        {RBFKernel::multiquadric, -2.0, 1.0, 3.5393853380956035871, 17.3},
        {RBFKernel::multiquadric, -7.0, -6.5, -0.32458771532938264653, 12.9},
        {RBFKernel::inverse_multiquadric, -4.0, 5.0, -0.140833681577565172, 8.55},
        {RBFKernel::inverse_multiquadric, 0.5, 0.5000000009313226, -6.8002512133702151881e-10, 1.5e-9},
        {RBFKernel::inverse_multiquadric, 3.0, 3.0625, 0.0055794519603933092578, 0.042},
        {RBFKernel::inverse_multiquadric, -0.75, 0.25, -0.48885513858357636052, 1.5},
        {RBFKernel::inverse_multiquadric, 6.0, 9.0, 0.0044569171546244191678, 0.701},
        {RBFKernel::inverse_multiquadric, -2.0, 1.0, -0.61985920197776525104, 4.21},
        {RBFKernel::inverse_multiquadric, -7.0, -6.5, 0.0069913857462761617807, 0.126},
        {RBFKernel::thin_plate_spline, -4.0, 5.0, 73.537099951050218662, 254.0},
        {RBFKernel::thin_plate_spline, 0.5, 0.5000000009313226, 2.4623182011361282373e-9, 2.46e-9},
        {RBFKernel::thin_plate_spline, 3.0, 3.0625, 0.83711338912200300797, 2.07},
        {RBFKernel::thin_plate_spline, -0.75, 0.25, 2.6564219922116637988, 2.66},
        {RBFKernel::thin_plate_spline, 6.0, 9.0, 87.376728414967265919, 888.0},
        {RBFKernel::thin_plate_spline, -2.0, 1.0, 11.374682957364117888, 15.7},
        {RBFKernel::thin_plate_spline, -7.0, -6.5, -0.93819864896511217352, 118.0},
    };
    for (const IntegralCase& c : cases) {
        const RBFCore core = restored(c.kernel, calculus_centres, calculus_weights, calculus_epsilon);
        Result<double> got = core.integral_single(c.a, c.b);
        ASSERT_TRUE(got.ok());
        EXPECT_NEAR(got.value(), c.expected, 16 * ulp * c.scale)
            << rbf_kernel_name(c.kernel) << " from " << c.a << " to " << c.b;
    }
}

TEST(RBFCoreDerivative, LinearKernelExactlyWithTheRightHandSlopeAtCentres) {
    // s(t) = 3 |t| + |t - 1|, the fit of (0, 1), (1, 3): slopes -4, 2, 4 on
    // the three pieces; a centre takes the slope on its right.
    RBFCore core = make(RBFKernel::linear);
    ASSERT_TRUE(core.fit(std::vector<double>{0.0, 1.0}, std::vector<double>{1.0, 3.0}).ok());
    const std::pair<double, double> slopes[] = {{-1.0, -4.0}, {-0.0, 2.0}, {0.0, 2.0},  {0.5, 2.0},
                                                {1.0, 4.0},   {2.0, 4.0},  {inf, 4.0}, {-inf, -4.0}};
    for (const auto& [t, slope] : slopes) {
        EXPECT_EQ(core.derivative_single(t, 1).value(), slope) << t;
        EXPECT_EQ(core.derivative_single(t, 2).value(), 0.0) << t;
    }
    EXPECT_TRUE(std::isnan(core.derivative_single(nan, 1).value()));
    EXPECT_TRUE(std::isnan(core.derivative_single(nan, 2).value()));
    // Integrals of the pieces, exact in binary: 3 t^2 / 2 + ... by hand.
    const std::tuple<double, double, double> integrals[] = {
        {0.0, 1.0, 2.0}, {0.0, 2.0, 7.0}, {-1.0, 0.5, 3.75}, {1.0, 1.0, 0.0}, {2.0, 0.0, -7.0}, {0.25, 0.75, 1.0}};
    for (const auto& [a, b, expected] : integrals) {
        EXPECT_EQ(core.integral_single(a, b).value(), expected) << a << " " << b;
    }
}

TEST(RBFCoreDerivative, ThinPlateSplineAtACentre) {
    // phi' = d (2 ln|d| + 1) is continuous, 0 at the centre; phi'' = 2 ln|d| + 3
    // falls to -inf there: the sum's second derivative is -inf times the
    // sign of that centre's weight, unless the weight is 0.
    const RBFCore core = restored(RBFKernel::thin_plate_spline, {0.0, 2.0}, {1.0, -0.5});
    const double other_first = -0.5 * (-2.0 * (2.0 * fixed::log(2.0) + 1.0));
    EXPECT_EQ(core.derivative_single(0.0, 1).value(), other_first);
    EXPECT_EQ(core.derivative_single(0.0, 2).value(), -inf);
    EXPECT_EQ(core.derivative_single(2.0, 2).value(), inf);
    const RBFCore silent = restored(RBFKernel::thin_plate_spline, {0.0, 2.0}, {0.0, 1.0});
    EXPECT_EQ(silent.derivative_single(0.0, 2).value(), 2.0 * fixed::log(2.0) + 3.0);
    std::vector<double> out(3);
    ASSERT_TRUE(core.fill_derivative_many(std::vector<double>{0.0, 2.0, 1.0}, 2, out).ok());
    EXPECT_EQ(out[0], -inf);
    EXPECT_EQ(out[1], inf);
    EXPECT_TRUE(std::isfinite(out[2]));
}

TEST(RBFCoreDerivative, OrderZeroIsTheValueAndOrdersAboveTwoAreRefused) {
    for (RBFKernel kernel : all_kernels) {
        RBFCore core = make(kernel, 3.0);
        const std::vector<double> x = exact_grid(12, -1.0, 0.25);
        ASSERT_TRUE(core.fit(x, random_values(x.size(), -1, 1, 5)).ok());
        const std::vector<double> xs = queries_with_edges(40, -3.0, 3.0, 6, x[3], {0, 7, 13, 21, 33});
        std::vector<double> values(xs.size()), zeroth(xs.size());
        ASSERT_TRUE(core.fill_many(xs, values).ok());
        ASSERT_TRUE(core.fill_derivative_many(xs, 0, zeroth).ok());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_TRUE(same_bits(zeroth[i], values[i]));
            EXPECT_TRUE(same_bits(core.derivative_single(xs[i], 0).value(), core.evaluate_single(xs[i]).value()));
        }
        for (std::size_t order : {std::size_t{3}, std::size_t{50}, std::size_t{1000000000}, SIZE_MAX}) {
            const std::string message =
                "RBF derivatives are available for orders 0, 1 and 2, got " + std::to_string(order);
            Result<double> single = core.derivative_single(1.0, order);
            ASSERT_FALSE(single.ok());
            EXPECT_EQ(single.error(), message);
            std::vector<double> out(xs.size(), 7.0);
            Status many = core.fill_derivative_many(xs, order, out);
            ASSERT_FALSE(many.ok());
            EXPECT_EQ(many.error(), message);
            EXPECT_EQ(out, std::vector<double>(xs.size(), 7.0));
        }
    }
}

TEST(RBFCoreDerivative, ChecksInOrderAndNothingWrittenOnFailure) {
    const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    const RBFCore unfitted = make(RBFKernel::gaussian);
    std::vector<double> out(2, 7.0);
    EXPECT_EQ(unfitted.derivative_single(1.0, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.derivative_single(1.0, 3).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(std::vector<double>{1.0, 2.0}, 5, out).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(std::vector<double>{1.0}, 1, out).error(),
              "input and output must have the same length (1 vs 2)");
    EXPECT_EQ(unfitted.integral_single(0.0, 1.0).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_integral_many(0.0, std::vector<double>{1.0, 2.0}, out).error(), not_fitted);
    EXPECT_EQ(out, std::vector<double>(2, 7.0));

    const RBFCore core = restored(RBFKernel::gaussian, calculus_centres, calculus_weights);
    for (const auto& [a, b] : {std::pair{nan, 1.0}, std::pair{0.0, inf}, std::pair{-inf, 0.0}}) {
        EXPECT_EQ(core.integral_single(a, b).error(), "integration limits must be finite");
    }
    EXPECT_EQ(core.fill_integral_many(0.0, std::vector<double>{1.0, nan}, out).error(),
              "integration limits must be finite");
    EXPECT_EQ(core.fill_integral_many(inf, std::vector<double>{1.0, 2.0}, out).error(),
              "integration limits must be finite");
    EXPECT_EQ(out, std::vector<double>(2, 7.0));
}

TEST(RBFCoreDerivative, EveryPathGivesTheScalarTwinsBits) {
    const std::vector<double> x = random_values(37, -4.0, 4.0, 11);
    const std::vector<double> w = random_values(37, -2.0, 2.0, 12);
    // 103 queries: every block width and a tail; a centre, NaN, +-inf, 1e308.
    const std::vector<double> xs = queries_with_edges(103, -6.0, 6.0, 13, x[5], {3, 17, 40, 66, 101});
    for (RBFKernel kernel : all_kernels) {
        // At 6 the Gaussian groups skip far centres; at 1e13 and 1e150 its
        // terms underflow where their factor lifts them back.
        for (double epsilon : {0.8, 6.0, 1e13, 1e150, 1e-170, 1e160}) {
            for (int order : {1, 2}) {
                std::vector<double> twin(xs.size());
                detail::fill_rbf_derivative_scalar(kernel, order, epsilon, x, w, xs, twin);
                for (auto path : {detail::DirectPath::baseline, detail::DirectPath::avx2, detail::DirectPath::avx512}) {
                    if (!detail::direct_path_available(path)) continue;
                    std::vector<double> out(xs.size());
                    detail::fill_rbf_derivative(path, kernel, order, epsilon, x, w, xs, out);
                    for (std::size_t i = 0; i < xs.size(); ++i) {
                        EXPECT_TRUE(same_bits(out[i], twin[i]))
                            << rbf_kernel_name(kernel) << " eps " << epsilon << " order " << order << " at " << xs[i];
                    }
                }
                const RBFCore core = restored(kernel, x, w, epsilon);
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    const double single = core.derivative_single(xs[i], static_cast<std::size_t>(order)).value();
                    EXPECT_TRUE(same_bits(single, twin[i]));
                }
            }
        }
    }
}

TEST(RBFCoreDerivative, GaussianTermsLiftedBackFromUnderflow) {
    // eps = 1e150 at eps t = 30: e^(-900) underflows, 2 eps^2 t e^(-900) does
    // not. expected from mpmath in 50 digits; t = 3e-149 is eps t = 30 to
    // within its rounding, which moves the result by 900 ulps at most.
    const RBFCore single = restored(RBFKernel::gaussian, {0.0}, {1.0}, 1e150);
    EXPECT_NEAR(single.derivative_single(3e-149, 1).value(), -8.1868632741936199115e-240, 0x1p-40 * 8.2e-240);
    EXPECT_NEAR(single.derivative_single(3e-149, 2).value(), 4.9093890100914408052e-88, 0x1p-40 * 4.9e-88);
    // Batches whose groups meet the lifted terms near the edge of reach.
    for (double epsilon : {1e13, 1e150}) {
        const RBFCore core = restored(RBFKernel::gaussian, {0.0, 50 / epsilon, 100 / epsilon}, {1.0, -2.0, 0.5},
                                      epsilon);
        std::vector<double> xs = random_values(500, -60 / epsilon, 160 / epsilon, 31);
        for (std::size_t order : {1, 2}) {
            std::vector<double> out(xs.size());
            ASSERT_TRUE(core.fill_derivative_many(xs, order, out).ok());
            for (std::size_t i = 0; i < xs.size(); ++i) {
                EXPECT_TRUE(same_bits(out[i], core.derivative_single(xs[i], order).value())) << xs[i];
            }
        }
    }
}

TEST(RBFCoreIntegral, BatchEqualsSingleAndReversedLimitsNegate) {
    const std::vector<double> x = random_values(23, -4.0, 4.0, 21);
    const std::vector<double> w = random_values(23, -2.0, 2.0, 22);
    std::vector<double> bs = random_values(60, -9.0, 9.0, 23);
    bs[4] = x[2];
    bs[9] = 1.5;  // a == b
    bs[30] = 1.5 + 0x1p-40;
    for (RBFKernel kernel : all_kernels) {
        const RBFCore core = restored(kernel, x, w, 1.3);
        std::vector<double> out(bs.size());
        ASSERT_TRUE(core.fill_integral_many(1.5, bs, out).ok());
        for (std::size_t i = 0; i < bs.size(); ++i) {
            const double single = core.integral_single(1.5, bs[i]).value();
            EXPECT_TRUE(same_bits(out[i], single)) << rbf_kernel_name(kernel) << " " << bs[i];
            if (bs[i] != 1.5) {
                EXPECT_TRUE(same_bits(core.integral_single(bs[i], 1.5).value(), -single));
            }
        }
        EXPECT_TRUE(same_bits(out[9], 0.0));
    }
}

TEST(RBFCoreIntegral, MultiquadricLanesGiveTheScalarBits) {
    // Spans inside, beside and across the centres, short and long, and
    // scales where eps t leaves the lanes' range (the scalar code takes
    // those four centres).
    const std::vector<double> x = random_values(41, -4.0, 4.0, 51);
    const std::vector<double> w = random_values(41, -2.0, 2.0, 52);
    const std::vector<double> limits = random_values(60, -7.0, 7.0, 53);
    for (RBFKernel kernel : {RBFKernel::multiquadric, RBFKernel::inverse_multiquadric}) {
        for (double epsilon : {1.7, 1e-9, 1e-40, 1e140, 3e160}) {
            for (std::size_t i = 0; i + 1 < limits.size(); ++i) {
                const double lo = std::min(limits[i], limits[i + 1]), hi = std::max(limits[i], limits[i + 1]);
                for (const double top : {hi, lo + 0x1p-30}) {
                    const double with = detail::integrate_rbf(true, kernel, epsilon, x, w, lo, top);
                    const double without = detail::integrate_rbf(false, kernel, epsilon, x, w, lo, top);
                    EXPECT_TRUE(same_bits(with, without)) << rbf_kernel_name(kernel) << " " << epsilon << " " << lo;
                }
            }
        }
    }
}

// expected from mpmath in 120 digits: the closed forms where eps t underflows
// or overflows, or v / u does, one centre at 0 of weight 1.
TEST(RBFCoreIntegral, ExtremeEpsilonKeepsItsDigits) {
    struct Case {
        RBFKernel kernel;
        double epsilon, a, b, expected;
    };
    const Case cases[] = {
        {RBFKernel::multiquadric, 1e-300, 2.9, 3.1, 0.20000000000000017764},
        {RBFKernel::multiquadric, 1e-300, 1e-300, 2e-300, 1.0000000000000000251e-300},
        {RBFKernel::multiquadric, 1.0, 10000000000.0, 10000000001.0, 10000000000.5},
        {RBFKernel::multiquadric, 1e+150, 3.0, 4.0, 3.4999999999999999329e+150},
        {RBFKernel::multiquadric, 1e+150, -2.0, 100000.0, 5.0000000019999999042e+159},
        {RBFKernel::multiquadric, 1e+200, 1.0, 1.0000000000009095, 9.0949470177334180069e+187},
        {RBFKernel::multiquadric, 1e-200, -1e+200, 1e+199, 1.2479599922515272322e+200},
        {RBFKernel::inverse_multiquadric, 1e-300, 2.9, 3.1, 0.20000000000000017764},
        {RBFKernel::inverse_multiquadric, 1e-300, 1e-300, 2e-300, 1.0000000000000000251e-300},
        {RBFKernel::inverse_multiquadric, 1.0, 10000000000.0, 10000000001.0, 9.9999999995e-11},
        {RBFKernel::inverse_multiquadric, 1e+150, 3.0, 4.0, 2.8768207245178093295e-151},
        {RBFKernel::inverse_multiquadric, 1e+150, -2.0, 100000.0, 7.0436789490486378301e-148},
        {RBFKernel::inverse_multiquadric, 1e+200, -1e+200, -1e+199, 2.3025850929940456262e-200},
        {RBFKernel::inverse_multiquadric, 1e+200, 1.0, 1.0000000000009095, 9.0949470177251467514e-213},
        {RBFKernel::inverse_multiquadric, 1e-200, -1e+200, 1e+199, 9.8120766591875057996e+199},
        {RBFKernel::inverse_multiquadric, 1e+160, 1e-10, 1e+300, 7.138013788281541574e-158},
        {RBFKernel::thin_plate_spline, 1.0, 1.055823171256538e-261, 2.295901414952804e+78, 7.2652537852901897635e+236},
        {RBFKernel::gaussian, 1e-200, -1e+200, -1e+199, 6.4715646852209066116e+199},
        {RBFKernel::gaussian, 1e-300, 0.5, 0.500000000001, 9.9997787827987849596e-13},
        {RBFKernel::gaussian, 2.0, 9.0, 10.0, 2.6951796918905505673e-143},
        {RBFKernel::gaussian, 0.5, 40.0, 41.0, 9.563922767284343383e-176},
        {RBFKernel::gaussian, 1e+150, -1e-150, 3e-150, 1.6330314810719482859e-150},
        {RBFKernel::gaussian, 1e+150, 2e-150, 2.5e-150, 3.7848828551092909277e-153},
    };
    for (const Case& c : cases) {
        const RBFCore core = restored(c.kernel, {0.0}, {1.0}, c.epsilon);
        const double got = core.integral_single(c.a, c.b).value();
        EXPECT_NEAR(got, c.expected, 8 * ulp * std::fabs(c.expected))
            << rbf_kernel_name(c.kernel) << " eps " << c.epsilon << " from " << c.a << " to " << c.b;
    }
    // A Gaussian span 26 to 27 widths from its centre and beyond, where erfc
    // and the integrand underflow but 1 / eps lifts the integral back into
    // range. The rounding of eps t moves these by x^2 ulps (x = eps t).
    const Case far_tails[] = {
        {RBFKernel::gaussian, 1e-239, 2.690548578989081e+240, 1.0754125071304421e+290, 7.5999525239114360966e-78},
        {RBFKernel::gaussian, 2.333069340601232e-152, 1.122548470108959e+153, 1.122548470108961e+153,
         2.6623511241505085917e-160},
        {RBFKernel::gaussian, 1e-300, 3e+301, 3.5e+301, 2.2728673822979656425e-93},
        {RBFKernel::gaussian, 1e+150, 1e+199, 1e+200, 0.0},  // eps t overflows
    };
    for (const Case& c : far_tails) {
        const RBFCore core = restored(c.kernel, {0.0}, {1.0}, c.epsilon);
        EXPECT_NEAR(core.integral_single(-c.b, -c.a).value(), c.expected, 1024 * ulp * c.expected) << c.a;
    }
}

}  // namespace
}  // namespace tavrel
