// The frame shared by every C family: the per-thread LAST_ERROR slot, the
// edge that turns results and exceptions into a status, and the operations
// whose checks are the same in every family.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/calculus.hpp"
#include "core/core_error.hpp"

namespace tavrel::c_api {

void clear_last_error() noexcept;
void set_last_error(std::string_view message) noexcept;

// The edge of an exported function that returns a status: a failure's text
// goes to LAST_ERROR with -1, success clears it with 0, and no exception gets
// past (running out of memory reads "out of memory").
template <class Body>
std::int32_t run_status(Body&& body) noexcept {
    try {
        Status status = body();
        if (!status.ok()) {
            set_last_error(status.error());
            return -1;
        }
        clear_last_error();
        return 0;
    } catch (const std::bad_alloc&) {
        set_last_error("out of memory");
    } catch (...) {
        set_last_error("internal error");
    }
    return -1;
}

// A handle is a heap-allocated core that the caller owns until destroy. The
// arguments, if any, initialise the handle (for example a core built with its
// parameters).
template <class Handle, class... Arguments>
Handle* create_handle(Arguments&&... arguments) noexcept {
    clear_last_error();
    try {
        return new Handle{std::forward<Arguments>(arguments)...};
    } catch (...) {
        set_last_error("out of memory");
        return nullptr;
    }
}

// create of the families whose core checks its parameters: make() returns
// the core as a Result; a refusal leaves its text in LAST_ERROR and gives a
// null handle.
template <class Handle, class Make>
Handle* create_handle_from(Make&& make) noexcept {
    clear_last_error();
    try {
        auto core = make();
        if (!core.ok()) {
            set_last_error(core.error());
            return nullptr;
        }
        return new Handle{std::move(core.value())};
    } catch (const std::bad_alloc&) {
        set_last_error("out of memory");
    } catch (...) {
        set_last_error("internal error");
    }
    return nullptr;
}

template <class Handle>
void destroy_handle(Handle* handle) noexcept {
    delete handle;
}

// Where a family's eval departs from the common order of checks.
struct EvaluateOptions {
    bool output_checked_before_handle = false;
};

// One double out of the core (a value at x, R²): null handle, null output
// (or the other way round), then read(core), a Result<double> that carries
// the core's own failures (not fitted among them); out_value is written only
// on success.
template <class Handle, class Read>
std::int32_t read_value_into(const Handle* handle, const char* null_handle_message, double* out_value, Read&& read,
                             EvaluateOptions options = {}) noexcept {
    return run_status([&]() -> Status {
        if (options.output_checked_before_handle && out_value == nullptr) {
            return Message{"out_value must be non-null"};
        }
        if (handle == nullptr) return Message{null_handle_message};
        if (out_value == nullptr) return Message{"out_value must be non-null"};
        Result<double> value = std::invoke(read, handle->core);
        if (!value.ok()) return Message{std::move(value.error())};
        *out_value = value.value();
        return {};
    });
}

// eval of the families whose single-point evaluation reports its own
// failures.
template <class Handle>
std::int32_t evaluate_into(const Handle* handle, const char* null_handle_message, double x, double* out_value,
                           EvaluateOptions options = {}) noexcept {
    return read_value_into(
        handle, null_handle_message, out_value, [x](const auto& core) { return core.evaluate_single(x); }, options);
}

// The sizes of what a family reports (the length of an array, a degree):
// 0 for a null handle. Never fails and leaves LAST_ERROR alone, so a caller
// can size a buffer between a failure and reading its message.
template <class Handle, class Count>
std::size_t count_of(const Handle* handle, Count&& count) noexcept {
    return handle == nullptr ? 0 : std::invoke(count, handle->core);
}

// The count of a core's coefficients, 0 until a fit makes them.
inline constexpr auto coefficient_count = [](const auto& core) noexcept { return core.coefficients().size(); };

// What copy_array_out reports an array as: its name in the length message,
// and the hint of the fit that makes it (nullptr: it exists from create on).
struct ArrayReport {
    const char* name;
    const char* not_fitted_hint;
};

// The reports that copy one of the core's arrays (weights, nodes,
// coefficients) into the caller's buffer: null handle, null buffer, the fit
// the array needs, then n must be the array's length exactly, as the
// family's count gives it (a longer buffer is refused too: a caller whose n
// differs has sized it from something else). out_ptr, shape (n,), written
// only on success.
template <class Handle, class Read>
std::int32_t copy_array_out(const Handle* handle, const char* null_handle_message, double* out_ptr, std::size_t n,
                            ArrayReport report, Read&& read) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (out_ptr == nullptr) return Message{"out_ptr must be non-null"};
        if (report.not_fitted_hint != nullptr && !handle->core.fitted()) {
            return errors::not_fitted(report.not_fitted_hint);
        }
        const std::span<const double> values = std::invoke(read, handle->core);
        if (n != values.size()) return LengthMismatch{report.name, "output", values.size(), n};
        std::copy(values.begin(), values.end(), out_ptr);
        return {};
    });
}

// True when the n doubles at a and the n doubles at b share memory.
// std::less orders pointers into different arrays too.
inline bool buffers_overlap(const double* a, const double* b, std::size_t n) noexcept {
    const std::less<const double*> before;
    return before(a, b + n) && before(b, a + n);
}

