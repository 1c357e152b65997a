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

}  // namespace
