#!/usr/bin/env python3
"""tavrel on two threads against one, with numpy.interp as the peer.

Usage
-----
    /tmp/venv/bin/python bench/python_threads.py            # full run, some twenty seconds
    /tmp/venv/bin/python bench/python_threads.py --quick    # smoke run, a few seconds

Cases
-----
A fitted interpolator evaluates 4 * 10^6 float64 queries in random order, cut
into 16 contiguous chunks that a ThreadPoolExecutor maps over two workers and
over one. Evaluation of a chunk of 2048 queries or more runs without the
interpreter lock, and its result reuses the memory of a freed result (no
page faults, which would queue across threads), so two workers on two cores
should take about half the time; the goal is a speed-up of 1.8x.
numpy.interp on the same chunks shows what the machine gives a library that
releases the lock.

Also: the single-thread cost of a scalar call and of a 10-element array (the
borrow and the lock decision are paid by every call; compare with a build of
the previous commit), and a Dask array of the same queries through
map_blocks under Dask's default threaded scheduler with two workers against
one (skipped without Dask).

The machine's load average is printed before and after: on a shared machine
another process on the second core halves what two threads can gain.
Figures are medians over the repeats; the pools are made once and reused.
The notes give the busy cores of the two-thread runs (the process's CPU time
over wall time), which shows whether the threads ran at once even when the
machine's load spoils the ratios.
The script reruns itself without OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE so
that NumPy's BLAS is configured as on any other machine. It always exits 0.
"""

from __future__ import annotations

import os
import sys

BLAS_OVERRIDES = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
if any(name in os.environ for name in BLAS_OVERRIDES):
    environment = {k: v for k, v in os.environ.items() if k not in BLAS_OVERRIDES}
    os.execve(sys.executable, [sys.executable, *sys.argv], environment)

import statistics  # noqa: E402
import time  # noqa: E402
import timeit  # noqa: E402
from concurrent.futures import ThreadPoolExecutor  # noqa: E402

import numpy as np  # noqa: E402

import tavrel  # noqa: E402
from timing import Table, blas_kernels, ns, parse_arguments, print_header  # noqa: E402

QUERY_COUNT = 4 * 10**6
CHUNKS = 16
GOAL = 1.8


def fitted(factory, x, y):
    interp = factory()
    interp.fit(x, y)
    return interp


def contenders():
    """(name, callable on a chunk): each fitted once on data of its usual size."""
    rng = np.random.default_rng(5)
    x = np.sort(rng.uniform(0.0, 10.0, 1000))
    y = np.sin(x)
    few = np.linspace(0.0, 10.0, 16)
    chebyshev = tavrel.ChebyshevInterpolator(32, 0.0, 10.0)
    chebyshev.fit_function(np.sin)
    rbf = tavrel.RBFInterpolator("multiquadric", 1.0)
    rbf.fit(np.sort(rng.uniform(0.0, 10.0, 16)), np.sin(few))
    return [
        ("linear, 1000 points", fitted(tavrel.LinearInterpolator, x, y)),
        ("quadratic, 1000 points", fitted(tavrel.QuadraticInterpolator, x, y)),
        ("cubic spline, 1000 points", fitted(tavrel.CubicSplineInterpolator, x, y)),
        ("Chebyshev, 32 nodes", chebyshev),
        ("Newton, 16 points", fitted(tavrel.NewtonInterpolator, few, np.sin(few))),
        ("RBF multiquadric, 16 centres", rbf),
        ("numpy.interp, 1000 points", lambda q: np.interp(q, x, y)),
    ]


def pooled_seconds(pools, evaluate, chunks, repeats):
    """Median seconds of one pass over the chunks for each pool, alternating,
    and each pool's median busy cores: the process's CPU time over the wall
    time of a pass (near 1 for work that holds the interpreter lock, near 2
    for work on two free cores, less on a loaded machine)."""
    samples = [[] for _ in pools]
    cores = [[] for _ in pools]
    for pool in pools:
        list(pool.map(evaluate, chunks))  # untimed: page faults of the first outputs, the workers started
    for r in range(repeats):
        order = range(len(pools)) if r % 2 == 0 else reversed(range(len(pools)))
        for i in order:
            started, cpu_started = time.perf_counter(), time.process_time()
            list(pools[i].map(evaluate, chunks))
            wall = time.perf_counter() - started
            samples[i].append(wall)
            cores[i].append((time.process_time() - cpu_started) / wall)
    return [statistics.median(s) for s in samples], [statistics.median(c) for c in cores]


def single_call_rows(table, repeats):
    interp = fitted(tavrel.LinearInterpolator, np.linspace(0.0, 10.0, 101), np.sin(np.linspace(0.0, 10.0, 101)))
    ten = np.linspace(0.5, 9.5, 10)
    for label, statement, number in (("scalar call", lambda: interp(0.5), 200_000),
                                     ("10-element array", lambda: interp(ten), 50_000)):
        seconds = statistics.median(timeit.repeat(statement, number=number, repeat=repeats)) / number
        table.add(f"linear {label}, one thread", ns(seconds), "", "", "", None)


def dask_rows(table, repeats):
    try:
        import dask
        import dask.array as da
    except ImportError:
        table.notes.append("Dask is not installed: its row is skipped")
        return
    interp = contenders()[2][1]
    queries = da.from_array(np.random.default_rng(9).uniform(0.0, 10.0, QUERY_COUNT), chunks=QUERY_COUNT // CHUNKS)
    values = da.map_blocks(interp, queries, dtype=np.float64)
    samples = {1: [], 2: []}
    values.compute()  # untimed: Dask's first graph work
    for r in range(repeats):
        for workers in ((1, 2) if r % 2 == 0 else (2, 1)):
            with dask.config.set(scheduler="threads", num_workers=workers):
                started = time.perf_counter()
                values.compute()
                samples[workers].append(time.perf_counter() - started)
    one, two = (statistics.median(samples[w]) for w in (1, 2))
    table.add_ratio("Dask map_blocks, cubic spline: 2 workers vs 1", two, one, GOAL)


def main():
    args, repeats, _ = parse_arguments(__doc__)
    started = print_header("tavrel on threads", repeats, args.quick)
    print(f"load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())}; {os.cpu_count()} cores")
    queries = np.random.default_rng(7).uniform(0.0, 10.0, QUERY_COUNT // (8 if args.quick else 1))
    chunks = np.array_split(queries, CHUNKS)
    table = Table()
    busy_cores = []
    with ThreadPoolExecutor(max_workers=1) as one, ThreadPoolExecutor(max_workers=2) as two:
        for name, evaluate in contenders():
            (single, double), (_, busy) = pooled_seconds([one, two], evaluate, chunks, repeats)
            table.add_ratio(f"{name}: 2 threads vs 1", double, single, GOAL)
            busy_cores.append(f"{name.split(',')[0]} {busy:.2f}")
    table.notes.append("busy cores on 2 threads (CPU time / wall time): " + ", ".join(busy_cores))
    dask_rows(table, repeats)
    single_call_rows(table, max(repeats, 5))
    table.notes.append(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    table.notes.append(f"BLAS (threadpoolctl; OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset): {blas_kernels()}")
    table.report("1 thread", "Notes:", "time on 1 thread / time on 2 (tavrel column: 2 threads)", started)


if __name__ == "__main__":
    main()
