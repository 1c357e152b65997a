// CubicSplineCore: the not-a-knot fit against a literal transcription of its
// algorithm (bit for bit), hand-checked values, the checks of fit and
// fill_many, and batches that equal single calls bit for bit; derivatives
// and integrals against exact rationals, on scaled and extreme data, and
// their batches against their single calls.
#include "core/cubic_spline_core.hpp"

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

using tavrel::CubicSplineCore;
using tavrel::SplineSegment;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

CubicSplineCore fitted(std::vector<double> x, std::vector<double> y) { return fitted_core(CubicSplineCore{}, std::move(x), std::move(y)); }

// The fit written out as plainly as possible, with every temporary array:
// widths, chord slopes, the four diagonals, the sweep and the substitution.
// The core's two-pass version must give the same segments to the bit.
std::vector<SplineSegment> reference_segments(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    std::vector<double> h(n - 1), s(n - 1), c(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        s[i] = (y[i + 1] - y[i]) / h[i];
    }
    if (n == 3) {
        const double curvature = ((y[2] - y[1]) / (x[2] - x[1]) - (y[1] - y[0]) / (x[1] - x[0])) /
                                 ((x[1] - x[0]) + (x[2] - x[1]));
        c = {curvature, curvature, curvature};
    } else if (n >= 4) {
        const std::size_t m = n - 2;
        std::vector<double> lower(m), diagonal(m), upper(m), rhs(m), u(m), z(m), w(m);
        diagonal[0] = ((h[1] + h[1]) * h[1] + (h[0] * 3) * h[1] + h[0] * h[0]) / h[1];
        upper[0] = (h[1] * h[1] - h[0] * h[0]) / h[1];
        rhs[0] = (s[1] - s[0]) * 3;
        for (std::size_t k = 1; k + 1 < m; ++k) {
            lower[k] = h[k];
            diagonal[k] = 2 * (h[k] + h[k + 1]);
            upper[k] = h[k + 1];
            rhs[k] = (s[k + 1] - s[k]) * 3;
        }
        const double a = h[n - 3], b = h[n - 2];
        lower[m - 1] = (a * a - b * b) / a;
        diagonal[m - 1] = ((a + a) * a + (a * 3) * b + b * b) / a;
        rhs[m - 1] = (s[n - 2] - s[n - 3]) * 3;
        u[0] = upper[0] / diagonal[0];
        z[0] = rhs[0] / diagonal[0];
        for (std::size_t k = 1; k < m; ++k) {
            const double p = 1.0 / (diagonal[k] - u[k - 1] * lower[k]);
            if (k < m - 1) u[k] = upper[k] * p;
            z[k] = p * (rhs[k] - z[k - 1] * lower[k]);
        }
        w[m - 1] = z[m - 1];
        for (std::size_t k = m - 1; k-- > 0;) w[k] = z[k] - u[k] * w[k + 1];
        for (std::size_t k = 0; k < m; ++k) c[k + 1] = w[k];
        c[0] = ((h[1] + h[0]) * c[1] - h[0] * c[2]) / h[1];
        c[n - 1] = ((h[n - 2] + h[n - 3]) * c[n - 2] - h[n - 2] * c[n - 3]) / h[n - 3];
    }
    std::vector<SplineSegment> segments(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        segments[i] = {y[i], s[i] - ((c[i] + c[i] + c[i + 1]) * h[i]) / 3, c[i], (c[i + 1] - c[i]) / (h[i] * 3), x[i]};
    }
    return segments;
}

// Strictly increasing knots: uniform, random, clustered (gaps over six
// orders of magnitude) and growing.
std::vector<double> make_knots(const std::string& kind, std::size_t n, std::mt19937_64& rng) {
    std::vector<double> x(n);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double position = -3.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == "uniform") {
            x[i] = -3.0 + 0.25 * static_cast<double>(i);
            continue;
        }
        double gap = 0.1 + unit(rng);
        if (kind == "clustered") gap = std::pow(10.0, -6.0 * unit(rng));
        if (kind == "growing") gap = 1e-3 * std::pow(1.1, static_cast<double>(i));
        x[i] = position;
        position += gap;
    }
    return x;
}

std::vector<double> make_values(std::size_t n, std::mt19937_64& rng) {
    std::normal_distribution<double> normal(0.0, 10.0);
    std::vector<double> y(n);
    for (double& v : y) v = normal(rng);
    return y;
}

