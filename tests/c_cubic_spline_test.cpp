// The cubic spline family of the C interface: its own check order and texts,
// the core's failures passed on, the last error it leaves, and its
// derivatives and integrals (single and batched, in place).
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

// Runs the spline functions on samples of t^3, which the fitted spline reproduces everywhere, so
// expected values come from simple formulas even beyond the data. The table of function pointers
// below lets the shared helpers drive the fit and evaluation checks, while the other tests call
// the functions directly. Failed calls must leave the earlier fit, the outputs and the segment
// count as they were. Messages are read right after the failing call, because a later success
// empties them.
const std::string null_handle = "cubic_spline handle is null";
const Family<tavrel_cubic_spline> cubic_spline = {.create = tavrel_cubic_spline_create,
                                                  .destroy = tavrel_cubic_spline_destroy,
                                                  .eval = tavrel_cubic_spline_eval,
                                                  .eval_many = tavrel_cubic_spline_eval_many,
                                                  .last_error = tavrel_cubic_spline_last_error,
                                                  .null_handle = null_handle,
                                                  .fit_xy = tavrel_cubic_spline_fit};

using Spline = Owned<tavrel_cubic_spline, tavrel_cubic_spline_destroy>;

std::string last_error() { return read_last_error(tavrel_cubic_spline_last_error); }

Spline make_fitted() {
    Spline handle(tavrel_cubic_spline_create());
    // Points 0 to 3 with their cubes. Other tests rely on getting t^3 back on each segment and
    // outside [0, 3], so changing these samples changes their expected values too.
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27};
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 4, y, 4), 0);
    return handle;
}

TEST(CCubicSpline, FitsAndEvaluates) {
    const Spline handle = make_fitted();
    double value = 0;
    ASSERT_EQ(tavrel_cubic_spline_eval(handle.get(), 1.5, &value), 0);
    EXPECT_NEAR(value, 3.375, 1e-12);
    // Points outside the data are extrapolated, not refused: -1 gives -1 and 4 gives 64. NaN
    // passes through as a result and does not fail the batch.
    const double xs[] = {-1, 4, 0.5, nan};
    double out[4];
    ASSERT_EQ(tavrel_cubic_spline_eval_many(handle.get(), xs, 4, out), 0);
    EXPECT_NEAR(out[0], -1, 1e-12);
    EXPECT_NEAR(out[1], 64, 1e-12);
    EXPECT_NEAR(out[2], 0.125, 1e-12);
    EXPECT_TRUE(std::isnan(out[3]));
    // A size of 1 is the terminator alone, meaning an empty message.
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
}

// Each row fails on exactly one check; the rows before it in the list pass.
TEST(CCubicSpline, FitChecksArgumentsInOrder) {
    // The repeated 1 in x matters only in the last row. The "lengths" row carries it too and still
    // expects the length text, so lengths are compared before the spacing of x.
    const double x[] = {0, 1, 1}, y[] = {0, 1, 2};
    expect_fit_cases(cubic_spline, {
        {"null handle", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 2, null_pointers_xy},
        {"null y", true, x, 3, nullptr, 3, null_pointers_xy},
        {"lengths", true, x, 3, y, 1, "x and y must have the same length"},
        {"one point", true, x, 1, y, 1, "Cubic spline interpolation requires at least 2 data points"},
        {"no points", true, x, 0, y, 0, "Cubic spline interpolation requires at least 2 data points"},
        {"repeated x", true, x, 3, y, 3, "x values must be strictly increasing"},
    });
}

TEST(CCubicSpline, EvaluationChecksInOrder) {
    // Deliberately left without a fit, so the missing fit is there to be reported.
    Spline fresh(tavrel_cubic_spline_create());
    expect_eval_checks_in_order(cubic_spline, fresh.get());
    expect_eval_many_checks_in_order(cubic_spline, fresh.get());
}

TEST(CCubicSpline, FailedFitKeepsPreviousResults) {
    const Spline handle = make_fitted();
    // NaN is neither above 0 nor below 2, so it breaks the increasing order and gives the same
    // text as a repeated x.
    const double x[] = {0, nan, 2}, y[] = {0, 1, 2};
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 3, y, 3), -1);
    EXPECT_EQ(last_error(), "x values must be strictly increasing");
    double value = 0;
    ASSERT_EQ(tavrel_cubic_spline_eval(handle.get(), 4, &value), 0);
    // 64 is the old cube at 4; the refused points lie on y = x and would have given something near
    // 4.
    EXPECT_NEAR(value, 64, 1e-12);
}

TEST(CCubicSpline, DestroyAcceptsNull) {
    tavrel_cubic_spline_destroy(nullptr);
    Spline handle(tavrel_cubic_spline_create());
    EXPECT_NE(handle, nullptr);
}

TEST(CCubicSpline, SegmentCountIsOneFewerThanThePoints) {
    const Spline unfitted(tavrel_cubic_spline_create());
    // Plants a message for the check below. Handle and output are both null and the handle is
    // reported, so this family tests the handle first.
    EXPECT_EQ(tavrel_cubic_spline_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(nullptr), 0u);
    // A handle without a fit counts 0, the same as a null one.
    EXPECT_EQ(tavrel_cubic_spline_segment_count(unfitted.get()), 0u);
    EXPECT_EQ(last_error(), null_handle);  // the counts leave it alone
    Spline handle = make_fitted();
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 3u);
    const double x[] = {0, 1}, y[] = {1, 2};
    // Refitting a used handle replaces its points: two points leave one segment where there were
    // three.
    ASSERT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 2, y, 2), 0);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 1u);
    // One point is too few, so the fit is refused and the count stays at 1.
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 1, y, 1), -1);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 1u);
}

