// LagrangeCore: the weights and their arithmetic order, the exact-node rule,
// the incremental update_y / add_point, failures that change nothing, and the
// batch kernels, which must give the scalar formula's bits for every query.
#include "core/lagrange_core.hpp"

#include "calculus_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using tavrel::BarycentricKernel;
using tavrel::LagrangeCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
const std::string weights_out_of_range =
    "x values too unevenly spaced: their barycentric weights differ by more than double precision can hold";

// Within `ulps` units in the last place of the larger magnitude.
testing::AssertionResult close_in_ulps(double a, double b, double ulps) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    if (std::fabs(a - b) <= ulps * std::numeric_limits<double>::epsilon() * scale) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << std::hexfloat << a << " vs " << b;
}

LagrangeCore fitted(std::vector<double> x, std::vector<double> y) { return fitted_core(LagrangeCore{}, std::move(x), std::move(y)); }

std::vector<double> copy(std::span<const double> values) { return {values.begin(), values.end()}; }

// Everything a core holds, to compare states bit for bit.
struct Snapshot {
    bool is_fitted;
    std::vector<double> x, y, weights, weighted;
};

Snapshot snapshot(const LagrangeCore& core) {
    return {core.fitted(), copy(core.x_values()), copy(core.y_values()), copy(core.weights()),
            copy(core.weighted_y())};
}

void expect_same_state(const Snapshot& actual, const Snapshot& expected) {
    EXPECT_EQ(actual.is_fitted, expected.is_fitted);
    EXPECT_TRUE(same_bits(actual.x, expected.x)) << "x_values";
    EXPECT_TRUE(same_bits(actual.y, expected.y)) << "y_values";
    EXPECT_TRUE(same_bits(actual.weights, expected.weights)) << "weights";
    EXPECT_TRUE(same_bits(actual.weighted, expected.weighted)) << "weighted_y";
}

// ---- references, written from the rules rather than from the code --------

// w_k = 1 / prod over j != k, ascending, of (x_k - x_j), from 1.0. The core
// computes each difference once per pair; the bits must be these.
std::vector<double> reference_weights(const std::vector<double>& x) {
    std::vector<double> w(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        double product = 1.0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (j != k) product = product * (x[k] - x[j]);
        }
        w[k] = 1.0 / product;
    }
    return w;
}

double reference_value(const std::vector<double>& x, const std::vector<double>& y, double t) {
    const std::vector<double> w = reference_weights(x);
    double numerator = 0.0, denominator = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = t - x[i];
        if (d == 0.0) return y[i];
        numerator = numerator + (w[i] * y[i]) / d;
        denominator = denominator + w[i] / d;
    }
    return numerator / denominator;
}

// Nodes of the second-kind Chebyshev points, shuffled: a well-conditioned
// set in no particular order.
std::vector<double> shuffled_chebyshev(std::size_t n, std::mt19937_64& rng) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = n == 1 ? 0.0 : std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    }
    std::shuffle(x.begin(), x.end(), rng);
    return x;
}

// ---- fit --------------------------------------------------------------------

TEST(LagrangeFit, WorkedExample) {
    // x = [0, 1, 2]: w_0 = 1 / ((0-1)(0-2)) = 1/2, w_1 = 1 / ((1-0)(1-2)) = -1,
    // w_2 = 1 / ((2-0)(2-1)) = 1/2; weighted y = [1/2, -3, 7/2]. All exact.
    const LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_TRUE(same_bits(core.weights(), std::vector<double>{0.5, -1.0, 0.5}));
    EXPECT_TRUE(same_bits(core.weighted_y(), std::vector<double>{0.5, -3.0, 3.5}));
    // The parabola through the points is 1 + x + x^2.
    for (double node : {0.0, 1.0, 2.0}) EXPECT_EQ(eval(core, node), 1 + node + node * node);
    EXPECT_NEAR(eval(core, 0.5), 1.75, 1e-15);
    EXPECT_NEAR(eval(core, 3.0), 13.0, 1e-14);  // extrapolated, no range check
}

