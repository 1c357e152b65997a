// ChebyshevCore: node placement, the mirror-pair fit, the two evaluation
// methods, the range check, the blocks of fill_many and the 32-lane kernels,
// which must match the scalar recurrence bit for bit.
#include "core/chebyshev_core.hpp"

#include "calculus_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using tavrel::ChebyshevCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(y) first.";

ChebyshevCore made(std::size_t n, double x_min, double x_max, bool use_clenshaw = true) {
    auto core = ChebyshevCore::create(n, x_min, x_max, use_clenshaw);
    EXPECT_TRUE(core.ok()) << core.error();
    return std::move(core.value());
}

ChebyshevCore fitted(std::size_t n, double x_min, double x_max, const std::vector<double>& y,
                     bool use_clenshaw = true) {
    return fitted_core(made(n, x_min, x_max, use_clenshaw), y);
}

std::string fill_error(const ChebyshevCore& core, const std::vector<double>& xs) {
    std::vector<double> out(xs.size());
    const Status status = core.fill_many(xs, out);
    return status.ok() ? "succeeded" : status.error();
}

std::vector<double> random_values(std::mt19937_64& rng, std::size_t count, double low, double high) {
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> out(count);
    for (double& v : out) v = value(rng);
    return out;
}

TEST(ChebyshevCore, PlacesMirroredNodes) {
    const ChebyshevCore three = made(3, -1.0, 1.0);
    ASSERT_EQ(three.nodes().size(), 3u);
    EXPECT_NEAR(three.nodes()[0], 0.8660254037844387, 1e-15);
    EXPECT_EQ(bits(three.nodes()[1]), bits(0.0));
    EXPECT_EQ(three.nodes()[2], -three.nodes()[0]);

    // cos((2j + 1) pi / 10) * 5 + 5, j = 0..4.
    const ChebyshevCore five = made(5, 0.0, 10.0);
    const double expected[] = {9.755282581475768, 7.938926261462366, 5.0, 2.0610737385376345, 0.24471741852423234};
    for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(five.nodes()[j], expected[j], 1e-14) << j;
    EXPECT_EQ(five.nodes()[2], 5.0);

    const ChebyshevCore one = made(1, 0.0, 1.0);
    ASSERT_EQ(one.nodes().size(), 1u);
    EXPECT_EQ(one.nodes()[0], 0.5);

    // Each pair is mid +- the same offset: on an interval centred on 0 the
    // two are exact negatives, at any n; and the nodes decrease.
    for (std::size_t n : {2u, 6u, 7u, 64u, 101u}) {
        const ChebyshevCore centred = made(n, -7.0, 7.0);
        const ChebyshevCore shifted = made(n, -3.0, 11.0);
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_EQ(centred.nodes()[j], -centred.nodes()[n - 1 - j]) << n << ", " << j;
            if (j > 0) {
                EXPECT_LT(shifted.nodes()[j], shifted.nodes()[j - 1]);
            }
        }
    }
}

TEST(ChebyshevCore, FitsTheSquare) {
    const double node = made(3, -1.0, 1.0).nodes()[0];
    const std::vector<double> y = {node * node, 0.0, node * node};
    for (bool clenshaw : {true, false}) {
        const ChebyshevCore core = fitted(3, -1.0, 1.0, y, clenshaw);
        ASSERT_EQ(core.coefficients().size(), 3u);
        EXPECT_NEAR(core.coefficients()[0], 0.5, 1e-15);
        EXPECT_NEAR(core.coefficients()[1], 0.0, 1e-15);
        EXPECT_NEAR(core.coefficients()[2], 0.5, 1e-15);
        EXPECT_NEAR(core.evaluate_single(0.5).value(), 0.25, 1e-15);
    }

    // x^2 on [0, 10] = 37.5 T_0 + 50 T_1 + 12.5 T_2 with t = (x - 5) / 5.
    ChebyshevCore core = made(5, 0.0, 10.0);
    std::vector<double> squares;
    for (double x : core.nodes()) squares.push_back(x * x);
    ASSERT_TRUE(core.fit(squares).ok());
    const double expected[] = {37.5, 50.0, 12.5, 0.0, 0.0};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(core.coefficients()[k], expected[k], 1e-13) << k;
    EXPECT_NEAR(core.evaluate_single(2.5).value(), 6.25, 1e-13);
}

