// C family of the barycentric Lagrange interpolator.
#include <vector>

#include "c_frame.hpp"
#include "core/lagrange_core.hpp"
#include "tavrel.h"

// Wraps one LagrangeCore behind C functions that create, fit, read and destroy a handle. After a
// fit, the data can also be changed in place: update_y supplies new y values and add_point
// supplies one more point, both through a non-const handle. Those two check their arguments here
// and then call the core, while fit and the reading calls go through shared tavrel::c_api helpers.
struct tavrel_lagrange {
    tavrel::LagrangeCore core;
};

namespace {
// The same name exists in the other families' files with a different text; internal linkage keeps
// them apart.
constexpr const char* null_handle = "lagrange handle is null";
}

extern "C" {

tavrel_lagrange* tavrel_lagrange_create(void) { return tavrel::c_api::create_handle<tavrel_lagrange>(); }

void tavrel_lagrange_destroy(tavrel_lagrange* handle) { tavrel::c_api::destroy_handle(handle); }

int32_t tavrel_lagrange_fit(tavrel_lagrange* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                            size_t y_len) {
    // Stops at y_len, without the minimum point count and message that the quadratic family adds
    // to this same call.
    return tavrel::c_api::fit_from_xy_arrays(handle, null_handle, x_ptr, x_len, y_ptr, y_len);
}

int32_t tavrel_lagrange_eval(const tavrel_lagrange* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_lagrange_eval_many(const tavrel_lagrange* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_lagrange_update_y(tavrel_lagrange* handle, const double* y_ptr, size_t n) {
    // The return type is spelled out so that a Message and the core's own result can both be
    // returned from one lambda, each converting to Status.
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        if (handle == nullptr) return tavrel::Message{null_handle};
        // Comes before the test of n, so a null y_ptr with n = 0 is reported as a null pointer.
        if (y_ptr == nullptr) return tavrel::Message{"y_ptr must be non-null"};
        // Before the core's own checks: an unfitted handle reports this too.
        if (n == 0) return tavrel::Message{"y cannot be empty"};
        // Only y is passed, so a comparison of n with the number of fitted points is left to the
        // core. The vector is a copy, and the core never sees the caller's pointer.
        return handle->core.update_y(std::vector<double>(y_ptr, y_ptr + n));
    });
}

int32_t tavrel_lagrange_add_point(tavrel_lagrange* handle, double x_new, double y_new) {
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        if (handle == nullptr) return tavrel::Message{null_handle};
        // Both numbers arrive by value, so the handle is the only pointer to check; judging x_new
        // and y_new is left to the core.
        return handle->core.add_point(x_new, y_new);
    });
}

int32_t tavrel_lagrange_derivative(const tavrel_lagrange* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_lagrange_derivative_many(const tavrel_lagrange* handle, const double* x_ptr, size_t n, int32_t order,
                                        double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_lagrange_integral(const tavrel_lagrange* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_lagrange_integral_many(const tavrel_lagrange* handle, double a, const double* b_ptr, size_t n,
                                      double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

}  // extern "C"
