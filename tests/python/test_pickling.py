"""Pickling and copying: every interpolator, fitted or not, comes back from
pickle (protocols 2 to 5), copy and deepcopy answering every later call with
the same bits; a state that no object could have saved raises ValueError and
changes nothing.

One table of subjects (an object of each class in a state worth saving, built
by its public calls) drives the round trips; one table of hostile states per
class drives the refusals.
"""

from __future__ import annotations

import copy
import math
import pickle
import struct
from dataclasses import dataclass
from typing import Any, Callable

import numpy as np
import pytest

from tavrel import (
    ChebyshevInterpolator,
    CubicSplineInterpolator,
    HermiteInterpolator,
    LagrangeInterpolator,
    LeastSquaresInterpolator,
    LinearInterpolator,
    NewtonInterpolator,
    QuadraticInterpolator,
    RBFInterpolator,
)

NAN = math.nan
INF = math.inf
FORMAT_VERSION = 1

# Unsorted on purpose (the classes that keep the caller's order keep it).
X = [0.5, -1.0, 2.25, 1.0, 3.0, 0.0]
Y = [1.5, -0.25, 2.0, 0.75, -1.0, 0.5]
DY = [0.0, 1.0, -2.0, 0.5, 1.5, -0.75]
SORTED_X = sorted(X)
UNIFORM_X = [0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0]
UNIFORM_Y = [0.25, -1.0, 2.0, 0.5, 1.0, -0.5, 3.0]


def cheb_function(t):
    return math.sin(3.0 * t) + t * t


@dataclass(frozen=True)
class Subject:
    """An object of one class, built by public calls, and what else it offers."""

    label: str
    build: Callable[[], Any]
    queries: tuple[float, ...]
    getters: tuple[str, ...] = ()  # argument-less methods worth comparing
    # Edits applied after the round trip to both the original and the copy:
    # each later result must agree too, failures included.
    later: tuple[Callable[[Any], Any], ...] = ()


def built(factory, *steps):
    def build():
        obj = factory()
        for step in steps:
            step(obj)
        return obj

    return build


def fit(*args):
    return lambda obj: obj.fit(*args)


def call(name, *args):
    return lambda obj: getattr(obj, name)(*args)


QUERIES = (-2.0, -1.0, -0.3, 0.0, 0.5, 0.8, 1.0, 2.25, 2.9, 3.0, 4.5, INF, -INF, NAN)
CHEB_QUERIES = (-1.0, -0.7, 0.0, 0.3, 1.0, 2.0, 2.5, NAN, INF)

EDITABLE_LATER = (
    call("add_point", 1.75, -0.5),
    call("add_point", 1.75, 0.0),  # a duplicate now: the same failure on both
    call("update_y", [float(v) for v in range(len(X) + 1)]),
    call("update_y", [1.0]),  # wrong length
    call("add_point", -3.0, 2.0),
    fit([0.0, 1.0, 2.0], [1.0, 3.0, 2.0]),
)
FIT_LATER = (
    fit([3.0, 1.0, 2.0, 0.0, 4.0], [1.0, 3.0, 2.0, 0.0, -1.0]),
    fit([0.0], []),  # refused: the fit from before stays
)

