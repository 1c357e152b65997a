// The Hermite family of the C interface through libtavrel.so: its own
// argument checks and texts, in their order, and a failing call that changes
// nothing.
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

// Both texts stand above the tables that use them, because objects at namespace scope in one
// source file are initialized in the order of their definitions.
const std::string null_handle = "hermite handle is null";
// The text names a fit with three arrays, so the shared not_fitted_xy used by the linear and
// Lagrange tests does not serve here.
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first.";
// There is no .fit_xy entry, because this fit takes a third array for the derivatives. The
// argument checks of fit therefore have their own table in FitChecksArgumentsInOrder.
const Family<tavrel_hermite> hermite = {.create = tavrel_hermite_create,
                                        .destroy = tavrel_hermite_destroy,
                                        .eval = tavrel_hermite_eval,
                                        .eval_many = tavrel_hermite_eval_many,
                                        .last_error = tavrel_hermite_last_error,
                                        .null_handle = null_handle,
                                        .not_fitted = not_fitted};

using Hermite = Owned<tavrel_hermite, tavrel_hermite_destroy>;

// The handle comes back unfitted. EXPECT_NE is used because the ASSERT macros of GoogleTest return
// without a value and so compile only in functions returning void.
Hermite make_hermite() {
    Hermite handle(tavrel_hermite_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

// Reads through the family's own accessor, so each comparison of a text exercises
// tavrel_hermite_last_error as well.
std::string last_error() { return read_last_error(tavrel_hermite_last_error); }

// The cube t^3 with its derivative 3t^2.
const std::vector<double> cube_x = {0, 1, 2}, cube_y = {0, 1, 8}, cube_dy = {0, 3, 12};

TEST(CHermite, FitsValuesAndDerivativesAndEvaluates) {
    Hermite handle = make_hermite();
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), cube_x.data(), 3, cube_y.data(), 3, cube_dy.data(), 3), 0);
    // A size of 1 is the terminator alone, so the successful fit left an empty message.
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    double value = 0;
    ASSERT_EQ(tavrel_hermite_eval(handle.get(), 3.0, &value), 0);
    // The divided differences over 0, 0, 1, 1, 2, 2 are 0, 0, 1, 1, 0, 0, so the form is t^2 + t^2
    // (t - 1). At 3 that is 9 + 18 = 27, in small integers, which allows an exact comparison.
    EXPECT_EQ(value, 27.0);
    // Unsorted on purpose, with 3 and -1 outside the fitted range: the results must come back in
    // the order of the queries.
    const double xs[] = {3.0, -1.0, 0.5};
    double out[3] = {};
    ASSERT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 3, out), 0);
    EXPECT_EQ(out[0], 27.0);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[2], 0.125);
}

// One call of fit: the flags replace an argument by null and the lengths are passed as they stand,
// whatever the arrays really hold. The message decides both the expected text and the expected
// status.
struct FitCase {
    const char* label;
    bool null_handle, null_x, null_y, null_dy;
    std::size_t x_len, y_len, dy_len;
    std::string message;  // empty: success
};

// Several rows break more than one rule at once, and the text shows which check ran first: handle,
// then pointers, then equal lengths, then emptiness.
TEST(CHermite, FitChecksArgumentsInOrder) {
    const std::string null_pointer = "x_ptr, y_ptr, and dy_ptr must be non-null";
    const std::string lengths = "x, y, and dy must all have the same length";
    // No length goes above 3, the size of the cube arrays, so even a row that passes the checks
    // reads only existing elements.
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
        // A new handle for each row keeps the outcome of one row from reaching the next.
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
    expect_eval_checks_in_order(hermite, handle.get());
}

TEST(CHermite, EvalManyChecksHandlePointersThenCount) {
    // No fit is called on this handle, so the shared checks receive it unfitted.
    Hermite handle = make_hermite();
    expect_eval_many_checks_in_order(hermite, handle.get());
    // A null handle comes first even with a null input and a count.
    double out[2] = {7.0, 7.0};
    EXPECT_EQ(tavrel_hermite_eval_many(nullptr, nullptr, 2, out), -1);
    EXPECT_EQ(last_error(), null_handle);
    // The 7.0 from the initialization is still there: the failing call wrote no result.
    EXPECT_EQ(out[0], 7.0);
}

TEST(CHermite, FailedFitKeepsPreviousResults) {
    Hermite handle = make_hermite();
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), cube_x.data(), 3, cube_y.data(), 3, cube_dy.data(), 3), 0);
    const double other[] = {5.0, 6.0};
    // Two arguments of length 2 and one of length 1 fail the length check; the next call passes
    // that check with zeros and fails as empty.
    EXPECT_EQ(tavrel_hermite_fit(handle.get(), other, 2, other, 2, other, 1), -1);
    EXPECT_EQ(tavrel_hermite_fit(handle.get(), other, 0, other, 0, other, 0), -1);
    double value = 0;
    ASSERT_EQ(tavrel_hermite_eval(handle.get(), 3.0, &value), 0);
    // The cube still answers at 3, so neither refused call replaced or cleared the fitted data.
    EXPECT_EQ(value, 27.0);
}

