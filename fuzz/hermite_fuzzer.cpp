// Fuzz target: the Hermite family of the C interface.
#include <algorithm>
#include <cmath>

#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

// A polynomial of degree 2n - 1 through arbitrary data is as ill-conditioned
// as its nodes allow, so the nodes are promised back only for small,
// well-spread data: at most four points, finite moderate values, and gaps no
// smaller than a fifth of the span. Outside that the check is skipped.
bool hermite_reproduces_nodes(const FitData& data) {
    const std::size_t n = data.x.size();
    if (n == 0 || n > 4) return false;
    for (std::size_t i = 0; i < n; ++i) {
        for (double v : {data.x[i], data.y[i], data.dy[i]}) {
            if (!std::isfinite(v) || std::fabs(v) > 1e6) return false;
        }
    }
    std::vector<double> sorted = data.x;
    std::sort(sorted.begin(), sorted.end());
    const double span = sorted.back() - sorted.front();
    if (n > 1 && !(span >= 1e-3)) return false;
    for (std::size_t i = 1; i < n; ++i) {
        if (!(sorted[i] - sorted[i - 1] >= 0.2 * span)) return false;
    }
    return true;
}

// The Newton form's terms at a node stay below (|y| + |dy| span) / gap^k
// times span^k, at most 5^7 times what the data bound: 1e-8 of the largest
// value or derivative times span is far beyond the rounding there.
double hermite_node_tolerance(const FitData& data, std::size_t) {
    double largest = 0.0;
    double span = 0.0;
    if (!data.x.empty()) {
        const auto [low, high] = std::minmax_element(data.x.begin(), data.x.end());
        span = *high - *low;
    }
    for (std::size_t i = 0; i < data.x.size(); ++i) {
        largest = std::max({largest, std::fabs(data.y[i]), std::fabs(data.dy[i]) * span});
    }
    return largest * 1e-8 + 1e-300;
}

const Family hermite{
    "hermite",
    [](FuzzedDataProvider&) -> void* { return tavrel_hermite_create(); },
    [](void* handle) { tavrel_hermite_destroy(static_cast<tavrel_hermite*>(handle)); },
    [](void* handle, FuzzedDataProvider& provider, FitData& data) {
        XYArguments arguments(provider);
        const std::size_t dy_len = provider.ConsumeIntegralInRange<int>(0, 7) == 0
                                       ? provider.ConsumeIntegralInRange<std::size_t>(0, 12)
                                       : arguments.x_len;
        std::vector<double> dy = consume_doubles(provider, std::max({dy_len, arguments.x_len}));
        const bool null_dy = provider.ConsumeIntegralInRange<int>(0, 31) == 0;
        data = arguments.fit_data();
        data.dy.assign(dy.begin(), dy.begin() + static_cast<std::ptrdiff_t>(arguments.x_len));
        return tavrel_hermite_fit(static_cast<tavrel_hermite*>(handle), arguments.x_ptr(), arguments.x_len,
                                  arguments.y_ptr(), arguments.y_len, null_dy ? nullptr : dy.data(), dy_len);
    },
    [](const void* handle, double x, double* out) {
        return tavrel_hermite_eval(static_cast<const tavrel_hermite*>(handle), x, out);
    },
    [](const void* handle, const double* x, std::size_t n, double* out) {
        return tavrel_hermite_eval_many(static_cast<const tavrel_hermite*>(handle), x, n, out);
    },
    hermite_reproduces_nodes,
    hermite_node_tolerance,
};

// Two divided differences per point over the doubled nodes, the first two
// y[0] and dy[0] themselves.
std::vector<double> hermite_reports(const void* handle, bool fitted, const FitData& data) {
    const auto* hermite_handle = static_cast<const tavrel_hermite*>(handle);
    std::vector<double> c = read_report(hermite_handle, tavrel_hermite_count, tavrel_hermite_coefficients, fitted);
    if (fitted) {
        // The values and the derivatives' reach over the span both set the
        // interpolant's magnitude.
        const double span = finite_span(data.x);
        const double magnitude = std::max(largest_magnitude(data.y), largest_magnitude(data.dy) * span);
        check(c.size() == 2 * data.x.size() && reported_as(c[0], data.y[0], 1.0, magnitude) &&
                  reported_as(c[1], data.dy[0], span, magnitude),
              "coefficients f[z0], f[z0,z0], ...");
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(hermite, TAVREL_FUZZ_CALCULUS(hermite), data, size, hermite_reports);
}
