// C family of the Chebyshev interpolator.
#include "c_frame.hpp"
#include "core/chebyshev_core.hpp"
#include "tavrel.h"

struct tavrel_chebyshev {
    tavrel::ChebyshevCore core;
};

namespace {
constexpr const char* null_handle = "chebyshev handle is null";
}

extern "C" {

tavrel_chebyshev* tavrel_chebyshev_create(size_t n_points, double x_min, double x_max, bool use_clenshaw) {
    return tavrel::c_api::create_handle_from<tavrel_chebyshev>(
        [&] { return tavrel::ChebyshevCore::create(n_points, x_min, x_max, use_clenshaw); });
}

void tavrel_chebyshev_destroy(tavrel_chebyshev* handle) { tavrel::c_api::destroy_handle(handle); }

// The core reads the caller's n values in place; it keeps only the
// coefficients it computes from them.
int32_t tavrel_chebyshev_fit(tavrel_chebyshev* handle, const double* y_ptr, size_t n) {
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        if (handle == nullptr) return tavrel::Message{null_handle};
        if (y_ptr == nullptr) return tavrel::Message{"pointer must not be null"};
        return handle->core.fit(std::span<const double>(y_ptr, n));
    });
}

int32_t tavrel_chebyshev_eval(const tavrel_chebyshev* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value, {.output_checked_before_handle = true});
}

// No shortcut for zero queries: an unfitted handle fails even then, as the
// core's fill_many does.
int32_t tavrel_chebyshev_eval_many(const tavrel_chebyshev* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(
        handle, null_handle, x_ptr, n, out_ptr,
        {.null_pointer_message = "pointer must not be null", .zero_queries_skip_core = false});
}

size_t tavrel_chebyshev_count(const tavrel_chebyshev* handle) {
    return tavrel::c_api::count_of(handle, &tavrel::ChebyshevCore::n_points);
}

// The nodes the core fits at, so that y computed at them fits exactly what
// Python's fit_function samples; they exist from create on.
int32_t tavrel_chebyshev_nodes(const tavrel_chebyshev* handle, double* out_ptr, size_t n) {
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n, {"nodes", nullptr},
                                         &tavrel::ChebyshevCore::nodes);
}

int32_t tavrel_chebyshev_coefficients(const tavrel_chebyshev* handle, double* out_ptr, size_t n) {
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n,
                                         {"coefficients", tavrel::errors::fit_y_hint},
                                         &tavrel::ChebyshevCore::coefficients);
}

int32_t tavrel_chebyshev_derivative(const tavrel_chebyshev* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_chebyshev_derivative_many(const tavrel_chebyshev* handle, const double* x_ptr, size_t n, int32_t order,
                                         double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_chebyshev_integral(const tavrel_chebyshev* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_chebyshev_integral_many(const tavrel_chebyshev* handle, double a, const double* b_ptr, size_t n,
                                       double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

}  // extern "C"
