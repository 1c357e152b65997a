// What the processor offers beyond the SSE2 baseline, for the cores that keep
// an AVX2 kernel: the intrinsics headers, TAVREL_HAVE_AVX2_PATH where the
// compiler can build such a kernel, and the runtime check that must pass
// before one runs.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_HAVE_AVX2_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {

#ifdef TAVREL_HAVE_AVX2_PATH
// Asked once: the answer cannot change while the process runs. A build
// configured without the AVX2 kernels (TAVREL_AVX2_KERNELS=OFF) always
// answers no, so every core takes its baseline path.
inline bool cpu_has_avx2() {
#ifdef TAVREL_NO_AVX2_KERNELS
    return false;
#else
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#endif
}
#endif

}  // namespace tavrel
