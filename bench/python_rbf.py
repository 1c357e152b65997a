#!/usr/bin/env python3
"""tavrel.RBFInterpolator against scipy.interpolate.RBFInterpolator(degree=-1).

Usage
-----
    python3 -m venv /tmp/venv && /tmp/venv/bin/pip install . numpy scipy
    /tmp/venv/bin/python bench/python_rbf.py            # both threading set-ups, a few minutes
    /tmp/venv/bin/python bench/python_rbf.py --quick    # smoke run

Cases
-----
Fit: n = 500, 1000, 2000 centres at x = i + a jitter of up to 0.3 (distinct,
unsorted), y = sin(x / 7); the Gaussian (eps = 1, one contiguous block) and
the linear kernel (row arrays). Timed: ``RBFInterpolator(kernel).fit(x, y)``
against ``scipy.interpolate.RBFInterpolator(x[:, None], y, kernel=...,
epsilon=1.0, degree=-1)``. SciPy's kernels take epsilon * r as ours do (its
linear and multiquadric carry a minus sign, which only flips the weights).

Evaluation: 10^4 queries drawn uniformly over the data, n = 1000, kernels
linear, multiquadric and Gaussian (eps = 1). Timed: ``interp(q)`` on a
float64 array against SciPy's ``rbf(q[:, None])``.

Derivatives and integrals: n = 1000 as for evaluation, 10^4 queries. The
first derivative ``interp.derivative(q)`` against SciPy's central difference
of its values; the cumulative integral ``interp.integral(q[0], q)`` over the
sorted queries against ``cumulative_simpson`` of SciPy's values there (SciPy's
RBF has neither; these are the routes a user of it takes).

Gaussian uniform batch: x = 0.1 * i (n = 1000, eps = 3, so eps h = 0.3 keeps
the system solvable), 10^4 queries. Timed: the fitted object's batch (the
three-exponential recurrence) against the same centres and weights evaluated
by direct summation (the same data fitted in reversed order, which is not an
increasing grid and so sums directly).

SciPy runs its solve and its evaluation products in BLAS, whose threads this
script cannot change once NumPy is loaded: run as is, it times at the default
threading and then reruns itself with OPENBLAS_NUM_THREADS=1 (and the MKL and
OpenMP equivalents) for the single-threaded table. tavrel is single-threaded
in both.

Timing
------
Medians over the repeats, contenders alternating (ABBA), from the helpers of
timing.py. Ratios are SciPy time / tavrel time (direct / recurrence
for the uniform batch). The goals are informational: PASS or MISS is printed
and the script exits 0 (a failed agreement check still raises).
"""

from __future__ import annotations

import argparse
import os
import platform
import subprocess
import sys
import time
import timeit
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import Table, interleaved_medians, ms, number_for  # noqa: E402

import tavrel  # noqa: E402

SEED = 20261215
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS", "OMP_NUM_THREADS")


def jittered(n: int, rng: np.random.Generator) -> np.ndarray:
    x = np.arange(n, dtype=np.float64) + rng.uniform(-0.3, 0.3, n)
    return rng.permutation(x)


def scipy_rbf(x, y, kernel):
    from scipy.interpolate import RBFInterpolator

    with warnings.catch_warnings():
        # degree=-1 with the linear kernel: SciPy warns that the system may
        # be singular; this one is not.
        warnings.simplefilter("ignore")
        return RBFInterpolator(x[:, None], y, kernel=kernel, epsilon=1.0, degree=-1)


def timed_pair(ours, theirs, env, repeats, min_sample):
    started = time.perf_counter()
    eval(ours, env)
    ours_once = time.perf_counter() - started
    started = time.perf_counter()
    eval(theirs, env)
    theirs_once = time.perf_counter() - started
    timers = [timeit.Timer(ours, globals=env), timeit.Timer(theirs, globals=env)]
    numbers = [number_for(ours_once, min_sample), number_for(theirs_once, min_sample)]
    return interleaved_medians(timers, numbers, repeats, settle=False)


def fit_cases(table: Table, repeats: int, min_sample: float, sizes, rng) -> None:
    for n in sizes:
        x = jittered(n, rng)
        y = np.sin(x / 7.0)
        for kernel in ("gaussian", "linear"):
            ours_obj = tavrel.RBFInterpolator(kernel, 1.0)
            ours_obj.fit(x, y)
            peer = scipy_rbf(x, y, kernel)
            q = rng.uniform(0.0, n - 1.0, 50)
            np.testing.assert_allclose(ours_obj(q), peer(q[:, None]), atol=1e-6)
            env = {"T": tavrel.RBFInterpolator, "S": scipy_rbf, "x": x, "y": y, "k": kernel}
            ours, theirs = timed_pair("T(k, 1.0).fit(x, y)", "S(x, y, k)", env, repeats, min_sample)
            table.add(f"fit {kernel:<12} n={n}", ms(ours), ms(theirs), f"{theirs / ours:.2f}x", "", None)


