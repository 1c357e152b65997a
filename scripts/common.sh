# Helpers shared by the demo and test scripts: what a fresh machine lacks is
# installed here, so both commands work from a clean clone.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the C++ build and its tests need.
ensure_system_packages() {
    ensure_packages cmake ninja-build g++ libsleef-dev libgtest-dev libgmock-dev libbenchmark-dev python3-venv python3-dev pkg-config
}

# ensure_packages PACKAGE...: installs those not installed yet.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        # -q keeps apt's line per package (Get, Unpacking, Setting up), so a
        # long install shows that it is moving.
        echo "-- installing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -q "${missing[@]}"
    fi
}

# The supported CPythons (3.11 and newer) found on this machine, one per
# version, printed as "VERSION PATH" lines. Candidates: TAVREL_PYTHONS (a
# space-separated list, which also hides every other interpreter), else
# python3 and python3.NN on PATH and the pyenv builds these machines carry.
# A candidate counts only if it runs (a pyenv shim may not) and can make a
# virtual environment.
supported_pythons() {
    local candidates=() candidate version seen=" "
    if [ -n "${TAVREL_PYTHONS:-}" ]; then
        read -r -a candidates <<<"$TAVREL_PYTHONS"
    else
        candidates=(python3 python3.11 python3.12 python3.13 python3.14 /root/.pyenv/versions/3.1[1-9]*/bin/python3)
    fi
    for candidate in "${candidates[@]}"; do
        version=$("$candidate" -c 'import sys, venv; assert sys.version_info >= (3, 11); print("%d.%d" % sys.version_info[:2])' 2>/dev/null) || continue
        case "$seen" in *" $version "*) continue ;; esac
        seen+="$version "
        echo "$version $(command -v "$candidate")"
    done
}

# make_venv DIR PYTHON [EXTRAS]: a virtual environment with tavrel installed
# from this checkout (plus the optional dependency groups named). The wheel
# is built first and kept in build/dist/cpXY, so that the packaging check
# installs that same wheel instead of compiling the extension again.
#
# On a fresh machine each step takes minutes: each says what it does first,
# and pip shows its package lines and its build spinner (no -q) so that the
# run is seen to be working.
make_venv() {
    local dir=$1 python=$2 extras=${3:-} wheel_dir wheels
    if [ ! -x "$dir/bin/python" ]; then
        echo "-- $dir: creating a virtual environment with $python"
        "$python" -m venv "$dir"
    fi
    echo "-- $dir: updating pip"
    "$dir/bin/python" -m pip install -q --upgrade pip
    wheel_dir="$repo_root/build/dist/$("$dir/bin/python" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')"
    rm -rf "$wheel_dir"
    echo "-- $dir: building the tavrel wheel (fetches the build tools, then compiles the C++ extension)"
    "$dir/bin/python" -m pip wheel --progress-bar off --no-deps -w "$wheel_dir" "$repo_root"
    wheels=("$wheel_dir"/tavrel-*.whl)
    # The version does not change between builds: without the uninstall, pip
    # would keep an earlier build as "already satisfied".
    "$dir/bin/python" -m pip uninstall -q -y tavrel 2>/dev/null || true
    echo "-- $dir: installing tavrel${extras:+ with the extras $extras} and what it needs"
    "$dir/bin/python" -m pip install --progress-bar off "${wheels[0]}${extras:+[$extras]}"
}
