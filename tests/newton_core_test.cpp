// NewtonCore: the divided differences and their order, the nested
// evaluation, the checks and their order, and the batch kernels, which must
// give the scalar formula's bits for every query.
#include "core/newton_core.hpp"

#include "test_support.hpp"
#include "core/newton_form.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <tuple>
#include <span>
#include <string>
#include <vector>

namespace {

using tavrel::NewtonCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

NewtonCore fitted(std::vector<double> x, std::vector<double> y) { return fitted_core(NewtonCore{}, std::move(x), std::move(y)); }

double evaluate(const NewtonCore& core, double t) { return eval(core, t); }

std::vector<double> fill(const NewtonCore& core, const std::vector<double>& xs) { return core_test::fill(core, xs, -7.0); }

// Data, expected coefficients, and (t, value) pairs. The expected values are
// exact: hand-worked divided differences of small integers, every
// intermediate exactly representable.
struct FitCase {
    const char* name;
    std::vector<double> x, y;
    std::vector<double> coefficients;
    std::vector<std::pair<double, double>> values;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class NewtonFit : public testing::TestWithParam<FitCase> {};

TEST_P(NewtonFit, CoefficientsAndValues) {
    const FitCase& c = GetParam();
    const NewtonCore core = fitted(c.x, c.y);
    EXPECT_TRUE(same_values(core.coefficients(), c.coefficients));
    EXPECT_TRUE(same_values(core.x_values(), c.x));  // kept in the caller's order
    for (const auto& [t, value] : c.values) {
        EXPECT_TRUE(same_value(evaluate(core, t), value)) << "t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewtonFit,
    testing::Values(
        // t^2 + t + 1; below and above the data extrapolated.
        FitCase{"quadratic", {0, 1, 2}, {1, 3, 7}, {1, 2, 1}, {{0.5, 1.75}, {3, 13}, {-1, 1}, {2, 7}}},
        // The same points reordered: other coefficients, the same polynomial.
        FitCase{"unsorted", {2, 0, 1}, {7, 1, 3}, {7, 3, 1}, {{0.5, 1.75}, {3, 13}, {-1, 1}, {0, 1}}},
        FitCase{"one point", {4}, {2.5}, {2.5}, {{-1e300, 2.5}, {4, 2.5}, {inf, 2.5}, {nan, 2.5}}},
        // t^3 - 2t on four unequal gaps.
        FitCase{"cubic", {-2, 0, 1, 3}, {-4, 0, -1, 21}, {-4, 2, -1, 1}, {{2, 4}, {-1, 1}, {0.5, -0.875}}},
        // Non-finite queries follow the formula: inf - 0 etc.
        FitCase{"non-finite queries", {0, 1}, {1, 3}, {1, 2}, {{inf, inf}, {-inf, -inf}, {nan, nan}}}),
    [](const testing::TestParamInfo<FitCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ' || ch == '-') ch = '_';
        }
        return name;
    });

TEST(NewtonCore, DividedDifferencesInTheirExactOrder) {
    // Order 2 of x = {0, 0.1, 0.3}, y = {0.3, 0.1, 0.7}, in the written
    // order: differences, quotients, then the next order.
    const std::vector<double> x = {0.0, 0.1, 0.3}, y = {0.3, 0.1, 0.7};
    const double c1 = (y[1] - y[0]) / (x[1] - x[0]);
    const double c2_first = (y[2] - y[1]) / (x[2] - x[1]);
    const double c2 = (c2_first - c1) / (x[2] - x[0]);
    const NewtonCore core = fitted(x, y);
    EXPECT_TRUE(same_values(core.coefficients(), std::vector<double>{y[0], c1, c2}));
    const double t = 0.17;
    EXPECT_TRUE(same_value(evaluate(core, t), (c2 * (t - x[1]) + c1) * (t - x[0]) + y[0]));
}

struct FailureCase {
    const char* name;
    std::vector<double> x, y;
    std::string message;
};

TEST(NewtonCore, FailedFitKeepsTheFormerFit) {
    const std::vector<FailureCase> failures = {
        {"lengths", {0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
        {"lengths, one empty", {}, {1}, "x and y must have the same length (0 vs 1)"},
        {"empty", {}, {}, "x and y cannot be empty"},
        // A repeated x would divide by zero: no polynomial passes through both.
        {"repeated x", {0, 1, 1}, {1, 2, 3}, "x values must be distinct"},
        {"repeated x, apart and signed zeros", {0, 2, 1, -0.0}, {1, 2, 3, 4}, "x values must be distinct"},
        {"repeated x with a NaN y", {3, 1, 3}, {nan, 2, 3}, "x values must be distinct"},
    };
    for (const FailureCase& failure : failures) {
        SCOPED_TRACE(failure.name);
        NewtonCore fresh;
        EXPECT_EQ(fresh.fit(failure.x, failure.y).error(), failure.message);
        EXPECT_FALSE(fresh.fitted());
        EXPECT_EQ(fresh.evaluate_single(0.0).error(), not_fitted);

        NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
        EXPECT_EQ(core.fit(failure.x, failure.y).error(), failure.message);
        EXPECT_TRUE(core.fitted());
        EXPECT_TRUE(same_values(core.coefficients(), std::vector<double>{1, 2, 1}));
        EXPECT_EQ(evaluate(core, 3.0), 13.0);
    }
}

TEST(NewtonCore, RefitReplacesEverything) {
    NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
    ASSERT_TRUE(core.fit({5}, {-2}).ok());
    EXPECT_TRUE(same_values(core.coefficients(), std::vector<double>{-2}));
    EXPECT_TRUE(same_values(core.x_values(), std::vector<double>{5}));
    EXPECT_EQ(evaluate(core, 0.5), -2.0);
}

TEST(NewtonCore, FillManyChecksFittedFirstThenLengths) {
    const std::vector<double> xs = {0, 1, 2, 3, 4};
    std::vector<double> out(4, -7.0);
    NewtonCore core;
    EXPECT_EQ(core.fill_many(xs, out).error(), not_fitted);
    EXPECT_EQ(core.fill_many({}, {}).error(), not_fitted);

    core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (5 vs 4)");
    for (double v : out) EXPECT_EQ(v, -7.0);
    EXPECT_TRUE(core.fill_many({}, {}).ok());
}

TEST(NewtonCore, FillManyInPlace) {
    const NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
    std::vector<double> buffer = {0.5, 3, -1, 2, 0.5, 3, -1, 2, 0.5, 3, -1, 2, 0.5, 3, -1, 2, 0.5};
    std::vector<double> expected;
    for (double t : buffer) expected.push_back(evaluate(core, t));
    ASSERT_TRUE(core.fill_many(buffer, buffer).ok());
    EXPECT_TRUE(same_values(buffer, expected));
}

// Data and queries full of the values that separate lanes from the scalar
// formula if anything is off: signed zeros, infinities, NaN, huge and tiny
// magnitudes, and ordinary values.
std::vector<double> awkward_values(std::mt19937_64& rng, std::size_t count) {
    static constexpr double specials[] = {0.0, -0.0, inf, -inf, nan, 1e300, -1e300, 5e-324, 1.0, -1.0};
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<double> values(count);
    for (double& v : values) v = pick(rng) == 0 ? specials[rng() % std::size(specials)] : uniform(rng);
    return values;
}

// Every batch length from 0 to 40 (all the block/tail splits of the 32-, 8-,
// 4- and 2-wide kernels) and a few longer odd ones, over several polynomial
// sizes: the batch (AVX2 where the machine has it) and the SSE2 baseline
// equal the scalar twin and evaluate_single bit for bit.
TEST(NewtonForm, BatchEqualsScalarForEverySplit) {
    std::mt19937_64 rng(2024);
    std::vector<std::size_t> lengths;
    for (std::size_t m = 0; m <= 40; ++m) lengths.push_back(m);
    for (std::size_t m : {63u, 65u, 71u, 127u, 1001u}) lengths.push_back(m);
    for (std::size_t n : {1u, 2u, 3u, 5u, 8u, 17u, 40u}) {
        for (int round = 0; round < 3; ++round) {
            // Round 0: ordinary data; later rounds include non-finite values.
            std::uniform_real_distribution<double> uniform(-3.0, 3.0);
            std::vector<double> x(n), y(n);
            NewtonCore core;
            if (round == 0) {
                for (std::size_t i = 0; i < n; ++i) {
                    x[i] = static_cast<double>(i) + 0.25 * uniform(rng);
                    y[i] = uniform(rng);
                }
                core = fitted(x, y);
            } else {
                // Awkward values as the coefficients themselves: a fit
                // refuses the repeated x among them, and a scaled fit would
                // not evaluate its own coefficients.
                x = awkward_values(rng, n);
                y = awkward_values(rng, n);
                ASSERT_TRUE(core.restore({true, {x, y}, {}}).ok());
            }
            for (std::size_t m : lengths) {
                SCOPED_TRACE(testing::Message() << "n = " << n << ", m = " << m << ", round " << round);
                const std::vector<double> xs = round == 0 ? std::vector<double>(awkward_values(rng, m))
                                                          : awkward_values(rng, m);
                std::vector<double> scalar(m, -7.0), baseline(m, -7.0);
                tavrel::newton_form_fill_scalar(core.x_values(), core.coefficients(), xs, scalar);
                tavrel::newton_form_fill_baseline(core.x_values(), core.coefficients(), xs, baseline);
                const std::vector<double> batch = fill(core, xs);
                ASSERT_TRUE(same_values(batch, scalar));
                ASSERT_TRUE(same_values(baseline, scalar));
                for (std::size_t i = 0; i < m; ++i) ASSERT_TRUE(same_value(evaluate(core, xs[i]), batch[i])) << i;
            }
        }
    }
}

TEST(NewtonCore, ReproducesItsDataOnChebyshevNodes) {
    // f(t) = 1 / (1 + t^2) on 12 Chebyshev points of [-1, 1]: well
    // conditioned, so the nodes come back to a few ulps of max |y| = 1.
    const std::size_t n = 12;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::cos(M_PI * (2.0 * static_cast<double>(i) + 1.0) / (2.0 * static_cast<double>(n)));
        y[i] = 1.0 / (1.0 + x[i] * x[i]);
    }
    const NewtonCore core = fitted(x, y);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(evaluate(core, x[i]), y[i], 64 * 0x1p-52) << i;
}

// ---- derivatives and integrals ----

const std::string limits_not_finite = "integration limits must be finite";

double derivative(const NewtonCore& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

double integral(const NewtonCore& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

// Polynomials with small integer coefficients through integer nodes: every
// derivative below is exact in double (dyadic queries, integer nodes), and
// each integral's exact value is a rational worked by hand (checked with
// Python's fractions). The integrals average values at irrational nodes, so
// they are held to 16 ulps of (b - a) max |p| on [a, b] (`size`).
struct CalculusCase {
    const char* name;
    std::vector<double> x, y;
    std::vector<std::tuple<double, std::size_t, double>> derivatives;  // t, order, exact
    std::vector<std::tuple<double, double, double, double>> integrals;  // a, b, exact, size
};

void PrintTo(const CalculusCase& c, std::ostream* os) { *os << c.name; }

class NewtonCalculus : public testing::TestWithParam<CalculusCase> {};

TEST_P(NewtonCalculus, ExactDerivativesAndIntegrals) {
    const CalculusCase& c = GetParam();
    const NewtonCore core = fitted(c.x, c.y);
    for (const auto& [t, order, exact] : c.derivatives) {
        EXPECT_TRUE(same_value(derivative(core, t, order), exact)) << "t = " << t << ", order " << order;
    }
    for (const auto& [a, b, exact, size] : c.integrals) {
        EXPECT_NEAR(integral(core, a, b), exact, 16 * 0x1p-52 * size) << "a = " << a << ", b = " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewtonCalculus,
    testing::Values(
        // t^2 + t + 1: p' = 2t + 1, p'' = 2. An infinite query follows the
        // formula; the constant top derivative needs no query at all (NaN
        // included, as a one-point fit's value), and no 0 * inf makes it NaN.
        CalculusCase{"quadratic",
                     {0, 1, 2},
                     {1, 3, 7},
                     {{0.5, 1, 2}, {3, 1, 7}, {-1, 1, -1}, {0.5, 2, 2}, {0.5, 3, 0}, {1, 1000000000, 0},
                      {inf, 1, inf}, {-inf, 1, -inf}, {inf, 2, 2}, {nan, 1, nan}, {nan, 2, 2}, {nan, 3, 0}},
                     {{0, 1, 11.0 / 6, 3}, {0, 2, 20.0 / 3, 14}, {-1, 3, 52.0 / 3, 52}, {2, 0, -20.0 / 3, 14}}},
        // t^3 - 2t on unequal gaps, unsorted; the integral over [0, 2] is 0.
        CalculusCase{"cubic",
                     {1, -2, 3, 0},
                     {-1, -4, 21, 0},
                     {{2, 1, 10}, {-1, 1, 1}, {0.5, 1, -1.25}, {0.5, 2, 3}, {7, 3, 6}, {0.5, 4, 0}, {9, 50, 0}},
                     {{-2, 3, 45.0 / 4, 105}, {0, 2, 0, 8}, {3, -2, -45.0 / 4, 105}}},
        // A constant: every derivative 0; the one-point rule is the exact
        // rectangle c (b - a).
        CalculusCase{"one point",
                     {4},
                     {2.5},
                     {{1, 1, 0}, {nan, 1, 0}, {inf, 7, 0}},
                     {{1, 3, 5, 0}, {-1e300, 1e300, 5e300, 0}}}),
    [](const testing::TestParamInfo<CalculusCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST(NewtonCore, IntegralLimitsAndOrientation) {
    const NewtonCore core = fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_EQ(bits(integral(core, 0.7, 0.7)), bits(0.0));
    for (auto [a, b] : {std::pair{0.25, 1.5}, std::pair{-3.0, 10.0}, std::pair{-1e10, 1e-10}}) {
        EXPECT_EQ(bits(integral(core, b, a)), bits(-integral(core, a, b)));
    }
    for (auto [a, b] : {std::pair{nan, 1.0}, std::pair{0.0, inf}, std::pair{-inf, 0.0}, std::pair{nan, nan}}) {
        EXPECT_EQ(core.integral_single(a, b).error(), limits_not_finite);
    }
    std::vector<double> out(3, -7.0);
    EXPECT_EQ(core.fill_integral_many(nan, std::vector<double>{0, 1, 2}, out).error(), limits_not_finite);
    EXPECT_EQ(core.fill_integral_many(0, std::vector<double>{0, inf, 2}, out).error(), limits_not_finite);
    EXPECT_EQ(core.fill_integral_many(0, std::vector<double>{0, 1}, out).error(),
              "input and output must have the same length (2 vs 3)");
    for (double v : out) EXPECT_EQ(v, -7.0);  // nothing written on failure
}

TEST(NewtonCore, UnfittedRefusesDerivativesAndIntegrals) {
    const NewtonCore core;
    std::vector<double> out(2, -7.0);
    for (std::size_t order : {0u, 1u, 5u}) {
        EXPECT_EQ(core.derivative_single(0.5, order).error(), not_fitted);
        EXPECT_EQ(core.fill_derivative_many(std::vector<double>{0, 1}, order, out).error(), not_fitted);
    }
    // Fitted is checked before the limits.
    EXPECT_EQ(core.integral_single(nan, 1.0).error(), not_fitted);
    EXPECT_EQ(core.fill_integral_many(nan, std::vector<double>{0, 1}, out).error(), not_fitted);
    for (double v : out) EXPECT_EQ(v, -7.0);
}

TEST(NewtonCore, DerivativeOfOrderZeroIsTheValue) {
    const NewtonCore core = fitted({0.1, 0.4, -0.3, 0.9}, {0.2, -1.1, 0.7, 0.3});
    const std::vector<double> xs = {0.0, 0.35, -2.0, 7.5, nan, inf};
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.fill_derivative_many(xs, 0, out).ok());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(same_value(derivative(core, xs[i], 0), evaluate(core, xs[i])));
        EXPECT_TRUE(same_value(out[i], evaluate(core, xs[i])));
    }
}

// x = i 2^-400, y = i^3: p(x) = 2^1200 x^3, whose divided differences
// overflow; x = i 2^600, y = i^3: p(x) = 2^-1800 x^3, whose underflow. Both
// are fitted in a scaled coordinate, where every step is exact: the
// derivatives come back exact (or overflow or underflow, as the true value
// does), the integrals within rounding.
TEST(NewtonCore, ScaledFitsDifferentiateAndIntegrateInTheirCoordinate) {
    const double tiny = 0x1p-400, huge = 0x1p600;
    const NewtonCore small = fitted({0, tiny, 2 * tiny, 3 * tiny}, {0, 1, 8, 27});
    ASSERT_TRUE(small.is_scaled());
    const double t = 2 * tiny;
    EXPECT_EQ(derivative(small, t, 1), 12 * 0x1p400);  // 3 t^2 2^1200
    EXPECT_EQ(derivative(small, t, 2), 12 * 0x1p800);  // 6 t 2^1200
    EXPECT_EQ(derivative(small, t, 3), inf);           // 6 * 2^1200
    EXPECT_EQ(derivative(small, t, 4), 0.0);
    EXPECT_NEAR(integral(small, 0, 4 * tiny), 64 * tiny, 16 * 0x1p-52 * 256 * tiny);  // x^4 / 4 2^1200

    const NewtonCore large = fitted({0, huge, 2 * huge, 3 * huge}, {0, 1, 8, 27});
    ASSERT_TRUE(large.is_scaled());
    EXPECT_EQ(derivative(large, 2 * huge, 1), 12 * 0x1p-600);
    EXPECT_EQ(derivative(large, 2 * huge, 3), 0.0);  // 6 * 2^-1800 underflows
    EXPECT_NEAR(integral(large, 0, 4 * huge), 64 * huge, 16 * 0x1p-52 * 256 * huge);

    const std::vector<double> xs = {0, tiny, t, -5 * tiny, 1e-100, nan};
    for (std::size_t order : {1u, 2u, 3u}) {
        std::vector<double> out(xs.size());
        ASSERT_TRUE(small.fill_derivative_many(xs, order, out).ok());
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_value(out[i], derivative(small, xs[i], order)));
    }
    std::vector<double> out(xs.size() - 1);
    const std::span<const double> bs(xs.data(), xs.size() - 1);
    ASSERT_TRUE(small.fill_integral_many(tiny, bs, out).ok());
    for (std::size_t i = 0; i < bs.size(); ++i) EXPECT_TRUE(same_bits(out[i], integral(small, tiny, bs[i])));
}

// p = 1e-300 (t - 0)(t - 1)...(t - 198): its 199th derivative is 1e-300 199!,
// about 4e72, though 199! alone overflows; the 198th at 0 is
// -1e-300 (0 + 1 + ... + 198) 198!. Exact values rounded by Python; the
// factorial's own rounding beyond 22! allows some ulps.
TEST(NewtonCore, HighOrdersBeyondTheFactorialRange) {
    const std::size_t n = 200;
    std::vector<double> x(n), c(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    c[n - 1] = 1e-300;
    NewtonCore core;
    ASSERT_TRUE(core.restore({true, {x, c}, {}}).ok());
    const double top = 0x1.1dac5d84fc1e9p+241;
    EXPECT_NEAR(derivative(core, 0.5, 199), top, 256 * 0x1p-52 * top);
    EXPECT_EQ(derivative(core, nan, 199), derivative(core, 0.5, 199));
    EXPECT_EQ(derivative(core, 0.5, 200), 0.0);
    const double next = -0x1.b9e6a0a9b5ff4p+247;
    EXPECT_NEAR(derivative(core, 0.0, 198), next, 256 * 0x1p-52 * -next);
    // Orders of 128 and up keep their accumulators off the stack; the batch
    // still gives each query the single call's bits.
    const std::vector<double> xs = {0.0, 3.5, 100.25, 199.0, -2.0};
    for (std::size_t order : {127u, 128u, 150u, 198u}) {
        std::vector<double> out(xs.size());
        ASSERT_TRUE(core.fill_derivative_many(xs, order, out).ok());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_TRUE(same_value(out[i], derivative(core, xs[i], order))) << order << ", " << i;
        }
    }
}

// t + t (t - 1) = t^2 as a form of n coefficients over the nodes 0, 1, ...,
// n - 1, the higher coefficients 0: integrals known exactly, through rules
// of any size.
NewtonCore t_squared_form(std::size_t n) {
    std::vector<double> x(n), c(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    c[1] = c[2] = 1.0;
    NewtonCore core;
    EXPECT_TRUE(core.restore({true, {x, c}, {}}).ok());
    return core;
}

// The Gauss-Legendre rule of 150 points, more than a batch evaluates for
// several limits at once: the batch integrates limit by limit, to the single
// calls' bits.
TEST(NewtonCore, IntegralOfALongForm) {
    const NewtonCore core = t_squared_form(300);
    EXPECT_NEAR(integral(core, -1, 1), 2.0 / 3, 16 * 0x1p-52 * 2);
    EXPECT_NEAR(integral(core, 0, 0.5), 1.0 / 24, 16 * 0x1p-52 * 0.125);
    EXPECT_NEAR(integral(core, 2, 10), 992.0 / 3, 16 * 0x1p-52 * 800);
    const std::vector<double> bs = {1.0, 0.5, -1.0};
    std::vector<double> out(bs.size());
    ASSERT_TRUE(core.fill_integral_many(-1, bs, out).ok());
    for (std::size_t i = 0; i < bs.size(); ++i) EXPECT_TRUE(same_bits(out[i], integral(core, -1, bs[i])));
}

// Beyond 4096 points a rule is not kept but computed a chunk at a time for
// each integral (4097 points here), to the numbers a kept rule would have.
TEST(NewtonCore, IntegralWithARuleComputedPerCall) {
    const NewtonCore core = t_squared_form(8194);
    const double single = integral(core, -1, 1);
    EXPECT_NEAR(single, 2.0 / 3, 64 * 0x1p-52 * 2);
    std::vector<double> out(1);
    ASSERT_TRUE(core.fill_integral_many(-1, std::vector<double>{1.0}, out).ok());
    EXPECT_TRUE(same_bits(out[0], single));
}

// Threads that ask for a rule no one has used yet (173 points) race to
// compute and keep it: every one gets the same numbers.
TEST(NewtonCore, ThreadsShareTheRulesTheyCompute) {
    const NewtonCore core = t_squared_form(346);
    std::vector<double> results(4, -7.0);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < results.size(); ++k) {
        threads.emplace_back([&core, &results, k] { results[k] = core.integral_single(-1, 1).value(); });
    }
    for (std::thread& thread : threads) thread.join();
    for (double result : results) EXPECT_TRUE(same_bits(result, results[0]));
    EXPECT_NEAR(results[0], 2.0 / 3, 16 * 0x1p-52 * 2);
}

// Every batch length from 0 to 40 and some longer, orders 1 and 2 (the
// fixed-order kernels), 3 and 6 (the any-order one), over several sizes:
// the batch (AVX2 where the machine has it), the SSE2 baseline and the
// scalar twin give the same bits, and derivative_single gives them too.
TEST(NewtonForm, TaylorBatchEqualsScalarForEverySplit) {
    std::mt19937_64 rng(77);
    std::vector<std::size_t> lengths;
    for (std::size_t m = 0; m <= 40; ++m) lengths.push_back(m);
    for (std::size_t m : {63u, 65u, 127u, 1001u}) lengths.push_back(m);
    for (std::size_t n : {2u, 3u, 4u, 7u, 20u, 41u}) {
        for (int round = 0; round < 2; ++round) {
            std::vector<double> x, y;
            NewtonCore core;
            if (round == 0) {
                std::uniform_real_distribution<double> uniform(-3.0, 3.0);
                for (std::size_t i = 0; i < n; ++i) {
                    x.push_back(static_cast<double>(i) + 0.25 * uniform(rng));
                    y.push_back(uniform(rng));
                }
                core = fitted(x, y);
            } else {
                x = awkward_values(rng, n);
                y = awkward_values(rng, n);
                ASSERT_TRUE(core.restore({true, {x, y}, {}}).ok());
            }
            for (std::size_t order : {1u, 2u, 3u, 6u}) {
                for (std::size_t m : lengths) {
                    SCOPED_TRACE(testing::Message() << "n = " << n << ", order " << order << ", m = " << m
                                                    << ", round " << round);
                    const std::vector<double> xs = awkward_values(rng, m);
                    std::vector<double> batch(m, -7.0);
                    ASSERT_TRUE(core.fill_derivative_many(xs, order, batch).ok());
                    for (std::size_t i = 0; i < m; ++i) {
                        ASSERT_TRUE(same_value(derivative(core, xs[i], order), batch[i])) << i;
                    }
                    if (order >= n) continue;  // 0 without the kernels
                    std::vector<double> scalar(m, -7.0), baseline(m, -7.0), wide(m, -7.0);
                    tavrel::newton_form_taylor_fill_scalar(core.x_values(), core.coefficients(), order, xs, scalar);
                    tavrel::newton_form_taylor_fill_baseline(core.x_values(), core.coefficients(), order, xs,
                                                             baseline);
                    tavrel::newton_form_taylor_fill(core.x_values(), core.coefficients(), order, xs, wide);
                    ASSERT_TRUE(same_values(baseline, scalar));
                    ASSERT_TRUE(same_values(wide, scalar));
                    for (std::size_t i = 0; i < m; ++i) {
                        ASSERT_TRUE(same_value(tavrel::newton_form_taylor_coefficient(core.x_values(),
                                                                                      core.coefficients(), xs[i],
                                                                                      order),
                                               scalar[i]));
                    }
                }
            }
        }
    }
}

// A batch may be its own output: each query is read before its result is
// written, for derivatives and for integrals.
TEST(NewtonCore, CalculusBatchesInPlace) {
    const NewtonCore core = fitted({0.1, 0.4, -0.3, 0.9, 1.3}, {0.2, -1.1, 0.7, 0.3, 0.0});
    std::vector<double> buffer(37);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = -1.0 + 0.07 * static_cast<double>(i);
    const std::vector<double> xs = buffer;
    ASSERT_TRUE(core.fill_derivative_many(buffer, buffer.size() % 3 + 1, buffer).ok());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(same_bits(buffer[i], derivative(core, xs[i], xs.size() % 3 + 1)));
    }
    buffer = xs;
    ASSERT_TRUE(core.fill_integral_many(0.3, buffer, buffer).ok());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_bits(buffer[i], integral(core, 0.3, xs[i])));
}

}  // namespace
