// QuadraticCore: the fit checks, the parabola each query takes, data at any
// offset and scale, the degenerate triplets, and every batch path against the
// single call bit for bit.
#include "core/quadratic_core.hpp"

#include "calculus_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using tavrel::QuadraticCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
constexpr double eps = std::numeric_limits<double>::epsilon();
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
const std::string too_few = "Quadratic interpolation requires at least 3 data points";
const std::string not_increasing = "x values must be strictly increasing";

QuadraticCore fitted(std::vector<double> x, std::vector<double> y) { return fitted_core(QuadraticCore{}, std::move(x), std::move(y)); }

// The queries as a batch in the given order, as an ascending batch and in
// reverse (which the locator hands over in scattered blocks): each must give
// every query the bits of the single call.
void expect_batches_equal_single_calls(const QuadraticCore& core, std::vector<double> queries) {
    std::vector<std::vector<double>> batches{queries};
    std::vector<double> ascending;
    for (double q : queries) {
        if (!std::isnan(q)) ascending.push_back(q);
    }
    std::sort(ascending.begin(), ascending.end());
    batches.push_back(ascending);
    batches.emplace_back(ascending.rbegin(), ascending.rend());
    for (const auto& batch : batches) {
        const auto out = fill(core, batch);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            EXPECT_TRUE(same_value(out[i], eval(core, batch[i]))) << "query " << std::hexfloat << batch[i];
        }
    }
}

// The parabola through three points at t in extended precision, Lagrange
// form: the reference a segment must meet to rounding.
double exact_parabola(const double* x, const double* y, double t) {
    long double sum = 0;
    for (int i = 0; i < 3; ++i) {
        long double term = y[i];
        for (int j = 0; j < 3; ++j) {
            if (j != i) term *= ((long double)t - x[j]) / ((long double)x[i] - x[j]);
        }
        sum += term;
    }
    return static_cast<double>(sum);
}

// ---- fit ------------------------------------------------------------------

struct BadFit {
    const char* label;
    std::vector<double> x, y;
    std::string message;
};

TEST(QuadraticFit, RejectsBadInputInOrder) {
    const std::vector<BadFit> rows = {
        {"lengths before count", {0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        {"empty", {}, {}, too_few},
        {"two points", {0, 1}, {0, 1}, too_few},
        {"NaN x", {0, nan, 2}, {0, 1, 2}, "x values must not be NaN"},
        {"repeated x", {0, 1, 1, 2}, {0, 1, 2, 3}, not_increasing},
        {"descending x, never sorted", {2, 1, 0}, {0, 1, 2}, not_increasing},
        {"infinite x out of order", {0, inf, 2}, {0, 1, 2}, not_increasing},
    };
    for (const auto& row : rows) {
        // A failing fit changes nothing: the old parabola still answers.
        QuadraticCore core = fitted({0, 1, 2}, {0, 1, 4});
        const Status status = core.fit(row.x, row.y);
        ASSERT_FALSE(status.ok()) << row.label;
        EXPECT_EQ(status.error(), row.message) << row.label;
        EXPECT_EQ(eval(core, 1.5), 2.25) << row.label;
        EXPECT_EQ(core.x_values().size(), 3u) << row.label;

        QuadraticCore fresh;
        EXPECT_FALSE(fresh.fit(row.x, row.y).ok());
        EXPECT_FALSE(fresh.fitted()) << row.label;
    }
}

TEST(QuadraticFit, RefitReplacesEverything) {
    QuadraticCore core = fitted({0, 1, 2, 3}, {0, 1, 0, 1});
    ASSERT_TRUE(core.is_uniform());
    ASSERT_TRUE(core.fit({0, 1, 2.5}, {0, 1, 4}).ok());
    EXPECT_FALSE(core.is_uniform());
    EXPECT_EQ(core.x_values().size(), 3u);
    EXPECT_EQ(core.coefficients().size(), 3u);
    EXPECT_EQ(eval(core, 2.5), 4.0);
}

// ---- evaluation -------------------------------------------------------------

TEST(QuadraticEvaluate, UnfittedCoreFails) {
    QuadraticCore core;
    const auto single = core.evaluate_single(0.5);
    ASSERT_FALSE(single.ok());
    EXPECT_EQ(single.error(), not_fitted);
    std::vector<double> none;
    const Status empty = core.fill_many(none, none);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), not_fitted);
}

