// The Newton family of the C interface through libtavrel.so: its own
// null-handle text, the order of its checks, and a failed fit that changes
// nothing.
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

const std::string null_handle = "newton handle is null";
// Hands the family's functions to the shared checks, which then run the same cases through them.
// null_handle must stay defined above: globals in one file are initialised in order, and this
// table reads it.
const Family<tavrel_newton> newton = {.create = tavrel_newton_create,
                                      .destroy = tavrel_newton_destroy,
                                      .eval = tavrel_newton_eval,
                                      .eval_many = tavrel_newton_eval_many,
                                      .last_error = tavrel_newton_last_error,
                                      .null_handle = null_handle,
                                      .fit_xy = tavrel_newton_fit};

using Newton = Owned<tavrel_newton, tavrel_newton_destroy>;

// EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a function
// that returns one. After a failure the caller still receives the null handle.
Newton make_newton() {
    Newton handle(tavrel_newton_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

// A refused fit is recorded as a failure, but the handle is returned all the same, so the test
// goes on with an unfitted one. Use it only with data that must fit.
Newton make_fitted(const std::vector<double>& x, const std::vector<double>& y) {
    Newton handle = make_newton();
    EXPECT_EQ(tavrel_newton_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

std::string last_error() { return read_last_error(tavrel_newton_last_error); }

// Expects success, so the handle must be fitted. The -1 fill makes a slot that was not written
// stand out.
std::vector<double> eval_many(const tavrel_newton* handle, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -1.0);
    EXPECT_EQ(tavrel_newton_eval_many(handle, xs.data(), xs.size(), out.data()), 0);
    return out;
}

TEST(CNewton, FitsAndExtrapolates) {
    // t^2 + t + 1 through points given out of order.
    Newton handle = make_fitted({2, 0, 1}, {7, 1, 3});
    EXPECT_EQ(last_error(), "");
    double value = -1;
    ASSERT_EQ(tavrel_newton_eval(handle.get(), 0.5, &value), 0);
    // 0.25 + 0.5 + 1 = 1.75. This and the batch values, such as 9 + 3 + 1 = 13 at 3, are exact in
    // binary, so they are compared without a tolerance.
    EXPECT_EQ(value, 1.75);
    EXPECT_EQ(eval_many(handle.get(), {3, -1, 0.5, 2}), (std::vector<double>{13, 1, 1.75, 7}));
}

TEST(CNewton, RepeatedXIsRefused) {
    // No polynomial passes through two values at one x.
    const double x[] = {0, 1, 1, 2};
    const double y[] = {0, 1, 2, 3};
    // A row holds a label, whether a real handle is passed, x and its length, y and its length,
    // and the expected text.
    expect_fit_cases(newton, {
        {"repeated x", true, x, 4, y, 4, "x values must be distinct"},
    });
}

TEST(CNewton, FitChecksArgumentsInOrder) {
    const double x[] = {0, 1, 2};
    const double y[] = {5, 6, 7};
    // Rows that break two rules fix the order: handle, pointers, equal lengths, then emptiness. A
    // null y with zero lengths reports the pointer, and lengths 0 and 2 report the mismatch and
    // not the empty x.
    expect_fit_cases(newton, {
        {"null handle first", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 3, "x_ptr and y_ptr must be non-null"},
        {"null y, zero lengths", true, x, 0, nullptr, 0, "x_ptr and y_ptr must be non-null"},
        {"lengths, without counts", true, x, 3, y, 2, "x and y must have the same length"},
        {"lengths before emptiness", true, x, 0, y, 2, "x and y must have the same length"},
        {"empty", true, x, 0, y, 0, "x and y cannot be empty"},
    });
}

TEST(CNewton, EvalChecksArgumentsInOrder) {
    Newton unfitted = make_newton();
    expect_eval_checks_in_order(newton, unfitted.get());
}

TEST(CNewton, EvalManyChecksArgumentsInOrder) {
    Newton unfitted = make_newton();
    expect_eval_many_checks_in_order(newton, unfitted.get());
}

TEST(CNewton, FailedFitKeepsPreviousResults) {
    Newton handle = make_fitted({0, 0.5, 1.5, 2, 3}, {1, -2, 0.25, 4, 3});
    // Far outside the nodes, not finite, between nodes, and on the first and last node.
    const std::vector<double> queries = {-20, 20, nan, inf, -inf, 0.3, 1.7, 2.9, 0, 3};
    const std::vector<double> before = eval_many(handle.get(), queries);
    const double z[] = {0, 0, 0};
    // Refused for unequal lengths, for no points and for a null x, in that order. The zeros in z
    // would also count as repeated x, but these checks come first.
    EXPECT_EQ(tavrel_newton_fit(handle.get(), z, 3, z, 2), -1);
    EXPECT_EQ(tavrel_newton_fit(handle.get(), z, 0, z, 0), -1);
    EXPECT_EQ(tavrel_newton_fit(handle.get(), nullptr, 3, z, 3), -1);
    const std::vector<double> after = eval_many(handle.get(), queries);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        double single = -1;
        ASSERT_EQ(tavrel_newton_eval(handle.get(), queries[i], &single), 0);
        // same_value and not ==, because a NaN result would never equal itself. The batch and the
        // single call are both held against the values from before the failed fits.
        EXPECT_TRUE(same_value(after[i], before[i])) << queries[i];
        EXPECT_TRUE(same_value(single, before[i])) << queries[i];
    }
}

const ArrayReport<tavrel_newton> coefficients = {"coefficients", tavrel_newton_count, tavrel_newton_coefficients,
                                                 tavrel_newton_last_error, null_handle};

TEST(CNewton, ReportsTheDividedDifferences) {
    // t^2 + t + 1 at 0, 1, 2: f[0] = 1, f[0,1] = 2, f[0,1,2] = 1.
    const Newton handle = make_fitted({0, 1, 2}, {1, 3, 7});
    EXPECT_EQ(read_array(coefficients, handle.get()), (std::vector<double>{1, 2, 1}));
    const Newton unfitted = make_newton();
    expect_array_report_checks(coefficients, unfitted.get(), handle.get());
}

// t^2 + t + 1: derivatives exact, integrals within an ulp or two of 11/6
// and 33/2 (the Gauss-Legendre abscissae are irrational); the batches give
// the single calls' bits, in place too.
TEST(CNewton, DerivativesAndIntegrals) {
    const Newton handle = make_fitted({2, 0, 1}, {7, 1, 3});
    double value = -1;
    ASSERT_EQ(tavrel_newton_derivative(handle.get(), 0.5, 1, &value), 0);
    EXPECT_EQ(value, 2.0);
    ASSERT_EQ(tavrel_newton_derivative(handle.get(), nan, 2, &value), 0);
    EXPECT_EQ(value, 2.0);  // the constant top derivative
    // An order far above degree 2 is a valid request with the answer 0, not an error.
    ASSERT_EQ(tavrel_newton_derivative(handle.get(), 0.5, 1000000000, &value), 0);
    EXPECT_EQ(value, 0.0);
    ASSERT_EQ(tavrel_newton_integral(handle.get(), 0.0, 1.0, &value), 0);
    // 1/3 + 1/2 + 1 = 11/6. The tolerance is four units of 2^-52 times 3, which is the largest
    // value on the interval, 3, times its length, 1. Below, 39 is 13 * 3 in the same way.
    EXPECT_NEAR(value, 11.0 / 6, 4 * 0x1p-52 * 3);
    // Limits in falling order flip the sign: the area from 0 to 3 is 9 + 4.5 + 3 = 16.5.
    ASSERT_EQ(tavrel_newton_integral(handle.get(), 3.0, 0.0, &value), 0);
    EXPECT_NEAR(value, -16.5, 4 * 0x1p-52 * 39);

    const std::vector<double> xs = {-1.5, 0.0, 0.25, 1.0, 2.5, 7.0, -3.0, 0.5, 1.75};
    for (int order : {1, 2, 3}) {
        // The buffer is both input and output, so each order needs a fresh copy, and the single
        // calls take their points from the untouched xs.
        std::vector<double> buffer = xs;
        ASSERT_EQ(tavrel_newton_derivative_many(handle.get(), buffer.data(), buffer.size(), order, buffer.data()), 0);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            ASSERT_EQ(tavrel_newton_derivative(handle.get(), xs[i], order, &value), 0);
            EXPECT_TRUE(same_value(buffer[i], value)) << order << ", " << xs[i];
        }
    }
    std::vector<double> buffer = xs;
    // 0.5 is the lower limit shared by the whole batch; the buffer holds the upper limits and
    // receives the areas.
    ASSERT_EQ(tavrel_newton_integral_many(handle.get(), 0.5, buffer.data(), buffer.size(), buffer.data()), 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ASSERT_EQ(tavrel_newton_integral(handle.get(), 0.5, xs[i], &value), 0);
        EXPECT_TRUE(same_value(buffer[i], value)) << xs[i];
    }
}

}  // namespace