TEST(LagrangeFit, WeightsTakeTheirFactorsInAscendingPartnerOrder) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    for (std::size_t n : {1u, 2u, 3u, 7u, 30u, 120u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = value(rng);
            y[i] = value(rng);
        }
        const LagrangeCore core = fitted(x, y);
        EXPECT_TRUE(same_bits(core.weights(), reference_weights(x))) << "n = " << n;
        EXPECT_TRUE(same_bits(core.x_values(), x)) << "kept in the order given";
        for (double t : {value(rng), value(rng), x[0]}) {
            EXPECT_EQ(bits(eval(core, t)), bits(reference_value(x, y, t))) << t;
        }
    }
}

TEST(LagrangeFit, FailuresChangeNothing) {
    struct Case {
        std::vector<double> x, y;
        std::string message;
    };
    std::vector<Case> cases = {
        {{0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
        {{}, {1}, "x and y must have the same length (0 vs 1)"},
        {{}, {}, "x and y cannot be empty"},
        // A repeated node has no weight (a zero factor): refused like
        // everywhere else in the library, -0 and 0 being one value.
        {{0, 1, 1, 2}, {1, 2, 3, 4}, "x values must be distinct"},
        {{0.0, 3.0, -0.0}, {1, 2, 3}, "x values must be distinct"},
        {{inf, 1, inf}, {1, 2, 3}, "x values must be distinct"},
        // Equally spaced: weights spanning about 2^2000, beyond any scale.
        {std::vector<double>(2000), std::vector<double>(2000), weights_out_of_range},
    };
    for (std::size_t i = 0; i < 2000; ++i) cases[cases.size() - 1].x[i] = static_cast<double>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LagrangeCore fresh;
        Status status = fresh.fit(c.x, c.y);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.message);
        EXPECT_FALSE(fresh.fitted());

        LagrangeCore core = fitted({0, 1, 3}, {2, 5, 1});
        const Snapshot before = snapshot(core);
        status = core.fit(c.x, c.y);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.message);
        expect_same_state(snapshot(core), before);
    }
}

// ---- evaluation --------------------------------------------------------------

TEST(LagrangeEvaluate, NodesComeBackExactlyWhateverTheWeights) {
    // Spacings that make the weights overflow (1e-200 apart) or underflow
    // (1e200 apart): the exact-node rule still returns each y.
    for (double h : {1e-200, 1e200, 1.0}) {
        std::vector<double> x, y;
        for (int i = 0; i < 5; ++i) {
            x.push_back(h * (i * i + 1));
            y.push_back(0.1 * i - 0.3);
        }
        const LagrangeCore core = fitted(x, y);
        std::vector<double> out(x.size());
        ASSERT_TRUE(core.fill_many(x, out).ok());
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(eval(core, x[i]), y[i]) << h;
            EXPECT_EQ(out[i], y[i]) << h;
        }
    }
}

TEST(LagrangeEvaluate, NonFiniteQueries) {
    const LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_TRUE(std::isnan(eval(core, inf)));  // both sums are zero
    EXPECT_TRUE(std::isnan(eval(core, -inf)));
    EXPECT_TRUE(std::isnan(eval(core, nan)));
    // A single point is a constant, also far away; -0.0 hits the node 0.0.
    const LagrangeCore one = fitted({0.0}, {4.0});
    EXPECT_EQ(eval(one, 1e300), 4.0);
    EXPECT_EQ(eval(one, -0.0), 4.0);
}

TEST(LagrangeEvaluate, NotFittedAndLengthChecks) {
    LagrangeCore core;
    std::vector<double> xs = {0.5, 1.5, 2.5}, out(2, -1.0), none;
    EXPECT_EQ(core.evaluate_single(0.5).error(), not_fitted);
    EXPECT_EQ(core.fill_many(none, none).error(), not_fitted);  // even with no queries
    EXPECT_EQ(core.fill_many(xs, out).error(), not_fitted);    // fitted flag before lengths

    core = fitted({0, 1}, {0, 1});
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(out, (std::vector<double>{-1.0, -1.0}));
    EXPECT_TRUE(core.fill_many(none, none).ok());
}

// ---- batch kernels ---------------------------------------------------------------

