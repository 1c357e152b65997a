"""LeastSquaresInterpolator: construction and its degree, the extra methods,
representations, fits against NumPy's, and the input it refuses."""

import math

import numpy as np
import pytest

from support import NOT_FITTED, WithIndex
from tavrel import LeastSquaresInterpolator

NOT_FINITE = "Fitted polynomial has non-finite coefficients (check x and y for NaN, infinities or overflow)"


# ---- construction -------------------------------------------------------------


@pytest.mark.parametrize(
    ("args", "kwargs", "degree"),
    [
        ((), {}, 2),
        ((0,), {}, 0),
        ((5,), {}, 5),
        ((), {"degree": 3}, 3),
        ((True,), {}, 1),
        ((WithIndex(4),), {}, 4),
        ((np.int64(6),), {}, 6),
        ((2**64 - 1,), {}, 2**64 - 1),
    ],
)
def test_degree_is_kept(args, kwargs, degree):
    interp = LeastSquaresInterpolator(*args, **kwargs)
    assert interp.get_degree() == degree
    assert repr(interp) == f"LeastSquaresInterpolator(degree={degree}, not fitted)"


@pytest.mark.parametrize(
    ("args", "kwargs", "error", "message"),
    [
        ((-1,), {}, OverflowError, None),
        ((2**64,), {}, OverflowError, None),
        ((2.0,), {}, TypeError, "argument 'degree': 'float' object cannot be interpreted as an integer"),
        (("2",), {}, TypeError, "argument 'degree': 'str' object cannot be interpreted as an integer"),
        ((None,), {}, TypeError, "argument 'degree': 'NoneType' object cannot be interpreted as an integer"),
        ((1, 2), {}, TypeError, "LeastSquaresInterpolator.__new__() takes from 1 to 2 positional arguments but 3 were given"),
        ((), {"deg": 1}, TypeError, "LeastSquaresInterpolator.__new__() got an unexpected keyword argument 'deg'"),
        ((1,), {"degree": 1}, TypeError, "LeastSquaresInterpolator.__new__() got multiple values for argument 'degree'"),
    ],
)
def test_bad_degree(args, kwargs, error, message):
    with pytest.raises(error) as caught:
        LeastSquaresInterpolator(*args, **kwargs)
    if message is not None:
        assert str(caught.value) == message


