"""QuadraticInterpolator through the Python interface: its texts, its fit
checks, the parabola each query takes, and data at any offset and scale."""

import bisect
import functools
import inspect
import math
import random
from fractions import Fraction

import numpy as np
import pytest
import scipy.interpolate

from support import EPS, bits, check_doc_examples_run, fit_new
from tavrel import QuadraticInterpolator

TOO_FEW = "Quadratic interpolation requires at least 3 data points"
NOT_INCREASING = "x values must be strictly increasing"
fitted = functools.partial(fit_new, QuadraticInterpolator)


def exact_value(x, y, t):
    """The exact parabola that serves t: the triplet centred on the left knot
    of t's interval (x[k] <= t < x[k+1], clamped to the end intervals), the
    first triplet for the first interval; Lagrange form in exact arithmetic."""
    n = len(x)
    k = min(max(bisect.bisect_right(x, t) - 1, 0), n - 2)
    s = 0 if k == 0 else k - 1
    xs = [Fraction(v) for v in x[s : s + 3]]
    ys = [Fraction(v) for v in y[s : s + 3]]
    t = Fraction(t)
    total = Fraction(0)
    for i in range(3):
        term = ys[i]
        for j in range(3):
            if j != i:
                term *= (t - xs[j]) / (xs[i] - xs[j])
        total += term
    return total


# ---- texts --------------------------------------------------------------------


class TestTexts:
    def test_constructor_takes_no_arguments(self):
        with pytest.raises(TypeError, match=r"^QuadraticInterpolator\(\) takes no arguments$"):
            QuadraticInterpolator(1)

    def test_signatures(self):
        assert str(inspect.signature(QuadraticInterpolator)) == "()"
        assert str(inspect.signature(QuadraticInterpolator.fit)) == "(self, /, x, y)"

    def test_class_doc(self):
        lines = QuadraticInterpolator.__doc__.splitlines()
        assert lines[:4] == [
            "Piecewise Quadratic Interpolator",
            "",
            "A stateful interpolator that performs piecewise quadratic interpolation",
            "using overlapping triplets of data points.",
        ]
        assert lines[4] == "" and lines[7] == ""
        assert "pre-computed at fit time" in lines[5] and "cache-friendly" in lines[6]
        assert lines[8:] == [
            "# Attributes",
            "",
            "* `x_values` - Stored x coordinates of data points",
            "* `coefficients` - Pre-computed (a, b, c) per segment, flat layout [a0,b0,c0, a1,b1,c1, ...]",
            "* `fitted` - Whether the interpolator has been fitted",
        ]

    def test_fit_doc(self):
        assert QuadraticInterpolator.fit.__doc__.splitlines() == [
            "Fit the interpolator with data points",
            "",
            "Pre-computes quadratic coefficients for all segments at fit time,",
            "enabling O(log n) evaluation via binary search + direct lookup.",
            "",
            "Parameters",
            "----------",
            "x : list of float",
            "    X coordinates of data points (must be strictly increasing)",
            "y : list of float",
            "    Y coordinates of data points",
            "",
            "Raises",
            "------",
            "ValueError",
            "    If x and y have different lengths",
            "    If fewer than 3 data points are provided",
            "    If x values are not strictly increasing",
        ]

    @pytest.mark.parametrize(
        "x, expected",
        [
            ([0.0, 1.0, 2.5], "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 2.50])"),
            ([-0.125, 0.0, 1.0, 0.375e3], "QuadraticInterpolator(fitted with 4 points, x range: [-0.12, 375.00])"),
            ([1.7e9, 1.7e9 + 60, 1.7e9 + 120], "QuadraticInterpolator(fitted with 3 points, x range: "
             "[1700000000.00, 1700000120.00])"),
        ],
    )
    def test_repr(self, x, expected):
        assert repr(QuadraticInterpolator()) == "QuadraticInterpolator(not fitted)"
        assert repr(fitted(x, [0.0] * len(x))) == expected


# ---- fit --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([0.0, 1.0, 2.0], [0.0, 1.0], "x and y must have the same length (3 vs 2)"),
        ([], [], TOO_FEW),
        ([0.0, 1.0], [0.0, 1.0], TOO_FEW),
        ([0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0], NOT_INCREASING),
        ([2.0, 1.0, 0.0], [0.0, 1.0, 2.0], NOT_INCREASING),
        ([0.0, math.nan, 2.0], [0.0, 1.0, 2.0], "x values must not be NaN"),
    ],
)
def test_fit_failures_change_nothing(x, y, message):
    interp = fitted([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    with pytest.raises(ValueError) as caught:
        interp.fit(x, y)
    assert str(caught.value) == message
    assert interp(1.5) == 2.25
    assert repr(interp) == "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 2.00])"


def test_unfitted_calls_fail():
    interp = QuadraticInterpolator()
    for query in (0.5, [], np.array([0.5])):
        with pytest.raises(ValueError, match=r"^Interpolator not fitted\. Call fit\(x, y\) first\.$"):
            interp(query)


# ---- values --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "x, y, queries, expected",
    [
        # y = x^2 is its own parabola, inside and beyond the data.
        ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0], [1.5, 3.0, -1.0], [2.25, 9.0, 1.0]),
        # Segment 0 is 2x - x^2 (below x2), segment 1 is x^2 - 4x + 4.
        ([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0], [0.5, 1.5, 2.5, 3.5, -0.5], [0.75, 0.75, 0.25, 2.25, -1.25]),
        # Offsets and spacings where a parabola in the global x misses: the
        # middle of the second interval of y = k^2 at x = offset + k h.
        ([1e6, 1e6 + 1, 1e6 + 2], [0.0, 1.0, 4.0], [1e6 + 1.5], [2.25]),
        # The determinant is 2e-15: still a parabola, the last knot exact.
        ([0.0, 1e-5, 2e-5], [0.0, 1e-10, 4e-10], [2e-5], [4e-10]),
    ],
)
def test_hand_values(x, y, queries, expected):
    interp = fitted(x, y)
    assert [interp(q) for q in queries] == expected
    assert interp(queries[::-1]) == expected[::-1]
    assert interp(np.array(queries)).tolist() == expected


