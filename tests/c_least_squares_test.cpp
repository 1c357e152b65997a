// The least-squares family of the C interface through libtavrel.so: its own
// null-pointer texts, no length checks of its own, the core's texts, and a
// failed fit that changes nothing.
#include "c_calculus_test_support.hpp"
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

// Expected from fit, eval, eval_many and r_squared alike when the handle is null. It must stay
// above the coefficients table further down, which reads it while the file's globals are
// initialised from top to bottom.
const std::string null_handle = "least squares handle is null";
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

using LeastSquares = Owned<tavrel_least_squares, tavrel_least_squares_destroy>;

// Each library call may replace the text, so read it directly after the call it belongs to.
std::string last_error() { return read_last_error(tavrel_least_squares_last_error); }

// The failing eval comes first on purpose: it leaves a message behind, so an empty one after
// create proves that create cleared it. The largest size_t is accepted too, so create does not
// compare the degree with any number of points; fit does that.
TEST(CLeastSquares, CreateTakesAnyDegreeAndClearsTheLastError) {
    double out = 0;
    ASSERT_EQ(tavrel_least_squares_eval(nullptr, 0.0, &out), -1);
    EXPECT_EQ(last_error(), null_handle);
    for (size_t degree : {size_t{0}, size_t{3}, std::numeric_limits<size_t>::max()}) {
        LeastSquares handle(tavrel_least_squares_create(degree));
        ASSERT_NE(handle, nullptr);
        // The returned size counts the terminating zero, so 1 means an empty message.
        EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    }
    // Destroy has to accept null without crashing, as free() does.
    tavrel_least_squares_destroy(nullptr);
}

TEST(CLeastSquares, FitsAndEvaluates) {
    LeastSquares handle(tavrel_least_squares_create(1));
    const double x[] = {3, 0, 2, 1}, y[] = {7, 1, 5, 3};  // y = 2x + 1, unordered
    ASSERT_EQ(tavrel_least_squares_fit(handle.get(), x, 4, y, 4), 0);
    EXPECT_EQ(last_error(), "");
    double value = 0;
    ASSERT_EQ(tavrel_least_squares_eval(handle.get(), 10.0, &value), 0);
    EXPECT_NEAR(value, 21.0, 1e-12);
    const double queries[] = {-1, 0.5, 100};
    double out[3];
    ASSERT_EQ(tavrel_least_squares_eval_many(handle.get(), queries, 3, out), 0);
    // The batch must equal the single calls exactly, while the value against 21 = 2 * 10 + 1 is
    // only checked within rounding.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tavrel_least_squares_eval(handle.get(), queries[i], &value), 0);
        EXPECT_EQ(out[i], value);
    }
}

