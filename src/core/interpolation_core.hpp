// What every core offers, and the checks that all cores run in the same order.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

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

// What a core hands out so that an equal core can be rebuilt elsewhere
// (pickling, copying): float arrays of one common length n >= 1, in an order
// each core fixes, and the counts its history needs beside them. An unfitted
// core saves fitted = false and nothing else. A core saves what makes every
// later result the same to the bit, and its restore(state) refuses any state
// that none of its objects could have saved, leaving the core as it was.
struct CoreState {
    bool fitted = false;
    std::vector<std::vector<double>> arrays;  // each shape (n,)
    std::vector<std::size_t> counts;
};

// The check that opens every restore: as many arrays and counts as the core
// saves, all arrays of one length n >= 1; none of either when not fitted.
inline Status check_state_shape(const CoreState& state, std::size_t array_count, std::size_t count_count) {
    if (!state.fitted) {
        if (!state.arrays.empty() || !state.counts.empty()) return Message{"an unfitted state holds no data"};
        return {};
    }
    if (state.arrays.size() != array_count || state.counts.size() != count_count) {
        return Message{"expected " + std::to_string(array_count) + " arrays and " + std::to_string(count_count) +
                       " counts, got " + std::to_string(state.arrays.size()) + " and " +
                       std::to_string(state.counts.size())};
    }
    const std::size_t n = state.arrays.front().size();
    if (n == 0) return Message{"a fitted state holds at least one point"};
    for (const auto& array : state.arrays) {
        if (array.size() != n) return Message{"the arrays differ in length"};
    }
    return {};
}

}  // namespace tavrel
