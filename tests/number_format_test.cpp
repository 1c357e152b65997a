// format_real and format_fixed: the one way real numbers are written in
// messages, so the texts must be exact, never in exponent form.
#include "core/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using tavrel::format_fixed;
using tavrel::format_real;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct RealCase {
    double value;
    std::string text;
};

TEST(FormatReal, KnownValues) {
    const std::vector<RealCase> cases = {
        {1.0, "1"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-7, "0.0000001"},
        {1.5e-5, "0.000015"},
        {1e-17, "0.00000000000000001"},
        {0.0, "0"},
        {-0.0, "-0"},
        {nan, "NaN"},
        {-nan, "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
        // Shortest digits, then zeros: not the exact binary value ...78.
        {123456789012345678.0, "123456789012345680"},
        {100.0, "100"},
        {1234.5678, "1234.5678"},
        {-0.001, "-0.001"},
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(format_real(c.value), c.text) << "value " << c.value;
    }
}

TEST(FormatReal, ExtremeMagnitudesAreWrittenOut) {
    EXPECT_EQ(format_real(1e300), "1" + std::string(300, '0'));
    EXPECT_EQ(format_real(-1e300), "-1" + std::string(300, '0'));
    // The smallest subnormal.
    EXPECT_EQ(format_real(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(format_real(-5e-324), "-0." + std::string(323, '0') + "5");
    const std::string largest = format_real(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
    EXPECT_EQ(largest.find_first_not_of('0', 17), std::string::npos);
}

// The significant digits of a plain decimal text: no sign, no point, no
// leading or trailing zeros.
std::string significant_digits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "";
    const auto last = digits.find_last_not_of('0');
    return digits.substr(first, last - first + 1);
}

// The shortest digits that read back as v, found by trying each precision of
// the C library's correctly rounded %e.
std::string shortest_digits_by_printf(double v) {
    char buffer[64];
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    std::string text(buffer);
    return significant_digits(text.substr(0, text.find('e')));
}

std::vector<double> random_finite_doubles() {
    std::mt19937_64 rng(20240611);
    std::vector<double> values;
    // Every exponent and bit pattern ...
    while (values.size() < 20000) {
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    // ... and the short decimals that messages usually carry.
    std::uniform_int_distribution<int> mantissa(-999999, 999999);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 5000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    return values;
}

TEST(FormatReal, RandomValuesReadBackBitwiseWithShortestDigits) {
    for (double v : random_finite_doubles()) {
        const std::string text = format_real(v);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        char* end = nullptr;
        const double back = std::strtod(text.c_str(), &end);
        ASSERT_EQ(*end, '\0') << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;
        ASSERT_EQ(text.front() == '-', std::signbit(v)) << text;
        if (v != 0.0) {
            ASSERT_EQ(significant_digits(text), shortest_digits_by_printf(v)) << text;
        }
    }
}

struct FixedCase {
    double value;
    int digits;
    std::string text;
};

TEST(FormatFixed, KnownValues) {
    const std::vector<FixedCase> cases = {
        // Exact ties go to the even digit.
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {0.5, 0, "0"},
        // 1.005 is stored slightly below, so it is no tie.
        {1.005, 2, "1.00"},
        {0.0, 2, "0.00"},
        {-0.0, 2, "-0.00"},
        {2.0, 2, "2.00"},
        {2.0, 0, "2"},
        // Digits of the exact binary value, not of the shortest decimal.
        {0.1, 30, "0.100000000000000005551115123126"},
        {nan, 2, "NaN"},
        {-nan, 2, "NaN"},
        {inf, 2, "inf"},
        {-inf, 0, "-inf"},
    };
    for (const FixedCase& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.digits), c.text) << "value " << c.value << ", digits " << c.digits;
    }
}

TEST(FormatFixed, ExtremeMagnitudes) {
    char expected[400];
    const double largest = std::numeric_limits<double>::max();
    std::snprintf(expected, sizeof expected, "%.3f", -largest);
    EXPECT_EQ(format_fixed(-largest, 3), expected);
    EXPECT_EQ(format_fixed(5e-324, 2), "0.00");
    EXPECT_EQ(format_fixed(-5e-324, 2), "-0.00");
}

// glibc's printf writes the exact binary value rounded half to even, which is
// the rule here; dyadic values supply many exact ties.
TEST(FormatFixed, AgreesWithPrintfOnRandomValues) {
    std::mt19937_64 rng(77);
    std::vector<double> values;
    std::uniform_int_distribution<std::int64_t> numerator(-(std::int64_t{1} << 20), std::int64_t{1} << 20);
    std::uniform_int_distribution<int> shift(0, 12);
    for (int i = 0; i < 4000; ++i) values.push_back(std::ldexp(static_cast<double>(numerator(rng)), -shift(rng)));
    std::uniform_real_distribution<double> exponent(-8.0, 20.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 4000; ++i) values.push_back(unit(rng) * std::pow(10.0, exponent(rng)));

    std::uniform_int_distribution<int> digit_count(0, 20);
    char expected[512];
    for (double v : values) {
        const int digits = digit_count(rng);
        std::snprintf(expected, sizeof expected, "%.*f", digits, v);
        ASSERT_EQ(format_fixed(v, digits), expected) << "digits " << digits;
    }
}

}  // namespace
