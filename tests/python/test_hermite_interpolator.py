"""HermiteInterpolator through the Python interface."""

import functools
import inspect
import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

from support import fit_new, same_values
from tavrel import HermiteInterpolator

NOT_FITTED = "Interpolator not fitted. Call fit(x, y, dy) first."
NAN, INF = math.nan, math.inf


fitted = functools.partial(fit_new, HermiteInterpolator)


# ---- documented cases ----------------------------------------------------------

# (x, y, dy, coefficients, {t: value}); coefficients by hand from the
# divided-difference table over the doubled nodes.
CASES = [
    pytest.param([0.0, 1.0], [0.0, 1.0], [0.0, 0.0], [0.0, 0.0, 1.0, -2.0], {0.5: 0.5, 2.0: -4.0}, id="3t^2-2t^3"),
    pytest.param([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0], [0.0, 0.0, 1.0, 1.0, 0.0, 0.0],
                 {3.0: 27.0, -1.0: -1.0}, id="cube"),
    pytest.param([2.0], [5.0], [3.0], [5.0, 3.0], {0.0: -1.0, 2.0: 5.0}, id="one point"),
]


@pytest.mark.parametrize("x, y, dy, coefficients, values", CASES)
def test_documented_cases(x, y, dy, coefficients, values):
    interp = fitted(x, y, dy)
    assert interp.get_coefficients() == coefficients
    assert repr(interp) == f"HermiteInterpolator(fitted with {len(x)} points and derivatives)"
    for t, value in values.items():
        assert interp(t) == value
    assert interp(list(values)) == list(values.values())


def test_repr_and_coefficients_before_a_fit():
    interp = HermiteInterpolator()
    assert repr(interp) == str(interp) == "HermiteInterpolator(not fitted)"
    with pytest.raises(ValueError) as caught:
        interp.get_coefficients()
    assert str(caught.value) == NOT_FITTED
    for query in (0.5, [], np.array([])):
        with pytest.raises(ValueError) as caught:
            interp(query)
        assert str(caught.value) == NOT_FITTED


def test_get_coefficients_returns_a_new_list_each_time():
    interp = fitted([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])
    first = interp.get_coefficients()
    first[0] = 99.0
    second = interp.get_coefficients()
    assert second == [0.0, 0.0, 1.0, -2.0]
    assert second is not interp.get_coefficients()


# ---- the class ------------------------------------------------------------------


def test_docstrings_and_signatures():
    assert HermiteInterpolator.__doc__ == "Hermite Polynomial Interpolator"
    assert str(inspect.signature(HermiteInterpolator)) == "()"
    assert str(inspect.signature(HermiteInterpolator.fit)) == "(self, /, x, y, dy)"
    assert str(inspect.signature(HermiteInterpolator.get_coefficients)) == "(self, /)"
    # Empty bodies after the signature line.
    assert not HermiteInterpolator.fit.__doc__
    assert not HermiteInterpolator.get_coefficients.__doc__


@pytest.mark.parametrize("name", ["x_values", "y_values", "dy_values", "z_values", "coefficients", "fitted"])
def test_core_fields_are_not_attributes(name):
    interp = fitted([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])
    with pytest.raises(AttributeError):
        getattr(interp, name)
    with pytest.raises(AttributeError):
        setattr(interp, name, 1.0)


# ---- failures -----------------------------------------------------------------------

FIT_FAILURES = [
    pytest.param(([1.0] * 3, [1.0] * 3, [1.0] * 2), {}, ValueError, "x and y/dy must have the same length (3 vs 3)",
                 id="dy shorter"),
    pytest.param(([1.0] * 2, [1.0] * 3, [1.0] * 3), {}, ValueError, "x and y/dy must have the same length (2 vs 3)",
                 id="x shorter"),
    pytest.param(([1.0] * 3, [1.0] * 1, [1.0] * 4), {}, ValueError, "x and y/dy must have the same length (3 vs 4)",
                 id="the larger count"),
    pytest.param(([], [], []), {}, ValueError, "x, y, and dy cannot be empty", id="empty"),
    pytest.param(([1.0], [1.0], "1"), {}, TypeError,
                 "argument 'dy': 'str' object cannot be converted to a list of floats", id="str dy"),
    pytest.param(([1.0], [1.0], [None]), {}, TypeError, "argument 'dy': must be real number, not NoneType",
                 id="None in dy"),
    pytest.param(([1.0], [1.0]), {}, TypeError,
                 "HermiteInterpolator.fit() missing 1 required positional argument: 'dy'", id="dy missing"),
    pytest.param(([1.0], [1.0], [1.0], [1.0]), {}, TypeError,
                 "HermiteInterpolator.fit() takes 4 positional arguments but 5 were given", id="too many"),
    pytest.param(([1.0], [1.0]), {"d": [1.0]}, TypeError,
                 "HermiteInterpolator.fit() got an unexpected keyword argument 'd'", id="unknown keyword"),
]


