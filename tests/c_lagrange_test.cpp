// The Lagrange family of the C interface through libtavrel.so: the order of
// each function's own checks, its messages, and failures that change nothing.
#include "c_calculus_test_support.hpp"
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

// Lagrange fits x and y only, so it shares the text of the linear family here, while the text for
// a null handle is its own.
const std::string not_fitted = not_fitted_xy;
const std::string null_handle = "lagrange handle is null";
// The last error is read through the Lagrange name, and .fit_xy lets the shared table of fit cases
// call this family's fit.
const Family<tavrel_lagrange> lagrange = {.create = tavrel_lagrange_create,
                                          .destroy = tavrel_lagrange_destroy,
                                          .eval = tavrel_lagrange_eval,
                                          .eval_many = tavrel_lagrange_eval_many,
                                          .last_error = tavrel_lagrange_last_error,
                                          .null_handle = null_handle,
                                          .fit_xy = tavrel_lagrange_fit};

using Lagrange = Owned<tavrel_lagrange, tavrel_lagrange_destroy>;

Lagrange make_lagrange() {
    Lagrange handle(tavrel_lagrange_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

// A failed fit is recorded but does not stop the test, because a function that returns a handle
// cannot use ASSERT.
Lagrange make_fitted(const std::vector<double>& x, const std::vector<double>& y) {
    Lagrange handle = make_lagrange();
    EXPECT_EQ(tavrel_lagrange_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

std::string last_error() { return read_last_error(tavrel_lagrange_last_error); }

// The handle's answers on and off the nodes, as bits.
std::vector<std::uint64_t> answers(const tavrel_lagrange* handle) {
    // The NaN probe is why the answers are returned as bits: compared as doubles, two NaN results
    // would never be equal. The other probes lie on, between and beyond the nodes 0, 1 and 2.
    const std::vector<double> probes = {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 7.5, nan};
    std::vector<double> out(probes.size(), -1.0);
    EXPECT_EQ(tavrel_lagrange_eval_many(handle, probes.data(), probes.size(), out.data()), 0);
    return bits(out);
}

TEST(CLagrange, FitsEvaluatesAndEdits) {
    // The points lie on 1 + x + x^2. At a node the stored value must come back exactly, while 0.5
    // gives 1.75 only to within rounding.
    Lagrange handle = make_fitted({0, 1, 2}, {1, 3, 7});
    double value = -1;
    ASSERT_EQ(tavrel_lagrange_eval(handle.get(), 1.0, &value), 0);
    EXPECT_EQ(value, 3.0);
    const std::vector<double> xs = {2.0, 0.0, 0.5, 3.0};
    std::vector<double> out(xs.size());
    ASSERT_EQ(tavrel_lagrange_eval_many(handle.get(), xs.data(), xs.size(), out.data()), 0);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_NEAR(out[2], 1.75, 1e-15);
    EXPECT_NEAR(out[3], 13.0, 1e-14);  // extrapolated

    // Replaces the values and keeps the nodes, so the curve becomes twice the old one and its
    // value at 2 goes from 7 to 14.
    const double doubled[] = {2, 6, 14};
    ASSERT_EQ(tavrel_lagrange_update_y(handle.get(), doubled, 3), 0);
    ASSERT_EQ(tavrel_lagrange_eval(handle.get(), 2.0, &value), 0);
    EXPECT_EQ(value, 14.0);
    // At 3 the doubled curve is 2 (1 + 3 + 9) = 26, so the new point lies on it and the polynomial
    // through four points is still the same quadratic.
    ASSERT_EQ(tavrel_lagrange_add_point(handle.get(), 3.0, 26.0), 0);
    ASSERT_EQ(tavrel_lagrange_eval(handle.get(), 4.0, &value), 0);
    EXPECT_NEAR(value, 42.0, 1e-13);  // 2 (1 + x + x^2) at 4
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
}

TEST(CLagrange, FitChecksArgumentsInOrder) {
    const double x[] = {0, 1, 2}, repeated[] = {1, 0, 1}, y[] = {5, 6, 7};
    // There is no row for NaN in x, unlike in the linear table, because this family accepts it, as
    // NonFiniteDataNeverFails shows.
    expect_fit_cases(lagrange, {
        {"null handle first", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 2, "x_ptr and y_ptr must be non-null"},
        {"null y, zero lengths", true, x, 0, nullptr, 0, "x_ptr and y_ptr must be non-null"},
        {"lengths, without counts", true, x, 3, y, 2, "x and y must have the same length"},
        {"lengths before emptiness", true, x, 0, y, 2, "x and y must have the same length"},
        {"empty", true, x, 0, y, 0, "x and y cannot be empty"},
        {"repeated x", true, repeated, 3, y, 3, "x values must be distinct"},
    });
}

TEST(CLagrange, EvalChecksArgumentsInOrder) {
    Lagrange unfitted = make_lagrange();
    expect_eval_checks_in_order(lagrange, unfitted.get());
}

TEST(CLagrange, EvalManyChecksArgumentsInOrder) {
    Lagrange unfitted = make_lagrange();
    expect_eval_many_checks_in_order(lagrange, unfitted.get());
}

TEST(CLagrange, UpdateYChecksArgumentsInOrder) {
    const double y2[] = {1, 2}, y3[] = {4, 5, 6};
    Lagrange unfitted = make_lagrange();
    Lagrange handle = make_fitted({0, 1, 2}, {1, 3, 7});
    // Taken before the refused updates and compared again after the table, so a change made by any
    // of the rows on this handle would show.
    const auto before = answers(handle.get());
    struct Case {
        const char* name;
        tavrel_lagrange* handle;
        const double* y_ptr;
        std::size_t n;
        std::string message;
    };
    // The rows follow the order of the checks: handle, null pointer, empty y, missing fit, and
    // last the length against the fitted points, which can only be compared once there are some.
    const std::vector<Case> cases = {
        {"null handle", nullptr, nullptr, 0, null_handle},
        {"null y before the count", handle.get(), nullptr, 0, "y_ptr must be non-null"},
        {"empty y", handle.get(), y3, 0, "y cannot be empty"},
        {"empty y before the fitted test", unfitted.get(), y3, 0, "y cannot be empty"},
        {"not fitted", unfitted.get(), y3, 3, not_fitted},
        {"wrong length", handle.get(), y2, 2, "New y must have the same length as x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrel_lagrange_update_y(c.handle, c.y_ptr, c.n), -1);
        EXPECT_EQ(last_error(), c.message);
    }
    EXPECT_EQ(answers(handle.get()), before);
}

TEST(CLagrange, AddPointChecks) {
    Lagrange unfitted = make_lagrange();
    EXPECT_EQ(tavrel_lagrange_add_point(nullptr, 1.0, 2.0), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_lagrange_add_point(unfitted.get(), 1.0, 2.0), -1);
    EXPECT_EQ(last_error(), not_fitted);

    Lagrange handle = make_fitted({0, 1, 2}, {1, 3, 7});
    const auto before = answers(handle.get());
    // An existing x is refused even though the y differs: the point is not overwritten, and the
    // message quotes the x that was passed.
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), 2.0, 0.0), -1);
    EXPECT_EQ(last_error(), "x_new 2 already exists");
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), 1.0 + 1e-17, 0.0), -1);  // rounds to 1
    EXPECT_EQ(last_error(), "x_new 1 already exists");
    // 1e-17 is a double different from 0 and is still refused beside the node 0, so the test for
    // an existing x is not plain equality. The message writes the number out without an exponent.
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), 1e-17, 0.0), -1);
    EXPECT_EQ(last_error(), "x_new 0.00000000000000001 already exists");
    EXPECT_EQ(answers(handle.get()), before);

    // The refusals leave the handle usable: a new x is still accepted, and its success clears the
    // last message.
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), 3.0, 13.0), 0);
    EXPECT_EQ(last_error(), "");
}

