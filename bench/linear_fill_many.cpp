// Throughput of LinearCore::fill_many against a plain copy of the same number
// of doubles, which is the most any one-output-per-input pass can hope for.
//
// Every case reports "ns_per_point" (CPU time per query) and items/s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/linear_core.hpp"

namespace {

using bench_support::UnitRandom;

constexpr std::size_t query_count = 1'000'000;
constexpr double range_low = 0.0;
constexpr double range_high = 1000.0;

enum class Grid { uniform, nonuniform };
enum class Order { ascending, random };

std::vector<double> make_grid(Grid grid, std::size_t n) {
    std::vector<double> x(n);
    if (grid == Grid::uniform) {
        const double spacing = (range_high - range_low) / static_cast<double>(n - 1);
        for (std::size_t i = 0; i < n; ++i) x[i] = range_low + static_cast<double>(i) * spacing;
        return x;
    }
    // Random knots with both ends pinned, so both grids cover the same range.
    UnitRandom random(0x6b6e6f7473ULL + n);
    for (;;) {
        x[0] = range_low;
        x[n - 1] = range_high;
        for (std::size_t i = 1; i + 1 < n; ++i) x[i] = range_low + (range_high - range_low) * random();
        std::sort(x.begin(), x.end());
        if (std::adjacent_find(x.begin(), x.end()) == x.end()) return x;
    }
}

std::vector<double> make_values(std::size_t n) {
    UnitRandom random(0x76616c756573ULL + n);
    std::vector<double> y(n);
    for (double& v : y) v = 2.0 * random() - 1.0;
    return y;
}

std::vector<double> make_queries(Order order, double low, double high) {
    UnitRandom random(0x71756572696573ULL);
    std::vector<double> xs(query_count);
    for (double& t : xs) t = low + (high - low) * random();
    if (order == Order::ascending) std::sort(xs.begin(), xs.end());
    return xs;
}

void bm_fill_many(benchmark::State& state, Grid grid, std::size_t n, Order order) {
    std::vector<double> x = make_grid(grid, n);
    const double low = x.front();
    const double high = x.back();
    tavrel::LinearCore core;
    if (!core.fit(std::move(x), make_values(n)).ok()) {
        state.SkipWithError("fit failed");
        return;
    }
    // The case is only what its name says if the fit saw the grid that way.
    if (core.is_uniform() != (grid == Grid::uniform)) {
        state.SkipWithError("grid not classified as intended");
        return;
    }
    const std::vector<double> xs = make_queries(order, low, high);
    std::vector<double> out(query_count);
    bench_support::time_fill_many(state, core, xs, out);
}

// The floor: read one buffer of queries, write one buffer of results.
void bm_copy_floor(benchmark::State& state) {
    const std::vector<double> xs = make_queries(Order::random, range_low, range_high);
    std::vector<double> out(query_count);
    std::copy(xs.begin(), xs.end(), out.begin());
    for (auto _ : state) {
        benchmark::DoNotOptimize(xs.data());
        std::copy(xs.begin(), xs.end(), out.begin());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench_support::report_per_item(state, query_count, "ns_per_point");
}

void register_all() {
    benchmark::RegisterBenchmark("copy_floor/m=1000000", bm_copy_floor);
    for (Grid grid : {Grid::uniform, Grid::nonuniform}) {
        for (std::size_t n : {std::size_t{1'000}, std::size_t{100'000}}) {
            for (Order order : {Order::ascending, Order::random}) {
                const std::string name = std::string("fill_many/") +
                                         (grid == Grid::uniform ? "uniform" : "nonuniform") +
                                         "/n=" + std::to_string(n) +
                                         (order == Order::ascending ? "/ascending" : "/random");
                benchmark::RegisterBenchmark(name.c_str(), bm_fill_many, grid, n, order);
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
