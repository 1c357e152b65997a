"""CubicSplineInterpolator through the Python interface: its members, texts,
the not-a-knot values against SciPy, batches that equal single calls, and
derivatives and integrals against SciPy and exact rationals."""

import doctest
import inspect
import math
from fractions import Fraction

import numpy as np
import pytest

from support import NOT_FITTED, bits
from tavrel import CubicSplineInterpolator

scipy_interpolate = pytest.importorskip("scipy.interpolate")

NOT_INCREASING = "x values must be strictly increasing"
TOO_FEW = "Cubic spline interpolation requires at least 2 data points"


@pytest.fixture
def cube():
    """The spline through t**3 at 0, 1, 2, 3: t**3 itself (not-a-knot)."""
    spline = CubicSplineInterpolator()
    spline.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0])
    return spline


# ---- members and texts ------------------------------------------------------


def test_new_object_is_not_fitted():
    spline = CubicSplineInterpolator()
    assert repr(spline) == "CubicSplineInterpolator(not fitted)"
    for call in (spline.num_segments, lambda: spline(0.5), lambda: spline([]), lambda: spline(np.zeros(0))):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == NOT_FITTED


def test_fitted_members(cube):
    assert cube.num_segments() == 3
    assert repr(cube) == "CubicSplineInterpolator(fitted with 4 points, 3 segments, x range: [0.00, 3.00])"
    assert cube(1.5) == pytest.approx(3.375, abs=1e-12)
    assert cube([-1, 4]) == pytest.approx([-1.0, 64.0], abs=1e-12)
    assert type(cube([-1, 4])) is list
    result = cube(np.array([0.5]))
    assert type(result) is np.ndarray and result.dtype == np.float64
    assert result[0] == pytest.approx(0.125, abs=1e-12)


def test_repr_rounds_the_range():
    spline = CubicSplineInterpolator()
    spline.fit([-0.125, 0.5, 2.675], [1.0, 2.0, 3.0])
    # 2.675 is stored just below itself: two decimals of the exact binary value.
    assert repr(spline) == "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [-0.12, 2.67])"


def test_signatures_and_docstrings():
    assert str(inspect.signature(CubicSplineInterpolator)) == "()"
    assert str(inspect.signature(CubicSplineInterpolator.fit)) == "(self, /, x, y)"
    assert str(inspect.signature(CubicSplineInterpolator.num_segments)) == "(self, /)"
    doc = CubicSplineInterpolator.__doc__.splitlines()
    # The spline is not-a-knot, and its help says so.
    assert doc[0] == "Not-a-Knot Cubic Spline Interpolator"
    assert doc[3] == "for smooth C\u00b2 continuous interpolation."
    assert len(doc) == 10 and doc[-1] == "* `fitted` - Whether the interpolator has been fitted"
    fit_doc = CubicSplineInterpolator.fit.__doc__.splitlines()
    assert len(fit_doc) == 24
    assert fit_doc[2:5] == [
        "Computes the not-a-knot cubic spline segments. Not-a-knot conditions",
        "are used: third derivative is also continuous at the second and the",
        "next-to-last points.",
    ]
    assert "atural" not in CubicSplineInterpolator.__doc__ + CubicSplineInterpolator.fit.__doc__
    assert fit_doc[9] == "    X coordinates of data points (must be strictly increasing)"
    assert fit_doc[-1] == "the tridiagonal system for second derivatives, which is O(n) efficient."
    segments_doc = CubicSplineInterpolator.num_segments.__doc__.splitlines()
    assert len(segments_doc) == 11 and segments_doc[5] == "    Number of cubic polynomial segments (n_points - 1)"


def test_argument_errors(cube):
    with pytest.raises(TypeError, match=r"^CubicSplineInterpolator\.num_segments\(\) takes 1 positional argument"):
        cube.num_segments(1)
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        cube.fit("0123", [0.0, 1.0, 2.0, 3.0])
    with pytest.raises(TypeError, match=r"^CubicSplineInterpolator\(\) takes no arguments$"):
        CubicSplineInterpolator(3)
    with pytest.raises(AttributeError):
        cube.segments  # noqa: B018 - the read is the test


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0], NOT_INCREASING),
        ([0.0, 2.0, 1.0, 3.0], [1.0, 2.0, 3.0, 4.0], NOT_INCREASING),
        ([0.0, math.nan, 2.0], [1.0, 2.0, 3.0], NOT_INCREASING),
        ([1.0], [1.0], TOO_FEW),
        ([], [], TOO_FEW),
        ([0.0, 1.0, 2.0], [1.0, 2.0], "x and y must have the same length (3 vs 2)"),
    ],
)
def test_failed_fit_keeps_the_earlier_fit(cube, x, y, message):
    probe = np.array([-2.0, 0.5, 1.5, 3.0, 9.0])
    before = bits(cube(probe))
    with pytest.raises(ValueError) as caught:
        cube.fit(x, y)
    assert str(caught.value) == message
    assert bits(cube(probe)) == before
    assert cube.num_segments() == 3


