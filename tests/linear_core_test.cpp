// LinearCore: fitting and its checks, the two segment lookups, the ascending
// walk of fill_many, and the incremental update_y / add_point, which must end
// in the same bits as a fresh fit.
#include "core/linear_core.hpp"

#include "calculus_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using tavrel::LinearCore;
using tavrel::Status;

using core_test::inf;
using core_test::nan;  // not <cmath>'s nan()
using namespace core_test;
constexpr double max_double = std::numeric_limits<double>::max();
constexpr double min_subnormal = std::numeric_limits<double>::denorm_min();
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
constexpr double eps = std::numeric_limits<double>::epsilon();

LinearCore fitted(std::vector<double> x, std::vector<double> y) { return fitted_core(LinearCore{}, std::move(x), std::move(y)); }

// Everything observable about a core, to compare states bit for bit.
struct Snapshot {
    bool is_fitted;
    std::vector<double> x, y, slopes;
    bool uniform;
    double inv_spacing;
};

Snapshot snapshot(const LinearCore& core) {
    return {core.fitted(),
            {core.x_values().begin(), core.x_values().end()},
            {core.y_values().begin(), core.y_values().end()},
            {core.slopes().begin(), core.slopes().end()},
            core.is_uniform(),
            core.inv_spacing()};
}

void expect_same_state(const LinearCore& actual, const LinearCore& expected) {
    const Snapshot a = snapshot(actual);
    const Snapshot e = snapshot(expected);
    EXPECT_EQ(a.is_fitted, e.is_fitted);
    EXPECT_TRUE(same_bits(a.x, e.x)) << "x_values";
    EXPECT_TRUE(same_bits(a.y, e.y)) << "y_values";
    EXPECT_TRUE(same_bits(a.slopes, e.slopes)) << "slopes";
    EXPECT_EQ(a.uniform, e.uniform);
    if (e.uniform) {
        EXPECT_TRUE(same_bits(a.inv_spacing, e.inv_spacing)) << "inv_spacing";
    }
}

// ---- references, written from the rules rather than from the code --------

std::vector<double> reference_slopes(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> s;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) s.push_back((y[i + 1] - y[i]) / (x[i + 1] - x[i]));
    return s;
}

// The one rule of every evaluation path, single or batch: clamp outside
// [x[0], x[n-1]]; otherwise the segment k with x[k] <= t < x[k+1], found by a
// plain scan (an interior knot starts its segment), the knot's own y at
// t = x[k], else difference, product, sum.
double reference_value(const std::vector<double>& x, const std::vector<double>& y, double t) {
    const std::size_t n = x.size();
    if (n == 1) return y[0];
    if (t <= x[0]) return y[0];
    if (t >= x[n - 1]) return y[n - 1];
    if (std::isnan(t)) return nan;
    std::size_t k = 0;
    while (!(t < x[k + 1])) ++k;
    if (t == x[k]) return y[k];
    const double slope = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    return (t - x[k]) * slope + y[k];
}

bool ascending(const std::vector<double>& xs) {
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (!(xs[i] >= xs[i - 1])) return false;
    }
    return true;
}

// ---- fit ------------------------------------------------------------------

struct FitErrorCase {
    const char* name;
    std::vector<double> x, y;
    std::string message;
};

TEST(LinearFit, RejectsBadInputInOrder) {
    const std::vector<FitErrorCase> cases = {
        {"lengths", {1, 2, 3}, {1, 2}, "x and y must have the same length (3 vs 2)"},
        {"lengths before emptiness", {}, {1}, "x and y must have the same length (0 vs 1)"},
        {"lengths before NaN", {nan, nan}, {1}, "x and y must have the same length (2 vs 1)"},
        {"empty", {}, {}, "x and y cannot be empty"},
        {"NaN", {0, nan, 1}, {1, 2, 3}, "x values must not be NaN"},
        {"lone NaN", {-nan}, {1}, "x values must not be NaN"},
        {"NaN before duplicates", {1, 1, nan}, {1, 2, 3}, "x values must not be NaN"},
        {"duplicate", {0, 1, 1}, {1, 2, 3}, "x values must be distinct"},
        {"duplicate after sorting", {2, 1, 2}, {1, 2, 3}, "x values must be distinct"},
        {"signed zeros", {0.0, -0.0}, {1, 2}, "x values must be distinct"},
        {"infinities", {inf, 0, inf}, {1, 2, 3}, "x values must be distinct"},
    };
    for (const FitErrorCase& c : cases) {
        LinearCore core;
        const Status status = core.fit(c.x, c.y);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.error(), c.message) << c.name;
        EXPECT_FALSE(core.fitted()) << c.name;
    }
}

