"""NewtonInterpolator: its members, texts and numbers. The binding frame's
conversions are exercised for every class in test_reliability.py; here is
what is particular to the Newton class."""

import functools
import inspect
import math

import numpy as np
import pytest
from scipy import integrate
from scipy.interpolate import BarycentricInterpolator, KroghInterpolator

import newton_forms
from support import BAD_INPUT, EPS, NOT_FITTED, fit_new, same_values
from tavrel import NewtonInterpolator

make = functools.partial(fit_new, NewtonInterpolator)


# ---- texts -----------------------------------------------------------------

CLASS_DOC = [
    "Newton Divided Differences Interpolator",
    "",
    "A stateful interpolator that pre-computes divided difference coefficients",
    "for efficient repeated evaluation.",
    "",
    "# Attributes",
    "",
    "* `x_values` - Stored x coordinates of data points",
    "* `coefficients` - Pre-computed divided difference coefficients",
    "* `fitted` - Whether the interpolator has been fitted",
]

FIT_DOC = [
    "Fit the interpolator with data points",
    "",
    "Computes and stores the divided difference coefficients for the Newton",
    "polynomial. This allows for efficient repeated evaluation.",
    "",
    "Parameters",
    "----------",
    "x : list of float",
    "    X coordinates of data points",
    "y : list of float",
    "    Y coordinates of data points",
    "",
    "Raises",
    "------",
    "ValueError",
    "    If x and y have different lengths or if either is empty",
    "",
    "Notes",
    "-----",
    "The divided differences are computed once during fitting, making",
    "subsequent evaluations more efficient than Lagrange interpolation.",
]

GET_COEFFICIENTS_DOC = [
    "Get the Newton polynomial divided difference coefficients",
    "",
    "Returns",
    "-------",
    "list of float",
    "    Divided difference coefficients [f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...]",
    "",
    "Raises",
    "------",
    "ValueError",
    "    If the interpolator has not been fitted",
    "",
    "Notes",
    "-----",
    "The i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081)",
]


@pytest.mark.parametrize(
    "owner, signature, body",
    [
        (NewtonInterpolator, "()", CLASS_DOC),
        (NewtonInterpolator.fit, "(self, /, x, y)", FIT_DOC),
        (NewtonInterpolator.get_coefficients, "(self, /)", GET_COEFFICIENTS_DOC),
    ],
    ids=["class", "fit", "get_coefficients"],
)
def test_docstrings_and_signatures(owner, signature, body):
    assert owner.__doc__.split("\n") == body
    assert str(inspect.signature(owner)) == signature


@pytest.mark.parametrize("name", ["x_values", "coefficients", "fitted", "y_values", "__dict__"])
def test_documented_fields_are_not_attributes(name):
    interp = make([0.0, 1.0], [1.0, 2.0])
    with pytest.raises(AttributeError):
        getattr(interp, name)
    with pytest.raises(AttributeError):
        setattr(interp, name, 1)


@pytest.mark.parametrize(
    "x, y, text",
    [
        (None, None, "NewtonInterpolator(not fitted)"),
        ([0.0, 1.0, 2.0], [1.0, 3.0, 7.0], "NewtonInterpolator(fitted with 3 points)"),
        ([4.0], [2.0], "NewtonInterpolator(fitted with 1 points)"),
    ],
)
def test_repr(x, y, text):
    interp = NewtonInterpolator() if x is None else make(x, y)
    assert repr(interp) == text
    assert str(interp) == text


# ---- numbers ---------------------------------------------------------------

# Exact by hand: divided differences of small integers (t^2 + t + 1 for the
# first two rows).
@pytest.mark.parametrize(
    "x, y, coefficients, queries, values",
    [
        ([0, 1, 2], [1, 3, 7], [1, 2, 1], [0.5, 3, -1], [1.75, 13, 1]),
        ([2, 0, 1], [7, 1, 3], [7, 3, 1], [0.5, 3, -1], [1.75, 13, 1]),
        ([4], [2.5], [2.5], [-1e300, 4, math.inf, math.nan], [2.5] * 4),
    ],
    ids=["quadratic", "unsorted", "one point"],
)
def test_coefficients_and_values(x, y, coefficients, queries, values):
    interp = make(x, y)
    assert same_values(interp.get_coefficients(), coefficients)
    assert same_values([interp(q) for q in queries], values)
    assert same_values(interp(queries), values)
    assert same_values(interp(np.array(queries, dtype=np.float64)), values)