// Several rows break more than one rule at once, and the expected text shows which check runs
// first. In the first row both the handle and x are null, and the handle's text wins. An unfitted
// handle serves for the rest, so a null output reported on it proves that pointers are checked
// before the fitted state.
TEST(CLeastSquares, ChecksInTheDocumentedOrder) {
    LeastSquares owned(tavrel_least_squares_create(2));
    tavrel_least_squares* unfitted = owned.get();
    const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
    // The fives are markers: the failing evaluations below must leave them in place.
    double value = 5, out[2] = {5, 5};
    struct Case {
        const char* label;
        // The calls are stored and run only in the loop below. They capture the locals by
        // reference, so handle, arrays and outputs must outlive the table.
        std::function<int()> call;
        std::string message;
    };
    const Case cases[] = {
        {"fit, null handle first", [&] { return tavrel_least_squares_fit(nullptr, nullptr, 3, y, 3); }, null_handle},
        {"fit, null x", [&] { return tavrel_least_squares_fit(unfitted, nullptr, 3, y, 3); }, "pointer is null"},
        {"fit, null y", [&] { return tavrel_least_squares_fit(unfitted, x, 3, nullptr, 3); }, "pointer is null"},
        // No length check of its own: the core's text, with the counts.
        {"fit, lengths", [&] { return tavrel_least_squares_fit(unfitted, x, 3, y, 2); },
         "x and y must have the same length (3 vs 2)"},
        {"fit, empty", [&] { return tavrel_least_squares_fit(unfitted, x, 0, y, 0); }, "x and y cannot be empty"},
        {"fit, too few", [&] { return tavrel_least_squares_fit(unfitted, x, 2, y, 2); },
         "Need at least 3 points for degree 2 polynomial"},
        {"eval, null handle", [&] { return tavrel_least_squares_eval(nullptr, 0.5, &value); }, null_handle},
        {"eval, null output", [&] { return tavrel_least_squares_eval(unfitted, 0.5, nullptr); },
         "out_value must be non-null"},
        {"eval, unfitted", [&] { return tavrel_least_squares_eval(unfitted, 0.5, &value); }, not_fitted},
        {"eval_many, null handle", [&] { return tavrel_least_squares_eval_many(nullptr, x, 2, out); }, null_handle},
        {"eval_many, null input", [&] { return tavrel_least_squares_eval_many(unfitted, nullptr, 2, out); },
         "x_ptr and out_ptr must be non-null"},
        {"eval_many, unfitted", [&] { return tavrel_least_squares_eval_many(unfitted, x, 2, out); }, not_fitted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.label;
        EXPECT_EQ(last_error(), c.message) << c.label;
    }
    EXPECT_EQ(value, 5);
    EXPECT_EQ(out[0], 5);
    // Zero queries succeed without looking at the core.
    EXPECT_EQ(tavrel_least_squares_eval_many(unfitted, x, 0, out), 0);
    // The last row of the table left the not-fitted text, so an empty one shows that a successful
    // call clears it.
    EXPECT_EQ(last_error(), "");
}

// The fitted line is 3x - 1 (slope 60/20, intercept (14 - 18)/4), which gives 3.5 at 1.5. Two fits
// then fail at different stages, and the same query must still give the same number.
TEST(CLeastSquares, FailedFitChangesNothing) {
    LeastSquares handle(tavrel_least_squares_create(1));
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 4, 9};
    ASSERT_EQ(tavrel_least_squares_fit(handle.get(), x, 4, y, 4), 0);
    double before = 0, after = 0;
    ASSERT_EQ(tavrel_least_squares_eval(handle.get(), 1.5, &before), 0);
    // Three points at x = 1 make the constant column and the x column identical, so no slope can
    // be determined and elimination stops at pivot 1, the second one. The NaN in y does not
    // disturb the x side; it shows up in the coefficients.
    const double repeated[] = {1, 1, 1}, nan_y[] = {0, std::nan(""), 1};
    EXPECT_EQ(tavrel_least_squares_fit(handle.get(), repeated, 3, y, 3), -1);
    EXPECT_EQ(last_error(), "Singular matrix near pivot 1");
    EXPECT_EQ(tavrel_least_squares_fit(handle.get(), x, 3, nan_y, 3), -1);
    EXPECT_EQ(last_error(),
              "Fitted polynomial has non-finite coefficients (check x and y for NaN, infinities or overflow)");
    ASSERT_EQ(tavrel_least_squares_eval(handle.get(), 1.5, &after), 0);
    // Exact equality is right here: the same coefficients at the same query give the same result.
    EXPECT_EQ(before, after);
}

TEST(CLeastSquares, DegreeTooLargeToHoldIsOutOfMemory) {
    const size_t n = 70'000;
    std::vector<double> x(n), y(n, 1.0);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    LeastSquares handle(tavrel_least_squares_create(n - 1));
    EXPECT_EQ(tavrel_least_squares_fit(handle.get(), x.data(), n, y.data(), n), -1);
    EXPECT_EQ(last_error(), "out of memory");
}

// Ties the count and copy functions to the family's error reader and null text, so that the shared
// array helpers can both read the coefficients and check the refusals.
const ArrayReport<tavrel_least_squares> coefficients = {"coefficients", tavrel_least_squares_count,
                                                        tavrel_least_squares_coefficients,
                                                        tavrel_least_squares_last_error, null_handle};