// Non-finite data is accepted and gives non-finite values; a repeated x, which
// would divide by zero, is refused.
TEST(CHermite, RepeatedXRefusedNonFiniteDataFit) {
    Hermite handle = make_hermite();
    // Differs from x below only in its third value, 1 instead of 2, so the repeat alone explains
    // the refusal. The NaN and infinity further on do not hide it.
    const double repeated[] = {0, 1, 1, nan, inf};
    const double x[] = {0, 1, 2, nan, inf}, y[] = {1, 2, 3, 4, nan}, dy[] = {0, -inf, 0, 1, 2};
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), repeated, 5, y, 5, dy, 5), -1);
    EXPECT_EQ(last_error(), "x values must be distinct");
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), x, 5, y, 5, dy, 5), 0);
    double out[3];
    // 0.5 lies between two finite nodes and still gives a non-finite value, because one polynomial
    // runs through all the points and the bad ones reach it everywhere.
    const double xs[] = {0.5, nan, -inf};
    EXPECT_EQ(tavrel_hermite_eval_many(handle.get(), xs, 3, out), 0);
    for (double v : out) EXPECT_FALSE(std::isfinite(v));
}

// The Hermite text for an unfitted handle is passed explicitly here too, since it differs from the
// one shared by the fits of x and y.
const ArrayReport<tavrel_hermite> coefficients = {"coefficients", tavrel_hermite_count,
                                                  tavrel_hermite_coefficients, tavrel_hermite_last_error,
                                                  null_handle, not_fitted};

TEST(CHermite, ReportsTwoCoefficientsPerPoint) {
    // Through (0, 0) and (1, 1) with zero slopes: 3t^2 - 2t^3, whose divided
    // differences over 0, 0, 1, 1 are 0, 0, 1, -2.
    Hermite handle = make_hermite();
    const double x[] = {0, 1}, y[] = {0, 1}, dy[] = {0, 0};
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), x, 2, y, 2, dy, 2), 0);
    // The first differences are 0, 1, 0, the second 1, -1 and the third -2. The top entry of each
    // column gives the list, one coefficient for each value and each slope.
    EXPECT_EQ(read_array(coefficients, handle.get()), (std::vector<double>{0, 0, 1, -2}));
    const Hermite unfitted = make_hermite();
    expect_array_report_checks(coefficients, unfitted.get(), handle.get());
}

// The cube t^3 again: derivatives exact through the form of degree 5, its
// integral over [0, 2] within ulps of 4; the batches give the single calls'
// bits, in place too.
TEST(CHermite, DerivativesAndIntegrals) {
    Hermite handle = make_hermite();
    ASSERT_EQ(tavrel_hermite_fit(handle.get(), cube_x.data(), 3, cube_y.data(), 3, cube_dy.data(), 3), 0);
    double value = -1;
    // The derivatives of the cube at 3 are 3 * 9 = 27 and 6 * 3 = 18. Order 6 lies above the
    // degree 5 of the form, so it must give exactly 0.
    ASSERT_EQ(tavrel_hermite_derivative(handle.get(), 3.0, 1, &value), 0);
    EXPECT_EQ(value, 27.0);
    ASSERT_EQ(tavrel_hermite_derivative(handle.get(), 3.0, 2, &value), 0);
    EXPECT_EQ(value, 18.0);
    ASSERT_EQ(tavrel_hermite_derivative(handle.get(), 3.0, 6, &value), 0);
    EXPECT_EQ(value, 0.0);
    ASSERT_EQ(tavrel_hermite_integral(handle.get(), 0.0, 2.0, &value), 0);
    // The spacing of doubles at 4 is 4 * 2^-52, so the tolerance is sixteen such steps.
    EXPECT_NEAR(value, 4.0, 4 * 0x1p-52 * 16);

    const std::vector<double> xs = {-1.5, 0.0, 0.25, 1.0, 2.5, 7.0, -3.0, 0.5, 1.75};
    for (int order : {1, 2, 4}) {
        std::vector<double> buffer = xs;
        // The buffer is input and output at once, so a result must not overwrite a query that is
        // still to be read. The untouched xs supplies the queries for the single calls.
        ASSERT_EQ(tavrel_hermite_derivative_many(handle.get(), buffer.data(), buffer.size(), order, buffer.data()),
                  0);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            ASSERT_EQ(tavrel_hermite_derivative(handle.get(), xs[i], order, &value), 0);
            EXPECT_TRUE(same_value(buffer[i], value)) << order << ", " << xs[i];
        }
    }
    std::vector<double> buffer = xs;
    // The buffer holds the upper limits and -1 is the common lower one. The entries -1.5 and -3
    // lie below it, which covers reversed limits.
    ASSERT_EQ(tavrel_hermite_integral_many(handle.get(), -1.0, buffer.data(), buffer.size(), buffer.data()), 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ASSERT_EQ(tavrel_hermite_integral(handle.get(), -1.0, xs[i], &value), 0);
        EXPECT_TRUE(same_value(buffer[i], value)) << xs[i];
    }
}

}  // namespace
