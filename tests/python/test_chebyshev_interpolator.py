"""ChebyshevInterpolator: construction and its conversions, nodes and
coefficients against numpy.polynomial.chebyshev, both evaluation methods,
the range check, fit_function with hostile callables, and failures that
change nothing, and the C interface's nodes and coefficients against the
class's."""

import ctypes
import inspect
import math
import re
from fractions import Fraction

import numpy as np
import pytest
from numpy.polynomial import chebyshev as npcheb

import tavrel
from support import same_values
from tavrel import ChebyshevInterpolator

NOT_FITTED = "Interpolator not fitted. Call fit(y) first."
NAN = math.nan
INF = math.inf


def fitted(n=8, x_min=-1.0, x_max=1.0, func=math.exp, use_clenshaw=True):
    interp = ChebyshevInterpolator(n, x_min, x_max, use_clenshaw)
    interp.fit([func(x) for x in interp.get_nodes()])
    return interp


def clenshaw(coefficients, t):
    """The scalar recurrence, in the same operations as the library."""
    b1 = b2 = 0.0
    for c in reversed(coefficients):
        b1, b2 = (t + t) * b1 + c - b2, b1
    return b1 - t * b2


def range_message(x, x_min, x_max):
    return f"x value {x:.4f} is outside interpolation range [{x_min:.4f}, {x_max:.4f}]"


# ---- construction --------------------------------------------------------------


def test_defaults():
    interp = ChebyshevInterpolator()
    assert repr(interp) == "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"
    nodes = interp.get_nodes()
    assert len(nodes) == 10 and all(type(v) is float for v in nodes)
    assert nodes[0] == pytest.approx(0.9876883, abs=1e-7)
    assert nodes[-1] == pytest.approx(-0.9876883, abs=1e-7)


def test_docstrings_and_signatures():
    assert ChebyshevInterpolator.__text_signature__ == "(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)"
    assert not ChebyshevInterpolator.__doc__  # the body is empty
    for name, signature in [
        ("get_nodes", "($self)"),
        ("fit", "($self, y)"),
        ("fit_function", "($self, func)"),
        ("get_coefficients", "($self)"),
        ("set_method", "($self, use_clenshaw)"),
        ("derivative", "($self, x, order=1)"),
        ("integral", "($self, a, b)"),
    ]:
        method = getattr(ChebyshevInterpolator, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None
    assert list(inspect.signature(ChebyshevInterpolator).parameters) == ["n_points", "x_min", "x_max", "use_clenshaw"]


@pytest.mark.parametrize(
    ("args", "kwargs", "expected"),
    [
        ((3,), {}, "ChebyshevInterpolator(n_points=3, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"),
        ((), {"x_max": 4, "x_min": 0, "n_points": 5}, "ChebyshevInterpolator(n_points=5, x_range=[0.00, 4.00], method=Clenshaw, not fitted)"),
        ((2, np.float64(-0.125), 0.125, False), {}, "ChebyshevInterpolator(n_points=2, x_range=[-0.12, 0.12], method=Direct, not fitted)"),
        ((np.int64(4),), {"use_clenshaw": np.bool_(False)}, "ChebyshevInterpolator(n_points=4, x_range=[-1.00, 1.00], method=Direct, not fitted)"),
    ],
)
def test_constructor_arguments(args, kwargs, expected):
    assert repr(ChebyshevInterpolator(*args, **kwargs)) == expected


@pytest.mark.parametrize(
    ("args", "kwargs", "error", "message"),
    [
        ((0,), {}, ValueError, "n_points must be positive"),
        ((4, 1.0, 1.0), {}, ValueError, "x_min must be less than x_max"),
        ((4, 2.0, 1.0), {}, ValueError, "x_min must be less than x_max"),
        ((0, 2.0, 1.0), {}, ValueError, "n_points must be positive"),
        ((4, NAN, 1.0), {}, ValueError, "x_min and x_max must be finite"),
        ((4, 0.0, NAN), {}, ValueError, "x_min and x_max must be finite"),
        ((4, -INF, 1.0), {}, ValueError, "x_min and x_max must be finite"),
        ((4, 0.0, INF), {}, ValueError, "x_min and x_max must be finite"),
        ((4, -1e308, 1e308), {}, ValueError, "x_min and x_max are too large: their sum or twice their difference overflows"),
        ((4, 0.0, 1e-310), {}, ValueError, "x_min and x_max are too close: 2 / (x_max - x_min) overflows"),
        ((4, 0.0, 1.0, 1), {}, TypeError, "argument 'use_clenshaw': must be bool, not int"),
        ((4,), {"use_clenshaw": None}, TypeError, "argument 'use_clenshaw': must be bool, not NoneType"),
        ((4.0,), {}, TypeError, "argument 'n_points': 'float' object cannot be interpreted as an integer"),
        (("4",), {}, TypeError, "argument 'n_points': 'str' object cannot be interpreted as an integer"),
        ((-1,), {}, OverflowError, "argument 'n_points': can't convert negative value to size_t"),
        ((2**64,), {}, OverflowError, "argument 'n_points': Python int too large to convert to C size_t"),
        ((4, "0"), {}, TypeError, "argument 'x_min': must be real number, not str"),
        ((4, 0.0, None), {}, TypeError, "argument 'x_max': must be real number, not NoneType"),
        ((4, 0.0, 1.0, True, 5), {}, TypeError,
         "ChebyshevInterpolator.__new__() takes from 1 to 5 positional arguments but 6 were given"),
        ((4,), {"n_points": 5}, TypeError, "ChebyshevInterpolator.__new__() got multiple values for argument 'n_points'"),
        ((), {"points": 5}, TypeError, "ChebyshevInterpolator.__new__() got an unexpected keyword argument 'points'"),
    ],
)
def test_constructor_refusals(args, kwargs, error, message):
    with pytest.raises(error) as caught:
        ChebyshevInterpolator(*args, **kwargs)
    assert str(caught.value) == message


def test_more_nodes_than_memory_holds():
    with pytest.raises(MemoryError):
        ChebyshevInterpolator(2**62)


# ---- against numpy.polynomial.chebyshev ------------------------------------------


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5, 10, 17, 64])
def test_nodes_match_chebpts1(n):
    # chebpts1 lists the same roots of T_n in increasing order.
    expected = npcheb.chebpts1(n)[::-1]
    np.testing.assert_allclose(ChebyshevInterpolator(n).get_nodes(), expected, rtol=0, atol=4e-16)
    # Mapped onto [2, 9]: mid + half * t.
    np.testing.assert_allclose(ChebyshevInterpolator(n, 2.0, 9.0).get_nodes(), 5.5 + 3.5 * expected, rtol=0,
                               atol=4e-15)


