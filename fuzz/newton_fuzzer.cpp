// Fuzz target: the Newton family of the C interface.
#include <cmath>
#include <cstdlib>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// A polynomial through arbitrary points promises its data back only to the
// rounding its conditioning allows, and the bound below only holds without
// overflow and underflow. Both are kept out by small data: at most 8
// points, |x| and |y| at most 1e6, any two x at least 1e-3 apart, and every
// non-zero |y| at least 1e-100 (the divided differences then stay far above
// the subnormal range: each order loses at most a factor 2^-53 / 2e6).
bool newton_reproduces_nodes(const FitData& data) {
    const std::size_t n = data.x.size();
    if (n == 0 || n > 8) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(std::fabs(data.x[i]) <= 1e6) || !(std::fabs(data.y[i]) <= 1e6)) return false;
        if (data.y[i] != 0.0 && std::fabs(data.y[i]) < 1e-100) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (!(std::fabs(data.x[i] - data.x[j]) >= 1e-3)) return false;
        }
    }
    return true;
}

// The rounding of the divided differences and of the nested evaluation at
// x[i], bounded a priori: every stage of the table and every step of the
// evaluation rounds three times, so |computed - y[i]| is at most
// gamma_3n * sum_k (d_k + |c_k|) * prod_{j<k} |x[i] - x[j]|, where d is the
// table built from |y| and the absolute differences of x (Higham, Accuracy
// and Stability of Numerical Algorithms, sections 5.3 and 22.3). Doubled to
// cover the rounding of the bound itself.
double newton_node_tolerance(const FitData& data, std::size_t i) {
    const std::size_t n = data.x.size();
    const std::vector<double>& x = data.x;
    std::vector<double> c = data.y;
    std::vector<double> d(n);
    for (std::size_t j = 0; j < n; ++j) d[j] = std::fabs(c[j]);
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t j = n - 1; j >= k; --j) {
            c[j] = (c[j] - c[j - 1]) / (x[j] - x[j - k]);
            d[j] = (d[j] + d[j - 1]) / std::fabs(x[j] - x[j - k]);
        }
    }
    double total = 0.0, product = 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        total += (d[k] + std::fabs(c[k])) * product;
        product *= std::fabs(x[i] - x[k]);
    }
    return 2.0 * 3.0 * static_cast<double>(n) * 0x1p-52 * total;
}

const Family newton{
    "newton",
    [](FuzzedDataProvider&) -> void* { return tavrel_newton_create(); },
    [](void* handle) { tavrel_newton_destroy(static_cast<tavrel_newton*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        data = arguments.fit_data();
        return tavrel_newton_fit(static_cast<tavrel_newton*>(handle), arguments.x_ptr(), arguments.x_len,
                                 arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_newton_eval(static_cast<const tavrel_newton*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_newton_eval_many(static_cast<const tavrel_newton*>(handle), x, n, out);
    },
    newton_reproduces_nodes,
    newton_node_tolerance,
};

// One divided difference per point, the first of them y[0] itself.
std::vector<double> newton_reports(const void* handle, bool fitted, const FitData& data) {
    const auto* newton_handle = static_cast<const tavrel_newton*>(handle);
    std::vector<double> c = read_report(newton_handle, tavrel_newton_count, tavrel_newton_coefficients, fitted);
    if (fitted) check(c.size() == data.x.size() && reported_as(c[0], data.y[0], 1.0, largest_magnitude(data.y)), "coefficients f[x0], f[x0,x1], ...");
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(newton, TAVREL_FUZZ_CALCULUS(newton), data, size, newton_reports);
}
