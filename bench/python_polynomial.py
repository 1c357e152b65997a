#!/usr/bin/env python3
"""tavrel's global-polynomial interpolators against SciPy, side by side in one run.

Usage
-----
    python3 -m venv /tmp/venv && /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/python_polynomial.py            # full run, well under a minute
    /tmp/venv/bin/python bench/python_polynomial.py --quick    # smoke run, a few seconds

Cases
-----
One row per entry of CASES: a method's interpolator and a SciPy peer are
fitted to the same data, n Chebyshev points of [-1, 1] in Leja order with
y = cos(3x) + x/2, and then timed on the same 10^5 float64
queries drawn uniformly from [-1, 1] (``f(q)`` for both). Before timing,
each row notes how far the two disagree, in units of the data's scale.
(Leja order keeps the Newton form accurate at n = 100; in the points'
natural, monotone order its rounding grows like 2^n. The peers do not
depend on the order, and the speed of neither side does.)
The fit rows time the fitting call alone: ``fit(x, y)`` on a reused object
against constructing the SciPy object.

Timing
------
The helpers of python_vs_numpy.py: every figure is the median over the
repeats, the contenders' samples alternate (ABBA), and a sample lasts at
least ~25 ms. Ratio = SciPy time / tavrel time (higher is better). Goals are
informational: PASS or MISS is printed and the script exits 0.

Adding a method: append rows to CASES (its name, how it is built and fitted,
the peer's builder, n and the goal); nothing else changes.
"""

from __future__ import annotations

import argparse
import platform
import sys
import time
import timeit
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import numpy as np
import scipy
from scipy.interpolate import BarycentricInterpolator, KroghInterpolator

# bench/ holds scripts, not a package: its timing helpers are imported by
# file location, whichever directory the script is run from.
sys.path.insert(0, str(Path(__file__).resolve().parent))
from python_vs_numpy import Table, interleaved_medians, ms, number_for  # noqa: E402

import tavrel  # noqa: E402

QUERY_COUNT = 10**5
SEED = 20240611


@dataclass(frozen=True)
class Case:
    method: str  # the tavrel method, as the table shows it
    build: Callable[[np.ndarray, np.ndarray], Callable]  # fitted interpolator from (x, y)
    peer: str  # the SciPy class, as the table shows it
    build_peer: Callable[[np.ndarray, np.ndarray], Callable]
    n: int
    goal: float | None  # evaluation: SciPy time / tavrel time at least this


def fitted(cls: type) -> Callable[[np.ndarray, np.ndarray], Callable]:
    def build(x, y):
        interp = cls()
        interp.fit(x, y)
        return interp

    return build


CASES = [
    Case("newton", fitted(tavrel.NewtonInterpolator), "BarycentricInterpolator", BarycentricInterpolator, 20, 5.0),
    Case("newton", fitted(tavrel.NewtonInterpolator), "BarycentricInterpolator", BarycentricInterpolator, 100, 5.0),
    Case("newton", fitted(tavrel.NewtonInterpolator), "KroghInterpolator", KroghInterpolator, 20, 5.0),
]


def chebyshev_points(n: int) -> np.ndarray:
    """Chebyshev points of [-1, 1] in Leja order: the largest first, then
    each time the point farthest from those already taken (the largest
    product of distances, compared through sums of logarithms)."""
    k = np.arange(n)
    points = np.cos((2 * k + 1) * np.pi / (2 * n))
    order = [int(np.argmax(np.abs(points)))]
    log_distance = np.zeros(n)
    for _ in range(n - 1):
        with np.errstate(divide="ignore"):
            log_distance += np.log(np.abs(points - points[order[-1]]))
        log_distance[order[-1]] = -np.inf
        order.append(int(np.argmax(log_distance)))
    return points[order]


def us(seconds: float) -> str:
    return f"{seconds * 1e6:.1f} us"


def time_pair(ours: Callable[[], object], theirs: Callable[[], object], repeats: int, min_sample: float,
              settle: bool) -> tuple[float, float]:
    """Median seconds per call of each, after one untimed call sizes the samples."""
    timers = [timeit.Timer(ours), timeit.Timer(theirs)]
    numbers = []
    for timer in timers:
        started = time.perf_counter()
        timer.timeit(1)
        numbers.append(number_for(time.perf_counter() - started, min_sample))
    first, second = interleaved_medians(timers, numbers, repeats, settle)
    return first, second


def evaluation_rows(table: Table, repeats: int, min_sample: float, queries: np.ndarray) -> None:
    for case in CASES:
        x = chebyshev_points(case.n)
        y = np.cos(3 * x) + 0.5 * x
        ours, theirs = case.build(x, y), case.build_peer(x, y)
        name = f"{case.method} eval m=1e5 n={case.n} vs {case.peer}"
        difference = float(np.max(np.abs(ours(queries) - theirs(queries))))
        eps_scale = np.finfo(np.float64).eps * float(np.max(np.abs(y)))
        table.notes.append(f"{name}: largest difference {difference / eps_scale:.3g} ulp(max|y|)")
        ours_t, theirs_t = time_pair(lambda: ours(queries), lambda: theirs(queries), repeats, min_sample, True)
        ratio = theirs_t / ours_t
        goal = "" if case.goal is None else f">= {case.goal:g}x"
        table.add(name, ms(ours_t), ms(theirs_t), f"{ratio:.1f}x", goal,
                  None if case.goal is None else ratio >= case.goal)


def fit_rows(table: Table, repeats: int, min_sample: float) -> None:
    seen = set()
    for case in CASES:
        key = (case.method, case.peer, case.n)
        if key in seen:
            continue
        seen.add(key)
        x = chebyshev_points(case.n)
        y = np.cos(3 * x) + 0.5 * x
        # The method's own fit on a reused object; the builder shows which
        # class it is.
        interp = case.build(x, y)
        ours_t, theirs_t = time_pair(lambda: interp.fit(x, y), lambda: case.build_peer(x, y), repeats,
                                     min_sample, False)
        table.add(f"{case.method} fit n={case.n} vs {case.peer}()", us(ours_t), us(theirs_t),
                  f"{theirs_t / ours_t:.1f}x", "", None)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few repeats: a smoke run of a few seconds")
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025

    print(f"tavrel polynomial interpolators vs SciPy: Python {platform.python_version()}, NumPy {np.__version__}, "
          f"SciPy {scipy.__version__}, {platform.machine()}, {repeats} repeats, figures are medians"
          f"{' (quick)' if args.quick else ''}")
    started = time.perf_counter()
    queries = np.random.default_rng(SEED).uniform(-1.0, 1.0, QUERY_COUNT)
    table = Table()
    evaluation_rows(table, repeats, min_sample, queries)
    fit_rows(table, repeats, min_sample)
    print()
    table.show(("case", "tavrel", "scipy", "ratio", "goal", ""))
    print()
    print("agreement with the peer (checked once per case, before timing):")
    for note in table.notes:
        print(f"  {note}")
    print(f"{table.checked - table.misses} of {table.checked} goals met; ratio = scipy/tavrel (higher is better). "
          f"{time.perf_counter() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