SUBJECTS = [
    Subject("linear-unfitted", LinearInterpolator, QUERIES, (), EDITABLE_LATER),
    Subject("linear-fitted", built(LinearInterpolator, fit(X, Y)), QUERIES, (), EDITABLE_LATER),
    Subject("linear-uniform", built(LinearInterpolator, fit(UNIFORM_X, UNIFORM_Y)), QUERIES, (), EDITABLE_LATER),
    Subject("linear-edited",
            built(LinearInterpolator, fit(X, Y), call("add_point", 1.5, 9.0), call("update_y", Y + [4.0])),
            QUERIES, (), EDITABLE_LATER),
    Subject("lagrange-unfitted", LagrangeInterpolator, QUERIES, (), EDITABLE_LATER),
    Subject("lagrange-fitted", built(LagrangeInterpolator, fit(X, Y)), QUERIES, (), EDITABLE_LATER),
    # The weights depend on the order of fit and add_point, not only on the
    # points: the state must carry that history.
    Subject("lagrange-edited",
            built(LagrangeInterpolator, fit(X[:2], Y[:2]), call("add_point", X[2], Y[2]),
                  call("update_y", [7.0, -1.0, 0.5]), call("add_point", X[3], Y[3]),
                  call("add_point", X[4], Y[4])),
            QUERIES, (), EDITABLE_LATER),
    Subject("lagrange-refitted",
            built(LagrangeInterpolator, fit(X[:2], Y[:2]), call("add_point", 5.0, 1.0), fit(X, Y),
                  call("add_point", 4.0, 2.0)),
            QUERIES, (), EDITABLE_LATER),
    Subject("newton-unfitted", NewtonInterpolator, QUERIES, ("get_coefficients",), FIT_LATER),
    Subject("newton-fitted", built(NewtonInterpolator, fit(X, Y)), QUERIES, ("get_coefficients",), FIT_LATER),
    # Fitted in a scaled coordinate: the state carries the scale.
    Subject("newton-scaled", built(NewtonInterpolator, fit([0.0, 1e170, 2e170], [0.0, 1.0, 4.0])),
            [0.0, 5e169, 1.5e170, 3e170, -1e170], ("get_coefficients",), FIT_LATER),
    Subject("quadratic-unfitted", QuadraticInterpolator, QUERIES, (), FIT_LATER),
    Subject("quadratic-fitted", built(QuadraticInterpolator, fit(SORTED_X, Y)), QUERIES, (), FIT_LATER),
    Subject("quadratic-uniform", built(QuadraticInterpolator, fit(UNIFORM_X, UNIFORM_Y)), QUERIES, (), FIT_LATER),
    Subject("cubic-spline-unfitted", CubicSplineInterpolator, QUERIES, ("num_segments",), FIT_LATER),
    Subject("cubic-spline-two", built(CubicSplineInterpolator, fit([0.0, 2.0], [1.0, -1.0])), QUERIES,
            ("num_segments",), FIT_LATER),
    Subject("cubic-spline-three", built(CubicSplineInterpolator, fit([0.0, 1.0, 3.0], [1.0, -1.0, 2.0])),
            QUERIES, ("num_segments",), FIT_LATER),
    Subject("cubic-spline-fitted", built(CubicSplineInterpolator, fit(SORTED_X, Y)), QUERIES,
            ("num_segments",), FIT_LATER),
    Subject("cubic-spline-uniform", built(CubicSplineInterpolator, fit(UNIFORM_X, UNIFORM_Y)), QUERIES,
            ("num_segments",), FIT_LATER),
    Subject("hermite-unfitted", HermiteInterpolator, QUERIES, ("get_coefficients",),
            (fit([0.0, 1.0], [1.0, 2.0], [0.0, 1.0]),)),
    Subject("hermite-fitted", built(HermiteInterpolator, fit(X, Y, DY)), QUERIES, ("get_coefficients",),
            (fit([0.0, 1.0], [1.0, 2.0], [0.0, 1.0]), fit([0.0], [1.0], []))),
    Subject("least-squares-unfitted", built(lambda: LeastSquaresInterpolator(3)), QUERIES,
            ("get_coefficients", "get_degree", "r_squared"), FIT_LATER),
    Subject("least-squares-line", built(lambda: LeastSquaresInterpolator(1), fit(X, Y)), QUERIES,
            ("get_coefficients", "get_degree", "r_squared"), FIT_LATER),
    Subject("least-squares-cubic", built(lambda: LeastSquaresInterpolator(3), fit(X, Y)), QUERIES,
            ("get_coefficients", "get_degree", "r_squared"), FIT_LATER),
    Subject("rbf-unfitted", built(lambda: RBFInterpolator("multiquadric", 0.5)), QUERIES, ("get_weights",),
            FIT_LATER),
    # On a uniform grid the Gaussian batch takes its recurrence.
    Subject("rbf-gaussian-uniform", built(lambda: RBFInterpolator("gaussian", 1.5), fit(UNIFORM_X, UNIFORM_Y)),
            QUERIES, ("get_weights",), FIT_LATER),
    Subject("rbf-inverse-multiquadric", built(lambda: RBFInterpolator(" Inverse Multiquadric", 0.75), fit(X, Y)),
            QUERIES, ("get_weights",), FIT_LATER),
    Subject("rbf-thin-plate", built(lambda: RBFInterpolator("thin_plate_spline"), fit(X, Y)), QUERIES,
            ("get_weights",), FIT_LATER),
    Subject("rbf-nan-epsilon", built(lambda: RBFInterpolator("linear", NAN), fit(X, Y)), QUERIES,
            ("get_weights",), FIT_LATER),
    Subject("chebyshev-unfitted", built(lambda: ChebyshevInterpolator(7, -1.0, 2.5)), CHEB_QUERIES,
            ("get_nodes", "get_coefficients"), (call("fit_function", cheb_function), fit([1.0]))),
    Subject("chebyshev-clenshaw", built(lambda: ChebyshevInterpolator(9, -1.0, 2.5), call("fit_function",
                                                                                           cheb_function)),
            CHEB_QUERIES, ("get_nodes", "get_coefficients"),
            (call("set_method", False), fit([float(k) for k in range(9)]))),
    Subject("chebyshev-direct",
            built(lambda: ChebyshevInterpolator(4), fit([1.0, -2.0, NAN, 0.5]), call("set_method", False)),
            CHEB_QUERIES, ("get_nodes", "get_coefficients"), (call("set_method", True),)),
]
SUBJECT_PARAMS = [pytest.param(s, id=s.label) for s in SUBJECTS]