TEST(QuadraticEvaluate, FillManyChecksSizesAndTakesZeroQueries) {
    const QuadraticCore core = fitted({0, 1, 2}, {0, 1, 4});
    std::vector<double> xs{0.5, 1.5, 2.5}, out(2), none;
    const Status mismatch = core.fill_many(xs, out);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error(), "input and output must have the same length (3 vs 2)");
    EXPECT_TRUE(core.fill_many(none, none).ok());
}

// Hand values: y = x^2 is its own parabola; through (0,0), (1,1), (2,0),
// (3,1) segment 0 is 2x - x^2 and segment 1 is x^2 - 4x + 4.
struct Expected {
    double t, value;
};

TEST(QuadraticEvaluate, EachQueryTakesTheTripletCentredOnItsInterval) {
    const QuadraticCore single = fitted({0, 1, 2}, {0, 1, 4});
    for (const Expected e : {Expected{1.5, 2.25}, {3.0, 9.0}, {-1.0, 1.0}, {0.5, 0.25}}) {
        EXPECT_EQ(eval(single, e.t), e.value) << e.t;
    }
    const QuadraticCore two = fitted({0, 1, 2, 3}, {0, 1, 0, 1});
    EXPECT_TRUE(two.is_uniform());
    // 1.5 lies in [x1, x2): the triplet centred on x1, segment 0; 2.5 and
    // beyond: segment 1; below x1: segment 0.
    const std::vector<Expected> rows = {{0.5, 0.75}, {1.5, 0.75}, {2.5, 0.25}, {3.5, 2.25}, {-0.5, -1.25}};
    std::vector<double> queries;
    for (const auto& e : rows) {
        EXPECT_EQ(eval(two, e.t), e.value) << e.t;
        queries.push_back(e.t);
    }
    expect_batches_equal_single_calls(two, queries);
    // The same shape off the uniform grid takes the same segments.
    const QuadraticCore skewed = fitted({0, 1, 2, 3.5}, {0, 1, 0, 1});
    EXPECT_FALSE(skewed.is_uniform());
    EXPECT_EQ(eval(skewed, 1.5), 0.75);
}

// Grids that put the polynomial in global x out of reach: large offsets with
// small spacings, and spacings far below 1. Every knot must come back exactly
// on every path, and every midpoint must meet the exact parabola of the
// triplet that serves it, to a few ulps of the data.
struct Grid {
    const char* label;
    double offset, spacing;
    bool jitter;  // spacings varied by up to 30%
};

TEST(QuadraticEvaluate, AnyOffsetAndScale) {
    const std::vector<Grid> grids = {
        {"unit", 0.0, 1.0, false},
        {"offset 1e6, spacing 1", 1e6, 1.0, false},
        {"offset 1e4, spacing 0.01", 1e4, 0.01, false},
        {"timestamps", 1.7e9, 60.0, true},
        {"timestamps, spacing 1e-3", 1.7e9, 1e-3, true},
        {"date numbers", 7.4e5, 1.0 / 24.0, true},
        {"spacing 1e-6", 0.0, 1e-6, false},
        {"spacing 1e-6, offset 3", 3.0, 1e-6, true},
        {"spacing 1e-5 (determinant 2e-15)", 0.0, 1e-5, false},
        {"spacing 1e-100", 0.0, 1e-100, true},
        {"spacing 1e90", -1e92, 1e90, true},
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const auto& grid : grids) {
        constexpr int n = 12;
        std::vector<double> x(n), y(n);
        double position = 0.0;
        for (int i = 0; i < n; ++i) {
            x[i] = grid.offset + position * grid.spacing;
            position += grid.jitter ? 1.0 + 0.3 * unit(rng) : 1.0;
            y[i] = 100.0 + 50.0 * unit(rng);
        }
        const QuadraticCore core = fitted(x, y);
        std::vector<double> queries = x;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(eval(core, x[i]), y[i]) << grid.label << ", knot " << i;
            if (i + 1 == n) break;
            const double middle = x[i] + 0.5 * (x[i + 1] - x[i]);
            const std::size_t s = i == 0 ? 0 : static_cast<std::size_t>(i - 1);
            const double exact = exact_parabola(&x[s], &y[s], middle);
            EXPECT_NEAR(eval(core, middle), exact, 16 * eps * 150.0) << grid.label << ", interval " << i;
            queries.push_back(middle);
            queries.push_back(std::nextafter(x[i], inf));
            queries.push_back(std::nextafter(x[i + 1], -inf));
        }
        queries.push_back(x[0] - 3 * grid.spacing);
        queries.push_back(x[n - 1] + 3 * grid.spacing);
        std::shuffle(queries.begin(), queries.end(), rng);
        expect_batches_equal_single_calls(core, queries);
        for (double value : fill(core, x)) EXPECT_TRUE(std::find(y.begin(), y.end(), value) != y.end());
    }
}