@pytest.mark.parametrize("n", [1, 2, 3, 6, 11, 32, 50])
def test_coefficients_match_chebinterpolate(n):
    rng = np.random.default_rng(n)
    a, b, c = rng.uniform(-2.0, 2.0, 3)

    def func(t):
        return np.exp(a * t) * np.sin(b * t + c)

    expected = npcheb.chebinterpolate(func, n - 1)
    interp = ChebyshevInterpolator(n)
    interp.fit([func(x) for x in interp.get_nodes()])
    # NumPy's cosines are not ours: one of them an ulp apart near t = +-1
    # moves T_k there by up to about k / sin(pi / 2n) ulps, so the
    # agreement loosens with n.
    atol = 1e-14 * max(1.0, n / 10.0)
    np.testing.assert_allclose(interp.get_coefficients(), expected, rtol=0, atol=atol)
    # The same series on another interval: the coefficients depend on the
    # values only.
    shifted = ChebyshevInterpolator(n, -3.0, 40.0)
    shifted.fit([func(t) for t in npcheb.chebpts1(n)[::-1]])
    np.testing.assert_allclose(shifted.get_coefficients(), expected, rtol=0, atol=atol)


# Intervals far from zero (epoch seconds): a mapping that cancels there loses
# up to 1e-5 of the answer.
FAR_INTERVALS = [(1.7e9, 1.7e9 + 0.1), (1e9, 1e9 + 3.0), (1.7e9, 1.7e9 + 86400.0)]


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
@pytest.mark.parametrize(
    ("n", "x_min", "x_max"),
    [(16, -1.0, 1.0), (16, 0.0, 6.0), (40, -250.0, 1e4), (1, 3.0, 4.0)] + [(16, *far) for far in FAR_INTERVALS],
)
def test_values_match_chebval(use_clenshaw, n, x_min, x_max):
    rng = np.random.default_rng(7)
    y = rng.uniform(-5.0, 5.0, n)
    interp = ChebyshevInterpolator(n, x_min, x_max, use_clenshaw)
    interp.fit(y)
    coefficients = np.array(interp.get_coefficients())
    xs = np.concatenate([[x_min, x_max], rng.uniform(x_min, x_max, 300)])
    # t to the nearest double, from exact rational arithmetic: a fault in the
    # mapping shows however the library rounds its own steps.
    span = Fraction(x_max) - Fraction(x_min)
    exact_t = np.array([float(2 * (Fraction(x) - Fraction(x_min)) / span - 1) for x in xs.tolist()])
    expected = npcheb.chebval(exact_t, coefficients)
    # The rounding of t moves the sum by at most its slope, n^2 sum |c|, times
    # an ulp or two.
    atol = 1e-14 * np.sum(np.abs(coefficients)) * max(1, n * n / 64)
    np.testing.assert_allclose(interp(xs), expected, rtol=0, atol=atol)
    np.testing.assert_allclose(interp(xs.tolist()), expected, rtol=0, atol=atol)
    np.testing.assert_allclose([interp(x) for x in xs], expected, rtol=0, atol=atol)