@pytest.mark.parametrize("args, kwargs, error, message", FIT_FAILURES)
def test_failed_fit_raises_and_changes_nothing(args, kwargs, error, message, observe):
    interp = fitted([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])
    before = observe(interp), interp.get_coefficients()
    with pytest.raises(error) as caught:
        interp.fit(*args, **kwargs)
    assert str(caught.value) == message
    assert (observe(interp), interp.get_coefficients()) == before

    fresh = HermiteInterpolator()
    with pytest.raises(error):
        fresh.fit(*args, **kwargs)
    assert repr(fresh) == "HermiteInterpolator(not fitted)"


def test_fit_by_keyword_and_from_any_sequence():
    reference = fitted([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])
    by_keyword = HermiteInterpolator()
    by_keyword.fit(dy=(0, 3, 12), y=np.array([0.0, 1.0, 8.0]), x=range(3))
    assert by_keyword.get_coefficients() == reference.get_coefficients()


# NaN and infinities anywhere: accepted, answered without a crash.
HOSTILE_DATA = [
    pytest.param([0.0, NAN, 2.0], [1.0, 2.0, 3.0], [0.0, 0.0, 0.0], id="NaN x"),
    pytest.param([0.0, 1.0, 2.0], [1.0, INF, 3.0], [0.0, 0.0, -INF], id="infinite y and dy"),
    pytest.param([-INF, 0.0, INF], [1.0, 2.0, 3.0], [NAN, 0.0, 0.0], id="infinite x, NaN dy"),
]


@pytest.mark.parametrize("x, y, dy", HOSTILE_DATA)
def test_non_finite_and_repeated_data(x, y, dy):
    interp = fitted(x, y, dy)
    assert len(interp.get_coefficients()) == 2 * len(x)
    queries = [-1.0, 0.5, 1.0, NAN, INF, -INF, 3.0]
    scalars = [interp(q) for q in queries]
    assert same_values(interp(queries), scalars)
    assert same_values(interp(np.array(queries)), scalars)


@pytest.mark.parametrize("x", [[0.0, 1.0, 1.0], [2.0, -0.0, 0.0], [NAN, 3.0, 3.0]])
def test_repeated_x_is_refused(x):
    interp = fitted([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])
    with pytest.raises(ValueError, match="^x values must be distinct$"):
        interp.fit(x, [1.0, 2.0, 3.0], [0.0, 0.0, 0.0])
    assert interp(3.0) == 27.0


# ---- batches and the reference ------------------------------------------------------


def chebyshev_nodes(n, low, high):
    k = np.arange(n)
    return low + (high - low) * (1.0 - np.cos((2 * k + 1) * np.pi / (2 * n))) / 2.0


@pytest.mark.parametrize("n", [1, 2, 5, 11])
def test_batches_of_every_size_equal_the_scalar_call(n):
    rng = np.random.default_rng(n)
    x = chebyshev_nodes(n, -2.0, 3.0)
    interp = fitted(x, rng.uniform(-1, 1, n), rng.uniform(-1, 1, n))
    for size in range(0, 35):
        queries = rng.uniform(-3.0, 4.0, size)
        scalars = [interp(float(q)) for q in queries]
        assert same_values(interp(queries), scalars), size
        assert same_values(interp(queries.tolist()), scalars), size


@pytest.mark.parametrize("seed", range(6))
def test_agrees_with_scipy_krogh(seed):
    """Krogh interpolation on each x repeated twice, with the value and then the
    derivative there: the same polynomial, computed another way."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 11))
    low = rng.uniform(-5.0, 5.0)
    x = chebyshev_nodes(n, low, low + rng.uniform(0.5, 4.0))
    rng.shuffle(x)
    y = rng.uniform(-2.0, 2.0, n)
    dy = rng.uniform(-2.0, 2.0, n)
    interp = fitted(x, y, dy)

    reference = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    queries = rng.uniform(x.min(), x.max(), 200)
    expected = reference(queries)
    scale = max(1.0, float(np.max(np.abs(expected))))
    np.testing.assert_allclose(interp(queries), expected, rtol=0, atol=1e-9 * scale)
    np.testing.assert_allclose(interp(x), y, rtol=0, atol=1e-10 * scale)