// A parabola does not change when x is scaled by a power of two; where its
// divided differences leave the range in the plain coordinate the fit moves
// to a scaled one, so x = 2^k [0, 1, 2.5, 3] answers at 2^k t exactly what
// the unit grid answers at t, from 2^-1000 to 2^1000, knots exact.
TEST(QuadraticEvaluate, PowerOfTwoSpacingsGiveTheUnitGridsValues) {
    const std::vector<double> unit_x{0.0, 1.0, 2.5, 3.0}, y{1.0, 3.0, 2.0, -1.0};
    const QuadraticCore unit = fitted(unit_x, y);
    const std::vector<double> queries{-1.0, 0.5, 1.0, 1.75, 2.5, 2.75, 4.0};
    for (const int k : {-1000, -520, -345, -110, -30, 0, 30, 110, 345, 520, 1000}) {
        std::vector<double> x;
        for (double v : unit_x) x.push_back(std::ldexp(v, k));
        const QuadraticCore core = fitted(x, y);
        std::vector<double> scaled_queries;
        for (double t : queries) {
            scaled_queries.push_back(std::ldexp(t, k));
            EXPECT_TRUE(same_value(eval(core, std::ldexp(t, k)), eval(unit, t))) << "2^" << k << " at " << t;
        }
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(eval(core, x[i]), y[i]) << "2^" << k;
        scaled_queries.insert(scaled_queries.end(), x.begin(), x.end());
        expect_batches_equal_single_calls(core, scaled_queries);
    }
}

// Where no one scale serves every triplet, the fit refuses rather than
// answering with lines.
TEST(QuadraticFit, RefusesSpacingsNoScaleServes) {
    QuadraticCore core = fitted({0, 1, 2}, {0, 1, 4});
    const Status status = core.fit({0.0, 1e-300, 1e-299, 1e300, 2e300}, {0, 1, 4, 9, 16});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "x spacings and y values span too wide a range to be represented in one scale");
    EXPECT_EQ(eval(core, 1.5), 2.25);
}

// Hostile data: accepted, never a crash, knots still exact where they are
// finite, and batches still equal single calls.
TEST(QuadraticEvaluate, NonFiniteAndExtremeData) {
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> rows = {
        {{0, 1, 2.5, 4}, {1, nan, 2, 3}},
        {{0, 1, 2.5, 4}, {inf, -inf, 1, 2}},
        {{-inf, 0, 1.5, inf}, {1, 2, 3, 4}},
        {{0, 5e-324, 1e-323, 1.5e-323}, {0, 1, 2, 3}},
        {{-1.7e308, 0, 1.7e308}, {1.7e308, -1.7e308, 1.7e308}},
        {{0, 1, 2}, {1e308, -1e308, 1e308}},
    };
    for (const auto& [x, y] : rows) {
        const QuadraticCore core = fitted(x, y);
        std::vector<double> queries{nan, -inf, inf, -1.7e308, 1.7e308, 0.0, -0.0, 5e-324, 0.5, 1.0, 3.0};
        for (std::size_t i = 0; i < x.size(); ++i) {
            queries.push_back(x[i]);
            EXPECT_TRUE(same_value(eval(core, x[i]), y[i])) << "knot " << i;
        }
        expect_batches_equal_single_calls(core, queries);
        EXPECT_TRUE(std::isnan(eval(core, nan)));
    }
}

