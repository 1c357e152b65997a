// Scaling by powers of two: exact in binary floating point as long as no
// result leaves the normal range, so a computation carried out in a scaled
// coordinate gives the same bits as the unscaled one wherever the latter
// stays in range, and a right answer where it would over- or underflow.
// Every core that rescales its data does it through these helpers.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrel {

// v * 2^e, exact unless the result leaves the normal range.
inline double times_power_of_two(double v, int e) noexcept { return std::ldexp(v, e); }

// The exponent e with 2^e <= |v| < 2^(e + 1), for a finite nonzero v. Read
// off the bits for a normal v (ilogb is a library call, and fits ask often).
inline int binary_exponent(double v) noexcept {
    const int biased = static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff);
    return biased != 0 && biased != 0x7ff ? biased - 1023 : std::ilogb(v);
}

// 2^e, exact: built from its bits in the normal range.
inline double power_of_two(int e) noexcept {
    return e >= -1022 && e <= 1023 ? std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52)
                                   : std::ldexp(1.0, e);
}

// Whether v is zero or a normal number: a quantity that is neither has lost
// digits (subnormal) or all meaning (infinite, NaN).
inline bool is_zero_or_normal(double v) noexcept {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

// v = mantissa * 2^exponent with 1/2 <= |mantissa| < 1, exact for every
// finite nonzero v, subnormals included; zero, infinities and NaN come back
// as they are, with exponent 0.
inline double split_power_of_two(double v, int& exponent) noexcept {
    exponent = 0;
    if (v == 0.0 || !std::isfinite(v)) return v;
    return std::frexp(v, &exponent);
}

// Multiplies the product mantissa * 2^exponent by a factor without letting
// it over- or underflow however many factors it takes. The factor is used as
// it is when its magnitude lies in [2^-256, 2^256], split otherwise; the
// mantissa is renormalised once it leaves [2^-512, 2^512]. So every
// multiplication rounds a normal number, and while the plain running product
// stays normal, mantissa * 2^exponent has exactly its bits.
inline void multiply_keeping_range(double& mantissa, int& exponent, double factor) noexcept {
    const double size = std::fabs(factor);
    if (!(size >= 0x1p-256 && size <= 0x1p256)) {
        int factor_exponent;
        factor = split_power_of_two(factor, factor_exponent);
        exponent += factor_exponent;
    }
    mantissa = mantissa * factor;
    const double product_size = std::fabs(mantissa);
    if (!(product_size >= 0x1p-512 && product_size <= 0x1p512)) {
        int product_exponent;
        mantissa = split_power_of_two(mantissa, product_exponent);
        exponent += product_exponent;
    }
}

}  // namespace tavrel
