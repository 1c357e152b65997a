// Helpers shared by the Google Benchmark cases of the cores: a random source
// that is the same everywhere, the per-item report, and the timed loop of a
// batch evaluation.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench_support {

// Doubles in [0, 1) from the top 53 bits: unlike the standard distributions
// this gives the same sequence with every standard library.
class UnitRandom {
public:
    explicit UnitRandom(std::uint64_t seed) : engine_(seed) {}
    double operator()() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_;
};

// Time per item under `name`: the inverted rate of items over all iterations,
// in seconds, which the console prints with its SI prefix (e.g. "1.64ns");
// items/s beside it.
inline void report_per_item(benchmark::State& state, std::size_t items, const std::string& name) {
    state.SetItemsProcessed(static_cast<std::int64_t>(items) * state.iterations());
    state.counters[name] = benchmark::Counter(
        static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// core.fill_many(xs, out) in the timed loop, reported as ns_per_point. One
// untimed pass first checks the call and brings both buffers into memory.
template <typename Core>
void time_fill_many(benchmark::State& state, const Core& core, const std::vector<double>& xs,
                    std::vector<double>& out) {
    if (!core.fill_many(xs, out).ok()) {
        state.SkipWithError("fill_many failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.fill_many(xs, out));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, xs.size(), "ns_per_point");
}

}  // namespace bench_support
