// exp, log, cos, erf, erfc, asinh and log1p with the same bits on every x86-64 processor. The C
// library picks an FMA or a non-FMA variant of these by processor at run
// time, so its last bits depend on the machine; SLEEF's "cinz" functions use
// no FMA, and each of their vector variants returns, lane by lane, the bits
// of the scalar one. Every elementary function of the cores comes from here.
#pragma once

#include "cpu_features.hpp"

extern "C" {
double Sleef_cinz_expd1_u10purec(double);
double Sleef_cinz_logd1_u10purec(double);
double Sleef_cinz_cosd1_u10purec(double);
double Sleef_cinz_erfd1_u10purec(double);
double Sleef_cinz_erfcd1_u15purec(double);
double Sleef_cinz_asinhd1_u10purec(double);
double Sleef_cinz_log1pd1_u10purec(double);
#if defined(__SSE2__)
__m128d Sleef_cinz_expd2_u10sse2(__m128d);
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
// sleef.h declares the 256- and 512-bit functions only where the whole unit
// is built for AVX or AVX-512F; here only the kernels that call them are.
__attribute__((target("avx"))) __m256d Sleef_cinz_expd4_u10avx(__m256d);
__attribute__((target("avx"))) __m256d Sleef_cinz_asinhd4_u10avx(__m256d);
__attribute__((target("avx"))) __m256d Sleef_cinz_log1pd4_u10avx(__m256d);
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
__attribute__((target("avx512f"))) __m512d Sleef_cinz_expd8_u10avx512fnofma(__m512d);
#endif
}

namespace tavrel::fixed {

inline double exp(double x) noexcept { return Sleef_cinz_expd1_u10purec(x); }
inline double log(double x) noexcept { return Sleef_cinz_logd1_u10purec(x); }
inline double cos(double x) noexcept { return Sleef_cinz_cosd1_u10purec(x); }
inline double erf(double x) noexcept { return Sleef_cinz_erfd1_u10purec(x); }
// Within 1.5 ulp, the only SLEEF erfc; it keeps its relative accuracy far
// in the tail, where 1 - erf(x) has none left.
inline double erfc(double x) noexcept { return Sleef_cinz_erfcd1_u15purec(x); }
// SLEEF's asinh overflows from |x| = 1.34e154 on and its log1p at the top of
// the range; beyond 2^500, where 1 is lost beside x^2 and beside x, they are
// log|x| + ln 2 and log x, to the rounding of one addition.
inline double asinh(double x) noexcept {
    if (!(x > -0x1p500 && x < 0x1p500) && x == x) {
        const double magnitude = Sleef_cinz_logd1_u10purec(x < 0.0 ? -x : x) + 0.69314718055994530942;
        return x < 0.0 ? -magnitude : magnitude;
    }
    return Sleef_cinz_asinhd1_u10purec(x);
}
inline double log1p(double x) noexcept {
    return x > 0x1p500 ? Sleef_cinz_logd1_u10purec(x) : Sleef_cinz_log1pd1_u10purec(x);
}

// Two, four and eight exp side by side, each lane the bits of exp() above.
#if defined(__SSE2__)
inline __m128d exp_pair(__m128d x) noexcept { return Sleef_cinz_expd2_u10sse2(x); }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) inline __m256d exp4(__m256d x) noexcept { return Sleef_cinz_expd4_u10avx(x); }
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
__attribute__((target("avx512f"))) inline __m512d exp8(__m512d x) noexcept {
    return Sleef_cinz_expd8_u10avx512fnofma(x);
}
#endif

// The same in place on the vector types of cpu_features.hpp, for kernels
// written once for every width. By reference: a template that calls these
// is compiled without the target and inlined into a function with it, and
// passing the wider vectors by value there would cross the baseline ABI.
#if defined(__SSE2__)
inline void exp_lanes(two_doubles& x) noexcept { x = two_doubles(exp_pair(__m128d(x))); }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) inline void exp_lanes(four_doubles& x) noexcept { x = four_doubles(exp4(__m256d(x))); }
#endif
#ifdef TAVREL_HAVE_AVX2_PATH
// asinh and log1p of four lanes, each lane the bits of asinh() and log1p()
// above while |x| < 2^500, where those call SLEEF directly.
__attribute__((target("avx2"))) inline void asinh_lanes_below_2p500(four_doubles& x) noexcept {
    x = four_doubles(Sleef_cinz_asinhd4_u10avx(__m256d(x)));
}
__attribute__((target("avx2"))) inline void log1p_lanes_below_2p500(four_doubles& x) noexcept {
    x = four_doubles(Sleef_cinz_log1pd4_u10avx(__m256d(x)));
}
#endif
#ifdef TAVREL_HAVE_AVX512_PATH
__attribute__((target("avx512f"))) inline void exp_lanes(eight_doubles& x) noexcept {
    x = eight_doubles(exp8(__m512d(x)));
}
#endif

}  // namespace tavrel::fixed
