#include "grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tavrel {

std::optional<double> uniform_spacing(std::span<const double> x) {
    if (x.size() < 3) return std::nullopt;
    const double spacing = x[1] - x[0];
    if (!(spacing > 0.0) || !std::isfinite(spacing)) return std::nullopt;
    // A lookup scales by 1 / h; below about 5.6e-309 that is infinite and
    // every query would land on the last segment.
    if (!std::isfinite(1.0 / spacing)) return std::nullopt;
    const double tolerance = std::fabs(spacing) * 1e-10 + 2.220446049250313e-16;
    const double largest_drift = spacing / 16.0;
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        // Spacing first, then the difference from h: the order decides the
        // rounding, and with it which grids pass.
        const double deviation = std::fabs((x[i + 1] - x[i]) - spacing);
        if (!(deviation <= tolerance)) return std::nullopt;
        // The absolute term alone can admit grids whose spacing is far below
        // 2^-52 (0, 5e-324, 1e-159, ...), or let deviations add up over many
        // points; a floor lookup there would answer from the wrong segment.
        // Every point must stay within h/16 of where the grid puts it, which
        // keeps the lookup at most one segment off and only next to a knot.
        const double drift = std::fabs((x[i + 1] - x[0]) - static_cast<double>(i + 1) * spacing);
        if (!(drift <= largest_drift)) return std::nullopt;
    }
    return spacing;
}

bool is_ascending(std::span<const double> xs) {
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (!(xs[i] >= xs[i - 1])) return false;
    }
    return true;
}

bool contains_nan(std::span<const double> values) {
    for (double v : values) {
        if (std::isnan(v)) return true;
    }
    return false;
}

namespace {

bool has_adjacent_equal(std::span<const double> sorted) {
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] == sorted[k - 1]) return true;
    }
    return false;
}

}  // namespace

bool has_repeated_value(std::span<const double> values) {
    // Equal values are neighbours once sorted; values already in order need
    // no copy. NaN is left out, having no place in the order.
    if (is_ascending(values)) return has_adjacent_equal(values);
    std::vector<double> sorted;
    sorted.reserve(values.size());
    for (double v : values) {
        if (!std::isnan(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    return has_adjacent_equal(sorted);
}

}  // namespace tavrel
