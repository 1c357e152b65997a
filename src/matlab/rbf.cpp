// C family of the radial basis function interpolator.
#include <optional>
#include <span>

#include "c_frame.hpp"
#include "core/rbf_core.hpp"
#include "tavrel.h"

// Wraps one RBFCore behind C functions. Creation can fail on its arguments here, since a kernel id
// and an epsilon must first yield a valid core. Fit then lends the caller's arrays to the core as
// spans, and the const calls read values, derivatives, integrals and weights until destroy ends
// the handle.
struct tavrel_rbf {
    tavrel::RBFCore core;
};

namespace {
constexpr const char* null_handle = "rbf handle is null";
}

extern "C" {

// The id is tested before the core's own epsilon check.
tavrel_rbf* tavrel_rbf_create(uint32_t kernel_id, double epsilon) {
    // The core is made inside a lambda returning a Result, so a bad id and a refused epsilon take
    // the same error path. With both wrong, the id is the one reported.
    return tavrel::c_api::create_handle_from<tavrel_rbf>([&]() -> tavrel::Result<tavrel::RBFCore> {
        const std::optional<tavrel::RBFKernel> kernel = tavrel::rbf_kernel_from_id(kernel_id);
        // Must precede the dereference below, because reading an empty optional is undefined
        // behaviour.
        if (!kernel) return tavrel::Message{"Unknown kernel id"};
        return tavrel::RBFCore::create(*kernel, epsilon);
    });
}

void tavrel_rbf_destroy(tavrel_rbf* handle) { tavrel::c_api::destroy_handle(handle); }

// No length checks of its own: the core reports unequal lengths, empty input,
// repeated x values and a singular system. It reads both arrays in place and
// copies what it keeps.
int32_t tavrel_rbf_fit(tavrel_rbf* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len) {
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        if (handle == nullptr) return tavrel::Message{null_handle};
        // A span accepts a null pointer with length 0, so without this test such a call would
        // reach the core as empty input and get a different message.
        if (x_ptr == nullptr || y_ptr == nullptr) return tavrel::Message{"pointer must not be null"};
        // Spans own nothing: the caller's arrays must stay valid and unchanged until this call
        // returns. Each span keeps its own length, which lets the core see a mismatch.
        return handle->core.fit(std::span<const double>(x_ptr, x_len), std::span<const double>(y_ptr, y_len));
    });
}

int32_t tavrel_rbf_eval(const tavrel_rbf* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_rbf_eval_many(const tavrel_rbf* handle, const double* x_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

int32_t tavrel_rbf_derivative(const tavrel_rbf* handle, double x, int32_t order, double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_rbf_derivative_many(const tavrel_rbf* handle, const double* x_ptr, size_t n, int32_t order,
                                   double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_rbf_integral(const tavrel_rbf* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_rbf_integral_many(const tavrel_rbf* handle, double a, const double* b_ptr, size_t n, double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

size_t tavrel_rbf_count(const tavrel_rbf* handle) {
    // Reads the number of centers from the core, not through the coefficient_count helper that the
    // Hermite, Newton and least-squares families use.
    return tavrel::c_api::count_of(handle, &tavrel::RBFCore::center_count);
}

int32_t tavrel_rbf_weights(const tavrel_rbf* handle, double* out_ptr, size_t n) {
    // Messages speak of "weights" here, but the hint is the plain x and y one, as this fit takes
    // no slopes.
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n, {"weights", tavrel::errors::fit_xy_hint},
                                         &tavrel::RBFCore::weights);
}

}  // extern "C"