def outcome(function, *args):
    """A result by its exact bits (NaN payloads aside), a failure by its type
    and message."""
    try:
        value = function(*args)
    except Exception as error:  # noqa: BLE001 - the failure is the observation
        return (type(error).__name__, str(error))
    if value is None or isinstance(value, (str, int)):
        return value
    if isinstance(value, np.ndarray):
        return ("array", value.dtype.str, tuple(hex_bits(v) for v in value))
    if isinstance(value, list):
        return ("list", tuple(hex_bits(v) for v in value))
    return ("float", hex_bits(value))


def hex_bits(value) -> str:
    value = float(value)
    return "nan" if math.isnan(value) else struct.pack("<d", value).hex()


def observe(obj, subject: Subject):
    """Everything the object shows from outside."""
    queries = list(subject.queries)
    return (
        type(obj),
        repr(obj),
        tuple(outcome(obj, q) for q in queries),
        outcome(obj, queries),
        outcome(obj, np.array(queries)),
        outcome(obj, np.linspace(-1.0, 3.0, 37)),
        tuple(outcome(getattr(obj, name)) for name in subject.getters),
    )


def observe_later(obj, subject: Subject):
    """Each later edit's outcome, and what the object shows after it."""
    seen = []
    for edit in subject.later:
        seen.append(outcome(edit, obj))
        seen.append(observe(obj, subject))
    return seen


COPIERS = {
    **{f"pickle-{p}": (lambda obj, p=p: pickle.loads(pickle.dumps(obj, protocol=p))) for p in range(2, 6)},
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}
COPIER_PARAMS = [pytest.param(f, id=name) for name, f in COPIERS.items()]


# ---- round trips ----------------------------------------------------------------


@pytest.mark.parametrize("copier", COPIER_PARAMS)
@pytest.mark.parametrize("subject", SUBJECT_PARAMS)
def test_copy_behaves_as_the_original(subject, copier):
    original = subject.build()
    duplicate = copier(original)
    assert duplicate is not original
    assert observe(duplicate, subject) == observe(original, subject)
    # The copy shares nothing, and goes on exactly as the original would.
    assert observe_later(duplicate, subject) == observe_later(subject.build(), subject)
    assert observe(original, subject) == observe(subject.build(), subject)


@pytest.mark.parametrize("subject", SUBJECT_PARAMS)
def test_reduce_layout(subject):
    obj = subject.build()
    cls, arguments, state = obj.__reduce__()
    assert cls is type(obj)
    assert isinstance(arguments, tuple)
    version, fitted, point_count, arrays, counts = state
    assert (version, type(fitted), type(point_count)) == (FORMAT_VERSION, bool, int)
    assert all(type(a) is bytes and len(a) == 8 * point_count for a in arrays)
    assert all(type(c) is int and c >= 0 for c in counts)
    if not fitted:
        assert (point_count, arrays, counts) == (0, (), ())
    # The constructor arguments alone rebuild the parameters, unfitted.
    fresh = cls(*arguments)
    fresh.__setstate__(state)
    assert observe(fresh, subject) == observe(obj, subject)
    # Restoring the same state again is harmless.
    obj.__setstate__(state)
    assert observe(obj, subject) == observe(subject.build(), subject)


def test_state_arrays_are_little_endian_doubles():
    obj = LinearInterpolator()
    obj.fit(X, Y)
    _, _, (_, _, n, (x_bytes, y_bytes), _) = obj.__reduce__()
    order = np.argsort(X, kind="stable")
    assert n == len(X)
    assert x_bytes == np.array(X, dtype="<f8")[order].tobytes()
    assert y_bytes == np.array(Y, dtype="<f8")[order].tobytes()


