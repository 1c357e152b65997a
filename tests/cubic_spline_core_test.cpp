// CubicSplineCore: the not-a-knot fit against a literal transcription of its
// algorithm (bit for bit), hand-checked values, the checks of fit and
// fill_many, and batches that equal single calls bit for bit.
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

}  // namespace
