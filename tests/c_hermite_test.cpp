// The Hermite family of the C interface through libtavrel.so: its own
// argument checks and texts, in their order, and a failing call that changes
// nothing.
#include "tavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string null_handle = "hermite handle is null";
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first.";

struct Destroy {
    void operator()(tavrel_hermite* handle) const { tavrel_hermite_destroy(handle); }
};
using Hermite = std::unique_ptr<tavrel_hermite, Destroy>;

Hermite make_hermite() {
    Hermite handle(tavrel_hermite_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

std::string last_error() {
    std::string text(tavrel_hermite_last_error(nullptr, 0), '\0');
    tavrel_hermite_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

// The cube t^3 with its derivative 3t^2.
const std::vector<double> cube_x = {0, 1, 2}, cube_y = {0, 1, 8}, cube_dy = {0, 3, 12};

TEST(CHermite, FitsValuesAndDerivativesAndEvaluates) {
    Hermite handle = make_hermite();
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), cube_x.data(), 3, cube_y.data(), 3, cube_dy.data(), 3), 0);
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    double value = 0;
    ASSERT_EQ(tavrel_hermite_eval(handle.get(), 3.0, &value), 0);
    EXPECT_EQ(value, 27.0);
    const double xs[] = {3.0, -1.0, 0.5};
    double out[3] = {};
    ASSERT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 3, out), 0);
    EXPECT_EQ(out[0], 27.0);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[2], 0.125);
}

struct FitCase {
    const char* label;
    bool null_handle, null_x, null_y, null_dy;
    std::size_t x_len, y_len, dy_len;
    std::string message;  // empty: success
};

TEST(CHermite, FitChecksArgumentsInOrder) {
    const std::string null_pointer = "x_ptr, y_ptr, and dy_ptr must be non-null";
    const std::string lengths = "x, y, and dy must all have the same length";
    const FitCase cases[] = {
        {"null handle before null pointers", true, true, true, true, 3, 2, 1, null_handle},
        {"null x", false, true, false, false, 3, 3, 3, null_pointer},
        {"null y", false, false, true, false, 3, 3, 3, null_pointer},
        {"null dy before lengths", false, false, false, true, 3, 2, 3, null_pointer},
        {"dy length", false, false, false, false, 3, 3, 2, lengths},
        {"y length", false, false, false, false, 2, 3, 2, lengths},
        {"lengths before emptiness", false, false, false, false, 0, 0, 1, lengths},
        {"empty", false, false, false, false, 0, 0, 0, "x, y, and dy cannot be empty"},
        {"success", false, false, false, false, 3, 3, 3, ""},
    };
    for (const FitCase& c : cases) {
        Hermite handle = make_hermite();
        const std::int32_t status = tavrel_hermite_fit(
            c.null_handle ? nullptr : handle.get(), c.null_x ? nullptr : cube_x.data(), c.x_len,
            c.null_y ? nullptr : cube_y.data(), c.y_len, c.null_dy ? nullptr : cube_dy.data(), c.dy_len);
        EXPECT_EQ(status, c.message.empty() ? 0 : -1) << c.label;
        EXPECT_EQ(last_error(), c.message) << c.label;
    }
}

TEST(CHermite, EvalChecksHandleOutputThenFit) {
    Hermite handle = make_hermite();
    double value = 12345.0;
    EXPECT_EQ(tavrel_hermite_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_hermite_eval(handle.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_hermite_eval(handle.get(), 0.5, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(value, 12345.0);
}

TEST(CHermite, EvalManyChecksHandlePointersThenCount) {
    Hermite handle = make_hermite();
    const double xs[] = {0.5, 1.5};
    double out[2] = {7.0, 7.0};
    EXPECT_EQ(tavrel_hermite_eval_many(nullptr, nullptr, 2, out), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 2, nullptr), -1);
    EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    // No queries: success without looking at the core.
    EXPECT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 0, out), 0);
    EXPECT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 2, out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[1], 7.0);
}

TEST(CHermite, FailedFitKeepsPreviousResults) {
    Hermite handle = make_hermite();
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), cube_x.data(), 3, cube_y.data(), 3, cube_dy.data(), 3), 0);
    const double other[] = {5.0, 6.0};
    EXPECT_EQ(tavrel_hermite_fit(handle.get(), other, 2, other, 2, other, 1), -1);
    EXPECT_EQ(tavrel_hermite_fit(handle.get(), other, 0, other, 0, other, 0), -1);
    double value = 0;
    ASSERT_EQ(tavrel_hermite_eval(handle.get(), 3.0, &value), 0);
    EXPECT_EQ(value, 27.0);
}

// Accepted, never an error: repeated x make zero divisors and non-finite values.
TEST(CHermite, RepeatedAndNonFiniteDataFit) {
    Hermite handle = make_hermite();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x[] = {0, 1, 1, nan, inf}, y[] = {1, 2, 3, 4, nan}, dy[] = {0, -inf, 0, 1, 2};
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), x, 5, y, 5, dy, 5), 0);
    double out[3];
    const double xs[] = {0.5, nan, -inf};
    EXPECT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 3, out), 0);
    for (double v : out) EXPECT_FALSE(std::isfinite(v));
}

}  // namespace
