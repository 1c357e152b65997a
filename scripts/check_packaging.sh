#!/usr/bin/env bash
# Typing and packaging, checked against what pip installs rather than the
# source tree. Reads the interpreters as supported_pythons prints them
# ("VERSION PATH" lines) on standard input, and expects the test
# environments build/venv-VERSION and the wheels in build/dist/cpXY that
# scripts/test.sh has made with make_venv. For each interpreter:
#   - mypy --strict on tests/typing/typed_example.py, which is then run, and
#     stubtest of the installed stubs against the installed module;
#   - that same wheel installed into a new, empty environment and checked
#     (tests/packaging/check_installed.py).
# Then once, with the first interpreter: the sdist is built, its contents
# checked, and it is installed into a new environment, which compiles it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
export MYPY_CACHE_DIR="$repo_root/build/mypy-cache"
expected_version=$(sed -n 's/^version = "\(.*\)"$/\1/p' pyproject.toml)
# Read up front: nothing run in the loop below can then consume the list.
mapfile -t interpreters

# check_installed VENV: the installed-package checks, run from a directory
# where no tavrel module can shadow the installed one.
check_installed() {
    (cd / && "$1/bin/python" "$repo_root/tests/packaging/check_installed.py" "$expected_version")
}

first_version=
for line in "${interpreters[@]}"; do
    read -r version python <<<"$line"
    first_version=${first_version:-$version}
    venv="$repo_root/build/venv-$version"
    echo "== typing on Python $version"
    (
        cd tests/typing
        "$venv/bin/python" -m mypy --strict typed_example.py
        "$venv/bin/python" typed_example.py
        "$venv/bin/python" -m mypy.stubtest tavrel --allowlist stubtest_allowlist.txt
    )

    echo "== the wheel in a new environment, Python $version"
    fresh="build/venv-wheel-$version"
    rm -rf "$fresh"
    "$python" -m venv "$fresh"
    wheels=(build/dist/"cp${version/./}"/tavrel-*.whl)
    "$fresh/bin/python" -m pip install -q "${wheels[0]}"
    check_installed "$repo_root/$fresh"
done

echo "== the sdist, built and installed from source (Python $first_version)"
rm -f build/dist/tavrel-*.tar.gz
"build/venv-$first_version/bin/python" -m build -q --sdist -o build/dist .
sdist=(build/dist/tavrel-*.tar.gz)
members=$(tar tzf "${sdist[0]}" | cut -d/ -f2-)
for required in CMakeLists.txt pyproject.toml README.md LICENSE include/tavrel.h src/python/tavrel-stubs/__init__.pyi; do
    grep -qxF "$required" <<<"$members" || { echo "the sdist lacks $required" >&2; exit 1; }
done
unwanted=$(grep -E '^((build[^/]*|\.venv[^/]*|\.ci|dist)/|c_example$)' <<<"$members" || true)
if [ -n "$unwanted" ]; then
    echo "the sdist carries build trees, environments or CI files:" >&2
    head -n 5 <<<"$unwanted" >&2
    exit 1
fi
fresh="build/venv-sdist"
rm -rf "$fresh"
"build/venv-$first_version/bin/python" -m venv "$fresh"
CMAKE_BUILD_PARALLEL_LEVEL=2 "$fresh/bin/python" -m pip install -q "${sdist[0]}"
check_installed "$repo_root/$fresh"
