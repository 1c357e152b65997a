// The cubic spline family of the C interface: its own check order and texts,
// the core's failures passed on, and the last error it leaves.
#include "tavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const std::string null_handle = "cubic_spline handle is null";
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

struct Destroy {
    void operator()(tavrel_cubic_spline* handle) const { tavrel_cubic_spline_destroy(handle); }
};
using Spline = std::unique_ptr<tavrel_cubic_spline, Destroy>;

std::string last_error() {
    std::string text(tavrel_cubic_spline_last_error(nullptr, 0), '\0');
    tavrel_cubic_spline_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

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
    Spline handle(tavrel_cubic_spline_create());
    const double x[] = {0, 1, 1}, y[] = {0, 1, 2};
    struct Row {
        tavrel_cubic_spline* handle;
        const double* x;
        std::size_t x_len;
        const double* y;
        std::size_t y_len;
        std::string message;
    };
    const std::vector<Row> rows = {
        {nullptr, nullptr, 3, nullptr, 2, null_handle},
        {handle.get(), nullptr, 3, y, 2, "x_ptr and y_ptr must be non-null"},
        {handle.get(), x, 3, nullptr, 3, "x_ptr and y_ptr must be non-null"},
        {handle.get(), x, 3, y, 1, "x and y must have the same length"},
        {handle.get(), x, 1, y, 1, "Cubic spline interpolation requires at least 2 data points"},
        {handle.get(), x, 0, y, 0, "Cubic spline interpolation requires at least 2 data points"},
        {handle.get(), x, 3, y, 3, "x values must be strictly increasing"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tavrel_cubic_spline_fit(row.handle, row.x, row.x_len, row.y, row.y_len), -1) << row.message;
        EXPECT_EQ(last_error(), row.message);
    }
}

TEST(CCubicSpline, EvaluationChecksInOrder) {
    double value = 7;
    EXPECT_EQ(tavrel_cubic_spline_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), null_handle);
    Spline fresh(tavrel_cubic_spline_create());
    EXPECT_EQ(tavrel_cubic_spline_eval(fresh.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_cubic_spline_eval(fresh.get(), 0.5, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(value, 7);

    double xs[2] = {0.5, 1.5}, out[2] = {7, 7};
    EXPECT_EQ(tavrel_cubic_spline_eval_many(nullptr, xs, 2, out), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_cubic_spline_eval_many(fresh.get(), nullptr, 2, out), -1);
    EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    // No queries: success without looking at the (unfitted) core.
    EXPECT_EQ(tavrel_cubic_spline_eval_many(fresh.get(), xs, 0, out), 0);
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    EXPECT_EQ(tavrel_cubic_spline_eval_many(fresh.get(), xs, 2, out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(out[0], 7);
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

}  // namespace
