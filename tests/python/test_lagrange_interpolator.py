"""LagrangeInterpolator through the Python interface."""

import inspect
import math
import re
from fractions import Fraction

import numpy as np
import pytest
from scipy.interpolate import BarycentricInterpolator

from support import BAD_INPUT, EPS, NOT_FITTED, bits, check_failure_changes_nothing, check_unfitted_failure_changes_nothing
from tavrel import LagrangeInterpolator

NEW_Y_LENGTH = "New y must have the same length as x"


@pytest.fixture
def parabola():
    """Through (0, 1), (1, 3), (2, 7): the parabola 1 + x + x^2."""
    interp = LagrangeInterpolator()
    interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    return interp


def chebyshev_points(n):
    """Second-kind Chebyshev points on [-1, 1], well conditioned for any n."""
    return np.cos(np.pi * np.arange(n) / (n - 1)) if n > 1 else np.array([0.0])


# ---- the class ----------------------------------------------------------------


class TestClass:
    def test_constructor_takes_no_arguments(self):
        with pytest.raises(TypeError, match=r"^LagrangeInterpolator\(\) takes no arguments$"):
            LagrangeInterpolator(1)

    @pytest.mark.parametrize("name", ["x_values", "y_values", "weights", "weighted_y", "fitted", "anything"])
    def test_no_data_attributes(self, parabola, name):
        with pytest.raises(AttributeError):
            getattr(parabola, name)
        with pytest.raises(AttributeError):
            setattr(parabola, name, 1)
        assert not hasattr(parabola, "__dict__")

    @pytest.mark.parametrize(
        "member, signature",
        [
            (None, "()"),
            ("fit", "(self, /, x, y)"),
            ("update_y", "(self, /, y)"),
            ("add_point", "(self, /, x_new, y_new)"),
            ("derivative", "(self, /, x, order=1)"),
            ("integral", "(self, /, a, b)"),
        ],
    )
    def test_signatures_and_empty_docs(self, member, signature):
        target = LagrangeInterpolator if member is None else getattr(LagrangeInterpolator, member)
        assert str(inspect.signature(target)) == signature
        # Nothing but the signature line: no text is left once it is read.
        assert not target.__doc__

    def test_no_coefficient_or_weight_accessor(self):
        public = {name for name in dir(LagrangeInterpolator) if not name.startswith("_")}
        assert public == {"fit", "update_y", "add_point", "derivative", "integral"}


class TestRepr:
    def test_not_fitted(self):
        assert repr(LagrangeInterpolator()) == "LagrangeInterpolator(barycentric, not fitted)"
        assert str(LagrangeInterpolator()) == "LagrangeInterpolator(barycentric, not fitted)"

    @pytest.mark.parametrize("n", [1, 3, 12])
    def test_fitted(self, n):
        interp = LagrangeInterpolator()
        interp.fit(list(range(n)), [0.0] * n)
        assert repr(interp) == f"LagrangeInterpolator(barycentric, fitted with {n} points)"

    def test_counts_added_points(self, parabola):
        parabola.add_point(3, 13)
        assert repr(parabola) == "LagrangeInterpolator(barycentric, fitted with 4 points)"


# ---- behaviour ------------------------------------------------------------------


