// LeastSquaresCore: the fit's checks and texts, fits on hand-derived data,
// data far from zero and near it, refused fits that change nothing, the batch
// against the scalar rule bit for bit, and R².
#include "core/least_squares_core.hpp"

#include "calculus_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using tavrel::LeastSquaresCore;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
const std::string not_finite =
    "Fitted polynomial has non-finite coefficients (check x and y for NaN, infinities or overflow)";

LeastSquaresCore fitted(std::size_t degree, std::vector<double> x, std::vector<double> y) {
    return fitted_core(LeastSquaresCore(degree), std::move(x), std::move(y));
}

// The expanded coefficients, summed by Horner in x.
double expanded_at(const LeastSquaresCore& core, double t) {
    double acc = 0.0;
    const auto c = core.coefficients();
    for (std::size_t k = c.size(); k-- > 0;) acc = acc * t + c[k];
    return acc;
}

struct FitFailure {
    const char* label;
    std::size_t degree;
    std::vector<double> x, y;
    std::string message;
};

TEST(LeastSquaresFit, RefusesInTheDocumentedOrder) {
    const std::size_t largest = std::numeric_limits<std::size_t>::max();
    const FitFailure cases[] = {
        {"lengths before emptiness", 2, {0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {"lengths before too few points", 5, {0}, {}, "x and y must have the same length (1 vs 0)"},
        {"empty", 0, {}, {}, "x and y cannot be empty"},
        {"too few points", 2, {0, 1}, {0, 1}, "Need at least 3 points for degree 2 polynomial"},
        {"as many points as the degree", 3, {0, 1, 2}, {0, 1, 2}, "Need at least 4 points for degree 3 polynomial"},
        // d + 1 written in full: no wrap to 0.
        {"largest degree", largest, {0, 1}, {0, 1},
         "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"},
        {"largest degree but one", largest - 1, {0}, {0},
         "Need at least 18446744073709551615 points for degree 18446744073709551614 polynomial"},
        // All x equal: u = 0 everywhere, the normal matrix [[3, 0], [0, 0]].
        {"repeated x", 1, {1, 1, 1}, {1, 2, 3}, "Singular matrix near pivot 1"},
        {"repeated x, degree 3", 3, {2, 2, 2, 2, 2}, {1, 2, 3, 4, 5}, "Singular matrix near pivot 1"},
        // Two distinct x cannot carry a parabola.
        {"two distinct x, degree 2", 2, {0, 0, 1, 1}, {1, 2, 3, 4}, "Singular matrix near pivot 2"},
        {"NaN in x", 1, {0, nan, 2}, {1, 2, 3}, not_finite},
        {"NaN in y", 1, {0, 1, 2}, {1, nan, 3}, not_finite},
        {"infinite x", 1, {-inf, 0, 1}, {1, 2, 3}, not_finite},
        {"infinite y", 1, {0, 1, 2}, {1, inf, 3}, not_finite},
        {"y overflowing the sums", 0, {0, 1}, {1.7e308, 1.7e308}, not_finite},
        // Fine in u, but the slope in x is 1 / 5e-324.
        {"subnormal x", 1, {0, 5e-324}, {0, 1}, not_finite},
    };
    for (const FitFailure& c : cases) {
        LeastSquaresCore core(c.degree);
        const auto status = core.fit(c.x, c.y);
        ASSERT_FALSE(status.ok()) << c.label;
        EXPECT_EQ(status.error(), c.message) << c.label;
        EXPECT_FALSE(core.fitted()) << c.label;
        EXPECT_EQ(core.degree(), c.degree) << c.label;
    }
    // Fine in u, but the expansion in powers of x multiplies y's scale by
    // (centre / half-width)^2, about 4e16 here.
    std::vector<double> x, y;
    for (int i = 0; i < 11; ++i) {
        x.push_back(1e9 + i);
        y.push_back(i % 2 == 0 ? 1e300 : -1e300);
    }
    LeastSquaresCore core(2);
    const auto status = core.fit(x, y);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), not_finite);
    EXPECT_FALSE(core.fitted());
}

struct HandFit {
    const char* label;
    std::size_t degree;
    std::vector<double> x, y;
    std::vector<double> coefficients;  // ascending powers of x
    double r_squared;
};

