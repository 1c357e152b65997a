// Scaling by powers of two: exact in binary floating point as long as no
// result leaves the normal range, so a computation carried out in a scaled
// coordinate gives the same bits as the unscaled one wherever the latter
// stays in range, and a right answer where it would over- or underflow.
// Every core that rescales its data does it through these helpers.
#pragma once

#include <cmath>

namespace tavrel {

// v * 2^e, exact unless the result leaves the normal range.
inline double times_power_of_two(double v, int e) noexcept { return std::ldexp(v, e); }

// The exponent e with 2^e <= |v| < 2^(e + 1), for a finite nonzero v.
inline int binary_exponent(double v) noexcept { return std::ilogb(v); }

// Whether v is zero or a normal number: a quantity that is neither has lost
// digits (subnormal) or all meaning (infinite, NaN).
inline bool is_zero_or_normal(double v) noexcept {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

}  // namespace tavrel