class TestBehaviour:
    def test_worked_example(self, parabola):
        assert [parabola(v) for v in (0.0, 1.0, 2.0)] == [1.0, 3.0, 7.0]
        assert parabola(0.5) == pytest.approx(1.75, abs=4 * EPS)
        assert parabola(3.0) == pytest.approx(13.0, abs=32 * EPS)  # extrapolated, no range check
        assert type(parabola(1)) is float
        assert parabola([0.0, 2.0]) == [1.0, 7.0]
        assert parabola(np.array([1.0, 0.0])).tolist() == [3.0, 1.0]

    def test_points_keep_their_order(self):
        # Nothing is sorted: each node answers with its own value, and the
        # polynomial is the one through the points in any order.
        interp = LagrangeInterpolator()
        interp.fit([2.0, 0.0, 1.0], [7.0, 1.0, 3.0])
        assert interp([2.0, 0.0, 1.0]) == [7.0, 1.0, 3.0]
        assert interp(0.5) == pytest.approx(1.75, abs=4 * EPS)

    @pytest.mark.parametrize(
        "x, y, message",
        [
            ([0.0, 1.0, 2.0], [1.0, 2.0], "x and y must have the same length (3 vs 2)"),
            ([], [1.0], "x and y must have the same length (0 vs 1)"),
            ([], [], "x and y cannot be empty"),
            ([0.0, 1.0, 1.0, 2.0], [1.0, 2.0, 3.0, 4.0], "x values must be distinct"),
            ([-0.0, 1.0, 0.0], [1.0, 2.0, 3.0], "x values must be distinct"),
        ],
    )
    def test_fit_failures(self, x, y, message):
        with pytest.raises(ValueError, match=rf"^{re.escape(message)}$"):
            LagrangeInterpolator().fit(x, y)

    def test_non_finite_data_are_accepted(self):
        interp = LagrangeInterpolator()
        interp.fit([0.0, math.nan, math.inf, 1.0], [1.0, 2.0, 3.0, math.nan])
        assert interp(0.0) == 1.0
        assert math.isnan(interp(0.5))
        assert math.isnan(interp(math.nan))

    def test_update_y(self, parabola):
        before = parabola(np.array([0.5, 3.0, -1.25]))
        parabola.update_y([2, 6, 14])
        # Doubling every value doubles every step of the formula exactly.
        assert parabola(np.array([0.5, 3.0, -1.25])).tolist() == (2 * before).tolist()
        assert parabola(1.0) == 6.0

    def test_add_point(self, parabola):
        parabola.add_point(3, 13)  # on the parabola: still 1 + x + x^2
        assert parabola(3.0) == 13.0
        assert parabola(4.0) == pytest.approx(21.0, abs=64 * EPS)
        with pytest.raises(ValueError, match=r"^x_new 3 already exists$"):
            parabola.add_point(3, 0)

    @pytest.mark.parametrize(
        "x_new, message",
        [
            (1e-17, "x_new 0.00000000000000001 already exists"),
            (1.0, "x_new 1 already exists"),
            (True, "x_new 1 already exists"),
            (-0.0, "x_new -0 already exists"),
            (2e-16, "x_new 0.0000000000000002 already exists"),
        ],
    )
    def test_add_point_duplicates(self, x_new, message):
        interp = LagrangeInterpolator()
        interp.fit([0.0, 1.0], [0.0, 1.0])
        with pytest.raises(ValueError, match=rf"^{re.escape(message)}$"):
            interp.add_point(x_new, 5.0)
        assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 2 points)"

    def test_add_point_exactly_two_to_the_minus_52_away(self):
        interp = LagrangeInterpolator()
        interp.fit([0.0, 1.0], [0.0, 1.0])
        interp.add_point(1.0 + 2.0**-52, 0.0)  # the duplicate test is strict
        assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"

    @pytest.mark.parametrize(
        "call",
        [lambda i: i.update_y([1.0]), lambda i: i.add_point(1.0, 2.0), lambda i: i(0.5), lambda i: i([])],
        ids=["update_y", "add_point", "call", "call-empty-list"],
    )
    def test_not_fitted(self, call):
        with pytest.raises(ValueError, match=rf"^{re.escape(NOT_FITTED)}$"):
            call(LagrangeInterpolator())

    def test_fit_replaces_added_points(self, parabola):
        parabola.add_point(5.0, 0.0)
        parabola.fit([0.0, 1.0], [2.0, 2.0])
        assert repr(parabola) == "LagrangeInterpolator(barycentric, fitted with 2 points)"
        assert parabola(5.0) == 2.0


# ---- failures leave the object as it was ------------------------------------------


class ZeroDivision:
    def __float__(self):
        return 1 / 0


