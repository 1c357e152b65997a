#!/usr/bin/env bash
# Rewrites tests/golden_bits.txt after a deliberate change of results: the
# C families' hash from tavrel_golden_bits of a build tree, the Python
# classes' hash from the extension of this checkout.
#
#   bash scripts/update_golden_bits.sh [BUILD_DIR [PYTHON]]
#
# BUILD_DIR defaults to build/cmake, the test command's build (configured
# here if it is not yet). Without PYTHON the wheel of this checkout is built
# and installed into the test command's environment build/venv-VERSION of
# the first supported Python; a PYTHON given must already import this
# checkout's tavrel.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
build=${1:-build/cmake}
python=${2:-}
if [ -z "$python" ]; then
    read -r version interpreter <<<"$(supported_pythons | head -n 1)"
    [ -n "${interpreter:-}" ] || { echo "no supported Python (3.11 or newer) found" >&2; exit 1; }
    make_venv "build/venv-$version" "$interpreter" test
    python=$repo_root/build/venv-$version/bin/python
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=ON
cmake --build "$build" --target tavrel_golden_bits
"$build/tests/tavrel_golden_bits" tests/golden_bits.txt --update
(cd tests/python && "$python" test_golden_bits.py --update)
git --no-pager diff -- tests/golden_bits.txt