TEST(ChebyshevCore, SingleNodeIsAConstant) {
    const ChebyshevCore core = fitted(1, 0.0, 1.0, {5.0});
    ASSERT_EQ(core.coefficients().size(), 1u);
    EXPECT_EQ(core.coefficients()[0], 5.0);
    for (double x : {0.0, 0.25, 1.0}) EXPECT_EQ(core.evaluate_single(x).value(), 5.0);
    EXPECT_EQ(fill(core, {0.0, 0.5, 1.0, 0.75}), (std::vector<double>{5, 5, 5, 5}));
}

// The recurrences of the fit against the textbook sum with one cosine per
// term: c_k = (2 - [k = 0]) / n * sum_j y_j cos(k (2j + 1) pi / (2n)).
TEST(ChebyshevCore, FitAgreesWithTheCosineSum) {
    std::mt19937_64 rng(3);
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 33u, 64u}) {
        const std::vector<double> y = random_values(rng, n, -5.0, 5.0);
        const ChebyshevCore core = fitted(n, -2.0, 7.0, y);
        for (std::size_t k = 0; k < n; ++k) {
            long double sum = 0.0L;
            for (std::size_t j = 0; j < n; ++j) {
                sum += y[j] * std::cos(static_cast<long double>(k * (2 * j + 1)) * 3.14159265358979323846L /
                                       static_cast<long double>(2 * n));
            }
            const long double expected = sum * (k == 0 ? 1.0L : 2.0L) / static_cast<long double>(n);
            EXPECT_NEAR(core.coefficients()[k], static_cast<double>(expected), 1e-13 * static_cast<double>(n))
                << "n = " << n << ", k = " << k;
        }
    }
}

TEST(ChebyshevCore, ConstructionRefusesBadParameters) {
    struct Case {
        std::size_t n;
        double x_min, x_max;
        std::string message;
    };
    const std::string finite = "x_min and x_max must be finite";
    const std::string overflow = "x_min and x_max are too large: their sum or twice their difference overflows";
    const std::string too_close = "x_min and x_max are too close: 2 / (x_max - x_min) overflows";
    const std::vector<Case> cases = {
        {0, 0.0, 1.0, "n_points must be positive"},
        {0, 1.0, 0.0, "n_points must be positive"},  // the count is tested first
        {4, 1.0, 1.0, "x_min must be less than x_max"},
        {4, 2.0, 1.0, "x_min must be less than x_max"},
        {4, inf, inf, "x_min must be less than x_max"},
        {4, nan, 1.0, finite},
        {4, 0.0, nan, finite},
        {4, -inf, 0.0, finite},
        {4, 0.0, inf, finite},
        {4, -1e308, 1e308, overflow},  // x_max - x_min overflows: infinite nodes
        {4, 1e308, 1.7e308, overflow},  // x_min + x_max overflows: an infinite middle
        {4, -5e307, 5e307, overflow},   // 2 (x - x_min) overflows at x_max
        {4, 0.0, 1e-308, too_close},    // the batch mapping's scale is infinite
        {4, 0.0, 5e-324, too_close},
    };
    for (const Case& c : cases) {
        auto core = ChebyshevCore::create(c.n, c.x_min, c.x_max, true);
        ASSERT_FALSE(core.ok()) << c.n << ", " << c.x_min << ", " << c.x_max;
        EXPECT_EQ(core.error(), c.message);
    }
    // Wide but representable bounds are fine, and so are their nodes.
    const ChebyshevCore wide = made(7, -4e307, 4e307);
    const ChebyshevCore narrow = made(3, 0.0, 2.3e-308);
    for (double node : wide.nodes()) EXPECT_TRUE(std::isfinite(node));
    // More nodes than memory can hold: reported as running out of memory.
    EXPECT_THROW((void)ChebyshevCore::create(std::numeric_limits<std::size_t>::max(), 0.0, 1.0, true),
                 std::bad_alloc);
}

