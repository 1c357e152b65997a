#!/usr/bin/env bash
# The guide's figures and benchmark tables: builds the package into
# build/venv-docs and runs docs/make_figures.py, which redraws
# docs/figures/*.png and the tables of docs/benchmarks.md from
# docs/benchmarks.json. With --measure it first reruns the benchmark scripts
# in bench/ (a few minutes) and rewrites that file.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"
ensure_system_packages
make_venv build/venv-docs python3 docs
build/venv-docs/bin/python docs/make_figures.py "$@"
