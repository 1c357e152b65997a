// HermiteCore: fitting and its checks, the coefficients against the square
// divided-difference table they replace, and the batch kernels against the
// scalar formula, bit for bit.
#include "core/hermite_core.hpp"
#include "core/newton_form.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tavrel::HermiteCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first.";

// Values are compared with same_values: the product in the Newton form is
// commutative, and the compiler may order its operands either way, so which
// of two NaN operands comes out is not fixed.

HermiteCore fitted(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    return fitted_core(HermiteCore{}, std::move(x), std::move(y), std::move(dy));
}

// The straightforward algorithm: the full (2n) x (2n) table, zero-filled,
// row by row, columns left to right and rows ascending, the diagonal taken
// at the end.
std::vector<double> table_coefficients(const std::vector<double>& x, const std::vector<double>& y,
                                       const std::vector<double>& dy) {
    const std::size_t n = x.size();
    const std::size_t m = 2 * n;
    std::vector<double> z(m);
    for (std::size_t k = 0; k < n; ++k) z[2 * k] = z[2 * k + 1] = x[k];
    std::vector<double> table(m * m, 0.0);
    auto at = [&](std::size_t i, std::size_t j) -> double& { return table[i * m + j]; };
    for (std::size_t k = 0; k < n; ++k) at(2 * k, 0) = at(2 * k + 1, 0) = y[k];
    for (std::size_t k = 0; k < n; ++k) at(2 * k + 1, 1) = dy[k];
    for (std::size_t k = 1; k < n; ++k) {
        at(2 * k, 1) = (at(2 * k, 0) - at(2 * k - 1, 0)) / (z[2 * k] - z[2 * k - 1]);
    }
    for (std::size_t j = 2; j < m; ++j) {
        for (std::size_t i = j; i < m; ++i) at(i, j) = (at(i, j - 1) - at(i - 1, j - 1)) / (z[i] - z[i - j]);
    }
    std::vector<double> diagonal(m);
    for (std::size_t k = 0; k < m; ++k) diagonal[k] = at(k, k);
    return diagonal;
}

// ---- the documented cases ----

struct FitCase {
    const char* label;
    std::vector<double> x, y, dy;
    std::vector<double> z, coefficients;
    std::vector<std::pair<double, double>> values;  // (t, value at t)
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

// Coefficients by hand in exact arithmetic from the table's definition.
const std::vector<FitCase> fit_cases = {
    // 3t^2 - 2t^3, the smoothstep.
    {"smoothstep", {0, 1}, {0, 1}, {0, 0}, {0, 0, 1, 1}, {0, 0, 1, -2}, {{0.5, 0.5}, {2.0, -4.0}, {1.0, 1.0}}},
    // t^3 with its derivative 3t^2.
    {"cube", {0, 1, 2}, {0, 1, 8}, {0, 3, 12}, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0},
     {{3.0, 27.0}, {-1.0, -1.0}, {1.5, 3.375}}},
    // One point: the line 5 + 3 (t - 2).
    {"one point", {2}, {5}, {3}, {2, 2}, {5, 3}, {{0.0, -1.0}, {2.0, 5.0}, {10.0, 29.0}}},
    // The cube from unsorted nodes: other coefficients, the same polynomial.
    // c[4] = (0 - 0) / (1 - 2) is a negative zero, and c[5] = (0 - c[4]) / (1 - 2) another.
    {"cube unsorted", {2, 0, 1}, {8, 0, 1}, {12, 0, 3}, {2, 2, 0, 0, 1, 1}, {8, 12, 4, 1, -0.0, -0.0},
     {{3.0, 27.0}, {0.5, 0.125}}},
};

class HermiteFitCases : public testing::TestWithParam<FitCase> {};

TEST_P(HermiteFitCases, CoefficientsNodesAndValues) {
    const FitCase& c = GetParam();
    const HermiteCore core = fitted(c.x, c.y, c.dy);
    EXPECT_TRUE(same_bits(core.z_values(), c.z));
    EXPECT_TRUE(same_bits(core.coefficients(), c.coefficients));
    EXPECT_TRUE(same_bits(core.x_values(), c.x));
    EXPECT_TRUE(same_bits(core.y_values(), c.y));
    EXPECT_TRUE(same_bits(core.dy_values(), c.dy));
    for (const auto& [t, value] : c.values) EXPECT_EQ(eval(core, t), value) << "t = " << t;
}

INSTANTIATE_TEST_SUITE_P(Documented, HermiteFitCases, testing::ValuesIn(fit_cases),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name) {
                                 if (ch == ' ') ch = '_';
                             }
                             return name;
                         });

// ---- failures ----

struct FitFailure {
    std::size_t x_len, y_len, dy_len;
    const char* message;
};