@pytest.mark.parametrize(
    "x, y, queries, expected",
    [
        # Three points: the parabola t**2; two: the line 2t + 1.
        ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0], [0.5, 3.0, -1.0], [0.25, 9.0, 1.0]),
        ([0.0, 2.0], [1.0, 5.0], [1.0, -1.0, 3.0], [3.0, -1.0, 7.0]),
        # Hand solution of the 3x3 system, c = [-4, -1, 2, -1, -4].
        ([0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 0.0, 1.0, 0.0], [0.5, 1.5, 2.0, 5.0], [1.125, 0.375, 0.0, -9.0]),
    ],
)
def test_small_splines(x, y, queries, expected):
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    assert spline(queries) == pytest.approx(expected, abs=1e-12)


def test_non_finite_queries(cube):
    assert math.isnan(cube(math.nan))
    assert cube(math.inf) == math.inf
    assert cube(-math.inf) == -math.inf
    values = cube([math.nan, 1.0, math.inf])
    assert math.isnan(values[0]) and values[1] == 1.0 and values[2] == math.inf


# ---- against SciPy ------------------------------------------------------------


def _random_case(rng, n):
    while True:
        x = np.sort(rng.uniform(-50.0, 50.0, n))
        if np.all(np.diff(x) > 1e-3):
            return x, rng.normal(0.0, 5.0, n)


@pytest.mark.parametrize("n", [4, 5, 6, 9, 20, 75, 300])
def test_matches_scipy_not_a_knot(n):
    rng = np.random.default_rng(1000 + n)
    for _ in range(5):
        x, y = _random_case(rng, n)
        spline = CubicSplineInterpolator()
        spline.fit(x, y)
        width = x[-1] - x[0]
        queries = np.concatenate([rng.uniform(x[0], x[-1], 400), rng.uniform(x[0] - 0.05 * width, x[0], 20),
                                  rng.uniform(x[-1], x[-1] + 0.05 * width, 20), x])
        want = scipy_interpolate.CubicSpline(x, y, bc_type="not-a-knot")(queries)
        got = spline(queries)
        # Two solvers of one well-conditioned system (diagonally dominant):
        # they agree to rounding scaled by the size of the spline.
        scale = np.max(np.abs(want))
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-10 * scale)


def test_scipy_and_tavrel_agree_on_uniform_grids():
    rng = np.random.default_rng(77)
    x = np.linspace(-1.0, 1.0, 201)
    y = np.cos(3.0 * x) + rng.normal(0.0, 0.01, x.size)
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    queries = rng.uniform(-1.1, 1.1, 2000)
    want = scipy_interpolate.CubicSpline(x, y)(queries)
    np.testing.assert_allclose(spline(queries), want, rtol=0, atol=1e-11)


# ---- batches equal single calls ---------------------------------------------


@pytest.mark.parametrize("grid", ["uniform", "random"])
def test_every_batch_equals_point_by_point(grid):
    rng = np.random.default_rng(5)
    n = 40
    x = np.arange(n) * 0.3 - 2.0 if grid == "uniform" else _random_case(rng, n)[0]
    y = rng.normal(0.0, 3.0, n)
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    width = x[-1] - x[0]
    for m in range(101):
        queries = rng.uniform(x[0] - 0.1 * width, x[-1] + 0.1 * width, m)
        queries[::3] = rng.choice(x, len(queries[::3]))  # knots in the mix
        for batch in (queries, np.sort(queries)):
            singles = [spline(float(q)) for q in batch]
            assert bits(spline(batch)) == bits(singles), m
            assert bits(spline(batch.tolist())) == bits(singles), m


def test_knots_return_their_values_exactly():
    rng = np.random.default_rng(9)
    for x in (np.arange(50) * 0.1, _random_case(rng, 50)[0]):
        y = rng.normal(0.0, 1.0, x.size)
        spline = CubicSplineInterpolator()
        spline.fit(x, y)
        assert bits(spline(x)) == bits(y)
        assert bits(spline(x[::-1].copy())) == bits(y[::-1])
        assert bits([spline(float(t)) for t in x]) == bits(y)


# ---- derivatives and integrals ------------------------------------------------


