// Fuzz target: the least-squares family of the C interface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// The degree of the handle being fuzzed, chosen at create (a session holds
// one handle at a time), and the polynomial the last fit drew its y from.
std::size_t current_degree = 0;
std::vector<double> drawn_coefficients;
std::vector<double> drawn_for_x;  // the x that polynomial was sampled at; empty: none

// Not an interpolator: it promises its data back only when the data lie on a
// polynomial of its degree, and only where the solve succeeded. The fit step
// below makes such data now and then (y from a polynomial of the degree at
// small integer x); with distinct x at least a hundredth of their range apart
// the normal equations are well conditioned, and the values come back to a
// tolerance of the size of the terms, `scale`.
bool on_polynomial_of_degree(const FitData& data, double& scale) {
    if (drawn_for_x.empty() || drawn_for_x != data.x) return false;
    std::vector<double> sorted = data.x;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() <= current_degree) return false;
    const double range = sorted.back() - sorted.front();
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (!(sorted[i] - sorted[i - 1] >= 0.01 * range)) return false;
    }
    double largest_x = 0.0;
    for (double v : data.x) largest_x = std::max(largest_x, std::fabs(v));
    scale = 0.0;
    double power = 1.0;
    for (double c : drawn_coefficients) {
        scale += std::fabs(c) * power;
        power *= largest_x;
    }
    scale = std::max(scale, 1.0);
    return true;
}

bool least_squares_reproduces(const FitData& data) {
    double scale = 0.0;
    return on_polynomial_of_degree(data, scale);
}

double least_squares_tolerance(const FitData& data, std::size_t) {
    double scale = 1.0;
    on_polynomial_of_degree(data, scale);
    return scale * 1e-9;
}

const Family least_squares{
    "least_squares",
    [](FuzzedDataProvider& provider) -> void* {
        current_degree = provider.ConsumeIntegralInRange<std::size_t>(0, 5);
        if (provider.ConsumeIntegralInRange<int>(0, 31) == 0) current_degree = SIZE_MAX;
        return tavrel_least_squares_create(current_degree);
    },
    [](void* handle) { tavrel_least_squares_destroy(static_cast<tavrel_least_squares*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        drawn_for_x.clear();
        if (current_degree <= 5 && provider.ConsumeBool()) {
            // y on a polynomial of the handle's degree at small integer x.
            drawn_coefficients.assign(current_degree + 1, 0.0);
            for (double& c : drawn_coefficients) c = provider.ConsumeIntegralInRange<int>(-9, 9);
            for (std::size_t i = 0; i < arguments.x.size(); ++i) {
                const double t = provider.ConsumeIntegralInRange<int>(-20, 20);
                double value = 0.0;
                for (std::size_t k = drawn_coefficients.size(); k-- > 0;) value = value * t + drawn_coefficients[k];
                arguments.x[i] = t;
                arguments.y[i] = value;
            }
            drawn_for_x.assign(arguments.x.begin(), arguments.x.begin() + static_cast<std::ptrdiff_t>(arguments.x_len));
        }
        data = arguments.fit_data();
        return tavrel_least_squares_fit(static_cast<tavrel_least_squares*>(handle), arguments.x_ptr(),
                                        arguments.x_len, arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_least_squares_eval(static_cast<const tavrel_least_squares*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_least_squares_eval_many(static_cast<const tavrel_least_squares*>(handle), x, n, out);
    },
    least_squares_reproduces,
    least_squares_tolerance,
};

// The degree given at create; degree + 1 coefficients and R² (at most 1, or
// NaN) once fitted, and neither before.
std::vector<double> least_squares_reports(const void* handle, bool fitted, const FitData&) {
    const auto* ls = static_cast<const tavrel_least_squares*>(handle);
    check(tavrel_least_squares_degree(ls) == current_degree && tavrel_least_squares_degree(nullptr) == 0,
          "the degree given at create");
    std::vector<double> reported =
        read_report(ls, tavrel_least_squares_count, tavrel_least_squares_coefficients, fitted);
    double r_squared = 12345.0;
    const std::int32_t status = tavrel_least_squares_r_squared(ls, &r_squared);
    check(status == (fitted ? 0 : -1), "R² exactly when fitted");
    check(tavrel_least_squares_r_squared(ls, nullptr) == -1 && last_error() == "out_value must be non-null",
          "R² needs somewhere to go");
    if (!fitted) return reported;
    check(reported.size() == current_degree + 1, "degree + 1 coefficients");
    check(!(r_squared > 1.0), "R² is at most 1");
    reported.push_back(r_squared);
    return reported;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drawn_for_x.clear();
    return run_family(least_squares, TAVREL_FUZZ_CALCULUS(least_squares), data, size, least_squares_reports);
}
