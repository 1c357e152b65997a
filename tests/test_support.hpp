// Helpers shared by the core tests: bitwise comparisons that say where two
// results part, and fitting, evaluating and filling that fail the test when
// the core refuses.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace core_test
