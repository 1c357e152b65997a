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
import timeit

import numpy as np
import scipy
from scipy.interpolate import make_interp_spline

import tavrel

from timing import Table, make_grid, ms, parse_arguments, print_header, time_pair

QUERY_COUNT = 10**6
KNOT_COUNTS = (10**3, 10**5)
COPY_GOAL = 2.0
SEED = 20261215


def check_batch(name: str, batch: np.ndarray, single, queries: np.ndarray) -> None:
    step = max(1, queries.size // 997)
    singles = np.array([single(float(q)) for q in queries[::step]])
    if not np.array_equal(batch[::step].view(np.uint64), singles.view(np.uint64)):
        raise AssertionError(f"{name}: batch differs from single calls")


def scipy_cumulative(x: np.ndarray, y: np.ndarray, q: np.ndarray) -> np.ndarray:
    antiderivative = make_interp_spline(x, y, k=1).antiderivative()
    return antiderivative(q) - antiderivative(q[0])


def integral_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for n in KNOT_COUNTS:
        queries = np.sort(rng.uniform(0.0, n - 1.0, QUERY_COUNT))
        a = float(queries[0])
        for grid in ("uniform", "non-uniform"):
            x = make_grid(grid, n, rng)
            y = rng.uniform(-1.0, 1.0, n)
            interp = tavrel.LinearInterpolator()
            interp.fit(x, y)
            name = f"cumulative integral m=1e6 n=1e{len(str(n)) - 1} {grid}"
            got = interp.integral(a, queries)
            check_batch(name, got, lambda b: interp.integral(a, b), queries)
            np.testing.assert_allclose(got, scipy_cumulative(x, y, queries), rtol=0, atol=1e-9, err_msg=name)

            env = {"f": interp, "q": queries, "a": a, "np": np, "peer": scipy_cumulative, "x": x, "y": y}
            ours, floor = time_pair(timeit.Timer("f.integral(a, q)", globals=env),
                                    timeit.Timer("np.copy(q)", globals=env), repeats, min_sample)
            ratio = ours / floor
            table.add(f"{name} vs copy", ms(ours), ms(floor), f"t/c {ratio:.2f}", f"<= {COPY_GOAL:g}x copy",
                      ratio <= COPY_GOAL)
            ours, theirs = time_pair(timeit.Timer("f.integral(a, q)", globals=env),
                                     timeit.Timer("peer(x, y, q)", globals=env), repeats, min_sample)
            table.add_ratio(f"{name} vs scipy", ours, theirs, None)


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
        got = interp.derivative(queries)
        check_batch(name, got, interp.derivative, queries)
        np.testing.assert_allclose(got, spline(queries, 1), rtol=1e-11, err_msg=name)
        env = {"f": interp, "g": spline, "q": queries}
        ours, theirs = time_pair(timeit.Timer("f.derivative(q)", globals=env), timeit.Timer("g(q, 1)", globals=env),
                                 repeats, min_sample)
        table.add_ratio(name, ours, theirs, None)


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
