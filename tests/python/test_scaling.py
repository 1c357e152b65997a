"""Spline, Newton, Hermite and quadratic fits at any spacing: each is the same
interpolant in any x unit, so x scaled by 2^k must answer at 2^k t with the
bits of the unscaled fit at t, and x scaled by 10^k must meet the exact
interpolant of the scaled data (rational arithmetic; SciPy's not-a-knot
spline for the cubic spline), from 1e-150 to 1e150. Where no scale serves,
the fit refuses with its reason."""

import math
from fractions import Fraction

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

from support import same_values
from tavrel import CubicSplineInterpolator, HermiteInterpolator, NewtonInterpolator, QuadraticInterpolator

OUT_OF_RANGE = "x spacings and y values span too wide a range to be represented in one scale"

# Unsorted for the polynomial forms, with unequal gaps; y of mixed signs.
BASE_X = [0.0, 1.25, 2.0, 3.5, 4.0, 5.75]
BASE_Y = [1.0, -2.0, 0.5, 3.0, -1.5, 2.25]
BASE_DY = [0.5, 1.0, -3.0, 0.0, 2.0, -1.0]
QUERIES = [-0.5, 0.3, 1.25, 1.7, 2.9, 3.75, 5.0, 6.5]


def exact_newton(x, y, t):
    """The polynomial through (x, y) at t, in rationals (Lagrange form)."""
    x, y, t = [Fraction(v) for v in x], [Fraction(v) for v in y], Fraction(t)
    total = Fraction(0)
    for i, xi in enumerate(x):
        term = y[i]
        for j, xj in enumerate(x):
            if j != i:
                term *= (t - xj) / (xi - xj)
        total += term
    return total


