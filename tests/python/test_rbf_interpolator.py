"""RBFInterpolator: construction (kernel names, epsilon), weights, representations,
values against SciPy's Rbf for every kernel, the Gaussian uniform-grid batch,
the input it refuses, and derivatives and integrals against quadrature and
mpmath."""

import math
import re

import mpmath
import numpy as np
import pytest
from scipy import integrate
from scipy.interpolate import Rbf

from tavrel import RBFInterpolator

NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
AVAILABLE = "Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear"


def unknown(text):
    return f"Unknown kernel type '{text}'. {AVAILABLE}"


# ---- construction -------------------------------------------------------------


@pytest.mark.parametrize(
    ("kernel", "canonical"),
    [
        ("gaussian", "gaussian"),
        ("Gaussian", "gaussian"),
        (" gaussian", "gaussian"),
        ("gaussian ", "gaussian"),
        ("\u00a0\u2003GAUSSIAN\u3000\n", "gaussian"),
        ("multiquadric", "multiquadric"),
        ("inverse multiquadric", "inverse_multiquadric"),
        ("Inverse_Multiquadric", "inverse_multiquadric"),
        ("THIN PLATE SPLINE", "thin_plate_spline"),
        ("thin_plate_spline", "thin_plate_spline"),
        ("Linear", "linear"),
    ],
)
def test_kernel_texts_accepted(kernel, canonical):
    assert repr(RBFInterpolator(kernel)) == f"RBFInterpolator(kernel='{canonical}', epsilon=1.00, not fitted)"


@pytest.mark.parametrize(
    ("kernel", "reported"),
    [
        ("cubic", "cubic"),
        ("  Cubic ", "cubic"),
        ("thin-plate-spline", "thin-plate-spline"),
        ("inverse-multiquadric", "inverse-multiquadric"),
        ("", ""),
        ("\u0130NVERSE", "i\u0307nverse"),  # full lower-case mapping of U+0130
        ("\u200bgaussian", "\u200bgaussian"),  # zero width space is not white space
        ("gauss\u00a0ian", "gauss\u00a0ian"),
        # The message holds the whole name: a NUL does not end it.
        ("cubic\x00", "cubic\x00"),
        ("Gaussian\x00Linear", "gaussian\x00linear"),
    ],
)
def test_kernel_texts_refused(kernel, reported):
    with pytest.raises(ValueError) as caught:
        RBFInterpolator(kernel)
    assert str(caught.value) == unknown(reported)


def test_defaults_and_keywords():
    assert repr(RBFInterpolator()) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"
    interp = RBFInterpolator(epsilon=0.5, kernel="  Thin Plate Spline  ")
    assert repr(interp) == "RBFInterpolator(kernel='thin_plate_spline', epsilon=0.50, not fitted)"
    assert repr(RBFInterpolator("linear", 2)) == "RBFInterpolator(kernel='linear', epsilon=2.00, not fitted)"
    assert RBFInterpolator.__text_signature__ == '(kernel="gaussian", epsilon=1.0)'
    assert RBFInterpolator.__doc__ == "A thin Python layer around the shared RBF core implementation."
    assert RBFInterpolator.fit.__text_signature__ == "($self, x, y)"
    assert RBFInterpolator.get_weights.__text_signature__ == "($self)"


@pytest.mark.parametrize("epsilon", [0.0, -0.0, -1.0, -math.inf])
def test_epsilon_must_be_positive(epsilon):
    with pytest.raises(ValueError, match="^epsilon must be positive$"):
        RBFInterpolator("gaussian", epsilon)


@pytest.mark.parametrize("epsilon", [math.nan, math.inf])
def test_nan_and_infinite_epsilon_are_accepted(epsilon):
    interp = RBFInterpolator("multiquadric", epsilon)
    interp.fit([0.0, 1.0, 2.0], [1.0, 2.0, 0.5])  # whatever the values, no crash
    interp([0.5, 1.5])


def test_unknown_kernel_before_bad_epsilon():
    with pytest.raises(ValueError) as caught:
        RBFInterpolator("cubic", -1.0)
    assert str(caught.value) == unknown("cubic")


