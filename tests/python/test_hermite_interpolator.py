"""HermiteInterpolator through the Python interface."""

import functools
import inspect
import math

import numpy as np
import pytest
from scipy import integrate
from scipy.interpolate import KroghInterpolator

import newton_forms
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


# ---- derivatives and integrals -----------------------------------------------

EPS = newton_forms.EPS

DERIVATIVE_DOC = [
    "Derivative of the Hermite polynomial at x",
    "",
    "The order-th derivative of the polynomial of degree at most 2n - 1 that",
    "matches the n values and first derivatives, by nested multiplication over",
    "the divided differences on the doubled nodes carried to that order (the",
    "scheme of SciPy's KroghInterpolator). At the data, order 1 gives back dy",
    "up to rounding; outside the data it differentiates the extrapolation, as",
    "the values extrapolate. Order 0 gives the values of ``__call__`` to the",
    "bit; orders from 2n on give 0, and order 2n - 1, the constant top",
    "derivative, is given for a NaN x too. A float gives a float, a 1-D float64",
    "array a new array, any other sequence a list.",
]

INTEGRAL_DOC = [
    "Integral of the Hermite polynomial from a to b",
    "",
    "The integral of the polynomial matching the n values and first",
    "derivatives, extrapolated outside the data: the Gauss-Legendre rule of n",
    "points on [a, b], exact for the degree 2n - 1, so the result is the",
    "weighted mean of values computed as ``__call__`` computes them, times",
    "b - a. integral(b, a) is -integral(a, b) to the bit and integral(a, a) is",
    "0; several b give the integrals from a to each.",
]


def test_calculus_docstrings_and_signatures():
    newton_forms.check_calculus_docs(HermiteInterpolator, DERIVATIVE_DOC, INTEGRAL_DOC)


def test_calculus_docstring_examples():
    # t^3 + 1 from its values and slopes at 0 and 1: exact derivatives, and
    # integrals 5/4 and 6 met to the bit.
    interp = fitted([0.0, 1.0], [1.0, 2.0], [0.0, 3.0])
    assert interp.derivative(0.5) == 0.75
    assert interp.derivative([0.5, 2.0], order=2) == [3.0, 12.0]
    assert interp.integral(0.0, [1.0, 2.0]) == [1.25, 6.0]
    newton_forms.check_example_results(HermiteInterpolator, "[3.0, 12.0]", "[1.25, 6.0]")


def leja_fit(n, seed):
    """Random values and slopes on Leja-ordered Chebyshev points of [-1, 1]."""
    x = newton_forms.leja_chebyshev(n)
    rng = np.random.default_rng(seed)
    y, dy = rng.uniform(-1.0, 1.0, n).tolist(), rng.uniform(-1.0, 1.0, n).tolist()
    return fitted(x, y, dy), x, y, dy


def doubled(x):
    return [v for v in x for _ in range(2)]


@pytest.mark.parametrize("n", [1, 2, 5, 10])
def test_derivatives_meet_the_exact_derivative_of_the_form(n):
    """Rational arithmetic on the fit's own coefficients over the doubled
    nodes, within the nested scheme's a-priori bound
    (newton_forms.derivative_bound)."""
    interp, x, _, _ = leja_fit(n, n)
    z, coefficients = doubled(x), interp.get_coefficients()
    queries = [-1.3, -1.0, -0.61, 0.0, 0.37, 1.0, 1.7]
    for order in sorted({1, 2, 3, 2 * n - 2, 2 * n - 1, 2 * n} - {0}):
        for t, got in zip(queries, interp.derivative(queries, order)):
            exact = newton_forms.taylor(z, coefficients, t, order) * math.factorial(order)
            assert abs(got - exact) <= newton_forms.derivative_bound(z, coefficients, t, order), (order, t)


@pytest.mark.parametrize("n", [2, 5, 10])
def test_derivatives_agree_with_scipy_krogh(n):
    """Krogh on each x twice (value, then derivative) differentiates the same
    polynomial from divided differences rounded its own way: within (2n)^2
    ulps of the derivative's size on these points. At the data, order 1
    gives dy back to the same margin."""
    interp, x, y, dy = leja_fit(n, 300 + n)
    peer = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    queries = np.random.default_rng(n).uniform(-1.2, 1.2, 301)
    for order in range(1, 5):
        theirs = peer.derivative(queries, order)
        size = float(np.max(np.abs(theirs)))
        assert np.max(np.abs(interp.derivative(queries, order) - theirs)) <= 4 * n * n * EPS * size, order
    size = float(np.max(np.abs(peer.derivative(queries, 1))))
    assert np.max(np.abs(np.array(interp.derivative(x)) - dy)) <= 4 * n * n * EPS * size
    assert np.all(interp.derivative(queries, 2 * n) == 0.0)


@pytest.mark.parametrize("n", [1, 2, 3, 8, 15])
def test_integrals_meet_the_exact_integral_of_the_form(n):
    """Rational arithmetic on the fit's own coefficients, within
    newton_forms.integral_bound; limits inside, outside and reversed."""
    interp, x, _, _ = leja_fit(n, 70 + n)
    z, coefficients = doubled(x), interp.get_coefficients()
    for a, b in [(-1.0, 1.0), (-0.3, 0.8), (0.9, -1.0), (-2.0, 1.5)]:
        exact = newton_forms.integral(z, coefficients, a, b)
        assert abs(interp.integral(a, b) - exact) <= newton_forms.integral_bound(z, coefficients, a, b), (a, b)


def test_integrals_agree_with_quadrature():
    """scipy.integrate.quad on a form of degree 19 (|y|, |dy| <= 1 and the
    polynomial stays of that size on [-1, 1])."""
    interp, _, _, _ = leja_fit(10, 4)
    for a, b in [(-1.0, 1.0), (-0.7, 0.4)]:
        reference, error = integrate.quad(interp, a, b, epsabs=1e-13 * (b - a), epsrel=1e-12, limit=200)
        assert abs(interp.integral(a, b) - reference) <= 4 * max(error, 1e-13 * (b - a)), (a, b)


@pytest.mark.parametrize("k", [-600, -400, 60, 400, 600])
def test_power_of_two_scales_keep_the_bits_of_derivatives_and_integrals(k):
    """x scaled by 2^k (the slopes by 2^-k) is the same polynomial in another
    unit: derivatives and integrals are the unit fit's times powers of two,
    bit for bit, scaled fits included, wherever the result is normal."""
    x, y, dy = [0.0, 1.25, 2.0, 3.5], [1.0, -2.0, 0.5, 3.0], [0.5, 1.0, -3.0, 0.0]
    unit = fitted(x, y, dy)
    scaled = fitted([math.ldexp(v, k) for v in x], y, [math.ldexp(v, -k) for v in dy])
    queries = [-0.5, 0.3, 1.7, 2.9, 4.0]
    for order in range(1, 9):
        got = scaled.derivative([math.ldexp(q, k) for q in queries], order)
        for unit_value, have in zip(unit.derivative(queries, order), got):
            if unit_value != 0.0 and -1021 <= math.frexp(unit_value)[1] - k * order <= 1024:
                assert same_values([have], [math.ldexp(unit_value, -k * order)]), (order, unit_value, have)
    expected = [math.ldexp(v, k) for v in unit.integral(-0.5, queries)]
    assert same_values(scaled.integral(math.ldexp(-0.5, k), [math.ldexp(q, k) for q in queries]), expected)
