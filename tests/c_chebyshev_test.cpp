// The Chebyshev family of the C interface through libtavrel.so: create with
// its parameters and refusals, the order of the argument checks, eval_many
// without the zero-query shortcut, and failures that change nothing.
#include "c_calculus_test_support.hpp"
#include "c_test_support.hpp"

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

// Checks that each call returns the right status, leaves the right message and writes its output
// only on success. Most tests start from a handle fitted to x^2 on [0, 4], whose values,
// derivatives and integrals are known in closed form; others use an unfitted handle to see which
// check answers first. The message is shared state that the next call can replace or clear, so it
// is read straight after the call it belongs to. Outputs start at -1, which makes a write by a
// refused call visible.
const std::string not_fitted = "Interpolator not fitted. Call fit(y) first.";
const std::string null_handle = "chebyshev handle is null";

using Chebyshev = Owned<tavrel_chebyshev, tavrel_chebyshev_destroy>;

std::string last_error() { return read_last_error(tavrel_chebyshev_last_error); }

// Provokes a known failure, so that a later empty message proves the call in between cleared it.
// The output pointer is valid, which leaves the null handle as the only fault.
void leave_a_message() {
    double out;
    ASSERT_EQ(tavrel_chebyshev_eval(nullptr, 0.0, &out), -1);
}

// x^2 on [0, 4] through 5 nodes.
Chebyshev fitted_square(bool use_clenshaw = true) {
    Chebyshev handle(tavrel_chebyshev_create(5, 0.0, 4.0, use_clenshaw));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return a handle.
    EXPECT_NE(handle, nullptr);
    std::vector<double> y;
    for (int j = 0; j < 5; ++j) {
        // The samples must follow the library's node order, which is decreasing: j = 0 gives about
        // 3.902, j = 2 gives 2 and j = 4 about 0.098. Five nodes determine a polynomial of degree
        // up to 4, so x^2 is reproduced to rounding.
        const double node = 2.0 + 2.0 * std::cos((2 * j + 1) * 3.141592653589793 / 10.0);
        y.push_back(node * node);
    }
    EXPECT_EQ(tavrel_chebyshev_fit(handle.get(), y.data(), y.size()), 0);
    return handle;
}

TEST(CChebyshev, CreateTakesItsParametersOrRefusesWithAMessage) {
    struct Case {
        std::size_t n;
        double x_min, x_max;
        std::string message;
    };
    // Both limits can be finite and still be refused: for -1e308 and 1e308 the sum is 0, but the
    // difference of 2e308 is already beyond the largest double. The SIZE_MAX row shows that a
    // failed allocation also comes back as a null handle with a message.
    const std::vector<Case> refused = {
        {0, 0.0, 1.0, "n_points must be positive"},
        {4, 1.0, 1.0, "x_min must be less than x_max"},
        {4, 2.0, 1.0, "x_min must be less than x_max"},
        {4, nan, 1.0, "x_min and x_max must be finite"},
        {4, -inf, 1.0, "x_min and x_max must be finite"},
        {4, -1e308, 1e308, "x_min and x_max are too large: their sum or twice their difference overflows"},
        {SIZE_MAX, 0.0, 1.0, "out of memory"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(tavrel_chebyshev_create(c.n, c.x_min, c.x_max, true), nullptr) << c.message;
        EXPECT_EQ(last_error(), c.message);
    }
    Chebyshev handle(tavrel_chebyshev_create(3, -1.0, 1.0, false));
    ASSERT_NE(handle, nullptr);
    // The last refusal left "out of memory" behind, so an empty message here means that the
    // successful create cleared it.
    EXPECT_EQ(last_error(), "");
}

TEST(CChebyshev, FitsAndEvaluatesByEitherMethod) {
    for (bool clenshaw : {true, false}) {
        Chebyshev handle = fitted_square(clenshaw);
        double value = -1;
        ASSERT_EQ(tavrel_chebyshev_eval(handle.get(), 2.5, &value), 0);
        EXPECT_NEAR(value, 6.25, 1e-13);
        // Both ends of the interval are valid queries, and the queries need not be sorted.
        const double xs[] = {0.0, 1.0, 4.0, 3.0};
        double out[4];
        ASSERT_EQ(tavrel_chebyshev_eval_many(handle.get(), xs, 4, out), 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], xs[i] * xs[i], 1e-13);
        EXPECT_EQ(last_error(), "");
    }
}

