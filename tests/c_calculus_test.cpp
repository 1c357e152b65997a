// Derivatives and integrals through every C family: the argument checks in
// their order, batches equal to single calls bit for bit (in place and with
// shifted buffers too), order 0 equal to eval, reversed limits negated. A
// family joins by adding one row to the table.
#include "c_test_support.hpp"

#include <algorithm>
#include <cstring>

namespace {

using c_test::nan;
using c_test::inf;
using c_test::read_last_error;
using c_test::same_bits;

// What the test needs of a family, on an untyped handle.
struct CalculusFamily {
    // Labels failures and names the test instance, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // Both create functions return a new handle that the caller owns and must pass to destroy of
    // the same row.
    std::function<void*()> create_fitted;  // fitted to the family's sample data
    std::function<void*()> create_unfitted;
    std::function<void(void*)> destroy;
    std::function<std::int32_t(const void*, double, double*)> eval;
    std::function<std::int32_t(const void*, double, std::int32_t, double*)> derivative;
    std::function<std::int32_t(const void*, const double*, std::size_t, std::int32_t, double*)> derivative_many;
    std::function<std::int32_t(const void*, double, double, double*)> integral;
    std::function<std::int32_t(const void*, double, const double*, std::size_t, double*)> integral_many;
    // The exact messages expected in the last error for a null handle and for an unfitted one; the
    // wording differs between families.
    std::string null_handle;
    std::string not_fitted;
    std::int32_t highest_order;  // the highest order the family answers
    double low, high;            // where queries and limits may lie
};

// Binds one family's C functions at compile time. As they are template arguments, a function with
// the wrong signature fails to compile, and the lambdas in row need not capture them.
template <typename T, void (*destroy)(T*), std::int32_t (*eval)(const T*, double, double*),
          std::int32_t (*derivative)(const T*, double, std::int32_t, double*),
          std::int32_t (*derivative_many)(const T*, const double*, std::size_t, std::int32_t, double*),
          std::int32_t (*integral)(const T*, double, double, double*),
          std::int32_t (*integral_many)(const T*, double, const double*, std::size_t, double*)>
struct Typed {
    // Gives the untyped handle its type back. Nothing checks it at run time: the handle must come
    // from the create functions of the same row.
    static const T* of(const void* handle) { return static_cast<const T*>(handle); }