FAILING_CALLS = [
    pytest.param(lambda i: i.fit([0.0, 1.0, 2.0], [1.0, 2.0]), ValueError,
                 r"x and y must have the same length \(3 vs 2\)", id="fit-lengths"),
    pytest.param(lambda i: i.fit([], []), ValueError, "x and y cannot be empty", id="fit-empty"),
    pytest.param(lambda i: i.fit("ab", [1.0, 2.0]), TypeError, "argument 'x': .*", id="fit-str"),
    pytest.param(lambda i: i.fit([5.0, 6.0], [1.0, "a"]), TypeError, "argument 'y': .*", id="fit-y-item"),
    pytest.param(lambda i: i.fit([5.0, ZeroDivision()], [1.0, 2.0]), ZeroDivisionError, ".*",
                 id="fit-raising-item"),
    pytest.param(lambda i: i.fit([1.0]), TypeError,
                 re.escape("LagrangeInterpolator.fit() missing 1 required positional argument: 'y'"),
                 id="fit-arguments"),
    pytest.param(lambda i: i.update_y([1.0, 2.0]), ValueError, NEW_Y_LENGTH, id="update_y-short"),
    pytest.param(lambda i: i.update_y([1.0, 2.0, 3.0, 4.0]), ValueError, NEW_Y_LENGTH, id="update_y-long"),
    pytest.param(lambda i: i.update_y("abc"), TypeError, "argument 'y': .*", id="update_y-str"),
    pytest.param(lambda i: i.add_point(1.0, 7.0), ValueError, "x_new 1 already exists", id="add_point-duplicate"),
    pytest.param(lambda i: i.add_point(2.0 + 2.0**-52, 7.0), ValueError, "x_new 2 already exists",
                 id="add_point-rounds-to-a-node"),
    pytest.param(lambda i: i.add_point("a", 7.0), TypeError, "argument 'x_new': .*", id="add_point-x_new"),
    pytest.param(lambda i: i.add_point(0.5, None), TypeError, "argument 'y_new': .*", id="add_point-y_new"),
    pytest.param(lambda i: i.add_point(x=0.5, y_new=1.0), TypeError,
                 re.escape("LagrangeInterpolator.add_point() got an unexpected keyword argument 'x'"),
                 id="add_point-keyword"),
    pytest.param(lambda i: i(np.linspace(0.0, 1.0, 4)[::2]), TypeError, "The given array is not contiguous",
                 id="call-strided"),
    pytest.param(lambda i: i("abc"), ValueError, re.escape(BAD_INPUT), id="call-str"),
]


class TestFailuresChangeNothing:
    @pytest.mark.parametrize("call, error, message", FAILING_CALLS)
    def test_fitted(self, parabola, observe, call, error, message):
        check_failure_changes_nothing(parabola, observe, call, error, message)

    @pytest.mark.parametrize("call, error, message", FAILING_CALLS)
    def test_unfitted(self, observe, call, error, message):
        check_unfitted_failure_changes_nothing(LagrangeInterpolator(), observe, call, error, message)


class TestBorrowing:
    @pytest.mark.parametrize(
        "edit",
        [lambda i: i.update_y([0.0, 0.0, 0.0]), lambda i: i.add_point(9.0, 0.0), lambda i: i.fit([0.0], [0.0])],
        ids=["update_y", "add_point", "fit"],
    )
    def test_edit_during_a_call_is_refused(self, parabola, observe, edit):
        refusals = []

        class EditsWhileConverted:
            def __float__(self):
                try:
                    edit(parabola)
                except RuntimeError as error:
                    refusals.append(str(error))
                return 0.0

        before = observe(parabola)
        assert parabola([EditsWhileConverted(), 2.0]) == [1.0, 7.0]
        assert refusals == ["Already borrowed"]
        assert observe(parabola) == before

    def test_call_during_an_edit_is_refused(self, parabola, observe):
        class CallsWhileConverted:
            def __float__(self):
                return parabola(0.5)

        before = observe(parabola)
        with pytest.raises(RuntimeError, match=r"^Already mutably borrowed$"):
            parabola.add_point(CallsWhileConverted(), 1.0)
        assert observe(parabola) == before