// Random grids, uniform or not and long enough for the locator's tables:
// knots, their neighbours, midpoints, outside and NaN, in batches of every
// order and of lengths that leave SIMD remainders.
TEST(QuadraticFillMany, BatchesEqualSingleCallsBitForBit) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const bool uniform : {true, false}) {
        for (const int n : {3, 4, 5, 40, 300}) {
            std::vector<double> x(n), y(n);
            double position = -7.0;
            for (int i = 0; i < n; ++i) {
                x[i] = position;
                position += uniform ? 0.25 : 0.05 + unit(rng);
                y[i] = 10.0 * unit(rng) - 5.0;
            }
            const QuadraticCore core = fitted(x, y);
            ASSERT_EQ(core.is_uniform(), uniform && n >= 3);
            std::vector<double> queries;
            for (int i = 0; i < n; ++i) {
                queries.push_back(x[i]);
                queries.push_back(std::nextafter(x[i], -inf));
                queries.push_back(std::nextafter(x[i], inf));
                if (i + 1 < n) queries.push_back(0.5 * (x[i] + x[i + 1]));
            }
            for (int i = 0; i < 3 * n + 5; ++i) queries.push_back(x[0] - 2.0 + (x[n - 1] - x[0] + 4.0) * unit(rng));
            queries.push_back(nan);
            std::shuffle(queries.begin(), queries.end(), rng);
            for (const std::size_t length : {queries.size(), queries.size() - 1, std::size_t{7}, std::size_t{1}}) {
                expect_batches_equal_single_calls(core,
                                                  std::vector<double>(queries.begin(), queries.begin() + length));
            }
            // A long ascending batch: long runs per segment.
            std::vector<double> dense(4001);
            for (std::size_t i = 0; i < dense.size(); ++i) {
                dense[i] = x[0] - 1.0 + (x[n - 1] - x[0] + 2.0) * static_cast<double>(i) / 4000.0;
            }
            const auto out = fill(core, dense);
            for (std::size_t i = 0; i < dense.size(); ++i) ASSERT_TRUE(same_value(out[i], eval(core, dense[i])));
        }
    }
}

}  // namespace