# ---- batches --------------------------------------------------------------------


@pytest.mark.parametrize(("x_min", "x_max"), [(-1.0, 1.0), (0.0, 6.0)] + FAR_INTERVALS)
def test_every_batch_size_equals_its_single_calls(x_min, x_max):
    """By either method, each batch value has the bits of the single call on
    that query, whether the batch is an array or a list."""
    rng = np.random.default_rng(3)
    y = rng.uniform(-1.0, 1.0, 13)
    for use_clenshaw in (True, False):
        interp = ChebyshevInterpolator(13, x_min, x_max, use_clenshaw)
        interp.fit(y)
        for m in range(101):
            xs = rng.uniform(x_min, x_max, m)
            singles = [interp(x) for x in xs.tolist()]
            if use_clenshaw:
                # The single call is the recurrence at the point mapping.
                coefficients = interp.get_coefficients()
                point_t = [(2.0 * (x - x_min)) / (x_max - x_min) - 1.0 for x in xs.tolist()]
                assert same_values(singles, [clenshaw(coefficients, t) for t in point_t]), m
            assert same_values(interp(xs), singles), (use_clenshaw, m)
            assert same_values(interp(xs.tolist()), singles), (use_clenshaw, m)


@pytest.mark.parametrize("m", [1, 5, 31, 32, 33, 64, 100])
@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
@pytest.mark.parametrize(("x_min", "x_max"), [(-1.0, 1.0), (0.0, 6.0)])
def test_nan_in_nan_out_on_every_path(m, use_clenshaw, x_min, x_max):
    interp = fitted(6, x_min, x_max, use_clenshaw=use_clenshaw)
    assert math.isnan(interp(NAN))
    assert all(math.isnan(v) for v in interp(np.full(m, NAN)))
    assert all(math.isnan(v) for v in interp([NAN] * m))
    mixed = np.full(m, 0.5)
    mixed[m // 2] = NAN
    assert [math.isnan(v) for v in interp(mixed)] == [i == m // 2 for i in range(m)]


# ---- the range check --------------------------------------------------------------


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["Clenshaw", "Direct"])
def test_points_outside_are_refused(use_clenshaw):
    interp = fitted(5, 0.0, 4.0, use_clenshaw=use_clenshaw)
    assert interp(4.0) == pytest.approx(math.exp(4.0), rel=1e-2)
    cases = [
        (4.0001, range_message(4.0001, 0.0, 4.0)),
        (-INF, "x value -inf is outside interpolation range [0.0000, 4.0000]"),
        (INF, "x value inf is outside interpolation range [0.0000, 4.0000]"),
    ]
    for x, message in cases:
        for query in (x, [1.0, x], np.array([x] * 40)):
            with pytest.raises(ValueError) as caught:
                interp(query)
            assert str(caught.value) == message
    # A batch names its first point outside, in index order.
    for query in ([1.0, 5.0, 6.0], np.array([1.0] * 50 + [5.0] + [-1.0] * 20)):
        with pytest.raises(ValueError, match=r"^x value 5\.0000 is outside"):
            interp(query)


def test_default_object_messages():
    interp = ChebyshevInterpolator()
    with pytest.raises(ValueError) as caught:
        interp.fit([1.0, 2.0, 3.0])
    assert str(caught.value) == "Expected 10 y values (one for each Chebyshev node), got 3"
    interp.fit(list(range(10)))
    for query in (2.0, [0.0, 2.0]):
        with pytest.raises(ValueError) as caught:
            interp(query)
        assert str(caught.value) == "x value 2.0000 is outside interpolation range [-1.0000, 1.0000]"


def test_not_fitted():
    interp = ChebyshevInterpolator(4)
    for action in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                   interp.get_coefficients):
        with pytest.raises(ValueError) as caught:
            action()
        assert str(caught.value) == NOT_FITTED
    assert len(interp.get_nodes()) == 4


