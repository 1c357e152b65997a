// Fuzz target: the quadratic family of the C interface.
#include <algorithm>
#include <compare>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// Every knot is answered with its own y, whatever the spacing: interior knots
// are the centres of their parabolas and the end knots are kept. Checked
// where the driver's difference test can tell (finite data).
bool quadratic_reproduces_nodes(const FitData& data) {
    const auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(data.x.begin(), data.x.end(), finite) && std::all_of(data.y.begin(), data.y.end(), finite);
}

double quadratic_node_tolerance(const FitData&, std::size_t) { return 0.0; }

const Family quadratic{
    "quadratic",
    [](FuzzedDataProvider&) -> void* { return tavrel_quadratic_create(); },
    [](void* handle) { tavrel_quadratic_destroy(static_cast<tavrel_quadratic*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        // Mostly increasing x, so that fits succeed often enough to test the
        // values; IEEE total order keeps the sort well defined with NaN.
        if (provider.ConsumeBool()) {
            std::sort(arguments.x.begin(), arguments.x.begin() + static_cast<std::ptrdiff_t>(arguments.x_len),
                      [](double a, double b) { return std::strong_order(a, b) < 0; });
        }
        data = arguments.fit_data();
        return tavrel_quadratic_fit(static_cast<tavrel_quadratic*>(handle), arguments.x_ptr(), arguments.x_len,
                                    arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_quadratic_eval(static_cast<const tavrel_quadratic*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_quadratic_eval_many(static_cast<const tavrel_quadratic*>(handle), x, n, out);
    },
    quadratic_reproduces_nodes,
    quadratic_node_tolerance,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(quadratic, TAVREL_FUZZ_CALCULUS(quadratic), data, size);
}
