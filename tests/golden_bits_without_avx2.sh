#!/usr/bin/env bash
# Builds tavrel_golden_bits (and the library under it, nothing else) with
# TAVREL_AVX2_KERNELS=OFF and runs it against the committed hashes: the
# baseline paths must give the AVX2 and AVX-512F paths' bits.
#
#   tests/golden_bits_without_avx2.sh SOURCE_DIR BUILD_DIR EXPECTED_FILE
set -euo pipefail
source_dir=${1:?usage: golden_bits_without_avx2.sh SOURCE_DIR BUILD_DIR EXPECTED_FILE}
build=${2:?usage: golden_bits_without_avx2.sh SOURCE_DIR BUILD_DIR EXPECTED_FILE}
expected=${3:?usage: golden_bits_without_avx2.sh SOURCE_DIR BUILD_DIR EXPECTED_FILE}
cmake=${CMAKE:-cmake}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
"$cmake" -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTAVREL_AVX2_KERNELS=OFF \
    -DTAVREL_BUILD_TESTS=ON -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_PYTHON=OFF >"$build.log" 2>&1 ||
    { cat "$build.log"; exit 1; }
"$cmake" --build "$build" --target tavrel_golden_bits -j 2 >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
"$build/tests/tavrel_golden_bits" "$expected"