# ---- set_method --------------------------------------------------------------------


def test_set_method_switches_evaluation_only():
    interp = fitted(12, 0.0, 3.0)
    xs = np.linspace(0.0, 3.0, 77)
    by_clenshaw = interp(xs)
    coefficients = interp.get_coefficients()
    interp.set_method(False)
    assert repr(interp) == "ChebyshevInterpolator(n_points=12, x_range=[0.00, 3.00], method=Direct, fitted)"
    assert interp.get_coefficients() == coefficients
    np.testing.assert_allclose(interp(xs), by_clenshaw, rtol=0, atol=1e-13)
    interp.set_method(use_clenshaw=np.bool_(True))
    assert same_values(interp(xs), by_clenshaw)
    for value in (1, 0, None, "True", 1.0):
        with pytest.raises(TypeError):
            interp.set_method(value)
    assert "method=Clenshaw" in repr(interp)
    # Before any fit, too.
    unfitted = ChebyshevInterpolator()
    unfitted.set_method(False)
    assert repr(unfitted).endswith("method=Direct, not fitted)")


# ---- fit_function ---------------------------------------------------------------


def test_fit_function_samples_the_nodes_in_order():
    calls = []

    def square(t):
        calls.append(t)
        return t * t

    interp = ChebyshevInterpolator(3)
    interp.fit_function(square)
    assert [type(t) for t in calls] == [float] * 3
    assert calls == interp.get_nodes()
    assert calls[0] == pytest.approx(0.8660254) and calls[1] == 0.0 and calls[2] == -calls[0]
    assert interp(0.5) == pytest.approx(0.25)
    np.testing.assert_allclose(interp.get_coefficients(), [0.5, 0.0, 0.5], atol=1e-15)
    assert repr(interp).endswith(", fitted)")


class Callable:
    def __call__(self, t):
        return 2.0 * t


class Holder:
    def method(self, t):
        return t + 1.0


@pytest.mark.parametrize(
    ("func", "expected"),
    [
        (np.sin, np.sin),
        (Callable(), lambda t: 2.0 * t),
        (Holder().method, lambda t: t + 1.0),
        (lambda t: 1, lambda t: 1.0),  # an int result is converted
        (lambda t: np.float32(t), lambda t: float(np.float32(t))),
        (lambda t: NAN, lambda t: NAN),
    ],
    ids=["ufunc", "callable object", "bound method", "int result", "NumPy scalar result", "NaN result"],
)
def test_fit_function_takes_any_callable(func, expected):
    interp = ChebyshevInterpolator(6, -2.0, 2.0)
    interp.fit_function(func)
    reference = ChebyshevInterpolator(6, -2.0, 2.0)
    reference.fit([expected(x) for x in reference.get_nodes()])
    assert same_values(interp.get_coefficients(), reference.get_coefficients())


class Counting:
    def __init__(self, fail_at, error):
        self.calls, self.fail_at, self.error = 0, fail_at, error

    def __call__(self, t):
        self.calls += 1
        if self.calls - 1 == self.fail_at:
            raise self.error
        return t


