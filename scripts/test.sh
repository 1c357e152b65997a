#!/usr/bin/env bash
# Builds everything and runs every suite: the GoogleTest suites and the C
# caller under CTest, pytest on every supported CPython found (3.11 and
# newer), then the checking stage (sanitizers, fuzzing, pytest under ASan).
# With --quick the checking stage is left out.
#
# TAVREL_PYTHONS="python3 ..." limits the interpreters tried (to simulate a
# machine that has only those); TAVREL_REQUIRE_PYTHON="3.13 ..." fails the
# run unless each of those versions was found and tested.
set -euo pipefail
quick=false
[ "${1:-}" = "--quick" ] && quick=true
source "$(dirname "$0")/common.sh"
cd "$repo_root"
ensure_system_packages

cmake -S . -B build/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=ON -DTAVREL_BUILD_BENCH=ON
cmake --build build/cmake
ctest --test-dir build/cmake --output-on-failure -j 2

pythons=$(supported_pythons)
if [ -z "$pythons" ]; then
    echo "no supported Python (3.11 or newer) found" >&2
    exit 1
fi
echo "== Python interpreters used:"
echo "$pythons" | sed 's/^/   /'
for required in ${TAVREL_REQUIRE_PYTHON:-}; do
    if ! echo "$pythons" | grep -q "^$required "; then
        echo "Python $required is required (TAVREL_REQUIRE_PYTHON) but was not found" >&2
        exit 1
    fi
done
while read -r version python; do
    echo "== pytest on Python $version ($python)"
    make_venv "build/venv-$version" "$python" test,dask
    (cd tests/python && "$repo_root/build/venv-$version/bin/python" -m pytest -q -p no:cacheprovider)
done <<<"$pythons"

# The oldest NumPy the package allows, on the one file whose calls depend on
# NumPy's version: 1.26 where a Python it has wheels for (3.11, 3.12) was
# found, else 2.3. The wheel that the loop above built, no second build.
old_numpy_line=$(grep -E '^3\.1[12] ' <<<"$pythons" | head -n 1 || true)
old_numpy="numpy==1.26.*"
if [ -z "$old_numpy_line" ]; then
    old_numpy_line=$(head -n 1 <<<"$pythons")
    old_numpy="numpy==2.3.*"
fi
read -r version python <<<"$old_numpy_line"
echo "== pytest test_numpy_versions.py with $old_numpy on Python $version"
old_venv="build/venv-old-numpy-$version"
[ -x "$old_venv/bin/python" ] || "$python" -m venv "$old_venv"
wheels=(build/dist/"cp${version/./}"/tavrel-*.whl)
"$old_venv/bin/python" -m pip uninstall -q -y tavrel 2>/dev/null || true
"$old_venv/bin/python" -m pip install --progress-bar off "${wheels[0]}" "$old_numpy" pytest
(cd tests/python && "$repo_root/$old_venv/bin/python" -m pytest -q -p no:cacheprovider test_numpy_versions.py)

# Typing and packaging: the stubs, the wheels just built and the sdist.
bash scripts/check_packaging.sh <<<"$pythons"

if [ "$quick" = false ]; then
    # The checking stage runs on the first interpreter found.
    bash scripts/check_sanitized.sh "build/venv-$(echo "$pythons" | head -n 1 | cut -d' ' -f1)"
fi