TEST(LeastSquaresFit, HandDerivedFits) {
    const HandFit cases[] = {
        {"line", 1, {0, 1, 2, 3}, {1, 3, 5, 7}, {1, 2}, 1.0},
        // Normal equations [[4, 6], [6, 14]] c = [14, 36]: c = [-1, 3];
        // residuals [1, -1, -1, 1], ss_res = 4, ss_tot = 49.
        {"line through a parabola", 1, {0, 1, 2, 3}, {0, 1, 4, 9}, {-1, 3}, 45.0 / 49.0},
        // The mean, and nothing explained.
        {"degree 0", 0, {1, 2, 3}, {2, 4, 6}, {4}, 0.0},
        {"three points, degree 2", 2, {0, 1, 2}, {0, 1, 4}, {0, 0, 1}, 1.0},
        // Repeated x are fine while the matrix is not singular.
        {"repeated x", 1, {0, 0, 1, 1}, {0, 2, 2, 4}, {1, 2}, 0.5},
        {"unordered x", 2, {2, -1, 0, 1, -2}, {4, 1, 0, 1, 4}, {0, 0, 1}, 1.0},
    };
    for (const HandFit& c : cases) {
        const LeastSquaresCore core = fitted(c.degree, c.x, c.y);
        ASSERT_EQ(core.coefficients().size(), c.coefficients.size()) << c.label;
        for (std::size_t k = 0; k < c.coefficients.size(); ++k) {
            EXPECT_NEAR(core.coefficients()[k], c.coefficients[k], 1e-13) << c.label << " c" << k;
        }
        EXPECT_NEAR(core.r_squared().value(), c.r_squared, 1e-14) << c.label;
        EXPECT_EQ(core.degree(), c.degree);
        EXPECT_EQ(std::vector<double>(core.x_values().begin(), core.x_values().end()), c.x) << c.label;
    }
}

TEST(LeastSquaresFit, DataFarFromZero) {
    // Epoch seconds, one sample a minute, on an exact quadratic of the
    // minute index. Raw power sums gave R² = 0.935 here; degree 13 gave NaN.
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        const double minute = i;
        x.push_back(1.7e9 + 60.0 * minute);
        y.push_back(3.0 * minute * minute - 2.0 * minute + 5.0);
    }
    for (std::size_t degree : {2, 3, 13}) {
        const LeastSquaresCore core = fitted(degree, x, y);
        EXPECT_NEAR(core.r_squared().value(), 1.0, 1e-12) << degree;
        for (std::size_t i = 0; i < x.size(); i += 37) {
            EXPECT_NEAR(eval(core, x[i]), y[i], 3e6 * 1e-11) << degree << " at " << i;
        }
    }
}

TEST(LeastSquaresFit, DataNearZero) {
    // y = 1e8 x^2 on x = 0, 1e-4, 2e-4, 3e-4 (raw sums: singular at pivot 2).
    for (double step : {1e-4, 1e-3, 1e-9, 1e-100}) {
        std::vector<double> x = {0, step, 2 * step, 3 * step};
        const LeastSquaresCore core = fitted(2, x, {0, 1, 4, 9});
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(eval(core, x[i]), i * i, 1e-12) << step;
        if (step >= 1e-9) {
            EXPECT_NEAR(core.coefficients()[2] * step * step, 1.0, 1e-9) << step;
        }
    }
}

TEST(LeastSquaresFit, ExpandedCoefficientsAreTheSamePolynomial) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (std::size_t degree = 0; degree <= 6; ++degree) {
        std::vector<double> x, y;
        for (int i = 0; i < 50; ++i) {
            x.push_back(-3.0 + 0.17 * i);
            y.push_back(std::sin(x.back()) + noise(rng));
        }
        const LeastSquaresCore core = fitted(degree, x, y);
        for (double t : {-3.0, -1.0, 0.0, 0.5, 2.0, 5.0}) {
            EXPECT_NEAR(expanded_at(core, t), eval(core, t), 1e-12 * (1 + std::pow(std::fabs(t), degree)))
                << degree << " at " << t;
        }
    }
}

TEST(LeastSquaresFit, FailedFitKeepsTheEarlierOne) {
    LeastSquaresCore core = fitted(1, {0, 1, 2, 3}, {0, 1, 4, 9});
    const double before = eval(core, 1.5);
    const double r2 = core.r_squared().value();
    const std::vector<double> coefficients(core.coefficients().begin(), core.coefficients().end());
    for (auto [x, y] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{1, 1, 1}, {1, 2, 3}}, {{0, 1}, {1}}, {{}, {}}, {{0, nan}, {1, 2}}, {{0, 1}, {inf, 2}}}) {
        EXPECT_FALSE(core.fit(x, y).ok());
        EXPECT_TRUE(same_value(eval(core, 1.5), before));
        EXPECT_TRUE(same_value(core.r_squared().value(), r2));
        EXPECT_EQ(std::vector<double>(core.coefficients().begin(), core.coefficients().end()), coefficients);
        EXPECT_EQ(core.x_values().size(), 4u);
    }
}

