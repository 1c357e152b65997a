#!/usr/bin/env python3
"""tavrel.LinearInterpolator's derivative and integral: against the copy floor and SciPy.

Usage
-----
    /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/python_linear_calculus.py            # full run, under a minute
    /tmp/venv/bin/python bench/python_linear_calculus.py --quick    # smoke run, a few seconds

Cases
-----
Cumulative integral: 10^6 sorted float64 limits inside the data, on n = 10^3
and 10^5 knots, uniform (np.arange) or non-uniform (sorted random, same
range): ``interp.integral(q[0], q)``, one call, against the copy floor
``np.copy(q)``, which reads as many doubles and writes a new array of as many
(the least any function of q that returns an array can do). The ratio there
is tavrel / copy and the goal is at most 2x. SciPy's row times
``make_interp_spline(x, y, k=1).antiderivative()`` and its evaluation minus
its value at q[0], construction included (informational).

First derivative: 10^6 random limits on n = 10^3, ``interp.derivative(q)``
against ``make_interp_spline(x, y, k=1)(q, 1)`` with the spline built
beforehand (informational).

Each case first checks the batch against single calls on a sample, bit for
bit, and against SciPy to rounding. Timing is that of bench/timing.py:
medians over the repeats, ABBA order, one untimed call before each sample.
The script always exits 0.
"""

from __future__ import annotations

import sys

import numpy as np
import scipy
from scipy.interpolate import make_interp_spline

import tavrel

from timing import (Table, cumulative_integral_rows, derivative_rows, make_grid, parse_arguments, print_header,
                    spline_cumulative)

QUERY_COUNT = 10**6
KNOT_COUNTS = (10**3, 10**5)
COPY_GOAL = 2.0
SEED = 20261215


def integral_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for n in KNOT_COUNTS:
        queries = np.sort(rng.uniform(0.0, n - 1.0, QUERY_COUNT))
        for grid in ("uniform", "non-uniform"):
            x = make_grid(grid, n, rng)
            y = rng.uniform(-1.0, 1.0, n)
            interp = tavrel.LinearInterpolator()
            interp.fit(x, y)
            name = f"cumulative integral m=1e6 n=1e{len(str(n)) - 1} {grid}"
            got = interp.integral(float(queries[0]), queries)
            np.testing.assert_allclose(got, spline_cumulative(x, y, 1, queries), rtol=0, atol=1e-9, err_msg=name)
            cumulative_integral_rows(table, name, interp, x, y, 1, queries, repeats, min_sample, COPY_GOAL)


def derivative_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    n = KNOT_COUNTS[0]
    queries = rng.uniform(0.0, n - 1.0, QUERY_COUNT)
    for grid in ("uniform", "non-uniform"):
        x = make_grid(grid, n, rng)
        y = rng.uniform(-1.0, 1.0, n)
        interp = tavrel.LinearInterpolator()
        interp.fit(x, y)
        spline = make_interp_spline(x, y, k=1)
        name = f"derivative m=1e6 n=1e3 {grid} random vs scipy"
        np.testing.assert_allclose(interp.derivative(queries), spline(queries, 1), rtol=1e-11, err_msg=name)
        derivative_rows(table, name, interp, spline, queries, repeats, min_sample)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel LinearInterpolator derivative and integral", repeats, args.quick,
                           scipy.__version__)
    rng = np.random.default_rng(SEED)
    table = Table()
    integral_cases(table, repeats, min_sample, rng)
    derivative_cases(table, repeats, min_sample, rng)
    table.report("copy / scipy", None, "t/c = tavrel/np.copy (lower is better), else scipy/tavrel (higher is better)",
                 started)
    return 0


if __name__ == "__main__":
    sys.exit(main())