@pytest.mark.parametrize("already_fitted", [False, True], ids=["new", "fitted"])
@pytest.mark.parametrize(
    ("make_func", "error", "message", "calls"),
    [
        (lambda: Counting(1, ZeroDivisionError("second call")), ZeroDivisionError, "second call", 2),
        (lambda: Counting(0, KeyboardInterrupt("stop")), KeyboardInterrupt, "stop", 1),
        (lambda: Counting(4, RuntimeError("last call")), RuntimeError, "last call", 5),
        (lambda: (lambda t: "1.5"), TypeError, "must be real number, not str", None),
        (lambda: (lambda t: None), TypeError, "must be real number, not NoneType", None),
        (lambda: 3.0, TypeError, "'float' object is not callable", None),
        (lambda: (lambda: 1.0), TypeError, None, None),
        (lambda: (lambda t: 10**400), OverflowError, "int too large to convert to float", None),
    ],
    ids=["raises on call 2", "interrupt", "raises on the last call", "returns str", "returns None",
         "not callable", "takes no argument", "returns a huge int"],
)
def test_fit_function_failures_change_nothing(already_fitted, make_func, error, message, calls):
    interp = fitted(5) if already_fitted else ChebyshevInterpolator(5)
    before = interp.get_coefficients() if already_fitted else None
    func = make_func()
    with pytest.raises(error) as caught:
        interp.fit_function(func)
    if message is not None:
        assert str(caught.value) == message
    if calls is not None:
        assert func.calls == calls
    if already_fitted:
        assert interp.get_coefficients() == before
    else:
        with pytest.raises(ValueError, match="not fitted"):
            interp.get_coefficients()


@pytest.mark.parametrize(
    ("inner", "message"),
    [
        (lambda obj: obj(0.5), "Already mutably borrowed"),
        (lambda obj: obj.get_nodes(), "Already mutably borrowed"),
        (lambda obj: repr(obj), "Already mutably borrowed"),
        (lambda obj: obj.fit([0.0] * 4), "Already borrowed"),
        (lambda obj: obj.set_method(False), "Already borrowed"),
        (lambda obj: obj.fit_function(math.sin), "Already borrowed"),
    ],
    ids=["call", "get_nodes", "repr", "fit", "set_method", "fit_function"],
)
def test_fit_function_holds_the_object_alone(inner, message):
    interp = fitted(4)
    before = (interp.get_coefficients(), repr(interp))
    other = fitted(4)

    def reenter(t):
        other(t)  # other objects are free to use
        return inner(interp)

    with pytest.raises(RuntimeError) as caught:
        interp.fit_function(reenter)
    assert str(caught.value) == message
    assert (interp.get_coefficients(), repr(interp)) == before
    interp.fit_function(math.cos)  # the borrow was given back


def test_failed_fit_changes_nothing():
    interp = fitted(4)
    before = interp.get_coefficients()
    for bad in ([1.0, 2.0], [], "abcd", [1.0, "x", 2.0, 3.0], None):
        with pytest.raises((ValueError, TypeError)):
            interp.fit(bad)
    assert interp.get_coefficients() == before


