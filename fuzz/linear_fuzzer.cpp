// Fuzz target: the linear family of the C interface.
#include <algorithm>
#include <numeric>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// Interpolation promises the data back at the nodes while the data are finite
// and every slope is finite and not subnormal; a knot may be answered from
// the segment on its left, (x[j] - x[j-1]) * slope + y[j-1], so the promise
// holds to rounding (a subnormal slope has lost the digits that would keep
// it).
bool linear_reproduces_nodes(const FitData& data) {
    std::vector<std::size_t> order(data.x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return data.x[a] < data.x[b]; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!std::isfinite(data.x[order[i]]) || !std::isfinite(data.y[order[i]])) return false;
        if (i == 0) continue;
        const double slope = (data.y[order[i]] - data.y[order[i - 1]]) / (data.x[order[i]] - data.x[order[i - 1]]);
        if (!std::isfinite(slope) || (slope != 0.0 && std::fabs(slope) < std::numeric_limits<double>::min())) {
            return false;
        }
    }
    return true;
}

double linear_node_tolerance(const FitData& data, std::size_t) {
    double largest = 0.0;
    for (double y : data.y) largest = std::max(largest, std::fabs(y));
    return largest * 1e-12 + 1e-300;
}

const Family linear{
    "linear",
    [](FuzzedDataProvider&) -> void* { return tavrel_linear_create(); },
    [](void* handle) { tavrel_linear_destroy(static_cast<tavrel_linear*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        data = arguments.fit_data();
        return tavrel_linear_fit(static_cast<tavrel_linear*>(handle), arguments.x_ptr(), arguments.x_len,
                                 arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_linear_eval(static_cast<const tavrel_linear*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_linear_eval_many(static_cast<const tavrel_linear*>(handle), x, n, out);
    },
    linear_reproduces_nodes,
    linear_node_tolerance,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(linear, data, size);
}