GRIDS = [
    pytest.param(1.7e9, 60.0, id="timestamps"),
    pytest.param(1.7e9, 1e-3, id="timestamps, millisecond spacing"),
    pytest.param(7.4e5, 1 / 24, id="date numbers, hourly"),
    pytest.param(1e4, 0.01, id="1e4 + 0.01 k"),
    pytest.param(0.0, 1e-6, id="spacing 1e-6"),
    pytest.param(5.0, 1e-6, id="spacing 1e-6 at 5"),
    pytest.param(-3e12, 1e3, id="large negative offset"),
]


@pytest.mark.parametrize("offset, spacing", GRIDS)
@pytest.mark.parametrize("jitter", [0.0, 0.3], ids=["even", "uneven"])
def test_any_offset_and_scale(offset, spacing, jitter):
    rng = random.Random(21)
    n = 30
    steps = [1.0 + jitter * rng.uniform(-1.0, 1.0) for _ in range(n)]
    x = [offset + spacing * sum(steps[:k]) for k in range(n)]
    y = [rng.uniform(-50.0, 50.0) + 200.0 for _ in range(n)]
    interp = fitted(x, y)
    # Every knot comes back exactly, alone and in batches of any order.
    assert [interp(v) for v in x] == y
    assert interp(np.array(x)).tolist() == y
    assert interp(x[::-1]) == y[::-1]
    # Midpoints and points outside meet the exact parabola of their triplet.
    queries = [a + 0.5 * (b - a) for a, b in zip(x, x[1:])] + [x[0] - 2 * spacing, x[-1] + 2 * spacing]
    for t in queries:
        value = interp(t)
        assert abs(Fraction(value) - exact_value(x, y, t)) <= 32 * EPS * 250, t


def test_parabolas_reproduced_at_every_offset():
    # y = (x - offset)^2 sampled where x - offset is exact: every triplet is
    # the same parabola, and the quarter points give it back.
    for offset in (0.0, 1e3, 7.4e5, 1.7e9, 2.0**40):
        x = [offset + k for k in range(8)]
        interp = fitted(x, [float(k * k) for k in range(8)])
        quarters = [offset + k / 4 for k in range(-8, 37)]
        expected = [(k / 4) ** 2 for k in range(-8, 37)]
        assert [interp(t) for t in quarters] == expected
        assert interp(np.array(quarters)).tolist() == expected


def test_batches_equal_single_calls_bit_for_bit():
    rng = random.Random(4)
    for uniform in (True, False):
        x = [0.0]
        for _ in range(199):
            x.append(x[-1] + (0.5 if uniform else rng.uniform(0.01, 2.0)))
        y = [rng.uniform(-10.0, 10.0) for _ in x]
        interp = fitted(x, y)
        queries = [rng.uniform(-20.0, x[-1] + 20.0) for _ in range(3000)] + x + [math.nan, math.inf, -math.inf]
        rng.shuffle(queries)
        singles = bits(interp(q) for q in queries)
        assert bits(interp(queries)) == singles
        assert bits(interp(np.array(queries))) == singles
        ascending = sorted(q for q in queries if not math.isnan(q))
        assert bits(interp(np.array(ascending))) == bits(interp(q) for q in ascending)


# ---- derivatives and integrals --------------------------------------------------------


def exact_piece(x, y, t):
    """The parabola that serves t, as the centre and the exact coefficients
    of a + b u + c u^2, u = t - centre: divided differences in exact
    arithmetic of the triplet centred on the left knot of t's interval."""
    k = min(max(bisect.bisect_right(x, t) - 1, 0), len(x) - 2)
    s = 0 if k == 0 else k - 1
    x0, x1, x2 = (Fraction(v) for v in x[s : s + 3])
    y0, y1, y2 = (Fraction(v) for v in y[s : s + 3])
    left, right = (y1 - y0) / (x1 - x0), (y2 - y1) / (x2 - x1)
    c = (right - left) / (x2 - x0)
    return x1, y1, left + c * (x1 - x0), c


