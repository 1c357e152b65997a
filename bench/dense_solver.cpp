// solve_linear_system_gaussian on dense, diagonally weighted random systems
// (no singular pivot), both input forms. Reports time per solve; the O(n^3)
// elimination dominates.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/dense_solver.hpp"

namespace {

// Times the same linear system through two entry points: nested rows with a separate right-hand
// side, and one LinearSystem block. random_rows seeds its matrix by n, so both forms solve equal
// data at each size. Every iteration hands the solver a fresh system, prepared while the clock is
// paused.
std::vector<std::vector<double>> random_rows(std::size_t n) {
    std::mt19937_64 engine(0x736f6c7665ULL + n);
    std::vector<std::vector<double>> a(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (double& v : a[i]) v = static_cast<double>(engine() >> 11) * 0x1.0p-53 - 0.5;
        // Off-diagonal entries lie in [-0.5, 0.5), so for n = 100 the others in a row sum to at
        // most 49.5 in magnitude, while the diagonal is at least 99.5.
        a[i][i] += static_cast<double>(n);
    }
    return a;
}

void bm_rows(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = random_rows(n);
    const std::vector<double> b(n, 1.0);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = a;
        state.ResumeTiming();
        // Moving hands the matrix over without timing another n by n copy; a itself stays intact
        // for the next iteration.
        auto w = tavrel::solve_linear_system_gaussian(std::move(copy), b);
        benchmark::DoNotOptimize(w.ok());
    }
}

void bm_block(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = random_rows(n);
    for (auto _ : state) {
        state.PauseTiming();
        tavrel::LinearSystem system(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < n; ++c) system.row(i)[c] = a[i][c];
            // All ones, matching b in bm_rows.
            system.rhs(i) = 1.0;
        }
        state.ResumeTiming();
        auto w = tavrel::solve_linear_system_gaussian(std::move(system));
        benchmark::DoNotOptimize(w.ok());
    }
}

}  // namespace

BENCHMARK(bm_rows)->Name("solve/rows")->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_block)->Name("solve/block")->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
