#!/usr/bin/env python3
"""tavrel.LeastSquaresInterpolator.fit against numpy.polyfit, side by side.

Usage
-----
    /tmp/venv/bin/python bench/python_least_squares.py            # full run, a few seconds
    /tmp/venv/bin/python bench/python_least_squares.py --quick    # smoke run
    /tmp/venv/bin/python bench/python_least_squares.py --repeats 31

Cases
-----
A least-squares fit of 10^5 float64 points (x uniform in [-1, 1] plus noise
on a smooth y) at degree 3 and at degree 10. Timed: ``interp.fit(x, y)`` on a
LeastSquaresInterpolator of that degree against ``np.polyfit(x, y, degree)``.
Before timing, each case checks once that both fits give the same values at
the data to a tolerance of the data's scale.

Derivatives and integrals of the same fits, at 10^6 queries uniform in
[-1, 1]: ``interp.derivative(q)`` against ``polyval(polyder(c), q)`` and
``interp.integral(-1, b)`` on the queries sorted against ``polyval(P, b) -
polyval(P, -1)`` with ``P = polyint(c)``, c the coefficients np.polyfit gave
(forming polyder and polyint is inside numpy's timing, as tavrel's
derivative and antiderivative series are inside its own). No goal:
informational rows. Agreement is checked once, to 1e-8 of the largest
reference value: the two fits differ by about 4e-11 of max|y| at degree 10,
and a derivative of that degree magnifies the difference up to d^2 = 100
times.

Timing
------
As in bench/timing.py: medians over the
repeats, samples of at least ~25 ms, contenders alternating (ABBA). Ratio =
numpy time / tavrel time. Goals are informational (PASS or MISS); the script
exits 0 unless the agreement check fails.
"""

from __future__ import annotations

import sys
import time
import timeit

import numpy as np

import tavrel
from timing import Table, medians_after, parse_arguments, print_header, time_pair

POINT_COUNT = 10**5
DEGREES = (3, 10)
GOAL = 5.0
SEED = 20240612


def check_agreement(name: str, interp, x: np.ndarray, y: np.ndarray, coefficients: np.ndarray) -> str:
    ours = interp(x)
    theirs = np.polyval(coefficients, x)
    scale = float(np.max(np.abs(y)))
    worst = float(np.max(np.abs(ours - theirs))) / scale
    if not worst <= 1e-9:
        raise AssertionError(f"{name}: fits differ by {worst:.3g} of the data's scale")
    return f"worst difference at the data {worst:.2g} of max|y|"


def cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    x = rng.uniform(-1.0, 1.0, POINT_COUNT)
    y = np.sin(3.0 * x) + 0.05 * rng.standard_normal(POINT_COUNT)
    for degree in DEGREES:
        name = f"fit n=1e5 degree {degree}"
        interp = tavrel.LeastSquaresInterpolator(degree)
        started = time.perf_counter()
        interp.fit(x, y)
        ours_once = time.perf_counter() - started
        started = time.perf_counter()
        coefficients = np.polyfit(x, y, degree)
        theirs_once = time.perf_counter() - started
        agreement = check_agreement(name, interp, x, y, coefficients)

        env = {"interp": interp, "x": x, "y": y, "polyfit": np.polyfit, "degree": degree}
        timers = [timeit.Timer("interp.fit(x, y)", globals=env), timeit.Timer("polyfit(x, y, degree)", globals=env)]
        ours, theirs = medians_after(timers, [ours_once, theirs_once], repeats, min_sample)
        table.add_ratio(name, ours, theirs, GOAL)
        table.notes.append(f"{name}: {agreement}")


def calculus_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    x = rng.uniform(-1.0, 1.0, POINT_COUNT)
    y = np.sin(3.0 * x) + 0.05 * rng.standard_normal(POINT_COUNT)
    queries = rng.uniform(-1.0, 1.0, 10**6)
    ordered = np.sort(queries)
    for degree in DEGREES:
        interp = tavrel.LeastSquaresInterpolator(degree)
        interp.fit(x, y)
        c = np.polyfit(x, y, degree)

        def integral_peer(c=c):
            antiderivative = np.polyint(c)
            return np.polyval(antiderivative, ordered) - np.polyval(antiderivative, -1.0)

        rows = [
            (f"derivative m=1e6 degree {degree}", lambda: interp.derivative(queries),
             lambda c=c: np.polyval(np.polyder(c), queries)),
            (f"integral m=1e6 degree {degree}", lambda: interp.integral(-1.0, ordered), integral_peer),
        ]
        for name, ours, theirs in rows:
            got, want = ours(), theirs()
            worst = float(np.max(np.abs(got - want))) / float(np.max(np.abs(want)))
            if not worst <= 1e-8:
                raise AssertionError(f"{name}: differs by {worst:.3g} of the largest reference value")
            table.notes.append(f"{name}: worst difference {worst:.2g} of the largest reference value")
            ours_t, theirs_t = time_pair(ours, theirs, repeats, min_sample)
            table.add_ratio(name, ours_t, theirs_t, None)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__, "few repeats: a smoke run")
    started = print_header("tavrel LeastSquaresInterpolator.fit vs numpy.polyfit", repeats, args.quick)
    table = Table()
    cases(table, repeats, min_sample, np.random.default_rng(SEED))
    calculus_cases(table, repeats, min_sample, np.random.default_rng(SEED))
    table.report("numpy", "agreement with np.polyfit (checked once per case, before timing):", "numpy/tavrel (higher is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