    // Builds a table row by wrapping each typed function in a lambda that takes void pointers. The
    // tests can then treat all families alike.
    static CalculusFamily row(const char* name, std::function<T*()> create_fitted, std::function<T*()> create_unfitted,
                              std::string null_handle, std::string not_fitted, std::int32_t highest_order,
                              double low, double high) {
        // The values follow the order of the fields in CalculusFamily. Neighbours of one type,
        // such as the two messages or low and high, would compile just as well if swapped.
        return {name,
                [create_fitted] { return static_cast<void*>(create_fitted()); },
                [create_unfitted] { return static_cast<void*>(create_unfitted()); },
                [](void* h) { destroy(static_cast<T*>(h)); },
                [](const void* h, double x, double* out) { return eval(of(h), x, out); },
                [](const void* h, double x, std::int32_t order, double* out) {
                    return derivative(of(h), x, order, out);
                },
                [](const void* h, const double* x, std::size_t n, std::int32_t order, double* out) {
                    return derivative_many(of(h), x, n, order, out);
                },
                [](const void* h, double a, double b, double* out) { return integral(of(h), a, b, out); },
                [](const void* h, double a, const double* b, std::size_t n, double* out) {
                    return integral_many(of(h), a, b, n, out);
                },
                std::move(null_handle),
                std::move(not_fitted),
                highest_order,
                low,
                high};
    }
};

// Pastes the kind into each name: for rbf it gives tavrel_rbf, tavrel_rbf_destroy, tavrel_rbf_eval
// and so on. A new family must follow this naming to be added with one row.
#define TAVREL_CALCULUS_FAMILY(kind)                                                                           \
    Typed<tavrel_##kind, tavrel_##kind##_destroy, tavrel_##kind##_eval, tavrel_##kind##_derivative,           \
          tavrel_##kind##_derivative_many, tavrel_##kind##_integral, tavrel_##kind##_integral_many>

// Ascending and unevenly spaced, so a formula that assumes equal steps would not pass unnoticed.
// The points also serve as queries, and the fourth as an integration limit.
const std::vector<double> sample_x = {0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 4.6, 5.5, 6.2, 7.0};

std::vector<double> sample_y() {
    std::vector<double> y;
    for (const double x : sample_x) y.push_back(std::sin(x) + 0.1 * x * x);
    return y;
}

// Fits a new handle to the sample data and returns it, whatever the outcome. EXPECT is used
// because ASSERT returns without a value and would not compile here.
template <typename T>
T* fitted_xy(T* handle, std::int32_t (*fit)(T*, const double*, std::size_t, const double*, std::size_t)) {
    const std::vector<double> y = sample_y();
    EXPECT_EQ(fit(handle, sample_x.data(), sample_x.size(), y.data(), y.size()), 0);
    return handle;
}

// The table is built at the first call and lives to the end of the process, so references to its
// rows stay valid.
const std::vector<CalculusFamily>& families() {
    const std::string not_fitted = c_test::not_fitted_xy;
    // For the polynomial families the highest order goes two past the degree, so orders beyond it
    // are covered too: ten points give degree 9 and order 11 for lagrange and newton, and ten
    // values with ten slopes give degree 19 and order 21 for hermite. The rbf row stops at 2, the
    // last order it answers. Some ranges reach outside the data, which spans 0 to 7; the chebyshev
    // range is exactly its interval.
    static const std::vector<CalculusFamily> rows = {
        TAVREL_CALCULUS_FAMILY(linear)::row(
            "linear", [] { return fitted_xy(tavrel_linear_create(), tavrel_linear_fit); }, tavrel_linear_create,
            "linear handle is null", not_fitted, 3, -2.0, 9.0),
        TAVREL_CALCULUS_FAMILY(lagrange)::row(
            "lagrange", [] { return fitted_xy(tavrel_lagrange_create(), tavrel_lagrange_fit); },
            tavrel_lagrange_create, "lagrange handle is null", not_fitted, 11, -0.5, 7.5),
        TAVREL_CALCULUS_FAMILY(newton)::row(
            "newton", [] { return fitted_xy(tavrel_newton_create(), tavrel_newton_fit); }, tavrel_newton_create,
            "newton handle is null", not_fitted, 11, -0.5, 7.5),
        TAVREL_CALCULUS_FAMILY(hermite)::row(
            "hermite",
            [] {
                auto* handle = tavrel_hermite_create();
                const std::vector<double> y = sample_y();
                std::vector<double> dy;
                // The exact derivative of the function in sample_y: sin(x) + 0.1*x*x gives cos(x)
                // + 0.2*x, for example 1 at x = 0.
                for (const double x : sample_x) dy.push_back(std::cos(x) + 0.2 * x);
                EXPECT_EQ(tavrel_hermite_fit(handle, sample_x.data(), sample_x.size(), y.data(), y.size(),
                                             dy.data(), dy.size()),
                          0);
                return handle;
            },
            tavrel_hermite_create, "hermite handle is null", "Interpolator not fitted. Call fit(x, y, dy) first.",
            21, -0.5, 7.5),
        TAVREL_CALCULUS_FAMILY(least_squares)::row(
            "least_squares", [] { return fitted_xy(tavrel_least_squares_create(3), tavrel_least_squares_fit); },
            [] { return tavrel_least_squares_create(3); }, "least squares handle is null", not_fitted, 5, -2.0,
            9.0),
        TAVREL_CALCULUS_FAMILY(chebyshev)::row(
            "chebyshev",
            [] {
                auto* handle = tavrel_chebyshev_create(12, 0.0, 7.0, true);
                std::vector<double> y;
                // One value for each of the 12 nodes named at creation; the fit takes no x.
                for (int j = 0; j < 12; ++j) y.push_back(std::sin(j * 0.6) + j);
                EXPECT_EQ(tavrel_chebyshev_fit(handle, y.data(), y.size()), 0);
                return handle;
            },
            [] { return tavrel_chebyshev_create(12, 0.0, 7.0, true); }, "chebyshev handle is null",
            "Interpolator not fitted. Call fit(y) first.", 13, 0.0, 7.0),
        TAVREL_CALCULUS_FAMILY(cubic_spline)::row(
            "cubic_spline", [] { return fitted_xy(tavrel_cubic_spline_create(), tavrel_cubic_spline_fit); },
            tavrel_cubic_spline_create, "cubic_spline handle is null", not_fitted, 5, -2.0, 9.0),
        TAVREL_CALCULUS_FAMILY(quadratic)::row(
            "quadratic", [] { return fitted_xy(tavrel_quadratic_create(), tavrel_quadratic_fit); },
            tavrel_quadratic_create, "quadratic handle is null", not_fitted, 4, -2.0, 9.0),
        TAVREL_CALCULUS_FAMILY(rbf)::row(
            "rbf", [] { return fitted_xy(tavrel_rbf_create(0, 1.0), tavrel_rbf_fit); },
            [] { return tavrel_rbf_create(0, 1.0); }, "rbf handle is null", not_fitted, 2, -2.0, 9.0),
    };
    return rows;
}

// A handle the test owns, through the family's destroy.
struct Handle {
    // A reference, so the row must outlive this object; rows from the test parameter do.
    const CalculusFamily& family;
    void* handle;
    Handle(const CalculusFamily& f, void* h) : family(f), handle(h) {}
    ~Handle() { family.destroy(handle); }
    // A copy would destroy the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Queries over the family's range, unsorted, knots and ends included.
std::vector<double> queries_of(const CalculusFamily& family) {
    std::vector<double> q;
    // 41 is prime, so i * 17 % 41 takes each value from 0 to 40 once, in scattered order: 0, 17,
    // 34, 10 and so on. Evenly spaced points result, with low at i = 0 and high at i = 12. For a
    // range of -2 to 9, i = 1 gives -2 + 11 * 17 / 40 = 2.675.
    for (int i = 0; i <= 40; ++i) q.push_back(family.low + (family.high - family.low) * ((i * 17) % 41) / 40.0);
    // The sample points are where pieces meet, so a query there shows whether single calls and
    // batches pick the same piece. With the ranges in the table all ten pass the test, which makes
    // 51 queries.
    for (const double x : sample_x) {
        if (x >= family.low && x <= family.high) q.push_back(x);
    }
    return q;
}

class CCalculus : public ::testing::TestWithParam<CalculusFamily> {};

// Every refused call must return -1, leave its message as the last error and not touch the output.
// The cases run from the null handle through the output pointer and the order to the unfitted
// state.
TEST_P(CCalculus, DerivativeChecksArgumentsInOrder) {
    const CalculusFamily& family = GetParam();
    const Handle fitted(family, family.create_fitted());
    const Handle unfitted(family, family.create_unfitted());
    struct Case {
        const void* handle;
        bool with_output;
        std::int32_t order;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, true, 1, family.null_handle},
        {fitted.handle, false, 1, "out_value must be non-null"},
        {fitted.handle, true, -1, "derivative order must be non-negative, got -1"},
        {unfitted.handle, true, 1, family.not_fitted},
    };
    for (const Case& c : cases) {
        // A marker value: if it is still there after the call, nothing was written.
        double value = 42.0;
        EXPECT_EQ(family.derivative(c.handle, family.low, c.order, c.with_output ? &value : nullptr), -1);
        EXPECT_EQ(read_last_error(), c.message) << family.name;
        EXPECT_EQ(value, 42.0) << "written on failure";
    }
    const double x[2] = {family.low, family.high};
    double out[2] = {42.0, 42.0};
    const std::string null_pointers = "x_ptr and out_ptr must be non-null";
    EXPECT_EQ(family.derivative_many(nullptr, x, 2, 1, out), -1);
    EXPECT_EQ(read_last_error(), family.null_handle);
    EXPECT_EQ(family.derivative_many(fitted.handle, nullptr, 2, 1, out), -1);
    EXPECT_EQ(read_last_error(), null_pointers);
    EXPECT_EQ(family.derivative_many(fitted.handle, x, 2, 1, nullptr), -1);
    EXPECT_EQ(read_last_error(), null_pointers);
    EXPECT_EQ(family.derivative_many(fitted.handle, x, 2, -7, out), -1);
    EXPECT_EQ(read_last_error(), "derivative order must be non-negative, got -7");
    // With a count of 0 there is nothing to compute, yet the unfitted state must still be
    // reported.
    EXPECT_EQ(family.derivative_many(unfitted.handle, x, 0, 1, out), -1) << "unfitted fails even for none";
    EXPECT_EQ(read_last_error(), family.not_fitted);
    // Checked once at the end, since none of the batch calls above may have written anything.
    EXPECT_EQ(out[0], 42.0);
    EXPECT_EQ(out[1], 42.0);
}

// Same pattern as for derivatives, with finite limits in place of the order check. NaN and both
// infinities are refused, whichever limit they stand in.
TEST_P(CCalculus, IntegralChecksArgumentsInOrder) {
    const CalculusFamily& family = GetParam();
    const Handle fitted(family, family.create_fitted());
    const Handle unfitted(family, family.create_unfitted());
    const std::string not_finite = "integration limits must be finite";
    struct Case {
        const void* handle;
        bool with_output;
        double a, b;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, true, family.low, family.high, family.null_handle},
        {fitted.handle, false, family.low, family.high, "out_value must be non-null"},
        {fitted.handle, true, nan, family.high, not_finite},
        {fitted.handle, true, family.low, inf, not_finite},
        {fitted.handle, true, -inf, family.high, not_finite},
        {unfitted.handle, true, family.low, family.high, family.not_fitted},
    };
    for (const Case& c : cases) {
        double value = 42.0;
        EXPECT_EQ(family.integral(c.handle, c.a, c.b, c.with_output ? &value : nullptr), -1);
        EXPECT_EQ(read_last_error(), c.message) << family.name;
        EXPECT_EQ(value, 42.0) << "written on failure";
    }
    double out[3] = {42.0, 42.0, 42.0};
    // The NaN stands in the middle on purpose. The first limit is valid, so a batch that checked
    // each limit just before using it would have written out[0] by the time it failed.
    const double b[3] = {family.low, nan, family.high};
    const std::string null_pointers = "b_ptr and out_ptr must be non-null";
    EXPECT_EQ(family.integral_many(nullptr, family.low, b, 3, out), -1);
    EXPECT_EQ(read_last_error(), family.null_handle);
    EXPECT_EQ(family.integral_many(fitted.handle, family.low, nullptr, 3, out), -1);
    EXPECT_EQ(read_last_error(), null_pointers);
    EXPECT_EQ(family.integral_many(fitted.handle, family.low, b, 3, nullptr), -1);
    EXPECT_EQ(read_last_error(), null_pointers);
    EXPECT_EQ(family.integral_many(fitted.handle, family.low, b, 3, out), -1) << "a NaN upper limit";
    EXPECT_EQ(read_last_error(), not_finite);
    // The count of 1 leaves only the finite b[0] in play, so the error can come only from the
    // lower limit.
    EXPECT_EQ(family.integral_many(fitted.handle, inf, b, 1, out), -1) << "an infinite lower limit";
    EXPECT_EQ(read_last_error(), not_finite);
    // With a count of 0 the NaN in b is not part of the batch, and the unfitted handle is the only
    // fault.
    EXPECT_EQ(family.integral_many(unfitted.handle, family.low, b, 0, out), -1) << "unfitted fails even for none";
    EXPECT_EQ(read_last_error(), family.not_fitted);
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](double v) { return v == 42.0; }))
        << "written on failure";
}

