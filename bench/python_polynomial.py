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
y = cos(3x) + x/2 (and, for Hermite, its derivative dy = -3 sin(3x) + 1/2),
and then timed on the same 10^5 float64 queries drawn uniformly from
[-1, 1] (``f(q)`` for both). Before timing, each row notes how far the two
disagree, in units of the data's scale, and raises where the row sets a
tolerance. (Leja order keeps the Newton forms accurate at n = 100; in the
points' natural, monotone order their rounding grows like 2^n. The
barycentric forms do not depend on the order, and the speed of neither side
does.) SciPy's Krogh interpolator takes Hermite data as each x twice,
followed by the value and the derivative there: the same polynomial of
degree 2n - 1.
The fit rows time the fitting call alone: ``fit(x, y)`` (``fit(x, y, dy)``)
on a reused object against constructing the SciPy object.

Derivatives and integrals (Newton, Hermite)
--------------------------------------------
On the same data and queries: the first and second derivatives against
SciPy's ``KroghInterpolator(...).derivative(q, order)`` (for Hermite, Krogh
on each x twice), the first derivatives' agreement checked within n^2 ulps
of their size (2n nodes for Hermite), the second's noted; and the cumulative integral from -1 over the
sorted queries against NumPy's ``Polynomial.fit(x, y, n - 1).integ(lbnd=-1)``
built and evaluated (SciPy's Krogh interpolator integrates nothing).

Derivatives (Lagrange)
----------------------
The first derivatives of DERIVATIVE_CASES: ``f.derivative(q)`` against
SciPy's ``BarycentricInterpolator.derivative(q, 1)`` on the same data and
queries. SciPy's object builds its differentiation matrix and the
interpolator of the derivative values on the first call and keeps them; the
timed calls come after that, so SciPy is timed at its best, while tavrel
forms its node derivatives on every call. Agreement is noted in units of
the largest |derivative| (the differentiation matrices round differently).

Timing
------
bench/timing.py: every figure is the median over the repeats, the
contenders' samples alternate (ABBA), and a sample lasts at least ~25 ms.
Ratio = SciPy time / tavrel time (higher is better). Goals are
informational: PASS or MISS is printed and the script exits 0 (a failed
agreement check still raises).

Adding a method: append rows to CASES (its name, how it is built and fitted,
the peer's builder, n and the goal); nothing else changes.
"""

from __future__ import annotations

import sys
import warnings
from dataclasses import dataclass
from typing import Callable

import numpy as np
import scipy
from scipy.interpolate import BarycentricInterpolator, KroghInterpolator

import tavrel
from timing import Table, ms, parse_arguments, print_header, time_pair, us

QUERY_COUNT = 10**5
SEED = 20240611


@dataclass(frozen=True)
class Case:
    method: str  # the tavrel method, as the table shows it
    build: Callable[..., Callable]  # fitted interpolator from the data, (x, y) or (x, y, dy)
    peer: str  # the SciPy class, as the table shows it
    build_peer: Callable[..., Callable]  # from the same data
    n: int
    goal: float | None  # evaluation: SciPy time / tavrel time at least this
    with_derivatives: bool = False  # the data carry dy beside y
    tolerance: float | None = None  # raise when the two differ by more ulp(max|y|) than this


def fitted(cls: type) -> Callable[..., Callable]:
    def build(*data):
        interp = cls()
        interp.fit(*data)
        return interp

    return build


def krogh_from_derivatives(x: np.ndarray, y: np.ndarray, dy: np.ndarray) -> KroghInterpolator:
    return KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())


newton = fitted(tavrel.NewtonInterpolator)
lagrange = fitted(tavrel.LagrangeInterpolator)
hermite = fitted(tavrel.HermiteInterpolator)
CASES = [
    Case("newton", newton, "BarycentricInterpolator", BarycentricInterpolator, 20, 5.0),
    Case("newton", newton, "BarycentricInterpolator", BarycentricInterpolator, 100, 5.0),
    Case("newton", newton, "KroghInterpolator", KroghInterpolator, 20, 5.0),
    Case("lagrange", lagrange, "BarycentricInterpolator", BarycentricInterpolator, 20, 5.0, tolerance=64),
    Case("lagrange", lagrange, "BarycentricInterpolator", BarycentricInterpolator, 100, 5.0, tolerance=64),
    Case("hermite", hermite, "KroghInterpolator", krogh_from_derivatives, 20, 5.0, with_derivatives=True),
    Case("hermite", hermite, "KroghInterpolator", krogh_from_derivatives, 100, 5.0, with_derivatives=True),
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


def case_data(case: Case) -> tuple[np.ndarray, ...]:
    x = chebyshev_points(case.n)
    y = np.cos(3 * x) + 0.5 * x
    if case.with_derivatives:
        return x, y, -3 * np.sin(3 * x) + 0.5
    return x, y


def evaluation_rows(table: Table, repeats: int, min_sample: float, queries: np.ndarray) -> None:
    for case in CASES:
        data = case_data(case)
        ours, theirs = case.build(*data), case.build_peer(*data)
        name = f"{case.method} eval m=1e5 n={case.n} vs {case.peer}"
        difference = float(np.max(np.abs(ours(queries) - theirs(queries))))
        eps_scale = np.finfo(np.float64).eps * float(np.max(np.abs(data[1])))
        if case.tolerance is not None and not difference <= case.tolerance * eps_scale:
            raise AssertionError(f"{name}: tavrel and SciPy differ by {difference / eps_scale:.3g} ulp(max|y|)")
        table.notes.append(f"{name}: largest difference {difference / eps_scale:.3g} ulp(max|y|)")
        ours_t, theirs_t = time_pair(lambda: ours(queries), lambda: theirs(queries), repeats, min_sample, True)
        table.add_ratio(name, ours_t, theirs_t, case.goal)


DERIVATIVE_CASES = [
    Case("lagrange", lagrange, "BarycentricInterpolator", BarycentricInterpolator, 20, 5.0, tolerance=4096),
    Case("lagrange", lagrange, "BarycentricInterpolator", BarycentricInterpolator, 100, 5.0),
]


def lagrange_derivative_rows(table: Table, repeats: int, min_sample: float, queries: np.ndarray) -> None:
    for case in DERIVATIVE_CASES:
        data = case_data(case)
        ours, theirs = case.build(*data), case.build_peer(*data)
        name = f"{case.method} derivative m=1e5 n={case.n} vs {case.peer}"
        reference = theirs.derivative(queries, 1)
        difference = float(np.max(np.abs(ours.derivative(queries) - reference)))
        eps_scale = np.finfo(np.float64).eps * float(np.max(np.abs(reference)))
        if case.tolerance is not None and not difference <= case.tolerance * eps_scale:
            raise AssertionError(f"{name}: tavrel and SciPy differ by {difference / eps_scale:.3g} ulp(max|p'|)")
        table.notes.append(f"{name}: largest difference {difference / eps_scale:.3g} ulp(max|p'|)")
        ours_t, theirs_t = time_pair(lambda: ours.derivative(queries), lambda: theirs.derivative(queries, 1), repeats,
                                     min_sample, True)
        table.add_ratio(name, ours_t, theirs_t, case.goal)


def fit_rows(table: Table, repeats: int, min_sample: float) -> None:
    seen = set()
    for case in CASES:
        key = (case.method, case.peer, case.n)
        if key in seen:
            continue
        seen.add(key)
        data = case_data(case)
        # The method's own fit on a reused object; the builder shows which
        # class it is.
        interp = case.build(*data)
        ours_t, theirs_t = time_pair(lambda: interp.fit(*data), lambda: case.build_peer(*data), repeats,
                                     min_sample, False)
        table.add_ratio(f"{case.method} fit n={case.n} vs {case.peer}()", ours_t, theirs_t, None, us)


def newton_calculus_rows(table: Table, repeats: int, min_sample: float, queries: np.ndarray) -> None:
    """Derivatives of the Newton and Hermite forms against Krogh, and the
    Newton cumulative integral against NumPy's polynomial series."""
    eps = np.finfo(np.float64).eps
    for method, build, peer_build, with_derivatives, goal in [
        ("newton", newton, KroghInterpolator, False, 5.0),
        ("hermite", hermite, krogh_from_derivatives, True, None),
    ]:
        case = Case(method, build, "KroghInterpolator", peer_build, 20, None, with_derivatives)
        data = case_data(case)
        ours, theirs = build(*data), peer_build(*data)
        nodes = 2 * case.n if with_derivatives else case.n
        for order in (1, 2):
            name = f"{method} derivative({order}) m=1e5 n={case.n} vs KroghInterpolator.derivative"
            ours_values, theirs_values = ours.derivative(queries, order), theirs.derivative(queries, order)
            size = float(np.max(np.abs(theirs_values)))
            difference = float(np.max(np.abs(ours_values - theirs_values))) / (eps * size)
            # Higher orders magnify the two fits' differently rounded top
            # divided differences: only the first derivative is held.
            if order == 1 and not difference <= nodes * nodes:
                raise AssertionError(f"{name}: tavrel and SciPy differ by {difference:.3g} ulp(max|derivative|)")
            table.notes.append(f"{name}: largest difference {difference:.3g} ulp(max|derivative|)")
            ours_t, theirs_t = time_pair(lambda: ours.derivative(queries, order),
                                         lambda: theirs.derivative(queries, order), repeats, min_sample, True)
            table.add_ratio(name, ours_t, theirs_t, goal if order == 1 else None)

    x, y = case_data(Case("newton", newton, "", KroghInterpolator, 20, None))
    ours = newton(x, y)
    grid = np.sort(queries)

    def numpy_cumulative():
        return np.polynomial.Polynomial.fit(x, y, len(x) - 1).integ(lbnd=-1.0)(grid)

    name = "newton integral(-1, sorted q) m=1e5 n=20 vs numpy Polynomial.fit().integ()"
    difference = float(np.max(np.abs(ours.integral(-1.0, grid) - numpy_cumulative()))) / (eps * 2 * np.max(np.abs(y)))
    table.notes.append(f"{name}: largest difference {difference:.3g} ulp(2 max|y|)")
    ours_t, theirs_t = time_pair(lambda: ours.integral(-1.0, grid), numpy_cumulative, repeats, min_sample, True)
    table.add_ratio(name, ours_t, theirs_t, None)


def main() -> int:
    args, repeats, min_sample = parse_arguments(__doc__)
    started = print_header("tavrel polynomial interpolators vs SciPy", repeats, args.quick, scipy.__version__)
    # SciPy warns about every Krogh interpolator of degree above ~30; the
    # data here are chosen to keep its digits (and ours).
    warnings.filterwarnings("ignore", message=".*degrees provided.*", category=UserWarning)
    queries = np.random.default_rng(SEED).uniform(-1.0, 1.0, QUERY_COUNT)
    table = Table()
    evaluation_rows(table, repeats, min_sample, queries)
    lagrange_derivative_rows(table, repeats, min_sample, queries)
    fit_rows(table, repeats, min_sample)
    newton_calculus_rows(table, repeats, min_sample, queries)
    table.report("scipy", "agreement with the peer (checked once per case, before timing):",
                 "scipy/tavrel (higher is better)", started)
    return 0

if __name__ == "__main__":
    sys.exit(main())