# ---- batches equal scalars, bit for bit -------------------------------------------------


@pytest.mark.parametrize("n", [1, 2, 3, 5, 8, 13, 20, 33, 64, 100])
@pytest.mark.parametrize("m", [1, 3, 4, 7, 8, 9, 17, 100])
def test_batch_equals_scalar(n, m):
    # Random queries with nodes mixed in, so that some lanes of a block hit a
    # node and others do not, plus the non-finite values.
    rng = np.random.default_rng(1000 * n + m)
    x = rng.permutation(chebyshev_points(n)) * 3.0 + 0.5
    y = rng.normal(size=n)
    interp = LagrangeInterpolator()
    interp.fit(x, y)
    queries = rng.uniform(-3.0, 4.0, m)
    on_nodes = rng.random(m) < 0.3
    queries[on_nodes] = rng.choice(x, on_nodes.sum())
    if m > 4:
        queries[:3] = [math.nan, math.inf, -math.inf]
        on_nodes[:3] = False
    scalars = bits(interp(float(q)) for q in queries)
    batch = interp(queries)
    assert bits(batch) == scalars
    assert bits(interp(list(queries))) == scalars
    for i in np.flatnonzero(on_nodes):
        assert batch[i] == y[np.flatnonzero(x == queries[i])[0]]


# ---- add_point agrees with a fresh fit ------------------------------------------------------


@pytest.mark.parametrize("seed", range(8))
def test_add_point_agrees_with_a_fresh_fit(seed):
    # Chebyshev points in random order: some fitted, the rest added one by
    # one; the enlarged set is the well-conditioned set a fresh fit sees.
    rng = np.random.default_rng(seed)
    n = int(rng.integers(6, 21))
    x = rng.permutation(chebyshev_points(n))
    y = rng.normal(size=n)
    first = int(rng.integers(1, n))
    interp = LagrangeInterpolator()
    interp.fit(x[:first], y[:first])
    for x_new, y_new in zip(x[first:], y[first:]):
        interp.add_point(x_new, y_new)
    fresh = LagrangeInterpolator()
    fresh.fit(x, y)
    queries = np.concatenate([rng.uniform(-1.0, 1.0, 200), x])
    got, want = interp(queries), fresh(queries)
    # A few ulps of the data's scale (the Lebesgue constant of these points
    # stays below 3 for n <= 20).
    np.testing.assert_allclose(got, want, rtol=0, atol=64 * EPS * np.max(np.abs(y)))
    assert bits(got[-n:]) == bits(y)  # the nodes exactly, in either state


# ---- agreement with SciPy --------------------------------------------------------------------


@pytest.mark.parametrize("n", [2, 3, 5, 10, 16, 20])
@pytest.mark.parametrize("kind", ["chebyshev", "chebyshev-first-kind"])
def test_against_scipy_barycentric(n, kind):
    rng = np.random.default_rng(n * 7 + len(kind))
    if kind == "chebyshev":
        x = chebyshev_points(n)
    else:
        x = np.cos(np.pi * (np.arange(n) + 0.5) / n)
    x = rng.permutation(x) * 2.5 - 1.0
    y = rng.normal(size=n) * 10.0 ** rng.integers(-3, 4)
    interp = LagrangeInterpolator()
    interp.fit(x, y)
    peer = BarycentricInterpolator(x, y)
    queries = np.concatenate([rng.uniform(-3.5, 1.5, 500), x])
    ours = interp(queries)
    theirs = peer(queries)
    # Inside the nodes both are within a few ulps of the exact polynomial;
    # outside it grows like the distance to the nodes to the power n - 1,
    # and so do the roundings.
    scale = np.max(np.abs(y)) * np.maximum(1.0, (np.abs(queries + 1.0) / 1.25) ** max(n - 1, 0))
    worst = np.max(np.abs(ours - theirs) / scale) / EPS
    assert worst <= 32, f"{worst:.3g} ulps of the scale"
    np.testing.assert_array_equal(ours[-n:], y)