TEST(LinearFit, SortsPointsByX) {
    const LinearCore core = fitted({2, 0, 1}, {20, 0, 10});
    EXPECT_TRUE(core.fitted());
    EXPECT_TRUE(same_bits(core.x_values(), std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(same_bits(core.y_values(), std::vector<double>{0, 10, 20}));
    EXPECT_TRUE(same_bits(core.slopes(), std::vector<double>{10, 10}));
    EXPECT_TRUE(same_bits(eval(core, 0.5), 5.0));
    EXPECT_TRUE(same_bits(fill(core, {0.5})[0], 5.0));
}

TEST(LinearFit, SlopesAreBitExact) {
    const std::vector<double> x = {-0.3, 0.1, 0.7, 2.9, 3.0};
    const std::vector<double> y = {1.0 / 3, -2.2, 0.1, 7.7, 1e-9};
    const LinearCore core = fitted({3.0, 0.7, -0.3, 2.9, 0.1}, {1e-9, 0.1, 1.0 / 3, 7.7, -2.2});
    EXPECT_TRUE(same_bits(core.x_values(), x));
    EXPECT_TRUE(same_bits(core.y_values(), y));
    EXPECT_TRUE(same_bits(core.slopes(), reference_slopes(x, y)));
}

TEST(LinearFit, RefitReplacesEverything) {
    LinearCore core = fitted({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
    ASSERT_TRUE(core.is_uniform());
    ASSERT_TRUE(core.fit({5, -5}, {1, 2}).ok());
    EXPECT_TRUE(same_bits(core.x_values(), std::vector<double>{-5, 5}));
    EXPECT_TRUE(same_bits(core.y_values(), std::vector<double>{2, 1}));
    EXPECT_EQ(core.slopes().size(), 1u);
    EXPECT_FALSE(core.is_uniform());
    EXPECT_TRUE(same_bits(eval(core, 0.0), 1.5));
}

struct UniformCase {
    const char* name;
    std::vector<double> x;
    bool uniform;
};

TEST(LinearFit, DetectsUniformGrids) {
    const std::vector<UniformCase> cases = {
        {"unit grid", {0, 1, 2, 3}, true},
        {"unit grid given backwards", {3, 2, 1, 0}, true},
        {"three points", {-1, 0.5, 2}, true},
        {"one point", {1}, false},
        {"two points", {0, 1}, false},
        {"gap", {0, 1, 3}, false},
        {"gap in the middle", {0, 1, 2.5, 3.5, 4.5}, false},
        {"decimal steps with rounding", {0, 0.1, 0.2, 0.30000000000000004, 0.4}, true},
        // |deviation| against |h| * 1e-10 + 2^-52 = 1.0000000000000022e-10.
        {"deviation inside tolerance", {0, 1, 2, 3 + 0.99e-10}, true},
        {"deviation beyond tolerance", {0, 1, 2, 3 + 1.01e-10}, false},
        {"short step beyond tolerance", {0, 1, 2 - 1.01e-10, 3}, false},
        // Near zero the absolute term decides: h * 1e-10 alone would reject it.
        {"tiny grid, absolute term", {0, 1e-300, 2e-300, 3e-300 + 1e-305}, true},
        {"tiny grid beyond the absolute term", {0, 1e-20, 2e-20, 3e-20 + 1e-15}, false},
        {"infinite last spacing", {0, 1, inf}, false},
        {"infinite first spacing", {-inf, 0, 1}, false},
        {"first spacing overflows", {-max_double, max_double, inf}, false},
        // Each spacing passes on the absolute term, but the points drift from
        // x[0] + i * h by more than h / 16, where a floor lookup goes astray.
        {"steps below 2^-52 adding up", {0, 1e-17, 2e-17 + 2e-16}, false},
        {"subnormal step, then a jump", {0, min_subnormal, 1e-159}, false},
        {"drift within h / 16", {0, 1e-16, 2.05e-16}, true},
        {"drift beyond h / 16", {0, 1e-16, 2.07e-16}, false},
        // 1 / h overflows: a scaled lookup would put every query on the last segment.
        {"subnormal spacing", {0, min_subnormal, 2 * min_subnormal, 3 * min_subnormal}, false},
    };
    for (const UniformCase& c : cases) {
        const LinearCore core = fitted(c.x, std::vector<double>(c.x.size(), 1.0));
        EXPECT_EQ(core.is_uniform(), c.uniform) << c.name;
        if (c.uniform) {
            const double h = core.x_values()[1] - core.x_values()[0];
            EXPECT_TRUE(same_bits(core.inv_spacing(), 1.0 / h)) << c.name;
        }
    }
}

// ---- evaluate_single --------------------------------------------------------

TEST(LinearEvaluate, UnfittedCoreFails) {
    const LinearCore core;
    EXPECT_FALSE(core.fitted());
    for (double t : {0.0, nan, inf}) {
        const auto result = core.evaluate_single(t);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), not_fitted);
    }
}

TEST(LinearEvaluate, SinglePointIsConstantEverywhere) {
    const LinearCore core = fitted({5}, {7});
    EXPECT_FALSE(core.is_uniform());
    EXPECT_TRUE(core.slopes().empty());
    const std::vector<double> queries = {-inf, -1e300, 4, 5, 6, inf, nan, -nan};
    for (double t : queries) EXPECT_TRUE(same_bits(eval(core, t), 7.0)) << t;
    // Both orders of a batch, NaN included.
    for (double v : fill(core, queries)) EXPECT_TRUE(same_bits(v, 7.0));
    for (double v : fill(core, {nan})) EXPECT_TRUE(same_bits(v, 7.0));
    for (double v : fill(core, {1, 2, 5, 5, 9})) EXPECT_TRUE(same_bits(v, 7.0));
}

TEST(LinearEvaluate, ClampsToEndValues) {
    for (const std::vector<double>& x : {std::vector<double>{0, 1, 3}, std::vector<double>{0, 1, 2, 3}}) {
        std::vector<double> y(x.size(), 0.5);
        y.front() = 1.25;
        y.back() = -4.75;
        const LinearCore core = fitted(x, y);
        const double last = x.back();
        for (double t : {-inf, -1e300, -1.0, -0.0, 0.0}) EXPECT_TRUE(same_bits(eval(core, t), 1.25)) << t;
        for (double t : {last, last + 1, 1e300, inf}) EXPECT_TRUE(same_bits(eval(core, t), -4.75)) << t;
    }
}

TEST(LinearEvaluate, KnotsOfNonUniformGridGiveTheirOwnY) {
    // Spacings that are not representable, so the segment to the left would
    // not land exactly on y[j].
    const std::vector<double> x = {0, 0.1, 0.3, 0.7, 1.1, 1.3};
    const std::vector<double> y = {0.7, 1.0 / 3, -2.9, 0.123456789, 5.5, 2.0 / 7};
    const LinearCore core = fitted(x, y);
    ASSERT_FALSE(core.is_uniform());
    for (std::size_t j = 0; j < x.size(); ++j) EXPECT_TRUE(same_bits(eval(core, x[j]), y[j])) << "knot " << j;
}

TEST(LinearEvaluate, DegenerateGridsStillAnswerFromTheRightSegment) {
    // Grids the spacing tolerance alone would call uniform: a subnormal step
    // (1 / h is infinite) and steps far below 2^-52 that drift apart. Knots
    // must still give their own y, and points between them stay in range.
    const std::vector<std::vector<double>> grids = {
        {0, min_subnormal, 2 * min_subnormal, 3 * min_subnormal},
        {0, min_subnormal, 1e-159, 0x1p-52},
        {0, 1e-17, 2e-17 + 2e-16, 3e-17 + 4e-16},
    };
    for (const auto& x : grids) {
        std::vector<double> y(x.size());
        // Values on the scale of x keep the slopes finite.
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = x[i] * (i % 2 == 0 ? 1.0 : -3.0);
        const LinearCore core = fitted(x, y);
        for (std::size_t j = 0; j < x.size(); ++j) EXPECT_TRUE(same_bits(eval(core, x[j]), y[j])) << "knot " << j;
    }
}

TEST(LinearEvaluate, UniformGridAnswersFromTheSegmentHoldingTheQuery) {
    const LinearCore core = fitted({0, 1, 2, 3}, {0, 1, 4, 9});
    ASSERT_TRUE(core.is_uniform());
    EXPECT_TRUE(same_bits(core.inv_spacing(), 1.0));
    EXPECT_TRUE(same_bits(eval(core, 2.5), 6.5));  // segment 2: 0.5 * 5 + 4
    EXPECT_TRUE(same_bits(eval(core, 0.25), 0.25));
    EXPECT_TRUE(same_bits(eval(core, 1.0), 1.0));

    // Grids the uniform test accepts although a knot sits off its grid place:
    // the floor of the scaled offset points next door for queries between the
    // knot and its place, and the lookup must step to the segment that holds
    // them (extrapolating the neighbour left the data's range).
    struct Skewed {
        std::vector<double> x, y;
        double t;
    };
    const std::vector<Skewed> cases = {
        {{0, 1, 2 + 1e-11, 3}, {0, 0, 1, 0}, 2 + 0.5e-11},    // knot right of its place
        {{0, 1, 2 - 1e-11, 3}, {0, 0, 1, 0}, 2 - 0.5e-11},    // knot left of its place
        {{0, 1e-15, 2.06e-15, 3e-15}, {0, 0, 1, 0}, 2.03e-15},  // tiny spacing, knot 3% off
        {{0, 1e-15, 1.94e-15, 3e-15}, {0, 0, 1, 0}, 1.97e-15},
    };
    for (const Skewed& c : cases) {
        const LinearCore skewed = fitted(c.x, c.y);
        ASSERT_TRUE(skewed.is_uniform()) << c.t;
        const double v = eval(skewed, c.t);
        EXPECT_TRUE(same_bits(v, reference_value(c.x, c.y, c.t))) << c.t;
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
        EXPECT_TRUE(same_bits(fill(skewed, {c.t})[0], v));
        EXPECT_TRUE(same_bits(fill(skewed, {c.t, 0.0})[0], v));  // the unsorted path
        // Unsorted batches long enough for the four-lane lookup, the query
        // next to the skewed knot in every lane, beside lanes that need no
        // step (one block steps down or up in some lanes only).
        const double h = c.x[1];
        const std::vector<double> batch = {c.x[3], c.t,       0.5 * h, c.t,     1.5 * h, c.t, c.t,
                                           2.5 * h, c.t,      c.t,     c.t,     c.t,     -h,  c.x[2]};
        const std::vector<double> batch_out = fill(skewed, batch);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            EXPECT_TRUE(same_bits(batch_out[i], eval(skewed, batch[i]))) << c.t << ", query " << i;
        }
        for (std::size_t j = 0; j < c.x.size(); ++j) EXPECT_TRUE(same_bits(eval(skewed, c.x[j]), c.y[j]));
    }
}

TEST(LinearEvaluate, KnotNextToAnOverflowingSlopeGivesItsOwnY) {
    // (t - x[k]) * slope at the knot is 0 * inf; the knot's y comes back on
    // every path all the same.
    const std::vector<std::vector<double>> xs = {{0, 1, 2}, {0, 1e-200, 2e-200}, {0, 1, 2, 3}};
    const std::vector<std::vector<double>> ys = {{0, 1e308, -1e308}, {0, 1e200, 0}, {-1e308, 1e308, -1e308, 1e308}};
    for (std::size_t c = 0; c < xs.size(); ++c) {
        const LinearCore core = fitted(xs[c], ys[c]);
        std::vector<double> knots = xs[c];
        const std::vector<double> ascending_out = fill(core, knots);
        std::reverse(knots.begin(), knots.end());
        const std::vector<double> descending_out = fill(core, knots);
        for (std::size_t j = 0; j < xs[c].size(); ++j) {
            EXPECT_TRUE(same_bits(eval(core, xs[c][j]), ys[c][j])) << c << ", knot " << j;
            EXPECT_TRUE(same_bits(ascending_out[j], ys[c][j])) << c << ", knot " << j;
            EXPECT_TRUE(same_bits(descending_out[xs[c].size() - 1 - j], ys[c][j])) << c << ", knot " << j;
        }
    }
}

// Dense sorted batches take the knots inside runs and blocks, where the knot
// test is left out when the formula alone returns every knot. A y of -0, or
// a slope that overflows, must bring it back, also after edits.
TEST(LinearEvaluate, KnotsInsideDenseBatchesGiveTheirOwnY) {
    std::vector<double> x(40), y(40);
    for (std::size_t k = 0; k < x.size(); ++k) {
        x[k] = static_cast<double>(k) * (k % 3 == 0 ? 1.0 : 1.001);
        y[k] = std::sin(static_cast<double>(k));
    }
    std::sort(x.begin(), x.end());
    std::vector<double> batch;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        for (int p = 0; p < 16; ++p) batch.push_back(x[k] + (x[k + 1] - x[k]) * p / 16.0);
    }
    const auto check_knots = [&](const LinearCore& core, const std::string& label) {
        const std::vector<double> out = fill(core, batch);
        const auto cx = core.x_values();
        const auto cy = core.y_values();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const auto at = std::find(cx.begin(), cx.end(), batch[i]);
            if (at != cx.end()) {
                EXPECT_TRUE(same_bits(out[i], cy[at - cx.begin()])) << label << ", knot " << batch[i];
            }
            EXPECT_TRUE(same_bits(out[i], eval(core, batch[i]))) << label << ", query " << batch[i];
        }
    };
    std::vector<double> with_negative_zero = y;
    with_negative_zero[17] = -0.0;
    std::vector<double> with_overflow = y;
    with_overflow[20] = 1e308;
    with_overflow[21] = -1e308;

    LinearCore core = fitted(x, y);
    check_knots(core, "plain");
    ASSERT_TRUE(core.update_y(with_negative_zero).ok());
    check_knots(core, "update to -0");
    ASSERT_TRUE(core.update_y(with_overflow).ok());
    check_knots(core, "update to an overflowing slope");
    ASSERT_TRUE(core.update_y(y).ok());
    ASSERT_TRUE(core.add_point(x[10] + 0.5, -0.0).ok());
    check_knots(core, "-0 added");
    check_knots(fitted(x, with_negative_zero), "fit with -0");
    // A knot at -inf: t - x[0] there is inf - inf.
    std::vector<double> from_minus_infinity = x;
    from_minus_infinity[0] = -std::numeric_limits<double>::infinity();
    // A sorted block of eight that starts there and spans several segments.
    const std::vector<double> block = {from_minus_infinity[0], from_minus_infinity[0], x[1], (x[1] + x[2]) / 2,
                                       x[2], (x[2] + x[3]) / 2, x[3], (x[3] + x[4]) / 2};
    batch.insert(batch.begin(), block.begin(), block.end());
    check_knots(fitted(from_minus_infinity, y), "knot at -inf");
}

