// What the C families report against what the cores hold, bit for bit: the
// Python classes hand out the cores' arrays unchanged, so equal bits here
// mean a C caller reads what Python reads. In particular the Chebyshev
// nodes: y sampled at them fits exactly what fit_function fits. This binary
// links the cores beside libtavrel.so (whose own copy of them is hidden) to
// have the reference at hand. A report joins by adding one row.
#include "c_test_support.hpp"

#include <cmath>
#include <span>

#include "core/chebyshev_core.hpp"
#include "core/hermite_core.hpp"
#include "core/least_squares_core.hpp"
#include "core/newton_core.hpp"
#include "core/rbf_core.hpp"

namespace {

using c_test::bits;
using c_test::Owned;

std::vector<double> copy(std::span<const double> values) { return {values.begin(), values.end()}; }

// The array a C report copies out, by count and copy, on a handle owned here.
template <typename T>
std::vector<double> through_c(T* handle, std::size_t (*count)(const T*),
                              std::int32_t (*copy_out)(const T*, double*, std::size_t)) {
    std::vector<double> values(count(handle));
    EXPECT_EQ(copy_out(handle, values.data(), values.size()), 0);
    return values;
}

// Samples away from the easy values, so that any other arithmetic shows.
const std::vector<double> x = {0.3, 2.9, 1.1, 4.7, 3.3, 0.9};
const std::vector<double> y = {1.7, -0.4, 2.2, 0.6, -1.3, 3.1};
const std::vector<double> dy = {0.5, -2.0, 1.25, 0.1, 3.0, -0.7};

struct Row {
    const char* name;
    std::function<std::vector<double>()> c;     // through libtavrel.so
    std::function<std::vector<double>()> core;  // through the core, as Python reads it
};

// Chebyshev nodes on intervals where rounding differs from the textbook
// formula, and coefficients of data sampled at those nodes.
Row chebyshev_row(const char* name, std::size_t n, double x_min, double x_max, bool coefficients) {
    const auto samples = [](std::span<const double> nodes) {
        std::vector<double> values;
        for (double node : nodes) values.push_back(std::sin(node) + node * node / 7);
        return values;
    };
    return {name,
            [=] {
                Owned<tavrel_chebyshev, tavrel_chebyshev_destroy> handle(
                    tavrel_chebyshev_create(n, x_min, x_max, true));
                const std::vector<double> nodes =
                    through_c(handle.get(), tavrel_chebyshev_count, tavrel_chebyshev_nodes);
                if (!coefficients) return nodes;
                const std::vector<double> values = samples(nodes);
                EXPECT_EQ(tavrel_chebyshev_fit(handle.get(), values.data(), values.size()), 0);
                return through_c(handle.get(), tavrel_chebyshev_count, tavrel_chebyshev_coefficients);
            },
            [=] {
                tavrel::ChebyshevCore core = tavrel::ChebyshevCore::create(n, x_min, x_max, true).value();
                if (!coefficients) return copy(core.nodes());
                EXPECT_TRUE(core.fit(samples(core.nodes())).ok());
                return copy(core.coefficients());
            }};
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        chebyshev_row("chebyshev nodes, 16 on [-1, 1]", 16, -1.0, 1.0, false),
        chebyshev_row("chebyshev nodes, 37 on [0.1, 9.7]", 37, 0.1, 9.7, false),
        chebyshev_row("chebyshev nodes, 1 on [-3, 5]", 1, -3.0, 5.0, false),
        chebyshev_row("chebyshev coefficients, 16 on [-2.5, 4]", 16, -2.5, 4.0, true),
        {"newton coefficients",
         [] {
             Owned<tavrel_newton, tavrel_newton_destroy> handle(tavrel_newton_create());
             EXPECT_EQ(tavrel_newton_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
             return through_c(handle.get(), tavrel_newton_count, tavrel_newton_coefficients);
         },
         [] {
             tavrel::NewtonCore core;
             EXPECT_TRUE(core.fit(x, y).ok());
             return copy(core.coefficients());
         }},
        {"hermite coefficients",
         [] {
             Owned<tavrel_hermite, tavrel_hermite_destroy> handle(tavrel_hermite_create());
             EXPECT_EQ(tavrel_hermite_fit(handle.get(), x.data(), x.size(), y.data(), y.size(), dy.data(), dy.size()),
                       0);
             return through_c(handle.get(), tavrel_hermite_count, tavrel_hermite_coefficients);
         },
         [] {
             tavrel::HermiteCore core;
             EXPECT_TRUE(core.fit(x, y, dy).ok());
             return copy(core.coefficients());
         }},
        {"least squares coefficients and R², degree 3",
         [] {
             Owned<tavrel_least_squares, tavrel_least_squares_destroy> handle(tavrel_least_squares_create(3));
             EXPECT_EQ(tavrel_least_squares_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
             std::vector<double> reported =
                 through_c(handle.get(), tavrel_least_squares_count, tavrel_least_squares_coefficients);
             double r_squared = 0;
             EXPECT_EQ(tavrel_least_squares_r_squared(handle.get(), &r_squared), 0);
             reported.push_back(r_squared);
             return reported;
         },
         [] {
             tavrel::LeastSquaresCore core(3);
             EXPECT_TRUE(core.fit(x, y).ok());
             std::vector<double> reported = copy(core.coefficients());
             reported.push_back(core.r_squared().value());
             return reported;
         }},
        {"rbf weights, multiquadric",
         [] {
             Owned<tavrel_rbf, tavrel_rbf_destroy> handle(tavrel_rbf_create(1, 0.8));
             EXPECT_EQ(tavrel_rbf_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
             return through_c(handle.get(), tavrel_rbf_count, tavrel_rbf_weights);
         },
         [] {
             tavrel::RBFCore core = tavrel::RBFCore::create(tavrel::RBFKernel::multiquadric, 0.8).value();
             EXPECT_TRUE(core.fit(x, y).ok());
             return copy(core.weights());
         }},
    };
    return table;
}

class CReports : public testing::TestWithParam<std::size_t> {};

TEST_P(CReports, EqualTheCoreToTheBit) {
    const Row& row = rows()[GetParam()];
    SCOPED_TRACE(row.name);
    const std::vector<double> reported = row.c();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(bits(reported), bits(row.core()));
}

INSTANTIATE_TEST_SUITE_P(EveryReport, CReports, testing::Range<std::size_t>(0, rows().size()));

}  // namespace
