// Unicode text helpers for parameters given as names (kernel names): trimming
// and lower-casing of UTF-8 text, without a locale.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// text without leading and trailing Unicode White_Space characters. Bytes
// that do not decode as UTF-8 are kept as they are.
std::string_view trim_unicode_white_space(std::string_view text) noexcept;

// The full Unicode lower-case mapping of UTF-8 text, code point by code point
// (U+0130 becomes "i" + U+0307; capital sigma always becomes U+03C3, the
// final-sigma context is not looked at). Bytes that do not decode as UTF-8
// are copied unchanged.
std::string to_unicode_lower(std::string_view text);

}  // namespace tavrel
