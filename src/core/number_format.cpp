#include "number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tavrel {

namespace {

// Text for the values that have no digits; empty for finite values.
std::string_view non_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return {};
}

}  // namespace

std::string format_real(double value) {
    if (auto text = non_finite_text(value); !text.empty()) return std::string(text);

    // to_chars in scientific form gives the shortest round-trip digits; its
    // fixed form would print the exact binary value of large integers
    // (1e300 as 1000000000000000052504...), so the digits are laid out here.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    std::string result;
    if (text.front() == '-') {
        result.push_back('-');
        text.remove_prefix(1);
    }
    const std::size_t exponent_mark = text.find('e');
    std::string digits;
    for (char c : text.substr(0, exponent_mark)) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(text.substr(exponent_mark + 1)).c_str());

    // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exponent.
    const int integer_digits = exponent + 1;
    if (integer_digits <= 0) {
        result.append("0.");
        result.append(static_cast<std::size_t>(-integer_digits), '0');
        result.append(digits);
    } else if (static_cast<std::size_t>(integer_digits) >= digits.size()) {
        result.append(digits);
        result.append(static_cast<std::size_t>(integer_digits) - digits.size(), '0');
    } else {
        result.append(digits, 0, static_cast<std::size_t>(integer_digits));
        result.push_back('.');
        result.append(digits, static_cast<std::size_t>(integer_digits));
    }
    return result;
}

std::string format_fixed(double value, int digits) {
    if (auto text = non_finite_text(value); !text.empty()) return std::string(text);

    // The exact value of a double has at most 309 integer digits; the
    // fractional part is padded or rounded to `digits`.
    std::string result(320 + static_cast<std::size_t>(digits), '\0');
    auto [end, ec] = std::to_chars(result.data(), result.data() + result.size(), value,
                                   std::chars_format::fixed, digits);
    result.resize(static_cast<std::size_t>(end - result.data()));
    return result;
}

}  // namespace tavrel
