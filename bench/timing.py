"""Timing and table helpers shared by the Python benchmark scripts in bench/.

Every figure is the MEDIAN over the repeats. A sample runs the statement
``number`` times with the garbage collector off (timeit); ``number`` is chosen
so a sample lasts at least ~25 ms (~10 ms with --quick). The samples of the
contenders in one row alternate (ABBA order), so a noisy neighbour slows both
alike; with ``settle``, one untimed call comes just before each sample, so that
neither side pays for page faults the other side's allocations caused.

bench/ holds scripts, not a package: a script run as ``python bench/x.py``
has bench/ on its path and imports this module by name.
"""

from __future__ import annotations

import argparse
import math
import platform
import statistics
import time
import timeit
from typing import Callable

import numpy as np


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


def medians_after(timers: list[timeit.Timer], once: list[float], repeats: int, min_sample: float,
                  settle: bool = True) -> list[float]:
    """Interleaved medians, each timer's samples sized from one untimed call that took ``once[i]`` seconds."""
    return interleaved_medians(timers, [number_for(t, min_sample) for t in once], repeats, settle)


def time_pair(ours: Callable[[], object] | timeit.Timer, theirs: Callable[[], object] | timeit.Timer,
              repeats: int, min_sample: float, settle: bool = True) -> tuple[float, float]:
    """Median seconds per call of each, after one untimed call sizes the samples."""
    timers = [t if isinstance(t, timeit.Timer) else timeit.Timer(t) for t in (ours, theirs)]
    once = []
    for timer in timers:
        started = time.perf_counter()
        timer.timeit(1)
        once.append(time.perf_counter() - started)
    first, second = medians_after(timers, once, repeats, min_sample, settle)
    return first, second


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

    def add_ratio(self, case: str, ours: float, theirs: float, goal: float | None, unit=None) -> None:
        """A row whose ratio is theirs / ours (higher is better), against an optional goal."""
        unit = unit or ms
        ratio = theirs / ours
        self.add(case, unit(ours), unit(theirs), f"{ratio:.1f}x", "" if goal is None else f">= {goal:g}x",
                 None if goal is None else ratio >= goal)

    def show(self, header: tuple[str, ...]) -> None:
        widths = [max(len(row[i]) for row in [header, *self.rows]) for i in range(len(header))]
        aligns = ["<", ">", ">", ">", "<", "<"]

        def line(row: tuple[str, ...]) -> str:
            return "  ".join(f"{cell:{a}{w}}" for cell, a, w in zip(row, aligns, widths)).rstrip()

        print(line(header))
        print("  ".join("-" * w for w in widths))
        for row in self.rows:
            print(line(row))

    def report(self, peer: str, notes_heading: str | None, ratio_text: str, started: float) -> None:
        """The table, its notes and the one-line summary that ends every script."""
        print()
        self.show(("case", "tavrel", peer, "ratio", "goal", ""))
        print()
        if notes_heading is not None:
            print(notes_heading)
        for note in self.notes:
            print(f"  {note}")
        print(f"{self.checked - self.misses} of {self.checked} goals met; ratio = {ratio_text}. "
              f"{time.perf_counter() - started:.0f} s.")


def ms(seconds: float) -> str:
    return f"{seconds * 1e3:.3f} ms"


def us(seconds: float) -> str:
    return f"{seconds * 1e6:.1f} us"


def ns(seconds: float) -> str:
    return f"{seconds * 1e9:.1f} ns"


def blas_kernels() -> str:
    """The BLAS libraries loaded in this process and the kernels they run, as
    threadpoolctl reports them: peers' figures are read beside them."""
    try:
        from threadpoolctl import threadpool_info
    except ImportError:
        return "unknown (threadpoolctl is not installed)"
    kernels = [f"{i.get('internal_api')} {i.get('version')} {i.get('architecture')}"
               for i in threadpool_info() if i.get("user_api") == "blas"]
    return "; ".join(kernels) or "none loaded"