TEST(CChebyshev, ChecksArgumentsInOrder) {
    Chebyshev unfitted(tavrel_chebyshev_create(3, 0.0, 1.0, true));
    const double y[] = {1, 2, 3};
    double value = -1, out[3] = {-1, -1, -1};

    // Several calls here carry two faults at once, and the message tells which check ran first.
    // Here both the handle and y are null, and the handle wins.
    EXPECT_EQ(tavrel_chebyshev_fit(nullptr, nullptr, 3), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_chebyshev_fit(unfitted.get(), nullptr, 3), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    EXPECT_EQ(tavrel_chebyshev_fit(unfitted.get(), y, 2), -1);
    EXPECT_EQ(last_error(), "Expected 3 y values (one for each Chebyshev node), got 2");

    // eval tests its output pointer before the handle.
    EXPECT_EQ(tavrel_chebyshev_eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_chebyshev_eval(nullptr, 0.5, &value), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_chebyshev_eval(unfitted.get(), 0.5, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
    // Still the initial -1: a refused eval leaves the output alone.
    EXPECT_EQ(value, -1);

    // Unlike eval, the batch looks at the handle before its pointers, even with nothing to
    // compute.
    EXPECT_EQ(tavrel_chebyshev_eval_many(nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(last_error(), null_handle);
    // The handle has no fit either, so this text shows that the pointers are tested before the
    // fit.
    EXPECT_EQ(tavrel_chebyshev_eval_many(unfitted.get(), nullptr, 3, out), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    EXPECT_EQ(tavrel_chebyshev_eval_many(unfitted.get(), y, 3, nullptr), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    // No shortcut for zero queries: the core reports the missing fit.
    EXPECT_EQ(tavrel_chebyshev_eval_many(unfitted.get(), y, 0, out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(tavrel_chebyshev_eval_many(unfitted.get(), y, 3, out), -1);
    EXPECT_EQ(out[0], -1);

    ASSERT_EQ(tavrel_chebyshev_fit(unfitted.get(), y, 3), 0);
    // The same empty batch succeeds once there is a fit.
    EXPECT_EQ(tavrel_chebyshev_eval_many(unfitted.get(), y, 0, out), 0);
    EXPECT_EQ(last_error(), "");
}

TEST(CChebyshev, RefusesPointsOutsideAndPassesNan) {
    Chebyshev handle = fitted_square();
    double value = -1;
    EXPECT_EQ(tavrel_chebyshev_eval(handle.get(), 4.0001, &value), -1);
    // Points and limits are printed with four decimals, so an excess smaller than that would not
    // be visible in the text.
    EXPECT_EQ(last_error(), "x value 4.0001 is outside interpolation range [0.0000, 4.0000]");
    EXPECT_EQ(value, -1);
    EXPECT_EQ(tavrel_chebyshev_eval(handle.get(), -inf, &value), -1);
    EXPECT_EQ(last_error(), "x value -inf is outside interpolation range [0.0000, 4.0000]");
    // Both 5 and 6 lie outside; the message names the first of them.
    const double xs[] = {1, 5, 6};
    double out[3];
    EXPECT_EQ(tavrel_chebyshev_eval_many(handle.get(), xs, 3, out), -1);
    EXPECT_EQ(last_error(), "x value 5.0000 is outside interpolation range [0.0000, 4.0000]");

    // NaN is not treated as a point outside the interval: the call succeeds and the result is NaN.
    ASSERT_EQ(tavrel_chebyshev_eval(handle.get(), nan, &value), 0);
    EXPECT_TRUE(std::isnan(value));
    std::vector<double> nans(40, nan), results(40);
    ASSERT_EQ(tavrel_chebyshev_eval_many(handle.get(), nans.data(), nans.size(), results.data()), 0);
    for (double r : results) EXPECT_TRUE(std::isnan(r));
}

TEST(CChebyshev, FailedFitKeepsTheCoefficients) {
    Chebyshev handle = fitted_square();
    std::vector<double> queries;
    // The last query, 40 * 0.1, rounds to exactly 4, so it stays inside the interval; anything
    // above 4 would make the whole batch fail.
    for (int i = 0; i <= 40; ++i) queries.push_back(i * 0.1);
    std::vector<double> before(queries.size()), after(queries.size());
    ASSERT_EQ(tavrel_chebyshev_eval_many(handle.get(), queries.data(), queries.size(), before.data()), 0);
    const double y[] = {1, 2, 3};
    // Three ways to be refused: too few values, a null pointer with the right length, and no
    // values at all. None may disturb the stored fit.
    EXPECT_EQ(tavrel_chebyshev_fit(handle.get(), y, 3), -1);
    EXPECT_EQ(tavrel_chebyshev_fit(handle.get(), nullptr, 5), -1);
    EXPECT_EQ(tavrel_chebyshev_fit(handle.get(), y, 0), -1);
    ASSERT_EQ(tavrel_chebyshev_eval_many(handle.get(), queries.data(), queries.size(), after.data()), 0);
    // Bits are compared rather than values within a tolerance, so even a refit to nearly equal
    // coefficients would show.
    for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_TRUE(same_bits(before[i], after[i])) << i;
}

TEST(CChebyshev, SuccessClearsTheLastError) {
    Chebyshev handle = fitted_square();
    double value, out[1];
    const double x[] = {1.0};
    // A fresh message is needed before each call under test, since the previous success has
    // already emptied it.
    leave_a_message();
    ASSERT_EQ(tavrel_chebyshev_eval(handle.get(), 1.0, &value), 0);
    EXPECT_EQ(last_error(), "");
    leave_a_message();
    ASSERT_EQ(tavrel_chebyshev_eval_many(handle.get(), x, 1, out), 0);
    EXPECT_EQ(last_error(), "");
    leave_a_message();
    // Destroying null is accepted and, unlike a successful evaluation, does not clear the message.
    tavrel_chebyshev_destroy(nullptr);
    EXPECT_EQ(last_error(), null_handle);
}

const ArrayReport<tavrel_chebyshev> nodes = {"nodes", tavrel_chebyshev_count, tavrel_chebyshev_nodes,
                                             tavrel_chebyshev_last_error, null_handle, ""};
// The count function is the same as for the nodes: there is one coefficient per node.
const ArrayReport<tavrel_chebyshev> coefficients = {"coefficients", tavrel_chebyshev_count,
                                                    tavrel_chebyshev_coefficients, tavrel_chebyshev_last_error,
                                                    null_handle, not_fitted, true};

TEST(CChebyshev, ReportsNodesBeforeAnyFitAndCoefficientsAfter) {
    Chebyshev handle(tavrel_chebyshev_create(3, -1.0, 1.0, true));
    EXPECT_EQ(tavrel_chebyshev_count(handle.get()), 3u);
    // Decreasing, the middle node exactly the centre: cos(pi/6), 0, -cos(pi/6).
    const std::vector<double> x = read_array(nodes, handle.get());
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 0.8660254037844387, 1e-15);
    // Exact equality is intended: the middle node and the symmetry of the outer two must not carry
    // rounding errors.
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], -x[0]);

    // x^2 sampled at those nodes is 1/2 T0 + 1/2 T2.
    std::vector<double> y;
    for (double node : x) y.push_back(node * node);
    ASSERT_EQ(tavrel_chebyshev_fit(handle.get(), y.data(), y.size()), 0);
    const std::vector<double> c = read_array(coefficients, handle.get());
    ASSERT_EQ(c.size(), 3u);
    // The samples are 0.75, 0 and 0.75, and c[0] is their mean, 0.5. It is thus already halved and
    // the value is the plain sum of c[k] * Tk: at x = 0 that is 0.5 - 0.5 = 0.
    EXPECT_NEAR(c[0], 0.5, 1e-15);
    EXPECT_NEAR(c[1], 0.0, 1e-15);
    EXPECT_NEAR(c[2], 0.5, 1e-15);

    const Chebyshev unfitted(tavrel_chebyshev_create(3, -1.0, 1.0, true));
    // Nodes exist from creation on, so the unfitted handle can fill both places; the coefficients
    // need the fitted one for the second.
    expect_array_report_checks(nodes, unfitted.get(), unfitted.get());
    expect_array_report_checks(coefficients, unfitted.get(), handle.get());
}

TEST(CChebyshev, NodesAreTheOnesTheFitAssumes) {
    // Data sampled at the reported nodes come back there, to rounding, on an
    // interval away from zero where a node off by one place would show.
    Chebyshev handle(tavrel_chebyshev_create(16, 2.0, 7.0, false));
    const std::vector<double> x = read_array(nodes, handle.get());
    ASSERT_EQ(x.size(), 16u);
    for (std::size_t i = 1; i < x.size(); ++i) EXPECT_LT(x[i], x[i - 1]);
    // The nodes lie strictly inside the interval, so neither end is ever sampled.
    EXPECT_GT(x.back(), 2.0);
    EXPECT_LT(x.front(), 7.0);
    std::vector<double> y;
    for (double node : x) y.push_back(std::exp(node / 3));
    ASSERT_EQ(tavrel_chebyshev_fit(handle.get(), y.data(), y.size()), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double value = 0;
        ASSERT_EQ(tavrel_chebyshev_eval(handle.get(), x[i], &value), 0);
        // The tolerance scales with the sample, since exp(x / 3) grows from about 2 to about 10
        // across the interval.
        EXPECT_NEAR(value, y[i], 1e-13 * y[i]) << i;
    }
}

const CalculusFamily<tavrel_chebyshev> chebyshev_calculus = {
    tavrel_chebyshev_derivative, tavrel_chebyshev_derivative_many, tavrel_chebyshev_integral,
    tavrel_chebyshev_integral_many};

TEST(CChebyshev, DerivativesAndIntegralsInsideTheInterval) {
    for (const bool use_clenshaw : {true, false}) {
        const Chebyshev handle = fitted_square(use_clenshaw);
        // For x^2 the slope at 1 is 2 and the second derivative is 2 everywhere. Order 5 exceeds
        // the degree 4 that five nodes allow, so it must give 0 and not an error. The integral
        // from 0 to 3 is 27 / 3 = 9.
        expect_known_answers(chebyshev_calculus, handle.get(), {{1.0, 1, 2.0}, {3.0, 2, 2.0}, {3.0, 5, 0.0}},
                             {{0.0, 3.0, 9.0}}, 1e-12);
        std::vector<double> queries;
        for (int i = 0; i <= 40; ++i) queries.push_back(0.1 * i);
        // Orders 4 and 5 lie on either side of the highest degree. The lower limit 1.5 is inside
        // the range of queries, so some integrals run backwards.
        expect_batches_match_single_calls(chebyshev_calculus, handle.get(), queries, {0, 1, 2, 4, 5}, 1.5);
        double value;
        ASSERT_EQ(tavrel_chebyshev_derivative(handle.get(), 4.5, 1, &value), -1);
        EXPECT_EQ(last_error(), "x value 4.5000 is outside interpolation range [0.0000, 4.0000]");
        // The lower limit is held to the interval as well, not just the upper one.
        ASSERT_EQ(tavrel_chebyshev_integral(handle.get(), -1.0, 1.0, &value), -1);
        EXPECT_EQ(last_error(), "x value -1.0000 is outside interpolation range [0.0000, 4.0000]");
        const double bs[] = {1.0, 5.0};
        double out[2] = {-1.0, -1.0};
        ASSERT_EQ(tavrel_chebyshev_integral_many(handle.get(), 0.0, bs, 2, out), -1);
        // The first limit, 1, is valid, yet its result is not written: one bad limit refuses the
        // batch before any output.
        EXPECT_EQ(out[0], -1.0);
    }
    Chebyshev unfitted(tavrel_chebyshev_create(5, 0.0, 4.0, true));
    double value;
    ASSERT_EQ(tavrel_chebyshev_derivative(unfitted.get(), 1.0, 1, &value), -1);
    EXPECT_EQ(last_error(), not_fitted);
}

}  // namespace