TEST(LinearEvaluate, NaNInsideTheDataGivesNaN) {
    const std::vector<std::vector<double>> grids = {{0, 1}, {0, 1, 3}, {0, 1, 2, 3}};
    for (const auto& x : grids) {
        const LinearCore core = fitted(x, std::vector<double>(x.size(), 2.0));
        EXPECT_TRUE(std::isnan(eval(core, nan))) << x.size() << " points";
        EXPECT_TRUE(std::isnan(eval(core, -nan))) << x.size() << " points";
        EXPECT_TRUE(std::isnan(fill(core, {nan})[0])) << x.size() << " points";
        const std::vector<double> out = fill(core, {0.5, nan, 0.25});
        EXPECT_TRUE(std::isnan(out[1]));
        EXPECT_TRUE(same_bits(out[0], 2.0));
        EXPECT_TRUE(same_bits(out[2], 2.0));
    }
}

// ---- fill_many --------------------------------------------------------------

TEST(LinearFillMany, ChecksFittedThenSizes) {
    std::vector<double> out = {-1, -1};
    const std::vector<double> three = {0, 1, 2};
    const LinearCore unfitted;
    Status status = unfitted.fill_many({}, {});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.error(), not_fitted);
    status = unfitted.fill_many(three, out);
    EXPECT_EQ(status.error(), not_fitted);

    const LinearCore core = fitted({0, 1}, {0, 1});
    status = core.fill_many(three, out);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(out, (std::vector<double>{-1, -1}));
    EXPECT_TRUE(core.fill_many({}, {}).ok());
}

// y at the middle knot of x = {0, 0.1, 0.3} for which the left segment,
// evaluated at the knot, does not return y[1] exactly.
double knot_y_with_rounding_on_left_segment() {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const double y1 = dist(rng);
        const double slope = (y1 - 0.25) / (0.1 - 0.0);
        if ((0.1 - 0.0) * slope + 0.25 != y1) return y1;
    }
    ADD_FAILURE() << "no y found";
    return 0.0;
}

TEST(LinearFillMany, EveryBatchAnswersAKnotWithItsOwnY) {
    const double y1 = knot_y_with_rounding_on_left_segment();
    const std::vector<double> x = {0, 0.1, 0.3};
    const std::vector<double> y = {0.25, y1, -0.5};
    const LinearCore core = fitted(x, y);
    const double left_value = (x[1] - x[0]) * ((y[1] - y[0]) / (x[1] - x[0])) + y[0];
    ASSERT_NE(left_value, y1);

    // Ascending with the knot repeated, then orders that are not ascending (a
    // descent at the very end, a NaN): the knot gives y1 every time, and
    // every query what a single call gives.
    const std::vector<std::vector<double>> batches = {{0.05, 0.1, 0.1, 0.2},
                                                      {0.2, 0.1, 0.05},
                                                      {0.05, 0.1, 0.2, 0.0},
                                                      {0.05, 0.1, nan, 0.2},
                                                      {nan, 0.1}};
    for (const auto& batch : batches) {
        const std::vector<double> out = fill(core, batch);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            EXPECT_TRUE(same_value(out[i], eval(core, batch[i]))) << "query " << batch[i];
            if (batch[i] == 0.1) {
                EXPECT_TRUE(same_bits(out[i], y1));
            }
        }
    }
}