@pytest.mark.parametrize("n, x_min, x_max", [(16, -1.0, 1.0), (37, 0.1, 9.7)])
def test_c_interface_reports_the_nodes_and_coefficients_python_does(n, x_min, x_max):
    # The extension exports the C functions too: a C caller that samples at
    # tavrel_chebyshev_nodes gets fit_function's coefficients to the bit.
    library = ctypes.CDLL(tavrel.__file__)
    library.tavrel_chebyshev_create.restype = ctypes.c_void_p
    library.tavrel_chebyshev_create.argtypes = [ctypes.c_size_t, ctypes.c_double, ctypes.c_double, ctypes.c_bool]
    library.tavrel_chebyshev_destroy.argtypes = [ctypes.c_void_p]
    library.tavrel_chebyshev_count.restype = ctypes.c_size_t
    library.tavrel_chebyshev_count.argtypes = [ctypes.c_void_p]
    for name in ("tavrel_chebyshev_nodes", "tavrel_chebyshev_coefficients", "tavrel_chebyshev_fit"):
        getattr(library, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    handle = library.tavrel_chebyshev_create(n, x_min, x_max, True)
    try:
        count = library.tavrel_chebyshev_count(handle)
        nodes = (ctypes.c_double * count)()
        assert library.tavrel_chebyshev_nodes(handle, nodes, count) == 0
        interp = ChebyshevInterpolator(n, x_min, x_max)
        assert same_values(list(nodes), interp.get_nodes())
        y = (ctypes.c_double * count)(*[math.sin(x) + x * x / 7 for x in nodes])
        assert library.tavrel_chebyshev_fit(handle, y, count) == 0
        coefficients = (ctypes.c_double * count)()
        assert library.tavrel_chebyshev_coefficients(handle, coefficients, count) == 0
        interp.fit_function(lambda x: math.sin(x) + x * x / 7)
        assert same_values(list(coefficients), interp.get_coefficients())
    finally:
        library.tavrel_chebyshev_destroy(handle)


# ---- derivatives and integrals ------------------------------------------------------


def exact_chebder(coefficients, order, scale):
    """The derivative series in exact rational arithmetic: d_{k-1} = d_{k+1} + 2k c_k
    with d_0 halved, each step times the exact scale."""
    c = [Fraction(v) for v in coefficients]
    for _ in range(order):
        n = len(c)
        d = [Fraction(0)] * (n + 1)
        for k in range(n - 1, 0, -1):
            d[k - 1] = d[k + 1] + 2 * k * c[k]
        d[0] /= 2
        c = [v * scale for v in d[: n - 1]]
    return c


def exact_chebval(coefficients, t):
    t = Fraction(t)
    total, previous, current = Fraction(0), Fraction(1), t  # T_k and T_{k+1}
    for c in coefficients:
        total += c * previous
        previous, current = current, 2 * t * current - previous
    return total


@pytest.mark.parametrize("use_clenshaw", [True, False])
@pytest.mark.parametrize(("n", "x_min", "x_max"), [(5, -1.0, 1.0), (16, 2.0, 5.0), (64, -7.5, 12.25)])
def test_derivatives_match_chebder(use_clenshaw, n, x_min, x_max):
    # Exactly against the stored coefficients' own derivative series (the
    # mapped t taken as the library maps it), and against NumPy's chebder and
    # chebval. Summing a series of n terms rounds to about n ulps of the sum
    # of its |coefficients|: 8 n eps of that is the bound.
    rng = np.random.default_rng(n)
    interp = ChebyshevInterpolator(n, x_min, x_max, use_clenshaw)
    interp.fit(list(rng.standard_normal(n)))
    c = interp.get_coefficients()
    q = np.concatenate([rng.uniform(x_min, x_max, 60), [x_min, x_max]])
    t = (2.0 * (q - x_min)) / (x_max - x_min) - 1.0
    scale = Fraction(2.0 / (x_max - x_min))
    for order in (1, 2, 3):
        ours = interp.derivative(q, order)
        exact = exact_chebder(c, order, scale)
        bound = 8 * n * np.finfo(float).eps * float(sum(abs(v) for v in exact))
        for value, ti in zip(ours[:8], t[:8]):
            assert abs(value - float(exact_chebval(exact, ti))) <= bound, order
        peer = npcheb.chebval(t, npcheb.chebder(np.array(c), order, scl=2.0 / (x_max - x_min)))
        assert np.max(np.abs(ours - peer)) <= bound, order
    for order in (n, n + 1, 10**9):
        assert interp.derivative(q, order).tolist() == [0.0] * len(q)


@pytest.mark.parametrize(("n", "x_min", "x_max"), [(1, 0.0, 1.0), (7, -1.0, 1.0), (16, 2.0, 5.0), (64, -7.5, 12.25)])
def test_integrals_match_chebint(n, x_min, x_max):
    # chebint's antiderivative with its constant at x_min; the two differ by
    # the rounding of two series of n + 1 terms, F(t_b) - F(t_a).
    rng = np.random.default_rng(n)
    interp = ChebyshevInterpolator(n, x_min, x_max)
    interp.fit(list(rng.standard_normal(n)))
    c = np.array(interp.get_coefficients())
    b = np.sort(rng.uniform(x_min, x_max, 50))
    t = (2.0 * (b - x_min)) / (x_max - x_min) - 1.0
    antiderivative = npcheb.chebint(c, lbnd=-1.0, scl=(x_max - x_min) / 2.0)
    peer = npcheb.chebval(t, antiderivative)
    bound = 8 * (n + 1) * np.finfo(float).eps * np.sum(np.abs(c)) * (x_max - x_min)
    assert np.max(np.abs(interp.integral(x_min, b) - peer)) <= bound
    assert interp.integral(x_max, x_min) == -interp.integral(x_min, x_max)


def test_derivatives_and_integrals_refuse_outside_the_interval():
    interp = fitted(6, 0.0, 4.0)
    for call in (lambda: interp.derivative(4.5), lambda: interp.derivative([1.0, 4.5], 2),
                 lambda: interp.integral(1.0, 4.5), lambda: interp.integral(4.5, [1.0]),
                 lambda: interp.derivative(4.5, 10**9)):
        with pytest.raises(ValueError, match=re.escape(range_message(4.5, 0.0, 4.0))):
            call()
    with pytest.raises(ValueError, match="integration limits must be finite"):
        interp.integral(0.0, INF)
    assert math.isnan(interp.derivative(NAN))
