#!/usr/bin/env python3
"""tavrel.QuadraticInterpolator against scipy.interpolate.interp1d(kind='quadratic').

Usage
-----
    /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/python_quadratic.py            # full run, under a minute
    /tmp/venv/bin/python bench/python_quadratic.py --quick    # smoke run, a few seconds

Cases
-----
10^6 float64 queries drawn uniformly inside the data range, in random order
or sorted ascending, on n = 10^3 knots, uniform (np.arange) or non-uniform
(sorted random, same range). Timed: evaluation only, ``interp(q)`` against
``spline(q)`` with both fitted beforehand. The two are different methods
(overlapping parabolas through three points against SciPy's quadratic
B-spline), so their values are not compared; each case first checks that
tavrel's batch gives the single calls' values on a sample.

Derivatives and integrals, on the same data (informational): the first
derivative at 10^6 random queries, ``interp.derivative(q)`` against the
quadratic B-spline's ``spline(q, 1)`` (``make_interp_spline(x, y, k=2)``,
built beforehand), and the cumulative integral over 10^6 sorted limits,
```interp.integral(q[0], q)``, against the spline's antiderivative built and
evaluated (minus its value at q[0]), and against the copy floor
``np.copy(q)`` (ratio t/c = tavrel / copy); see bench/timing.py.

Timing is that of bench/timing.py:
medians over the repeats, ABBA order, one untimed call before each sample.
Ratios are SciPy time / tavrel time; the goal is informational and the script
always exits 0.
"""

from __future__ import annotations

import sys
import timeit

import numpy as np
import scipy
from scipy.interpolate import interp1d, make_interp_spline

import tavrel

from timing import (Table, cumulative_integral_rows, derivative_rows, make_grid, parse_arguments, print_header,
                    time_pair)

QUERY_COUNT = 10**6
KNOT_COUNT = 10**3
GOAL = 8.0
SEED = 20240612


def check_batch(name: str, interp, queries: np.ndarray) -> None:
    """interp is any of the batch calls (values, a derivative, an integral)."""
    sample = np.ascontiguousarray(queries[:: max(1, queries.size // 997)])
    batch = interp(sample)
    singles = np.array([interp(float(q)) for q in sample])
    if not np.array_equal(batch.view(np.uint64), singles.view(np.uint64)):
        raise AssertionError(f"{name}: batch differs from single calls")


def fitted_grids(rng: np.random.Generator):
    """(grid kind, x, y, the quadratic fitted to them) for each kind of grid,
    drawn from rng as it is consumed."""
    for grid in ("uniform", "non-uniform"):
        x = make_grid(grid, KNOT_COUNT, rng)
        y = rng.uniform(-1.0, 1.0, KNOT_COUNT)
        interp = tavrel.QuadraticInterpolator()
        interp.fit(x, y)
        yield grid, x, y, interp


def array_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    random_queries = rng.uniform(0.0, KNOT_COUNT - 1.0, QUERY_COUNT)
    ascending_queries = np.sort(random_queries)
    for grid, x, y, interp in fitted_grids(rng):
        spline = interp1d(x, y, kind="quadratic", assume_sorted=True)
        for order, queries in (("random", random_queries), ("ascending", ascending_queries)):
            name = f"array m=1e6 n=1e3 {grid:<11} {order}"
            check_batch(name, interp, queries)
            env = {"f": interp, "g": spline, "q": queries}
            ours, theirs = time_pair(timeit.Timer("f(q)", globals=env), timeit.Timer("g(q)", globals=env), repeats,
                                     min_sample)
            table.add_ratio(name, ours, theirs, GOAL)


def calculus_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    random_queries = rng.uniform(0.0, KNOT_COUNT - 1.0, QUERY_COUNT)
    ascending_queries = np.sort(random_queries)
    for grid, x, y, interp in fitted_grids(rng):
        derivative_rows(table, f"derivative m=1e6 n=1e3 {grid:<11} random", interp, make_interp_spline(x, y, k=2),
                        random_queries, repeats, min_sample)
        cumulative_integral_rows(table, f"cumulative integral m=1e6 n=1e3 {grid:<11}", interp, x, y, 2,
                                 ascending_queries, repeats, min_sample, None)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel QuadraticInterpolator vs scipy interp1d(kind='quadratic')", repeats, args.quick, scipy.__version__)
    table = Table()
    array_cases(table, repeats, min_sample, np.random.default_rng(SEED))
    calculus_cases(table, repeats, min_sample, np.random.default_rng(SEED + 1))
    table.report("scipy", None, "scipy/tavrel (higher is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
