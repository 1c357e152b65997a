#include "power_of_two.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {

namespace {

// Exponents whose power of two and its reciprocal are both normal.
int clamped_exponent(int e) noexcept { return std::clamp(e, -1022, 1022); }

}  // namespace

FitScale centred_scale(double smallest_gap, double largest_gap, double largest_value) noexcept {
    FitScale scale;
    // Halfway between the two extremes, so that neither the widest gap nor
    // the narrowest (nor their powers in a divided-difference table) is
    // pushed out of range first.
    const int low = binary_exponent(smallest_gap);
    const int high = binary_exponent(largest_gap);
    scale.x_exponent = clamped_exponent(low + (high - low) / 2);
    if (largest_value != 0.0) scale.y_exponent = clamped_exponent(binary_exponent(largest_value));
    return scale;
}

bool underflow_negligible(double largest_gap, double largest_value, int max_order) noexcept {
    if (largest_value == 0.0) return true;
    // The bound is linear in k: its extremes are at k = 1 and k = max_order.
    const int gap_exponent = binary_exponent(largest_gap) + 1;
    const int limit = binary_exponent(largest_value) - 60 + 1022;
    return gap_exponent < limit && max_order * gap_exponent < limit;
}

double largest_magnitude(std::span<const double> values) noexcept {
    double largest = 0.0;
    for (double v : values) {
        if (!std::isfinite(v)) return std::numeric_limits<double>::quiet_NaN();
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

GapRange pairwise_gap_range(std::span<const double> x) noexcept {
    GapRange range;
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t j = i + 1; j < x.size(); ++j) range.include(std::fabs(x[j] - x[i]));
    }
    return range;
}

GapRange neighbour_gap_range(std::span<const double> x) noexcept {
    GapRange range;
    const std::size_t n = x.size();
    std::size_t i = 1;
#if defined(__SSE2__)
    // Two gaps per register, four registers side by side so that the min
    // and max chains do not set the pace: minpd and maxpd are the
    // comparisons of GapRange::include, lane by lane, so the result is the
    // same in any grouping.
    if (n >= 9) {
        __m128d smallest[4], largest[4];
        for (int r = 0; r < 4; ++r) {
            smallest[r] = _mm_set1_pd(range.smallest);
            largest[r] = _mm_set1_pd(range.largest);
        }
        for (; i + 8 <= n; i += 8) {
            for (int r = 0; r < 4; ++r) {
                const double* at = x.data() + i + 2 * r;
                const __m128d gap = _mm_sub_pd(_mm_loadu_pd(at), _mm_loadu_pd(at - 1));
                smallest[r] = _mm_min_pd(gap, smallest[r]);
                largest[r] = _mm_max_pd(gap, largest[r]);
            }
        }
        alignas(16) double lanes[16];
        for (int r = 0; r < 4; ++r) {
            _mm_store_pd(lanes + 4 * r, smallest[r]);
            _mm_store_pd(lanes + 4 * r + 2, largest[r]);
        }
        for (const double lane : lanes) range.include(lane);
    }
#endif
    for (; i < n; ++i) range.include(x[i] - x[i - 1]);
    return range;
}

std::optional<FitScale> piecewise_rescue_scale(const RangeWatch& watch, std::span<const double> x,
                                               std::span<const double> y, int max_order) noexcept {
    const GapRange gaps = neighbour_gap_range(x);
    const double largest_y = largest_magnitude(y);
    if (!std::isfinite(largest_y) || !std::isfinite(gaps.largest)) return std::nullopt;
    if (!watch.overflowed() && underflow_negligible(gaps.largest, largest_y, max_order)) return std::nullopt;
    return centred_scale(gaps.smallest, gaps.largest, largest_y);
}

double scaled_coefficient(double scaled, const FitScale& scale, std::size_t order) noexcept {
    // Beyond +-2200 the result is 0 or infinite either way; the clamp keeps
    // the exponent an int for any order.
    const long long exponent = static_cast<long long>(scale.y_exponent) -
                               static_cast<long long>(std::min<std::size_t>(order, 4096)) * scale.x_exponent;
    return times_power_of_two(scaled, static_cast<int>(std::clamp<long long>(exponent, -2200, 2200)));
}

WideFactor derivative_factor(std::size_t order, const FitScale& scale) noexcept {
    double mantissa = 1.0;
    int exponent = 0;
    for (std::size_t i = 2; i <= order; ++i) multiply_keeping_range(mantissa, exponent, static_cast<double>(i));
    int mantissa_exponent;
    WideFactor factor;
    factor.mantissa = split_power_of_two(mantissa, mantissa_exponent);
    // Clamped: beyond +-2200 every product is 0 or infinite anyway.
    const long long total = static_cast<long long>(exponent) + mantissa_exponent + scale.y_exponent -
                            static_cast<long long>(std::min<std::size_t>(order, 1u << 20)) * scale.x_exponent;
    factor.exponent = static_cast<int>(std::clamp<long long>(total, -2200, 2200));
    // The factor as one double where it is a normal number, 2^-1022 up.
    factor.value = factor.exponent >= -1021 && factor.exponent <= 1024
                       ? times_power_of_two(factor.mantissa, factor.exponent)
                       : 0.0;
    return factor;
}

}  // namespace tavrel