TEST(LinearFillMany, AscendingBatchWithOutsideAndRepeatedQueries) {
    const std::vector<double> x = {-1, 0.1, 0.3, 2.2, 2.5};
    const std::vector<double> y = {3, -1.0 / 3, 0.9, 1e-3, 4};
    const LinearCore core = fitted(x, y);
    const std::vector<double> batch = {-inf, -5, -1, -1, -0.5, 0.1, 0.1, 0.2, 0.3, 1, 1,
                                       2.2, 2.3, 2.5, 2.5, 3, 1e300, inf, inf};
    const std::vector<double> out = fill(core, batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_TRUE(same_bits(out[i], reference_value(x, y, batch[i]))) << "query " << batch[i];
    }
}

struct Grid {
    std::string name;
    std::vector<double> x, y;
    bool uniform;
};

std::vector<Grid> random_grids(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    std::uniform_real_distribution<double> gap(0.01, 2.0);
    std::vector<Grid> grids;
    for (std::size_t n : {1u, 2u, 3u, 50u, 1001u}) {
        Grid regular{"uniform n=" + std::to_string(n), {}, {}, n >= 3};
        Grid irregular{"non-uniform n=" + std::to_string(n), {}, {}, false};
        double position = value(rng);
        for (std::size_t i = 0; i < n; ++i) {
            regular.x.push_back(-3.3 + static_cast<double>(i) * 0.1);
            regular.y.push_back(value(rng));
            irregular.x.push_back(position);
            irregular.y.push_back(value(rng));
            position += gap(rng);
        }
        grids.push_back(regular);
        grids.push_back(irregular);
    }
    // Clusters of close knots between wide gaps: the batch lookup of a
    // non-uniform grid must find the same segment as a binary search however
    // unevenly the knots fall into its buckets.
    std::uniform_real_distribution<double> log_gap(-12.0, 3.0);
    Grid clustered{"clustered n=700", {}, {}, false};
    double position = -40.0;
    for (std::size_t i = 0; i < 700; ++i) {
        clustered.x.push_back(position);
        clustered.y.push_back(value(rng));
        position += (i / 50) % 2 == 0 ? std::exp(log_gap(rng)) : 1e-6 * gap(rng);
    }
    grids.push_back(clustered);
    return grids;
}

// Knots, their neighbours, midpoints, the ends, beyond, and random points.
std::vector<double> queries_for(const std::vector<double>& x, std::mt19937_64& rng) {
    std::vector<double> q = {-inf, inf, x.front() - 1, x.back() + 1};
    for (std::size_t i = 0; i < x.size(); ++i) {
        q.push_back(x[i]);
        q.push_back(std::nextafter(x[i], -inf));
        q.push_back(std::nextafter(x[i], inf));
        if (i + 1 < x.size()) q.push_back(0.5 * (x[i] + x[i + 1]));
    }
    const double span = x.back() - x.front() + 1.0;
    std::uniform_real_distribution<double> around(x.front() - 0.2 * span, x.back() + 0.2 * span);
    for (int i = 0; i < 80; ++i) q.push_back(around(rng));
    return q;
}

TEST(LinearFillMany, RandomBatchesMatchTheRules) {
    std::mt19937_64 rng(2024);
    for (const Grid& grid : random_grids(rng)) {
        SCOPED_TRACE(grid.name);
        // Fit the points shuffled: the stored order must not depend on it.
        std::vector<std::size_t> order(grid.x.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<double> shuffled_x, shuffled_y;
        for (std::size_t i : order) {
            shuffled_x.push_back(grid.x[i]);
            shuffled_y.push_back(grid.y[i]);
        }
        const LinearCore core = fitted(shuffled_x, shuffled_y);
        ASSERT_TRUE(same_bits(core.x_values(), grid.x));
        ASSERT_TRUE(same_bits(core.y_values(), grid.y));
        ASSERT_TRUE(same_bits(core.slopes(), reference_slopes(grid.x, grid.y)));
        ASSERT_EQ(core.is_uniform(), grid.uniform);

        for (int round = 0; round < 5; ++round) {
            std::vector<double> queries = queries_for(grid.x, rng);
            for (double t : queries) {
                ASSERT_TRUE(same_value(eval(core, t),
                                       reference_value(grid.x, grid.y, t)))
                    << "query " << t;
            }

            // Unsorted, with NaN: each answer is evaluate_single's, bit for bit.
            std::vector<double> unsorted = queries;
            unsorted.push_back(nan);
            std::shuffle(unsorted.begin(), unsorted.end(), rng);
            if (ascending(unsorted)) std::reverse(unsorted.begin(), unsorted.end());
            ASSERT_FALSE(ascending(unsorted));
            const std::vector<double> out = fill(core, unsorted);
            for (std::size_t i = 0; i < unsorted.size(); ++i) {
                ASSERT_TRUE(same_bits(out[i], eval(core, unsorted[i]))) << "query " << unsorted[i];
            }

            // Ascending, with repeats: the walk.
            std::vector<double> sorted = queries;
            sorted.insert(sorted.end(), queries.begin(), queries.begin() + 10);
            std::sort(sorted.begin(), sorted.end());
            const std::vector<double> walked = fill(core, sorted);
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                ASSERT_TRUE(same_bits(walked[i], reference_value(grid.x, grid.y, sorted[i])))
                    << "query " << sorted[i];
                // Off the interior knots a search finds the walk's segment.
                bool interior_knot = false;
                for (std::size_t j = 1; j + 1 < grid.x.size(); ++j) interior_knot |= grid.x[j] == sorted[i];
                if (!core.is_uniform() && !interior_knot) {
                    ASSERT_TRUE(same_bits(walked[i], eval(core, sorted[i]))) << "query " << sorted[i];
                }
            }
        }
    }
}

// ---- the ascending walk, eight queries at a time ----------------------------

// A position on the grid in knot units: at(x, 3.0) is x[3] itself, at(x, 3.5)
// the middle of segment 3; positions past the last knot give the last knot.
double at(const std::vector<double>& x, double position) {
    const auto j = static_cast<std::size_t>(position);
    if (j + 1 >= x.size()) return x.back();
    return x[j] + (position - static_cast<double>(j)) * (x[j + 1] - x[j]);
}

// Eight positions after `from`, evenly up to `to`.
void append_eight(std::vector<double>& positions, double from, double to) {
    for (int p = 1; p <= 8; ++p) positions.push_back(from + (to - from) * p / 8.0);
}

// `low` queries at or below x[0], the positions, then `high` queries at or
// above x[n-1]; the ends themselves included.
std::vector<double> ascending_batch(const std::vector<double>& x, std::size_t low,
                                    const std::vector<double>& positions, std::size_t high) {
    std::vector<double> batch;
    for (std::size_t k = 0; k < low; ++k) {
        const double below = static_cast<double>(low - 1 - k);
        batch.push_back(k == 0 && low >= 3 ? -inf : x.front() - below);
    }
    for (double position : positions) batch.push_back(at(x, position));
    for (std::size_t k = 0; k < high; ++k) batch.push_back(k + 1 == high && high >= 3 ? inf : x.back() + k);
    // Rounding in at() may put a query a hair past a knot: keep the batch ascending.
    std::sort(batch.begin(), batch.end());
    return batch;
}

