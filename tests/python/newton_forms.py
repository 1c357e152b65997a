"""Exact references for the Newton-form classes (Newton, Hermite): the
derivative and the integral of a Newton form in rational arithmetic, the
a-priori bounds of their floating-point evaluation, data that keeps a
Newton form well conditioned, and the checks of their calculus docs."""

import inspect
import math
from fractions import Fraction

import numpy as np

EPS = 2.0**-52


def leja_chebyshev(n):
    """n Chebyshev points of [-1, 1] in Leja order (each the farthest, by
    product of distances, from those already taken): the order in which a
    Newton form of high degree keeps its digits."""
    k = np.arange(n)
    points = np.cos((2 * k + 1) * np.pi / (2 * n))
    order = [int(np.argmax(np.abs(points)))]
    log_distance = np.zeros(n)
    for _ in range(n - 1):
        with np.errstate(divide="ignore"):
            log_distance += np.log(np.abs(points - points[order[-1]]))
        log_distance[order[-1]] = -np.inf
        order.append(int(np.argmax(log_distance)))
    return [float(v) for v in points[order]]


def taylor(nodes, coefficients, t, order, absolute=False):
    """p^(order)(t) / order! of the form sum_m c[m] prod_(j<m) (t - z[j]), by the
    nested scheme in exact rationals. With absolute, every |c[m]| and |t - z[j]|:
    the sum of the magnitudes of the terms, which bounds the rounding."""
    t = Fraction(t)
    n = len(coefficients)
    if order >= n:
        return Fraction(0)
    size = abs if absolute else (lambda v: v)
    d = [Fraction(0)] * (order + 1)
    d[0] = size(Fraction(coefficients[-1]))
    for j in range(n - 2, -1, -1):
        w = size(t - Fraction(nodes[j]))
        for i in range(min(order, n - 1 - j), 0, -1):
            d[i] = d[i] * w + d[i - 1]
        d[0] = d[0] * w + size(Fraction(coefficients[j]))
    return d[order]


def derivative_bound(nodes, coefficients, t, order):
    """What the nested scheme in double may be off by, from the exact value of
    the same form: each term passes at most n - 1 steps of three roundings
    (difference, product, sum), so gamma_(3n) times the sum of the terms'
    magnitudes, times order!; then the product by order! (exact up to 22!,
    at most (order - 22) half-ulps beyond) and its rounding."""
    n = len(coefficients)
    gamma = 3 * n * EPS / (1 - 3 * n * EPS)
    magnitudes = float(taylor(nodes, coefficients, t, order, absolute=True)) * math.factorial(order)
    return (gamma + max(order - 22, 0) * EPS) * magnitudes * 1.0001 + math.ulp(magnitudes)


def monomial(nodes, coefficients):
    """The form's monomial coefficients, lowest first, in rationals."""
    poly = [Fraction(coefficients[-1])]
    for j in range(len(coefficients) - 2, -1, -1):
        shifted = [Fraction(0)] + poly
        for i, p in enumerate(poly):
            shifted[i] -= p * Fraction(nodes[j])
        shifted[0] += Fraction(coefficients[j])
        poly = shifted
    return poly


def integral(nodes, coefficients, a, b):
    """The exact integral of the form from a to b."""
    a, b = Fraction(a), Fraction(b)
    return sum(p * (b ** (i + 1) - a ** (i + 1)) / (i + 1) for i, p in enumerate(monomial(nodes, coefficients)))


def integral_bound(nodes, coefficients, a, b, samples=201):
    """What the Gauss-Legendre integral in double may be off by: at each of the
    ceil(n / 2) abscissae the value's own bound (gamma_(3n) of the terms'
    magnitudes), the abscissa's rounding (an ulp of the limits, times the
    slope) and the weight's (a few ulps); then the sum's gamma_(points) and
    the product by half the length. The magnitudes and slopes are taken at
    their largest over a grid of the interval, with a margin of 2."""
    n = len(coefficients)
    points = (n + 1) // 2
    low, high = min(a, b), max(a, b)
    grid = [low + (high - low) * i / (samples - 1) for i in range(samples)]
    magnitude = max(float(taylor(nodes, coefficients, t, 0, absolute=True)) for t in grid)
    slope = max(float(taylor(nodes, coefficients, t, 1, absolute=True)) for t in grid)
    abscissa = 2 * EPS * max(abs(low), abs(high))
    per_value = (3 * n + points + 8) * EPS * magnitude + abscissa * slope
    return 2 * (high - low) * per_value


def check_calculus_docs(cls, derivative_head, integral_head):
    """The first lines of derivative's and integral's docstrings, and their
    signatures."""
    for owner, signature, head in [(cls.derivative, "(self, /, x, order=1)", derivative_head),
                                   (cls.integral, "(self, /, a, b)", integral_head)]:
        assert owner.__doc__.split("\n")[: len(head)] == head
        assert str(inspect.signature(owner)) == signature


def check_example_results(cls, derivative_result, integral_result):
    """The results the Examples sections print last, as the test computed them."""
    assert cls.derivative.__doc__.rstrip().endswith(derivative_result)
    assert cls.integral.__doc__.rstrip().endswith(integral_result)
