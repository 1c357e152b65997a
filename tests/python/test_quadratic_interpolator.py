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

from support import EPS, bits, fit_new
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
