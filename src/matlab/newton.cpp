// C family of the Newton divided-difference interpolator.
#include "c_frame.hpp"
#include "core/newton_core.hpp"
#include "tavrel.h"

// Wraps one NewtonCore behind C functions that pass straight to the shared tavrel::c_api helpers.
// Fit loads x and y, and the const calls then read values, derivatives and integrals. The fitted
// coefficients can also be copied out, in two steps: ask for the count, then pass a buffer of that
// size. The handle belongs to the caller from create until destroy.
struct tavrel_newton {
    tavrel::NewtonCore core;
};

namespace {
constexpr const char* null_handle = "newton handle is null";
}

extern "C" {

// The pointer returned here is to be given back to tavrel_newton_destroy, which names the same
// handle type to its helper.
tavrel_newton* tavrel_newton_create(void) { return tavrel::c_api::create_handle<tavrel_newton>(); }

void tavrel_newton_destroy(tavrel_newton* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_newton_fit(tavrel_newton* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                          size_t y_len) {
    // Both lengths are passed on separately, so the helper can tell unequal arrays apart; nothing
    // is compared here.
    return tavrel::c_api::fit_from_xy_arrays(handle, null_handle, x_ptr, x_len, y_ptr, y_len);
}

int32_t tavrel_newton_eval(const tavrel_newton* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_newton_eval_many(const tavrel_newton* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_newton_derivative(const tavrel_newton* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_newton_derivative_many(const tavrel_newton* handle, const double* x_ptr, size_t n, int32_t order,
                                      double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_newton_integral(const tavrel_newton* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_newton_integral_many(const tavrel_newton* handle, double a, const double* b_ptr, size_t n,
                                    double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

// One coefficient per point once fitted, 0 before.
size_t tavrel_newton_count(const tavrel_newton* handle) {
    // Four fitted points give 4, where the Hermite family would give 8. A later fit with another
    // number of points changes the count, so ask again before copying.
    return tavrel::c_api::count_of(handle, tavrel::c_api::coefficient_count);
}

int32_t tavrel_newton_coefficients(const tavrel_newton* handle, double* out_ptr, size_t n) {
    // The braces hold the array's name and the fit hint for messages; the member pointer selects
    // what is copied. The caller owns out_ptr and states its size in n.
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n,
                                         {"coefficients", tavrel::errors::fit_xy_hint},
                                         &tavrel::NewtonCore::coefficients);
}

}  // extern "C"