// ---- fit -------------------------------------------------------------------

TEST(CubicSplineFit, SegmentsEqualTheLiteralAlgorithmBitForBit) {
    std::mt19937_64 rng(7);
    for (const std::string kind : {"uniform", "random", "clustered", "growing"}) {
        for (std::size_t n : {2, 3, 4, 5, 6, 7, 50, 1000}) {
            const auto x = make_knots(kind, n, rng);
            const auto y = make_values(n, rng);
            const auto expected = reference_segments(x, y);
            const CubicSplineCore core = fitted(x, y);
            ASSERT_EQ(core.segment_count(), n - 1);
            for (std::size_t i = 0; i + 1 < n; ++i) {
                const SplineSegment& got = core.segments()[i];
                const SplineSegment& want = expected[i];
                ASSERT_TRUE(same_value(got.a, want.a) && same_value(got.b, want.b) && same_value(got.c, want.c) &&
                            same_value(got.d, want.d) && same_value(got.x_start, want.x_start))
                    << kind << " n=" << n << " segment " << i;
            }
        }
    }
}

// Knot coefficients and values derived by hand: t^3 is its own not-a-knot
// spline (c = 3t at the knots, d = 1); for [0, 1, 0, 1, 0] the 3x3 system
// gives c = [-4, -1, 2, -1, -4]; three points give one parabola, two a line.
struct ValueCase {
    const char* name;
    std::vector<double> x, y;
    std::vector<double> c;  // expected c of each segment (empty: not checked)
    std::vector<std::pair<double, double>> values;
    double tolerance;
};

TEST(CubicSplineFit, HandCheckedSplines) {
    const std::vector<ValueCase> cases = {
        {"cube", {0, 1, 2, 3}, {0, 1, 8, 27}, {0, 3, 6},
         {{1.5, 3.375}, {0.5, 0.125}, {-1, -1}, {4, 64}, {3, 27}, {2, 8}}, 1e-12},
        {"zigzag", {0, 1, 2, 3, 4}, {0, 1, 0, 1, 0}, {-4, -1, 2, -1},
         {{0.5, 1.125}, {1.5, 0.375}, {2, 0}, {5, -9}}, 1e-12},
        {"parabola", {0, 1, 2}, {0, 1, 4}, {1, 1}, {{0.5, 0.25}, {3, 9}, {-1, 1}}, 0.0},
        {"line", {0, 2}, {1, 5}, {0}, {{1, 3}, {-1, -1}, {3, 7}}, 0.0},
        // Values from scipy.interpolate.CubicSpline(x, y, bc_type='not-a-knot').
        {"non-uniform", {0, 1, 3, 4, 7}, {1, 2, 0, 5, 3}, {},
         {{3, 0}, {0.5, 2.1760416666666667}, {2, 0.0366666666666667}, {5, 11.0266666666666667}}, 1e-12},
    };
    for (const auto& row : cases) {
        const CubicSplineCore core = fitted(row.x, row.y);
        for (std::size_t i = 0; i < row.c.size(); ++i) {
            EXPECT_NEAR(core.segments()[i].c, row.c[i], 1e-12) << row.name << " c of segment " << i;
        }
        if (std::string(row.name) == "cube") {
            for (const auto& s : core.segments()) EXPECT_NEAR(s.d, 1.0, 1e-12);
        }
        for (const auto& [t, value] : row.values) EXPECT_NEAR(eval(core, t), value, row.tolerance) << row.name << " at " << t;
    }
}

TEST(CubicSplineFit, UniformGridDetection) {
    EXPECT_TRUE(fitted({0, 0.1, 0.2, 0.3}, {1, 2, 0, 1}).is_uniform());
    EXPECT_FALSE(fitted({0, 1, 2.001}, {1, 2, 0}).is_uniform());
    EXPECT_FALSE(fitted({0, 1}, {1, 2}).is_uniform());  // two knots never count
}

struct FitFailure {
    const char* name;
    std::vector<double> x, y;
    std::string message;
};