TEST(ChebyshevCore, FitChecksTheCountAndKeepsItsStateOnFailure) {
    ChebyshevCore core = made(4, 0.0, 1.0);
    Status status = core.fit(std::vector<double>{1, 2, 3});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Expected 4 y values (one for each Chebyshev node), got 3");
    EXPECT_FALSE(core.fitted());
    EXPECT_TRUE(core.coefficients().empty());

    ASSERT_TRUE(core.fit(std::vector<double>{1, 2, 3, 4}).ok());
    const std::vector<double> before(core.coefficients().begin(), core.coefficients().end());
    EXPECT_FALSE(core.fit(std::vector<double>{}).ok());
    EXPECT_FALSE(core.fit(std::vector<double>{1, 2, 3, 4, 5}).ok());
    EXPECT_TRUE(core.fitted());
    EXPECT_TRUE(same_values(core.coefficients(), before));
}

TEST(ChebyshevCore, UnfittedAndMismatchedCallsFailInOrder) {
    const ChebyshevCore core = made(4, 0.0, 1.0);
    EXPECT_EQ(core.evaluate_single(0.5).error(), not_fitted);
    EXPECT_EQ(fill_error(core, {}), not_fitted);
    EXPECT_EQ(fill_error(core, {0.5, 0.25}), not_fitted);
    // The lengths are tested before the fitted flag.
    std::vector<double> xs(3), out(2);
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");

    const ChebyshevCore fitted_core = fitted(4, 0.0, 1.0, {1, 2, 3, 4});
    EXPECT_EQ(fitted_core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_TRUE(fitted_core.fill_many(std::span<const double>{}, std::span<double>{}).ok());
}

TEST(ChebyshevCore, RefusesPointsOutsideTheInterval) {
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw ? "Clenshaw" : "direct");
        const ChebyshevCore core = fitted(5, 0.0, 4.0, {1, 2, 3, 4, 5}, clenshaw);
        EXPECT_TRUE(core.evaluate_single(4.0).ok());
        EXPECT_TRUE(core.evaluate_single(0.0).ok());
        EXPECT_EQ(core.evaluate_single(4.0001).error(), "x value 4.0001 is outside interpolation range [0.0000, 4.0000]");
        EXPECT_EQ(core.evaluate_single(-inf).error(), "x value -inf is outside interpolation range [0.0000, 4.0000]");
        EXPECT_EQ(core.evaluate_single(inf).error(), "x value inf is outside interpolation range [0.0000, 4.0000]");
        EXPECT_EQ(fill_error(core, {1, 5, 6}), "x value 5.0000 is outside interpolation range [0.0000, 4.0000]");
        // The first in index order, whichever block it falls in.
        for (std::size_t m : {1u, 3u, 4u, 7u, 8u, 16u, 31u, 32u, 33u, 63u, 64u, 70u, 100u}) {
            for (std::size_t bad = 0; bad < m; bad += 5) {
                std::vector<double> xs(m, 2.0);
                xs[bad] = -0.5;
                if (bad + 3 < m) xs[bad + 3] = 9.0;
                EXPECT_EQ(fill_error(core, xs), "x value -0.5000 is outside interpolation range [0.0000, 4.0000]")
                    << m << ", " << bad;
            }
        }
    }
}

TEST(ChebyshevCore, NanInGivesNanOutOnEveryPath) {
    for (double x_min : {-1.0, -2.0}) {
        for (bool clenshaw : {true, false}) {
            const ChebyshevCore core = fitted(6, x_min, 1.0, {1, 2, 3, 4, 5, 6}, clenshaw);
            EXPECT_TRUE(std::isnan(core.evaluate_single(nan).value()));
            for (std::size_t m : {1u, 4u, 31u, 32u, 64u, 65u, 100u}) {
                // All NaN, and NaN among ordinary points: a block of 32 on
                // [-1, 1] takes the same test as every other path.
                std::vector<double> all_nan(m, nan);
                for (double v : fill(core, all_nan)) EXPECT_TRUE(std::isnan(v)) << m;
                std::vector<double> mixed(m, 0.5);
                mixed[m / 2] = nan;
                const std::vector<double> out = fill(core, mixed);
                for (std::size_t i = 0; i < m; ++i) EXPECT_EQ(std::isnan(out[i]), i == m / 2) << m << ", " << i;
            }
        }
    }
}

