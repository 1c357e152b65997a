// Tests on point sequences that several cores share.
#pragma once

#include <optional>
#include <span>

namespace tavrel {

// The spacing h = x[1] - x[0] when x (at least three values, in stored order)
// is an equally spaced grid, else nothing. Uniform means h > 0, h finite and
// every later spacing within |h| * 1e-10 + 2^-52 of h. The absolute term lets
// grids with small spacings pass despite the rounding of their values; in
// addition no point may drift more than h/16 from x[0] + i * h, so that a
// floor lookup finds the right segment up to rounding, and 1 / h must be
// finite.
std::optional<double> uniform_spacing(std::span<const double> x);

// True when the queries never decrease (equal neighbours allowed). A pair
// involving NaN breaks the order; zero or one query is ascending.
bool is_ascending(std::span<const double> xs);

// True when any value is NaN.
bool contains_nan(std::span<const double> values);

// True when two of the values are equal, in whatever order they come. NaN
// equals nothing; 0 and -0 are equal.
bool has_repeated_value(std::span<const double> values);

}  // namespace tavrel