std::vector<BarycentricKernel> available_kernels() {
    std::vector<BarycentricKernel> kernels;
    for (auto kernel : {BarycentricKernel::scalar, BarycentricKernel::sse2, BarycentricKernel::avx2}) {
        if (tavrel::barycentric_kernel_available(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

std::vector<double> scalar_answers(const LagrangeCore& core, const std::vector<double>& xs) {
    std::vector<double> out;
    for (double t : xs) out.push_back(tavrel::barycentric_value(core.nodes(), t));
    return out;
}

// Queries that mix random points, every node (a hit in some lanes of a block
// and not in others), non-finite values and signed zeros.
std::vector<double> mixed_queries(const std::vector<double>& x, std::size_t m, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> uniform(-1.5, 1.5);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<double> xs(m);
    for (double& q : xs) {
        const int k = kind(rng);
        if (k < 4) {
            q = x[std::uniform_int_distribution<std::size_t>(0, x.size() - 1)(rng)];
        } else if (k == 4) {
            const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e300};
            q = specials[std::uniform_int_distribution<int>(0, 5)(rng)];
        } else {
            q = uniform(rng);
        }
    }
    return xs;
}

TEST(LagrangeKernels, EveryKernelGivesTheScalarBits) {
    const auto kernels = available_kernels();
    std::mt19937_64 rng(2024);
    std::normal_distribution<double> normal;
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 13u, 20u, 31u, 64u, 100u, 257u}) {
        std::vector<double> x = shuffled_chebyshev(n, rng), y(n);
        for (double& v : y) v = normal(rng);
        const LagrangeCore core = fitted(x, y);
        for (std::size_t m : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 15u, 16u, 17u, 33u, 200u}) {
            const std::vector<double> xs = mixed_queries(x, m, rng);
            const std::vector<double> expected = scalar_answers(core, xs);
            for (BarycentricKernel kernel : kernels) {
                SCOPED_TRACE(testing::Message() << "n = " << n << ", m = " << m << ", kernel "
                                                << static_cast<int>(kernel));
                std::vector<double> out(m, -7.0);
                tavrel::barycentric_fill(kernel, core.nodes(), xs, out);
                EXPECT_TRUE(same_bits(out, expected));
                // In place: the queries' own buffer receives the answers.
                std::vector<double> in_place = xs;
                tavrel::barycentric_fill(kernel, core.nodes(), in_place, in_place);
                EXPECT_TRUE(same_bits(in_place, expected));
            }
            std::vector<double> out(m);
            ASSERT_TRUE(core.fill_many(xs, out).ok());
            EXPECT_TRUE(same_bits(out, expected)) << "fill_many, n = " << n << ", m = " << m;
        }
    }
}

TEST(LagrangeKernels, ScaledWeightsGiveTheScalarBitsToo) {
    // Fits whose plain weights leave the range, so that the stored ones are
    // scaled: the kernels still run the scalar formula on them.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    for (const auto& [centre, half_width, n] : {std::tuple{1.5e108, 1e108, 9u}, std::tuple{1.5e-104, 1e-104, 9u},
                                              std::tuple{1.7e9, 43200.0, 72u}, std::tuple{0.0, 100.0, 200u}}) {
        std::vector<double> x = shuffled_chebyshev(n, rng), y(n);
        for (double& v : x) v = centre + half_width * v;
        for (double& v : y) v = normal(rng);
        const LagrangeCore core = fitted(x, y);
        ASSERT_FALSE(same_bits(core.weights(), reference_weights(x))) << "scaled";
        std::vector<double> xs = mixed_queries(x, 101, rng);
        for (double& q : xs) q = centre + half_width * q;  // the node hits become misses: add some back
        for (std::size_t i = 0; i < 20; ++i) xs[5 * i] = x[i % n];
        const std::vector<double> expected = scalar_answers(core, xs);
        for (BarycentricKernel kernel : available_kernels()) {
            std::vector<double> out(xs.size());
            tavrel::barycentric_fill(kernel, core.nodes(), xs, out);
            EXPECT_TRUE(same_bits(out, expected)) << "kernel " << static_cast<int>(kernel) << ", scale " << half_width;
        }
        for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(expected[5 * i], y[i % n]);
    }
}