@pytest.mark.parametrize("subject", [pytest.param(s, id=s.label) for s in SUBJECTS if "unfitted" not in s.label])
def test_unfitted_state_does_not_unfit(subject):
    # No call returns a fitted object to unfitted, and neither does a state.
    fitted = subject.build()
    unfitted = type(fitted)(*fitted.__reduce__()[1])
    before = observe(fitted, subject)
    with pytest.raises(ValueError, match=f"^invalid state for {type(fitted).__name__}: an unfitted state cannot "
                                         "replace a fit$"):
        fitted.__setstate__(unfitted.__reduce__()[2])
    assert observe(fitted, subject) == before


def test_lagrange_history_matters():
    # Why the Lagrange state carries the size of the last fit: a fresh fit of
    # the same points gives other bits than fit-then-add_point.
    edited = LagrangeInterpolator()
    edited.fit(X[:2], Y[:2])
    for x, y in zip(X[2:], Y[2:]):
        edited.add_point(x, y)
    refitted = LagrangeInterpolator()
    refitted.fit(X, Y)
    queries = np.linspace(-1.0, 3.0, 101)
    assert edited(queries).tobytes() != refitted(queries).tobytes()
    assert pickle.loads(pickle.dumps(edited))(queries).tobytes() == edited(queries).tobytes()


def test_chebyshev_keeps_the_method_set_after_construction():
    obj = ChebyshevInterpolator(5, 0.0, 1.0, True)
    obj.set_method(False)
    assert obj.__reduce__()[1] == (5, 0.0, 1.0, False)


def test_large_fit_round_trip():
    x = np.linspace(-3.0, 7.0, 200_001)
    obj = CubicSplineInterpolator()
    obj.fit(x, np.sin(x))
    queries = np.linspace(-4.0, 8.0, 10_007)
    assert pickle.loads(pickle.dumps(obj, protocol=5))(queries).tobytes() == obj(queries).tobytes()


# ---- calling conventions ------------------------------------------------------------


def test_signatures_and_keywords():
    import inspect

    for cls in (LinearInterpolator, RBFInterpolator, ChebyshevInterpolator):
        assert str(inspect.signature(cls.__reduce__)) == "(self, /)"
        assert str(inspect.signature(cls.__setstate__)) == "(self, state, /)"
    obj = LinearInterpolator()
    state = obj.__reduce__()[2]
    with pytest.raises(TypeError):
        obj.__setstate__(state=state)
    with pytest.raises(TypeError):
        obj.__setstate__()
    with pytest.raises(TypeError):
        obj.__reduce__(2)


def test_setstate_and_reduce_respect_the_borrow():
    obj = ChebyshevInterpolator(3)
    state = obj.__reduce__()[2]
    # fit_function holds the object to itself while it samples func.
    with pytest.raises(RuntimeError, match="Already borrowed"):
        obj.fit_function(lambda t: obj.__setstate__(state))
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        obj.fit_function(lambda t: obj.__reduce__())
    assert repr(obj) == "ChebyshevInterpolator(n_points=3, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"

    # A call holds it shared: reading its state is fine, replacing it is not.
    linear = LinearInterpolator()
    linear.fit(X, Y)
    seen = []

    class Query:
        def __init__(self, action):
            self.action = action

        def __float__(self):
            try:
                seen.append(self.action())
            except RuntimeError as error:
                seen.append(str(error))
            return 0.5

    assert linear(Query(linear.__reduce__)) == linear(0.5)
    assert seen.pop()[2] == linear.__reduce__()[2]
    assert linear(Query(lambda: linear.__setstate__(LinearInterpolator().__reduce__()[2]))) == linear(0.5)
    assert seen.pop() == "Already borrowed"
    assert repr(linear).startswith("LinearInterpolator(fitted with 6 points")


# ---- hostile states ----------------------------------------------------------------------


def doubles(values) -> bytes:
    return np.asarray(values, dtype="<f8").tobytes()


def fitted_state(*arrays, counts=()):
    return (FORMAT_VERSION, True, len(arrays[0]), tuple(doubles(a) for a in arrays), tuple(counts))


def bits(value: float) -> int:
    """A double parameter as a fitted state carries it: its IEEE bits."""
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def state_of(build):
    return build().__reduce__()[2]


