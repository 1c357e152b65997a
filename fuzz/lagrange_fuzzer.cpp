// Fuzz target: the Lagrange family of the C interface, edits included.
#include <limits>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// A query equal to a node gets the y of the first node of that value, exactly.
// Infinite nodes are never hit (inf - inf is NaN), NaN nodes neither, and a
// non-finite y cannot be compared by difference: such data promise nothing.
bool lagrange_reproduces_nodes(const FitData& data) {
    for (std::size_t i = 0; i < data.x.size(); ++i) {
        if (!std::isfinite(data.x[i]) || !std::isfinite(data.y[i])) return false;
    }
    return true;
}

// Exact for the first node of each value, nothing for the later ones, which
// answer with the first one's y.
double lagrange_node_tolerance(const FitData& data, std::size_t i) {
    for (std::size_t j = 0; j < i; ++j) {
        if (data.x[j] == data.x[i]) return std::numeric_limits<double>::infinity();
    }
    return 0.0;
}

// update_y (usually of the right length, now and then not, or a null
// pointer) or add_point (of any two values, duplicates often).
std::int32_t lagrange_edit(void* handle, FuzzedDataProvider& provider, FitData& data) {
    auto* lagrange = static_cast<tavrel_lagrange*>(handle);
    if (provider.ConsumeBool()) {
        const double x_new = consume_double(provider);
        const double y_new = consume_double(provider);
        const std::int32_t status = tavrel_lagrange_add_point(lagrange, x_new, y_new);
        if (status == 0) {
            data.x.push_back(x_new);
            data.y.push_back(y_new);
        }
        return status;
    }
    const std::size_t n = provider.ConsumeIntegralInRange<int>(0, 7) == 0
                              ? provider.ConsumeIntegralInRange<std::size_t>(0, 12)
                              : data.y.size();
    std::vector<double> y = consume_doubles(provider, n);
    y.reserve(1);  // a real pointer even for n = 0, so that the count is what fails
    const bool null_y = provider.ConsumeIntegralInRange<int>(0, 31) == 0;
    const std::int32_t status = tavrel_lagrange_update_y(lagrange, null_y ? nullptr : y.data(), n);
    if (status == 0) data.y = std::move(y);
    return status;
}

const Family lagrange{
    "lagrange",
    [](FuzzedDataProvider&) -> void* { return tavrel_lagrange_create(); },
    [](void* handle) { tavrel_lagrange_destroy(static_cast<tavrel_lagrange*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        data = arguments.fit_data();
        return tavrel_lagrange_fit(static_cast<tavrel_lagrange*>(handle), arguments.x_ptr(), arguments.x_len,
                                   arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_lagrange_eval(static_cast<const tavrel_lagrange*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_lagrange_eval_many(static_cast<const tavrel_lagrange*>(handle), x, n, out);
    },
    lagrange_reproduces_nodes,
    lagrange_node_tolerance,
    true,
    lagrange_edit,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(lagrange, TAVREL_FUZZ_CALCULUS(lagrange), data, size);
}
