// C family of the Hermite interpolator: values and first derivatives.
#include <vector>

#include "c_frame.hpp"
#include "core/hermite_core.hpp"
#include "tavrel.h"

// Wraps one HermiteCore behind C functions; callers hold the struct by pointer, since tavrel.h is
// included here and so cannot define it as well. A handle goes from create to fit, is then read
// through const pointers, and ends in destroy. Fit checks and copies its arrays here, while the
// reading calls hand their arguments to shared tavrel::c_api helpers. Results leave through out
// pointers, because the int32_t return carries the status.
struct tavrel_hermite {
    tavrel::HermiteCore core;
};

namespace {
constexpr const char* null_handle = "hermite handle is null";

// This family's own checks and wording, before any array is copied.
tavrel::Status check_fit_arguments(const tavrel_hermite* handle, const double* x_ptr, size_t x_len,
                                   const double* y_ptr, size_t y_len, const double* dy_ptr, size_t dy_len) {
    if (handle == nullptr) return tavrel::Message{null_handle};
    // Tested before the lengths, so null arrays with all lengths 0 get this text and not the one
    // about empty arrays.
    if (x_ptr == nullptr || y_ptr == nullptr || dy_ptr == nullptr) {
        return tavrel::Message{"x_ptr, y_ptr, and dy_ptr must be non-null"};
    }
    // Both comparisons use x_len, so passing them makes all three lengths equal and the next test
    // need look at x_len alone. Lengths 4, 4 and 3 stop here, and so do 0, 3 and 3.
    if (x_len != y_len || x_len != dy_len) return tavrel::Message{"x, y, and dy must all have the same length"};
    if (x_len == 0) return tavrel::Message{"x, y, and dy cannot be empty"};
    return {};
}
}  // namespace

extern "C" {

tavrel_hermite* tavrel_hermite_create(void) { return tavrel::c_api::create_handle<tavrel_hermite>(); }

void tavrel_hermite_destroy(tavrel_hermite* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_hermite_fit(tavrel_hermite* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                           size_t y_len, const double* dy_ptr, size_t dy_len) {
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        auto checked = check_fit_arguments(handle, x_ptr, x_len, y_ptr, y_len, dy_ptr, dy_len);
        if (!checked.ok()) return checked;
        // Each constructor reads its full length from its pointer, so this must stay behind the
        // checks. The core gets these copies, and the caller may free its arrays once the call
        // returns.
        return handle->core.fit(std::vector<double>(x_ptr, x_ptr + x_len), std::vector<double>(y_ptr, y_ptr + y_len),
                                std::vector<double>(dy_ptr, dy_ptr + dy_len));
    });
}

int32_t tavrel_hermite_eval(const tavrel_hermite* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_hermite_eval_many(const tavrel_hermite* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_hermite_derivative(const tavrel_hermite* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_hermite_derivative_many(const tavrel_hermite* handle, const double* x_ptr, size_t n, int32_t order,
                                       double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_hermite_integral(const tavrel_hermite* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_hermite_integral_many(const tavrel_hermite* handle, double a, const double* b_ptr, size_t n,
                                     double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

// Two coefficients per point (value and derivative) once fitted, 0 before.
size_t tavrel_hermite_count(const tavrel_hermite* handle) {
    // Takes no null_handle text, as a size_t return has no room for a message. Four fitted points
    // give 8, the room that tavrel_hermite_coefficients needs in out_ptr.
    return tavrel::c_api::count_of(handle, tavrel::c_api::coefficient_count);
}

int32_t tavrel_hermite_coefficients(const tavrel_hermite* handle, double* out_ptr, size_t n) {
    // The hint is the x, y and dy one because this family's fit also needs slopes.
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n,
                                         {"coefficients", tavrel::errors::fit_xy_dy_hint},
                                         &tavrel::HermiteCore::coefficients);
}

}  // extern "C"
