// The quadratic family of the C interface: its own argument checks and their
// order, the values through the handle, and a failed fit that keeps the old
// parabolas.
#include "c_calculus_test_support.hpp"
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

const std::string null_handle = "quadratic handle is null";
// Expected for no points as well as for two: this family has no separate text for empty input.
const std::string too_few = "Quadratic interpolation requires at least 3 data points";
// Gives the shared argument checks this family's functions and its null text, which must be
// initialised first and so stays above.
const Family<tavrel_quadratic> quadratic = {.create = tavrel_quadratic_create,
                                            .destroy = tavrel_quadratic_destroy,
                                            .eval = tavrel_quadratic_eval,
                                            .eval_many = tavrel_quadratic_eval_many,
                                            .last_error = tavrel_quadratic_last_error,
                                            .null_handle = null_handle,
                                            .fit_xy = tavrel_quadratic_fit};

using Quadratic = Owned<tavrel_quadratic, tavrel_quadratic_destroy>;

// Records a refused fit and still returns the handle, so a test that goes on would then work on an
// unfitted one.
Quadratic make_fitted(const std::vector<double>& x, const std::vector<double>& y) {
    Quadratic handle(tavrel_quadratic_create());
    EXPECT_EQ(tavrel_quadratic_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

// Calls the helper without a reader and so takes its default, unlike the table above, which names
// the family's own function.
std::string last_error() { return read_last_error(); }

TEST(CQuadratic, FitChecksArgumentsInOrder) {
    const double x[] = {0, 1, 2}, y[] = {5, 6, 7};
    // One array for each way x can be wrong. Every comparison with NaN is false, so an order check
    // alone could miss it or misname it; it has a text of its own.
    const double repeated[] = {0, 1, 1}, descending[] = {2, 1, 0}, with_nan[] = {0, nan, 2};
    // The rows go from the handle to the pointers, the lengths, the count and at last the x
    // values. With lengths 3 and 2 the mismatch is reported although y is also too short for a
    // parabola.
    expect_fit_cases(quadratic, {
        {"null handle first", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 3, "x_ptr and y_ptr must be non-null"},
        {"null y, zero lengths", true, x, 0, nullptr, 0, "x_ptr and y_ptr must be non-null"},
        {"lengths, without counts", true, x, 3, y, 2, "x and y must have the same length"},
        {"no points: the count text", true, x, 0, y, 0, too_few},
        {"two points", true, x, 2, y, 2, too_few},
        {"repeated x", true, repeated, 3, y, 3, "x values must be strictly increasing"},
        {"descending x", true, descending, 3, y, 3, "x values must be strictly increasing"},
        {"NaN x", true, with_nan, 3, y, 3, "x values must not be NaN"},
    });
}

TEST(CQuadratic, EvaluationChecksArgumentsInOrder) {
    // One unfitted handle serves both helpers, since checking arguments does not fit it.
    Quadratic unfitted(tavrel_quadratic_create());
    expect_eval_checks_in_order(quadratic, unfitted.get());
    expect_eval_many_checks_in_order(quadratic, unfitted.get());

    const double xs[] = {1.5, 3.0};
    double value = -1, out[] = {-1, -1};

    // y = x^2 through three points; beyond the data the parabola continues.
    Quadratic handle = make_fitted({0, 1, 2}, {0, 1, 4});
    // 1.5^2 = 2.25 lies inside the data and 3^2 = 9 beyond the last point, 2. Both are exact in
    // binary, so no tolerance is needed.
    EXPECT_EQ(tavrel_quadratic_eval(handle.get(), 1.5, &value), 0);
    EXPECT_EQ(value, 2.25);
    EXPECT_EQ(tavrel_quadratic_eval_many(handle.get(), xs, 2, out), 0);
    EXPECT_EQ(out[0], 2.25);
    EXPECT_EQ(out[1], 9.0);
    EXPECT_EQ(last_error(), "");
}

TEST(CQuadratic, FailedFitKeepsPreviousResults) {
    // The first three points lie on (x - 1e6)^2, but the last one does not (3.5^2 would be 12.25,
    // not 2), so one parabola cannot serve all four points. The large offset would show a loss of
    // digits in the evaluation.
    const std::vector<double> x{1e6, 1e6 + 1, 1e6 + 2, 1e6 + 3.5}, y{0, 1, 4, 2};
    Quadratic handle = make_fitted(x, y);
    // An interior point, two far outside, NaN, and the last and first node.
    const std::vector<double> queries{1e6 + 1.5, 0, 2e6, nan, 1e6 + 3.5, 1e6};
    std::vector<double> before(queries.size());
    ASSERT_EQ(tavrel_quadratic_eval_many(handle.get(), queries.data(), queries.size(), before.data()), 0);
    EXPECT_EQ(before[0], 2.25);  // the middle of the second interval of y = (x - 1e6)^2

    const double repeated[] = {1, 2, 2}, z[] = {0, 0, 0};
    // Four refusals in a row: repeated x, two points, unequal lengths and a null x. None of them
    // may touch the stored parabolas.
    EXPECT_EQ(tavrel_quadratic_fit(handle.get(), repeated, 3, z, 3), -1);
    EXPECT_EQ(tavrel_quadratic_fit(handle.get(), z, 2, z, 2), -1);
    EXPECT_EQ(tavrel_quadratic_fit(handle.get(), z, 3, z, 2), -1);
    EXPECT_EQ(tavrel_quadratic_fit(handle.get(), nullptr, 3, z, 3), -1);

    std::vector<double> after(queries.size());
    ASSERT_EQ(tavrel_quadratic_eval_many(handle.get(), queries.data(), queries.size(), after.data()), 0);
    // Compares bit patterns, because the NaN query may give NaN, which is unequal to itself under
    // ==.
    EXPECT_EQ(bits(after), bits(before));
}

// y = x^2 through four points: every parabola is the same, so slopes and
// areas are those of x^2, outside the data too.
TEST(CQuadratic, DerivativesAndIntegralsThroughTheHandle) {
    const Quadratic handle = make_fitted({0, 1, 2, 4}, {0, 1, 4, 16});
    const CalculusFamily<tavrel_quadratic> calculus = {tavrel_quadratic_derivative,
                                                       tavrel_quadratic_derivative_many, tavrel_quadratic_integral,
                                                       tavrel_quadratic_integral_many};
    // Derivatives are point, order, value: 2x for order 1, 2 for order 2 and 0 above. Integrals
    // from 0 to b are b^3 / 3, so 1.5 gives 3.375 / 3 = 1.125 and -1 gives -1/3. The points -1 and
    // 5 lie outside the data.
    expect_known_answers(calculus, handle.get(), {{-1, 1, -2}, {1.5, 1, 3}, {2, 1, 4}, {5, 1, 10}, {3, 2, 2}, {3, 3, 0}},
                         {{0, -1, -1.0 / 3}, {0, 1.5, 1.125}, {0, 2, 8.0 / 3}, {0, 5, 125.0 / 3}}, 1e-15);
    expect_batches_match_single_calls(calculus, handle.get(), {-1, 0, 1.5, 2, 4, 5}, {0, 1, 2}, 0.0);
}

}  // namespace
