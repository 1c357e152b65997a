// C family of the not-a-knot cubic spline.
#include "c_frame.hpp"
#include "core/cubic_spline_core.hpp"
#include "tavrel.h"

// The shared templates reach the spline through handle->core, so the member must keep that name,
// and create_handle brace-initialises the struct.
struct tavrel_cubic_spline {
    tavrel::CubicSplineCore core;
};

namespace {
constexpr const char* null_handle = "cubic_spline handle is null";
constexpr const char* too_few_points = "Cubic spline interpolation requires at least 2 data points";
}

extern "C" {

tavrel_cubic_spline* tavrel_cubic_spline_create(void) {
    // With no arguments there are no parameters to refuse; a null return leaves "out of memory" as
    // the error.
    return tavrel::c_api::create_handle<tavrel_cubic_spline>();
}

// Deleting a null handle does nothing; a non-null one must not be used or destroyed again.
void tavrel_cubic_spline_destroy(tavrel_cubic_spline* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_cubic_spline_fit(tavrel_cubic_spline* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                size_t y_len) {
    // The minimum of 2 also replaces the default text for empty input: lengths 0 and 1 both report
    // too_few_points, and the core is not reached.
    return tavrel::c_api::fit_from_xy_arrays(handle, null_handle, x_ptr, x_len, y_ptr, y_len, 2, too_few_points);
}

int32_t tavrel_cubic_spline_eval(const tavrel_cubic_spline* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_cubic_spline_eval_many(const tavrel_cubic_spline* handle, const double* x_ptr, size_t n,
                                      double* out_ptr) {
    // With the default options, n = 0 and non-null arguments succeed even before a fit, unlike the
    // batch derivative and integral below.
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_cubic_spline_derivative(const tavrel_cubic_spline* handle, double x, int32_t order, double* out_value) {
    // A negative order is refused before the cast to size_t, where -1 would become a huge order.
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_cubic_spline_derivative_many(const tavrel_cubic_spline* handle, const double* x_ptr, size_t n,
                                            int32_t order, double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_cubic_spline_integral(const tavrel_cubic_spline* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_cubic_spline_integral_many(const tavrel_cubic_spline* handle, double a, const double* b_ptr, size_t n,
                                          double* out_ptr) {
    // One lower limit serves the whole batch: a = 0 with upper limits 1 and 2 asks for the
    // integrals over [0, 1] and [0, 2].
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

// At least 1 once fitted, so 0 tells an unfitted (or null) handle.
size_t tavrel_cubic_spline_segment_count(const tavrel_cubic_spline* handle) {
    return tavrel::c_api::count_of(handle, &tavrel::CubicSplineCore::segment_count);
}

}  // extern "C"