TEST(CubicSplineFit, FailuresLeaveTheCoreAsItWas) {
    const std::vector<FitFailure> failures = {
        {"repeated x", {0, 1, 1, 2}, {0, 1, 2, 3}, "x values must be strictly increasing"},
        {"decreasing x", {0, 2, 1}, {0, 1, 2}, "x values must be strictly increasing"},
        {"NaN x", {0, nan, 2}, {0, 1, 2}, "x values must be strictly increasing"},
        {"NaN last x", {0, 1, nan}, {0, 1, 2}, "x values must be strictly increasing"},
        {"one point", {1}, {1}, "Cubic spline interpolation requires at least 2 data points"},
        {"no points", {}, {}, "Cubic spline interpolation requires at least 2 data points"},
        {"lengths", {0, 1, 2}, {0, 1}, "x and y must have the same length (3 vs 2)"},
        // The length check comes first, then the count, then the order.
        {"lengths before count", {1}, {}, "x and y must have the same length (1 vs 0)"},
    };
    const std::vector<double> probes = {-2, 0, 0.5, 1, 2.5, 3, 7, nan};
    CubicSplineCore core = fitted({0, 1, 3, 4}, {1, 2, 0, 5});
    const std::vector<double> before = fill(core, probes);
    for (const auto& row : failures) {
        const Status status = core.fit(row.x, row.y);
        ASSERT_FALSE(status.ok()) << row.name;
        EXPECT_EQ(status.error(), row.message) << row.name;
        EXPECT_TRUE(same_values(fill(core, probes), before)) << row.name;
        EXPECT_EQ(core.knot_count(), 4u);

        CubicSplineCore fresh;
        EXPECT_FALSE(fresh.fit(row.x, row.y).ok());
        EXPECT_FALSE(fresh.fitted()) << row.name;
    }
}

TEST(CubicSplineFit, RefitReplacesEverything) {
    CubicSplineCore core = fitted({0, 1, 2, 3, 4, 5}, {5, 4, 3, 1, 2, 0});
    ASSERT_TRUE(core.fit({10, 11, 13}, {0, 1, 0}).ok());
    EXPECT_EQ(core.segment_count(), 2u);
    EXPECT_EQ(core.first_knot(), 10.0);
    EXPECT_EQ(core.last_knot(), 13.0);
    EXPECT_EQ(eval(core, 13), 0.0);
}

// ---- evaluation ------------------------------------------------------------

TEST(CubicSplineEvaluate, NotFittedFailsEvenForEmptyBatches) {
    const CubicSplineCore core;
    EXPECT_EQ(core.evaluate_single(0.5).error(), not_fitted);
    std::vector<double> none;
    EXPECT_EQ(core.fill_many(none, none).error(), not_fitted);
    std::vector<double> xs(3), out(2);
    EXPECT_EQ(core.fill_many(xs, out).error(), not_fitted);  // fitted flag before lengths
}