# ---- at every scale -------------------------------------------------------------------------


def chebyshev_first_kind(a, b, n):
    return 0.5 * (a + b) + 0.5 * (b - a) * np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))


@pytest.mark.parametrize(
    "a, b, n",
    [
        (1.7e9, 1.7e9 + 86400.0, 72),  # a day of epoch seconds: plain weights underflow
        (1.7e9, 1.7e9 + 86400.0, 400),
        (0.0, 1e6, 58),
        (-100.0, 100.0, 178),  # plain weights subnormal
        (-100.0, 100.0, 182),  # plain weights underflow to zero
        (-1.0, 1.0, 1000),  # plain weights near 2^988
        (1.0, 1.0 + 1e-6, 300),  # narrow and far from zero
        (-1e9, 1e9, 1000),
        (5e8, 1.5e9, 1000),
        (1e-6, 2e-6, 1000),
        (3.0, 3.0 + 1e-6, 64),
    ],
)
def test_chebyshev_nodes_at_every_scale_agree_with_scipy(a, b, n):
    # SciPy scales its weights by the capacity of the interval and stays
    # within a few ulps of cos on these; so must we, after one fit.
    x = np.random.default_rng(n).permutation(chebyshev_first_kind(a, b, n))
    y = np.cos((x - a) * (2 * np.pi / (b - a)))
    interp = LagrangeInterpolator()
    interp.fit(x, y)
    queries = np.concatenate([np.linspace(a, b, 301), x[:20]])
    ours = interp(queries)
    assert np.all(np.isfinite(ours))
    np.testing.assert_allclose(ours, BarycentricInterpolator(x, y)(queries), rtol=0, atol=64 * EPS)
    assert bits(ours[-20:]) == bits(y[:20])


@pytest.mark.parametrize(
    "x, y, query, expected",
    [
        ([0.0, 1e108, 2e108], [0.0, 1.0, 4.0], 1.5e108, 2.25),  # weighted sums underflowed: -inf
        ([0.0, 1e-104, 2e-104], [0.0, 1.0, 4.0], 1.5e-104, 2.25),  # weights overflowed: NaN
        ([0.0, 1.0, math.inf], [1.0, 2.0, 3.0], math.inf, 3.0),  # a node gives its y
        # The infinite node's factor cancels: the line through the finite ones.
        ([0.0, 1.0, math.inf], [1.0, 2.0, 3.0], 0.5, 1.5),
        ([-math.inf, 0.0, 2.0, math.inf], [1.0, 2.0, 3.0, 4.0], 1.0, 2.5),
    ],
)
def test_cases_beyond_the_plain_weights(x, y, query, expected):
    interp = LagrangeInterpolator()
    interp.fit(x, y)
    assert interp(query) == pytest.approx(expected, rel=4 * EPS)
    assert interp([query]) == [interp(query)]


def exact_lagrange(x, y, t):
    """The interpolating polynomial at t in rational arithmetic."""
    x, y, t = [Fraction(v) for v in x], [Fraction(v) for v in y], Fraction(t)
    total = Fraction(0)
    for k, (xk, yk) in enumerate(zip(x, y)):
        term = yk
        for j, xj in enumerate(x):
            if j != k:
                term *= (t - xj) / (xk - xj)
        total += term
    return total


