// The cubic spline family of the C interface: its own check order and texts,
// the core's failures passed on, and the last error it leaves.
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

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
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27};
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 4, y, 4), 0);
    return handle;
}

TEST(CCubicSpline, FitsAndEvaluates) {
    const Spline handle = make_fitted();
    double value = 0;
    ASSERT_EQ(tavrel_cubic_spline_eval(handle.get(), 1.5, &value), 0);
    EXPECT_NEAR(value, 3.375, 1e-12);
    const double xs[] = {-1, 4, 0.5, nan};
    double out[4];
    ASSERT_EQ(tavrel_cubic_spline_eval_many(handle.get(), xs, 4, out), 0);
    EXPECT_NEAR(out[0], -1, 1e-12);
    EXPECT_NEAR(out[1], 64, 1e-12);
    EXPECT_NEAR(out[2], 0.125, 1e-12);
    EXPECT_TRUE(std::isnan(out[3]));
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
}

// Each row fails on exactly one check; the rows before it in the list pass.
TEST(CCubicSpline, FitChecksArgumentsInOrder) {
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
    Spline fresh(tavrel_cubic_spline_create());
    expect_eval_checks_in_order(cubic_spline, fresh.get());
    expect_eval_many_checks_in_order(cubic_spline, fresh.get());
}

TEST(CCubicSpline, FailedFitKeepsPreviousResults) {
    const Spline handle = make_fitted();
    const double x[] = {0, nan, 2}, y[] = {0, 1, 2};
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 3, y, 3), -1);
    EXPECT_EQ(last_error(), "x values must be strictly increasing");
    double value = 0;
    ASSERT_EQ(tavrel_cubic_spline_eval(handle.get(), 4, &value), 0);
    EXPECT_NEAR(value, 64, 1e-12);
}

TEST(CCubicSpline, DestroyAcceptsNull) {
    tavrel_cubic_spline_destroy(nullptr);
    Spline handle(tavrel_cubic_spline_create());
    EXPECT_NE(handle, nullptr);
}

TEST(CCubicSpline, SegmentCountIsOneFewerThanThePoints) {
    const Spline unfitted(tavrel_cubic_spline_create());
    EXPECT_EQ(tavrel_cubic_spline_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(nullptr), 0u);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(unfitted.get()), 0u);
    EXPECT_EQ(last_error(), null_handle);  // the counts leave it alone
    Spline handle = make_fitted();
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 3u);
    const double x[] = {0, 1}, y[] = {1, 2};
    ASSERT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 2, y, 2), 0);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 1u);
    EXPECT_EQ(tavrel_cubic_spline_fit(handle.get(), x, 1, y, 1), -1);
    EXPECT_EQ(tavrel_cubic_spline_segment_count(handle.get()), 1u);
}

}  // namespace