@pytest.mark.parametrize(
    ("args", "kwargs", "name"),
    [((3,), {}, "kernel"), ((b"gaussian",), {}, "kernel"), (("gaussian", "1.0"), {}, "epsilon"),
     ((), {"epsilon": None}, "epsilon")],
)
def test_wrong_argument_types(args, kwargs, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        RBFInterpolator(*args, **kwargs)


def test_unencodable_kernel_text():
    with pytest.raises(UnicodeEncodeError):
        RBFInterpolator("\ud800")


# ---- fit, weights, representations ---------------------------------------------


def test_two_points_linear_kernel():
    # A = [[0, 1], [1, 0]] so w = [3, 1]; s(2) = 3 * 2 + 1 * 1 = 7.
    interp = RBFInterpolator("linear", 0.5)
    interp.fit([0.0, 1.0], [1.0, 3.0])
    assert interp.get_weights() == [3.0, 1.0]
    assert interp(0.5) == 2.0
    assert interp(2.0) == 7.0
    assert repr(interp) == "RBFInterpolator(kernel='linear', epsilon=0.50, fitted with 2 points)"


def test_weights_follow_the_given_order_and_are_new_lists():
    interp = RBFInterpolator("multiquadric", 1.0)
    interp.fit([2.0, 0.0, 1.0], [5.0, 1.0, 3.0])
    reference = RBFInterpolator("multiquadric", 1.0)
    reference.fit([0.0, 1.0, 2.0], [1.0, 3.0, 5.0])
    weights = interp.get_weights()
    assert weights == pytest.approx([reference.get_weights()[i] for i in (2, 0, 1)], rel=1e-12)
    weights[0] = 99.0
    assert interp.get_weights() != weights
    assert interp.get_weights() is not interp.get_weights()


@pytest.mark.parametrize(
    ("kernel", "x", "y", "message"),
    [
        ("linear", [0.0, 1.0, 2.0], [1.0, 2.0], "x and y must have the same length (3 vs 2)"),
        ("linear", [], [], "x and y cannot be empty"),
        ("linear", [0.0, 1.0, 0.0], [1.0, 2.0, 3.0], "x values must be distinct"),
        ("gaussian", [0.0, math.nan], [1.0, 2.0], "x values must not be NaN"),
        ("linear", [5.0], [1.0], "Singular matrix near pivot 0"),
        ("thin_plate_spline", [5.0], [1.0], "Singular matrix near pivot 0"),
        ("gaussian", [0.0, 1e-9], [1.0, 2.0], "Singular matrix near pivot 1"),
    ],
)
def test_failed_fit_changes_nothing(kernel, x, y, message):
    interp = RBFInterpolator(kernel)
    interp.fit([0.0, 2.0], [1.0, 3.0])  # phi(2) != 0 for every kernel
    before = (interp.get_weights(), repr(interp), interp([0.25, 3.0]))
    with pytest.raises(ValueError) as caught:
        interp.fit(x, y)
    assert str(caught.value) == message
    assert (interp.get_weights(), repr(interp), interp([0.25, 3.0])) == before


def test_not_fitted():
    interp = RBFInterpolator()
    for call in (interp.get_weights, lambda: interp(0.5), lambda: interp([]), lambda: interp(np.zeros(0))):
        with pytest.raises(ValueError, match=f"^{re.escape(NOT_FITTED)}$"):
            call()


def test_one_point_gaussian():
    interp = RBFInterpolator("gaussian", 2.0)
    interp.fit([1.0], [4.0])
    assert interp.get_weights() == [4.0]
    assert interp(1.5) == 4.0 * math.exp((-4.0 * 0.5) * 0.5)


# ---- values against SciPy ---------------------------------------------------------

# SciPy's Rbf scales r by 1 / epsilon (phi = sqrt((r / eps)^2 + 1), exp(-(r /
# eps)^2), ...): its epsilon is the reciprocal of ours for the three scaled
# kernels; thin plate spline (r^2 log r) and linear (r) take none.
SCIPY_KERNELS = [
    ("gaussian", "gaussian", True),
    ("multiquadric", "multiquadric", True),
    ("inverse_multiquadric", "inverse", True),
    ("thin_plate_spline", "thin_plate", False),
    ("linear", "linear", False),
]


@pytest.mark.parametrize(("kernel", "scipy_name", "scaled"), SCIPY_KERNELS)
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_values_match_scipy_rbf(kernel, scipy_name, scaled, seed):
    rng = np.random.default_rng(seed)
    x = np.unique(rng.uniform(-4.0, 4.0, 15))
    rng.shuffle(x)
    y = rng.uniform(-2.0, 2.0, x.size)
    epsilon = 1.7
    interp = RBFInterpolator(kernel, epsilon)
    interp.fit(x, y)
    peer = Rbf(x, y, function=scipy_name, epsilon=1.0 / epsilon if scaled else 1.0)
    queries = np.concatenate([rng.uniform(-6.0, 6.0, 200), x])
    expected = peer(queries)
    scale = np.max(np.abs(y))
    np.testing.assert_allclose(interp(queries), expected, rtol=0, atol=1e-8 * scale)
    np.testing.assert_allclose(interp.get_weights(), peer.nodes, rtol=1e-7, atol=1e-9 * scale)


@pytest.mark.parametrize(
    ("kernel", "scale"), [("linear", 1e-13), ("thin_plate_spline", 1e-10), ("linear", 1e-150), ("thin_plate_spline", 1e-3)]
)
def test_closely_spaced_centres_fit(kernel, scale):
    # Centres 1e-13 apart give a linear-kernel matrix with entries of 1e-13:
    # well conditioned, only small. The pivot test judges it against its
    # largest entry, so it fits, and answers as SciPy does.
    x = scale * np.array([0.0, 1.0, 2.0, 3.0])
    y = np.array([1.0, 3.0, 2.0, 5.0])
    interp = RBFInterpolator(kernel)
    interp.fit(x, y)
    peer = Rbf(x, y, function={name: theirs for name, theirs, _ in SCIPY_KERNELS}[kernel])
    queries = scale * np.linspace(-1.0, 4.0, 51)
    np.testing.assert_allclose(interp(x), y, rtol=0, atol=1e-12)
    np.testing.assert_allclose(interp(queries), peer(queries), rtol=0, atol=1e-10)


# ---- batches ---------------------------------------------------------------------------


@pytest.mark.parametrize("kernel", [k for k, _, _ in SCIPY_KERNELS])
def test_batches_give_the_scalar_bits(kernel):
    rng = np.random.default_rng(4)
    x = rng.permutation(np.linspace(-3.0, 3.0, 17) + rng.uniform(-0.05, 0.05, 17))
    interp = RBFInterpolator(kernel, 1.3)
    interp.fit(x, np.sin(x))
    queries = np.concatenate([rng.uniform(-5.0, 5.0, 37), [math.nan, math.inf, -math.inf, x[3]]])
    scalars = [interp(float(q)) for q in queries]
    np.testing.assert_array_equal(interp(queries), scalars)
    assert interp(list(queries)) == pytest.approx(scalars, nan_ok=True, rel=0, abs=0)


def test_gaussian_uniform_batch_against_point_by_point():
    # x = 0 ... 9: the batch uses the recurrence, the scalar call sums directly.
    x = np.arange(10.0)
    y = np.cos(x)
    interp = RBFInterpolator("gaussian", 0.8)
    interp.fit(x, y)
    queries = np.concatenate([np.linspace(-3.0, 12.0, 301), [1e6, -1e6, 1e308, -1e308, math.inf, -math.inf]])
    batch = interp(queries)
    scalars = np.array([interp(float(q)) for q in queries])
    np.testing.assert_allclose(batch, scalars, rtol=1e-13, atol=1e-15)
    assert not np.any(np.isnan(batch))
    assert np.all(np.abs(batch[-6:]) < 1e-100)


def test_gaussian_uniform_batch_on_a_larger_grid():
    x = np.linspace(0.0, 10.0, 200)
    interp = RBFInterpolator("gaussian", 20.0)  # eps h = 1: well conditioned
    interp.fit(x, np.sin(x))
    queries = np.random.default_rng(5).uniform(-1.0, 11.0, 1000)
    scalars = np.array([interp(float(q)) for q in queries])
    np.testing.assert_allclose(interp(queries), scalars, rtol=1e-10, atol=1e-12)


@pytest.mark.parametrize("y", [[1.0, math.nan, 2.0, 3.0], [math.inf, 1.0, -math.inf, 0.0]])
def test_non_finite_y_and_queries_do_not_fail(y):
    for kernel in ("gaussian", "linear", "thin_plate_spline"):
        interp = RBFInterpolator(kernel)
        interp.fit([0.0, 1.0, 2.0, 3.0], y)
        interp(np.array([math.nan, math.inf, -math.inf, 0.5]))


# ---- derivatives and integrals ------------------------------------------------

KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


def phi(kernel, eps, d):
    """The kernel in mpmath, at a signed distance d."""
    r = abs(d)
    if kernel == "gaussian":
        return mpmath.exp(-((eps * r) ** 2))
    if kernel == "multiquadric":
        return mpmath.sqrt((eps * r) ** 2 + 1)
    if kernel == "inverse_multiquadric":
        return 1 / mpmath.sqrt((eps * r) ** 2 + 1)
    if kernel == "thin_plate_spline":
        return 0 if d == 0 else d * d * mpmath.log(r)
    return r


def phi_integral(kernel, eps, u, v):
    """The integral of the kernel over u < d < v, from its antiderivative."""
    eps = mpmath.mpf(eps)
    if kernel == "gaussian":
        x, y = eps * u, eps * v
        if x >= 0.5:
            difference = mpmath.erfc(x) - mpmath.erfc(y)
        elif y <= -0.5:
            difference = mpmath.erfc(-y) - mpmath.erfc(-x)
        else:
            difference = mpmath.erf(y) - mpmath.erf(x)
        return mpmath.sqrt(mpmath.pi) / (2 * eps) * difference

    def antiderivative(t):
        s = eps * t
        if kernel == "multiquadric":
            return (s * mpmath.sqrt(s * s + 1) + mpmath.asinh(s)) / (2 * eps)
        if kernel == "inverse_multiquadric":
            return mpmath.asinh(s) / eps
        if kernel == "thin_plate_spline":
            return 0 if t == 0 else t**3 * (mpmath.log(abs(t)) / 3 - mpmath.mpf(1) / 9)
        return t * abs(t) / 2

    with mpmath.workdps(120):
        return antiderivative(v) - antiderivative(u)


def term_magnitudes(kernel, eps, x, weights):
    """t -> sum |w_i phi(|t - x_i|)|, the size of the sum's rounding."""
    x = np.asarray(x)
    weights = np.abs(np.asarray(weights))

    def magnitude(t):
        r = np.abs(t - x)
        if kernel == "gaussian":
            values = np.exp(-((eps * r) ** 2))
        elif kernel == "multiquadric":
            values = np.sqrt((eps * r) ** 2 + 1)
        elif kernel == "inverse_multiquadric":
            values = 1 / np.sqrt((eps * r) ** 2 + 1)
        elif kernel == "thin_plate_spline":
            values = np.abs(r * r * np.log(np.where(r > 0, r, 1.0)))
        else:
            values = r
        return float(np.sum(weights * values))

    return magnitude


def random_fit(kernel, seed, n=10):
    """A fit to random data; epsilon drawn so that the system stays solvable."""
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(-3.0, 3.0, n))
    y = rng.normal(size=n)
    eps = float(rng.uniform(1.5, 4.0))
    interp = RBFInterpolator(kernel, eps)
    interp.fit(list(x), list(y))
    return interp, x, eps


