// C family of the piecewise-quadratic interpolator.
#include "c_frame.hpp"
#include "core/quadratic_core.hpp"
#include "tavrel.h"

// Wraps one QuadraticCore behind C functions that pass to the shared tavrel::c_api helpers. The
// course is create, fit, any number of const reads, then destroy. What sets this family apart is
// its fit, which gives the helper a minimum number of points and the message to go with it.
struct tavrel_quadratic {
    tavrel::QuadraticCore core;
};

namespace {
constexpr const char* null_handle = "quadratic handle is null";
// Three points with distinct x values determine one parabola; with two, infinitely many would pass
// through both.
constexpr std::size_t minimum_points = 3;
// The 3 is written out in this text, so it must be changed together with minimum_points.
constexpr const char* too_few_points = "Quadratic interpolation requires at least 3 data points";
}  // namespace

extern "C" {

tavrel_quadratic* tavrel_quadratic_create(void) { return tavrel::c_api::create_handle<tavrel_quadratic>(); }

void tavrel_quadratic_destroy(tavrel_quadratic* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_quadratic_fit(tavrel_quadratic* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                             size_t y_len) {
    // The last two arguments belong together: 2 points fall short of the minimum and call for
    // too_few_points, while 3 meet it.
    return tavrel::c_api::fit_from_xy_arrays(handle, null_handle, x_ptr, x_len, y_ptr, y_len, minimum_points,
                                             too_few_points);
}

int32_t tavrel_quadratic_eval(const tavrel_quadratic* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_quadratic_eval_many(const tavrel_quadratic* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_quadratic_derivative(const tavrel_quadratic* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_quadratic_derivative_many(const tavrel_quadratic* handle, const double* x_ptr, size_t n, int32_t order,
                                         double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_quadratic_integral(const tavrel_quadratic* handle, double a, double b, double* out_value) {
    // The limits go on in the order a, b; they are neither compared nor swapped here.
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_quadratic_integral_many(const tavrel_quadratic* handle, double a, const double* b_ptr, size_t n,
                                       double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

}  // extern "C"