def evaluation_cases(table: Table, repeats: int, min_sample: float, query_count: int, rng) -> None:
    n = 1000
    x = jittered(n, rng)
    y = np.sin(x / 7.0)
    queries = rng.uniform(0.0, n - 1.0, query_count)
    goals = {"linear": 5.0, "multiquadric": 5.0, "gaussian": 1.5}
    for kernel, goal in goals.items():
        ours_obj = tavrel.RBFInterpolator(kernel, 1.0)
        ours_obj.fit(x, y)
        peer = scipy_rbf(x, y, kernel)
        np.testing.assert_allclose(ours_obj(queries[:200]), peer(queries[:200, None]), atol=1e-6)
        env = {"f": ours_obj, "p": peer, "q": queries, "q2": queries[:, None]}
        ours, theirs = timed_pair("f(q)", "p(q2)", env, repeats, min_sample)
        ratio = theirs / ours
        table.add(f"eval {kernel:<12} n={n} m={query_count}", ms(ours), ms(theirs), f"{ratio:.1f}x",
                  f">= {goal:g}x", ratio >= goal)


def uniform_gaussian_case(table: Table, repeats: int, min_sample: float, query_count: int, rng) -> None:
    n = 1000
    x = 0.1 * np.arange(n, dtype=np.float64)
    y = np.sin(x)
    recurrence = tavrel.RBFInterpolator("gaussian", 3.0)
    recurrence.fit(x, y)
    direct = tavrel.RBFInterpolator("gaussian", 3.0)
    direct.fit(x[::-1].copy(), y[::-1].copy())
    queries = rng.uniform(x[0], x[-1], query_count)
    # The reversed fit solves a permuted system: weights equal to rounding.
    np.testing.assert_allclose(recurrence(queries), direct(queries), rtol=0, atol=1e-9)
    env = {"r": recurrence, "d": direct, "q": queries}
    ours, theirs = timed_pair("r(q)", "d(q)", env, repeats, min_sample)
    ratio = theirs / ours
    table.add(f"gaussian uniform batch n={n} m={query_count}", ms(ours), ms(theirs), f"{ratio:.1f}x", ">= 20x",
              ratio >= 20.0)


def calculus_cases(table: Table, repeats: int, min_sample: float, query_count: int, rng) -> None:
    """Derivatives against SciPy's central difference of its values (two
    evaluations, step 1e-5), and cumulative integrals over sorted points
    against cumulative_simpson of SciPy's values at those points (which is
    only as accurate as the spacing allows). No goals: SciPy's RBF offers
    neither."""
    from scipy.integrate import cumulative_simpson

    n = 1000
    x = jittered(n, rng)
    y = np.sin(x / 7.0)
    queries = rng.uniform(0.0, n - 1.0, query_count)
    ordered = np.sort(queries)
    for kernel in ("linear", "multiquadric", "gaussian"):
        ours_obj = tavrel.RBFInterpolator(kernel, 1.0)
        ours_obj.fit(x, y)
        peer = scipy_rbf(x, y, kernel)
        h = 1e-5
        slope = (peer(queries[:200, None] + h) - peer(queries[:200, None] - h)) / (2 * h)
        np.testing.assert_allclose(ours_obj.derivative(queries[:200]), slope, atol=1e-4)
        env = {"f": ours_obj, "p": peer, "q": queries, "q2": queries[:, None], "h": h, "o": ordered,
               "o2": ordered[:, None], "cs": cumulative_simpson}
        ours, theirs = timed_pair("f.derivative(q)", "(p(q2 + h) - p(q2 - h)) / (2 * h)", env, repeats, min_sample)
        table.add(f"derivative {kernel:<12} n={n} m={query_count}", ms(ours), ms(theirs), f"{theirs / ours:.1f}x",
                  "", None)
        ours, theirs = timed_pair("f.integral(o[0], o)", "cs(p(o2), x=o, initial=0.0)", env, repeats, min_sample)
        table.add(f"cumulative integral {kernel:<12} n={n} m={query_count}", ms(ours), ms(theirs),
                  f"{theirs / ours:.1f}x", "", None)


def run(arguments) -> None:
    rng = np.random.default_rng(SEED)
    threading = "single BLAS thread" if os.environ.get("OPENBLAS_NUM_THREADS") == "1" else "default BLAS threading"
    import scipy

    print(f"tavrel RBF vs SciPy {scipy.__version__} (NumPy {np.__version__}), {threading}, "
          f"Python {platform.python_version()}, {platform.machine()}, {os.cpu_count()} CPUs")
    table = Table()
    repeats = 3 if arguments.quick else arguments.repeats
    min_sample = 0.01 if arguments.quick else 0.1
    sizes = (500,) if arguments.quick else (500, 1000, 2000)
    fit_cases(table, max(3, repeats // 3), min_sample, sizes, rng)
    evaluation_cases(table, repeats, min_sample, 10**4, rng)
    uniform_gaussian_case(table, repeats, min_sample, 10**4, rng)
    calculus_cases(table, repeats, min_sample, 10**4, rng)
    table.show(("case", "tavrel", "theirs", "ratio", "goal", ""))
    print(f"{table.checked - table.misses}/{table.checked} goals met\n")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smoke run")
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--this-threading-only", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    run(arguments)
    if not arguments.this_threading_only and os.environ.get("OPENBLAS_NUM_THREADS") != "1":
        sys.stdout.flush()
        env = dict(os.environ, **{name: "1" for name in THREAD_VARIABLES})
        subprocess.run([sys.executable, *sys.argv, "--this-threading-only"], env=env, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
