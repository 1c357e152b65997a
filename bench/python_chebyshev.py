#!/usr/bin/env python3
"""tavrel.ChebyshevInterpolator against numpy.polynomial.chebyshev.chebval.

Usage
-----
    /tmp/venv/bin/python bench/python_chebyshev.py            # full run, well under a minute
    /tmp/venv/bin/python bench/python_chebyshev.py --quick    # smoke run, a few seconds

Cases
-----
10^6 float64 queries drawn uniformly in random order on the interval, for
series of n = 16 and n = 128 coefficients, on [0, 6] and on [-1, 1]. Timed:
``interp(q)``, which maps q onto [-1, 1] and sums the series by Clenshaw,
against ``chebval(t, c)`` on the same points already mapped (t =
2 (q - x_min) / (x_max - x_min) - 1, the mapping of single calls and
batches) with the interpolator's own coefficients: numpy is not charged for
the mapping. Before timing, each case checks once that both
agree to a few units in the last place of the coefficients' scale.

Derivatives and integrals, on [0, 6] at the same n and queries:
``interp.derivative(q)`` against ``chebval(t, chebder(c, scl=2 / (x_max -
x_min)))`` with t mapped as above, and ``interp.integral(x_min, b)`` on the
queries sorted against ``chebval(t, chebint(c, lbnd=-1, scl=(x_max -
x_min) / 2))``: here numpy is charged for the mapping and for forming the
derivative or antiderivative series, as tavrel's calls are. Agreement is
checked once, to 8 n units in the last place of the sum of the series'
|coefficients|.

Timing is that of bench/timing.py:
medians over the repeats, samples of at least ~25 ms, ABBA order, one
untimed call before each sample. Ratio = numpy time / tavrel time; the goal
is informational (PASS or MISS) and the script always exits 0.
"""

from __future__ import annotations

import sys
import time
import timeit

import numpy as np
from numpy.polynomial import chebyshev

import tavrel
from timing import Table, medians_after, parse_arguments, print_header, time_pair

QUERY_COUNT = 10**6
SERIES_LENGTHS = (16, 128)
INTERVALS = ((0.0, 6.0), (-1.0, 1.0))
GOAL = 3.0
SEED = 20240612


def cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    for x_min, x_max in INTERVALS:
        queries = rng.uniform(x_min, x_max, QUERY_COUNT)
        mapped = (2.0 * (queries - x_min)) / (x_max - x_min) - 1.0
        for n in SERIES_LENGTHS:
            interp = tavrel.ChebyshevInterpolator(n, x_min, x_max)
            interp.fit(rng.uniform(-1.0, 1.0, n))
            coefficients = np.array(interp.get_coefficients())
            name = f"m=1e6 n={n:<3} [{x_min:g}, {x_max:g}]"

            started = time.perf_counter()
            got = interp(queries)
            ours_once = time.perf_counter() - started
            started = time.perf_counter()
            want = chebyshev.chebval(mapped, coefficients)
            theirs_once = time.perf_counter() - started
            scale = float(np.sum(np.abs(coefficients)))
            eps = np.finfo(np.float64).eps
            np.testing.assert_allclose(got, want, rtol=0, atol=4 * n * eps * scale, err_msg=name)
            worst = float(np.max(np.abs(got - want))) / (eps * scale)
            table.notes.append(f"{name}: worst {worst:.2g} ulp(sum |c|)")
            del got, want

            env = {"f": interp, "q": queries, "chebval": chebyshev.chebval, "t": mapped, "c": coefficients}
            timers = [timeit.Timer("f(q)", globals=env), timeit.Timer("chebval(t, c)", globals=env)]
            ours, theirs = medians_after(timers, [ours_once, theirs_once], repeats, min_sample)
            table.add_ratio(name, ours, theirs, GOAL)


def calculus_cases(table: Table, repeats: int, min_sample: float, rng: np.random.Generator) -> None:
    x_min, x_max = 0.0, 6.0
    queries = rng.uniform(x_min, x_max, QUERY_COUNT)
    ordered = np.sort(queries)
    eps = np.finfo(np.float64).eps

    def mapped(q):
        return (2.0 * (q - x_min)) / (x_max - x_min) - 1.0

    for n in SERIES_LENGTHS:
        interp = tavrel.ChebyshevInterpolator(n, x_min, x_max)
        interp.fit(rng.uniform(-1.0, 1.0, n))
        c = np.array(interp.get_coefficients())
        slope, area = 2.0 / (x_max - x_min), (x_max - x_min) / 2.0
        rows = [
            (f"derivative m=1e6 n={n:<3} [0, 6]", lambda: interp.derivative(queries),
             lambda: chebyshev.chebval(mapped(queries), chebyshev.chebder(c, scl=slope)),
             chebyshev.chebder(c, scl=slope), GOAL),
            (f"integral m=1e6 n={n:<3} [0, 6]", lambda: interp.integral(x_min, ordered),
             lambda: chebyshev.chebval(mapped(ordered), chebyshev.chebint(c, lbnd=-1.0, scl=area)),
             chebyshev.chebint(c, scl=area), None),
        ]
        for name, ours, theirs, series, goal in rows:
            scale = float(np.sum(np.abs(series)))
            got, want = ours(), theirs()
            np.testing.assert_allclose(got, want, rtol=0, atol=8 * n * eps * scale, err_msg=name)
            worst = float(np.max(np.abs(got - want))) / (eps * scale)
            table.notes.append(f"{name}: worst {worst:.2g} ulp(sum |series|)")
            del got, want
            ours_t, theirs_t = time_pair(ours, theirs, repeats, min_sample)
            table.add_ratio(name, ours_t, theirs_t, goal)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel ChebyshevInterpolator vs numpy chebval", repeats, args.quick)
    table = Table()
    cases(table, repeats, min_sample, np.random.default_rng(SEED))
    calculus_cases(table, repeats, min_sample, np.random.default_rng(SEED))
    table.report("numpy", "agreement with chebval (checked once per case, before timing):", "numpy/tavrel (higher is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
