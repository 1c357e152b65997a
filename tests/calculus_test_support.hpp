// Helpers for the derivative and integral tests of the cores: single calls
// that fail the test when the core refuses, and the batch-equals-single
// check every core promises.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace core_test
