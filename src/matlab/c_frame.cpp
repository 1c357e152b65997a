/*
 * Keeps the text of the calling thread's latest failure, copies it out on request, and holds the
 * argument checks shared by fits over x and y. A failed check only returns its text as a Status;
 * run_status stores it here, and the caller must read it on the same thread, before a later call
 * replaces or clears it.
 */
#include "c_frame.hpp"

#include <cstring>
#include <string>

#include "tavrel.h"

namespace tavrel::c_api {

namespace {

// One message per thread, released when the thread ends.
thread_local std::string last_error;

}  // namespace

void clear_last_error() noexcept { last_error.clear(); }

void set_last_error(std::string_view message) noexcept {
    try {
        // A long message may need heap memory, and an exception escaping this noexcept function
        // would end the process.
        last_error.assign(message);
    } catch (...) {
        // Short enough for the string's inline buffer: cannot allocate.
        last_error.assign("out of memory");
    }
}

Status check_xy_fit_arguments(const void* handle, const char* null_handle_message, const double* x_ptr,
                              std::size_t x_len, const double* y_ptr, std::size_t y_len,
                              std::size_t minimum_points, const char* too_few_message) {
    if (handle == nullptr) return Message{null_handle_message};
    if (x_ptr == nullptr || y_ptr == nullptr) return Message{"x_ptr and y_ptr must be non-null"};
    if (x_len != y_len) return Message{"x and y must have the same length"};
    // The lengths are equal by now, so testing x_len covers y too.
    if (x_len < minimum_points) return Message{too_few_message};
    return {};
}

}  // namespace tavrel::c_api

extern "C" {

size_t tavrel_last_error(char* dst, size_t len) {
    const std::string& message = tavrel::c_api::last_error;
    if (dst != nullptr && len > 0) {
        // One byte stays free for the terminator: "out of memory" (13 characters) with len 5
        // copies 4 and returns 14.
        const size_t copied = message.size() < len - 1 ? message.size() : len - 1;
        std::memcpy(dst, message.data(), copied);
        dst[copied] = '\0';
    }
    // Counts the whole message even when truncated, so a null dst asks for the size; 1 means no
    // message.
    return message.size() + 1;
}

// Every family reads the same slot through its own name.
#define TAVREL_LAST_ERROR_ALIAS(name) size_t name(char* dst, size_t len) __attribute__((alias("tavrel_last_error")))
TAVREL_LAST_ERROR_ALIAS(tavrel_linear_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_newton_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_lagrange_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_hermite_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_chebyshev_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_quadratic_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_cubic_spline_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_least_squares_last_error);
TAVREL_LAST_ERROR_ALIAS(tavrel_rbf_last_error);
#undef TAVREL_LAST_ERROR_ALIAS

}  // extern "C"
