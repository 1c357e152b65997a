// The derivative and integral functions of a C family, driven together:
// batches give the single calls' bits, also in place and shifted by one.
#pragma once

#include "c_test_support.hpp"

#include <cstdint>
#include <vector>

namespace c_test {

// Holds one C family's four calculus functions as plain pointers, so the same two checks run for
// whichever handle type fills the table. One check compares single calls with known values; the
// other takes the single calls as the reference and asks the batched ones for identical bits. Both
// need a handle that can already answer, because a non-zero status stops the check.
template <typename Handle>
struct CalculusFamily {
    int32_t (*derivative)(const Handle*, double, int32_t, double*);
    int32_t (*derivative_many)(const Handle*, const double*, size_t, int32_t, double*);
    int32_t (*integral)(const Handle*, double, double, double*);
    // One lower limit is shared by the whole batch; the array holds the upper limits.
    int32_t (*integral_many)(const Handle*, double, const double*, size_t, double*);
};

struct KnownDerivative {
    double x;
    int32_t order;
    double expected;
};
struct KnownIntegral {
    double a, b, expected;
};

// Each answer within tolerance * max(1, |expected|).
template <typename Handle>
void expect_known_answers(const CalculusFamily<Handle>& family, const Handle* handle,
                          const std::vector<KnownDerivative>& derivatives, const std::vector<KnownIntegral>& integrals,
                          double tolerance) {
    for (const KnownDerivative& known : derivatives) {
        double value = -1.0;
        ASSERT_EQ(family.derivative(handle, known.x, known.order, &value), 0);
        // The tolerance is relative above 1 and absolute below it: at 1e-12, an expected 9 allows
        // 9e-12, and an expected 0 still allows 1e-12.
        EXPECT_NEAR(value, known.expected, tolerance * std::fmax(1.0, std::fabs(known.expected)))
            << "order " << known.order << " at " << known.x;
    }
    for (const KnownIntegral& known : integrals) {
        double value = -1.0;
        ASSERT_EQ(family.integral(handle, known.a, known.b, &value), 0);
        EXPECT_NEAR(value, known.expected, tolerance * std::fmax(1.0, std::fabs(known.expected)))
            << "from " << known.a << " to " << known.b;
    }
}

template <typename Handle>
void expect_batches_match_single_calls(const CalculusFamily<Handle>& family, const Handle* handle,
                                       const std::vector<double>& queries, const std::vector<int32_t>& orders,
                                       double a) {
    const std::size_t n = queries.size();
    // Each batch three ways: into its own buffer, in place, and from a buffer
    // one place ahead of its output.
    const auto check = [&](const std::vector<double>& expected, const auto& many) {
        std::vector<double> out(n, -1.0);
        // A failed ASSERT here leaves only the lambda, so the remaining orders and the integrals
        // still run.
        ASSERT_EQ(many(queries.data(), out.data()), 0);
        EXPECT_TRUE(same_bits(out, expected));
        std::vector<double> in_place = queries;
        ASSERT_EQ(many(in_place.data(), in_place.data()), 0);
        EXPECT_TRUE(same_bits(in_place, expected));
        std::vector<double> shifted(n + 1, 0.0);
        std::copy(queries.begin(), queries.end(), shifted.begin() + 1);
        // Result i lands in the slot of query i - 1, so a batch that returned to an earlier query
        // after writing would read a result instead.
        ASSERT_EQ(many(shifted.data() + 1, shifted.data()), 0);
        EXPECT_TRUE(same_bits(std::vector<double>(shifted.begin(), shifted.begin() + n), expected));
    };
    for (const int32_t order : orders) {
        std::vector<double> expected(n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(family.derivative(handle, queries[i], order, &expected[i]), 0);
        check(expected,
              [&](const double* xs, double* out) { return family.derivative_many(handle, xs, n, order, out); });
    }
    std::vector<double> expected(n);
    // Each query now serves as an upper limit, with a as the fixed lower one.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(family.integral(handle, a, queries[i], &expected[i]), 0);
    check(expected, [&](const double* bs, double* out) { return family.integral_many(handle, a, bs, n, out); });
}

}  // namespace c_test