TEST(CLagrange, FailedFitKeepsThePreviousData) {
    Lagrange handle = make_fitted({0, 1, 2, 3.5}, {1, -3, 7, 2});
    const auto before = answers(handle.get());
    const double z[] = {0, 0, 0};
    // Unequal lengths, no points and a null x are each refused before the data of the four fitted
    // points is replaced.
    EXPECT_EQ(tavrel_lagrange_fit(handle.get(), z, 3, z, 2), -1);
    EXPECT_EQ(tavrel_lagrange_fit(handle.get(), z, 0, z, 0), -1);
    EXPECT_EQ(tavrel_lagrange_fit(handle.get(), nullptr, 3, z, 3), -1);
    EXPECT_EQ(answers(handle.get()), before);
}

TEST(CLagrange, NonFiniteDataNeverFails) {
    // Non-finite numbers stand among both the nodes and the values. The batch has to succeed all
    // the same, and a query that hits the finite node 0 returns its stored 1.
    Lagrange handle = make_fitted({0, nan, inf, 1, 2}, {1, 2, 3, nan, -inf});
    const double queries[] = {0.0, 1.0, nan, inf, -inf, 0.5, 2.0, 3.0, 4.0};
    double out[9];
    EXPECT_EQ(tavrel_lagrange_eval_many(handle.get(), queries, 9, out), 0);
    EXPECT_EQ(out[0], 1.0);  // exact node
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), nan, 1.0), 0);
    EXPECT_EQ(tavrel_lagrange_add_point(handle.get(), -inf, 1.0), 0);
    // Seven values, because the two added points raised the five fitted ones to seven. The first
    // value belongs to the first fitted node, 0, so the answer there is 1.
    const double y[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(tavrel_lagrange_update_y(handle.get(), y, 7), 0);
    double value;
    EXPECT_EQ(tavrel_lagrange_eval(handle.get(), 0.0, &value), 0);
    EXPECT_EQ(value, 1.0);
}

