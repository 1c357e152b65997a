// What the processor offers beyond the x86-64 baseline, asked once at run
// time, so that kernels built for a wider instruction set are only entered
// where they can run.
#pragma once

namespace tavrel {

// True where the AVX2 instructions can run (always false off x86-64).
bool cpu_has_avx2();

}  // namespace tavrel