// Single calls, then batches into separate, identical and shifted buffers:
// all the same bits, and order 0 gives eval's.
TEST_P(CCalculus, BatchesEqualSingleCallsInAnyBuffer) {
    const CalculusFamily& family = GetParam();
    const Handle fitted(family, family.create_fitted());
    const std::vector<double> queries = queries_of(family);
    const std::size_t n = queries.size();
    for (std::int32_t order = 0; order <= family.highest_order; ++order) {
        std::vector<double> single(n);
        for (std::size_t i = 0; i < n; ++i) {
            // ASSERT leaves the test at the first failure, because the later comparisons need
            // every value; the handle is still destroyed on the way out.
            ASSERT_EQ(family.derivative(fitted.handle, queries[i], order, &single[i]), 0) << read_last_error();
            if (order == 0) {
                double value;
                ASSERT_EQ(family.eval(fitted.handle, queries[i], &value), 0);
                // Bits are compared, not values: == takes 0.0 and -0.0 as equal and is never true
                // for NaN.
                EXPECT_TRUE(same_bits(single[i], value)) << family.name << " at " << queries[i];
            }
        }
        std::vector<double> separate(n);
        ASSERT_EQ(family.derivative_many(fitted.handle, queries.data(), n, order, separate.data()), 0);
        EXPECT_TRUE(same_bits(separate, single)) << family.name << " order " << order;
        // A copy, because the call overwrites its input and the queries are needed again for the
        // next order.
        std::vector<double> in_place = queries;
        ASSERT_EQ(family.derivative_many(fitted.handle, in_place.data(), n, order, in_place.data()), 0);
        EXPECT_TRUE(same_bits(in_place, single)) << family.name << " order " << order << " in place";
        // The input starts one element after the output, so result i lands on query i - 1: writing
        // the second result destroys the first query. The batch has to be done with each query by
        // then.
        std::vector<double> shifted(n + 1);
        std::copy(queries.begin(), queries.end(), shifted.begin() + 1);
        ASSERT_EQ(family.derivative_many(fitted.handle, shifted.data() + 1, n, order, shifted.data()), 0);
        // The last element still holds the last query, not a result. Without it the sizes match
        // for the comparison.
        shifted.pop_back();
        EXPECT_TRUE(same_bits(shifted, single)) << family.name << " order " << order << " shifted";
    }

    // The lower limits are both ends of the range and 2.0, a sample point inside it, so upper
    // limits fall on either side of the lower one.
    for (const double a : {family.low, sample_x[3], family.high}) {
        std::vector<double> single(n);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(family.integral(fitted.handle, a, queries[i], &single[i]), 0) << read_last_error();
            double reversed;
            ASSERT_EQ(family.integral(fitted.handle, queries[i], a, &reversed), 0);
            // Zeros need the second test: where a equals the query both integrals may be 0.0, and
            // the negated one is then -0.0, with other bits.
            EXPECT_TRUE(same_bits(reversed, -single[i]) || (reversed == 0.0 && single[i] == 0.0))
                << family.name << " from " << a << " to " << queries[i];
        }
        std::vector<double> separate(n);
        ASSERT_EQ(family.integral_many(fitted.handle, a, queries.data(), n, separate.data()), 0);
        EXPECT_TRUE(same_bits(separate, single)) << family.name << " from " << a;
        // Ascending limits must give the same bits as single calls, just as the scattered ones do.
        std::vector<double> sorted_b = queries;
        std::sort(sorted_b.begin(), sorted_b.end());
        std::vector<double> sorted_single(n);
        // The single results are computed anew because those in single follow the unsorted order.
        // This must come before the batch, which overwrites sorted_b with its results.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(family.integral(fitted.handle, a, sorted_b[i], &sorted_single[i]), 0);
        ASSERT_EQ(family.integral_many(fitted.handle, a, sorted_b.data(), n, sorted_b.data()), 0);
        EXPECT_TRUE(same_bits(sorted_b, sorted_single)) << family.name << " from " << a << ", sorted, in place";
    }
}

// Runs each test once for each row and ends its name with the family's, such as rbf, so a failure
// shows at once where it belongs.
INSTANTIATE_TEST_SUITE_P(Families, CCalculus, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<CalculusFamily>& info) { return std::string(info.param.name); });

}  // namespace