// Every batch size from 0 to 100, in every block layout: the Clenshaw path
// gives the scalar recurrence at the batch mapping, the direct path gives
// evaluate_single, bit for bit.
// Every batch, by either method, gives each query the bits of its single
// call: blocks of 32, 16, 8, 4 and single points all map x as a single call
// does. The intervals far from zero (epoch seconds) are where a mapping
// x s + o would cancel and lose digits.
TEST(ChebyshevCore, BatchesOfEverySizeEqualTheirSingleCalls) {
    std::mt19937_64 rng(17);
    struct Interval {
        double x_min, x_max;
    };
    for (const Interval interval : {Interval{-1.0, 1.0}, Interval{0.0, 6.0}, Interval{-3.5, 1e3},
                                    Interval{1.7e9, 1.7e9 + 0.1}, Interval{1e9, 1e9 + 3},
                                    Interval{1.7e9, 1.7e9 + 86400}, Interval{-1e15, -1e15 + 1}}) {
        for (std::size_t n : {1u, 2u, 7u, 8u, 9u, 16u, 23u}) {
            const std::vector<double> y = random_values(rng, n, -10.0, 10.0);
            const ChebyshevCore clenshaw = fitted(n, interval.x_min, interval.x_max, y, true);
            const ChebyshevCore direct = fitted(n, interval.x_min, interval.x_max, y, false);
            for (std::size_t m = 0; m <= 100; ++m) {
                std::vector<double> xs = random_values(rng, m, interval.x_min, interval.x_max);
                if (m > 2) {
                    xs[0] = interval.x_min;
                    xs[m - 1] = interval.x_max;
                }
                std::vector<double> expected_clenshaw, expected_direct;
                for (double x : xs) {
                    expected_clenshaw.push_back(clenshaw.evaluate_single(x).value());
                    expected_direct.push_back(direct.evaluate_single(x).value());
                }
                ASSERT_TRUE(same_values(fill(clenshaw, xs), expected_clenshaw)) << n << ", " << m;
                ASSERT_TRUE(same_values(fill(direct, xs), expected_direct)) << n << ", " << m;
            }
        }
    }
}

TEST(ChebyshevCore, MethodsAgreeAndSwitchingKeepsTheFit) {
    std::mt19937_64 rng(5);
    const std::vector<double> y = random_values(rng, 20, -1.0, 1.0);
    ChebyshevCore core = fitted(20, 2.0, 9.0, y);
    const std::vector<double> xs = random_values(rng, 70, 2.0, 9.0);
    const std::vector<double> by_clenshaw = fill(core, xs);
    core.set_use_clenshaw(false);
    EXPECT_TRUE(core.fitted());
    const std::vector<double> by_direct = fill(core, xs);
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(by_clenshaw[i], by_direct[i], 1e-13);
    core.set_use_clenshaw(true);
    EXPECT_TRUE(same_values(fill(core, xs), by_clenshaw));
    // The data come back at the nodes, to rounding.
    for (std::size_t j = 0; j < y.size(); ++j) EXPECT_NEAR(core.evaluate_single(core.nodes()[j]).value(), y[j], 1e-13);
}