TEST(HermiteCore, FailingFitReportsAndChangesNothing) {
    const FitFailure failures[] = {
        {3, 3, 2, "x and y/dy must have the same length (3 vs 3)"},
        {2, 3, 3, "x and y/dy must have the same length (2 vs 3)"},
        {3, 2, 5, "x and y/dy must have the same length (3 vs 5)"},
        {0, 1, 0, "x and y/dy must have the same length (0 vs 1)"},
        {0, 0, 0, "x, y, and dy cannot be empty"},
    };
    HermiteCore fresh;
    HermiteCore core = fitted({0, 1, 2}, {0, 1, 8}, {0, 3, 12});
    const std::vector<double> coefficients(core.coefficients().begin(), core.coefficients().end());
    for (const auto& f : failures) {
        const Status status = core.fit(std::vector<double>(f.x_len, 1.0), std::vector<double>(f.y_len, 2.0),
                                       std::vector<double>(f.dy_len, 3.0));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), f.message);
        EXPECT_TRUE(same_bits(core.coefficients(), coefficients));
        EXPECT_EQ(core.x_values().size(), 3u);
        EXPECT_EQ(eval(core, 3.0), 27.0);

        const Status on_fresh = fresh.fit(std::vector<double>(f.x_len, 1.0), std::vector<double>(f.y_len, 2.0),
                                          std::vector<double>(f.dy_len, 3.0));
        EXPECT_EQ(on_fresh.error(), f.message);
        EXPECT_FALSE(fresh.fitted());
        EXPECT_TRUE(fresh.coefficients().empty());
    }
}

TEST(HermiteCore, UnfittedCoreFailsBeforeTheLengthCheck) {
    const HermiteCore core;
    const auto single = core.evaluate_single(0.5);
    ASSERT_FALSE(single.ok());
    EXPECT_EQ(single.error(), not_fitted);
    for (std::size_t outputs : {0u, 2u, 3u}) {
        std::vector<double> xs(outputs == 0 ? 0 : 3, 1.0), out(outputs, 7.0);
        const Status status = core.fill_many(xs, out);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), not_fitted);
        for (double v : out) EXPECT_EQ(v, 7.0);
    }
}

TEST(HermiteCore, FillManyChecksLengthsAndWritesNothingOnFailure) {
    const HermiteCore core = fitted({0, 1}, {0, 1}, {0, 0});
    std::vector<double> xs(5, 0.5), out(4, 7.0);
    const Status status = core.fill_many(xs, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "input and output must have the same length (5 vs 4)");
    for (double v : out) EXPECT_EQ(v, 7.0);
    std::vector<double> none;
    EXPECT_TRUE(core.fill_many(none, none).ok());
}

// Equal x would divide by zero: two values (or slopes) at one x are refused,
// also amid non-finite data, and an earlier fit stays.
TEST(HermiteCore, RepeatedXIsRefused) {
    HermiteCore core = fitted({0, 1}, {0, 1}, {0, 0});
    for (const std::vector<double>& x : {std::vector<double>{0, 1, 1}, {2, -0.0, 0.0}, {nan, 3, 3}}) {
        const Status status = core.fit(x, {1, 2, 3}, {0, 0, 0});
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "x values must be distinct");
    }
    EXPECT_EQ(eval(core, 0.5), 0.5);
}

TEST(HermiteCore, RefitReplacesEverything) {
    HermiteCore core = fitted({0, 1, 2}, {0, 1, 8}, {0, 3, 12});
    ASSERT_TRUE(core.fit({2}, {5}, {3}).ok());
    EXPECT_EQ(core.x_values().size(), 1u);
    EXPECT_EQ(core.z_values().size(), 2u);
    EXPECT_EQ(eval(core, 0.0), -1.0);
}

// ---- the coefficients against the square table ----

struct RandomData {
    std::vector<double> x, y, dy;
};

// Seeded data of n points: x often repeated, and now and then NaN or an
// infinity in any of the three arrays.
RandomData random_data(std::size_t n, std::uint64_t seed, bool hostile, bool repeats = true) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    std::uniform_int_distribution<int> pick(0, 19);
    const double specials[] = {nan, inf, -inf, 0.0, -0.0};
    auto draw = [&]() {
        if (hostile && pick(rng) == 0) return specials[static_cast<std::size_t>(pick(rng)) % 5];
        return uniform(rng);
    };
    RandomData data;
    for (std::size_t k = 0; k < n; ++k) {
        const bool repeat = hostile && k > 0 && pick(rng) < 2 && repeats;
        data.x.push_back(repeat ? data.x[static_cast<std::size_t>(pick(rng)) % k] : draw());
        data.y.push_back(draw());
        data.dy.push_back(draw());
    }
    return data;
}