@pytest.mark.parametrize("kernel", KERNELS)
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_integrals_match_quadrature_on_random_data(kernel, seed):
    """scipy.integrate.quad of the values, split at the centres (where the
    linear and thin-plate kernels have kinks). The tolerance is relative to
    the integral of sum |w_i phi_i|: the values that quad sums are rounded
    to that size, and the weights of a fit are large and of both signs."""
    interp, x, eps = random_fit(kernel, seed)
    magnitude = term_magnitudes(kernel, eps, x, interp.get_weights())
    rng = np.random.default_rng(seed + 10)
    limits = [(-5.0, 6.0), (x[0], x[-1]), (x[2] - 0.01, x[2] + 0.02)]
    limits += [tuple(sorted(rng.uniform(-6.0, 6.0, 2))) for _ in range(6)]
    for a, b in limits:
        points = [c for c in x if a < c < b]
        reference = integrate.quad(interp, a, b, points=points or None, limit=400, epsabs=0, epsrel=1e-13)[0]
        scale = integrate.quad(magnitude, a, b, points=points or None, limit=400)[0]
        assert abs(interp.integral(a, b) - reference) <= 1e-13 * scale, (a, b)


@pytest.mark.parametrize("kernel", KERNELS)
def test_integrals_and_derivatives_against_mpmath(kernel):
    """The exact integral and derivatives of the fitted sum (its own weights)
    in 40 digits. Tolerance: 64 ulps of sum |w_i term_i|; the rounding of
    t - x_i alone moves a Gaussian term by eps^2 r^2 ulps."""
    mpmath.mp.dps = 40
    interp, x, eps = random_fit(kernel, 7)
    weights = interp.get_weights()
    cases = [(-4.0, 5.0), (0.3, 0.3 + 2.0**-30), (x[3], x[4]), (-9.0, -8.0), (6.5, 7.0), (x[1] - 1e-6, x[1])]
    for a, b in cases:
        terms = [w * phi_integral(kernel, eps, mpmath.mpf(a) - c, mpmath.mpf(b) - c) for c, w in zip(x, weights)]
        scale = float(sum(abs(t) for t in terms))
        assert abs(interp.integral(a, b) - float(sum(terms))) <= 64 * 2.0**-52 * scale, (a, b)
    for t in [-4.2, 0.37, 1.9, 5.5]:
        for order in (1, 2):
            terms = [
                w * mpmath.diff(lambda s, c=c: phi(kernel, eps, s - c), mpmath.mpf(t), order)
                for c, w in zip(x, weights)
            ]
            scale = float(sum(abs(v) for v in terms))
            assert abs(interp.derivative(t, order) - float(sum(terms))) <= 64 * 2.0**-52 * scale, (t, order)