def _exact_spline(x, y):
    """The not-a-knot spline in exact rationals: per segment (x_k, a, b, c, d),
    the cubic a + b u + c u**2 + d u**3 in u = t - x_k (c half the second
    derivative), from the knot conditions solved by Gauss-Jordan elimination."""
    x = [Fraction(v) for v in x]
    y = [Fraction(v) for v in y]
    n = len(x)
    h = [x[i + 1] - x[i] for i in range(n - 1)]
    s = [(y[i + 1] - y[i]) / h[i] for i in range(n - 1)]
    if n == 2:
        c = [Fraction(0)] * 2
    elif n == 3:
        c = [(s[1] - s[0]) / (h[0] + h[1])] * 3
    else:
        rows = [[Fraction(0)] * (n + 1) for _ in range(n)]
        rows[0][0:3] = [-1 / h[0], 1 / h[0] + 1 / h[1], -1 / h[1]]  # d_0 = d_1
        for i in range(1, n - 1):  # continuous slope at x_i
            rows[i][i - 1:i + 2] = [h[i - 1], 2 * (h[i - 1] + h[i]), h[i]]
            rows[i][n] = 3 * (s[i] - s[i - 1])
        rows[n - 1][n - 3:n] = [-1 / h[n - 3], 1 / h[n - 3] + 1 / h[n - 2], -1 / h[n - 2]]  # d_{n-3} = d_{n-2}
        for col in range(n):
            pivot = next(i for i in range(col, n) if rows[i][col] != 0)
            rows[col], rows[pivot] = rows[pivot], rows[col]
            for i in range(n):
                if i != col and rows[i][col] != 0:
                    factor = rows[i][col] / rows[col][col]
                    rows[i] = [p - factor * q for p, q in zip(rows[i], rows[col])]
        c = [rows[i][n] / rows[i][i] for i in range(n)]
    return [(x[i], y[i], s[i] - (2 * c[i] + c[i + 1]) * h[i] / 3, c[i], (c[i + 1] - c[i]) / (3 * h[i]))
            for i in range(n - 1)]


def _exact_segment(segments, t):
    """The segment of t by the library's rule: a knot belongs to the right."""
    return max([k for k, segment in enumerate(segments) if t >= segment[0]], default=0)


def _exact_derivative(segments, t, order):
    t = Fraction(t)
    start, a, b, c, d = segments[_exact_segment(segments, t)]
    u = t - start
    return [a + b * u + c * u**2 + d * u**3, b + 2 * c * u + 3 * d * u**2, 2 * c + 6 * d * u, 6 * d, 0][min(order, 4)]


def _exact_integral(segments, low, high):
    def from_start(segment, t):
        start, a, b, c, d = segment
        u = t - start
        return a * u + b * u**2 / 2 + c * u**3 / 3 + d * u**4 / 4

    def from_first_knot(t):
        k = _exact_segment(segments, t)
        return sum(from_start(segments[j], segments[j + 1][0]) for j in range(k)) + from_start(segments[k], t)

    return from_first_knot(Fraction(high)) - from_first_knot(Fraction(low))


# Small data with dyadic knots and integer values, where the exact spline is
# at hand: every order at knots, between them and beyond both ends, and
# integrals with limits anywhere. The fit rounds each coefficient, which
# leaves a few ulps of the largest term.
EXACT_CASES = [
    ([0, 1], [3, -1]),
    ([0, 0.5, 2], [1, 4, -2]),
    ([0, 1, 2, 3], [0, 1, 8, 27]),
    ([-1, 0.25, 1, 2.5, 3], [2, -3, 5, 0, 1]),
    ([0, 1, 3, 4, 7, 7.5, 9], [1, 2, 0, 5, 3, -4, 6]),
]


@pytest.mark.parametrize("x, y", EXACT_CASES)
def test_derivatives_match_exact_rationals(x, y):
    segments = _exact_spline(x, y)
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    queries = sorted(set(x) | {x[0] - 1.5, x[-1] + 2.25} | {(p + q) / 2 for p, q in zip(x, x[1:])} |
                     {p + 0.125 * (q - p) for p, q in zip(x, x[1:])})
    for order in range(5):
        want = [_exact_derivative(segments, t, order) for t in queries]
        scale = max(1.0, max(abs(float(v)) for v in want))
        got = spline.derivative(np.array(queries), order)
        for t, g, w in zip(queries, got, want):
            assert abs(Fraction(g) - w) <= 64 * 2.0**-52 * scale, (order, t)