def exact_hermite(x, y, dy, t):
    """The Hermite polynomial at t: divided differences over the doubled nodes."""
    z = [Fraction(v) for v in x for _ in range(2)]
    column = [Fraction(v) for v in y for _ in range(2)]
    table = [column[0]]
    for order in range(1, len(z)):
        column = [
            Fraction(dy[i // 2]) if order == 1 and z[i] == z[i + 1] else (column[i + 1] - column[i]) / (z[i + order] - z[i])
            for i in range(len(z) - order)
        ]
        table.append(column[0])
    value = table[-1]
    for k in range(len(z) - 2, -1, -1):
        value = value * (Fraction(t) - z[k]) + table[k]
    return value


def exact_quadratic(x, y, t):
    """The parabola of the triplet that serves t (centred on its interval's left knot)."""
    left = sum(1 for v in x if v <= t) - 1
    s = min(max(left - 1, 0), len(x) - 3)
    return exact_newton(x[s:s + 3], y[s:s + 3], t)


def spline_reference(x, y, t):
    # Not-a-knot by default; the spline does not depend on the unit of x, so
    # the unscaled reference serves every scale.
    return float(CubicSpline(x, y)(t))


# The class of each method and the exact value of its interpolant of the
# data at t (x already scaled; Hermite's derivatives scale with 1 / s).
METHODS = {
    "newton": (NewtonInterpolator, lambda x, s, t: exact_newton(x, BASE_Y, t)),
    "hermite": (HermiteInterpolator, lambda x, s, t: exact_hermite(x, BASE_Y, [d / s for d in BASE_DY], t)),
    "quadratic": (QuadraticInterpolator, lambda x, s, t: exact_quadratic(x, BASE_Y, t)),
    "spline": (CubicSplineInterpolator, None),
}


def fitted(method, s):
    x = [v * s for v in BASE_X]
    interp = METHODS[method][0]()
    if method == "hermite":
        interp.fit(x, BASE_Y, [d / s for d in BASE_DY])
    else:
        interp.fit(x, BASE_Y)
    return interp, x


def values(interp, queries):
    """Single calls, after checking that a sorted and an unsorted batch give their bits."""
    singles = [interp(q) for q in queries]
    ordered = sorted(queries)
    assert same_values(interp(np.array(ordered)), [interp(q) for q in ordered])
    assert same_values(interp(np.array(queries[::-1])), singles[::-1])
    return singles


@pytest.mark.parametrize("method", list(METHODS))
@pytest.mark.parametrize("k", [-498, -400, -345, -120, -60, 0, 60, 120, 345, 400, 498])
def test_power_of_two_scales_keep_the_bits(method, k):
    s = 2.0**k
    unit, _ = fitted(method, 1.0)
    scaled, _ = fitted(method, s)
    expected = values(unit, QUERIES)
    assert same_values(values(scaled, [q * s for q in QUERIES]), expected), f"2^{k}"


@pytest.mark.parametrize("method", list(METHODS))
@pytest.mark.parametrize("k", [-150, -120, -103, -60, -10, 10, 60, 103, 120, 150])
def test_powers_of_ten_meet_the_exact_interpolant(method, k):
    s = 10.0**k
    interp, x = fitted(method, s)
    scale = max(abs(v) for v in BASE_Y)
    for q in QUERIES:
        t = q * s
        got = interp(t)
        if method == "spline":
            want = spline_reference(BASE_X, BASE_Y, q)
            tolerance = 1e-9 * scale  # t / s is not q exactly: the spline moved
        else:
            want = float(METHODS[method][1](x, s, t))
            tolerance = 1e-9 * scale
        assert math.isfinite(got) and abs(got - want) <= tolerance * max(1.0, abs(want)), (k, q, got, want)


# The cases that went wrong: exact values by hand.
@pytest.mark.parametrize(
    "make, t, want",
    [
        (lambda: fit_new_args(CubicSplineInterpolator, [k * 1e120 for k in range(5)], [k**3 for k in range(5)]), 2.5e120, 15.625),
        (lambda: fit_new_args(CubicSplineInterpolator, [k * 1e155 for k in range(5)], [k**3 for k in range(5)]), 2.5e155, 15.625),
        (lambda: fit_new_args(CubicSplineInterpolator, [k * 1e-110 for k in range(5)], [k**3 for k in range(5)]), 2.5e-110, 15.625),
        (lambda: fit_new_args(CubicSplineInterpolator, [-1e160, 0, 1, 2, 3], [-1e160, 0, 1, 2, 3]), 0.5, 0.5),
        (lambda: fit_new_args(NewtonInterpolator, [0, 1e170, 2e170], [0, 1, 4]), 1.5e170, 2.25),
        (lambda: fit_new_args(NewtonInterpolator, [k * 1e82 for k in (-2, -1, 0, 1, 2)], [1, 0, 2, 0, 1]), 0.5e82, 1.390625),
        (lambda: fit_new_args(HermiteInterpolator, [0, 1e108], [0, 1], [0, 0]), 0.25e108, 0.15625),
        (lambda: fit_new_args(QuadraticInterpolator, [0, 1e-103, 2e-103], [0, 1, 4]), 1.5e-103, 2.25),
        (lambda: fit_new_args(QuadraticInterpolator, [0, 1e103, 2e103], [0, 1, 4]), 1.5e103, 2.25),
        (lambda: fit_new_args(QuadraticInterpolator, [0, 1, 2], [1e308, -1e308, 1e308]), 0.5, -0.5e308),
    ],
    ids=["spline 1e120", "spline 1e155", "spline 1e-110", "spline wide first gap", "newton 1e170", "newton 1e82",
         "hermite 1e108", "quadratic 1e-103", "quadratic 1e103", "quadratic largest y"],
)
def test_cases_that_left_the_range(make, t, want):
    interp = make()
    assert interp(t) == pytest.approx(want, rel=1e-13)
    assert interp([t])[0] == interp(t)


def fit_new_args(cls, *data):
    interp = cls()
    interp.fit(*data)
    return interp


@pytest.mark.parametrize(
    "cls, data",
    [
        (CubicSplineInterpolator, ([0.0, 1e-300, 1e300, 2e300], [0.0, 1.0, 2.0, 3.0])),
        (QuadraticInterpolator, ([0.0, 1e-300, 1e-299, 1e300, 2e300], [0.0, 1.0, 4.0, 9.0, 16.0])),
        # Gaps 1e310 apart and a slope of 1e310: beyond the range in any one
        # unit of x.
        (NewtonInterpolator, ([0.0, 1e-300, 1e10], [0.0, 1e10, 0.0])),
        (HermiteInterpolator, ([0.0, 1e-300, 1e10], [0.0, 1e10, 0.0], [0.0, 0.0, 0.0])),
    ],
    ids=["spline", "quadratic", "newton", "hermite"],
)
def test_no_scale_serves_refuses_and_keeps_the_former_fit(cls, data):
    interp = cls()
    good = ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0]) + (([0.0, 2.0, 4.0],) if cls is HermiteInterpolator else ())
    interp.fit(*good)
    before = interp(1.5)
    with pytest.raises(ValueError) as raised:
        interp.fit(*data)
    assert str(raised.value) == OUT_OF_RANGE
    assert interp(1.5) == before
