"""Derivatives and integrals, the rules every class shares: order 0 is the
call, batches equal single calls to the bit whatever the container, reversed
limits negate, integrals add up over split intervals and agree with
quadrature, derivatives with the slope of the integrals, and bad input is
refused without changing anything. The method files compare each class with
its peers (SciPy, NumPy, exact rationals)."""

import math
import pickle
from dataclasses import dataclass
from typing import Callable

import numpy as np
import pytest
from scipy import integrate

import tavrel
from support import NOT_FITTED, bits, same_values

X = [0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 4.6, 5.5, 6.2, 7.0]
Y = [math.sin(x) + 0.1 * x * x for x in X]
DY = [math.cos(x) + 0.2 * x for x in X]


@dataclass(frozen=True)
class Case:
    name: str
    make: Callable[[], object]  # fitted to X, Y (Chebyshev: its own nodes on [0, 7])
    highest_order: int  # orders from 0 to this are answered
    degree: int | None  # orders above it give 0 (None: no polynomial degree)
    low: float  # where queries and limits may lie
    high: float
    not_fitted: str = NOT_FITTED
    unfitted: Callable[[], object] | None = None
    smooth: bool = True  # a derivative everywhere (not piecewise)


def fitted(factory, *data):
    interp = factory()
    interp.fit(*data)
    return interp


def chebyshev():
    interp = tavrel.ChebyshevInterpolator(12, 0.0, 7.0)
    interp.fit_function(lambda x: math.sin(x) + 0.1 * x * x)
    return interp


CASES = [
    Case("linear", lambda: fitted(tavrel.LinearInterpolator, X, Y), 3, 1, -2.0, 9.0, smooth=False),
    Case("lagrange", lambda: fitted(tavrel.LagrangeInterpolator, X, Y), 11, 9, -0.5, 7.5),
    Case("newton", lambda: fitted(tavrel.NewtonInterpolator, X, Y), 11, 9, -0.5, 7.5),
    Case("hermite", lambda: fitted(tavrel.HermiteInterpolator, X, Y, DY), 21, 19, -0.5, 7.5,
         not_fitted="Interpolator not fitted. Call fit(x, y, dy) first."),
    Case("least_squares", lambda: fitted(lambda: tavrel.LeastSquaresInterpolator(3), X, Y), 5, 3, -2.0, 9.0,
         unfitted=lambda: tavrel.LeastSquaresInterpolator(3)),
    Case("chebyshev", chebyshev, 13, 11, 0.0, 7.0, not_fitted="Interpolator not fitted. Call fit(y) first.",
         unfitted=lambda: tavrel.ChebyshevInterpolator(12, 0.0, 7.0)),
    Case("cubic_spline", lambda: fitted(tavrel.CubicSplineInterpolator, X, Y), 5, 3, -2.0, 9.0, smooth=False),
    Case("quadratic", lambda: fitted(tavrel.QuadraticInterpolator, X, Y), 4, 2, -2.0, 9.0, smooth=False),
    Case("rbf", lambda: fitted(lambda: tavrel.RBFInterpolator("gaussian", 1.0), X, Y), 2, None, -2.0, 9.0),
]
CASE_IDS = [case.name for case in CASES]


@pytest.fixture(params=CASES, ids=CASE_IDS)
def case(request):
    return request.param


def queries(case, count=41):
    """Unsorted over the case's range, the knots and both ends included."""
    grid = [case.low + (case.high - case.low) * ((i * 17) % count) / (count - 1) for i in range(count)]
    return grid + [x for x in X if case.low <= x <= case.high]


def test_order_zero_is_the_call(case):
    interp = case.make()
    q = queries(case)
    assert same_values(interp.derivative(q, 0), interp(q))
    assert same_values(interp.derivative(np.array(q), order=0), interp(np.array(q)))
    assert all(same_values([interp.derivative(t, 0)], [interp(t)]) for t in q)


