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
Every figure is the MEDIAN over the repeats. A sample runs the statement
``number`` times with the garbage collector off (timeit); for arrays,
``number`` is chosen so a sample lasts at least ~25 ms, and one untimed call
comes just before each sample, so that neither side pays for page faults the
other side's allocations caused. The samples of the contenders in one row
alternate (ABBA order), so a noisy neighbour slows both alike. Ratios are numpy time / tavrel time, except for the math.sin row,
which shows tavrel time / math.sin time.

The goals beside the ratios are informational: PASS or MISS is printed and the
script always exits 0 (a failed agreement check still raises).
"""

from __future__ import annotations

import argparse
import math
import platform
import statistics
import sys
import time
import timeit

import numpy as np

import tavrel

QUERY_COUNT = 10**6
KNOT_COUNTS = (10**3, 10**5)
SCALAR_KNOTS = 10**3
SEED = 20240611


def make_grid(kind: str, n: int, rng: np.random.Generator) -> np.ndarray:
    if kind == "uniform":
        # Integers are exact, so every spacing is exactly 1.0.
        return np.arange(n, dtype=np.float64)
    # Random interior knots with both ends pinned: the same range as the
    # uniform grid, so the same queries serve both.
    while True:
        x = np.sort(rng.uniform(0.0, n - 1.0, n))
        x[0], x[-1] = 0.0, n - 1.0
        if np.all(np.diff(x) > 0.0):
            return x


def check_agreement(name: str, got: np.ndarray, want: np.ndarray, y: np.ndarray) -> str:
    """Raises unless the two agree to a few ulps of the data's scale."""
    scale = float(np.max(np.abs(y)))
    eps = np.finfo(np.float64).eps
    np.testing.assert_allclose(got, want, rtol=4 * eps, atol=4 * eps * scale, err_msg=name)
    identical = np.count_nonzero(got == want) / got.size
    worst = float(np.max(np.abs(got - want))) / (eps * scale)
    return f"{identical:.4%} bit-identical, worst {worst:.2g} ulp(max|y|)"


def interleaved_medians(timers: list[timeit.Timer], numbers: list[int], repeats: int, settle: bool) -> list[float]:
    """Seconds per execution of each timer's statement, median over repeats.

    With settle, each sample follows one untimed execution of its own
    statement: a fresh 8 MB output after the other contender's allocations can
    cost page faults that belong to neither library.
    """
    samples: list[list[float]] = [[] for _ in timers]
    for r in range(repeats):
        # ABBA: the order flips each round so drift favours neither side.
        order = range(len(timers)) if r % 2 == 0 else reversed(range(len(timers)))
        for i in order:
            if settle:
                timers[i].timeit(1)
            samples[i].append(timers[i].timeit(numbers[i]) / numbers[i])
    return [statistics.median(s) for s in samples]


def number_for(stmt_time: float, min_sample: float) -> int:
    return max(1, math.ceil(min_sample / max(stmt_time, 1e-9)))


class Table:
    def __init__(self) -> None:
        self.rows: list[tuple[str, ...]] = []
        self.misses = 0
        self.checked = 0
        self.notes: list[str] = []

    def add(self, case: str, ours: str, theirs: str, ratio: str, goal: str, passed: bool | None) -> None:
        status = "" if passed is None else ("PASS" if passed else "MISS")
        if passed is not None:
            self.checked += 1
            self.misses += not passed
        self.rows.append((case, ours, theirs, ratio, goal, status))

    def show(self, header: tuple[str, ...]) -> None:
        widths = [max(len(row[i]) for row in [header, *self.rows]) for i in range(len(header))]
        aligns = ["<", ">", ">", ">", "<", "<"]

        def line(row: tuple[str, ...]) -> str:
            return "  ".join(f"{cell:{a}{w}}" for cell, a, w in zip(row, aligns, widths)).rstrip()

        print(line(header))
        print("  ".join("-" * w for w in widths))
        for row in self.rows:
            print(line(row))


def ms(seconds: float) -> str:
    return f"{seconds * 1e3:.3f} ms"


def ns(seconds: float) -> str:
    return f"{seconds * 1e9:.1f} ns"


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
                numbers = [number_for(ours_once, min_sample), number_for(theirs_once, min_sample)]
                ours, theirs = interleaved_medians(timers, numbers, repeats, settle=True)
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
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few repeats: a smoke run of a few seconds")
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025

    print(f"tavrel LinearInterpolator vs numpy.interp: Python {platform.python_version()}, "
          f"NumPy {np.__version__}, {platform.machine()}, {repeats} repeats, figures are medians"
          f"{' (quick)' if args.quick else ''}")
    started = time.perf_counter()
    rng = np.random.default_rng(SEED)
    table = Table()
    array_cases(table, repeats, min_sample, rng)
    scalar_cases(table, repeats, args.quick, rng)
    print()
    table.show(("case", "tavrel", "numpy / sin", "ratio", "goal", ""))
    print()
    print("agreement with np.interp (checked once per case, before timing):")
    for note in table.notes:
        print(f"  {note}")
    print(f"{table.checked - table.misses} of {table.checked} goals met; ratio = numpy/tavrel "
          f"(higher is better), except t/s = tavrel/math.sin (lower is better). "
          f"{time.perf_counter() - started:.0f} s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
