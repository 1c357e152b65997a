// What the processor offers beyond the SSE2 baseline, for the cores that keep
// an AVX2 or AVX-512F kernel: the intrinsics headers, TAVREL_HAVE_AVX2_PATH
// and TAVREL_HAVE_AVX512_PATH where the compiler can build such a kernel, and
// the runtime checks that must pass before one runs.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_HAVE_AVX2_PATH 1
#define TAVREL_HAVE_AVX512_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TAVREL_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TAVREL_ALWAYS_INLINE inline
#endif

namespace tavrel {

// Vectors of doubles for kernels written once for every width: a template
// over these, always inlined into a function compiled for the target, gives
// that target's instructions. Their arithmetic is lane by lane and exactly
// the scalar operation (the build allows no contraction into FMA).
typedef double two_doubles __attribute__((vector_size(16)));
typedef double four_doubles __attribute__((vector_size(32)));
typedef double eight_doubles __attribute__((vector_size(64)));

// A build configured without the wide kernels (TAVREL_AVX2_KERNELS=OFF)
// answers no to every question below, so every core takes its SSE2 or
// scalar path.
#ifdef TAVREL_NO_WIDE_KERNELS
inline constexpr bool wide_kernels_built = false;
#else
inline constexpr bool wide_kernels_built = true;
#endif

// Each asked once: the answer cannot change while the process runs.
#ifdef TAVREL_HAVE_AVX2_PATH
inline bool cpu_has_avx2() {
    static const bool has = wide_kernels_built && __builtin_cpu_supports("avx2");
    return has;
}
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
inline bool cpu_has_avx512f() {
    static const bool has = wide_kernels_built && __builtin_cpu_supports("avx512f");
    return has;
}
#endif

}  // namespace tavrel