const CalculusFamily<tavrel_lagrange> lagrange_calculus = {tavrel_lagrange_derivative, tavrel_lagrange_derivative_many,
                                                           tavrel_lagrange_integral, tavrel_lagrange_integral_many};

TEST(CLagrange, DerivativesAndIntegrals) {
    Lagrange handle = make_fitted({0, 1, 2}, {1, 3, 7});  // 1 + x + x^2
    // The first derivative 1 + 2x is 3 at 1, the second is 2 everywhere and the third is 0, being
    // above the degree. The integral from 0 to 3 is 3 + 4.5 + 9 = 16.5.
    expect_known_answers(lagrange_calculus, handle.get(), {{1.0, 1, 3.0}, {5.0, 2, 2.0}, {5.0, 3, 0.0}},
                         {{0.0, 3.0, 16.5}}, 1e-13);
    expect_batches_match_single_calls(lagrange_calculus, handle.get(), {-1.0, 0.0, 0.5, 1.0, 2.0, 3.5},
                                      {0, 1, 2, 3}, 0.5);
    double value;
    // The handle is fitted here, so the negative order is the only fault, and the message repeats
    // the order it was given.
    ASSERT_EQ(tavrel_lagrange_derivative(handle.get(), 1.0, -1, &value), -1);
    EXPECT_EQ(last_error(), "derivative order must be non-negative, got -1");
    ASSERT_EQ(tavrel_lagrange_integral(handle.get(), 0.0, inf, &value), -1);
    EXPECT_EQ(last_error(), "integration limits must be finite");
    // With finite limits and a valid output the missing fit is the only fault left to report.
    Lagrange unfitted = make_lagrange();
    ASSERT_EQ(tavrel_lagrange_integral(unfitted.get(), 0.0, 1.0, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
}

}  // namespace
