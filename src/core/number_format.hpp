// Real numbers in message texts and reprs, written one way everywhere.
#pragma once

#include <string>

namespace tavrel {

// Shortest decimal that reads back as the same double, never in exponent
// form: 1.0 -> "1", 1e-7 -> "0.0000001", -0.0 -> "-0"; NaN -> "NaN",
// infinities -> "inf" / "-inf".
std::string format_real(double value);

// Fixed point with exactly `digits` digits after the point, from the exact
// binary value, ties to even: (0.125, 2) -> "0.12". NaN and infinities as in
// format_real.
std::string format_fixed(double value, int digits);

}  // namespace tavrel
