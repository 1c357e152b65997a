#!/usr/bin/env bash
# The checking stage of the test command: every GoogleTest suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on) and under
# ThreadSanitizer, the fuzz targets (corpus replay, then a bounded run each),
# and the pytest suite against an AddressSanitizer build of the extension.
#
#   scripts/check_sanitized.sh PYTHON_VENV_DIR
#
# FUZZ_SECONDS (default 40) bounds each fuzz target's run: nine targets share
# about six minutes.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
venv=$(cd "${1:?usage: check_sanitized.sh PYTHON_VENV_DIR}" && pwd)
fuzz_seconds=${FUZZ_SECONDS:-40}

ensure_packages clang libclang-rt-14-dev

echo "== GoogleTest under ASan + UBSan"
cmake -S . -B build/asan -G Ninja -DTAVREL_SANITIZE=address -DTAVREL_BUILD_BENCH=OFF
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j 2

echo "== GoogleTest under TSan"
cmake -S . -B build/tsan -G Ninja -DTAVREL_SANITIZE=thread -DTAVREL_BUILD_BENCH=OFF
cmake --build build/tsan
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j 2

echo "== fuzz targets"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVREL_BUILD_FUZZERS=ON -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
cmake --build build/fuzz
for corpus in fuzz/corpus/*/; do
    family=$(basename "$corpus")
    fuzzer=build/fuzz/fuzz/${family}_fuzzer
    work=build/fuzz/corpus-$family
    mkdir -p "$work"
    echo "-- $family: replaying the seed corpus"
    "$fuzzer" -runs=0 "$corpus"
    echo "-- $family: fuzzing for ${fuzz_seconds} s"
    log=build/fuzz/$family.log
    if ! "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=1024 -print_final_stats=1 \
            -artifact_prefix="build/fuzz/$family-" "$work" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz target $family failed; the input is in build/fuzz/$family-*"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$log"
done

echo "== pytest against the extension built with ASan + UBSan"
cmake -S . -B build/asan-python -G Ninja -DTAVREL_SANITIZE=address -DTAVREL_BUILD_PYTHON=ON \
    -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF -DPython_EXECUTABLE="$venv/bin/python"
cmake --build build/asan-python
extension_dir=$repo_root/build/asan-python/src/python
(
    cd tests/python
    # libstdc++ preloaded beside the sanitizer runtime: loaded only later,
    # with the extension, its __cxa_throw escapes the sanitizer's
    # interceptor, and the first C++ exception (a bad_alloc turned into
    # MemoryError) aborts the interpreter.
    export PYTHONPATH=$extension_dir ASAN_OPTIONS=detect_leaks=0
    export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)"
    "$venv/bin/python" -c "import tavrel, sys; assert tavrel.__file__.startswith(sys.argv[1]), tavrel.__file__" "$extension_dir"
    "$venv/bin/python" -m pytest -q -p no:cacheprovider
)