def test_docstrings_are_signatures_only():
    cls = LeastSquaresInterpolator
    assert cls.__text_signature__ == "(degree=2)"
    assert not cls.__doc__
    for name, signature in [("fit", "($self, x, y)"), ("get_coefficients", "($self)"), ("get_degree", "($self)"),
                            ("r_squared", "($self)"), ("derivative", "($self, x, order=1)"),
                            ("integral", "($self, a, b)")]:
        method = getattr(cls, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None


# ---- the methods ----------------------------------------------------------------


def test_line_fit():
    interp = LeastSquaresInterpolator(1)
    interp.fit([0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 5.0, 7.0])
    coefficients = interp.get_coefficients()
    assert type(coefficients) is list and len(coefficients) == 2
    assert coefficients == pytest.approx([1.0, 2.0], abs=1e-13)
    assert type(interp.r_squared()) is float
    assert interp.r_squared() == pytest.approx(1.0)
    assert repr(interp) == "LeastSquaresInterpolator(degree=1, fitted with 4 points, R²=1.0000)"
    # Each call gives a new list.
    coefficients[0] = 99.0
    assert interp.get_coefficients()[0] != 99.0
    assert interp.get_coefficients() is not interp.get_coefficients()


@pytest.mark.parametrize(
    ("degree", "x", "y", "coefficients", "r_squared", "shown"),
    [
        # Normal equations [[4, 6], [6, 14]] c = [14, 36]; ss_res = 4, ss_tot = 49.
        (1, [0, 1, 2, 3], [0, 1, 4, 9], [-1.0, 3.0], 45 / 49, "0.9184"),
        (0, [1, 2, 3], [2, 4, 6], [4.0], 0.0, "0.0000"),
        (1, [0, 1, 2], [5, 5, 5], [5.0, 0.0], 1.0, "1.0000"),
        (2, [0, 1, 2], [0, 1, 4], [0.0, 0.0, 1.0], 1.0, "1.0000"),
    ],
)
def test_hand_derived_fits(degree, x, y, coefficients, r_squared, shown):
    interp = LeastSquaresInterpolator(degree)
    interp.fit(x, y)
    assert interp.get_coefficients() == pytest.approx(coefficients, abs=1e-13)
    assert interp.r_squared() == pytest.approx(r_squared, abs=1e-14)
    assert repr(interp) == f"LeastSquaresInterpolator(degree={degree}, fitted with {len(x)} points, R²={shown})"


def test_unfitted_accessors():
    interp = LeastSquaresInterpolator(3)
    for call in (interp.get_coefficients, interp.r_squared, lambda: interp(0.5), lambda: interp([])):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == NOT_FITTED
    assert interp.get_degree() == 3
    with pytest.raises(TypeError):
        interp.get_degree(1)


def test_evaluates_anywhere():
    interp = LeastSquaresInterpolator(2)
    interp.fit([0, 1, 2], [0, 1, 4])
    assert interp(10.0) == pytest.approx(100.0)
    assert interp([-3.0, 1e3]) == pytest.approx([9.0, 1e6])
    values = interp(np.array([math.inf, -math.inf, math.nan, 0.5]))
    assert np.isnan(values[:3]).all() and values[3] == pytest.approx(0.25)


# ---- against NumPy ----------------------------------------------------------------


@pytest.mark.parametrize("degree", range(5))
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_matches_polyfit_on_well_conditioned_data(degree, seed):
    rng = np.random.default_rng(seed)
    x = rng.uniform(-3.0, 3.0, 200)
    y = np.sin(x) + 0.1 * rng.standard_normal(200)
    interp = LeastSquaresInterpolator(degree)
    interp.fit(x, y)
    expected = np.polyfit(x, y, degree)[::-1]  # polyfit gives the highest power first
    np.testing.assert_allclose(interp.get_coefficients(), expected, rtol=1e-9, atol=1e-12)
    np.testing.assert_allclose(interp(x), np.polyval(expected[::-1], x), rtol=1e-10, atol=1e-12)
    residual = y - np.polyval(expected[::-1], x)
    r_squared = 1.0 - np.sum(residual**2) / np.sum((y - y.mean()) ** 2)
    assert interp.r_squared() == pytest.approx(r_squared, rel=1e-10)


@pytest.mark.parametrize(
    ("label", "x"),
    [
        # Epoch seconds, one sample a minute: raw power sums lose it all.
        ("timestamps", 1.7e9 + 60.0 * np.arange(500)),
        ("timestamps, unordered", 1.7e9 + 60.0 * np.random.default_rng(4).permutation(500)),
        # Raw power sums fall under the pivot threshold here.
        ("tiny", 1e-4 * np.arange(4.0)),
        ("tiny, many", 1e-7 * np.linspace(0.0, 1.0, 300)),
        ("negative and far", -3e12 + 1e3 * np.arange(100)),
    ],
)
@pytest.mark.parametrize("degree", [1, 2, 3])
def test_matches_polynomial_fit_far_from_zero_and_near_it(label, x, degree):
    rng = np.random.default_rng(degree)
    t = (x - x.min()) / (x.max() - x.min())  # the shape of the data in [0, 1]
    y = 5.0 - 2.0 * t + 3.0 * t**2 + (0.01 * rng.standard_normal(x.size) if x.size > degree + 1 else 0.0)
    interp = LeastSquaresInterpolator(degree)
    interp.fit(x, y)
    expected = np.polynomial.Polynomial.fit(x, y, degree)(x)
    scale = np.max(np.abs(y))
    np.testing.assert_allclose(interp(x), expected, rtol=0, atol=1e-9 * scale, err_msg=label)
    np.testing.assert_allclose([interp(v) for v in x[:5]], expected[:5], rtol=0, atol=1e-9 * scale)
    if degree >= 2:
        assert interp.r_squared() > 0.99


def test_exact_quadratic_on_timestamps():
    # Raw power sums gave R² = 0.935 here and reported success.
    minutes = np.arange(1000.0)
    x = 1.7e9 + 60.0 * minutes
    y = 3.0 * minutes**2 - 2.0 * minutes + 5.0
    interp = LeastSquaresInterpolator(2)
    interp.fit(x, y)
    assert interp.r_squared() == pytest.approx(1.0, abs=1e-12)
    np.testing.assert_allclose(interp(x), y, rtol=0, atol=1e-9 * np.max(y))
    # The expanded coefficients are the same polynomial, as far as doubles carry it.
    c = interp.get_coefficients()
    assert len(c) == 3 and all(math.isfinite(v) for v in c)
    assert c[2] == pytest.approx(3.0 / 3600.0, rel=1e-6)


# ---- derivatives and integrals -------------------------------------------------------


@pytest.mark.parametrize(
    ("label", "x"),
    [
        ("around zero", np.random.default_rng(7).uniform(-3.0, 3.0, 80)),
        ("timestamps", 1.7e9 + 60.0 * np.arange(300)),
        ("tiny", 1e-7 * np.linspace(0.0, 1.0, 60)),
    ],
)
@pytest.mark.parametrize("degree", [1, 3, 6])
def test_derivatives_and_integrals_match_polyder_and_polyint(label, x, degree):
    # NumPy's Polynomial.fit works in the same [-1, 1] window; its deriv and
    # integ are polyder and polyint there. The two fits themselves agree to
    # about 1e-12 of |y| at degree 6 (least squares by another route), and
    # each order and the integral carry that over: 1e-9 of the largest
    # reference over the queries leaves room beyond it.
    rng = np.random.default_rng(degree)
    t = (x - x.min()) / (x.max() - x.min())
    y = np.cos(3.0 * t) + 0.01 * rng.standard_normal(x.size)
    interp = LeastSquaresInterpolator(degree)
    interp.fit(x, y)
    peer = np.polynomial.Polynomial.fit(x, y, degree)
    q = x.min() + (x.max() - x.min()) * rng.uniform(-0.1, 1.1, 100)
    for order in range(1, degree + 1):
        reference = peer.deriv(order)(q)
        np.testing.assert_allclose(interp.derivative(q, order), reference, rtol=0,
                                   atol=1e-9 * np.max(np.abs(reference)), err_msg=f"{label}, order {order}")
    antiderivative = peer.integ()
    reference = antiderivative(np.sort(q)) - antiderivative(x[0])
    np.testing.assert_allclose(interp.integral(x[0], np.sort(q)), reference, rtol=0,
                               atol=1e-9 * np.max(np.abs(reference)), err_msg=label)
    for order in (degree + 1, 50, 10**9):
        assert interp.derivative(q, order).tolist() == [0.0] * q.size


def test_derivative_and_integral_of_an_exact_quadratic_on_timestamps():
    # y = (x - 1.7e9)^2 / 3600 on epoch seconds: the slope at x is
    # 2 (x - 1.7e9) / 3600, the second derivative 1/1800, the area over the
    # first hour 3600^2 / 3.
    x = 1.7e9 + 60.0 * np.arange(200.0)
    interp = LeastSquaresInterpolator(2)
    interp.fit(x, (x - 1.7e9) ** 2 / 3600.0)
    assert interp.derivative(1.7e9 + 900.0) == pytest.approx(0.5, rel=1e-9)
    assert interp.derivative(1.7e9 + 900.0, 2) == pytest.approx(1.0 / 1800.0, rel=1e-9)
    assert interp.integral(1.7e9, 1.7e9 + 3600.0) == pytest.approx(3600.0**2 / 3.0, rel=1e-9)


# ---- refused input -----------------------------------------------------------------


@pytest.mark.parametrize(
    ("degree", "x", "y", "message"),
    [
        (2, [0, 1, 2], [0, 1], "x and y must have the same length (3 vs 2)"),
        (2, [], [], "x and y cannot be empty"),
        (2, [0, 1], [0, 1], "Need at least 3 points for degree 2 polynomial"),
        (2**64 - 1, [0, 1], [0, 1], "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"),
        (1, [1, 1, 1], [1, 2, 3], "Singular matrix near pivot 1"),
        (2, [0, 0, 1, 1], [1, 2, 3, 4], "Singular matrix near pivot 2"),
        (1, [0, math.nan, 2], [1, 2, 3], NOT_FINITE),
        (1, [0, math.inf, 2], [1, 2, 3], NOT_FINITE),
        (1, [0, 1, 2], [1, math.nan, 3], NOT_FINITE),
        (1, [0, 1, 2], [1, -math.inf, 3], NOT_FINITE),
        (0, [0, 1], [1.7e308, 1.7e308], NOT_FINITE),
    ],
)
def test_refused_fits_change_nothing(degree, x, y, message):
    interp = LeastSquaresInterpolator(degree)
    with pytest.raises(ValueError) as caught:
        interp.fit(x, y)
    assert str(caught.value) == message
    assert repr(interp) == f"LeastSquaresInterpolator(degree={degree}, not fitted)"
    if degree <= 2:
        interp.fit([0, 1, 2, 3], [1, 0, 2, 5])
        before = (repr(interp), interp.get_coefficients(), interp([0.5, 7.0]))
        with pytest.raises(ValueError):
            interp.fit(x, y)
        assert (repr(interp), interp.get_coefficients(), interp([0.5, 7.0])) == before


def test_repeated_x_accepted_while_the_system_is_not_singular():
    interp = LeastSquaresInterpolator(1)
    interp.fit([0, 0, 1, 1], [0, 2, 2, 4])
    assert interp.get_coefficients() == pytest.approx([1.0, 2.0])
    assert interp.r_squared() == pytest.approx(0.5)


def test_degree_too_large_to_hold_is_memory_error():
    n = 70_000
    x = np.arange(float(n))
    interp = LeastSquaresInterpolator(n - 1)
    with pytest.raises(MemoryError):
        interp.fit(x, x)
    assert repr(interp) == f"LeastSquaresInterpolator(degree={n - 1}, not fitted)"
