// Helpers for the derivative and integral tests of the cores: single calls
// that fail the test when the core refuses, and the batch-equals-single
// check every core promises.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace core_test {

template <typename Core>
double derivative(const Core& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

template <typename Core>
double integral(const Core& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

// The refusal's text of a single call, or "succeeded".
template <typename Core>
std::string derivative_error(const Core& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    return result.ok() ? "succeeded" : result.error();
}
template <typename Core>
std::string integral_error(const Core& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    return result.ok() ? "succeeded" : result.error();
}

// The batches of derivatives (each order) and of integrals from each a give
// each query the bits of its single call.
template <typename Core>
void expect_batches_match_single_calls(const Core& core, const std::vector<double>& queries,
                                       const std::vector<std::size_t>& orders,
                                       const std::vector<double>& lower_limits) {
    for (const std::size_t order : orders) {
        std::vector<double> out(queries.size(), -12345.0), expected;
        ASSERT_TRUE(core.fill_derivative_many(queries, order, out).ok()) << "order " << order;
        for (const double t : queries) expected.push_back(derivative(core, t, order));
        EXPECT_TRUE(same_values(out, expected)) << "order " << order;
    }
    for (const double a : lower_limits) {
        std::vector<double> out(queries.size(), -12345.0), expected;
        ASSERT_TRUE(core.fill_integral_many(a, queries, out).ok()) << "from " << a;
        for (const double b : queries) expected.push_back(integral(core, a, b));
        EXPECT_TRUE(same_bits(out, expected)) << "from " << a;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            EXPECT_TRUE(same_bits(integral(core, queries[i], a), -expected[i]) || queries[i] == a) << "reversed";
        }
    }
}

// A derivative and its expected value, and the driver that checks a table of
// them; order 0 is checked against the value at every query of the table.
struct DerivativeCase {
    double t;
    std::size_t order;
    double expected;
};

template <typename Core>
void expect_derivative_cases(const Core& core, const std::vector<DerivativeCase>& rows) {
    for (const auto& row : rows) {
        EXPECT_TRUE(same_value(derivative(core, row.t, row.order), row.expected)) << row.t << " order " << row.order;
        EXPECT_TRUE(same_value(derivative(core, row.t, 0), eval(core, row.t))) << row.t;
    }
}

// expect_batches_match_single_calls over the queries as given, ascending and
// descending: for the piecewise cores these take the segment locator's three
// paths (scattered blocks, the sorted walk's runs and blocks, and blocks
// again).
template <typename Core>
void expect_batches_in_every_order_match_single_calls(const Core& core, std::vector<double> queries,
                                                      const std::vector<std::size_t>& orders,
                                                      const std::vector<double>& lower_limits) {
    expect_batches_match_single_calls(core, queries, orders, lower_limits);
    std::sort(queries.begin(), queries.end());
    expect_batches_match_single_calls(core, queries, orders, lower_limits);
    std::reverse(queries.begin(), queries.end());
    expect_batches_match_single_calls(core, queries, orders, lower_limits);
}

// The refusals of the calculus calls: unfitted (with the core's own text),
// limits that are not finite, outputs of the wrong length; none writes.
template <typename Core>
void expect_calculus_refusals(const Core& unfitted, const Core& core, const std::string& not_fitted) {
    const std::vector<double> bs{1, 2};
    std::vector<double> out{-7, -7};
    std::vector<double> short_out{-7};
    EXPECT_EQ(derivative_error(unfitted, 1, 1), not_fitted);
    EXPECT_EQ(integral_error(unfitted, 0, 1), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(bs, 1, out).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_integral_many(0, bs, out).error(), not_fitted);
    const std::string not_finite = "integration limits must be finite";
    EXPECT_EQ(integral_error(core, nan, 1), not_finite);
    EXPECT_EQ(integral_error(core, 0, inf), not_finite);
    EXPECT_EQ(core.fill_integral_many(-inf, bs, out).error(), not_finite);
    EXPECT_EQ(core.fill_integral_many(0, std::vector<double>{1, nan}, out).error(), not_finite);
    EXPECT_FALSE(core.fill_integral_many(0, bs, short_out).ok());
    EXPECT_FALSE(core.fill_derivative_many(bs, 1, short_out).ok());
    EXPECT_EQ(out, (std::vector<double>{-7, -7}));
    EXPECT_EQ(short_out, std::vector<double>{-7});
}

}  // namespace core_test