TEST(LagrangeKernels, RepeatedNodesAndNonFiniteWeightsMatchToo) {
    // Node sets a fit refuses or scales, handed to the kernels as they are:
    // repeated nodes with different values (the first in stored order must
    // win in every lane), plain weights that overflow, infinite and NaN nodes.
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> data = {
        {{0.5, -0.25, 0.5, 1.0, -0.25, 0.75}, {1, 2, 3, 4, 5, 6}},
        {{0.0, 1e-160, 2e-160, 3e-160, 5e-160}, {1, -1, 2, -2, 3}},
        {{-inf, 0.0, 0.5, inf}, {1, 2, 3, 4}},
        {{0.0, nan, 0.5, 0.25}, {1, 2, 3, 4}},
        {{0.0, 0.5, 1.0}, {inf, nan, -inf}},
    };
    std::mt19937_64 rng(99);
    for (const auto& [x, y] : data) {
        const std::vector<double> weights = reference_weights(x);
        std::vector<double> weighted;
        for (std::size_t k = 0; k < x.size(); ++k) weighted.push_back(weights[k] * y[k]);
        const tavrel::BarycentricNodes nodes{x, y, weights, weighted};
        const std::vector<double> xs = mixed_queries(x, 203, rng);
        std::vector<double> expected;
        for (double t : xs) expected.push_back(tavrel::barycentric_value(nodes, t));
        for (BarycentricKernel kernel : available_kernels()) {
            std::vector<double> out(xs.size());
            tavrel::barycentric_fill(kernel, nodes, xs, out);
            EXPECT_TRUE(same_bits(out, expected)) << "kernel " << static_cast<int>(kernel);
        }
        if (x[0] == 0.5) {
            for (std::size_t i = 0; i < xs.size(); ++i) {
                if (xs[i] == 0.5) {
                    EXPECT_EQ(expected[i], 1.0);
                }
                if (xs[i] == -0.25) {
                    EXPECT_EQ(expected[i], 2.0);
                }
            }
        }
    }
}

// ---- update_y ----------------------------------------------------------------------

TEST(LagrangeUpdateY, NewValuesAtTheKeptWeights) {
    LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    const std::vector<double> weights = copy(core.weights());
    const double before = eval(core, 0.5);
    ASSERT_TRUE(core.update_y({2, 6, 14}).ok());
    EXPECT_TRUE(same_bits(core.weights(), weights));
    EXPECT_TRUE(same_bits(core.weighted_y(), std::vector<double>{1.0, -6.0, 7.0}));
    EXPECT_EQ(eval(core, 0.5), 2 * before);  // doubling is exact in every step
    EXPECT_EQ(eval(core, 1.0), 6.0);
}

TEST(LagrangeUpdateY, FailuresChangeNothing) {
    LagrangeCore unfitted;
    EXPECT_EQ(unfitted.update_y({1, 2}).error(), not_fitted);
    EXPECT_FALSE(unfitted.fitted());

    LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    const Snapshot before = snapshot(core);
    for (std::vector<double> y : {std::vector<double>{2, 6}, std::vector<double>{}, std::vector<double>{1, 2, 3, 4}}) {
        EXPECT_EQ(core.update_y(y).error(), "New y must have the same length as x");
        expect_same_state(snapshot(core), before);
    }
}

// ---- add_point ------------------------------------------------------------------------

TEST(LagrangeAddPoint, WorkedExample) {
    LagrangeCore core = fitted({0, 1, 2}, {1, 3, 7});
    ASSERT_TRUE(core.add_point(3, 13).ok());
    // Nodes 0..3: w = [-1/6, 1/2, -1/2, 1/6], up to the rounding of 1/6.
    const double expected[] = {-1.0 / 6, 0.5, -0.5, 1.0 / 6};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(close_in_ulps(core.weights()[i], expected[i], 2)) << i;
    EXPECT_EQ(core.x_values().back(), 3.0);
    // 13 = 1 + 3 + 9: still the parabola 1 + x + x^2, which is 21 at 4.
    EXPECT_NEAR(eval(core, 4.0), 21.0, 1e-13);
    EXPECT_EQ(eval(core, 3.0), 13.0);
}

