#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "grid.hpp"
#include "number_format.hpp"

namespace tavrel {

namespace {

double slope(std::span<const double> x, std::span<const double> y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// The value on segment k, in this order: difference, product, sum. At t = x[k]
// the difference is zero, so the knot's own y comes back exactly.
double value_on_segment(std::span<const double> x, std::span<const double> y,
                        std::span<const double> slopes, std::size_t k, double t) {
    return (t - x[k]) * slopes[k] + y[k];
}

// Segment of x[0] < t < x[n-1] on a uniform grid: floor of the scaled offset,
// NaN or negative taken as 0, at most n - 2. For offsets in [0, n - 2) the
// truncating conversion equals floor, and the comparisons keep NaN and huge
// values away from it.
std::size_t uniform_segment(double x0, double inv_spacing, std::size_t last_segment, double t) {
    const double scaled = inv_spacing * (t - x0);
    if (!(scaled > 0.0)) return 0;
    if (scaled >= static_cast<double>(last_segment)) return last_segment;
    return static_cast<std::size_t>(scaled);
}

// Segment of x[0] < t < x[n-1] by binary search: the knot's own index when t
// is a knot (at most n - 2), else the last knot below t.
std::size_t searched_segment(std::span<const double> x, double t) {
    const std::size_t below = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), t) - x.begin());
    if (x[below] == t) return std::min(below, x.size() - 2);
    return below - 1;
}

void compute_slopes(std::span<const double> x, std::span<const double> y, std::vector<double>& slopes) {
    slopes.resize(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) slopes[i] = slope(x, y, i);
}

// Reorders the (x, y) pairs by x, keeping equal x values in input order.
void sort_points(std::vector<double>& x, std::vector<double>& y) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> sorted_x(x.size());
    std::vector<double> sorted_y(y.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted_x[i] = x[order[i]];
        sorted_y[i] = y[order[i]];
    }
    x.swap(sorted_x);
    y.swap(sorted_y);
}

bool strictly_increasing(std::span<const double> x) {
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] >= x[i]) return false;
    }
    return true;
}

}  // namespace

double linear_interpolate_single(std::span<const double> x_values, std::span<const double> y_values,
                                 std::span<const double> slopes, bool is_uniform, double inv_spacing,
                                 double t) {
    const std::size_t n = x_values.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 1) return y_values[0];
    if (t <= x_values[0]) return y_values[0];
    if (t >= x_values[n - 1]) return y_values[n - 1];

    std::size_t k;
    if (is_uniform) {
        k = uniform_segment(x_values[0], inv_spacing, n - 2, t);
    } else {
        // A binary search has no answer for NaN; NaN in gives NaN out.
        if (std::isnan(t)) return t;
        k = searched_segment(x_values, t);
    }
    return value_on_segment(x_values, y_values, slopes, k, t);
}

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    if (auto status = check_fit_lengths(x.size(), y.size()); !status.ok()) return status;
    // NaN has no place in the order; rejecting it keeps the sort well defined
    // and the fitted x strictly increasing.
    if (contains_nan(x)) return Message{"x values must not be NaN"};

    if (!strictly_increasing(x)) sort_points(x, y);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] == x[i]) return errors::x_values_not_distinct();
    }

    std::vector<double> slopes;
    compute_slopes(x, y, slopes);
    const std::optional<double> spacing = uniform_spacing(x);

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;
    fitted_ = true;
    return {};
}

Result<double> LinearCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return linear_interpolate_single(x_values_, y_values_, slopes_, is_uniform_, inv_spacing_, t);
}

Status LinearCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    const std::size_t n = x_values_.size();
    const std::size_t m = xs.size();
    const std::span<const double> x = x_values_;
    const std::span<const double> y = y_values_;
    const std::span<const double> slopes = slopes_;

    if (n == 1) {
        std::fill(out.begin(), out.end(), y[0]);
        return {};
    }

    // Ascending queries: a cursor that only moves forward, O(n + m). A query
    // on an interior knot x[j] belongs to the segment on its left. The order
    // is tested as the walk goes; at the first descent (or NaN) the batch is
    // redone point by point, so no separate pass over the queries is needed.
    const double first_x = x[0];
    const double last_x = x[n - 1];
    const std::size_t last_segment = n - 2;
    std::size_t cursor = 0;
    bool ascending = true;
    for (std::size_t i = 0; i < m; ++i) {
        const double t = xs[i];
        if (i > 0 && !(t >= xs[i - 1])) {
            ascending = false;
            break;
        }
        if (t <= first_x) {
            out[i] = y[0];
        } else if (t >= last_x) {
            out[i] = y[n - 1];
        } else {
            std::size_t j = cursor + 1;
            while (j <= last_segment && !(t <= x[j])) ++j;
            cursor = j - 1;
            out[i] = value_on_segment(x, y, slopes, cursor, t);
        }
    }
    if (ascending) return {};

    // Any other order: each query exactly as evaluate_single answers it.
    if (is_uniform_) {
        for (std::size_t i = 0; i < m; ++i) {
            const double t = xs[i];
            if (t <= first_x) {
                out[i] = y[0];
            } else if (t >= last_x) {
                out[i] = y[n - 1];
            } else {
                out[i] = value_on_segment(x, y, slopes, uniform_segment(first_x, inv_spacing_, last_segment, t), t);
            }
        }
    } else {
        for (std::size_t i = 0; i < m; ++i) {
            out[i] = linear_interpolate_single(x, y, slopes, false, 0.0, xs[i]);
        }
    }
    return {};
}

Status LinearCore::update_y(std::vector<double> y) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (y.size() != x_values_.size()) {
        return Message{"y must have length " + std::to_string(x_values_.size()) + " (same as x), got " +
                       std::to_string(y.size())};
    }
    std::vector<double> slopes;
    compute_slopes(x_values_, y, slopes);
    y_values_ = std::move(y);
    slopes_ = std::move(slopes);
    return {};
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (std::isnan(x_new)) return Message{"x_new must not be NaN"};

    const auto position = std::lower_bound(x_values_.begin(), x_values_.end(), x_new);
    if (position != x_values_.end() && *position == x_new) {
        return Message{"x_new = " + format_real(x_new) + " already exists in the data"};
    }
    const std::size_t p = static_cast<std::size_t>(position - x_values_.begin());

    // Reserve first: once the inserts begin nothing can throw, so running out
    // of memory leaves the three arrays consistent.
    x_values_.reserve(x_values_.size() + 1);
    y_values_.reserve(y_values_.size() + 1);
    slopes_.reserve(slopes_.size() + 1);

    x_values_.insert(x_values_.begin() + static_cast<std::ptrdiff_t>(p), x_new);
    y_values_.insert(y_values_.begin() + static_cast<std::ptrdiff_t>(p), y_new);
    const std::size_t n = x_values_.size();
    const auto slope_at = slopes_.begin() + static_cast<std::ptrdiff_t>(p);
    if (p == 0) {
        slopes_.insert(slope_at, slope(x_values_, y_values_, 0));
    } else if (p == n - 1) {
        slopes_.push_back(slope(x_values_, y_values_, p - 1));
    } else {
        slopes_[p - 1] = slope(x_values_, y_values_, p - 1);
        slopes_.insert(slope_at, slope(x_values_, y_values_, p));
    }

    const std::optional<double> spacing = uniform_spacing(x_values_);
    is_uniform_ = spacing.has_value();
    inv_spacing_ = spacing ? 1.0 / *spacing : 0.0;
    return {};
}

}  // namespace tavrel