TEST(HermiteCore, CoefficientsEqualTheSquareTableBitForBit) {
    for (std::size_t n : {1u, 2u, 3u, 4u, 7u, 16u, 33u, 100u, 180u}) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            const bool hostile = seed % 2 == 0;
            const RandomData d = random_data(n, seed * 1000 + n, hostile);
            HermiteCore core;
            const std::vector<double> table = table_coefficients(d.x, d.y, d.dy);
            if (!core.fit(d.x, d.y, d.dy).ok()) {
                // Refused: a repeated x, or finite data whose table leaves
                // the range in every scale.
                bool any_non_finite = false;
                for (double c : table) any_non_finite = any_non_finite || !std::isfinite(c);
                EXPECT_TRUE(any_non_finite) << "n = " << n << ", seed = " << seed;
                continue;
            }
            if (core.is_scaled()) continue;  // the plain table left the range
            EXPECT_TRUE(same_bits(core.coefficients(), table)) << "n = " << n << ", seed = " << seed;
        }
    }
}

// The square table would take 12.8 GB here; the column scheme takes kB.
// Constant data keeps every divided difference exactly 0: a degree this high
// overflows on any other data.
TEST(HermiteCore, TwentyThousandPointsFit) {
    const std::size_t n = 20000;
    std::vector<double> x(n), y(n, 0.75), dy(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::cos(3.141592653589793 * (static_cast<double>(k) + 0.5) / static_cast<double>(n));
    }
    const HermiteCore core = fitted(x, y, dy);
    EXPECT_EQ(core.coefficients().size(), 2 * n);
    EXPECT_EQ(core.coefficients()[0], y[0]);
    EXPECT_EQ(core.coefficients()[1], dy[0]);
}

// ---- evaluation ----

TEST(HermiteCore, NewtonFormIsEvaluatedInItsOrder) {
    // p = c3; p = p (t - z2) + c2; p = p (t - z1) + c1; p = p (t - z0) + c0.
    const std::vector<double> z = {0.1, 0.1, 0.7, 0.7};
    const std::vector<double> c = {0.3, -1.9, 2.3, 0.9};
    for (double t : {0.0, 0.45, 3.3, -inf, nan}) {
        double p = c[3];
        p = p * (t - z[2]) + c[2];
        p = p * (t - z[1]) + c[1];
        p = p * (t - z[0]) + c[0];
        EXPECT_EQ(bits(tavrel::newton_form_value(z, c, t)), bits(p)) << t;
    }
}

std::vector<double> random_queries(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-4.0, 4.0);
    std::vector<double> xs(count);
    for (double& q : xs) q = uniform(rng);
    if (count > 3) {
        xs[count / 2] = nan;
        xs[count / 3] = inf;
        xs[count - 1] = -inf;
    }
    return xs;
}

TEST(HermiteCore, EveryKernelGivesTheScalarBits) {
    for (std::size_t n : {1u, 2u, 5u, 20u}) {
        // Hostile values but distinct x, which a fit refuses otherwise.
        const RandomData d = random_data(n, 77 + n, n == 5, false);
        const HermiteCore core = fitted(d.x, d.y, d.dy);
        ASSERT_FALSE(core.is_scaled());
        for (std::size_t count = 0; count <= 41; ++count) {
            const std::vector<double> xs = random_queries(count, count);
            std::vector<double> expected(count);
            for (std::size_t i = 0; i < count; ++i) expected[i] = eval(core, xs[i]);
            int kernel = 0;
            for (auto fill_with : {tavrel::newton_form_fill_scalar, tavrel::newton_form_fill_baseline,
                                   tavrel::newton_form_fill}) {
                std::vector<double> out(count, -1.0);
                fill_with(core.z_values(), core.coefficients(), xs, out);
                EXPECT_TRUE(same_values(out, expected))
                    << "kernel " << kernel++ << ", n = " << n << ", count = " << count;
            }
            EXPECT_TRUE(same_values(fill(core, xs), expected)) << "fill_many, n = " << n << ", count = " << count;
        }
    }
}

TEST(HermiteCore, LargeBatchEqualsEvaluateSingle) {
    const RandomData d = random_data(60, 5, false);
    const HermiteCore core = fitted(d.x, d.y, d.dy);
    const std::vector<double> xs = random_queries(1003, 9);
    std::vector<double> expected(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) expected[i] = eval(core, xs[i]);
    EXPECT_TRUE(same_values(fill(core, xs), expected));
}

// ---- derivatives and integrals ----