# The parameters a fitted state carries after the core's counts, for the
# objects under attack below.
LEAST_SQUARES_2 = [2]
RBF_GAUSSIAN_HALF = [0, bits(0.5)]
CHEBYSHEV_INTERVAL = [bits(-1.0), bits(2.5)]


@dataclass(frozen=True)
class ClassUnderAttack:
    name: str
    build: Callable[[], Any]  # a fitted object
    queries: tuple[float, ...]
    getters: tuple[str, ...]
    # States that no object of the class could have saved, by label.
    specific: tuple[tuple[str, Any], ...]


CLASSES = [
    ClassUnderAttack("LinearInterpolator", built(LinearInterpolator, fit(X, Y)), QUERIES, (), (
        ("unsorted x", fitted_state([0.0, 2.0, 1.0], [1.0, 2.0, 3.0])),
        ("repeated x", fitted_state([0.0, 1.0, 1.0], [1.0, 2.0, 3.0])),
        ("NaN x", fitted_state([0.0, NAN, 1.0], [1.0, 2.0, 3.0])),
        ("NaN first x", fitted_state([NAN], [1.0])),
    )),
    ClassUnderAttack("LagrangeInterpolator", built(LagrangeInterpolator, fit(X, Y)), QUERIES, (), (
        ("fit count 0", fitted_state([0.0, 1.0], [1.0, 2.0], counts=[0])),
        ("fit count beyond n", fitted_state([0.0, 1.0], [1.0, 2.0], counts=[3])),
        ("huge fit count", fitted_state([0.0, 1.0], [1.0, 2.0], counts=[2**64 - 1])),
        ("added point repeats a node", fitted_state([0.0, 1.0, 0.0], [1.0, 2.0, 3.0], counts=[2])),
        ("added point within 2^-52", fitted_state([0.0, 1.0, 2.0**-53], [1.0, 2.0, 3.0], counts=[1])),
        ("no fit count", fitted_state([0.0, 1.0], [1.0, 2.0])),
    )),
    ClassUnderAttack("NewtonInterpolator", built(NewtonInterpolator, fit(X, Y)), QUERIES, ("get_coefficients",), (
        ("one array", fitted_state([0.0, 1.0])),
        ("a count", fitted_state([0.0, 1.0], [1.0, 2.0], counts=[1])),
    )),
    ClassUnderAttack("QuadraticInterpolator", built(QuadraticInterpolator, fit(SORTED_X, Y)), QUERIES, (), (
        ("two points", fitted_state([0.0, 1.0], [1.0, 2.0])),
        ("unsorted x", fitted_state([0.0, 2.0, 1.0], [1.0, 2.0, 3.0])),
        ("repeated x", fitted_state([0.0, 1.0, 1.0, 2.0], [1.0, 2.0, 3.0, 4.0])),
        ("NaN x", fitted_state([0.0, NAN, 1.0], [1.0, 2.0, 3.0])),
    )),
    ClassUnderAttack("CubicSplineInterpolator", built(CubicSplineInterpolator, fit(SORTED_X, Y)), QUERIES,
                     ("num_segments",), (
        ("one point", fitted_state([0.0], [1.0])),
        ("unsorted x", fitted_state([0.0, 2.0, 1.0, 3.0], [1.0, 2.0, 3.0, 4.0])),
        ("repeated x", fitted_state([0.0, 1.0, 1.0, 2.0], [1.0, 2.0, 3.0, 4.0])),
        ("NaN x", fitted_state([0.0, 1.0, NAN], [1.0, 2.0, 3.0])),
    )),
    ClassUnderAttack("HermiteInterpolator", built(HermiteInterpolator, fit(X, Y, DY)), QUERIES,
                     ("get_coefficients",), (
        ("no dy", fitted_state([0.0, 1.0], [1.0, 2.0])),
    )),
    ClassUnderAttack("LeastSquaresInterpolator", built(lambda: LeastSquaresInterpolator(2), fit(X, Y)), QUERIES,
                     ("get_coefficients", "r_squared"), (
        ("too few points for the degree", fitted_state([0.0, 1.0], [1.0, 2.0], counts=LEAST_SQUARES_2)),
        ("NaN y", fitted_state([0.0, 1.0, 2.0, 3.0], [1.0, NAN, 2.0, 0.0], counts=LEAST_SQUARES_2)),
        ("infinite x", fitted_state([0.0, INF, 2.0, 3.0], [1.0, 1.0, 2.0, 0.0], counts=LEAST_SQUARES_2)),
        # A state must be of this object's parameters, not only of its class.
        ("another degree", state_of(built(lambda: LeastSquaresInterpolator(3), fit(X, Y)))),
        ("no degree", fitted_state(X, Y)),
    )),
    ClassUnderAttack("RBFInterpolator", built(lambda: RBFInterpolator("gaussian", 0.5), fit(X, Y)), QUERIES,
                     ("get_weights",), (
        ("NaN x", fitted_state([0.0, NAN, 1.0], [1.0, 2.0, 3.0], counts=RBF_GAUSSIAN_HALF)),
        ("repeated x, unsorted", fitted_state([1.0, 0.0, 1.0], [1.0, 2.0, 3.0], counts=RBF_GAUSSIAN_HALF)),
        ("repeated x, sorted", fitted_state([0.0, 0.0], [1.0, 2.0], counts=RBF_GAUSSIAN_HALF)),
        ("another kernel", state_of(built(lambda: RBFInterpolator("multiquadric", 0.5), fit(X, Y)))),
        ("another epsilon", state_of(built(lambda: RBFInterpolator("gaussian", 0.25), fit(X, Y)))),
        ("NaN epsilon", state_of(built(lambda: RBFInterpolator("gaussian", NAN), fit(X, Y)))),
        ("parameters swapped", fitted_state(X, Y, counts=RBF_GAUSSIAN_HALF[::-1])),
    )),
    ClassUnderAttack("ChebyshevInterpolator",
                     built(lambda: ChebyshevInterpolator(5, -1.0, 2.5), fit([1.0, 2.0, 0.5, -1.0, 3.0])),
                     CHEB_QUERIES, ("get_coefficients",), (
        ("coefficients short of n_points", fitted_state([1.0, 2.0, 3.0, 4.0], counts=CHEBYSHEV_INTERVAL)),
        ("coefficients beyond n_points", fitted_state([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], counts=CHEBYSHEV_INTERVAL)),
        ("two arrays", fitted_state([1.0] * 5, [1.0] * 5, counts=CHEBYSHEV_INTERVAL)),
        ("another x_max", state_of(built(lambda: ChebyshevInterpolator(5, -1.0, 3.0), fit([1.0] * 5)))),
        ("another x_min", state_of(built(lambda: ChebyshevInterpolator(5, -0.5, 2.5), fit([1.0] * 5)))),
        ("another n_points", state_of(built(lambda: ChebyshevInterpolator(6, -1.0, 2.5), fit([1.0] * 6)))),
    )),
]


