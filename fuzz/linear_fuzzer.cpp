// Fuzz target: the linear family of the C interface.
#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// Every path answers a query on a knot with that knot's own y, whatever the
// neighbouring slopes: the data come back exactly.
bool linear_reproduces_nodes(const FitData&) { return true; }

double linear_node_tolerance(const FitData&, std::size_t) { return 0.0; }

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
    return run_family(linear, TAVREL_FUZZ_CALCULUS(linear), data, size);
}