// The batch against the walk's rule, bit for bit; then spoiled by one NaN or
// one descent, when every query must be answered as evaluate_single does.
// Short batches are spoiled at every position in turn, so at every place in a
// group of eight; long ones near both ends and in the middle.
void expect_walk_and_fallback(const LinearCore& core, const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>& batch) {
    ASSERT_TRUE(ascending(batch));
    const std::vector<double> walked = fill(core, batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        ASSERT_TRUE(same_bits(walked[i], reference_value(x, y, batch[i]))) << "query " << i << ": " << batch[i];
    }
    const std::size_t m = batch.size();
    std::vector<std::size_t> places;
    for (std::size_t p = 0; p < m; ++p) {
        if (m <= 64 || p < 24 || p + 24 >= m || (p >= m / 2 && p < m / 2 + 8)) places.push_back(p);
    }
    for (std::size_t p : places) {
        std::vector<std::vector<double>> spoiled(2, batch);
        spoiled[0][p] = nan;
        // Just below the query before, or below x[0] for the first.
        spoiled[1][p] = p == 0 ? x.front() - 1 : std::nextafter(batch[p - 1], -inf);
        if (p == 0) spoiled[1].push_back(x.front() - 2);
        for (const std::vector<double>& unsorted : spoiled) {
            if (ascending(unsorted)) continue;  // nothing below -inf
            const std::vector<double> out = fill(core, unsorted);
            for (std::size_t i = 0; i < unsorted.size(); ++i) {
                ASSERT_TRUE(same_bits(out[i], eval(core, unsorted[i])))
                    << "spoiled at " << p << ", query " << i << ": " << unsorted[i];
            }
        }
    }
}

struct WalkGrid {
    std::string name;
    std::vector<double> x, y;
};

// 24 knots, evenly spaced or not, with values chosen so that no interior knot
// comes back exactly from the segment on its left: a knot answered on the
// wrong side shows in the bits.
std::vector<WalkGrid> walk_grids() {
    std::mt19937_64 rng(808);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    std::uniform_real_distribution<double> gap(0.05, 1.0);
    WalkGrid regular{"uniform", {}, {}};
    WalkGrid irregular{"non-uniform", {}, {}};
    double position = -2.7;
    for (std::size_t i = 0; i < 24; ++i) {
        regular.x.push_back(-1.1 + static_cast<double>(i) * 0.1);
        irregular.x.push_back(position);
        position += gap(rng);
    }
    for (WalkGrid* grid : {&regular, &irregular}) {
        const std::vector<double>& x = grid->x;
        std::vector<double>& y = grid->y;
        y.push_back(value(rng));
        for (std::size_t j = 1; j < x.size(); ++j) {
            for (int attempt = 0; attempt < 1000; ++attempt) {
                const double candidate = value(rng);
                const double h = x[j] - x[j - 1];
                if (h * ((candidate - y[j - 1]) / h) + y[j - 1] != candidate) {
                    y.push_back(candidate);
                    break;
                }
            }
            if (y.size() != j + 1) ADD_FAILURE() << "no y found for knot " << j;
        }
    }
    return {regular, irregular};
}

struct BlockCase {
    const char* name;
    std::size_t low, high;
    std::vector<double> positions;  // in knot units, ascending
};

std::vector<BlockCase> block_cases() {
    std::vector<BlockCase> cases;
    {
        BlockCase c{"eight at a time across 0, 1, 2, 3, then 4 knots", 1, 1, {}};
        append_eight(c.positions, 0.1, 0.6);
        append_eight(c.positions, 0.6, 1.6);
        append_eight(c.positions, 1.6, 3.6);
        append_eight(c.positions, 3.6, 6.6);
        append_eight(c.positions, 6.6, 10.6);
        append_eight(c.positions, 10.6, 11.4);
        cases.push_back(c);
    }
    {
        BlockCase c{"last of eight on the fourth knot ahead, then on the next", 0, 2, {}};
        append_eight(c.positions, 0.2, 0.7);
        append_eight(c.positions, 0.7, 4.0);
        append_eight(c.positions, 4.0, 4.5);
        append_eight(c.positions, 4.5, 5.0);
        append_eight(c.positions, 5.0, 9.0);
        cases.push_back(c);
    }
    cases.push_back({"knots repeated",
                     3,
                     0,
                     {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5.5, 5.5, 5.5, 5.5,
                      5.5, 5.5, 5.5, 5.5, 6, 7, 7, 8, 8, 8, 9, 9}});
    {
        BlockCase c{"one query per knot: every block crosses too many", 2, 1, {}};
        for (int j = 1; j <= 22; ++j) c.positions.push_back(j);
        cases.push_back(c);
    }
    {
        BlockCase c{"half a segment apart: blocks cross four knots", 0, 0, {}};
        for (int j = 1; j <= 45; ++j) c.positions.push_back(0.5 * j);
        cases.push_back(c);
    }
    {
        BlockCase c{"close to the last knot, then onto it", 1, 3, {}};
        append_eight(c.positions, 18.5, 19.5);
        append_eight(c.positions, 19.5, 20.5);
        append_eight(c.positions, 20.5, 21.5);
        append_eight(c.positions, 21.5, 22.9);
        append_eight(c.positions, 22.9, 23.0);
        cases.push_back(c);
    }
    {
        // The fourth knot ahead is the last: the last query on it is clamped.
        BlockCase c{"a block reaches the last knot", 0, 2, {}};
        append_eight(c.positions, 18.6, 19.2);
        append_eight(c.positions, 19.2, 23.0);
        cases.push_back(c);
    }
    return cases;
}

TEST(LinearFillMany, AscendingBlocksMatchTheWalk) {
    for (const WalkGrid& grid : walk_grids()) {
        SCOPED_TRACE(grid.name);
        const LinearCore core = fitted(grid.x, grid.y);
        ASSERT_EQ(core.is_uniform(), grid.name == "uniform");
        ASSERT_EQ(grid.y.size(), grid.x.size());
        for (std::size_t j = 1; j + 1 < grid.x.size(); ++j) {
            const double h = grid.x[j] - grid.x[j - 1];
            const double from_the_left = h * ((grid.y[j] - grid.y[j - 1]) / h) + grid.y[j - 1];
            ASSERT_FALSE(same_bits(from_the_left, grid.y[j])) << "knot " << j;
        }

        for (const BlockCase& c : block_cases()) {
            SCOPED_TRACE(c.name);
            expect_walk_and_fallback(core, grid.x, grid.y, ascending_batch(grid.x, c.low, c.positions, c.high));
        }
        // Every length and every offset of the blocks after a clamped prefix,
        // the queries across segments 1 to 4, the last on a knot.
        for (std::size_t low = 0; low <= 9; ++low) {
            for (std::size_t m = 1; m <= 25; ++m) {
                for (std::size_t high : {0u, 1u, 3u}) {
                    SCOPED_TRACE("low " + std::to_string(low) + ", m " + std::to_string(m) + ", high " +
                                 std::to_string(high));
                    std::vector<double> positions;
                    for (std::size_t p = 1; p <= m; ++p) {
                        positions.push_back(1.0 + 3.0 * static_cast<double>(p) / static_cast<double>(m));
                    }
                    expect_walk_and_fallback(core, grid.x, grid.y, ascending_batch(grid.x, low, positions, high));
                }
            }
        }
    }
}