def test_get_coefficients_is_a_new_list():
    interp = make([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    first = interp.get_coefficients()
    assert type(first) is list and all(type(c) is float for c in first)
    first[0] = 99.0
    first.append(5.0)
    second = interp.get_coefficients()
    assert second == [1.0, 2.0, 1.0] and second is not first
    assert interp(0.0) == 1.0


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda i: i.get_coefficients(), ValueError, NOT_FITTED),
        (lambda i: i(0.5), ValueError, NOT_FITTED),
        (lambda i: i([]), ValueError, NOT_FITTED),
        (lambda i: i(np.array([])), ValueError, NOT_FITTED),
        (lambda i: i("0.5"), ValueError, BAD_INPUT),
        (lambda i: i.fit([0.0, 1.0, 2.0], [1.0, 2.0]), ValueError, "x and y must have the same length (3 vs 2)"),
        (lambda i: i.fit([], []), ValueError, "x and y cannot be empty"),
        (lambda i: i.fit([0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0]), ValueError, "x values must be distinct"),
        (lambda i: i.fit("012", [1.0, 2.0, 3.0]), TypeError,
         "argument 'x': 'str' object cannot be converted to a list of floats"),
        (lambda i: i.fit([0.0], [None]), TypeError, "argument 'y': must be real number, not NoneType"),
        (lambda i: i.get_coefficients(1), TypeError,
         "NewtonInterpolator.get_coefficients() takes 1 positional argument but 2 were given"),
        (lambda i: i.fit(x=[0.0]), TypeError, "NewtonInterpolator.fit() missing 1 required positional argument: 'y'"),
    ],
)
def test_failures_on_a_new_object(call, error, message):
    interp = NewtonInterpolator()
    with pytest.raises(error) as caught:
        call(interp)
    assert str(caught.value) == message
    assert repr(interp) == "NewtonInterpolator(not fitted)"