def test_batches_equal_single_calls_in_every_container(case):
    interp = case.make()
    q = queries(case)
    for order in range(case.highest_order + 1):
        single = [interp.derivative(t, order) for t in q]
        assert isinstance(single[0], float)
        as_list = interp.derivative(q, order)
        as_array = interp.derivative(np.array(q), order)
        assert isinstance(as_list, list) and isinstance(as_array, np.ndarray)
        assert bits(as_list) == bits(single) == bits(as_array), order
        assert bits(interp.derivative(tuple(q), order)) == bits(single)
    for a in (case.low, X[3], case.high):
        single = [interp.integral(a, b) for b in q]
        assert bits(interp.integral(a, q)) == bits(single) == bits(interp.integral(a, np.array(q)))
        ordered = sorted(q)
        assert bits(interp.integral(a, np.array(ordered))) == bits([interp.integral(a, b) for b in ordered])


def test_large_batches_equal_single_calls(case):
    """Past the size where the interpreter lock is let go, and across any
    vector width: the same bits as one call at a time."""
    interp = case.make()
    rng = np.random.default_rng(7)
    q = rng.uniform(case.low, case.high, 5000)
    q[::97] = X[1]
    for order in (1, 2):
        got = interp.derivative(q, order)
        assert bits(got[::37]) == bits([interp.derivative(float(t), order) for t in q[::37]])
    cumulative = interp.integral(case.low, np.sort(q))
    assert bits(cumulative[::37]) == bits([interp.integral(case.low, float(t)) for t in np.sort(q)[::37]])


def test_reversed_limits_negate_and_equal_limits_give_zero(case):
    interp = case.make()
    for a, b in [(case.low, case.high), (X[2], X[5]), (1.0, 1.3), (case.high, X[4])]:
        forward = interp.integral(a, b)
        assert bits([interp.integral(b, a)]) == bits([-forward])
    assert interp.integral(X[4], X[4]) == 0.0
    assert interp.integral(2.5, [2.5]) == [0.0]


def test_integrals_add_up_and_agree_with_quadrature(case):
    interp = case.make()
    a, b, c = case.low, 0.5 * (case.low + case.high) + 0.123, case.high
    whole = interp.integral(a, c)
    scale = integrate.quad(lambda t: abs(interp(t)), a, c, points=X, limit=200)[0]
    assert abs(interp.integral(a, b) + interp.integral(b, c) - whole) <= 1e-12 * scale
    reference = integrate.quad(interp, a, c, points=[x for x in X if a < x < c], limit=200, epsabs=1e-13)[0]
    assert abs(whole - reference) <= 1e-11 * scale


def test_derivatives_match_the_slope_of_values_and_of_integrals(case):
    """Central differences of the values (the first derivative) and of the
    cumulative integral (the value), away from the knots of piecewise methods."""
    interp = case.make()
    h = 1e-5
    for t in (0.35, 1.75, 3.55, 5.05, 6.6):
        slope = (interp(t + h) - interp(t - h)) / (2 * h)
        assert abs(interp.derivative(t) - slope) <= 1e-6 * (1 + abs(slope)), t
        rate = (interp.integral(0.0, t + h) - interp.integral(0.0, t - h)) / (2 * h)
        assert abs(rate - interp(t)) <= 1e-6 * (1 + abs(interp(t))), t
        if case.highest_order >= 2:
            curvature = (interp.derivative(t + h) - interp.derivative(t - h)) / (2 * h)
            assert abs(interp.derivative(t, 2) - curvature) <= 1e-5 * (1 + abs(curvature)), t


def test_orders_beyond_the_degree_give_zero(case):
    interp = case.make()
    if case.degree is None:
        pytest.skip("no polynomial degree")
    q = queries(case)
    for order in (case.degree + 1, 50, 10**9, 2**64 + 3):
        assert interp.derivative(q, order) == [0.0] * len(q)
        assert interp.derivative(2.5, order) == 0.0
    assert any(v != 0.0 for v in interp.derivative(q, case.degree)) or not case.smooth