// Each kernel lane against the scalar recurrence, for coefficient counts
// around the unrolling by 8 and for values that stress the arithmetic.
TEST(ChebyshevKernels, EveryLaneMatchesTheScalarRecurrence) {
    namespace kernels = tavrel::chebyshev_kernels;
    std::mt19937_64 rng(29);
    for (std::size_t n = 0; n <= 41; ++n) {
        std::vector<double> c = random_values(rng, n, -1e3, 1e3);
        if (n > 3) c[n / 2] = 1e300;
        std::vector<double> t = random_values(rng, 32, -1.0, 1.0);
        t[0] = -1.0;
        t[1] = 1.0;
        t[2] = 0.0;
        t[3] = -0.0;
        t[4] = nan;
        t[5] = 5e-324;
        std::vector<double> expected(32), sse2(32, -1.0), avx2(32, -1.0), avx512(32, -1.0), dispatched(32, -1.0);
        kernels::clenshaw32_scalar(c, t.data(), expected.data());
        for (std::size_t lane = 0; lane < 32; ++lane) {
            ASSERT_TRUE(same_value(expected[lane], tavrel::chebyshev_clenshaw(c, t[lane])));
        }
        kernels::clenshaw32_sse2(c, t.data(), sse2.data());
        EXPECT_TRUE(same_values(sse2, expected)) << "SSE2, n = " << n;
        if (kernels::clenshaw32_avx2(c, t.data(), avx2.data())) {
            EXPECT_TRUE(same_values(avx2, expected)) << "AVX2, n = " << n;
        }
        if (kernels::clenshaw32_avx512(c, t.data(), avx512.data())) {
            EXPECT_TRUE(same_values(avx512, expected)) << "AVX-512F, n = " << n;
        }
        tavrel::chebyshev_evaluate_clenshaw32(c, t.data(), dispatched.data());
        EXPECT_TRUE(same_values(dispatched, expected)) << "n = " << n;
        // In place: the outputs may be the inputs.
        std::vector<double> in_place = t;
        tavrel::chebyshev_evaluate_clenshaw32(c, in_place.data(), in_place.data());
        EXPECT_TRUE(same_values(in_place, expected)) << "in place, n = " << n;
    }
}

TEST(ChebyshevKernels, EmptySeriesIsZero) {
    EXPECT_EQ(tavrel::chebyshev_clenshaw({}, 0.5), 0.0);
    EXPECT_EQ(tavrel::chebyshev_direct({}, 0.5), 0.0);
}

// A core on [x_min, x_max] holding the series c as its fit.
ChebyshevCore with_series(std::vector<double> c, double x_min, double x_max, bool use_clenshaw) {
    ChebyshevCore core = made(c.size(), x_min, x_max, use_clenshaw);
    EXPECT_TRUE(core.restore({true, {std::move(c)}, {}}).ok());
    return core;
}

// T_0 + 2 T_1 + 3 T_2 + 4 T_3 = -2 - 10t + 6t^2 + 16t^3 on [0, 4], t = x/2 - 1.
// By hand, with dt/dx = 1/2: the first derivative (-10 + 12t + 48t^2) / 2,
// the second (12 + 96t) / 4, the third 12; the integral over [0, 2] is
// 2 times that of t over [-1, 0], 2; over [2, 4] it is -2. Every step is
// exact in binary, so both methods give these to the bit.
TEST(ChebyshevCalculus, SeriesByHand) {
    struct Case {
        double x;
        std::size_t order;
        double expected;
    };
    const std::vector<Case> cases = {{2.0, 1, -5.0}, {4.0, 1, 25.0}, {0.0, 1, 13.0},  {3.0, 1, 4.0},
                                     {2.0, 2, 3.0},  {4.0, 2, 27.0}, {1.0, 2, -9.0},  {0.5, 3, 12.0},
                                     {0.5, 4, 0.0},  {4.0, 5, 0.0},  {1.0, 1000000000, 0.0}};
    for (const bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw ? "Clenshaw" : "direct");
        const ChebyshevCore core = with_series({1.0, 2.0, 3.0, 4.0}, 0.0, 4.0, clenshaw);
        for (const Case& c : cases) {
            EXPECT_TRUE(same_bits(derivative(core, c.x, c.order), c.expected)) << "order " << c.order << " at " << c.x;
        }
        EXPECT_TRUE(std::isnan(derivative(core, nan, 1)));
        EXPECT_TRUE(std::isnan(derivative(core, nan, 4)));
        EXPECT_TRUE(same_bits(integral(core, 0.0, 2.0), 2.0));
        EXPECT_TRUE(same_bits(integral(core, 2.0, 4.0), -2.0));
        EXPECT_TRUE(same_bits(integral(core, 2.0, 0.0), -2.0));
        EXPECT_TRUE(same_bits(integral(core, 1.5, 1.5), 0.0));
    }
}