// fill_many into the caller's buffer. Queries and results may share memory
// (in place, or shifted): the cores may read a query after writing an
// earlier result, so overlapping queries are read from a copy.
// fill(queries, out) is the core's batch (values, derivatives, integrals).
template <class Fill>
Status fill_caller_buffer_with(const double* x_ptr, std::size_t n, double* out_ptr, Fill&& fill) {
    if (buffers_overlap(x_ptr, out_ptr, n)) {
        const std::vector<double> queries(x_ptr, x_ptr + n);
        return fill(std::span<const double>(queries), std::span<double>(out_ptr, n));
    }
    return fill(std::span<const double>(x_ptr, n), std::span<double>(out_ptr, n));
}

template <class Core>
Status fill_caller_buffer(const Core& core, const double* x_ptr, std::size_t n, double* out_ptr) {
    return fill_caller_buffer_with(x_ptr, n, out_ptr, [&core](std::span<const double> xs, std::span<double> out) {
        return core.fill_many(xs, out);
    });
}

// Where a family's eval_many departs from the common checks: its wording
// for a null buffer, and whether zero queries succeed without the core.
struct EvaluateManyOptions {
    const char* null_pointer_message = "x_ptr and out_ptr must be non-null";
    bool zero_queries_skip_core = true;
};

// eval_many: null handle, null buffers, then (for most families) success at
// once on zero queries without looking at the core, else the core's
// fill_many. x_ptr, shape (n,); out_ptr, shape (n,).
template <class Handle>
std::int32_t evaluate_many_into(const Handle* handle, const char* null_handle_message, const double* x_ptr,
                                std::size_t n, double* out_ptr, EvaluateManyOptions options = {}) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (x_ptr == nullptr || out_ptr == nullptr) return Message{options.null_pointer_message};
        if (n == 0 && options.zero_queries_skip_core) return {};
        return fill_caller_buffer(handle->core, x_ptr, n, out_ptr);
    });
}

// ---- derivatives and integrals ----------------------------------------------
//
// The same in every family: null handle, null pointers, a negative order,
// then the core, whose own failures (not fitted among them) pass through.
// Zero queries still ask the core, so an unfitted handle fails for them too.

template <class Handle>
std::int32_t derivative_into(const Handle* handle, const char* null_handle_message, double x, std::int32_t order,
                             double* out_value) noexcept {
    return read_value_into(handle, null_handle_message, out_value, [&](const auto& core) -> Result<double> {
        if (order < 0) return errors::negative_derivative_order(std::to_string(order));
        return core.derivative_single(x, static_cast<std::size_t>(order));
    });
}

// x_ptr, shape (n,); out_ptr, shape (n,); they may overlap.
template <class Handle>
std::int32_t derivative_many_into(const Handle* handle, const char* null_handle_message, const double* x_ptr,
                                  std::size_t n, std::int32_t order, double* out_ptr) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (x_ptr == nullptr || out_ptr == nullptr) return Message{"x_ptr and out_ptr must be non-null"};
        if (order < 0) return errors::negative_derivative_order(std::to_string(order));
        return fill_caller_buffer_with(x_ptr, n, out_ptr, [&](std::span<const double> xs, std::span<double> out) {
            return handle->core.fill_derivative_many(xs, static_cast<std::size_t>(order), out);
        });
    });
}

template <class Handle>
std::int32_t integral_into(const Handle* handle, const char* null_handle_message, double a, double b,
                           double* out_value) noexcept {
    return read_value_into(handle, null_handle_message, out_value,
                           [&](const auto& core) { return core.integral_single(a, b); });
}

// b_ptr, shape (n,): the upper limits; out_ptr, shape (n,); they may overlap.
template <class Handle>
std::int32_t integral_many_into(const Handle* handle, const char* null_handle_message, double a, const double* b_ptr,
                                std::size_t n, double* out_ptr) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (b_ptr == nullptr || out_ptr == nullptr) return Message{"b_ptr and out_ptr must be non-null"};
        return fill_caller_buffer_with(b_ptr, n, out_ptr, [&](std::span<const double> bs, std::span<double> out) {
            return handle->core.fill_integral_many(a, bs, out);
        });
    });
}

// The checks of fit for the families that take x and y with this layer's own
// wording (linear, Newton, Lagrange), before the arrays are copied. A family
// that needs more than one point gives its count and its own text for fewer
// (quadratic: 3, cubic spline: 2).
inline constexpr const char* empty_xy_message = "x and y cannot be empty";
Status check_xy_fit_arguments(const void* handle, const char* null_handle_message, const double* x_ptr,
                              std::size_t x_len, const double* y_ptr, std::size_t y_len,
                              std::size_t minimum_points = 1, const char* too_few_message = empty_xy_message);

// fit of those families: the checks above, then the core fits copies of the
// caller's arrays (it keeps them past the call). x_ptr, shape (x_len,);
// y_ptr, shape (y_len,).
template <class Handle>
std::int32_t fit_from_xy_arrays(Handle* handle, const char* null_handle_message, const double* x_ptr,
                                std::size_t x_len, const double* y_ptr, std::size_t y_len,
                                std::size_t minimum_points = 1,
                                const char* too_few_message = empty_xy_message) noexcept {
    return run_status([&]() -> Status {
        auto checked = check_xy_fit_arguments(handle, null_handle_message, x_ptr, x_len, y_ptr, y_len,
                                              minimum_points, too_few_message);
        if (!checked.ok()) return checked;
        return handle->core.fit(std::vector<double>(x_ptr, x_ptr + x_len), std::vector<double>(y_ptr, y_ptr + y_len));
    });
}

}  // namespace tavrel::c_api