@pytest.mark.parametrize("x, y", EXACT_CASES)
def test_integrals_match_exact_rationals(x, y):
    segments = _exact_spline(x, y)
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    limits = [x[0] - 1.5, x[0], x[len(x) // 2], (x[0] + x[1]) / 2, x[-1] - 0.0625, x[-1], x[-1] + 2.25]
    for a in limits:
        want = [_exact_integral(segments, a, b) for b in limits]
        scale = max(1.0, max(abs(float(v)) for v in want))
        for b, g, w in zip(limits, spline.integral(a, limits), want):
            assert abs(Fraction(g) - w) <= 64 * 2.0**-52 * scale, (a, b)


def _queries_with_knots(rng, x, m=400):
    width = x[-1] - x[0]
    return np.concatenate([rng.uniform(x[0] - 0.1 * width, x[-1] + 0.1 * width, m), x])


def _fits_beside_scipy(seed, n, m):
    """Five random fits of n points: (x, y, ours, SciPy's, rng, queries)."""
    rng = np.random.default_rng(seed)
    for _ in range(5):
        x, y = _random_case(rng, n)
        spline = CubicSplineInterpolator()
        spline.fit(x, y)
        yield x, y, spline, scipy_interpolate.CubicSpline(x, y), rng, _queries_with_knots(rng, x, m)


@pytest.mark.parametrize("n", [2, 3, 4, 5, 9, 75, 300])
def test_derivatives_match_scipy(n):
    for x, y, spline, reference, _, queries in _fits_beside_scipy(2000 + n, n, 400):
        width = x[-1] - x[0]
        for order in range(1, 5):
            want = reference(queries, order)
            # Both answer a knot from the interval on its right. The two
            # solvers agree to rounding of the coefficients, which order k
            # sees at the size of the k-th derivative; its floor |y| /
            # width**k covers an exact 0 here beside SciPy's rounded one.
            scale = np.max(np.abs(want)) + np.max(np.abs(y)) / width**order
            np.testing.assert_allclose(spline.derivative(queries, order), want, rtol=0, atol=1e-10 * scale,
                                       err_msg=f"order {order}")


@pytest.mark.parametrize("n", [2, 3, 4, 5, 9, 75, 300])
def test_integrals_match_scipy(n):
    for x, y, spline, reference, rng, queries in _fits_beside_scipy(3000 + n, n, 200):
        a = float(rng.uniform(x[0] - 5.0, x[-1] + 5.0))
        # Integrals reach |y| times the span (end cubics included): the
        # solvers' rounding is relative to that.
        scale = np.max(np.abs(y)) * 1.2 * (x[-1] - x[0]) + np.max(np.abs(reference(queries)))
        want = np.array([reference.integrate(a, b) for b in queries])
        np.testing.assert_allclose(spline.integral(a, queries), want, rtol=0, atol=1e-12 * scale)
        antiderivative = reference.antiderivative()
        sorted_queries = np.sort(queries)
        np.testing.assert_allclose(spline.integral(a, sorted_queries),
                                   antiderivative(sorted_queries) - antiderivative(a), rtol=0, atol=1e-12 * scale)


def test_integral_batches_from_anywhere_equal_single_calls():
    rng = np.random.default_rng(12)
    x, y = _random_case(rng, 200)
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    queries = _queries_with_knots(rng, x, 3000)
    for a in (x[0], x[57], float(rng.uniform(x[0], x[-1])), x[0] - 3.0, x[-1] + 3.0):
        queries[::50] = a  # equal limits give 0
        singles = [spline.integral(a, float(b)) for b in queries]
        for batch in (queries, np.sort(queries)):
            expected = singles if batch is queries else [spline.integral(a, float(b)) for b in batch]
            assert bits(spline.integral(a, batch)) == bits(expected)
        assert all(spline.integral(float(b), a) == -s for b, s in zip(queries, singles))


def test_calculus_signatures_and_docs():
    assert str(inspect.signature(CubicSplineInterpolator.derivative)) == "(self, /, x, order=1)"
    assert str(inspect.signature(CubicSplineInterpolator.integral)) == "(self, /, a, b)"
    for method in (CubicSplineInterpolator.derivative, CubicSplineInterpolator.integral):
        for section in ("Parameters\n----------\n", "Returns\n-------\n", "Raises\n------\n", "Examples\n--------\n"):
            assert section in method.__doc__
        test = doctest.DocTestParser().get_doctest(method.__doc__, {"CubicSplineInterpolator": CubicSplineInterpolator},
                                                   method.__qualname__, None, 0)
        report = []
        result = doctest.DocTestRunner().run(test, out=report.append)
        assert result.attempted > 0 and result.failed == 0, "".join(report)
    assert "right" in CubicSplineInterpolator.derivative.__doc__  # the rule at knots


def test_long_cumulative_integrals_keep_their_digits():
    """20000 intervals of the constant 1/3: each interval's integral is
    (1/3) * h rounded once, and the table adds them with its rounding kept
    aside, so the whole integral is their exact sum to within an ulp (plain
    running sums drift by hundreds of ulps here)."""
    x = np.arange(20001) * 0.1
    spline = CubicSplineInterpolator()
    spline.fit(x, np.full(x.size, 1 / 3))
    exact = sum(map(Fraction, (1 / 3) * np.diff(x)))
    for got in (spline.integral(0.0, float(x[-1])), spline.integral(0.0, x[-1:])[0]):
        assert abs(Fraction(got) - exact) <= Fraction(math.ulp(float(exact)))
