#include "power_of_two.hpp"

#include <algorithm>
#include <limits>
#include <utility>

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

double scaled_coefficient(double scaled, const FitScale& scale, std::size_t order) noexcept {
    // Beyond +-2200 the result is 0 or infinite either way; the clamp keeps
    // the exponent an int for any order.
    const long long exponent = static_cast<long long>(scale.y_exponent) -
                               static_cast<long long>(std::min<std::size_t>(order, 4096)) * scale.x_exponent;
    return times_power_of_two(scaled, static_cast<int>(std::clamp<long long>(exponent, -2200, 2200)));
}

}  // namespace tavrel
