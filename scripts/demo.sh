#!/usr/bin/env bash
# Builds the package and runs the tour: every interpolator fitted on sample
# data, a table of values, and a plot written to tour.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
ensure_system_packages
make_venv build/venv-demo python3 demo
build/venv-demo/bin/python examples/tour.py "$@"
