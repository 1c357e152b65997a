// The 32-lane Clenshaw kernel of ChebyshevCore in each of its variants (the
// scalar twin, SSE2, AVX2 and AVX-512F where the processor has them) and fill_many over 10^6
// queries, for series of 16 and 128 coefficients.
//
// Every case reports ns per point (CPU time per evaluated query).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/chebyshev_core.hpp"

namespace {

// Times the 32-point kernels one variant at a time, then a whole fitted core on a large batch.
// uniform_values feeds both from fixed seeds, so the variants see identical coefficients and
// points at a given series length. Setup stays outside the state loops, and both cases end by
// turning their iteration count into seconds per point.
std::vector<double> uniform_values(std::size_t count, double low, double high, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<double> values(count);
    // The shift keeps 53 bits, as many as a double's significand holds, so the scaled draw is
    // exact and below 1. With low -1 and high 1, a draw of 0.25 becomes -0.5.
    for (double& v : values) v = low + (high - low) * (static_cast<double>(engine() >> 11) * 0x1.0p-53);
    return values;
}

enum class Kernel { scalar, sse2, avx2, avx512 };

void clenshaw32(benchmark::State& state, Kernel kernel) {
    namespace kernels = tavrel::chebyshev_kernels;
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> c = uniform_values(n, -1.0, 1.0, 7);
    const std::vector<double> t = uniform_values(32, -1.0, 1.0, 8);
    std::vector<double> out(32);
    // Runs the kernel once before timing: a false return means the processor lacks the
    // instructions, and the && keeps the other variants from making this call.
    if (kernel == Kernel::avx2 && !kernels::clenshaw32_avx2(c, t.data(), out.data())) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    if (kernel == Kernel::avx512 && !kernels::clenshaw32_avx512(c, t.data(), out.data())) {
        state.SkipWithError("no AVX-512F on this processor");
        return;
    }
    for (auto _ : state) {
        switch (kernel) {
            case Kernel::scalar: kernels::clenshaw32_scalar(c, t.data(), out.data()); break;
            case Kernel::sse2: kernels::clenshaw32_sse2(c, t.data(), out.data()); break;
            case Kernel::avx2: kernels::clenshaw32_avx2(c, t.data(), out.data()); break;
            case Kernel::avx512: kernels::clenshaw32_avx512(c, t.data(), out.data()); break;
        }
        // Nothing reads out afterwards; exposing its pointer and clobbering memory makes the
        // compiler keep the kernel's stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // An inverted rate is time over count: 1000 iterations taking 32 microseconds are 32000
    // points, so 1 ns each.
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 32, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void fill_many(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto core = tavrel::ChebyshevCore::create(n, 0.0, 6.0, true);
    (void)core.value().fit(uniform_values(n, -1.0, 1.0, 9));
    // Queries are drawn over the core's own interval, 0 to 6, so none falls outside it.
    const std::vector<double> xs = uniform_values(1'000'000, 0.0, 6.0, 10);
    std::vector<double> out(xs.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.value().fill_many(xs, out).ok());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_point"] = benchmark::Counter(static_cast<double>(state.iterations() * xs.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(clenshaw32, scalar, Kernel::scalar)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(clenshaw32, sse2, Kernel::sse2)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(clenshaw32, avx2, Kernel::avx2)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(clenshaw32, avx512, Kernel::avx512)->Arg(16)->Arg(128);
// The unit applies to the time of a whole batch pass; the counter stays per point.
BENCHMARK(fill_many)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
