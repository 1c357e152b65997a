// What every core offers, and the checks that all cores run in the same order.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>

#include "core_error.hpp"

namespace tavrel {

// A core is a plain value: unfitted after construction, fitted after its
// first successful fit. Evaluation only reads it, so a fitted core may be
// evaluated from several threads at once.
template <class Core>
concept InterpolationCore = requires(const Core& core, double t, std::span<const double> xs,
                                     std::span<double> out) {
    { core.fitted() } -> std::same_as<bool>;
    { core.evaluate_single(t) } -> std::same_as<Result<double>>;
    { core.fill_many(xs, out) } -> std::same_as<Status>;
};

// The checks of fill_many for the cores that test the fitted flag first:
// nothing is computed or written unless both pass, and an unfitted core fails
// even for zero queries.
inline Status check_fill_many(bool fitted, const char* fit_hint, std::size_t query_count,
                              std::size_t output_count) {
    if (!fitted) return errors::not_fitted(fit_hint);
    if (query_count != output_count) return errors::input_output_mismatch(query_count, output_count);
    return {};
}

// The checks that open fit for the cores taking x and y: lengths, then
// emptiness.
inline Status check_fit_lengths(std::size_t x_len, std::size_t y_len) {
    if (x_len != y_len) return errors::x_y_mismatch(x_len, y_len);
    if (x_len == 0) return errors::x_and_y_empty();
    return {};
}

}  // namespace tavrel
