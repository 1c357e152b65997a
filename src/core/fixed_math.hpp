// exp, log and cos with the same bits on every x86-64 processor. The C
// library picks an FMA or a non-FMA variant of these by processor at run
// time, so its last bits depend on the machine; SLEEF's "cinz" functions use
// no FMA, and each of their vector variants returns, lane by lane, the bits
// of the scalar one. Every exp, log and cos of the cores comes from here.
#pragma once

#include "cpu_features.hpp"

extern "C" {
double Sleef_cinz_expd1_u10purec(double);
double Sleef_cinz_logd1_u10purec(double);
double Sleef_cinz_cosd1_u10purec(double);
#ifdef TAVREL_HAVE_AVX2_PATH
// sleef.h declares the 256-bit functions only where the whole unit is built
// for AVX; here only the kernels that call them are.
__attribute__((target("avx"))) __m256d Sleef_cinz_expd4_u10avx(__m256d);
#endif
}

namespace tavrel::fixed {

inline double exp(double x) noexcept { return Sleef_cinz_expd1_u10purec(x); }
inline double log(double x) noexcept { return Sleef_cinz_logd1_u10purec(x); }
inline double cos(double x) noexcept { return Sleef_cinz_cosd1_u10purec(x); }

#ifdef TAVREL_HAVE_AVX2_PATH
// Four exp side by side, each lane the bits of exp() above.
__attribute__((target("avx2"))) inline __m256d exp4(__m256d x) noexcept { return Sleef_cinz_expd4_u10avx(x); }
#endif

}  // namespace tavrel::fixed