TEST(LagrangeAddPoint, AgreesWithAFreshFitToAFewUlps) {
    // Chebyshev points in random order: the first ones fitted, the last six
    // added one by one, so that the enlarged set is as well conditioned as
    // a fresh fit's and the values can be compared tightly too.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const std::size_t fitted_count = 1 + trial % 11;
        const std::vector<double> x = shuffled_chebyshev(fitted_count + 6, rng);
        std::vector<double> y;
        for (std::size_t i = 0; i < x.size(); ++i) y.push_back(uniform(rng));
        LagrangeCore core = fitted({x.begin(), x.begin() + fitted_count}, {y.begin(), y.begin() + fitted_count});
        for (std::size_t i = fitted_count; i < x.size(); ++i) ASSERT_TRUE(core.add_point(x[i], y[i]).ok());

        const LagrangeCore fresh = fitted(x, y);
        EXPECT_TRUE(same_bits(core.x_values(), fresh.x_values()));
        EXPECT_TRUE(same_bits(core.y_values(), fresh.y_values()));
        // A weight takes one more rounding per point added, besides those of
        // the products it has in common with the fresh fit.
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(close_in_ulps(core.weights()[i], fresh.weights()[i], 16)) << trial << ", " << i;
        }
        for (int q = 0; q < 20; ++q) {
            const double t = uniform(rng) * 1.1;
            // Beyond [-1, 1] the polynomial grows, and its roundings with it.
            const double expected = eval(fresh, t);
            EXPECT_NEAR(eval(core, t), expected, 1e-13 * std::max(1.0, std::fabs(expected))) << t;
        }
    }
}

TEST(LagrangeAddPoint, DuplicatesAreRefusedWithinTwoToTheMinus52) {
    struct Case {
        double x_new;
        const char* message;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {1e-17, "x_new 0.00000000000000001 already exists"},
        {1.0, "x_new 1 already exists"},
        {0.0, "x_new 0 already exists"},
        {-0.0, "x_new -0 already exists"},
        {0x1p-53, "x_new 0.00000000000000011102230246251565 already exists"},
        {0x1p-52, nullptr},              // exactly 2^-52 from the node 0: the test is strict
        {1.0 + 0x1p-52, nullptr},        // exactly 2^-52 from the node 1
        {nan, nullptr},                  // never a duplicate
        {inf, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x_new);
        LagrangeCore core = fitted({0, 1}, {3, 4});
        const Snapshot before = snapshot(core);
        const Status status = core.add_point(c.x_new, 5.0);
        if (c.message == nullptr) {
            ASSERT_TRUE(status.ok()) << status.error();
            EXPECT_EQ(core.x_values().size(), 3u);
            EXPECT_EQ(eval(core, 0.0), 3.0);
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error(), c.message);
            expect_same_state(snapshot(core), before);
        }
    }
}

TEST(LagrangeAddPoint, NeedsAFit) {
    LagrangeCore core;
    EXPECT_EQ(core.add_point(1.0, 2.0).error(), not_fitted);
    EXPECT_FALSE(core.fitted());
    EXPECT_TRUE(core.x_values().empty());
}

TEST(LagrangeAddPoint, AFitReplacesAddedPoints) {
    LagrangeCore core = fitted({0, 1}, {0, 1});
    ASSERT_TRUE(core.add_point(2, 4).ok());
    ASSERT_TRUE(core.fit({5, 6}, {1, 1}).ok());
    EXPECT_EQ(core.x_values().size(), 2u);
    EXPECT_EQ(eval(core, 0.0), 1.0);
}

