// The frame shared by every C family: the per-thread LAST_ERROR slot, the
// edge that turns results and exceptions into a status, and the operations
// whose checks are the same in every family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>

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

// A handle is a heap-allocated core that the caller owns until destroy.
template <class Handle>
Handle* create_handle() noexcept {
    clear_last_error();
    try {
        return new Handle{};
    } catch (...) {
        set_last_error("out of memory");
        return nullptr;
    }
}

template <class Handle>
void destroy_handle(Handle* handle) noexcept {
    delete handle;
}

// eval of the families whose single-point evaluation reports its own
// failures: null handle, null output, then the core; out_value is written
// only on success.
template <class Handle>
std::int32_t evaluate_into(const Handle* handle, const char* null_handle_message, double x,
                           double* out_value) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (out_value == nullptr) return Message{"out_value must be non-null"};
        Result<double> value = handle->core.evaluate_single(x);
        if (!value.ok()) return Message{std::move(value.error())};
        *out_value = value.value();
        return {};
    });
}

// eval_many of the families that succeed at once on zero queries, without
// looking at the core. x_ptr, shape (n,); out_ptr, shape (n,).
template <class Handle>
std::int32_t evaluate_many_into(const Handle* handle, const char* null_handle_message, const double* x_ptr,
                                std::size_t n, double* out_ptr) noexcept {
    return run_status([&]() -> Status {
        if (handle == nullptr) return Message{null_handle_message};
        if (x_ptr == nullptr || out_ptr == nullptr) return Message{"x_ptr and out_ptr must be non-null"};
        if (n == 0) return {};
        return handle->core.fill_many(std::span<const double>(x_ptr, n), std::span<double>(out_ptr, n));
    });
}

// The checks of fit for the families that take x and y with this layer's own
// wording (linear, Newton, Lagrange), before the arrays are copied. A family
// that needs more than one point gives its count and its own text for fewer
// (quadratic: 3, "Quadratic interpolation requires at least 3 data points").
Status check_xy_fit_arguments(const void* handle, const char* null_handle_message, const double* x_ptr,
                              std::size_t x_len, const double* y_ptr, std::size_t y_len,
                              std::size_t minimum_points = 1,
                              const char* too_few_message = "x and y cannot be empty");

}  // namespace tavrel::c_api