TEST(CubicSplineEvaluate, LengthMismatchWritesNothing) {
    const CubicSplineCore core = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    const std::vector<double> xs = {0.5, 1.5, 2.5};
    std::vector<double> out = {-1, -1};
    EXPECT_EQ(core.fill_many(xs, out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(out, (std::vector<double>{-1, -1}));
    std::vector<double> none;
    EXPECT_TRUE(core.fill_many(none, none).ok());
}

// Every knot returns its own y exactly, alone and in batches of any order;
// before the exact test a knot on a uniform grid could come back from the
// rounded cubic of its left neighbour.
TEST(CubicSplineEvaluate, KnotsReturnTheirOwnValues) {
    std::mt19937_64 rng(3);
    for (const std::string kind : {"uniform", "random", "clustered"}) {
        for (std::size_t n : {2, 3, 4, 9, 200}) {
            const auto x = make_knots(kind, n, rng);
            const auto y = make_values(n, rng);
            const CubicSplineCore core = fitted(x, y);
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(bits(eval(core, x[i])), bits(y[i])) << kind << " " << i;
            EXPECT_TRUE(same_values(fill(core, x), y)) << kind;
            std::vector<double> reversed(x.rbegin(), x.rend()), reversed_y(y.rbegin(), y.rend());
            EXPECT_TRUE(same_values(fill(core, reversed), reversed_y)) << kind;
        }
    }
}

TEST(CubicSplineEvaluate, NonFiniteQueries) {
    // t^3: the end cubics carry on to the infinities.
    const CubicSplineCore cube = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    EXPECT_TRUE(std::isnan(eval(cube, nan)));
    EXPECT_EQ(eval(cube, inf), inf);
    EXPECT_EQ(eval(cube, -inf), -inf);
    // A uniform grid takes its floor lookup; NaN must not become an index.
    const CubicSplineCore uniform = fitted({0, 0.5, 1, 1.5, 2}, {1, 0, 1, 0, 1});
    ASSERT_TRUE(uniform.is_uniform());
    const std::vector<double> queries = {nan, inf, -inf, 1e308, -1e308, 0.75, nan};
    const auto batch = fill(uniform, queries);
    for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_TRUE(same_value(batch[i], eval(uniform, queries[i])));
    EXPECT_TRUE(std::isnan(batch[0]) && std::isnan(batch[6]));
}

// Data near the largest doubles: a finite query whose distance to the knot
// overflows still gets the spline's finite value, alone and in a batch.
TEST(CubicSplineEvaluate, QueriesFartherThanTheLargestDouble) {
    const CubicSplineCore line = fitted({-1e308, 0}, {1, 2});
    const CubicSplineCore parabola = fitted({-1e308, 0, 1e308}, {1, 2, 3});
    const std::vector<double> queries = {1e308, 1.5e308, -1e308, 0.5e308};
    for (const CubicSplineCore* core : {&line, &parabola}) {
        const auto batch = fill(*core, queries);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            EXPECT_TRUE(std::isfinite(batch[i])) << queries[i];
            EXPECT_TRUE(same_bits(batch[i], eval(*core, queries[i]))) << queries[i];
        }
    }
    EXPECT_EQ(eval(line, 1e308), 3.0);
    EXPECT_EQ(eval(parabola, 1e308), 3.0);
}

// Interior points and points outside, sorted and unsorted batches of every
// size up to 100, on every kind of grid: each output has the bits of the
// single call. Knots and their neighbours are in the mix, where a batch
// that picked another segment would show.
TEST(CubicSplineEvaluate, BatchesEqualSingleCallsBitForBit) {
    std::mt19937_64 rng(11);
    for (const std::string kind : {"uniform", "random", "clustered", "growing"}) {
        for (std::size_t n : {2, 3, 4, 17, 600}) {
            const auto x = make_knots(kind, n, rng);
            const CubicSplineCore core = fitted(x, make_values(n, rng));
            const double low = x.front(), high = x.back(), width = high - low;
            std::uniform_real_distribution<double> inside(low - 0.1 * width, high + 0.1 * width);
            std::uniform_int_distribution<std::size_t> knot(0, n - 1);
            for (std::size_t m = 0; m <= 100; ++m) {
                std::vector<double> xs(m);
                for (std::size_t i = 0; i < m; ++i) {
                    switch (i % 4) {
                        case 0: xs[i] = x[knot(rng)]; break;
                        case 1: xs[i] = std::nextafter(x[knot(rng)], inf); break;
                        default: xs[i] = inside(rng);
                    }
                }
                std::vector<double> singles(m);
                for (std::size_t i = 0; i < m; ++i) singles[i] = eval(core, xs[i]);
                ASSERT_TRUE(same_values(fill(core, xs), singles)) << kind << " n=" << n << " m=" << m;
                std::vector<double> sorted = xs;
                std::sort(sorted.begin(), sorted.end());
                for (std::size_t i = 0; i < m; ++i) singles[i] = eval(core, sorted[i]);
                ASSERT_TRUE(same_values(fill(core, sorted), singles)) << kind << " n=" << n << " m=" << m << " sorted";
            }
        }
    }
}

TEST(CubicSplineEvaluate, SortedAndUnsortedBatchesAgree) {
    const CubicSplineCore core = fitted({0, 1, 3, 4, 7}, {1, 2, 0, 5, 3});
    const auto unsorted = fill(core, {3.5, 0.5, 2});
    const auto sorted = fill(core, {0.5, 2, 3.5});
    EXPECT_TRUE(same_value(unsorted[0], sorted[2]));
    EXPECT_TRUE(same_value(unsorted[1], sorted[0]));
    EXPECT_TRUE(same_value(unsorted[2], sorted[1]));
}

// ---- derivatives and integrals -----------------------------------------------

double derivative(const CubicSplineCore& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

double integral(const CubicSplineCore& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

std::vector<double> derivatives(const CubicSplineCore& core, const std::vector<double>& xs, std::size_t order) {
    std::vector<double> out(xs.size(), -12345.0);
    const Status status = core.fill_derivative_many(xs, order, out);
    EXPECT_TRUE(status.ok()) << status.error();
    return out;
}

std::vector<double> integrals(const CubicSplineCore& core, double a, const std::vector<double>& bs) {
    std::vector<double> out(bs.size(), -12345.0);
    const Status status = core.fill_integral_many(a, bs, out);
    EXPECT_TRUE(status.ok()) << status.error();
    return out;
}

// The non-uniform spline of the value table above, x = {0, 1, 3, 4, 7},
// y = {1, 2, 0, 5, 3}. Expected values: the not-a-knot system solved in
// exact rationals (Python fractions), its cubics differentiated and
// integrated exactly; each fraction's parts are exact doubles, so the
// quotient is the exact value correctly rounded. The fit rounds each
// coefficient, which leaves a few ulps of values of order 10 to 50.
const std::vector<double> rational_x = {0, 1, 3, 4, 7};
const std::vector<double> rational_y = {1, 2, 0, 5, 3};
constexpr double rational_tolerance = 1e-13;

TEST(CubicSplineCalculus, DerivativesMatchExactRationals) {
    struct Row {
        double t;
        double first, second, third;
    };
    const std::vector<Row> rows = {
        {-1, 1441.0 / 100, -3823.0 / 300, 489.0 / 100},  // the first cubic, extrapolated
        {0, 2467.0 / 600, -589.0 / 75, 489.0 / 100},
        {0.5, 637.0 / 800, -649.0 / 120, 489.0 / 100},
        {1, -389.0 / 300, -889.0 / 300, 489.0 / 100},
        // An interior knot takes the cubic on its right: the third
        // derivative jumps here from 4.89 to -5.79.
        {3, 767.0 / 300, 409.0 / 60, -579.0 / 100},
        {5.5, 3611.0 / 2400, -919.0 / 120, -579.0 / 100},
        {7, -4949.0 / 300, -4903.0 / 300, -579.0 / 100},  // the last knot: the last cubic
        {8, -7147.0 / 200, -332.0 / 15, -579.0 / 100},
    };
    const CubicSplineCore core = fitted(rational_x, rational_y);
    for (const Row& row : rows) {
        const double expected[] = {row.first, row.second, row.third};
        for (std::size_t order = 1; order <= 3; ++order) {
            const double want = expected[order - 1];
            EXPECT_NEAR(derivative(core, row.t, order), want, rational_tolerance * std::max(1.0, std::fabs(want)))
                << "order " << order << " at " << row.t;
        }
    }
}

TEST(CubicSplineCalculus, IntegralsMatchExactRationals) {
    struct Row {
        double a, b, expected;
    };
    const std::vector<Row> rows = {
        {0, 7, 245309.0 / 7200},       // the whole table
        {-1, 8, 18631.0 / 800},        // both end cubics extrapolated
        {0.5, 2, 27509.0 / 12800},     // two partial segments
        {1, 3, 161.0 / 225},           // one whole segment, knot to knot
        {3, 6, 18111.0 / 800},
        {7, 9, -2369.0 / 45},          // beyond the last knot
        {-2, -1, -125179.0 / 7200},    // before the first
        {5.5, 5.75, 5861447.0 / 1843200},  // inside one segment
    };
    const CubicSplineCore core = fitted(rational_x, rational_y);
    for (const Row& row : rows) {
        const double tolerance = rational_tolerance * std::max(1.0, std::fabs(row.expected));
        EXPECT_NEAR(integral(core, row.a, row.b), row.expected, tolerance) << row.a << " to " << row.b;
        EXPECT_TRUE(same_bits(integral(core, row.b, row.a), -integral(core, row.a, row.b))) << row.a << " to " << row.b;
    }
    EXPECT_TRUE(same_bits(integral(core, 2.5, 2.5), 0.0));
}

// At a knot the derivatives are those of the cubic that starts there (the
// last knot: the last cubic's at its end), to the bit: b, 2c and 6d.
TEST(CubicSplineCalculus, KnotsTakeTheCubicOnTheirRight) {
    std::mt19937_64 rng(21);
    for (const std::string kind : {"uniform", "random"}) {
        const auto x = make_knots(kind, 9, rng);
        const CubicSplineCore core = fitted(x, make_values(9, rng));
        const auto segments = core.segments();
        for (std::size_t k = 0; k + 1 < x.size(); ++k) {
            EXPECT_TRUE(same_bits(derivative(core, x[k], 1), segments[k].b)) << kind << " knot " << k;
            EXPECT_TRUE(same_bits(derivative(core, x[k], 2), segments[k].c + segments[k].c)) << kind << " knot " << k;
            EXPECT_TRUE(same_bits(derivative(core, x[k], 3), segments[k].d * 6.0)) << kind << " knot " << k;
        }
        EXPECT_TRUE(same_bits(derivative(core, x.back(), 3), segments.back().d * 6.0)) << kind;
    }
}

// Order 0 is the value to the bit; orders beyond 3 give 0 at once however
// large, and NaN stays NaN at every order.
TEST(CubicSplineCalculus, OrderZeroAndOrdersBeyondTheDegree) {
    const CubicSplineCore core = fitted(rational_x, rational_y);
    const std::vector<double> queries = {-3, 0, 0.5, 1, 3, 6.5, 7, 1e300, -inf, nan};
    EXPECT_TRUE(same_values(derivatives(core, queries, 0), fill(core, queries)));
    for (const double t : queries) EXPECT_TRUE(same_value(derivative(core, t, 0), eval(core, t))) << t;
    for (const std::size_t order : {std::size_t{4}, std::size_t{50}, std::size_t{1'000'000'000},
                                    std::numeric_limits<std::size_t>::max()}) {
        const auto batch = derivatives(core, queries, order);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const double want = std::isnan(queries[i]) ? nan : 0.0;
            EXPECT_TRUE(same_value(derivative(core, queries[i], order), want)) << order << " at " << queries[i];
            EXPECT_TRUE(same_value(batch[i], want)) << order << " at " << queries[i];
        }
    }
    EXPECT_TRUE(std::isnan(derivative(core, nan, 3)));
    EXPECT_TRUE(std::isnan(derivative(core, nan, 1)));
}

// Data that the plain fit cannot hold, fitted in a scaled coordinate where
// its arithmetic is that of the base data (gaps in [1, 2), |y| in [1, 2)):
// x * 2^-80, y * 2^800 (cubes overflow) and x * 2^30, y * 2^-1000 (the
// cubic coefficient underflows). Derivative k and the integral are the base
// spline's times 2^(y_exp - k x_exp) and 2^(y_exp + x_exp), exactly, even
// where that power is not a normal number (a subnormal result is rounded
// once) or the result overflows (the third derivative of the first).
TEST(CubicSplineCalculus, ScaledFitsScaleDerivativesAndIntegralsExactly) {
    const std::vector<double> x = {0, 1, 2.5, 4, 5.25, 7};
    const std::vector<double> y = {1, -0.5, 1.75, 0.25, -1.25, 1.5};
    const CubicSplineCore base = fitted(x, y);
    const std::vector<double> queries = {-1.5, 0, 0.75, 1, 2.5, 3.1, 5.25, 6.9, 7, 9.5};
    for (const auto& [x_exponent, y_exponent] : {std::pair{-80, 800}, std::pair{30, -1000}}) {
        std::vector<double> xs = x, ys = y, ts = queries;
        for (double& v : xs) v = std::ldexp(v, x_exponent);
        for (double& v : ys) v = std::ldexp(v, y_exponent);
        for (double& v : ts) v = std::ldexp(v, x_exponent);
        const CubicSplineCore scaled = fitted(xs, ys);
        // The scaled coordinate is the base's: the same slopes to the bit.
        ASSERT_TRUE(same_bits(scaled.segments()[2].b, base.segments()[2].b));
        for (std::size_t order = 1; order <= 4; ++order) {
            const int exponent = order == 4 ? 0 : y_exponent - static_cast<int>(order) * x_exponent;
            std::vector<double> expected(ts.size());
            for (std::size_t i = 0; i < ts.size(); ++i) {
                expected[i] = std::ldexp(derivative(base, queries[i], order), exponent);
                EXPECT_TRUE(same_bits(derivative(scaled, ts[i], order), expected[i]))
                    << "2^" << x_exponent << " order " << order << " at " << queries[i];
            }
            EXPECT_TRUE(same_bits(derivatives(scaled, ts, order), expected)) << "2^" << x_exponent << " " << order;
        }
        for (const double a : {-2.0, 0.0, 3.1, 7.0}) {
            for (std::size_t i = 0; i < ts.size(); ++i) {
                const double want = std::ldexp(integral(base, a, queries[i]), x_exponent + y_exponent);
                EXPECT_TRUE(same_bits(integral(scaled, std::ldexp(a, x_exponent), ts[i]), want))
                    << "2^" << x_exponent << " from " << a << " to " << queries[i];
            }
        }
    }
}

// Finite data near the largest double whose integrals pass through sums
// beyond it: partial areas that overflow on the way to a finite total (the
// first, found by a random search against exact rationals), and whole areas
// beyond the range that cancel (an odd spline about x = 8), whose table is
// kept scaled. Each finite integral is finite and right to a few ulps of
// the largest partial area; an integral whose exact value is beyond the
// range is infinite.
TEST(CubicSplineCalculus, IntegralsThroughSumsBeyondTheRange) {
    const CubicSplineCore partial = fitted({0.0, 2.0, 3.5, 5.5, 6.0}, {-8.35999677201658e+307, 4.907962117385423e+307,
                                                                        -8.105201126080526e+307, -5.402567379944016e+307,
                                                                        -5.736635783559532e+307});
    // Exact: -1.1995236460319821e+308 and -9.296956834746578e+307.
    EXPECT_NEAR(integral(partial, 0, 6), -1.1995236460319821e+308, 1e-14 * 1.6e308);
    EXPECT_NEAR(integral(partial, 0, 5.5), -9.296956834746578e+307, 1e-14 * 1.6e308);
    const std::vector<double> singles = {integral(partial, 0, 6), integral(partial, 0, 5.5)};
    EXPECT_TRUE(same_values(integrals(partial, 0, {6, 5.5}), singles));

    const double m = 1e308;
    const CubicSplineCore odd = fitted({0, 4, 8, 12, 16}, {0, m, 0, -m, 0});
    for (const auto& [a, b] : {std::pair{0.0, 16.0}, std::pair{4.0, 12.0}, std::pair{2.0, 14.0}, std::pair{-1.0, 17.0}}) {
        const double got = integral(odd, a, b);
        EXPECT_TRUE(std::isfinite(got)) << a << " to " << b;
        EXPECT_LE(std::fabs(got), 1e-14 * m * 16) << a << " to " << b;
    }
    EXPECT_EQ(integral(odd, 0, 8), inf);  // about 5.3e308
    EXPECT_EQ(integral(odd, 8, 16), -inf);
    const std::vector<double> bs = {16, 12, 8, 2, 17};
    std::vector<double> from_four;
    for (const double b : bs) from_four.push_back(integral(odd, 4, b));
    EXPECT_TRUE(same_values(integrals(odd, 4, bs), from_four));
}

// A short interval far from its knot is integrated about its own start:
// the difference of two integrals from the knot would lose about 8 digits
// here. The data's spline is t^3 (the exact value: (b^4 - a^4) / 4 in
// rationals, rounded).
TEST(CubicSplineCalculus, ShortIntervalsFarOutKeepTheirDigits) {
    const CubicSplineCore cube = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    const double a = 1000.0, b = 1000.0 + 0x1p-20;
    EXPECT_NEAR(integral(cube, a, b), 953.674317770492, 1e-12 * 953.7);
    EXPECT_NEAR(integral(cube, -20, -20 + 0x1p-10), -7.81192781403638, 1e-12 * 7.8);
}

// Batches of derivatives (orders 0 to 4) and of integrals from several
// lower limits (inside, outside, on knots) equal the single calls bit for
// bit, sorted or not, with knots, their neighbours, repeats of a and
// limits on both sides of it; on plain and scaled fits.
TEST(CubicSplineCalculus, BatchesEqualSingleCallsBitForBit) {
    std::mt19937_64 rng(31);
    struct Fit {
        std::string name;
        std::vector<double> x, y;
    };
    std::vector<Fit> fits;
    for (const std::string kind : {"uniform", "random", "clustered"}) {
        for (std::size_t n : {2, 3, 4, 17, 300}) fits.push_back({kind + " " + std::to_string(n), make_knots(kind, n, rng), make_values(n, rng)});
    }
    for (const auto& [x_exponent, y_exponent] : {std::pair{-80, 800}, std::pair{30, -1000}}) {
        Fit scaled{"scaled 2^" + std::to_string(x_exponent), make_knots("random", 40, rng), make_values(40, rng)};
        for (double& v : scaled.x) v = std::ldexp(v, x_exponent);
        for (double& v : scaled.y) v = std::ldexp(v, y_exponent - 4);
        fits.push_back(scaled);
    }
    for (const Fit& fit : fits) {
        const CubicSplineCore core = fitted(fit.x, fit.y);
        const auto& x = fit.x;
        const std::size_t n = x.size();
        const double width = x.back() - x.front();
        std::uniform_real_distribution<double> around(x.front() - 0.2 * width, x.back() + 0.2 * width);
        std::uniform_int_distribution<std::size_t> knot(0, n - 1);
        const std::vector<double> lower_limits = {x.front(), x[n / 2], around(rng), x.front() - 0.1 * width,
                                                  x.back() + 0.1 * width};
        for (const std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{600}}) {
            std::vector<double> xs(m);
            for (std::size_t i = 0; i < m; ++i) {
                switch (i % 5) {
                    case 0: xs[i] = x[knot(rng)]; break;
                    case 1: xs[i] = std::nextafter(x[knot(rng)], -inf); break;
                    case 2: xs[i] = lower_limits[i % lower_limits.size()]; break;
                    default: xs[i] = around(rng);
                }
            }
            std::vector<double> sorted = xs;
            std::sort(sorted.begin(), sorted.end());
            for (const auto* queries : {&xs, &sorted}) {
                const std::string where = fit.name + " m=" + std::to_string(m) + (queries == &sorted ? " sorted" : "");
                for (std::size_t order = 0; order <= 4; ++order) {
                    std::vector<double> singles;
                    for (const double t : *queries) singles.push_back(derivative(core, t, order));
                    ASSERT_TRUE(same_values(derivatives(core, *queries, order), singles)) << where << " order " << order;
                }
                for (const double a : lower_limits) {
                    std::vector<double> singles;
                    for (const double b : *queries) singles.push_back(integral(core, a, b));
                    ASSERT_TRUE(same_values(integrals(core, a, *queries), singles)) << where << " from " << a;
                }
            }
        }
    }
}

TEST(CubicSplineCalculus, RefusalsWriteNothing) {
    const CubicSplineCore unfitted;
    std::vector<double> none;
    EXPECT_EQ(unfitted.derivative_single(0.5, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.derivative_single(0.5, 0).error(), not_fitted);
    EXPECT_EQ(unfitted.integral_single(0, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.integral_single(nan, 1).error(), not_fitted);  // fitted before the limits
    EXPECT_EQ(unfitted.fill_derivative_many(none, 1, none).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(none, 7, none).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_integral_many(0, none, none).error(), not_fitted);

    const CubicSplineCore core = fitted(rational_x, rational_y);
    const std::string not_finite = "integration limits must be finite";
    for (const auto& [a, b] : {std::pair{nan, 1.0}, std::pair{0.0, nan}, std::pair{-inf, 1.0}, std::pair{0.0, inf}}) {
        EXPECT_EQ(core.integral_single(a, b).error(), not_finite) << a << " to " << b;
        std::vector<double> bs = {1.0, b, 2.0}, out(3, -1.0);
        EXPECT_EQ(core.fill_integral_many(a, bs, out).error(), not_finite) << a << " to " << b;
        EXPECT_EQ(out, std::vector<double>(3, -1.0));
    }
    const std::vector<double> xs = {0.5, 1.5, 2.5};
    for (const std::size_t order : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        std::vector<double> out = {-1, -1};
        EXPECT_EQ(core.fill_derivative_many(xs, order, out).error(), "input and output must have the same length (3 vs 2)");
        EXPECT_EQ(out, (std::vector<double>{-1, -1}));
    }
    std::vector<double> out = {-1, -1};
    EXPECT_EQ(core.fill_integral_many(0, xs, out).error(), "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(out, (std::vector<double>{-1, -1}));
}

// The cumulative table belongs to the fit: a refit (in place or not) and a
// restore give the integrals of a core fitted afresh, bit for bit.
TEST(CubicSplineCalculus, RefitAndRestoreRebuildTheTable) {
    std::mt19937_64 rng(41);
    const std::vector<double> bs = {-4, -3, -1.5, 0, 2, 9, 40};
    for (const std::size_t n : {std::size_t{5}, std::size_t{60}}) {
        const auto x = make_knots("random", n, rng);
        const auto y = make_values(n, rng);
        const CubicSplineCore fresh = fitted(x, y);
        CubicSplineCore refitted = fitted(make_knots("random", n, rng), make_values(n, rng));
        ASSERT_TRUE(refitted.fit(x, y).ok());
        CubicSplineCore restored;
        ASSERT_TRUE(restored.restore(fresh.saved_state()).ok());
        for (const CubicSplineCore* core : {&refitted, &restored}) {
            EXPECT_TRUE(same_values(integrals(*core, -3.5, bs), integrals(fresh, -3.5, bs))) << n;
        }
    }
}

}  // namespace
