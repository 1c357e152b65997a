// Helpers shared by the core tests: bitwise comparisons that say where two
// results part, and fitting, evaluating and filling that fail the test when
// the core refuses.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace core_test {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline const std::string not_fitted_xy = "Interpolator not fitted. Call fit(x, y) first.";

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

inline testing::AssertionResult same_bits(double a, double b) {
    if (bits(a) == bits(b)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << a << " vs " << b;
}

inline testing::AssertionResult same_bits(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return testing::AssertionFailure() << "sizes " << a.size() << " vs " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (bits(a[i]) != bits(b[i])) {
            return testing::AssertionFailure() << "at " << i << ": " << std::hexfloat << a[i] << " vs " << b[i];
        }
    }
    return testing::AssertionSuccess();
}

// Bitwise equal, or both NaN: for comparisons where a NaN's payload is not
// part of the contract (a reference computed here, or a commutative product
// whose operands the compiler may order either way).
inline testing::AssertionResult same_value(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return testing::AssertionSuccess();
    return same_bits(a, b);
}

inline testing::AssertionResult same_values(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return testing::AssertionFailure() << "sizes " << a.size() << " vs " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) {
            return testing::AssertionFailure() << "at " << i << ": " << std::hexfloat << a[i] << " vs " << b[i];
        }
    }
    return testing::AssertionSuccess();
}

// A core fitted to the data (its fit's arguments, in order); a refused fit
// fails the test.
template <typename Core, typename... Data>
Core fitted_core(Core core, Data&&... data) {
    const auto status = core.fit(std::forward<Data>(data)...);
    EXPECT_TRUE(status.ok()) << status.error();
    return core;
}

// evaluate_single's value; a refusal fails the test and gives NaN.
template <typename Core>
double eval(const Core& core, double t) {
    const auto result = core.evaluate_single(t);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

// fill_many into a buffer first set to `unwritten`; a refusal fails the test.
template <typename Core>
std::vector<double> fill(const Core& core, const std::vector<double>& xs, double unwritten = -12345.0) {
    std::vector<double> out(xs.size(), unwritten);
    const auto status = core.fill_many(xs, out);
    EXPECT_TRUE(status.ok()) << status.error();
    return out;
}

// derivative_single's value; a refusal fails the test and gives NaN.
template <typename Core>
double derive(const Core& core, double t, std::size_t order) {
    const auto result = core.derivative_single(t, order);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
}

// integral_single's value; a refusal fails the test and gives NaN.
template <typename Core>
double integrate(const Core& core, double a, double b) {
    const auto result = core.integral_single(a, b);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : nan;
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
        EXPECT_TRUE(same_value(derive(core, row.t, row.order), row.expected)) << row.t << " order " << row.order;
        EXPECT_TRUE(same_value(derive(core, row.t, 0), eval(core, row.t))) << row.t;
    }
}

// Every derivative order and integral batch path against the single calls,
// bit for bit: the queries as given, ascending (the sorted walk, runs and
// blocks) and descending (scattered blocks), for derivatives of the given
// orders and integrals from each lower limit.
template <typename Core>
void expect_calculus_batches_equal_single_calls(const Core& core, const std::vector<double>& queries,
                                                const std::vector<std::size_t>& orders,
                                                const std::vector<double>& lower_limits) {
    std::vector<double> ascending;
    for (double q : queries) {
        if (!std::isnan(q)) ascending.push_back(q);
    }
    std::sort(ascending.begin(), ascending.end());
    const std::vector<std::vector<double>> batches{queries, ascending, {ascending.rbegin(), ascending.rend()}};
    for (const auto& batch : batches) {
        std::vector<double> out(batch.size());
        for (std::size_t order : orders) {
            const auto status = core.fill_derivative_many(batch, order, out);
            ASSERT_TRUE(status.ok()) << status.error();
            for (std::size_t i = 0; i < batch.size(); ++i) {
                ASSERT_TRUE(same_value(out[i], derive(core, batch[i], order)))
                    << "order " << order << " at " << std::hexfloat << batch[i];
            }
        }
        for (double a : lower_limits) {
            std::vector<double> finite;
            for (double b : batch) {
                if (std::isfinite(b)) finite.push_back(b);
            }
            out.resize(finite.size());
            const auto status = core.fill_integral_many(a, finite, out);
            ASSERT_TRUE(status.ok()) << status.error();
            for (std::size_t i = 0; i < finite.size(); ++i) {
                ASSERT_TRUE(same_bits(out[i], integrate(core, a, finite[i])))
                    << "from " << std::hexfloat << a << " to " << finite[i];
            }
        }
    }
}

// The refusals of the calculus calls: unfitted (with the core's own text),
// limits that are not finite, outputs of the wrong length; none writes.
template <typename Core>
void expect_calculus_refusals(const Core& unfitted, const Core& core, const std::string& not_fitted) {
    const std::vector<double> bs{1, 2};
    std::vector<double> out{-7, -7};
    std::vector<double> short_out{-7};
    EXPECT_EQ(unfitted.derivative_single(1, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.integral_single(0, 1).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_derivative_many(bs, 1, out).error(), not_fitted);
    EXPECT_EQ(unfitted.fill_integral_many(0, bs, out).error(), not_fitted);
    const std::string not_finite = "integration limits must be finite";
    EXPECT_EQ(core.integral_single(nan, 1).error(), not_finite);
    EXPECT_EQ(core.integral_single(0, inf).error(), not_finite);
    EXPECT_EQ(core.fill_integral_many(-inf, bs, out).error(), not_finite);
    EXPECT_EQ(core.fill_integral_many(0, std::vector<double>{1, nan}, out).error(), not_finite);
    EXPECT_FALSE(core.fill_integral_many(0, bs, short_out).ok());
    EXPECT_FALSE(core.fill_derivative_many(bs, 1, short_out).ok());
    EXPECT_EQ(out, (std::vector<double>{-7, -7}));
    EXPECT_EQ(short_out, std::vector<double>{-7});
}

}  // namespace core_test
