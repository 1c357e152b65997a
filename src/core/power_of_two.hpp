// Scaling by powers of two: exact in binary floating point as long as no
// result leaves the normal range, so a computation carried out in a scaled
// coordinate gives the same bits as the unscaled one wherever the latter
// stays in range, and a right answer where it would over- or underflow.
// Every core that rescales its data does it through these helpers.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// ---- Fits in a scaled coordinate ------------------------------------------
//
// A fit that would over- or underflow in the caller's coordinates is computed
// in x' = x * 2^-x_exponent, y' = y * 2^-y_exponent instead; its result is
// then exact in the scaled coordinate and each evaluation maps back with two
// more exact scalings. Data whose plain arithmetic stays in range is fitted
// as it stands, with no scaling at all.

// Told when no power of two brings a fit into range.
inline constexpr const char* out_of_scale_range =
    "x spacings and y values span too wide a range to be represented in one scale";

// (a - b) * factor for a power-of-two factor: the difference rounded once,
// as in the plain coordinate, then scaled exactly. Only where the difference
// itself overflows are the operands scaled first.
inline double scaled_difference(double a, double b, double factor) noexcept {
    const double difference = a - b;
    if (std::isfinite(difference)) return difference * factor;
    return a * factor - b * factor;
}

// scaled_difference where `scaled`, else the plain a - b: for loops that
// instantiate the plain coordinate without the scaling's cost.
template <bool scaled>
inline double difference_in(double a, double b, double factor) noexcept {
    if constexpr (scaled) {
        return scaled_difference(a, b, factor);
    } else {
        return a - b;
    }
}

struct FitScale {
    int x_exponent = 0;
    int y_exponent = 0;

    bool is_identity() const noexcept { return x_exponent == 0 && y_exponent == 0; }
    // x' = x * x_factor(), y' = y * y_factor(); a value found in the scaled
    // coordinate is value * value_factor() in the caller's.
    double x_factor() const noexcept { return power_of_two(-x_exponent); }
    double y_factor() const noexcept { return power_of_two(-y_exponent); }
    double value_factor() const noexcept { return power_of_two(y_exponent); }
};

// The scale that centres the binary exponents of the smallest and largest
// x gap (finite, > 0) on 1 and puts the largest |y| (finite; 0 leaves y
// alone) in [1, 2). The exponents stay within the normal range, so that every
// factor is a normal double.
FitScale centred_scale(double smallest_gap, double largest_gap, double largest_value) noexcept;

// The smallest and largest distance between two of the values (an overflowed
// distance counts as infinite). Pairwise is O(n^2), for fits that cost as
// much; the piecewise fits take their neighbours' gaps, in a pass of its own
// only when they need them.
struct GapRange {
    double smallest = HUGE_VAL;
    double largest = 0.0;

    void include(double gap) noexcept {
        smallest = gap < smallest ? gap : smallest;
        largest = gap > largest ? gap : largest;
    }

    // Whether gaps keep within 2^64 of each other: then centring them on 1
    // leaves every power up to the cubes far inside the range.
    bool narrow() const noexcept { return largest <= 0x1p64 * smallest; }
};
GapRange pairwise_gap_range(std::span<const double> x) noexcept;
// The same over the gaps between neighbours, x[i] - x[i - 1].
GapRange neighbour_gap_range(std::span<const double> x) noexcept;

// A coefficient of x-order `order` (dimension y / x^order) found in the
// scaled coordinate, in the caller's: rounded to 0 or infinity where it
// leaves the range there.
double scaled_coefficient(double scaled, const FitScale& scale, std::size_t order) noexcept;

// An integral (dimension y x) found in the scaled coordinate, times
// 2^extra_exponent, in the caller's: rounded to 0 or infinity where it leaves
// the range there.
inline double scaled_integral(double scaled, const FitScale& scale, int extra_exponent = 0) noexcept {
    return times_power_of_two(scaled, scale.y_exponent + scale.x_exponent + extra_exponent);
}

// What a fit's loop gathers to judge afterwards whether its plain arithmetic
// kept its digits, at the cost of a comparison and an or per quantity (flags,
// not a running min or sum, so that no chain of dependent operations is
// added to the fit's own): whether a quantity that could underflow fell below
// the normal range (a zero counts: it may be one), and whether a quantity
// that an overflow reaches is infinite or NaN.
struct RangeWatch {
    bool below_range = false;
    bool not_finite = false;

    void watch_small(double v) noexcept { below_range |= std::fabs(v) < 0x1p-1022; }
    // Not <=, so that NaN counts.
    void watch_large(double v) noexcept { not_finite |= !(std::fabs(v) <= 0x1.fffffffffffffp1023); }
    bool overflowed() const noexcept { return not_finite; }
    bool kept() const noexcept { return !below_range && !not_finite; }
};

// Whether quantities of dimension y / x^k, k = 1 ... max_order, that fell
// below the normal range in the plain coordinate are negligible there: below
// 2^-1022, times the k-th power of the largest gap, they stay under 2^-60 of
// the largest |y|. Both finite; 0 for largest_value means no values at all.
bool underflow_negligible(double largest_gap, double largest_value, int max_order) noexcept;

// After a piecewise fit's plain pass that did not keep its digits: the
// scale to fit again in (gaps of x centred on 1, y below 2), or nothing when
// the plain fit stands: data not finite (IEEE arithmetic decides), or only
// quantities of x-order up to max_order lost below the range, negligibly.
std::optional<FitScale> piecewise_rescue_scale(const RangeWatch& watch, std::span<const double> x,
                                               std::span<const double> y, int max_order) noexcept;

// The largest |v| over values, NaN if any value is not finite.
double largest_magnitude(std::span<const double> values) noexcept;

// ---- Derivatives of polynomial forms ---------------------------------------

// A factor mantissa * 2^exponent that may lie far outside the range (k! for
// k > 170, the powers of a fit's scale), applied to a value with a single
// rounding wherever the product is a normal number: the factor itself when
// it is one, else by the value's own mantissa and exponent.
struct WideFactor {
    double mantissa = 0.5;  // in [1/2, 1)
    int exponent = 1;
    double value = 1.0;     // mantissa * 2^exponent where that is normal, else 0

    double apply(double v) const noexcept {
        if (value != 0.0) return v * value;
        int v_exponent;
        const double v_mantissa = split_power_of_two(v, v_exponent);
        const long long total = static_cast<long long>(v_exponent) + exponent;
        return times_power_of_two(v_mantissa * mantissa, static_cast<int>(std::clamp<long long>(total, -2200, 2200)));
    }
};

// order! * 2^(y_exponent - order * x_exponent): what turns the order-th
// Taylor coefficient of a polynomial fitted in the scaled coordinate into
// the order-th derivative in the caller's. order! is exact up to 22! and
// rounded once per further factor, so at most (order - 22) half-ulps off
// beyond; O(order), for callers whose own work is at least that.
WideFactor derivative_factor(std::size_t order, const FitScale& scale) noexcept;

}  // namespace tavrel