def parse_arguments(description: str, quick_help: str = "few repeats: a smoke run of a few seconds"
                    ) -> tuple[argparse.Namespace, int, float]:
    """The options every script takes; returns (args, repeats, min_sample)."""
    parser = argparse.ArgumentParser(description=description.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help=quick_help)
    parser.add_argument("--repeats", type=int, default=None, help="samples per figure (default 15, quick 3)")
    args = parser.parse_args()
    repeats = args.repeats or (3 if args.quick else 15)
    min_sample = 0.01 if args.quick else 0.025
    return args, repeats, min_sample


def print_header(title: str, repeats: int, quick: bool, scipy_version: str | None = None) -> float:
    """The run's first line (versions, machine, repeats); returns the start time."""
    scipy_part = f"SciPy {scipy_version}, " if scipy_version else ""
    print(f"{title}: Python {platform.python_version()}, NumPy {np.__version__}, {scipy_part}"
          f"{platform.machine()}, {repeats} repeats, figures are medians{' (quick)' if quick else ''}")
    return time.perf_counter()


# ---- derivatives and integrals of the piecewise classes ------------------------------


def check_batch_against_singles(name: str, call: Callable[[object], object], queries: np.ndarray) -> None:
    """call (values, a derivative, an integral from a fixed limit) on a sample as one batch gives
    the single calls' bits."""
    sample = np.ascontiguousarray(queries[:: max(1, queries.size // 997)])
    batch = np.asarray(call(sample))
    singles = np.array([call(float(q)) for q in sample])
    if not np.array_equal(batch.view(np.uint64), singles.view(np.uint64)):
        raise AssertionError(f"{name}: batch differs from single calls")


def spline_cumulative(x: np.ndarray, y: np.ndarray, k: int, q: np.ndarray) -> np.ndarray:
    """SciPy's cumulative integral from q[0] of the degree-k interpolating spline, built here."""
    from scipy.interpolate import make_interp_spline

    antiderivative = make_interp_spline(x, y, k=k).antiderivative()
    return antiderivative(q) - antiderivative(q[0])


def derivative_rows(table: Table, name: str, interp, spline, queries: np.ndarray, repeats: int,
                    min_sample: float) -> None:
    """interp.derivative(q) against the SciPy spline's spline(q, 1), built beforehand."""
    check_batch_against_singles(name, interp.derivative, queries)
    env = {"f": interp, "g": spline, "q": queries}
    ours, theirs = time_pair(timeit.Timer("f.derivative(q)", globals=env), timeit.Timer("g(q, 1)", globals=env),
                             repeats, min_sample)
    table.add_ratio(name, ours, theirs, None)


def cumulative_integral_rows(table: Table, name: str, interp, x: np.ndarray, y: np.ndarray, k: int,
                             queries: np.ndarray, repeats: int, min_sample: float, copy_goal: float | None) -> None:
    """interp.integral(q[0], q) over sorted q against np.copy(q), the floor of any function that
    reads q and returns a new array (ratio t/c = tavrel / copy), and against the SciPy spline of
    degree k's antiderivative, construction included."""
    a = float(queries[0])
    check_batch_against_singles(name, lambda b: interp.integral(a, b), queries)
    env = {"f": interp, "q": queries, "a": a, "np": np, "peer": spline_cumulative, "x": x, "y": y, "k": k}
    ours, floor = time_pair(timeit.Timer("f.integral(a, q)", globals=env), timeit.Timer("np.copy(q)", globals=env),
                            repeats, min_sample)
    ratio = ours / floor
    table.add(f"{name} vs np.copy", ms(ours), ms(floor), f"t/c {ratio:.2f}",
              "" if copy_goal is None else f"<= {copy_goal:g}x copy", None if copy_goal is None else ratio <= copy_goal)
    ours, theirs = time_pair(timeit.Timer("f.integral(a, q)", globals=env),
                             timeit.Timer("peer(x, y, k, q)", globals=env), repeats, min_sample)
    table.add_ratio(f"{name} vs scipy", ours, theirs, None)

