#!/usr/bin/env bash
# Builds the package and runs the tour: every interpolator fitted on sample
# data, tables of values, slopes and areas, and plots written to tour.png and
# tour_calculus.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
echo "== demo: the system packages the build needs"
ensure_system_packages
echo "== demo: the package and matplotlib in build/venv-demo"
make_venv build/venv-demo python3 demo
echo "== demo: the tour"
build/venv-demo/bin/python examples/tour.py "$@"