// p(x) = 1 + 2x - x^2 + x^3 / 2 through 0, 1, 2, 4 in a shuffled order, and
// the same through nodes scaled by 2^-300 and 2^300, whose weights leave the
// range and are kept in a power-of-two scale. By hand: the first three
// derivatives are 2 - 2x + 3x^2 / 2, 3x - 2 and 3, the integral from 0 to 3
// is 105/8 and from -1 to 2 is 39/8; in the scaled coordinate each order
// takes a factor 2^300 (or 2^-300) and the integral 2^-300 (or 2^300).
TEST(LagrangeCalculus, CubicByHandInEveryScale) {
    struct Case {
        double t;
        std::size_t order;
        double expected;
    };
    const std::vector<Case> cases = {
        {0.0, 1, 2.0},  {1.0, 1, 1.5}, {2.0, 1, 4.0}, {3.0, 1, 9.5}, {-1.0, 1, 5.5}, {4.0, 1, 18.0},
        {0.0, 2, -2.0}, {3.0, 2, 7.0}, {1.0, 2, 1.0}, {0.5, 3, 3.0}, {4.0, 3, 3.0},
    };
    for (const int e : {0, -300, 300}) {
        SCOPED_TRACE(testing::Message() << "scale 2^" << e);
        const double s = std::ldexp(1.0, e);
        const LagrangeCore core = fitted({2.0 * s, 0.0, 4.0 * s, 1.0 * s}, {5.0, 1.0, 25.0, 2.5});
        if (e != 0) {
            double largest = 0.0;
            for (const double w : core.weights()) largest = std::max(largest, std::fabs(w));
            // The plain weights are near 2^(-3e): the stored ones are scaled.
            ASSERT_LT(largest, 0x1p600);
            ASSERT_GT(largest, 0x1p-600);
        }
        for (const Case& c : cases) {
            const double expected = c.expected / std::pow(s, static_cast<double>(c.order));
            EXPECT_TRUE(close_in_ulps(derivative(core, c.t * s, c.order), expected, 64))
                << "order " << c.order << " at " << c.t;
        }
        EXPECT_TRUE(close_in_ulps(integral(core, 0.0, 3.0 * s), 105.0 / 8.0 * s, 16));
        EXPECT_TRUE(close_in_ulps(integral(core, -1.0 * s, 2.0 * s), 39.0 / 8.0 * s, 16));
        EXPECT_TRUE(same_bits(integral(core, 2.0 * s, -1.0 * s), -integral(core, -1.0 * s, 2.0 * s)));
        EXPECT_TRUE(same_bits(integral(core, s, s), 0.0));
    }
}

TEST(LagrangeCalculus, OrdersFromTheNodeCountOnAreZero) {
    const LagrangeCore core = fitted({0.0, 1.0, 2.0, 4.0}, {1.0, 2.5, 5.0, 25.0});
    for (const std::size_t order : {std::size_t{4}, std::size_t{5}, std::size_t{1000000000},
                                    std::numeric_limits<std::size_t>::max()}) {
        EXPECT_TRUE(same_bits(derivative(core, 0.5, order), 0.0));
        EXPECT_TRUE(same_bits(derivative(core, 1.0, order), 0.0));
        EXPECT_TRUE(std::isnan(derivative(core, nan, order)));
    }
    EXPECT_TRUE(std::isnan(derivative(core, nan, 1)));
    const LagrangeCore single = fitted({3.0}, {7.0});
    EXPECT_TRUE(same_bits(derivative(single, 3.0, 1), 0.0));
    EXPECT_TRUE(close_in_ulps(integral(single, 1.0, 2.5), 7.0 * 1.5, 4));
}

TEST(LagrangeCalculus, AnInfiniteNodeIsNoPartOfTheDerivative) {
    // The finite nodes carry 1 + x + x^2, as the values do.
    const LagrangeCore core = fitted({0.0, 1.0, inf, 2.0}, {1.0, 3.0, 5.0, 7.0});
    EXPECT_TRUE(close_in_ulps(derivative(core, 0.5, 1), 2.0, 16));
    EXPECT_TRUE(close_in_ulps(derivative(core, 1.0, 1), 3.0, 16));
    EXPECT_TRUE(close_in_ulps(derivative(core, 3.0, 2), 2.0, 16));
    EXPECT_TRUE(close_in_ulps(integral(core, 0.0, 1.0), 1.0 + 0.5 + 1.0 / 3.0, 16));
}

TEST(LagrangeCalculus, BatchesGiveTheSingleCallsBits) {
    std::mt19937_64 rng(18);
    std::normal_distribution<double> normal;
    for (std::size_t n : {1u, 2u, 5u, 20u, 33u}) {
        std::vector<double> x = shuffled_chebyshev(n, rng), y(n);
        for (double& v : y) v = normal(rng);
        const LagrangeCore core = fitted(x, y);
        std::vector<double> queries = mixed_queries(x, 37, rng);
        queries.erase(std::remove_if(queries.begin(), queries.end(), [](double q) { return !std::isfinite(q); }),
                      queries.end());
        SCOPED_TRACE(testing::Message() << "n = " << n);
        expect_batches_match_single_calls(core, queries, {1, 2, 3, n - 1, n}, {-1.0, 0.25, x[0]});
        const std::vector<double> with_nan = {0.5, nan, x[0]};
        std::vector<double> out(3);
        ASSERT_TRUE(core.fill_derivative_many(with_nan, 1, out).ok());
        EXPECT_TRUE(std::isnan(out[1]));
    }
}