def test_derivatives_at_centres():
    """The linear kernel takes the slope on the right of a centre; the thin
    plate spline's first derivative is continuous there and its second is
    -inf times the sign of the centre's weight."""
    linear = RBFInterpolator("linear")
    linear.fit([0.0, 1.0], [1.0, 3.0])  # 3 |t| + |t - 1|
    assert linear.derivative([-1.0, 0.0, 0.5, 1.0, 2.0]) == [-4.0, 2.0, 2.0, 4.0, 4.0]
    assert linear.derivative([0.0, 1.0], 2) == [0.0, 0.0]
    tps = RBFInterpolator("thin_plate_spline")
    tps.fit([0.0, 1.5, 3.5], [1.0, -1.0, 2.0])
    weights = tps.get_weights()
    h = 1e-7
    for c, w in zip([0.0, 1.5, 3.5], weights):
        assert tps.derivative(c, 2) == -math.copysign(math.inf, w)
        slope = (tps(c + h) - tps(c - h)) / (2 * h)
        assert abs(tps.derivative(c) - slope) <= 1e-6 * (1 + abs(slope))
    assert math.isnan(linear.derivative(math.nan)) and math.isnan(tps.derivative(math.nan, 2))


@pytest.mark.parametrize("order", [3, 4, 50, 10**9, 2**70])
def test_orders_above_two_are_refused(order):
    interp, _, _ = random_fit("gaussian", 1)
    message = f"RBF derivatives are available for orders 0, 1 and 2, got {min(order, 2**64 - 1)}"
    with pytest.raises(ValueError, match=f"^{message}$"):
        interp.derivative(1.0, order)
    with pytest.raises(ValueError, match=f"^{message}$"):
        interp.derivative(np.array([1.0, 2.0]), order)


@pytest.mark.parametrize(
    ("kernel", "eps", "a", "b", "expected"),
    [
        # mpmath in 120 digits, one centre at 0 of weight 1: eps t underflows
        # or overflows, or the span is short far from the centre.
        ("multiquadric", 1e-300, 2.9, 3.1, 0.20000000000000017764),
        ("multiquadric", 1e150, -2.0, 1e5, 5.0000000019999999042e159),
        ("inverse_multiquadric", 1e200, -1e200, -1e199, 2.3025850929940456262e-200),
        ("inverse_multiquadric", 1.0, 1e10, 1e10 + 1, 9.9999999995e-11),
        ("gaussian", 2.0, 9.0, 10.0, 2.6951796918905505673e-143),
        ("gaussian", 1e-300, 0.5, 0.500000000001, 9.9997787827987849596e-13),
    ],
)
def test_integrals_where_eps_r_is_extreme(kernel, eps, a, b, expected):
    interp = RBFInterpolator(kernel, eps)
    interp.fit([0.0], [1.0])
    assert interp.integral(a, b) == pytest.approx(expected, rel=1e-15)
