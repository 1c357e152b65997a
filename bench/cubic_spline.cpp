// CubicSplineCore: fit for growing n, fill_many of 10^6 queries beside a
// plain copy of the same arrays (the memory-bandwidth floor), and the
// derivative and cumulative-integral batches of 10^6 queries.
//
// Fit cases report "ns_per_knot", evaluation cases "ns_per_point" (CPU time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/cubic_spline_core.hpp"

namespace {

using bench_support::report_per_item;
using bench_support::UnitRandom;

constexpr std::size_t query_count = 1'000'000;

// Sorted random knots over [0, n - 1], both ends pinned, and random values.
void make_data(std::size_t n, std::vector<double>& x, std::vector<double>& y) {
    UnitRandom random(0x73706c696e65ULL + n);
    x.resize(n);
    y.resize(n);
    for (;;) {
        x[0] = 0.0;
        x[n - 1] = static_cast<double>(n - 1);
        for (std::size_t i = 1; i + 1 < n; ++i) x[i] = static_cast<double>(n - 1) * random();
        std::sort(x.begin(), x.end());
        if (std::adjacent_find(x.begin(), x.end()) == x.end()) break;
    }
    for (double& v : y) v = 2.0 * random() - 1.0;
}

void bm_fit(benchmark::State& state, std::size_t n) {
    std::vector<double> x, y;
    make_data(n, x, y);
    tavrel::CubicSplineCore core;
    for (auto _ : state) {
        // The copies are what every caller pays: fit takes its arrays over.
        benchmark::DoNotOptimize(core.fit(x, y));
        benchmark::ClobberMemory();
    }
    report_per_item(state, n, "ns_per_knot");
}

// A new core each time: the segments land in fresh memory, as in a first fit.
void bm_fit_new_core(benchmark::State& state, std::size_t n) {
    std::vector<double> x, y;
    make_data(n, x, y);
    for (auto _ : state) {
        tavrel::CubicSplineCore core;
        benchmark::DoNotOptimize(core.fit(x, y));
        benchmark::ClobberMemory();
    }
    report_per_item(state, n, "ns_per_knot");
}

// A core fitted to make_data(n) and 10^6 queries inside its data, random or
// ascending; false (the benchmark skipped) if the fit fails.
bool prepare(benchmark::State& state, std::size_t n, bool ascending, tavrel::CubicSplineCore& core,
             std::vector<double>& x, std::vector<double>& xs) {
    std::vector<double> y;
    make_data(n, x, y);
    if (!core.fit(x, y).ok()) {
        state.SkipWithError("fit failed");
        return false;
    }
    UnitRandom random(0x71756572696573ULL);
    xs.resize(query_count);
    for (double& t : xs) t = static_cast<double>(n - 1) * random();
    if (ascending) std::sort(xs.begin(), xs.end());
    return true;
}

void bm_fill_many(benchmark::State& state, std::size_t n, bool ascending) {
    tavrel::CubicSplineCore core;
    std::vector<double> x, xs;
    if (!prepare(state, n, ascending, core, x, xs)) return;
    std::vector<double> out(query_count);
    bench_support::time_fill_many(state, core, xs, out);
}

// The same queries through fill_derivative_many (order 1) or
// fill_integral_many from the first knot.
void bm_calculus(benchmark::State& state, std::size_t n, bool ascending, bool integral) {
    tavrel::CubicSplineCore core;
    std::vector<double> x, xs;
    if (!prepare(state, n, ascending, core, x, xs)) return;
    std::vector<double> out(query_count);
    for (auto _ : state) {
        if (integral) {
            benchmark::DoNotOptimize(core.fill_integral_many(x.front(), xs, out));
        } else {
            benchmark::DoNotOptimize(core.fill_derivative_many(xs, 1, out));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, query_count, "ns_per_point");
}

void register_all() {
    for (std::size_t n : {std::size_t{1'000}, std::size_t{100'000}, std::size_t{1'000'000}}) {
        benchmark::RegisterBenchmark(("fit/n=" + std::to_string(n)).c_str(), bm_fit, n);
        benchmark::RegisterBenchmark(("fit_new_core/n=" + std::to_string(n)).c_str(), bm_fit_new_core, n);
    }
    for (std::size_t n : {std::size_t{1'000}, std::size_t{100'000}}) {
        for (bool ascending : {true, false}) {
            const std::string name = "fill_many/n=" + std::to_string(n) + (ascending ? "/ascending" : "/random");
            benchmark::RegisterBenchmark(name.c_str(), bm_fill_many, n, ascending);
            for (bool integral : {false, true}) {
                const std::string kind = integral ? "fill_integral_many" : "fill_derivative_many";
                const std::string calculus = kind + "/n=" + std::to_string(n) + (ascending ? "/ascending" : "/random");
                benchmark::RegisterBenchmark(calculus.c_str(), bm_calculus, n, ascending, integral);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