TEST(LagrangeCalculus, RefusalsWriteNothing) {
    const LagrangeCore unfitted;
    EXPECT_EQ(derivative_error(unfitted, 0.0, 1), not_fitted);
    EXPECT_EQ(integral_error(unfitted, 0.0, 1.0), not_fitted);
    const LagrangeCore core = fitted({0.0, 1.0, 2.0}, {1.0, 3.0, 7.0});
    for (const auto& [a, b] : {std::pair{0.0, inf}, std::pair{-inf, 1.0}, std::pair{nan, 1.0}, std::pair{0.0, nan}}) {
        EXPECT_EQ(integral_error(core, a, b), "integration limits must be finite");
    }
    const std::vector<double> bs = {1.0, nan, 2.0};
    std::vector<double> out(3, -1.0);
    EXPECT_FALSE(core.fill_integral_many(0.0, bs, out).ok());
    EXPECT_FALSE(core.fill_derivative_many(bs, 1, std::span<double>(out).first(2)).ok());
    EXPECT_TRUE(same_bits(out, std::vector<double>(3, -1.0)));
}

// The rule's points are a limit and an offset: every kernel forms (low - x_k)
// + offset as the scalar reference does, also where a point is a node.
TEST(LagrangeKernels, ValuesFromALimitAndAnOffsetGiveTheScalarBits) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const std::size_t n : {1u, 3u, 20u, 33u}) {
        std::vector<double> x = shuffled_chebyshev(n, rng), y(n);
        for (double& v : y) v = normal(rng);
        const LagrangeCore core = fitted(x, y);
        std::vector<double> lows(41), offsets(41), expected;
        for (std::size_t i = 0; i < lows.size(); ++i) {
            lows[i] = -1.0 + unit(rng);
            offsets[i] = unit(rng);
        }
        lows[3] = x[0];  // a node: a zero difference
        offsets[3] = 0.0;
        for (std::size_t i = 0; i < lows.size(); ++i) {
            expected.push_back(tavrel::barycentric_value_from(core.nodes(), lows[i], offsets[i]));
        }
        EXPECT_TRUE(same_bits(expected[3], y[0]));
        for (BarycentricKernel kernel : available_kernels()) {
            std::vector<double> out(lows.size(), -7.0);
            tavrel::barycentric_fill_from(kernel, core.nodes(), lows, offsets, out);
            EXPECT_TRUE(same_bits(out, expected)) << "n = " << n << ", kernel " << static_cast<int>(kernel);
        }
    }
}

// A day of epoch seconds, y = u = (x - c) / s on nine nodes, integrated
// over [c, b] with b - c = 32 + 2^-22 (one ulp of c past c + 32). The rule
// works from the lower limit and offsets: a midpoint (c + b) / 2 rounded to
// the doubles near c would shift the interval by 2^-23 and the integral by
// about 7e-9 of itself. By hand the integral is (b - c)^2 / (2s); the data,
// rounded to doubles, move it by about 1e-12 of itself.
TEST(LagrangeCalculus, ShortIntervalsFarFromZeroKeepTheirDigits) {
    const double c = 1.7e9;
    const double s = 43200.0;
    std::vector<double> x, y;
    for (int k = 0; k < 9; ++k) {
        x.push_back(c + s * std::cos((2 * k + 1) * std::numbers::pi / 18.0));
        y.push_back((x.back() - c) / s);
    }
    const LagrangeCore core = fitted(x, y);
    const double b = std::nextafter(c + 32.0, inf);
    const double expected = ((b - c) * (b - c)) / (2.0 * s);
    EXPECT_NEAR(integral(core, c, b) / expected, 1.0, 1e-10);
}

}  // namespace