TEST(LinearFillMany, RandomAscendingWalksMatchBitForBit) {
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    for (std::size_t n : {2u, 3u, 4u, 5u, 6u, 8u, 9u, 33u, 1000u}) {
        for (int shape = 0; shape < 3; ++shape) {
            // Evenly spaced, random gaps, and clusters of close knots between wide gaps.
            std::vector<double> x, y;
            double position = value(rng);
            for (std::size_t i = 0; i < n; ++i) {
                x.push_back(shape == 0 ? 0.25 + static_cast<double>(i) * 0.1 : position);
                y.push_back(value(rng));
                position += shape == 1 ? 0.01 + unit(rng) : ((i / 5) % 2 == 0 ? 1e-7 : 3.0) * (0.5 + unit(rng));
            }
            const LinearCore core = fitted(x, y);
            SCOPED_TRACE("n " + std::to_string(n) + ", shape " + std::to_string(shape));
            for (int round = 0; round < 12; ++round) {
                // A walk in knot units: repeats, landings on knots and steps of
                // a mean that makes eight queries cross from none to many knots.
                const double mean_step = std::array{0.01, 0.1, 0.3, 0.6, 2.0}[static_cast<std::size_t>(round) % 5];
                std::exponential_distribution<double> step(1.0 / mean_step);
                std::vector<double> positions;
                double s = unit(rng);
                while (s < static_cast<double>(n - 1)) {
                    positions.push_back(s);
                    const double draw = unit(rng);
                    if (draw < 0.15) continue;
                    s += step(rng);
                    if (draw < 0.35) s = std::ceil(s);
                }
                const auto low = static_cast<std::size_t>(unit(rng) * 12);
                const auto high = static_cast<std::size_t>(unit(rng) * 12);
                ASSERT_NO_FATAL_FAILURE(expect_walk_and_fallback(core, x, y, ascending_batch(x, low, positions, high)));
            }
        }
    }
}

TEST(LinearFillMany, BatchLookupFollowsAddedPoints) {
    // Points added one by one, inside and beyond the data: after each, an
    // unsorted batch still answers exactly as evaluate_single.
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    std::vector<double> x, y;
    for (int i = 0; i < 40; ++i) {
        x.push_back(value(rng) * value(rng));
        y.push_back(value(rng));
    }
    LinearCore core = fitted(x, y);
    for (int added = 0; added < 30; ++added) {
        const double x_new = value(rng) * (added % 5 == 0 ? 10.0 : 1.0);
        ASSERT_TRUE(core.add_point(x_new, value(rng)).ok());
        const std::vector<double> knots(core.x_values().begin(), core.x_values().end());
        std::vector<double> queries = queries_for(knots, rng);
        std::shuffle(queries.begin(), queries.end(), rng);
        const std::vector<double> out = fill(core, queries);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            ASSERT_TRUE(same_bits(out[i], eval(core, queries[i]))) << "after " << added << ", query " << queries[i];
        }
    }
}

// ---- update_y ---------------------------------------------------------------

TEST(LinearUpdateY, ChecksFittedThenLength) {
    LinearCore unfitted;
    Status status = unfitted.update_y({1, 2});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.error(), not_fitted);
    EXPECT_FALSE(unfitted.fitted());

    LinearCore core = fitted({0, 1, 2}, {0, 1, 2});
    status = core.update_y({1, 2});
    EXPECT_EQ(status.error(), "y must have length 3 (same as x), got 2");
    status = core.update_y({});
    EXPECT_EQ(status.error(), "y must have length 3 (same as x), got 0");
}

TEST(LinearUpdateY, EqualsAFreshFitWithTheNewValues) {
    const std::vector<std::vector<double>> grids = {{3, 0, 2, 1}, {0.7, -0.1, 0.3, 2.9, 1.3}, {4}};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (const auto& x : grids) {
        std::vector<double> y(x.size());
        for (double& v : y) v = value(rng);
        LinearCore core = fitted(x, y);
        const bool uniform = core.is_uniform();
        const std::vector<double> sorted_x(core.x_values().begin(), core.x_values().end());

        // New values come in the stored (sorted) order of x.
        std::vector<double> new_y(x.size());
        for (double& v : new_y) v = value(rng);
        ASSERT_TRUE(core.update_y(new_y).ok());
        EXPECT_EQ(core.is_uniform(), uniform);
        expect_same_state(core, fitted(sorted_x, new_y));
        EXPECT_TRUE(same_bits(core.slopes(), reference_slopes(sorted_x, new_y)));
        EXPECT_TRUE(same_bits(eval(core, sorted_x.front()), new_y.front()));
    }
}

// ---- add_point --------------------------------------------------------------

TEST(LinearAddPoint, RejectsBadPoints) {
    LinearCore unfitted;
    Status status = unfitted.add_point(1, 1);
    EXPECT_EQ(status.error(), not_fitted);
    status = unfitted.add_point(nan, 1);
    EXPECT_EQ(status.error(), not_fitted);
    EXPECT_FALSE(unfitted.fitted());

    LinearCore core = fitted({0, 0.5, 1}, {1, 2, 3});
    const std::vector<std::pair<double, std::string>> cases = {
        {nan, "x_new must not be NaN"},
        {-nan, "x_new must not be NaN"},
        {1, "x_new = 1 already exists in the data"},
        {0.5, "x_new = 0.5 already exists in the data"},
        // -0 equals the stored 0 and is named as given.
        {-0.0, "x_new = -0 already exists in the data"},
    };
    for (const auto& [x_new, message] : cases) {
        status = core.add_point(x_new, 9);
        EXPECT_FALSE(status.ok()) << x_new;
        EXPECT_EQ(status.error(), message);
    }
}

struct AddPointCase {
    const char* name;
    std::vector<double> x, y;
    double x_new, y_new;
};

TEST(LinearAddPoint, EqualsAFreshFitOverTheEnlargedData) {
    const std::vector<AddPointCase> cases = {
        {"before the first", {0, 0.1, 0.3}, {1, -2, 0.7}, -0.4, 1.0 / 3},
        {"after the last", {0, 0.1, 0.3}, {1, -2, 0.7}, 1.7, 1.0 / 3},
        {"after the first", {0, 0.1, 0.3}, {1, -2, 0.7}, 0.05, 1.0 / 3},
        {"before the last", {0, 0.1, 0.3}, {1, -2, 0.7}, 0.2, 1.0 / 3},
        {"fills the gap of a grid", {0, 1, 3}, {0, 1, 9}, 2, 4},
        {"extends a grid", {0, 1, 2}, {0, 1, 4}, 3, 9},
        {"breaks a grid", {0, 1, 2}, {0, 1, 4}, 1.5, 2},
        {"third point makes a grid", {0, 2}, {5, 1}, 1, 0},
        {"to one point, after", {1}, {2}, 3, 4},
        {"to one point, before", {1}, {2}, -3, 4},
        {"infinite x", {0, 1}, {1, 2}, inf, 3},
        {"NaN y", {0, 1}, {1, 2}, 0.5, nan},
    };
    for (const AddPointCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinearCore core = fitted(c.x, c.y);
        ASSERT_TRUE(core.add_point(c.x_new, c.y_new).ok());
        std::vector<double> x = c.x, y = c.y;
        x.push_back(c.x_new);
        y.push_back(c.y_new);
        expect_same_state(core, fitted(x, y));
    }

    LinearCore gap_filled = fitted({0, 1, 3}, {0, 1, 9});
    ASSERT_FALSE(gap_filled.is_uniform());
    ASSERT_TRUE(gap_filled.add_point(2, 4).ok());
    EXPECT_TRUE(gap_filled.is_uniform());
    EXPECT_TRUE(same_bits(gap_filled.inv_spacing(), 1.0));
    EXPECT_TRUE(same_bits(eval(gap_filled, 2.5), 6.5));
}

