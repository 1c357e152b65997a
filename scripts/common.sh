# Helpers shared by the demo and test scripts: what a fresh machine lacks is
# installed here, so both commands work from a clean clone.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the C++ build and its tests need.
ensure_system_packages() {
    ensure_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev python3-venv
}

# ensure_packages PACKAGE...: installs those not installed yet.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}

# The interpreter for Python 3.13: TAVREL_PYTHON313, else a python3.13 on
# PATH that runs (a pyenv shim may not), else the pyenv build these machines
# carry.
python313() {
    local candidate
    for candidate in "${TAVREL_PYTHON313:-}" python3.13 /root/.pyenv/versions/3.13.0/bin/python3; do
        [ -n "$candidate" ] || continue
        if "$candidate" -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
            command -v "$candidate"
            return
        fi
    done
    echo "no Python 3.13 found; set TAVREL_PYTHON313" >&2
    return 1
}

# make_venv DIR PYTHON [EXTRAS]: a virtual environment with tavrel installed
# from this checkout (plus the optional dependency groups named).
make_venv() {
    local dir=$1 python=$2 extras=${3:-}
    [ -x "$dir/bin/python" ] || "$python" -m venv "$dir"
    "$dir/bin/python" -m pip install -q --upgrade pip
    "$dir/bin/python" -m pip install -q "$repo_root${extras:+[$extras]}"
}