BAD_CALLS = [
    ("negative order", lambda i: i.derivative(1.0, -1), ValueError, "derivative order must be non-negative, got -1"),
    ("huge negative order", lambda i: i.derivative([1.0], -10**30), ValueError,
     "derivative order must be non-negative, got -1000000000000000000000000000000"),
    ("float order", lambda i: i.derivative(1.0, 1.5), TypeError, None),
    ("str order", lambda i: i.derivative(1.0, "1"), TypeError, None),
    ("None order", lambda i: i.derivative(1.0, None), TypeError, None),
    ("str x", lambda i: i.derivative("1.0"), ValueError, "Input must be a float, list of floats, or NumPy array"),
    ("no x", lambda i: i.derivative(), TypeError, None),
    ("NaN lower limit", lambda i: i.integral(math.nan, 1.0), ValueError, "integration limits must be finite"),
    ("infinite upper limit", lambda i: i.integral(1.0, math.inf), ValueError, "integration limits must be finite"),
    ("NaN in the limits", lambda i: i.integral(1.0, np.array([1.0, math.nan, 2.0])), ValueError,
     "integration limits must be finite"),
    ("str lower limit", lambda i: i.integral("0", 1.0), TypeError, None),
    ("str upper limit", lambda i: i.integral(0.0, "1"), ValueError,
     "Input must be a float, list of floats, or NumPy array"),
    ("strided limits", lambda i: i.integral(0.0, np.arange(6.0)[::2]), TypeError, "The given array is not contiguous"),
    ("one limit", lambda i: i.integral(1.0), TypeError, None),
]


@pytest.mark.parametrize("label, call, error, message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_input_is_refused_and_changes_nothing(case, label, call, error, message):
    interp = case.make()
    q = queries(case)
    before = (bits(interp(q)), bits(interp.derivative(q)), bits(interp.integral(case.low, q)))
    with pytest.raises(error) as caught:
        call(interp)
    if message is not None:
        assert str(caught.value) == message
    after = (bits(interp(q)), bits(interp.derivative(q)), bits(interp.integral(case.low, q)))
    assert after == before


def test_keywords_and_integer_like_orders(case):
    interp = case.make()
    assert interp.derivative(x=2.5, order=np.int64(1)) == interp.derivative(2.5, True) == interp.derivative(2.5)
    assert interp.integral(a=1.0, b=2.0) == interp.integral(1, 2)


def test_unfitted_objects_refuse(case):
    interp = (case.unfitted or type(case.make()))()
    with pytest.raises(ValueError, match=f"^{case.not_fitted}$".replace("(", r"\(").replace(")", r"\)")):
        interp.derivative(1.0)
    with pytest.raises(ValueError, match=f"^{case.not_fitted}$".replace("(", r"\(").replace(")", r"\)")):
        interp.integral(0.0, np.array([1.0, 2.0]))
    with pytest.raises(ValueError):
        interp.integral(0.0, [])


def test_pickled_copies_answer_the_same(case):
    """The saved state holds nothing new: whatever a copy rebuilds (cumulative
    tables) gives the same bits."""
    interp = case.make()
    copy = pickle.loads(pickle.dumps(interp))
    q = queries(case)
    assert bits(copy.derivative(q, 2 if case.highest_order >= 2 else 1)) == bits(
        interp.derivative(q, 2 if case.highest_order >= 2 else 1))
    assert bits(copy.integral(case.low, q)) == bits(interp.integral(case.low, q))


EDITS = {
    "linear": lambda i: i.add_point(2.6, 1.0),
    "lagrange": lambda i: i.add_point(2.6, 1.0),
    "linear-update": lambda i: i.update_y([v * 2.0 for v in Y]),
    "lagrange-update": lambda i: i.update_y([v * 2.0 for v in Y]),
    "chebyshev-method": lambda i: i.set_method(False),
}


@pytest.mark.parametrize("edit", sorted(EDITS))
def test_edits_rebuild_what_integrals_read(edit):
    """After an edit, integrals follow the new data, and a pickled copy (which
    rebuilds everything from the points) answers with the same bits."""
    case = next(c for c in CASES if c.name == edit.split("-")[0])
    interp = case.make()
    EDITS[edit](interp)
    q = sorted(queries(case))
    got = interp.integral(case.low, q)
    assert bits(pickle.loads(pickle.dumps(interp)).integral(case.low, q)) == bits(got)
    reference = [integrate.quad(interp, case.low, b, points=sorted(set(X + [2.6])), limit=200)[0] for b in q]
    assert np.allclose(got, reference, rtol=1e-10, atol=1e-10)