def exact_derivative(x, y, t, order):
    centre, a, b, c = exact_piece(x, y, t)
    u = Fraction(t) - centre
    return [a + (b + c * u) * u, b + 2 * c * u, 2 * c][order] if order < 3 else Fraction(0)


def exact_integral(x, y, a, b):
    """Interval by interval on the parabola each interval takes (the end
    parabolas beyond the data), from the antiderivative in exact arithmetic."""
    if a > b:
        return -exact_integral(x, y, b, a)
    cuts = [Fraction(a)] + [Fraction(v) for v in x[1:-1] if a < v < b] + [Fraction(b)]
    total = Fraction(0)
    for lo, hi in zip(cuts, cuts[1:]):
        centre, p, q, r = exact_piece(x, y, (lo + hi) / 2)
        antiderivative = lambda u: ((r / 3 * u + q / 2) * u + p) * u
        total += antiderivative(hi - centre) - antiderivative(lo - centre)
    return total


def random_data(n, seed):
    """Spacings in [0.5, 1.5] and values in [-1, 1]: slopes stay below 4,
    second derivatives below 16 and areas of the data below n, so 1e-13
    is a few hundred ulps of every quantity compared."""
    rng = random.Random(seed)
    x = [0.0]
    for _ in range(n - 1):
        x.append(x[-1] + rng.uniform(0.5, 1.5))
    return x, [rng.uniform(-1.0, 1.0) for _ in x], rng


class TestDerivativesAndIntegrals:
    @pytest.mark.parametrize("method", ["derivative", "integral"])
    def test_doc_examples_run(self, method):
        check_doc_examples_run(QuadraticInterpolator, method)

    def test_hand_values_at_knots_and_beyond(self):
        # Parabola 0 is 1 - (x - 1)^2 below x = 2, parabola 1 is
        # 2 (x - 2)^2 + (x - 2) from there on, beyond the data too.
        interp = fitted([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 3.0])
        assert interp.derivative([-1.0, 0.0, 1.0, 2.0, 3.0, 4.0]) == [4.0, 2.0, 0.0, 1.0, 5.0, 9.0]
        assert interp.derivative([1.5, 2.0], order=2) == [-2.0, 4.0]
        assert interp.derivative([1.5, 2.0], order=3) == [0.0, 0.0]
        assert interp.derivative(2.5, order=10**9) == 0.0
        assert math.isnan(interp.derivative(math.nan, order=2))
        assert interp.integral(0.0, 3.0) == 2.5
        assert interp.integral(3.0, 0.0) == -2.5

    def test_exact_on_small_random_data(self):
        x, y, rng = random_data(9, seed=18)
        interp = fitted(x, y)
        queries = [rng.uniform(x[0] - 2, x[-1] + 2) for _ in range(200)] + x
        for order in (1, 2, 3):
            for t in queries:
                exact = exact_derivative(x, y, t, order)
                assert abs(Fraction(interp.derivative(t, order)) - exact) <= 1e-13, (t, order)
        for _ in range(200):
            a, b = rng.choice(queries), rng.choice(queries)
            assert abs(Fraction(interp.integral(a, b)) - exact_integral(x, y, a, b)) <= 1e-13, (a, b)

    def test_against_scipy_ppoly_on_random_data(self):
        # The peer: a PPoly over the same intervals, each with the parabola
        # numpy.polyfit passes through the triplet that serves it.
        x, y, _ = random_data(300, seed=19)
        coefficients = []
        for k in range(len(x) - 1):
            s = 0 if k == 0 else k - 1
            coefficients.append(np.polyfit(np.array(x[s : s + 3]) - x[k], y[s : s + 3], 2))
        peer = scipy.interpolate.PPoly(np.array(coefficients).T, np.array(x))
        interp = fitted(x, y)
        rng = np.random.default_rng(20)
        queries = np.sort(np.concatenate([rng.uniform(x[0] - 3, x[-1] + 3, 20000), x]))
        # polyfit's least squares on a triplet is good to about 1e-14 here.
        for order in (1, 2):
            np.testing.assert_allclose(interp.derivative(queries, order), peer(queries, order), rtol=0, atol=1e-11)
        cumulative = interp.integral(float(queries[0]), queries)
        expected = peer.antiderivative()(queries) - peer.antiderivative()(queries[0])
        np.testing.assert_allclose(cumulative, expected, rtol=0, atol=1e-10)
        for a, b in rng.choice(queries, (50, 2)):
            assert math.isclose(interp.integral(float(a), float(b)), peer.integrate(a, b), abs_tol=1e-10)

    def test_batches_equal_single_calls(self):
        x, y, rng = random_data(400, seed=21)
        interp = fitted(x, y)
        grid = sorted(rng.uniform(x[0] - 5, x[-1] + 5) for _ in range(4000))
        for a in (grid[0], x[0], x[1], x[200], x[-1], x[-1] + 3):
            assert bits(interp.integral(a, np.array(grid))) == bits(interp.integral(a, b) for b in grid)
            assert bits(interp.integral(a, grid[::-1])) == bits(interp.integral(a, b) for b in grid[::-1])
        for order in (1, 2):
            assert bits(interp.derivative(np.array(grid), order)) == bits(interp.derivative(t, order) for t in grid)