double derivative(const HermiteCore& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

double integral(const HermiteCore& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

// Hermite data of small polynomials: derivatives exact in double (checked
// with ==, so that a zero's sign is not part of it), integrals rationals by
// hand, held to 16 ulps of (b - a) max |p| (`size`) as they average values
// at irrational nodes.
struct HermiteCalculusCase {
    const char* name;
    std::vector<double> x, y, dy;
    std::vector<std::tuple<double, std::size_t, double>> derivatives;  // t, order, exact
    std::vector<std::tuple<double, double, double, double>> integrals;  // a, b, exact, size
};

TEST(HermiteCore, ExactDerivativesAndIntegrals) {
    const std::vector<HermiteCalculusCase> cases = {
        // t^3 through the form of degree 5: its top coefficients are 0.
        {"cube",
         {0, 1, 2},
         {0, 1, 8},
         {0, 3, 12},
         {{0.5, 1, 0.75}, {3, 1, 27}, {3, 2, 18}, {-7, 3, 6}, {0.5, 4, 0}, {0.5, 5, 0}, {nan, 6, 0}},
         {{0, 2, 4, 16}, {-1, 3, 20, 112}, {2, 0, -4, 16}}},
        // 3t^2 - 2t^3: the top derivative -12 is constant, a NaN query too.
        {"smoothstep",
         {0, 1},
         {0, 1},
         {0, 0},
         {{0.5, 1, 1.5}, {0.5, 2, 0}, {0.25, 2, 3}, {nan, 3, -12}, {inf, 3, -12}, {2, 1, -12}, {1, 4, 0}},
         {{0, 1, 0.5, 1}, {1, 0, -0.5, 1}}},
        // One point: the line 5 + 3 (t - 2).
        {"one point", {2}, {5}, {3}, {{-1e300, 1, 3}, {nan, 1, 3}, {0, 2, 0}}, {{0, 2, 4, 10}}},
    };
    for (const HermiteCalculusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HermiteCore core = fitted(c.x, c.y, c.dy);
        for (const auto& [t, order, exact] : c.derivatives) {
            EXPECT_EQ(derivative(core, t, order), exact) << "t = " << t << ", order " << order;
        }
        for (const auto& [a, b, exact, size] : c.integrals) {
            EXPECT_NEAR(integral(core, a, b), exact, 16 * 0x1p-52 * size) << "a = " << a << ", b = " << b;
        }
    }
}

TEST(HermiteCore, CalculusChecksItsArguments) {
    const HermiteCore unfitted;
    std::vector<double> out(2, -7.0);
    EXPECT_EQ(unfitted.derivative_single(0.5, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.derivative_single(0.5, 0).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(std::vector<double>{0, 1}, 2, out).error(), not_fitted);
    EXPECT_EQ(unfitted.integral_single(0.0, 1.0).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_integral_many(0.0, std::vector<double>{0, 1}, out).error(), not_fitted);

    const HermiteCore core = fitted({0, 1}, {0, 1}, {0, 0});
    EXPECT_EQ(core.integral_single(0.0, nan).error(), "integration limits must be finite");
    EXPECT_EQ(core.fill_integral_many(-inf, std::vector<double>{0, 1}, out).error(),
              "integration limits must be finite");
    EXPECT_EQ(core.fill_derivative_many(std::vector<double>{0, 1, 2}, 1, out).error(),
              "input and output must have the same length (3 vs 2)");
    for (double v : out) EXPECT_EQ(v, -7.0);
    EXPECT_EQ(bits(integral(core, 0.4, 0.4)), bits(0.0));
    EXPECT_EQ(bits(integral(core, 0.9, 0.1)), bits(-integral(core, 0.1, 0.9)));
}

// x = {0, 2^-400}: 3u^2 - 2u^3 in u = x 2^400, whose divided differences
// overflow in x; fitted in a scaled coordinate, exact there, so the
// derivatives come back exact, or overflow where the true value does.
TEST(HermiteCore, ScaledFitsDifferentiateAndIntegrateInTheirCoordinate) {
    const double tiny = 0x1p-400;
    const HermiteCore core = fitted({0, tiny}, {0, 1}, {0, 0});
    ASSERT_TRUE(core.is_scaled());
    EXPECT_EQ(derivative(core, tiny / 2, 1), 1.5 * 0x1p400);
    EXPECT_EQ(derivative(core, tiny / 4, 2), 3 * 0x1p800);
    EXPECT_EQ(derivative(core, tiny / 4, 3), -inf);  // -12 * 2^1200
    EXPECT_NEAR(integral(core, 0, tiny), tiny / 2, 16 * 0x1p-52 * tiny);
    const std::vector<double> xs = {0, tiny / 4, tiny / 2, 3 * tiny, -tiny};
    for (std::size_t order : {1u, 2u, 3u}) {
        std::vector<double> out(xs.size());
        ASSERT_TRUE(core.fill_derivative_many(xs, order, out).ok());
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_value(out[i], derivative(core, xs[i], order)));
    }
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.fill_integral_many(tiny / 4, xs, out).ok());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(same_bits(out[i], integral(core, tiny / 4, xs[i])));
}

}  // namespace
