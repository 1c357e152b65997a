// C family of the piecewise-linear interpolator.
#include "c_frame.hpp"
#include "core/linear_core.hpp"
#include "tavrel.h"

// Wraps one LinearCore behind C functions, each a single call into the shared tavrel::c_api
// helpers. Create yields the handle, fit loads x and y into it, the const calls read values,
// derivatives and integrals, and destroy ends it. This file adds only the core type and its
// null-handle text, so a change to checks or copying belongs in the helpers or the core.
struct tavrel_linear {
    tavrel::LinearCore core;
};

namespace {
constexpr const char* null_handle = "linear handle is null";
}

extern "C" {

tavrel_linear* tavrel_linear_create(void) { return tavrel::c_api::create_handle<tavrel_linear>(); }

void tavrel_linear_destroy(tavrel_linear* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_linear_fit(tavrel_linear* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                          size_t y_len) {
    return tavrel::c_api::fit_from_xy_arrays(handle, null_handle, x_ptr, x_len, y_ptr, y_len);
}

int32_t tavrel_linear_eval(const tavrel_linear* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_linear_eval_many(const tavrel_linear* handle, const double* x_ptr, size_t n, double* out_ptr) {
    // One n describes both arrays, so out_ptr must have room for as many doubles as x_ptr
    // supplies.
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_linear_derivative(const tavrel_linear* handle, double x, int32_t order, double* out_value) {
    // The order stays signed up to the helper, so a negative value arrives as negative and not as
    // a huge unsigned number.
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_linear_derivative_many(const tavrel_linear* handle, const double* x_ptr, size_t n, int32_t order,
                                      double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_linear_integral(const tavrel_linear* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_linear_integral_many(const tavrel_linear* handle, double a, const double* b_ptr, size_t n,
                                    double* out_ptr) {
    // The lower limit a is shared by all n upper limits, so out_ptr needs n doubles.
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

}  // extern "C"