TEST(CLeastSquares, ReportsDegreeCoefficientsAndRSquared) {
    LeastSquares handle(tavrel_least_squares_create(1));
    // The degree comes from create, so it can be read before any fit. A null handle gives 0, which
    // alone cannot be told from a real degree of 0.
    EXPECT_EQ(tavrel_least_squares_degree(handle.get()), 1u);
    EXPECT_EQ(tavrel_least_squares_degree(nullptr), 0u);
    // The -1 must survive the three refused calls that follow.
    double r_squared = -1;
    EXPECT_EQ(tavrel_least_squares_r_squared(handle.get(), &r_squared), -1);
    EXPECT_EQ(last_error(), not_fitted);
    // The handle is unfitted as well, yet the null output is reported: the pointer check comes
    // first.
    EXPECT_EQ(tavrel_least_squares_r_squared(handle.get(), nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_least_squares_r_squared(nullptr, &r_squared), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(r_squared, -1);

    // y = 2x + 1 exactly: coefficients [1, 2], R² = 1.
    const double x[] = {3, 0, 2, 1}, y[] = {7, 1, 5, 3};
    ASSERT_EQ(tavrel_least_squares_fit(handle.get(), x, 4, y, 4), 0);
    const std::vector<double> line = read_array(coefficients, handle.get());
    // Stops the test before the indexing below could run past a shorter array.
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0], 1.0, 1e-12);
    EXPECT_NEAR(line[1], 2.0, 1e-12);
    ASSERT_EQ(tavrel_least_squares_r_squared(handle.get(), &r_squared), 0);
    EXPECT_NEAR(r_squared, 1.0, 1e-12);

    // A line through a parabola's samples at -1, 0, 1 (y = 1, 0, 1): the
    // constant 2/3, ss_res = 2/3, ss_tot = 2/3, so R² = 0.
    const double px[] = {-1, 0, 1}, py[] = {1, 0, 1};
    // Fits the same handle again, so the R² read next must belong to the new data and not to the
    // earlier perfect line.
    ASSERT_EQ(tavrel_least_squares_fit(handle.get(), px, 3, py, 3), 0);
    ASSERT_EQ(tavrel_least_squares_r_squared(handle.get(), &r_squared), 0);
    EXPECT_NEAR(r_squared, 0.0, 1e-12);
    EXPECT_EQ(last_error(), "");

    // The shared checks need both states, and the first handle has been fitted by now.
    const LeastSquares unfitted(tavrel_least_squares_create(1));
    expect_array_report_checks(coefficients, unfitted.get(), handle.get());
}

const CalculusFamily<tavrel_least_squares> least_squares_calculus = {
    tavrel_least_squares_derivative, tavrel_least_squares_derivative_many, tavrel_least_squares_integral,
    tavrel_least_squares_integral_many};

TEST(CLeastSquares, DerivativesAndIntegrals) {
    LeastSquares handle(tavrel_least_squares_create(2));
    const double x[] = {3, 0, 2, 1, -1}, y[] = {9, 0, 4, 1, 1};  // x^2, unordered
    ASSERT_EQ(tavrel_least_squares_fit(handle.get(), x, 5, y, 5), 0);
    // Each derivative entry is point, order, value: 2 * 10 = 20, then 2, then 0 for an order above
    // the degree. The integral entry is the two limits and the area, 3^3 / 3 = 9.
    expect_known_answers(least_squares_calculus, handle.get(), {{10.0, 1, 20.0}, {10.0, 2, 2.0}, {10.0, 3, 0.0}},
                         {{0.0, 3.0, 9.0}}, 1e-12);
    expect_batches_match_single_calls(least_squares_calculus, handle.get(),
                                      {-4.0, 0.0, 0.5, 1.0, 2.0, 3.5, 7.0, 8.0, 9.0}, {0, 1, 2, 3}, -0.5);
    // Order -3 and a null output are both wrong; the null pointer is reported, so it is checked
    // before the order.
    ASSERT_EQ(tavrel_least_squares_derivative_many(handle.get(), x, 5, -3, nullptr), -1);
    EXPECT_EQ(last_error(), "x_ptr and out_ptr must be non-null");
    LeastSquares unfitted(tavrel_least_squares_create(2));
    // Left unset because the call below must fail and nothing reads it.
    double value;
    ASSERT_EQ(tavrel_least_squares_integral(unfitted.get(), 0.0, 1.0, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
}

}  // namespace
