#!/usr/bin/env python3
"""tavrel.LinearInterpolator against numpy.interp, side by side in one run.

Usage
-----
    python3 -m venv /tmp/venv && /tmp/venv/bin/pip install . numpy
    /tmp/venv/bin/python bench/python_vs_numpy.py            # full run, under a minute
    /tmp/venv/bin/python bench/python_vs_numpy.py --quick    # smoke run, a few seconds
    /tmp/venv/bin/python bench/python_vs_numpy.py --repeats 31

Cases
-----
Arrays: 10^6 float64 queries, drawn uniformly inside the data range, either
in random order or sorted ascending, on grids of n = 10^3 and 10^5 knots that
are either uniform (np.arange: exactly equal spacings, so the fit sees a
uniform grid) or non-uniform (sorted random, distinct, same range). Timed:
``interp(q)`` against ``np.interp(q, x, y)``. Before timing, each case checks
once that both give the same values to a few units in the last place.

Scalar: ``interp(0.5)`` against ``np.interp(0.5, x, y)`` (n = 10^3) and
against ``math.sin(0.5)``, the cheapest call into C that Python has. Each is
timed as a bound name in timeit's loop, e.g. ``timeit.repeat('f(0.5)',
globals={'f': interp})``; the figure is nanoseconds per call, loop included.
The empty loop's own cost is printed for reference.

Timing
------
bench/timing.py: every figure is the MEDIAN over the repeats. A sample runs
the statement ``number`` times with the garbage collector off (timeit); for
arrays, ``number`` is chosen so a sample lasts at least ~25 ms, and one
untimed call comes just before each sample, so that neither side pays for
page faults the other side's allocations caused. The samples of the
contenders in one row alternate (ABBA order), so a noisy neighbour slows both
alike. Ratios are numpy time / tavrel time, except for the math.sin row,
which shows tavrel time / math.sin time.

The goals beside the ratios are informational: PASS or MISS is printed and the
script always exits 0 (a failed agreement check still raises).
"""

from __future__ import annotations

import math
import sys
import time
import timeit

import numpy as np

import tavrel
from timing import Table, interleaved_medians, make_grid, medians_after, ms, ns, parse_arguments, print_header

QUERY_COUNT = 10**6
KNOT_COUNTS = (10**3, 10**5)
SCALAR_KNOTS = 10**3
SEED = 20240611


def check_agreement(name: str, got: np.ndarray, want: np.ndarray, y: np.ndarray) -> str:
    """Raises unless the two agree to a few ulps of the data's scale."""
    scale = float(np.max(np.abs(y)))
    eps = np.finfo(np.float64).eps
    np.testing.assert_allclose(got, want, rtol=4 * eps, atol=4 * eps * scale, err_msg=name)
    identical = np.count_nonzero(got == want) / got.size
    worst = float(np.max(np.abs(got - want))) / (eps * scale)
    return f"{identical:.4%} bit-identical, worst {worst:.2g} ulp(max|y|)"


def array_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for n in KNOT_COUNTS:
        random_queries = rng.uniform(0.0, n - 1.0, QUERY_COUNT)
        ascending_queries = np.sort(random_queries)
        for grid in ("uniform", "non-uniform"):
            x = make_grid(grid, n, rng)
            y = rng.uniform(-1.0, 1.0, n)
            interp = tavrel.LinearInterpolator()
            interp.fit(x, y)
            for order, queries in (("random", random_queries), ("ascending", ascending_queries)):
                name = f"array m=1e6 n=1e{round(math.log10(n))} {grid:<11} {order}"
                # The untimed first calls check the answers and warm the caches.
                started = time.perf_counter()
                got = interp(queries)
                ours_once = time.perf_counter() - started
                started = time.perf_counter()
                want = np.interp(queries, x, y)
                theirs_once = time.perf_counter() - started
                agreement = check_agreement(name, got, want, y)
                del got, want

                env = {"f": interp, "q": queries, "interp": np.interp, "x": x, "y": y}
                timers = [timeit.Timer("f(q)", globals=env), timeit.Timer("interp(q, x, y)", globals=env)]
                ours, theirs = medians_after(timers, [ours_once, theirs_once], repeats, min_sample)
                ratio = theirs / ours
                if order == "ascending":
                    goal = 2.0
                else:
                    goal = 20.0 if grid == "uniform" else 3.0
                table.add(name, ms(ours), ms(theirs), f"{ratio:.1f}x", f">= {goal:g}x", ratio >= goal)
                table.notes.append(f"{name}: {agreement}")


def scalar_cases(table: Table, repeats: int, quick: bool, rng: np.random.Generator) -> None:
    x = make_grid("uniform", SCALAR_KNOTS, rng) / (SCALAR_KNOTS - 1.0)
    y = rng.uniform(-1.0, 1.0, SCALAR_KNOTS)
    interp = tavrel.LinearInterpolator()
    interp.fit(x, y)
    assert interp(0.5) == float(np.interp(0.5, x, y))

    fast_number = 2 * 10**5 if quick else 10**6
    slow_number = 2 * 10**4 if quick else 10**5
    ours_t = timeit.Timer("f(0.5)", globals={"f": interp})
    sin_t = timeit.Timer("f(0.5)", globals={"f": math.sin})
    empty_t = timeit.Timer("pass")
    numpy_t = timeit.Timer("f(0.5, x, y)", globals={"f": np.interp, "x": x, "y": y})

    # np.interp on a scalar is ~30x slower; fewer calls keep the run short.
    ours, sine, empty, theirs = interleaved_medians(
        [ours_t, sin_t, empty_t, numpy_t], [fast_number, fast_number, fast_number, slow_number], repeats, settle=False)

    ratio = theirs / ours
    table.add("scalar n=1e3 interp(0.5) vs np.interp", ns(ours), ns(theirs), f"{ratio:.1f}x", ">= 15x", ratio >= 15)
    slowdown = ours / sine
    table.add("scalar n=1e3 interp(0.5) vs math.sin", ns(ours), ns(sine), f"t/s {slowdown:.2f}", "tavrel/sin <= 2",
              slowdown <= 2.0)
    table.add("  (timeit loop alone, for reference)", ns(empty), "", "", "", None)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel LinearInterpolator vs numpy.interp", repeats, args.quick)
    rng = np.random.default_rng(SEED)
    table = Table()
    array_cases(table, repeats, min_sample, rng)
    scalar_cases(table, repeats, args.quick, rng)
    table.report("numpy / sin", "agreement with np.interp (checked once per case, before timing):",
                 "numpy/tavrel (higher is better), except t/s = tavrel/math.sin (lower is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
