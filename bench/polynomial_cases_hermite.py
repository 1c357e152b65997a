#!/usr/bin/env python3
"""tavrel.HermiteInterpolator against scipy.interpolate.KroghInterpolator.

Usage
-----
    /tmp/venv/bin/python bench/polynomial_cases_hermite.py            # full run, seconds
    /tmp/venv/bin/python bench/polynomial_cases_hermite.py --quick    # smoke run

Cases
-----
Data: sin(3x) and its derivative 3 cos(3x) at n Chebyshev points of [-1, 1]
in Leja order, n = 20 and 100. SciPy's Krogh interpolator takes each x twice, followed by
the value and the derivative there: the same polynomial of degree 2n - 1.

- batch evaluation of 10^5 queries drawn uniformly in [-1, 1], as a float64
  array: ``interp(q)`` against ``krogh(q)``;
- fit at n = 100: ``HermiteInterpolator().fit(x, y, dy)`` against
  ``KroghInterpolator(xx, yy)``.

``hermite_cases()`` returns the rows as (label, tavrel callable, SciPy
callable), so that a shared script can time them beside other methods'.
Timing (``__main__``) uses the helpers of bench/python_vs_numpy.py: median
over the repeats, samples of at least ~25 ms, the two contenders alternating.
Ratios are SciPy time / tavrel time.
"""

from __future__ import annotations

import argparse
import pathlib
import platform
import sys
import time
import timeit
import warnings
from typing import Callable

import numpy as np
import scipy
from scipy.interpolate import KroghInterpolator

import tavrel

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from python_vs_numpy import Table, interleaved_medians, ms, number_for  # noqa: E402

QUERY_COUNT = 10**5
POINT_COUNTS = (20, 100)
FIT_POINTS = 100
EVALUATION_GOAL = 5.0
SEED = 20240611


def leja_order(x: np.ndarray) -> np.ndarray:
    """Each next node the farthest, by product of distances, from those before:
    the order in which a Newton form of high degree keeps its digits (in
    ascending order both libraries lose every digit at n = 100)."""
    order = [int(np.argmax(np.abs(x)))]
    with np.errstate(divide="ignore"):  # log 0 = -inf at the chosen nodes
        log_distance = np.log(np.abs(x - x[order[0]]))
        for _ in range(len(x) - 1):
            log_distance[order] = -np.inf
            j = int(np.argmax(log_distance))
            order.append(j)
            log_distance = log_distance + np.log(np.abs(x - x[j]))
    return np.array(order)


def sample(n: int):
    k = np.arange(n)
    x = np.cos((2 * k + 1) * np.pi / (2 * n))
    x = x[leja_order(x)]
    return x, np.sin(3 * x), 3 * np.cos(3 * x)


def krogh_arguments(x, y, dy):
    return np.repeat(x, 2), np.column_stack([y, dy]).ravel()


def hermite_cases() -> list[tuple[str, Callable[[], object], Callable[[], object]]]:
    # SciPy warns about every Krogh interpolator of degree above ~30; the
    # data here are chosen to keep its digits (and ours).
    warnings.filterwarnings("ignore", message=".*degrees provided.*", category=UserWarning)
    rng = np.random.default_rng(SEED)
    queries = rng.uniform(-1.0, 1.0, QUERY_COUNT)
    rows = []
    for n in POINT_COUNTS:
        x, y, dy = sample(n)
        ours = tavrel.HermiteInterpolator()
        ours.fit(x, y, dy)
        theirs = KroghInterpolator(*krogh_arguments(x, y, dy))
        rows.append((f"hermite eval m=1e5 n={n}", lambda f=ours: f(queries), lambda f=theirs: f(queries)))
    x, y, dy = sample(FIT_POINTS)
    xx, yy = krogh_arguments(x, y, dy)
    rows.append((f"hermite fit n={FIT_POINTS}", lambda: tavrel.HermiteInterpolator().fit(x, y, dy),
                 lambda: KroghInterpolator(xx, yy)))
    return rows


def agreement(ours, theirs) -> str:
    a, b = np.asarray(ours()), np.asarray(theirs())
    return f"max |tavrel - scipy| = {float(np.max(np.abs(a - b))):.2g}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few repeats: a smoke run")
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025

    print(f"tavrel HermiteInterpolator vs scipy KroghInterpolator: Python {platform.python_version()}, "
          f"NumPy {np.__version__}, SciPy {scipy.__version__}, {platform.machine()}, {repeats} repeats, "
          f"figures are medians{' (quick)' if args.quick else ''}")
    started = time.perf_counter()
    table = Table()
    for label, ours, theirs in hermite_cases():
        once = []
        for f in (ours, theirs):
            begun = time.perf_counter()
            f()
            once.append(time.perf_counter() - begun)
        if "eval" in label:
            table.notes.append(f"{label}: {agreement(ours, theirs)}")
        timers = [timeit.Timer(ours), timeit.Timer(theirs)]
        ours_time, theirs_time = interleaved_medians(
            timers, [number_for(t, min_sample) for t in once], repeats, settle=True)
        ratio = theirs_time / ours_time
        is_evaluation = "eval" in label
        table.add(label, ms(ours_time), ms(theirs_time), f"{ratio:.1f}x",
                  f">= {EVALUATION_GOAL:g}x" if is_evaluation else "", ratio >= EVALUATION_GOAL if is_evaluation else None)
    print()
    table.show(("case", "tavrel", "scipy", "ratio", "goal", ""))
    print()
    for note in table.notes:
        print(f"  {note}")
    print(f"{table.checked - table.misses} of {table.checked} goals met; ratio = scipy/tavrel (higher is better). "
          f"{time.perf_counter() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