def test_scaling_x_changes_nothing_but_the_scale():
    # Scaling x by 2^e is exact, and so is every step of the weights and the
    # formula as long as nothing leaves the normal range: the same bits at
    # every scale. Scaling by 10^e rounds x: the exact polynomial through
    # the rounded points is then the reference.
    rng = np.random.default_rng(5)
    x = np.sort(rng.uniform(-1.0, 1.0, 9)) + 0.25
    y = rng.normal(size=9)
    t = rng.uniform(-1.0, 1.0, 8) + 0.25
    plain = LagrangeInterpolator()
    plain.fit(x, y)
    expected = plain(t)
    for e in range(-498, 499, 17):  # 2^-498 is about 1e-150
        interp = LagrangeInterpolator()
        interp.fit(np.ldexp(x, e), y)
        assert bits(interp(np.ldexp(t, e))) == bits(expected), e
    for e in range(-150, 151, 25):
        scale = 10.0**e
        xs, ts = x * scale, t * scale
        interp = LagrangeInterpolator()
        interp.fit(xs, y)
        got = interp(ts)
        for g, q in zip(got, ts):
            assert g == pytest.approx(float(exact_lagrange(xs, y, q)), rel=1e-12, abs=1e-12), e


def test_add_point_after_scaling():
    # Fitted where the plain weights underflow, then grown one point at a
    # time: the same polynomial as a fresh fit of all the points.
    a, b = 1.7e9, 1.7e9 + 86400.0
    x = np.random.default_rng(3).permutation(chebyshev_first_kind(a, b, 90))
    y = np.cos((x - a) * (2 * np.pi / (b - a)))
    interp = LagrangeInterpolator()
    interp.fit(x[:70], y[:70])
    for x_new, y_new in zip(x[70:], y[70:]):
        interp.add_point(x_new, y_new)
    queries = np.linspace(a, b, 201)
    fresh = LagrangeInterpolator()
    fresh.fit(x, y)
    np.testing.assert_allclose(interp(queries), fresh(queries), rtol=0, atol=64 * EPS)
    np.testing.assert_allclose(interp(queries), np.cos((queries - a) * (2 * np.pi / (b - a))), rtol=0, atol=1e-9)


@pytest.mark.parametrize(
    "x, x_new, message",
    [
        ([0.0, 2e-16], 1e-16, None),  # far apart at the data's scale
        # One ulp from a node: 2^-105, below 2^-52 times the data's 2e-16.
        ([0.0, 2e-16], 2.0000000000000002e-16, "x_new 0.00000000000000020000000000000002 already exists"),
        ([0.0, 1.0], 1e-17, "x_new 0.00000000000000001 already exists"),  # order one: as before
        ([1e6, 2e6], 1e6 + 2**-33, None),  # 2^-52 absolute above order one, as before
    ],
)
def test_add_point_duplicate_distance_follows_the_data(x, x_new, message):
    interp = LagrangeInterpolator()
    interp.fit(x, [1.0, 2.0])
    if message is None:
        interp.add_point(x_new, 3.0)
        assert interp(x_new) == 3.0
    else:
        with pytest.raises(ValueError, match=rf"^{re.escape(message)}$"):
            interp.add_point(x_new, 3.0)


def test_weights_beyond_any_scale_are_refused():
    # Equally spaced points: the weights span about 2^n, more than double
    # precision holds for 2000 points whatever the common scale.
    interp = LagrangeInterpolator()
    with pytest.raises(ValueError, match="^x values too unevenly spaced"):
        interp.fit(np.arange(2000.0), np.zeros(2000))
    assert repr(interp) == "LagrangeInterpolator(barycentric, not fitted)"


# ---- derivatives and integrals --------------------------------------------------


def exact_power_coefficients(x, y):
    """The interpolating polynomial's coefficients in ascending powers, in exact
    rational arithmetic over the doubles as given (Newton's divided differences)."""
    xs = [Fraction(v) for v in x]
    table = [Fraction(v) for v in y]
    newton = [table[0]]
    for level in range(1, len(xs)):
        table = [(table[i + 1] - table[i]) / (xs[i + level] - xs[i]) for i in range(len(table) - 1)]
        newton.append(table[0])
    coefficients = [Fraction(0)] * len(xs)
    for k in reversed(range(len(xs))):
        # coefficients <- coefficients * (t - x_k) + newton_k
        shifted = [Fraction(0)] + coefficients[:-1]
        coefficients = [s - xs[k] * c for s, c in zip(shifted, coefficients)]
        coefficients[0] += newton[k]
    return coefficients


