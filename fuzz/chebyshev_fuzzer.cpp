// Fuzz target: the Chebyshev family of the C interface. Its create takes the
// node count, the interval and the method from the fuzzer's bytes; the
// target keeps them beside the handle for the oracles (the range refusal,
// the nodes the data belong to, which batches equal eval).
#include <cmath>
#include <string>

#include "core/fixed_math.hpp"
#include "core/number_format.hpp"
#include "family_driver.hpp"

namespace {

using namespace tavrel::fuzz;

struct Fuzzed {
    tavrel_chebyshev* handle;
    std::size_t n_points;
    double x_min, x_max;
    bool use_clenshaw;
};

tavrel_chebyshev* handle_of(const void* fuzzed) {
    return fuzzed == nullptr ? nullptr : static_cast<const Fuzzed*>(fuzzed)->handle;
}

// The nodes as the library places them: mid + f and mid - f by mirror pairs,
// with the library's own cosine (its bits are the same on every processor).
std::vector<double> nodes_of(const Fuzzed& fuzzed) {
    const std::size_t n = fuzzed.n_points;
    const double mid = (fuzzed.x_min + fuzzed.x_max) * 0.5;
    const double half = (fuzzed.x_max - fuzzed.x_min) * 0.5;
    std::vector<double> nodes(n, mid);
    for (std::size_t j = 0; j < n / 2; ++j) {
        const double f =
            tavrel::fixed::cos((static_cast<double>(2 * j + 1) * 3.141592653589793) / static_cast<double>(2 * n)) *
            half;
        nodes[j] = mid + f;
        nodes[n - 1 - j] = mid - f;
    }
    return nodes;
}

void* create(FuzzedDataProvider& provider) {
    const int pick = provider.ConsumeIntegralInRange<int>(0, 31);
    std::size_t n_points = provider.ConsumeIntegralInRange<std::size_t>(0, 40);
    // Counts beyond what a vector can hold: refused before any allocation.
    // (Allocatable but huge counts would only meet the fuzzer's memory cap.)
    if (pick == 0) n_points = std::numeric_limits<std::size_t>::max() - provider.ConsumeIntegralInRange<std::size_t>(0, 3);
    double x_min = consume_double(provider);
    double x_max = consume_double(provider);
    if (pick == 1) x_min = -1.0, x_max = 1.0;  // the interval with a shortcut
    const bool use_clenshaw = provider.ConsumeBool();
    tavrel_chebyshev* handle = tavrel_chebyshev_create(n_points, x_min, x_max, use_clenshaw);
    if (handle == nullptr) return nullptr;
    return new Fuzzed{handle, n_points, x_min, x_max, use_clenshaw};
}

void destroy(void* fuzzed) {
    if (fuzzed == nullptr) return;
    tavrel_chebyshev_destroy(handle_of(fuzzed));
    delete static_cast<Fuzzed*>(fuzzed);
}

std::int32_t fit(void* fuzzed, FuzzedDataProvider& provider, FitData& data) {
    const std::size_t n_points = fuzzed == nullptr ? 3 : static_cast<Fuzzed*>(fuzzed)->n_points;
    std::size_t count = n_points;
    if (provider.ConsumeIntegralInRange<int>(0, 7) == 0) count = provider.ConsumeIntegralInRange<std::size_t>(0, 42);
    std::vector<double> y = consume_doubles(provider, count);
    const bool null_y = provider.ConsumeIntegralInRange<int>(0, 31) == 0;
    if (fuzzed != nullptr) data = {nodes_of(*static_cast<Fuzzed*>(fuzzed)), y};
    return tavrel_chebyshev_fit(handle_of(fuzzed), null_y ? nullptr : y.data(), y.size());
}

// Values at the nodes are promised to rounding when the data are finite.
// The fit and the series each add about n rounding errors of the data's
// size per term; a node's mapped t is off by the rounding of the node,
// relative to the half-width, amplified by the series' slope (at most n^2
// times its size on [-1, 1]).
bool reproduces_nodes(const FitData& data) {
    for (double y : data.y) {
        if (!std::isfinite(y) || std::fabs(y) > 1e300) return false;
    }
    return data.x.size() == data.y.size();
}

double node_tolerance(const FitData& data, std::size_t) {
    const double n = static_cast<double>(data.x.size());
    double largest = 0.0;
    for (double y : data.y) largest = std::max(largest, std::fabs(y));
    const double low = data.x.back();
    const double high = data.x.front();
    const double relative_position = data.x.size() < 2 ? 1.0 : 1.0 + (std::fabs(low) + std::fabs(high)) / (high - low);
    return 64.0 * n * n * std::numeric_limits<double>::epsilon() * largest * relative_position + 1e-300;
}

std::string refusal(const void* fuzzed, double x) {
    const auto& f = *static_cast<const Fuzzed*>(fuzzed);
    if (!(x < f.x_min || x > f.x_max)) return {};
    return "x value " + tavrel::format_fixed(x, 4) + " is outside interpolation range [" +
           tavrel::format_fixed(f.x_min, 4) + ", " + tavrel::format_fixed(f.x_max, 4) + "]";
}

const Family chebyshev{
    "chebyshev",
    create,
    destroy,
    fit,
    [](const void* fuzzed, double x, double* out) { return tavrel_chebyshev_eval(handle_of(fuzzed), x, out); },
    [](const void* fuzzed, const double* x, std::size_t n, double* out) {
        return tavrel_chebyshev_eval_many(handle_of(fuzzed), x, n, out);
    },
    reproduces_nodes,
    node_tolerance,
    true,
    nullptr,
    refusal,
    // The direct method maps each batch query as eval does; the Clenshaw
    // batch maps by x * s + o, which may differ in the last bit.
    [](const void* fuzzed) { return !static_cast<const Fuzzed*>(fuzzed)->use_clenshaw; },
    true,
    100,
};

// n_points nodes from create on, the very ones the oracles above assume
// (so that y computed at them fits what Python's fit_function fits), and as
// many coefficients once fitted.
std::vector<double> chebyshev_reports(const void* fuzzed, bool fitted, const FitData&) {
    const auto& f = *static_cast<const Fuzzed*>(fuzzed);
    std::vector<double> nodes = read_report<tavrel_chebyshev>(f.handle, tavrel_chebyshev_count, tavrel_chebyshev_nodes, true);
    const std::vector<double> expected = nodes_of(f);
    check(nodes.size() == f.n_points && std::equal(nodes.begin(), nodes.end(), expected.begin(), same_bits),
          "the nodes the core fits at");
    const std::vector<double> coefficients =
        read_report<tavrel_chebyshev>(f.handle, tavrel_chebyshev_count, tavrel_chebyshev_coefficients, fitted);
    check(coefficients.size() == (fitted ? f.n_points : 0), "one coefficient per node once fitted");
    nodes.insert(nodes.end(), coefficients.begin(), coefficients.end());
    return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_family(chebyshev, TAVREL_FUZZ_CALCULUS(chebyshev, handle_of), data, size, chebyshev_reports);
}
