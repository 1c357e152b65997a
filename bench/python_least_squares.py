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

Timing
------
As in python_vs_numpy.py, whose helpers this script uses: medians over the
repeats, samples of at least ~25 ms, contenders alternating (ABBA). Ratio =
numpy time / tavrel time. Goals are informational (PASS or MISS); the script
exits 0 unless the agreement check fails.
"""

from __future__ import annotations

import argparse
import os
import platform
import sys
import time
import timeit

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from python_vs_numpy import Table, interleaved_medians, ms, number_for  # noqa: E402

import tavrel  # noqa: E402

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
        numbers = [number_for(ours_once, min_sample), number_for(theirs_once, min_sample)]
        ours, theirs = interleaved_medians(timers, numbers, repeats, settle=True)
        ratio = theirs / ours
        table.add(name, ms(ours), ms(theirs), f"{ratio:.1f}x", f">= {GOAL:g}x", ratio >= GOAL)
        table.notes.append(f"{name}: {agreement}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few repeats: a smoke run")
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025

    print(f"tavrel LeastSquaresInterpolator.fit vs numpy.polyfit: Python {platform.python_version()}, "
          f"NumPy {np.__version__}, {platform.machine()}, {repeats} repeats, figures are medians"
          f"{' (quick)' if args.quick else ''}")
    started = time.perf_counter()
    table = Table()
    cases(table, repeats, min_sample, np.random.default_rng(SEED))
    print()
    table.show(("case", "tavrel", "numpy", "ratio", "goal", ""))
    print()
    print("agreement with np.polyfit (checked once per case, before timing):")
    for note in table.notes:
        print(f"  {note}")
    print(f"{table.checked - table.misses} of {table.checked} goals met; ratio = numpy/tavrel "
          f"(higher is better). {time.perf_counter() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