def generic_hostiles(valid):
    """States broken in their layout, derived from a valid fitted state."""
    version, fitted, n, arrays, counts = valid
    first = arrays[0]
    return [
        ("None", None),
        ("list", list(valid)),
        ("dict", {"state": valid}),
        ("short tuple", valid[:4]),
        ("long tuple", valid + (0,)),
        ("version 0", (0,) + valid[1:]),
        ("version 2", (2,) + valid[1:]),
        ("version True", (True,) + valid[1:]),
        ("version 1.0", (1.0,) + valid[1:]),
        ("version str", ("1",) + valid[1:]),
        ("version huge", (2**80,) + valid[1:]),
        ("fitted int", (version, 1, n, arrays, counts)),
        ("fitted None", (version, None, n, arrays, counts)),
        ("unfitted with points", (version, False, n, arrays, counts)),
        ("unfitted with arrays", (version, False, 0, tuple(b"" for _ in arrays), counts)),
        ("fitted without points", (version, True, 0, tuple(b"" for _ in arrays), counts)),
        ("fitted without arrays", (version, True, n, (), counts)),
        ("point count negative", (version, True, -1, arrays, counts)),
        ("point count float", (version, True, float(n), arrays, counts)),
        ("point count str", (version, True, str(n), arrays, counts)),
        ("point count bool", (version, True, True, arrays, counts)),
        ("point count one more", (version, True, n + 1, arrays, counts)),
        ("point count one less", (version, True, n - 1, arrays, counts)),
        ("huge point count, short buffer", (version, True, 2**61, arrays, counts)),
        ("point count past size_t", (version, True, 2**64 + n, arrays, counts)),
        ("point count wraps to the buffer", (version, True, n + 2**61, arrays, counts)),
        ("arrays list", (version, True, n, list(arrays), counts)),
        ("arrays bytes", (version, True, n, first, counts)),
        ("array bytearray", (version, True, n, (bytearray(first),) + arrays[1:], counts)),
        ("array memoryview", (version, True, n, (memoryview(first),) + arrays[1:], counts)),
        ("array str", (version, True, n, (first.decode("latin-1"),) + arrays[1:], counts)),
        ("array of floats", (version, True, n, (list(np.frombuffer(first)),) + arrays[1:], counts)),
        ("array truncated", (version, True, n, (first[:-1],) + arrays[1:], counts)),
        ("array one byte long", (version, True, n, (first + b"\0",) + arrays[1:], counts)),
        ("array one double long", (version, True, n, (first + bytes(8),) + arrays[1:], counts)),
        ("arrays of two lengths", (version, True, n, arrays + (first[:-8],), counts)),
        ("one array more", (version, True, n, arrays + (first,), counts)),
        ("one array less", (version, True, n, arrays[:-1], counts)),
        ("counts list", (version, True, n, arrays, list(counts))),
        ("counts None", (version, True, n, arrays, None)),
        ("count negative", (version, True, n, arrays, counts + (-1,))),
        ("count float", (version, True, n, arrays, counts + (1.0,))),
        ("count bool", (version, True, n, arrays, (True,) * (len(counts) or 1))),
        ("one count more", (version, True, n, arrays, counts + (1,))),
    ]


