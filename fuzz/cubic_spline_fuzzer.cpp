// Fuzz target: the cubic spline family of the C interface.
#include <algorithm>
#include <cmath>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// A successful fit has strictly increasing x, and every knot answers with its
// own y exactly (the knot is tested before the cubic is evaluated), whatever
// the other data. The driver compares by difference, so only finite y.
bool cubic_spline_reproduces_nodes(const FitData& data) {
    return std::all_of(data.y.begin(), data.y.end(), [](double y) { return std::isfinite(y); });
}

double exact(const FitData&, std::size_t) { return 0.0; }

const Family cubic_spline{
    "cubic_spline",
    [](FuzzedDataProvider&) -> void* { return tavrel_cubic_spline_create(); },
    [](void* handle) { tavrel_cubic_spline_destroy(static_cast<tavrel_cubic_spline*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        // Mostly increasing x, so that fits succeed often enough to be
        // evaluated: sort the drawn values now and then.
        if (provider.ConsumeBool()) {
            std::sort(arguments.x.begin(), arguments.x.begin() + static_cast<std::ptrdiff_t>(arguments.x_len));
        }
        data = arguments.fit_data();
        return tavrel_cubic_spline_fit(static_cast<tavrel_cubic_spline*>(handle), arguments.x_ptr(), arguments.x_len,
                                       arguments.y_ptr(), arguments.y_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_cubic_spline_eval(static_cast<const tavrel_cubic_spline*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_cubic_spline_eval_many(static_cast<const tavrel_cubic_spline*>(handle), x, n, out);
    },
    cubic_spline_reproduces_nodes,
    exact,
};

// One segment between each two knots; none before a fit.
std::vector<double> cubic_spline_reports(const void* handle, bool fitted, const FitData& data) {
    const std::size_t segments = tavrel_cubic_spline_segment_count(static_cast<const tavrel_cubic_spline*>(handle));
    check(tavrel_cubic_spline_segment_count(nullptr) == 0, "a null handle counts 0");
    check(segments == (fitted ? data.x.size() - 1 : 0), "one segment fewer than the knots");
    return {static_cast<double>(segments)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(cubic_spline, TAVREL_FUZZ_CALCULUS(cubic_spline), data, size, cubic_spline_reports);
}