@pytest.mark.parametrize(
    "x, y, error",
    [
        ([0.0, 1.0, 2.0], [1.0, 2.0], ValueError),
        ([], [], ValueError),
        ("012", [1.0, 2.0, 3.0], TypeError),
        ([0.0, 1.0, "2"], [1.0, 2.0, 3.0], TypeError),
        ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0], ValueError),
    ],
    ids=["lengths", "empty", "str x", "str item", "repeated x"],
)
def test_failed_fit_keeps_the_former_fit(x, y, error):
    interp = make([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    with pytest.raises(error):
        interp.fit(x, y)
    assert interp.get_coefficients() == [1.0, 2.0, 1.0]
    assert interp(3.0) == 13.0
    assert repr(interp) == "NewtonInterpolator(fitted with 3 points)"


def test_keywords_and_refit():
    interp = NewtonInterpolator()
    interp.fit(y=[1.0, 3.0, 7.0], x=[0.0, 1.0, 2.0])
    assert interp(x=3.0) == 13.0
    interp.fit([5.0], [-2.0])
    assert interp.get_coefficients() == [-2.0]
    assert repr(interp) == "NewtonInterpolator(fitted with 1 points)"


@pytest.mark.parametrize(
    "x, y",
    [
        ([0.0, math.nan, 2.0], [1.0, 2.0, 3.0]),
        ([0.0, 1.0, 2.0], [1.0, math.inf, 3.0]),
        ([-math.inf, 0.0, math.inf], [1.0, 2.0, 3.0]),
    ],
    ids=["NaN x", "infinite y", "infinite x"],
)
def test_non_finite_data_is_accepted(x, y):
    interp = make(x, y)
    queries = [0.5, math.nan, math.inf, -math.inf, 1.0, 0.0, -2.0]
    scalars = [interp(q) for q in queries]
    assert all(type(v) is float for v in scalars)
    assert same_values(interp(queries), scalars)
    assert same_values(interp(np.array(queries)), scalars)
    assert len(interp.get_coefficients()) == len(x)


@pytest.mark.parametrize("m", [*range(21), 31, 33, 63, 257])
def test_batches_of_every_length_equal_the_scalar_call(m):
    # Every split of the batch into the kernels' blocks and the scalar tail.
    rng = np.random.default_rng(m)
    x = np.sort(rng.uniform(-1.0, 1.0, 9))
    interp = make(x, rng.uniform(-1.0, 1.0, 9))
    queries = rng.uniform(-1.5, 1.5, m)
    specials = [math.nan, -0.0, math.inf, x[3], -math.inf]
    for i in range(0, m, 4):
        queries[i] = specials[(i // 4) % len(specials)]
    scalars = [interp(float(q)) for q in queries]
    assert same_values(interp(queries), scalars)
    assert same_values(interp(queries.tolist()), scalars)


def chebyshev_points(n, low, high, rng):
    k = np.arange(n)
    x = 0.5 * (low + high) + 0.5 * (high - low) * np.cos((2 * k + 1) * np.pi / (2 * n))
    return rng.permutation(x)


@pytest.mark.parametrize("n", [2, 3, 5, 8, 13, 20])
def test_agrees_with_scipy_barycentric_on_chebyshev_points(n):
    # Well-conditioned data: Chebyshev points of a random interval, a smooth
    # function. Both forms are stable there, so they agree to rounding scaled
    # by the data, the Lebesgue constant (< 3 for n <= 20) and n.
    rng = np.random.default_rng(100 + n)
    low = rng.uniform(-5.0, 5.0)
    high = low + rng.uniform(0.5, 4.0)
    x = chebyshev_points(n, low, high, rng)
    y = np.cos(x) + 0.3 * x
    interp = make(x, y)
    queries = rng.uniform(low, high, 500)
    ours = interp(queries)
    theirs = BarycentricInterpolator(x, y)(queries)
    tolerance = 64 * n * EPS * float(np.max(np.abs(y)))
    assert np.max(np.abs(ours - theirs)) <= tolerance
    # The data come back at the nodes, in any order of the points.
    assert np.max(np.abs(interp(x) - y)) <= tolerance


# ---- derivatives and integrals -----------------------------------------------

DERIVATIVE_DOC = [
    "Derivative of the Newton polynomial at x",
    "",
    "The order-th derivative of the polynomial through all n points, by nested",
    "multiplication over the divided differences carried to that order (the",
    "scheme of SciPy's KroghInterpolator). Outside the data it differentiates",
    "the extrapolation, as the values extrapolate. Order 0 gives the values of",
    "``__call__`` to the bit; orders from n on give 0, and order n - 1, the",
    "constant top derivative, is given for a NaN x too. A float gives a float,",
    "a 1-D float64 array a new array, any other sequence a list.",
]

INTEGRAL_DOC = [
    "Integral of the Newton polynomial from a to b",
    "",
    "The integral of the polynomial through all n points, extrapolated outside",
    "the data: the Gauss-Legendre rule of ceil(n / 2) points on [a, b], exact",
    "for the degree, so the result is the weighted mean of values computed as",
    "``__call__`` computes them, times b - a. integral(b, a) is",
    "-integral(a, b) to the bit and integral(a, a) is 0; several b give the",
    "integrals from a to each.",
]


def test_calculus_docstrings_and_signatures():
    newton_forms.check_calculus_docs(NewtonInterpolator, DERIVATIVE_DOC, INTEGRAL_DOC)


def test_calculus_docstring_examples():
    # The Examples sections, run: t^2 + t + 1, whose derivatives are exact
    # in double and whose integrals 11/6 and 33/2 are met to an ulp.
    interp = make([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
    assert interp.derivative(0.5) == 2.0
    assert interp.derivative([0.5, 3.0], order=2) == [2.0, 2.0]
    assert interp.integral(0.0, [1.0, 3.0]) == [1.8333333333333335, 16.5]
    newton_forms.check_example_results(NewtonInterpolator, "[2.0, 2.0]", "[1.8333333333333335, 16.5]")


# Random values on Leja-ordered Chebyshev points: the divided differences
# keep their digits at every n here, so what is measured is the derivative
# and the integral of the form the fit made.
def leja_fit(n, seed):
    x = newton_forms.leja_chebyshev(n)
    y = np.random.default_rng(seed).uniform(-1.0, 1.0, n).tolist()
    return make(x, y), x, y


@pytest.mark.parametrize("n", [1, 2, 5, 12, 20])
def test_derivatives_meet_the_exact_derivative_of_the_form(n):
    """Against rational arithmetic on the fit's own coefficients, within the
    a-priori bound of the nested scheme (newton_forms.derivative_bound): what
    the derivative adds to the fit's rounding, measured alone."""
    interp, x, _ = leja_fit(n, n)
    coefficients = interp.get_coefficients()
    queries = [-1.3, -1.0, -0.61, -0.2, 0.0, 0.37, 0.9, 1.0, 1.7]
    for order in sorted({1, 2, 3, n - 2, n - 1, n, n + 5} - {-1, 0}):
        ours = interp.derivative(queries, order)
        for t, got in zip(queries, ours):
            exact = newton_forms.taylor(x, coefficients, t, order) * math.factorial(order)
            bound = newton_forms.derivative_bound(x, coefficients, t, order)
            assert abs(got - exact) <= bound, (order, t)


@pytest.mark.parametrize("n", [3, 8, 20])
def test_derivatives_agree_with_scipy_krogh(n):
    """SciPy's Krogh interpolator on the same data: the two fits round their
    divided differences differently, by up to some n^2 ulps of the
    derivative's size on these points, and differentiate with the same
    scheme."""
    interp, x, y = leja_fit(n, 1000 + n)
    peer = KroghInterpolator(x, y)
    queries = np.random.default_rng(n).uniform(-1.2, 1.2, 301)
    for order in range(1, min(n, 5)):
        theirs = peer.derivative(queries, order)
        size = float(np.max(np.abs(theirs)))
        assert np.max(np.abs(interp.derivative(queries, order) - theirs)) <= n * n * EPS * size, order
    assert np.all(interp.derivative(queries, n) == 0.0)


@pytest.mark.parametrize("n", [2, 3, 4, 6])
def test_small_derivatives_and_integrals_agree_with_numpy_polynomials(n):
    """numpy's polyfit (degree n - 1 through n points), polyder and polyint:
    a monomial fit on [-1, 1], good to a few hundred ulps at these n."""
    interp, x, y = leja_fit(n, 7 * n)
    monomial = np.polyfit(x, y, n - 1)
    queries = np.linspace(-1.0, 1.0, 17)
    for order in range(1, n + 1):
        theirs = np.polyval(np.polyder(monomial, order), queries)
        size = max(float(np.max(np.abs(theirs))), 1.0)
        assert np.max(np.abs(interp.derivative(queries, order) - theirs)) <= 1e3 * EPS * size, order
    antiderivative = np.polyint(monomial)
    theirs = np.polyval(antiderivative, queries) - np.polyval(antiderivative, -1.0)
    assert np.max(np.abs(np.array(interp.integral(-1.0, queries)) - theirs)) <= 1e3 * EPS * 2 * np.max(np.abs(y))


@pytest.mark.parametrize("n", [1, 2, 3, 7, 12, 20, 31])
def test_integrals_meet_the_exact_integral_of_the_form(n):
    """Against rational arithmetic on the fit's own coefficients, within the
    bound of newton_forms.integral_bound (the values' own bound at the
    Gauss-Legendre abscissae, the abscissae's and weights' rounding, the
    sum's); even and odd rule sizes, limits inside, outside and reversed."""
    interp, x, _ = leja_fit(n, 50 + n)
    coefficients = interp.get_coefficients()
    for a, b in [(-1.0, 1.0), (-0.3, 0.8), (0.9, -1.0), (0.25, 0.2500001), (-2.5, 1.5)]:
        exact = newton_forms.integral(x, coefficients, a, b)
        assert abs(interp.integral(a, b) - exact) <= newton_forms.integral_bound(x, coefficients, a, b), (a, b)


def test_integrals_agree_with_quadrature():
    """scipy.integrate.quad, independent of both the rule and the form's
    algebra, on a form of degree 19 over the data and beyond (|y| <= 1:
    quad's tolerances are set against that size)."""
    interp, _, _ = leja_fit(20, 9)
    for a, b in [(-1.0, 1.0), (-0.7, 0.4), (1.0, 1.1)]:
        reference, error = integrate.quad(interp, a, b, epsabs=1e-13 * (b - a), epsrel=1e-12, limit=200)
        assert abs(interp.integral(a, b) - reference) <= 4 * max(error, 1e-13 * (b - a)), (a, b)


@pytest.mark.parametrize("k", [-600, -400, -60, 60, 400, 600])
def test_power_of_two_scales_keep_the_bits_of_derivatives_and_integrals(k):
    """x scaled by 2^k is the same polynomial in another unit: the order-th
    derivative at 2^k t is 2^(-k order) times the unit fit's, and the integral
    over [2^k a, 2^k b] 2^k times it, bit for bit, the scaled fits (|k| >= 400
    here) included, wherever the result is a normal number."""
    x = [0.0, 1.25, 2.0, 3.5, 4.0, 5.75]
    y = [1.0, -2.0, 0.5, 3.0, -1.5, 2.25]
    unit = make(x, y)
    scaled = make([math.ldexp(v, k) for v in x], y)
    queries = [-0.5, 0.3, 1.7, 2.9, 5.0, 6.5]
    for order in range(1, 6):
        got = scaled.derivative([math.ldexp(q, k) for q in queries], order)
        for unit_value, have in zip(unit.derivative(queries, order), got):
            if unit_value != 0.0 and -1021 <= math.frexp(unit_value)[1] - k * order <= 1024:
                assert same_values([have], [math.ldexp(unit_value, -k * order)]), (order, unit_value, have)
    expected = [math.ldexp(v, k) for v in unit.integral(-0.5, queries)]
    assert same_values(scaled.integral(math.ldexp(-0.5, k), [math.ldexp(q, k) for q in queries]), expected)


def test_orders_beyond_the_degree_and_infinite_queries():
    interp = make([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])  # t^2 + t + 1
    assert interp.derivative([math.inf, -math.inf, math.nan], 1)[:2] == [math.inf, -math.inf]
    assert math.isnan(interp.derivative(math.nan, 1))
    # The top derivative is constant: no query reaches it, NaN included.
    assert interp.derivative([math.inf, math.nan, 5.0], 2) == [2.0, 2.0, 2.0]
    assert interp.derivative([math.inf, math.nan, 5.0], 3) == [0.0, 0.0, 0.0]
    assert interp.derivative(1.0, 10**9) == 0.0