TEST(LinearAddPoint, BuildingPointByPointEqualsOneFit) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::vector<double> x = {value(rng)}, y = {value(rng)};
    LinearCore core = fitted(x, y);
    while (x.size() < 40) {
        const double x_new = value(rng), y_new = value(rng);
        ASSERT_TRUE(core.add_point(x_new, y_new).ok());
        x.push_back(x_new);
        y.push_back(y_new);
    }
    expect_same_state(core, fitted(x, y));
}

// ---- failures leave the core alone -----------------------------------------

class FittedLinearCore : public testing::Test {
protected:
    LinearCore core = fitted({0, 1, 3, 4}, {1.5, -2, 0.25, 8});
    const std::vector<double> queries = {-1, 0, 0.5, 1, 2, 3.5, 4, 9};
};

TEST_F(FittedLinearCore, FailedOperationsChangeNothing) {
    const LinearCore before = core;
    const std::vector<double> values_before = fill(core, queries);
    const std::vector<std::pair<const char*, std::function<Status(LinearCore&)>>> failures = {
        {"fit, lengths", [](LinearCore& c) { return c.fit({1, 2}, {1}); }},
        {"fit, empty", [](LinearCore& c) { return c.fit({}, {}); }},
        {"fit, NaN", [](LinearCore& c) { return c.fit({5, nan}, {1, 2}); }},
        {"fit, duplicates", [](LinearCore& c) { return c.fit({7, 6, 7}, {1, 2, 3}); }},
        {"update_y, length", [](LinearCore& c) { return c.update_y({1, 2, 3}); }},
        {"add_point, NaN", [](LinearCore& c) { return c.add_point(nan, 1); }},
        {"add_point, present", [](LinearCore& c) { return c.add_point(3, 1); }},
    };
    for (const auto& [name, operation] : failures) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(operation(core).ok());
        expect_same_state(core, before);
        EXPECT_TRUE(same_bits(fill(core, queries), values_before));
        for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_TRUE(same_bits(eval(core, queries[i]), values_before[i]));
    }
}

// ---- hostile values -----------------------------------------------------------

struct HostileCase {
    const char* name;
    std::vector<double> x, y;
};

// Infinities, subnormals and the largest doubles may give NaN but must not
// crash or break the clamping and batch rules.
TEST(LinearHostile, ExtremeDataAndQueries) {
    const std::vector<HostileCase> cases = {
        {"infinite x", {-inf, 0, inf}, {1, 2, 3}},
        {"infinite y", {0, 1, 2}, {inf, -inf, 1}},
        {"NaN y", {0, 1, 2, 3}, {nan, 1, nan, 2}},
        {"subnormal grid", {0, min_subnormal, 2 * min_subnormal, 3 * min_subnormal}, {0, 1, 2, 3}},
        {"largest values", {-max_double, 0, max_double}, {max_double, -max_double, max_double}},
        {"overflowing spacing", {-max_double, max_double}, {-1, 1}},
        {"mixed magnitudes", {min_subnormal, 1, 1e308}, {1e-308, -1e308, 0}},
        {"huge uniform grid", {1e300, 2e300, 3e300, 4e300}, {1, 2, 3, 4}},
    };
    std::mt19937_64 rng(3);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinearCore core = fitted(c.x, c.y);
        std::vector<double> queries = {nan, -inf, inf, -max_double, max_double, 0.0, -0.0, min_subnormal,
                                       -min_subnormal, 1e-308, 1.0, -1.0, 1e308};
        for (double knot : c.x) {
            queries.push_back(knot);
            queries.push_back(std::nextafter(knot, -inf));
            queries.push_back(std::nextafter(knot, inf));
        }
        for (double t : queries) {
            const double v = eval(core, t);
            if (t <= c.x.front()) {
                EXPECT_TRUE(same_bits(v, c.y.front())) << t;
            }
            if (t >= c.x.back()) {
                EXPECT_TRUE(same_bits(v, c.y.back())) << t;
            }
        }
        std::shuffle(queries.begin(), queries.end(), rng);
        if (ascending(queries)) std::reverse(queries.begin(), queries.end());
        const std::vector<double> out = fill(core, queries);
        for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_TRUE(same_bits(out[i], eval(core, queries[i])));
        std::erase_if(queries, [](double t) { return std::isnan(t); });
        std::sort(queries.begin(), queries.end());
        const std::vector<double> walked = fill(core, queries);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            EXPECT_TRUE(same_value(walked[i], reference_value(c.x, c.y, queries[i]))) << queries[i];
        }

        EXPECT_TRUE(core.update_y(std::vector<double>(c.x.size(), -inf)).ok());
        EXPECT_TRUE(core.add_point(0.5, inf).ok());
        (void)fill(core, queries);
    }
}

}  // namespace

namespace {

// ---- derivatives and integrals ----------------------------------------------

// The polyline through (0, 0), (1, 2), (3, 3), (4, -1): slopes 2, 1/2, -4,
// trapezoids 1, 5, 1, constant 0 below and -1 above. Every value below is
// a dyadic rational found by hand, which the core must give exactly.
LinearCore kinked() { return fitted({0, 1, 3, 4}, {0, 2, 3, -1}); }

TEST(LinearDerivative, SlopeOfTheSegmentTheValueUses) {
    const LinearCore core = kinked();
    const std::size_t huge = std::size_t{1} << 62;
    expect_derivative_cases(core, {
        {-1, 1, 0},      // constant below the data
        {0, 1, 2},       // the first knot takes the first segment
        {0.5, 1, 2},     //
        {1, 1, 0.5},     // an interior knot takes the segment on its right
        {2.75, 1, 0.5},  //
        {3, 1, -4},      //
        {3.5, 1, -4},    //
        {4, 1, 0},       // the last knot belongs to the constant part beyond
        {9, 1, 0},       //
        {0.5, 2, 0},     // orders beyond the degree: 0, at once for any order
        {3, 2, 0},       //
        {-1, huge, 0},   //
        {nan, 1, nan},   // NaN as the value gives it
        {nan, huge, nan},
    });
}

TEST(LinearDerivative, OnePointIsAConstant) {
    const LinearCore core = fitted({2}, {5});
    for (double t : {-1.0, 2.0, 3.0, nan}) {
        EXPECT_TRUE(same_bits(derivative(core, t, 1), 0.0)) << t;
        EXPECT_TRUE(same_bits(derivative(core, t, 7), 0.0)) << t;
    }
}

struct IntegralCase {
    double a, b, expected;
};

TEST(LinearIntegral, ExactOnDyadicData) {
    const LinearCore core = kinked();
    const std::vector<IntegralCase> rows = {
        {0, 4, 7},          // the three trapezoids
        {-2, 0, 0},         // y[0] = 0 below
        {4, 6, -2},         // y[n-1] = -1 above
        {-1, 5, 6},         // across both ends
        {0.5, 3.5, 6.75},   // partial, whole, partial: 0.75 + 5 + 1
        {1.5, 2.5, 2.5},    // within one segment: width times the midpoint value
        {1, 3, 5},          // knot to knot
        {3.5, 0.5, -6.75},  // reversed
        {2, 2, 0},          //
        {-3, -1, 0},        // both below
        {5, 7, -2},         // both above
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(same_bits(integral(core, row.a, row.b), row.expected)) << row.a << " to " << row.b;
        if (row.a != row.b) {
            EXPECT_TRUE(same_bits(integral(core, row.b, row.a), -integral(core, row.a, row.b))) << row.a;
        }
    }
    const LinearCore single = fitted({2}, {5});
    EXPECT_EQ(integral(single, -1, 3), 20.0);
    EXPECT_EQ(integral(single, 3, -1), -20.0);
}

// The integral of the polyline in long double, segment by segment: the
// reference for data that is not dyadic.
long double reference_integral(const std::vector<double>& x, const std::vector<double>& y, long double a,
                               long double b) {
    const auto value = [&](long double t) -> long double {
        if (t <= x.front()) return y.front();
        if (t >= x.back()) return y.back();
        const std::size_t k = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), (double)t) - x.begin()) - 1;
        return y[k] + (t - x[k]) * ((long double)y[k + 1] - y[k]) / ((long double)x[k + 1] - x[k]);
    };
    std::vector<long double> cuts{a, b};
    for (double v : x) {
        if (v > a && v < b) cuts.push_back(v);
    }
    std::sort(cuts.begin(), cuts.end());
    long double sum = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) sum += (cuts[i + 1] - cuts[i]) * (value(cuts[i]) + value(cuts[i + 1])) / 2;
    return sum;
}

