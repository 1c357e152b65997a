// Fuzz target: the RBF family of the C interface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// The kernel of the handle being fuzzed (a session holds one at a time) and
// whether its last successful fit made a uniform grid: the Gaussian batch on
// such a grid runs a recurrence whose last digits may differ from eval.
std::uint32_t current_kernel = 0;
bool current_uniform = false;

// The linear kernel's distance matrix is nonsingular for distinct x and, with
// gaps at least a hundredth of the range, conditioned to about 100 n: the
// data come back to 1e-9 of the largest |y|. The other kernels' conditioning
// depends on epsilon and the spacing in ways too wide to bound here, so
// their nodes are not checked.
bool rbf_reproduces(const FitData& data) {
    if (current_kernel != 4 || data.x.size() < 2) return false;
    for (std::size_t i = 0; i < data.x.size(); ++i) {
        if (!(std::fabs(data.x[i]) <= 1e6) || !(std::fabs(data.y[i]) <= 1e100)) return false;
    }
    std::vector<double> sorted = data.x;
    std::sort(sorted.begin(), sorted.end());
    const double range = sorted.back() - sorted.front();
    if (!(range >= 1e-6)) return false;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (!(sorted[i] - sorted[i - 1] >= 0.01 * range)) return false;
    }
    return true;
}

double rbf_tolerance(const FitData& data, std::size_t) {
    double scale = 0.0;
    for (double v : data.y) scale = std::max(scale, std::fabs(v));
    return 1e-9 * scale + 1e-290;
}

// The handle's weights (none for a null or unfitted handle), read through
// count and weights; the last error is left as the read leaves it.
std::vector<double> weights_of(const tavrel_rbf* handle) {
    std::vector<double> weights(tavrel_rbf_count(handle));
    if (weights.empty()) return weights;
    check(tavrel_rbf_weights(handle, weights.data(), weights.size()) == 0, "weights of a fitted handle");
    return weights;
}

const Family rbf{
    "rbf",
    [](FuzzedDataProvider& provider) -> void* {
        current_kernel = provider.ConsumeIntegralInRange<std::uint32_t>(0, 5);
        if (provider.ConsumeIntegralInRange<int>(0, 31) == 0) current_kernel = UINT32_MAX;
        current_uniform = false;
        double epsilon = consume_double(provider);
        if (provider.ConsumeBool()) epsilon = provider.ConsumeFloatingPointInRange<double>(0.1, 5.0);
        return tavrel_rbf_create(current_kernel, epsilon);
    },
    [](void* handle) { tavrel_rbf_destroy(static_cast<tavrel_rbf*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        if (provider.ConsumeIntegralInRange<int>(0, 3) == 0) {
            // An equally spaced grid now and then, for the Gaussian recurrence.
            const double start = provider.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
            const double step = provider.ConsumeFloatingPointInRange<double>(0.05, 3.0);
            for (std::size_t i = 0; i < arguments.x.size(); ++i) arguments.x[i] = start + step * static_cast<double>(i);
        }
        data = arguments.fit_data();
        auto* rbf_handle = static_cast<tavrel_rbf*>(handle);
        const std::vector<double> before = weights_of(rbf_handle);
        const std::int32_t status =
            tavrel_rbf_fit(rbf_handle, arguments.x_ptr(), arguments.x_len, arguments.y_ptr(), arguments.y_len);
        if (status == 0) {
            current_uniform = tavrel::uniform_spacing(data.x).has_value();
            check(tavrel_rbf_count(rbf_handle) == data.x.size(), "count is the number of fitted points");
        } else {
            const std::vector<double> after = weights_of(rbf_handle);
            check(after.size() == before.size() &&
                      std::equal(after.begin(), after.end(), before.begin(), same_bits),
                  "a failed fit leaves the weights as they were");
            // weights_of ran after the fit: its message must be the fit's again.
            check(tavrel_rbf_fit(rbf_handle, arguments.x_ptr(), arguments.x_len, arguments.y_ptr(),
                                 arguments.y_len) == -1,
                  "a refused fit is refused again");
        }
        return status;
    },
    [](const void* handle, double x, double* out) {
        return tavrel_rbf_eval(static_cast<const tavrel_rbf*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_rbf_eval_many(static_cast<const tavrel_rbf*>(handle), x, n, out);
    },
    rbf_reproduces,
    rbf_tolerance,
    // Ascending batches on a Gaussian grid take the recurrence as well.
    false,
    nullptr,
    nullptr,
    [](const void*) { return !(current_kernel == 0 && current_uniform); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    current_kernel = 0;
    current_uniform = false;
    return run_family(rbf, TAVREL_FUZZ_CALCULUS(rbf), data, size);
}