def hostile_params():
    params = []
    for target in CLASSES:
        valid = target.build().__reduce__()[2]
        rows = generic_hostiles(valid) + list(target.specific)
        params += [pytest.param(target, state, id=f"{target.name}-{label}") for label, state in rows]
    return params


def seen(obj, target: ClassUnderAttack):
    queries = list(target.queries)
    return (
        repr(obj),
        tuple(outcome(obj, q) for q in queries),
        outcome(obj, np.array(queries)),
        tuple(outcome(getattr(obj, name)) for name in target.getters),
    )


@pytest.mark.parametrize(("target", "state"), hostile_params())
def test_hostile_state_is_refused_and_changes_nothing(target, state):
    # Any state that is not what __reduce__ gives raises ValueError, a state of
    # the wrong type included.
    fitted = target.build()
    before = seen(fitted, target)
    with pytest.raises(ValueError, match=f"^invalid state for {target.name}: "):
        fitted.__setstate__(state)
    assert seen(fitted, target) == before
    assert pickle.loads(pickle.dumps(fitted)).__reduce__() == fitted.__reduce__()

    unfitted = type(fitted)(*fitted.__reduce__()[1])
    before = seen(unfitted, target)
    with pytest.raises(ValueError, match=f"^invalid state for {target.name}: "):
        unfitted.__setstate__(state)
    assert seen(unfitted, target) == before


@pytest.mark.parametrize("target", [pytest.param(t, id=t.name) for t in CLASSES])
def test_state_of_another_class_is_refused_or_valid(target):
    # A state saved by another class either fits this one's layout and is
    # data it could have been fitted with, or is refused.
    for other in CLASSES:
        obj = target.build()
        state = other.build().__reduce__()[2]
        try:
            obj.__setstate__(state)
        except ValueError as error:
            assert str(error).startswith(f"invalid state for {target.name}: ")
            continue
        assert pickle.loads(pickle.dumps(obj)).__reduce__() == obj.__reduce__()


RBF_GAUSSIAN_HALF_STATE = state_of(built(lambda: RBFInterpolator("gaussian", 0.5), fit(X, Y)))


def test_state_applies_where_the_parameters_agree():
    # The parameters compare as the object holds them: a kernel by its name
    # after parsing, a Chebyshev object whatever its evaluation method.
    for source, target in [
        (RBFInterpolator("gaussian", 0.5), RBFInterpolator(" Gaussian ", 0.5)),
        (RBFInterpolator("linear", NAN), RBFInterpolator("linear", NAN)),
        (ChebyshevInterpolator(5, -1.0, 2.5, True), ChebyshevInterpolator(5, -1.0, 2.5, False)),
        (LeastSquaresInterpolator(3), LeastSquaresInterpolator(3)),
    ]:
        if isinstance(source, ChebyshevInterpolator):
            source.fit([1.0, -2.0, 0.5, 3.0, 0.0])
            target.fit([0.0] * 5)
        else:
            source.fit(X, Y)
        target.__setstate__(source.__reduce__()[2])
        assert outcome(target, list(QUERIES[:8])) == outcome(source, list(QUERIES[:8]))