def exact_derivative(coefficients, t, order):
    t = Fraction(t)
    return sum(c * math.perm(j, order) * t ** (j - order) for j, c in enumerate(coefficients) if j >= order)


def exact_integral(coefficients, a, b):
    a, b = Fraction(a), Fraction(b)
    return sum(c * (b ** (j + 1) - a ** (j + 1)) / (j + 1) for j, c in enumerate(coefficients))


@pytest.mark.parametrize("seed", range(6))
def test_derivatives_and_integrals_match_exact_rational_arithmetic(seed):
    # Small sets of well separated nodes (Lebesgue constants of a few units),
    # so the exact answers are well conditioned and every order holds to
    # 1e-12 of the largest |term| c_j j!/(j - k)! t^(j - k) of the exact sum.
    rng = np.random.default_rng(seed)
    n = int(rng.integers(2, 8))
    x = list(np.sort(rng.uniform(-1, 1, n)) + np.arange(n) * 0.5)
    y = list(rng.standard_normal(n))
    rng.shuffle(x)
    interp = LagrangeInterpolator()
    interp.fit(x, y)
    c = exact_power_coefficients(x, y)
    queries = [*x, *rng.uniform(min(x) - 0.5, max(x) + 0.5, 8)]
    for order in range(1, n + 1):
        for t in queries:
            exact = exact_derivative(c, t, order)
            scale = max([abs(float(exact_derivative([cj if j == i else 0 for j, cj in enumerate(c)], t, order)))
                         for i in range(n)] + [1e-300])
            assert abs(interp.derivative(t, order) - float(exact)) <= 1e-12 * scale, (order, t)
    for a, b in [(x[0], x[-1]), (min(x) - 0.5, max(x) + 0.5), (0.1, 0.1 + 1e-3)]:
        exact = exact_integral(c, a, b)
        scale = sum(abs(float(exact_integral([cj if j == i else 0 for j, cj in enumerate(c)], a, b)))
                    for i in range(n))
        assert abs(interp.integral(a, b) - float(exact)) <= 1e-13 * scale


@pytest.mark.parametrize("seed", range(5))
def test_derivatives_match_scipy_barycentric(seed):
    # Scaled and shifted Chebyshev points, n = 20, in a shuffled order: each
    # order applies the differentiation matrix once more (norm about n^2),
    # and the two libraries round differently; 1e-11 of the largest |p^(k)|
    # over the queries is about 50 times the worst seen over many draws.
    rng = np.random.default_rng(seed)
    n = 20
    x = chebyshev_points(n) * rng.uniform(0.5, 3.0) + rng.uniform(-5.0, 5.0)
    y = rng.standard_normal(n)
    order_of = rng.permutation(n)
    x, y = x[order_of], y[order_of]
    interp = LagrangeInterpolator()
    interp.fit(list(x), list(y))
    peer = BarycentricInterpolator(x, y)
    q = np.concatenate([rng.uniform(x.min(), x.max(), 300), x])
    for order in (1, 2, 3, 5):
        reference = peer.derivative(q, order)
        ours = interp.derivative(q, order)
        assert np.max(np.abs(ours - reference)) <= 1e-11 * np.max(np.abs(reference)), order


def test_derivative_rules(parabola):
    # A node gives its derivative value from the differentiation matrix; the
    # polynomial extrapolates; orders from n on give 0, also for 10**9.
    assert parabola.derivative(1.0) == pytest.approx(3.0, rel=4 * EPS)
    assert parabola.derivative(-3.0) == pytest.approx(-5.0, rel=8 * EPS)
    assert parabola.derivative([0.5, 2.0], 2) == pytest.approx([2.0, 2.0], rel=8 * EPS)
    for order in (3, 50, 10**9):
        assert parabola.derivative(np.array([0.5, 1.0, 9.0]), order).tolist() == [0.0, 0.0, 0.0]
    assert math.isnan(parabola.derivative(math.nan, 3))
    assert parabola.integral(0.0, 3.0) == pytest.approx(16.5, rel=4 * EPS)
