#!/usr/bin/env bash
# Builds everything and runs every suite: the GoogleTest suites and the C
# caller under CTest, pytest on the default python3 and on 3.13, then the
# checking stage (sanitizers, fuzzing, pytest under ASan). With --quick the
# checking stage is left out.
set -euo pipefail
quick=false
[ "${1:-}" = "--quick" ] && quick=true
source "$(dirname "$0")/common.sh"
cd "$repo_root"
ensure_system_packages

cmake -S . -B build/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/cmake
ctest --test-dir build/cmake --output-on-failure -j 2

for python in python3 "$(python313)"; do
    version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
    echo "== pytest on Python $version"
    make_venv "build/venv-$version" "$python" test
    (cd tests/python && "$repo_root/build/venv-$version/bin/python" -m pytest -q -p no:cacheprovider)
done

if [ "$quick" = false ]; then
    bash scripts/check_sanitized.sh "build/venv-$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
fi
