// The Newton family of the C interface through libtavrel.so: its own
// null-handle text, the order of its checks, and a failed fit that changes
// nothing.
#include "tavrel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
const std::string null_handle = "newton handle is null";

struct Destroy {
    void operator()(tavrel_newton* handle) const { tavrel_newton_destroy(handle); }
};
using Newton = std::unique_ptr<tavrel_newton, Destroy>;

Newton make_newton() {
    Newton handle(tavrel_newton_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

Newton make_fitted(const std::vector<double>& x, const std::vector<double>& y) {
    Newton handle = make_newton();
    EXPECT_EQ(tavrel_newton_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

std::string last_error() {
    std::string text(tavrel_newton_last_error(nullptr, 0), '\0');
    tavrel_newton_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

std::vector<double> eval_many(const tavrel_newton* handle, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -1.0);
    EXPECT_EQ(tavrel_newton_eval_many(handle, xs.data(), xs.size(), out.data()), 0);
    return out;
}

bool same_value(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(CNewton, FitsAndExtrapolates) {
    // t^2 + t + 1 through points given out of order.
    Newton handle = make_fitted({2, 0, 1}, {7, 1, 3});
    EXPECT_EQ(last_error(), "");
    double value = -1;
    ASSERT_EQ(tavrel_newton_eval(handle.get(), 0.5, &value), 0);
    EXPECT_EQ(value, 1.75);
    EXPECT_EQ(eval_many(handle.get(), {3, -1, 0.5, 2}), (std::vector<double>{13, 1, 1.75, 7}));
}

TEST(CNewton, RepeatedXFitsAndGivesNonFiniteValues) {
    // Coefficients 1, 1, +inf: inf * 0 at the nodes, inf elsewhere.
    Newton handle = make_fitted({0, 1, 1}, {1, 2, 3});
    const std::vector<double> values = eval_many(handle.get(), {0, 1, 2});
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_EQ(values[2], inf);
}

struct FitCase {
    const char* name;
    bool with_handle;
    const double* x_ptr;
    std::size_t x_len;
    const double* y_ptr;
    std::size_t y_len;
    std::string message;
};

TEST(CNewton, FitChecksArgumentsInOrder) {
    const double x[] = {0, 1, 2};
    const double y[] = {5, 6, 7};
    const std::vector<FitCase> cases = {
        {"null handle first", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 3, "x_ptr and y_ptr must be non-null"},
        {"null y, zero lengths", true, x, 0, nullptr, 0, "x_ptr and y_ptr must be non-null"},
        {"lengths, without counts", true, x, 3, y, 2, "x and y must have the same length"},
        {"lengths before emptiness", true, x, 0, y, 2, "x and y must have the same length"},
        {"empty", true, x, 0, y, 0, "x and y cannot be empty"},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Newton handle = make_newton();
        EXPECT_EQ(tavrel_newton_fit(c.with_handle ? handle.get() : nullptr, c.x_ptr, c.x_len, c.y_ptr, c.y_len), -1);
        EXPECT_EQ(last_error(), c.message);
        double value = -1;
        EXPECT_EQ(tavrel_newton_eval(handle.get(), 0.5, &value), -1);
        EXPECT_EQ(last_error(), not_fitted);
        EXPECT_EQ(value, -1);
    }
}

TEST(CNewton, EvalChecksArgumentsInOrder) {
    double value = -1;
    EXPECT_EQ(tavrel_newton_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), null_handle);
    Newton unfitted = make_newton();
    EXPECT_EQ(tavrel_newton_eval(unfitted.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_newton_eval(unfitted.get(), 0.5, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(value, -1);
}

TEST(CNewton, EvalManyChecksArgumentsInOrder) {
    const double xs[] = {0.25, 0.75};
    double out[] = {-1, -1};
    Newton unfitted = make_newton();
    EXPECT_EQ(tavrel_newton_eval_many(nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_newton_eval_many(unfitted.get(), nullptr, 0, out), -1);
    EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    EXPECT_EQ(tavrel_newton_eval_many(unfitted.get(), xs, 2, nullptr), -1);
    EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    // No queries: success without looking at the core.
    EXPECT_EQ(tavrel_newton_eval_many(unfitted.get(), xs, 0, out), 0);
    EXPECT_EQ(last_error(), "");
    EXPECT_EQ(tavrel_newton_eval_many(unfitted.get(), xs, 2, out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
}

TEST(CNewton, FailedFitKeepsPreviousResults) {
    Newton handle = make_fitted({0, 0.5, 1.5, 2, 3}, {1, -2, 0.25, 4, 3});
    const std::vector<double> queries = {-20, 20, nan, inf, -inf, 0.3, 1.7, 2.9, 0, 3};
    const std::vector<double> before = eval_many(handle.get(), queries);
    const double z[] = {0, 0, 0};
    EXPECT_EQ(tavrel_newton_fit(handle.get(), z, 3, z, 2), -1);
    EXPECT_EQ(tavrel_newton_fit(handle.get(), z, 0, z, 0), -1);
    EXPECT_EQ(tavrel_newton_fit(handle.get(), nullptr, 3, z, 3), -1);
    const std::vector<double> after = eval_many(handle.get(), queries);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        double single = -1;
        ASSERT_EQ(tavrel_newton_eval(handle.get(), queries[i], &single), 0);
        EXPECT_TRUE(same_value(after[i], before[i])) << queries[i];
        EXPECT_TRUE(same_value(single, before[i])) << queries[i];
    }
}

}  // namespace
