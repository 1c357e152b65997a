#!/usr/bin/env python3
"""tavrel.LagrangeInterpolator against scipy.interpolate.BarycentricInterpolator.

Usage
-----
    /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/polynomial_cases_lagrange.py            # full run, about half a minute
    /tmp/venv/bin/python bench/polynomial_cases_lagrange.py --quick    # smoke run

Cases
-----
``lagrange_cases()`` gives the rows, each (label, tavrel callable, SciPy
callable, input): both callables take the input as their one argument.

- batch evaluation of 10^5 float64 queries, uniform in the data range, on
  n = 20 and n = 100 Chebyshev points (first kind, on [-1, 1], given in
  random order): ``interp(q)`` against ``peer(q)``;
- fitting n = 100 points from float64 arrays: a new ``LagrangeInterpolator``
  and its ``fit`` against a new ``BarycentricInterpolator``.

Before timing, each evaluation row checks once that both give the same
values to a few units in the last place of the data's scale.

Timing is that of bench/python_vs_numpy.py (its helpers are imported): the
median over the repeats of alternating samples, each at least ~25 ms long.
Ratios are SciPy time / tavrel time; the goals are informational and the
script always exits 0.
"""

from __future__ import annotations

import argparse
import platform
import sys
import time
import timeit
from typing import Any, Callable

import numpy as np
from scipy.interpolate import BarycentricInterpolator

import tavrel
from python_vs_numpy import Table, interleaved_medians, number_for

QUERY_COUNT = 10**5
EVALUATION_SIZES = (20, 100)
FIT_SIZE = 100
EVALUATION_GOAL = 5.0  # tavrel at least this many times faster than SciPy
SEED = 20240611

Row = tuple[str, Callable[[Any], Any], Callable[[Any], Any], Any]


def chebyshev_data(n: int, rng: np.random.Generator) -> tuple[np.ndarray, np.ndarray]:
    """Well-conditioned nodes in no particular order, smooth values."""
    x = rng.permutation(np.cos(np.pi * (np.arange(n) + 0.5) / n))
    return x, np.sin(3.0 * x) + 0.5 * x


def fit_lagrange(data: tuple[np.ndarray, np.ndarray]) -> tavrel.LagrangeInterpolator:
    interp = tavrel.LagrangeInterpolator()
    interp.fit(*data)
    return interp


def lagrange_cases(seed: int = SEED) -> list[Row]:
    rng = np.random.default_rng(seed)
    rows: list[Row] = []
    for n in EVALUATION_SIZES:
        x, y = chebyshev_data(n, rng)
        queries = rng.uniform(-1.0, 1.0, QUERY_COUNT)
        rows.append((f"eval m=1e5 n={n}", fit_lagrange((x, y)), BarycentricInterpolator(x, y), queries))
    data = chebyshev_data(FIT_SIZE, rng)
    rows.append((f"fit n={FIT_SIZE}", fit_lagrange, lambda d: BarycentricInterpolator(*d), data))
    return rows


def check_agreement(label: str, ours: np.ndarray, theirs: np.ndarray) -> str:
    """Raises unless the two agree to a few ulps of the values' scale."""
    eps = np.finfo(np.float64).eps
    scale = float(np.max(np.abs(theirs)))
    worst = float(np.max(np.abs(ours - theirs))) / (eps * scale)
    if not worst <= 64:
        raise AssertionError(f"{label}: tavrel and SciPy differ by {worst:.3g} ulps of the scale")
    return f"{label}: worst difference {worst:.2g} ulp(max|value|)"


def ms(seconds: float) -> str:
    return f"{seconds * 1e3:.3f} ms"


def us(seconds: float) -> str:
    return f"{seconds * 1e6:.1f} us"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few repeats: a smoke run")
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025

    import scipy

    print(f"tavrel LagrangeInterpolator vs scipy BarycentricInterpolator: Python {platform.python_version()}, "
          f"NumPy {np.__version__}, SciPy {scipy.__version__}, {platform.machine()}, {repeats} repeats, "
          f"figures are medians{' (quick)' if args.quick else ''}")
    started = time.perf_counter()
    table = Table()
    for label, ours, theirs, argument in lagrange_cases():
        # The untimed first calls check the answers and warm the caches.
        begin = time.perf_counter()
        got = ours(argument)
        ours_once = time.perf_counter() - begin
        begin = time.perf_counter()
        want = theirs(argument)
        theirs_once = time.perf_counter() - begin
        if isinstance(got, np.ndarray):
            table.notes.append(check_agreement(label, got, want))
        del got, want

        env = {"ours": ours, "theirs": theirs, "argument": argument}
        timers = [timeit.Timer("ours(argument)", globals=env), timeit.Timer("theirs(argument)", globals=env)]
        numbers = [number_for(ours_once, min_sample), number_for(theirs_once, min_sample)]
        ours_time, theirs_time = interleaved_medians(timers, numbers, repeats, settle=True)
        ratio = theirs_time / ours_time
        unit = ms if ours_time > 1e-3 else us
        if label.startswith("eval"):
            table.add(label, unit(ours_time), unit(theirs_time), f"{ratio:.1f}x", f">= {EVALUATION_GOAL:g}x",
                      ratio >= EVALUATION_GOAL)
        else:
            table.add(label, unit(ours_time), unit(theirs_time), f"{ratio:.1f}x", "", None)
    print()
    table.show(("case", "tavrel", "scipy", "ratio", "goal", ""))
    print()
    print("agreement with SciPy (checked once per case, before timing):")
    for note in table.notes:
        print(f"  {note}")
    print(f"{table.checked - table.misses} of {table.checked} goals met; ratio = scipy/tavrel (higher is better). "
          f"{time.perf_counter() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
