// C family of the least-squares polynomial.
#include <vector>

#include "c_frame.hpp"
#include "core/least_squares_core.hpp"
#include "tavrel.h"

// Wraps one LeastSquaresCore behind C functions. Unlike the interpolators that are created without
// arguments, this handle receives its polynomial degree at creation, and no later call here
// changes it. Fit copies the samples and leaves judging them to the core; afterwards the const
// calls read values, derivatives, integrals, coefficients and the R squared figure. Sizes are
// returned directly, other results through out pointers beside an int32_t status.
struct tavrel_least_squares {
    tavrel::LeastSquaresCore core;
};

namespace {
constexpr const char* null_handle = "least squares handle is null";
}

extern "C" {

tavrel_least_squares* tavrel_least_squares_create(size_t degree) {
    // The core is built first and handed over as a value, because it needs the degree. The degree
    // is not checked here against any number of points, since none are known until fit.
    return tavrel::c_api::create_handle<tavrel_least_squares>(tavrel::LeastSquaresCore(degree));
}

void tavrel_least_squares_destroy(tavrel_least_squares* handle) { tavrel::c_api::destroy_handle(handle); }

// No length checks of its own: the core reports unequal lengths (with the
// counts), empty input and too few points for the degree.
int32_t tavrel_least_squares_fit(tavrel_least_squares* handle, const double* x_ptr, size_t x_len,
                                 const double* y_ptr, size_t y_len) {
    return tavrel::c_api::run_status([&]() -> tavrel::Status {
        if (handle == nullptr) return tavrel::Message{null_handle};
        // Needed even though the core does the other checks: the vector constructors below would
        // read through a null pointer whenever the length is above 0. A null pointer with length 0
        // is refused here as well.
        if (x_ptr == nullptr || y_ptr == nullptr) return tavrel::Message{"pointer is null"};
        // Each vector takes its own length, so a mismatch reaches the core intact: x_len = 5 and
        // y_len = 4 give vectors of 5 and 4 values for it to compare. Cutting both to one length
        // here would hide the error.
        return handle->core.fit(std::vector<double>(x_ptr, x_ptr + x_len), std::vector<double>(y_ptr, y_ptr + y_len));
    });
}

int32_t tavrel_least_squares_eval(const tavrel_least_squares* handle, double x, double* out_value) {
    return tavrel::c_api::evaluate_into(handle, null_handle, x, out_value);
}

int32_t tavrel_least_squares_eval_many(const tavrel_least_squares* handle, const double* x_ptr, size_t n,
                                       double* out_ptr) {
    return tavrel::c_api::evaluate_many_into(handle, null_handle, x_ptr, n, out_ptr);
}

size_t tavrel_least_squares_degree(const tavrel_least_squares* handle) {
    // Reads the degree itself, one less than the coefficient count of a fitted handle: degree 2
    // goes with 3 coefficients.
    return tavrel::c_api::count_of(handle, &tavrel::LeastSquaresCore::degree);
}

// degree + 1 once fitted, 0 before.
size_t tavrel_least_squares_count(const tavrel_least_squares* handle) {
    // Call this after fit to size the buffer for tavrel_least_squares_coefficients; a size taken
    // before fit is 0 and does not hold for the fitted handle.
    return tavrel::c_api::count_of(handle, tavrel::c_api::coefficient_count);
}

int32_t tavrel_least_squares_coefficients(const tavrel_least_squares* handle, double* out_ptr, size_t n) {
    return tavrel::c_api::copy_array_out(handle, null_handle, out_ptr, n,
                                         {"coefficients", tavrel::errors::fit_xy_hint},
                                         &tavrel::LeastSquaresCore::coefficients);
}

// The core's not-fitted text covers an unfitted handle.
int32_t tavrel_least_squares_r_squared(const tavrel_least_squares* handle, double* out_value) {
    // Goes through a status-returning helper, unlike the two size queries, because an unfitted
    // handle has to be reported as an error and not as a number.
    return tavrel::c_api::read_value_into(handle, null_handle, out_value, &tavrel::LeastSquaresCore::r_squared);
}

int32_t tavrel_least_squares_derivative(const tavrel_least_squares* handle, double x, int32_t order,
                                        double* out_value) {
    return tavrel::c_api::derivative_into(handle, null_handle, x, order, out_value);
}

int32_t tavrel_least_squares_derivative_many(const tavrel_least_squares* handle, const double* x_ptr, size_t n,
                                             int32_t order, double* out_ptr) {
    return tavrel::c_api::derivative_many_into(handle, null_handle, x_ptr, n, order, out_ptr);
}

int32_t tavrel_least_squares_integral(const tavrel_least_squares* handle, double a, double b, double* out_value) {
    return tavrel::c_api::integral_into(handle, null_handle, a, b, out_value);
}

int32_t tavrel_least_squares_integral_many(const tavrel_least_squares* handle, double a, const double* b_ptr, size_t n,
                                           double* out_ptr) {
    return tavrel::c_api::integral_many_into(handle, null_handle, a, b_ptr, n, out_ptr);
}

}  // extern "C"