// The data's spline is t^3 itself: derivatives 3t^2, 6t, 6 and integrals
// (b^4 - a^4) / 4, to rounding; batches give the single calls' bits.
TEST(CCubicSpline, DerivativesAndIntegralsOfTheCube) {
    const Spline handle = make_fitted();
    // The list mixes points outside the data (-1 and 4.5), one between knots (0.5) and two on
    // knots (2 and 3).
    const double xs[] = {-1, 0.5, 2, 3, 4.5};
    for (std::int32_t order = 0; order <= 4; ++order) {
        double batch[5];
        ASSERT_EQ(tavrel_cubic_spline_derivative_many(handle.get(), xs, 5, order, batch), 0);
        for (int i = 0; i < 5; ++i) {
            const double t = xs[i];
            // Indexed by order: entry 0 is the value itself, and entry 4 is 0 because a cubic has
            // no fourth derivative left. At t = 2 the row is 8, 12, 12, 6, 0.
            const double want[] = {t * t * t, 3 * t * t, 6 * t, 6, 0};
            double single = -1;
            ASSERT_EQ(tavrel_cubic_spline_derivative(handle.get(), t, order, &single), 0);
            EXPECT_NEAR(single, want[order], 1e-12 * 64) << "order " << order << " at " << t;
            EXPECT_TRUE(same_bits(batch[i], single)) << "order " << order << " at " << t;
        }
    }
    double batch[5];
    ASSERT_EQ(tavrel_cubic_spline_integral_many(handle.get(), -1, xs, 5, batch), 0);
    for (int i = 0; i < 5; ++i) {
        const double b = xs[i];
        double single = -1;
        ASSERT_EQ(tavrel_cubic_spline_integral(handle.get(), -1, b, &single), 0);
        // With a = -1, a^4 is 1: b = 2 gives (16 - 1) / 4 = 3.75, and b = -1 gives 0 for an empty
        // range.
        EXPECT_NEAR(single, (b * b * b * b - 1) / 4, 1e-12 * 128) << b;
        EXPECT_TRUE(same_bits(batch[i], single)) << b;
    }
}

// Queries and results may share memory: in place, or shifted by one.
TEST(CCubicSpline, CalculusBatchesInPlace) {
    const Spline handle = make_fitted();
    // Unsorted, with -0.5 and 3.5 outside the data, so the batch cannot count on ascending
    // queries.
    const std::vector<double> queries = {2.5, -0.5, 1, 3.5, 0.25};
    std::vector<double> derivative_want(5), integral_want(5);
    ASSERT_EQ(tavrel_cubic_spline_derivative_many(handle.get(), queries.data(), 5, 1, derivative_want.data()), 0);
    ASSERT_EQ(tavrel_cubic_spline_integral_many(handle.get(), 0.5, queries.data(), 5, integral_want.data()), 0);

    std::vector<double> buffer = queries;
    ASSERT_EQ(tavrel_cubic_spline_derivative_many(handle.get(), buffer.data(), 5, 1, buffer.data()), 0);
    EXPECT_TRUE(same_bits(buffer, derivative_want));
    // The previous call replaced the queries with its results, so they must be restored first.
    buffer = queries;
    ASSERT_EQ(tavrel_cubic_spline_integral_many(handle.get(), 0.5, buffer.data(), 5, buffer.data()), 0);
    EXPECT_TRUE(same_bits(buffer, integral_want));

    // Six slots for five queries: they occupy 1 to 5 while results go to 0 to 4, each overwriting
    // the query before its own.
    std::vector<double> shifted(6);
    std::copy(queries.begin(), queries.end(), shifted.begin() + 1);
    ASSERT_EQ(tavrel_cubic_spline_integral_many(handle.get(), 0.5, shifted.data() + 1, 5, shifted.data()), 0);
    EXPECT_TRUE(same_bits(std::vector<double>(shifted.begin(), shifted.begin() + 5), integral_want));
}

TEST(CCubicSpline, CalculusRefusals) {
    const Spline unfitted(tavrel_cubic_spline_create());
    double value = -1;
    EXPECT_EQ(tavrel_cubic_spline_derivative(unfitted.get(), 0.5, 1, &value), -1);
    EXPECT_EQ(last_error(), not_fitted_xy);
    // Even with zero queries the missing fit is reported, so an empty batch is no shortcut to
    // success.
    EXPECT_EQ(tavrel_cubic_spline_integral_many(unfitted.get(), 0, &value, 0, &value), -1);
    EXPECT_EQ(last_error(), not_fitted_xy);

    const Spline handle = make_fitted();
    EXPECT_EQ(tavrel_cubic_spline_derivative(handle.get(), 0.5, -1, &value), -1);
    EXPECT_EQ(last_error(), "derivative order must be non-negative, got -1");
    // Integration limits are stricter than evaluation points: NaN is refused here, although
    // eval_many lets it through.
    const double bs[] = {1, nan};
    double out[2] = {-1, -1};
    EXPECT_EQ(tavrel_cubic_spline_integral_many(handle.get(), 0, bs, 2, out), -1);
    EXPECT_EQ(last_error(), "integration limits must be finite");
    // The valid first limit gets no result either, so the limits are checked before anything is
    // written.
    EXPECT_EQ(out[0], -1);
    // Covers the refused calls above that were given value as their output.
    EXPECT_EQ(value, -1);
}

}  // namespace
