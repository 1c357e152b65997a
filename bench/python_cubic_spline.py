#!/usr/bin/env python3
"""tavrel.CubicSplineInterpolator against scipy.interpolate.CubicSpline.

Usage
-----
    /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/python_cubic_spline.py            # full run, about a minute
    /tmp/venv/bin/python bench/python_cubic_spline.py --quick    # smoke run, a few seconds

Cases
-----
Fit: ``spline.fit(x, y)`` against ``CubicSpline(x, y)`` (not-a-knot, SciPy's
default) for n = 10^3, 10^5 and 10^6 knots, x sorted random and distinct, y
random, both float64 arrays.

Evaluation: 10^6 float64 queries inside the data, in random order or sorted
ascending, on n = 10^3 and 10^5 knots: ``spline(q)`` against
``scipy_spline(q)``. Before timing, each case checks once that both give the
same values to rounding.

First derivative: ``spline.derivative(q)`` against ``scipy_spline(q, 1)``,
10^6 random queries inside the data, n = 10^3.

Cumulative integral: ``spline.fit(x, y); spline.integral(x[0], q)`` against
``CubicSpline(x, y).antiderivative()(q)``, 10^6 sorted points, n = 10^5: the
construction is timed on both sides, since each answer needs its own.

Timing is that of bench/timing.py:
medians over interleaved (ABBA) samples, each sample at least ~25 ms long,
one untimed call before each sample. Ratios are SciPy time / tavrel time.
The goals are informational: PASS or MISS is printed and the script exits 0.
"""

from __future__ import annotations

import math
import sys
import timeit

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

import tavrel
from timing import Table, parse_arguments, print_header, time_pair

FIT_KNOTS = (10**3, 10**5, 10**6)
EVAL_KNOTS = (10**3, 10**5)
QUERY_COUNT = 10**6
SEED = 20240612


def make_data(n: int, rng: np.random.Generator) -> tuple[np.ndarray, np.ndarray]:
    while True:
        x = np.sort(rng.uniform(0.0, n - 1.0, n))
        x[0], x[-1] = 0.0, n - 1.0
        if np.all(np.diff(x) > 0.0):
            return x, rng.uniform(-1.0, 1.0, n)


def label(n: int) -> str:
    return f"n=1e{round(math.log10(n))}"


def timed_pair(table: Table, name: str, ours: timeit.Timer, theirs: timeit.Timer, repeats: int, min_sample: float,
               goal: float) -> None:
    table.add_ratio(name, *time_pair(ours, theirs, repeats, min_sample), goal)


def fit_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for n in FIT_KNOTS:
        x, y = make_data(n, rng)
        spline = tavrel.CubicSplineInterpolator()
        env = {"spline": spline, "CubicSpline": CubicSpline, "x": x, "y": y}
        goal = 10.0 if n <= 10**3 else 3.0
        timed_pair(table, f"fit {label(n)}", timeit.Timer("spline.fit(x, y)", globals=env),
                   timeit.Timer("CubicSpline(x, y)", globals=env), repeats, min_sample, goal)


def eval_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for n in EVAL_KNOTS:
        x, y = make_data(n, rng)
        spline = tavrel.CubicSplineInterpolator()
        spline.fit(x, y)
        reference = CubicSpline(x, y)
        random_queries = rng.uniform(0.0, n - 1.0, QUERY_COUNT)
        for order, queries in (("random", random_queries), ("ascending", np.sort(random_queries))):
            name = f"eval m=1e6 {label(n)} {order}"
            got, want = spline(queries), reference(queries)
            scale = float(np.max(np.abs(want)))
            np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * scale, err_msg=name)
            worst = float(np.max(np.abs(got - want))) / (np.finfo(np.float64).eps * scale)
            table.notes.append(f"{name}: worst difference {worst:.2g} ulp(max|s|)")
            del got, want
            env = {"f": spline, "g": reference, "q": queries}
            goal = 4.0 if order == "random" else 3.0
            timed_pair(table, name, timeit.Timer("f(q)", globals=env), timeit.Timer("g(q)", globals=env), repeats,
                       min_sample, goal)


def calculus_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    n = 10**3
    x, y = make_data(n, rng)
    spline = tavrel.CubicSplineInterpolator()
    spline.fit(x, y)
    reference = CubicSpline(x, y)
    queries = rng.uniform(0.0, n - 1.0, QUERY_COUNT)
    name = f"derivative m=1e6 {label(n)} random"
    got, want = spline.derivative(queries), reference(queries, 1)
    scale = float(np.max(np.abs(want)))
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * scale, err_msg=name)
    table.notes.append(f"{name}: worst difference {float(np.max(np.abs(got - want))) / (np.finfo(np.float64).eps * scale):.2g} ulp(max|s'|)")
    env = {"f": spline, "g": reference, "q": queries}
    timed_pair(table, name, timeit.Timer("f.derivative(q)", globals=env), timeit.Timer("g(q, 1)", globals=env),
               repeats, min_sample, 4.0)

    n = 10**5
    x, y = make_data(n, rng)
    queries = np.sort(rng.uniform(0.0, n - 1.0, QUERY_COUNT))
    name = f"cumulative integral m=1e6 {label(n)} sorted, with fit"
    spline = tavrel.CubicSplineInterpolator()
    spline.fit(x, y)
    got, want = spline.integral(x[0], queries), CubicSpline(x, y).antiderivative()(queries)
    scale = float(np.max(np.abs(want)))
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-9 * scale, err_msg=name)
    table.notes.append(f"{name}: worst difference {float(np.max(np.abs(got - want))) / (np.finfo(np.float64).eps * scale):.2g} ulp(max|F|)")
    env = {"f": spline, "CubicSpline": CubicSpline, "x": x, "y": y, "a": float(x[0]), "q": queries}
    timed_pair(table, name, timeit.Timer("f.fit(x, y); f.integral(a, q)", globals=env),
               timeit.Timer("CubicSpline(x, y).antiderivative()(q)", globals=env), repeats, min_sample, 4.0)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel CubicSplineInterpolator vs scipy.interpolate.CubicSpline", repeats, args.quick, scipy.__version__)
    rng = np.random.default_rng(SEED)
    table = Table()
    fit_cases(table, repeats, min_sample, rng)
    eval_cases(table, repeats, min_sample, rng)
    calculus_cases(table, repeats, min_sample, rng)
    table.report("scipy", "agreement with SciPy (checked once per case, before timing):", "scipy/tavrel (higher is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