// T_199 on [0, 16]: its 199th derivative is the constant 2^198 199! (2/16)^199
// = 2^(198 - 597) 199!, about 2^846. The series in t alone would pass 2^1443
// on the way: it is kept in a power-of-two scale.
TEST(ChebyshevCalculus, HighOrdersOfLongSeriesStayInRange) {
    std::vector<double> c(200, 0.0);
    c[199] = 1.0;
    const ChebyshevCore core = with_series(c, 0.0, 16.0, true);
    const double expected = std::exp2(198.0 - 597.0 + std::lgamma(200.0) / std::log(2.0));
    ASSERT_TRUE(std::isfinite(expected));
    for (const double x : {0.0, 3.0, 16.0}) EXPECT_NEAR(derivative(core, x, 199) / expected, 1.0, 1e-12);
    EXPECT_TRUE(same_bits(derivative(core, 3.0, 200), 0.0));
}

TEST(ChebyshevCalculus, RefusesOutsideTheIntervalAndWritesNothing) {
    const ChebyshevCore core = with_series({1.0, 2.0, 3.0, 4.0}, 0.0, 4.0, true);
    const std::string outside = "x value 4.5000 is outside interpolation range [0.0000, 4.0000]";
    EXPECT_EQ(derivative_error(core, 4.5, 1), outside);
    EXPECT_EQ(derivative_error(core, 4.5, 9), outside);
    EXPECT_EQ(integral_error(core, 4.5, 1.0), outside);
    EXPECT_EQ(integral_error(core, 1.0, 4.5), outside);
    EXPECT_EQ(integral_error(core, 1.0, inf), "integration limits must be finite");
    EXPECT_EQ(integral_error(core, nan, 1.0), "integration limits must be finite");
    for (const std::size_t m : {1u, 5u, 33u, 70u}) {
        std::vector<double> xs(m, 1.0), out(m, -1.0);
        xs[m - 1] = 4.5;
        EXPECT_EQ(core.fill_derivative_many(xs, 1, out).error(), outside);
        EXPECT_EQ(core.fill_derivative_many(xs, 7, out).error(), outside);
        EXPECT_EQ(core.fill_integral_many(0.0, xs, out).error(), outside);
        EXPECT_TRUE(same_bits(out, std::vector<double>(m, -1.0))) << m;
    }
    std::vector<double> out(2);
    EXPECT_EQ(core.fill_integral_many(4.5, std::vector<double>{1.0, 2.0}, out).error(), outside);
    const ChebyshevCore unfitted = made(4, 0.0, 4.0);
    EXPECT_EQ(derivative_error(unfitted, 1.0, 1), not_fitted);
    EXPECT_EQ(integral_error(unfitted, 1.0, 2.0), not_fitted);
}

TEST(ChebyshevCalculus, BatchesGiveTheSingleCallsBits) {
    std::mt19937_64 rng(18);
    for (const auto& [x_min, x_max] : {std::pair{-1.0, 1.0}, std::pair{2.0, 5.0}, std::pair{1.7e9, 1.7e9 + 86400}}) {
        for (const std::size_t n : {1u, 2u, 9u, 16u, 40u}) {
            for (const bool clenshaw : {true, false}) {
                SCOPED_TRACE(testing::Message() << "n = " << n << (clenshaw ? ", Clenshaw" : ", direct"));
                const ChebyshevCore core = fitted(n, x_min, x_max, random_values(rng, n, -3.0, 3.0), clenshaw);
                std::vector<double> xs = random_values(rng, 77, x_min, x_max);
                xs[0] = x_min;
                xs[1] = x_max;
                expect_batches_match_single_calls(core, xs, {1, 2, 5, n - 1, n}, {x_min, xs[5], x_max});
            }
        }
    }
}

}  // namespace