class HostilePickle:
    """Pickles as a call of `cls(*arguments)` followed by __setstate__(state)."""

    def __init__(self, cls, arguments, state):
        self.reduced = (cls, arguments, state)

    def __reduce__(self):
        return self.reduced


@pytest.mark.parametrize(("cls", "arguments", "state", "error", "message"), [
    pytest.param(LinearInterpolator, (), (1, True, 2, (doubles([1.0, 0.0]), doubles([0.0, 1.0])), ()), ValueError,
                 "invalid state for LinearInterpolator: x values must be strictly increasing", id="unsorted knots"),
    pytest.param(LinearInterpolator, (), (1, True, 2**62, (b"\0" * 16, b"\0" * 16), ()), ValueError,
                 "invalid state for LinearInterpolator: an array does not hold point_count doubles",
                 id="huge claimed length"),
    pytest.param(ChebyshevInterpolator, (4, 0.0, 1.0, True),
                 (1, True, 3, (doubles([1.0, 2.0, 3.0]),), (bits(0.0), bits(1.0))), ValueError, "invalid state for ChebyshevInterpolator: expected 4 coefficients (n_points), got 3",
                 id="chebyshev coefficients"),
    pytest.param(RBFInterpolator, ("gaussian", 0.25), RBF_GAUSSIAN_HALF_STATE, ValueError,
                 "invalid state for RBFInterpolator: saved by an object of other parameters", id="rbf parameters"),
    # Constructor arguments are judged by the constructor, with its errors.
    pytest.param(RBFInterpolator, ("cubic", 1.0), None, ValueError, "Unknown kernel type 'cubic'", id="rbf kernel"),
    pytest.param(RBFInterpolator, ("gaussian", -1.0), None, ValueError, "epsilon must be positive",
                 id="rbf epsilon"),
    pytest.param(ChebyshevInterpolator, (0, 0.0, 1.0, True), None, ValueError, "n_points must be positive",
                 id="chebyshev n_points"),
    pytest.param(ChebyshevInterpolator, (3, NAN, 1.0, True), None, ValueError, "x_min and x_max must be finite",
                 id="chebyshev bounds"),
    pytest.param(LeastSquaresInterpolator, ("2",), None, TypeError, "argument 'degree'", id="degree str"),
])
def test_hostile_pickle_fails_cleanly(cls, arguments, state, error, message):
    data = pickle.dumps(HostilePickle(cls, arguments, state if state is not None else (1, False, 0, (), ())))
    with pytest.raises(error) as raised:
        pickle.loads(data)
    assert message in str(raised.value)


def test_truncated_and_corrupted_pickles():
    obj = HermiteInterpolator()
    obj.fit(X, Y, DY)
    data = pickle.dumps(obj, protocol=5)
    for cut in range(1, len(data)):
        try:
            restored = pickle.loads(data[:cut])
        except Exception:  # noqa: BLE001 - any clean failure will do; no crash
            continue
        pytest.fail(f"a pickle cut at {cut} of {len(data)} bytes loaded as {restored!r}")
    # Every single flipped byte either fails cleanly or loads an object that
    # answers like one rebuilt from its own state.
    for position in range(len(data)):
        corrupted = bytearray(data)
        corrupted[position] ^= 0x55
        try:
            restored = pickle.loads(bytes(corrupted))
        except Exception:  # noqa: BLE001
            continue
        if isinstance(restored, HermiteInterpolator):
            again = pickle.loads(pickle.dumps(restored))
            assert outcome(again, list(QUERIES)) == outcome(restored, list(QUERIES))


@pytest.mark.parametrize("target", [pytest.param(t, id=t.name) for t in CLASSES])
def test_round_trips_and_refusals_leak_nothing(target):
    from test_reliability import LEAK_ROUNDS_HOSTILE, assert_steady

    obj = target.build()
    state = obj.__reduce__()[2]
    hostile = [row for _, row in generic_hostiles(state)[::3]] + [row for _, row in target.specific]

    # Our part of a round trip, without pickle's own caches: reduce, then
    # construct and restore.
    def action():
        cls, arguments, saved = obj.__reduce__()
        cls(*arguments).__setstate__(saved)
        obj.__setstate__(state)
        for row in hostile:
            try:
                obj.__setstate__(row)
            except ValueError:
                pass

    assert_steady(action, [obj, state, *hostile], rounds=LEAK_ROUNDS_HOSTILE // 5)