TEST(LeastSquaresFit, DegreeTooLargeToHoldThrowsBeforeTheLongPass) {
    // (d + 1)^2 entries beyond what the solver takes: bad_alloc, which the
    // outer layers report as running out of memory. Nothing changes.
    const std::size_t n = 70'000;
    std::vector<double> x(n), y(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    LeastSquaresCore core(n - 1);
    EXPECT_THROW((void)core.fit(x, y), std::bad_alloc);
    EXPECT_FALSE(core.fitted());
}

TEST(LeastSquaresEvaluate, UnfittedCoreFails) {
    LeastSquaresCore core(2);
    EXPECT_EQ(core.evaluate_single(0.0).error(), not_fitted);
    EXPECT_EQ(core.r_squared().error(), not_fitted);
    std::vector<double> out(2);
    EXPECT_EQ(core.fill_many({}, {}).error(), not_fitted);
    // Fitted flag before the lengths.
    EXPECT_EQ(core.fill_many(std::vector<double>(3), out).error(), not_fitted);
    const LeastSquaresCore fit = fitted(1, {0, 1}, {0, 1});
    EXPECT_EQ(fit.fill_many(std::vector<double>(3), out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_TRUE(fit.fill_many({}, {}).ok());
}

TEST(LeastSquaresEvaluate, ExtrapolatesAndTakesNonFiniteQueries) {
    const LeastSquaresCore core = fitted(2, {0, 1, 2}, {0, 1, 4});
    EXPECT_NEAR(eval(core, 10.0), 100.0, 1e-10);
    EXPECT_NEAR(eval(core, -1e3), 1e6, 1e-4);
    // The first Horner step multiplies the zero accumulator by u = inf.
    EXPECT_TRUE(std::isnan(eval(core, inf)));
    EXPECT_TRUE(std::isnan(eval(core, -inf)));
    EXPECT_TRUE(std::isnan(eval(core, nan)));
    const LeastSquaresCore constant = fitted(0, {0, 1}, {2, 2});
    EXPECT_EQ(eval(constant, 1e300), 2.0);
    EXPECT_TRUE(std::isnan(eval(constant, inf)));
}

TEST(LeastSquaresEvaluate, BatchEqualsTheScalarRuleBitForBit) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> uniform(-50.0, 50.0);
    const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e308, -1e308, 5e-324};
    for (std::size_t degree : {0, 1, 2, 5, 9}) {
        std::vector<double> x, y;
        for (int i = 0; i < 40; ++i) {
            x.push_back(uniform(rng));
            y.push_back(uniform(rng));
        }
        const LeastSquaresCore core = fitted(degree, x, y);
        for (std::size_t m = 0; m <= 21; ++m) {
            std::vector<double> xs(m);
            for (double& t : xs) t = (rng() % 5 == 0) ? specials[rng() % std::size(specials)] : uniform(rng);
            std::vector<double> out(m, -7.0);
            ASSERT_TRUE(core.fill_many(xs, out).ok());
            for (std::size_t i = 0; i < m; ++i) {
                ASSERT_TRUE(same_value(out[i], eval(core, xs[i]))) << degree << " m=" << m << " i=" << i;
            }
        }
    }
}

TEST(LeastSquaresRSquared, ZeroTotalSumOfSquares) {
    // Equal y with an exact mean: ss_tot = 0, so R² = 1 whatever ss_res.
    EXPECT_EQ(fitted(1, {0, 1, 2}, {5, 5, 5}).r_squared().value(), 1.0);
    EXPECT_EQ(fitted(0, {0, 1, 2}, {-0.0, 0.0, -0.0}).r_squared().value(), 1.0);
    // Three times 0.1: the mean is rounded, ss_tot tiny but not zero, and the
    // formula runs.
    const double r2 = fitted(0, {0, 1, 2}, {0.1, 0.1, 0.1}).r_squared().value();
    EXPECT_TRUE(std::isfinite(r2));
}

TEST(LeastSquaresRSquared, ComputedFromTheStoredData) {
    // Least squares leaves no better constant: R² is in [0, 1] and matches
    // its definition written out here.
    std::vector<double> x = {0, 1, 2, 3, 4, 5}, y = {1, 0, 3, 2, 5, 4};
    const LeastSquaresCore core = fitted(1, x, y);
    double mean = -0.0;
    for (double v : y) mean += v;
    mean /= 6.0;
    double ss_res = 0.0, ss_tot = 0.0;
    for (std::size_t i = 0; i < 6; ++i) {
        const double r = y[i] - eval(core, x[i]);
        ss_res += r * r;
        ss_tot += (y[i] - mean) * (y[i] - mean);
    }
    EXPECT_TRUE(same_value(core.r_squared().value(), 1.0 - ss_res / ss_tot));
}

// Derivatives and integrals of fits whose polynomial is known by hand: the
// line -1 + 3x through a parabola, and x^2 in every position and scale the
// fit works in (near zero its coordinate is 1e-100 wide, in epoch seconds
// its centre is 1.7e9). Relative tolerances of a few hundred ulps: the
// fitted coefficients are themselves that close.
TEST(LeastSquaresCalculus, HandDerivedPolynomials) {
    struct Case {
        const char* label;
        std::size_t degree;
        std::vector<double> x, y;
        double t;
        std::vector<double> derivatives;  // orders 1, 2, ... at t
        double a, b, integral;
    };
    const double s = 1e-100;
    std::vector<double> epoch_x, epoch_y;
    for (int i = 0; i <= 40; ++i) {
        epoch_x.push_back(1.7e9 + 60.0 * i);
        epoch_y.push_back((60.0 * i) * (60.0 * i));
    }
    const Case cases[] = {
        {"line through a parabola", 1, {0, 1, 2, 3}, {0, 1, 4, 9}, 7.0, {3.0, 0.0}, 0.0, 3.0, 10.5},
        {"x^2", 2, {2, -1, 0, 1, -2}, {4, 1, 0, 1, 4}, 1.5, {3.0, 2.0, 0.0}, 0.0, 3.0, 9.0},
        {"x^2 near zero", 2, {0, s, 2 * s, 3 * s}, {0, 1, 4, 9}, 1.5 * s, {3.0 / s, 2.0 / s / s, 0.0}, 0.0, 3 * s,
         9.0 * s},
        // (x - 1.7e9)^2: the integral over the first 600 seconds is 600^3 / 3.
        {"epoch seconds", 2, epoch_x, epoch_y, 1.7e9 + 90.0, {180.0, 2.0, 0.0}, 1.7e9, 1.7e9 + 600.0, 7.2e7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LeastSquaresCore core = fitted(c.degree, c.x, c.y);
        for (std::size_t k = 0; k < c.derivatives.size(); ++k) {
            const double got = derivative(core, c.t, k + 1);
            if (c.derivatives[k] == 0.0) {
                EXPECT_TRUE(same_bits(got, 0.0)) << "order " << k + 1;
            } else {
                EXPECT_NEAR(got / c.derivatives[k], 1.0, 1e-12) << "order " << k + 1;
            }
        }
        EXPECT_NEAR(integral(core, c.a, c.b) / c.integral, 1.0, 1e-12);
        EXPECT_TRUE(same_bits(integral(core, c.b, c.a), -integral(core, c.a, c.b)));
    }
}

TEST(LeastSquaresCalculus, OrdersBeyondTheDegreeAndRefusals) {
    const LeastSquaresCore core = fitted(1, {0, 1, 2, 3}, {0, 1, 4, 9});
    for (const std::size_t order : {std::size_t{2}, std::size_t{50}, std::size_t{1000000000}}) {
        EXPECT_TRUE(same_bits(derivative(core, 0.5, order), 0.0));
        EXPECT_TRUE(std::isnan(derivative(core, nan, order)));
    }
    EXPECT_TRUE(std::isnan(derivative(core, nan, 1)));
    EXPECT_TRUE(same_bits(integral(core, 2.0, 2.0), 0.0));
    EXPECT_EQ(integral_error(core, 0.0, inf), "integration limits must be finite");
    EXPECT_EQ(integral_error(core, nan, 0.0), "integration limits must be finite");
    std::vector<double> out(2, -1.0);
    EXPECT_FALSE(core.fill_integral_many(0.0, std::vector<double>{1.0, -inf}, out).ok());
    EXPECT_TRUE(same_bits(out, std::vector<double>(2, -1.0)));
    const LeastSquaresCore unfitted(2);
    EXPECT_EQ(derivative_error(unfitted, 0.0, 1), not_fitted);
    EXPECT_EQ(integral_error(unfitted, 0.0, 1.0), not_fitted);
}

TEST(LeastSquaresCalculus, BatchesGiveTheSingleCallsBits) {
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const std::size_t degree : {0u, 1u, 3u, 7u}) {
        for (const double center : {0.0, 1.7e9}) {
            std::vector<double> x(40), y(40), queries(53);
            for (double& v : x) v = center + 10.0 * uniform(rng);
            for (double& v : y) v = uniform(rng);
            for (double& v : queries) v = center + 15.0 * uniform(rng);
            SCOPED_TRACE(testing::Message() << "degree " << degree << ", centre " << center);
            const LeastSquaresCore core = fitted(degree, x, y);
            expect_batches_match_single_calls(core, queries, {1, 2, degree, degree + 1}, {center, x[3]});
        }
    }
}

}  // namespace