TEST(LinearIntegral, RandomDataWithinRoundingOfTheExactArea) {
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(200), y(200);
    double position = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        position += 0.1 + unit(rng);
        x[i] = position;
        y[i] = unit(rng) - 0.3;
    }
    const LinearCore core = fitted(x, y);
    // The table keeps each cumulative sum within about an ulp, so an integral
    // is off by a few ulps of the larger of the sums it differences and of
    // the area of |y| it spans.
    long double scale = 0;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) scale += (x[k + 1] - x[k]) * std::fabs(y[k] + y[k + 1]) / 2;
    for (int trial = 0; trial < 500; ++trial) {
        const double a = -5 + (x.back() + 10) * unit(rng);
        const double b = -5 + (x.back() + 10) * unit(rng);
        const double expected = static_cast<double>(reference_integral(x, y, std::min(a, b), std::max(a, b)));
        const double got = integral(core, a, b);
        EXPECT_NEAR(a < b ? got : -got, expected, 8 * eps * static_cast<double>(scale + 10)) << a << " " << b;
    }
}

TEST(LinearCalculus, BatchesEqualSingleCalls) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> uniform_x(300), uneven_x(300), y(300);
    double position = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        uniform_x[i] = 0.5 * static_cast<double>(i);
        position += 0.01 + unit(rng);
        uneven_x[i] = position;
        y[i] = unit(rng) * 4 - 2;
    }
    y[17] = -0.0;  // the knot test's -0
    for (const auto& x : {uniform_x, uneven_x}) {
        const LinearCore core = fitted(x, y);
        std::vector<double> queries;
        for (int i = 0; i < 3000; ++i) queries.push_back(x.front() - 3 + (x.back() - x.front() + 6) * unit(rng));
        queries.insert(queries.end(), x.begin(), x.end());  // every knot, exactly
        const std::vector<double> lower_limits{x.front() - 1, x.front(), x[40], x[40] + 0.125, x.back(), x.back() + 2};
        expect_batches_in_every_order_match_single_calls(core, queries, {0, 1, 2, 50}, lower_limits);
    }
    // Infinite slopes take the weighted mean on every path.
    const LinearCore steep = fitted({0, 0x1p-1070, 1, 2, 3, 4, 5}, {0, 1, 1, -1.5e308, 1.5e308, 2, 3});
    expect_batches_in_every_order_match_single_calls(steep, {-1, 0, 0x1p-1071, 0.5, 1, 2.5, 3.5, 6}, {1, 2},
                                                     {-1, 0.25, 2.5});
}

TEST(LinearIntegral, ExtremeDataStaysFiniteWhereTheAreaIs) {
    // An infinite slope inside a subnormal gap: the areas around it stay
    // right.
    const LinearCore steep = fitted({0, 0x1p-1070, 1}, {0, 1, 1});
    EXPECT_EQ(derivative(steep, 0, 1), inf);
    EXPECT_NEAR(integral(steep, 0, 1), 1.0, eps);
    EXPECT_NEAR(integral(steep, 0.25, 0.75), 0.5, eps);
    EXPECT_EQ(integral(steep, 0, 0x1p-1071), 0x1p-1073);  // a quarter of the way up, over half the gap

    // Values of opposite sign near the largest double: the slope overflows,
    // the mean does not.
    const LinearCore opposite = fitted({0, 1}, {-1.5e308, 1.5e308});
    EXPECT_EQ(integral(opposite, 0, 1), 0.0);
    EXPECT_NEAR(integral(opposite, 0.5, 1), 3.75e307, 1e294);

    // A total beyond the range: the table is kept in a scaled unit, so the
    // integral between nearby knots is still finite and right, and only
    // areas beyond the range overflow.
    std::vector<double> x(10000), y(10000, 1e306);
    std::iota(x.begin(), x.end(), 0.0);
    const LinearCore wide = fitted(x, y);
    EXPECT_NEAR(integral(wide, 100, 110), 1e307, 1e293);
    EXPECT_NEAR(integral(wide, 100.5, 109.25), 8.75e306, 1e293);
    EXPECT_EQ(integral(wide, 0, 9999), inf);
    EXPECT_EQ(integral(wide, 9999, 0), -inf);

    // A zero end value over limits further apart than the largest double.
    const LinearCore zero_ends = fitted({0, 1}, {0, 0});
    EXPECT_TRUE(same_bits(integral(zero_ends, -1e308, 1.7e308), 0.0));
}

TEST(LinearIntegral, TableFollowsEveryChangeOfThePoints) {
    const std::vector<double> queries{-1, 0.5, 2, 3.25, 4, 7};
    const auto expect_like_fresh_fit = [&](const LinearCore& core, const char* label) {
        const LinearCore fresh = fitted({core.x_values().begin(), core.x_values().end()},
                                        {core.y_values().begin(), core.y_values().end()});
        for (double b : queries) EXPECT_TRUE(same_bits(integral(core, 0.25, b), integral(fresh, 0.25, b))) << label;
    };
    LinearCore core = kinked();
    ASSERT_TRUE(core.update_y({1, -2, 5, 3}).ok());
    expect_like_fresh_fit(core, "update_y");
    ASSERT_TRUE(core.add_point(2, 10).ok());
    ASSERT_TRUE(core.add_point(-0.5, 1).ok());
    expect_like_fresh_fit(core, "add_point");
    LinearCore restored;
    ASSERT_TRUE(restored.restore(core.saved_state()).ok());
    expect_like_fresh_fit(restored, "restore");
}

TEST(LinearCalculus, RefusesWithoutWriting) { expect_calculus_refusals(LinearCore{}, kinked(), not_fitted); }

}  // namespace