namespace {

// ---- derivatives and integrals ----------------------------------------------

// (0, 0), (1, 1), (2, 0), (3, 3): parabola 0 centred on 1 is 1 - u^2 and
// serves below x[2]; parabola 1 centred on 2 is 2 u^2 + u and serves from
// x[2] on. Values by hand in exact arithmetic.
QuadraticCore two_parabolas() { return fitted({0, 1, 2, 3}, {0, 1, 0, 3}); }

TEST(QuadraticDerivative, ThePiecesTheValuesUse) {
    const QuadraticCore core = two_parabolas();
    const std::size_t huge = std::size_t{1} << 62;
    expect_derivative_cases(core, {
        {-1, 1, 4},   // the first parabola extrapolates
        {0, 1, 2},    //
        {0.5, 1, 1},  //
        {1, 1, 0},    // the first interval and the second share parabola 0
        {1.5, 1, -1}, //
        {2, 1, 1},    // a knot takes the parabola centred on it
        {2.5, 1, 3},  //
        {3, 1, 5},    // the last knot: the last parabola
        {4, 1, 9},    // which extrapolates
        {1.5, 2, -2}, //
        {2, 2, 4},    //
        {-5, 2, -2},  //
        {9, 2, 4},    //
        {2.5, 3, 0},  // beyond the degree, at once for any order
        {2.5, huge, 0},
        {nan, 1, nan},
        {nan, 2, nan},
        {nan, huge, nan},
    });
}

struct QuadraticIntegralCase {
    double a, b;
    double numerator, denominator;  // the exact integral
};

TEST(QuadraticIntegral, WithinRoundingOfTheExactRationals) {
    const QuadraticCore core = two_parabolas();
    const std::vector<QuadraticIntegralCase> rows = {
        {0, 1, 2, 3},        // parabola 0 over u in [-1, 0]
        {1, 2, 2, 3},        // parabola 0 again
        {2, 3, 7, 6},        // parabola 1 over u in [0, 1]
        {0, 3, 5, 2},        //
        {-1, 0, -4, 3},      // extrapolated below
        {3, 4, 37, 6},       // and above
        {0.5, 2.5, 4, 3},    // 11/24 + 2/3 + 5/24
        {1.25, 1.75, 35, 96}, // within one interval
        {2.5, 0.5, -4, 3},   //
        {-2, 5, 103, 6},     // -16/3 on parabola 0, 45/2 on parabola 1
    };
    for (const auto& row : rows) {
        const double expected = row.numerator / row.denominator;
        EXPECT_NEAR(integral(core, row.a, row.b), expected, 2 * eps * std::fabs(expected) + 4 * eps)
            << row.a << " to " << row.b;
        EXPECT_TRUE(same_bits(integral(core, row.b, row.a), -integral(core, row.a, row.b)));
    }
    EXPECT_TRUE(same_bits(integral(core, 1.5, 1.5), 0.0));
}

TEST(QuadraticCalculus, ScaledFitsGiveRightDerivativesAndIntegrals) {
    // y = k^2 at x = k 2^s: the parabola 2^-2s t^2 on every interval, whose
    // divided differences leave the range for |s| = 600, so the fit is
    // scaled; the derivatives and integrals come back by powers of two.
    for (const int s : {-600, 600}) {
        const double h = std::ldexp(1.0, s);
        const QuadraticCore core = fitted({0, h, 2 * h, 3 * h, 4 * h}, {0, 1, 4, 9, 16});
        const double slope_at_1_5 = 3 / h;  // 2 (1.5 h) / h^2
        EXPECT_NEAR(derivative(core, 1.5 * h, 1), slope_at_1_5, 4 * eps * slope_at_1_5) << s;
        EXPECT_NEAR(derivative(core, 5 * h, 1), 10 / h, 4 * eps * (10 / h)) << s;  // extrapolated
        // 2 / h^2: beyond the range either way, inf for s = -600, 0 for 600.
        EXPECT_EQ(derivative(core, 2.5 * h, 2), 2 / h / h) << s;
        const double area = 64.0 / 3.0 * h;  // (4 h)^3 / (3 h^2)
        EXPECT_NEAR(integral(core, 0, 4 * h), area, 4 * eps * area) << s;
        EXPECT_NEAR(integral(core, 0.5 * h, 1.5 * h), 13.0 / 12.0 * h, 4 * eps * h) << s;
        expect_batches_in_every_order_match_single_calls(core, {-h, 0, 0.5 * h, h, 2.5 * h, 4 * h, 9 * h},
                                                         {1, 2, 3}, {-h, 1.5 * h, 7 * h});
    }
}

TEST(QuadraticCalculus, BatchesEqualSingleCalls) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> uniform_x(300), uneven_x(300), y(300);
    double position = 1e6;
    for (std::size_t i = 0; i < y.size(); ++i) {
        uniform_x[i] = 0.25 * static_cast<double>(i);
        position += 0.01 + unit(rng);
        uneven_x[i] = position;
        y[i] = unit(rng) * 4 - 2;
    }
    for (const auto& x : {uniform_x, uneven_x}) {
        const QuadraticCore core = fitted(x, y);
        std::vector<double> queries;
        for (int i = 0; i < 3000; ++i) queries.push_back(x.front() - 3 + (x.back() - x.front() + 6) * unit(rng));
        queries.insert(queries.end(), x.begin(), x.end());
        const std::vector<double> lower_limits{x.front() - 1, x.front(), x[1], x[40], x[40] + 0.125,
                                               x[x.size() - 2], x.back(), x.back() + 2};
        expect_batches_in_every_order_match_single_calls(core, queries, {0, 1, 2, 3}, lower_limits);
    }
}

TEST(QuadraticIntegral, HugeTotalsKeepNearbyIntegralsFinite) {
    std::vector<double> x(10000), y(10000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        y[i] = i % 2 == 0 ? 1e306 : 2e306;
    }
    const QuadraticCore core = fitted(x, y);
    const double expected = integral(fitted({100, 101, 102, 103}, {1e306, 2e306, 1e306, 2e306}), 101, 103);
    EXPECT_TRUE(std::isfinite(expected));
    EXPECT_NEAR(integral(core, 101, 103), expected, 1e-14 * expected);
    EXPECT_EQ(integral(core, 0, 9999), inf);
}

TEST(QuadraticCalculus, RefusesWithoutWriting) {
    expect_calculus_refusals(QuadraticCore{}, two_parabolas(), not_fitted);
}

}  // namespace
