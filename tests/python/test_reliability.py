"""Reliability of the interpolator classes: no leaks, hostile input, threads
and the numerical properties every class owes.

Every check runs over CLASS_CASES; a new interpolator class is one more row
there (its fit adapter, sample data, what it reproduces, its public calls).
"""

from __future__ import annotations

import gc
import itertools
import math
import os
import random
import struct
import sys
import threading
import time
import tracemalloc
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from fractions import Fraction
from typing import Any, Callable

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from tavrel import LinearInterpolator, QuadraticInterpolator

INPUT_MESSAGE = "Input must be a float, list of floats, or NumPy array"
BORROWED = "Already borrowed"
MUTABLY_BORROWED = "Already mutably borrowed"
EPS = sys.float_info.epsilon
NAN = math.nan
INF = math.inf

# ---- Hypothesis profiles ---------------------------------------------------
# Derandomized everywhere so a failure reproduces on every machine. Applied
# per test rather than loaded globally, so the other test files keep theirs.
settings.register_profile(
    "reliability-ci",
    derandomize=True,
    max_examples=200,
    deadline=None,
    database=None,
    suppress_health_check=[HealthCheck.too_slow],
)
settings.register_profile(
    "reliability-dev",
    derandomize=True,
    max_examples=100,
    deadline=None,
    database=None,
    suppress_health_check=[HealthCheck.too_slow],
)
PROPERTY = settings(settings.get_profile("reliability-ci" if os.environ.get("CI") else "reliability-dev"))


# ---- the class table ---------------------------------------------------------


@dataclass(frozen=True, eq=False)
class Call:
    """One call of a public method and its documented outcome."""

    label: str
    method: str  # attribute name; "__call__" and "__repr__" included
    args: tuple = ()
    kwargs: dict = field(default_factory=dict)
    returns: type | None = None  # type of the result on success
    raises: type[BaseException] | None = None
    message: str | None = None  # str() of the exception, exactly
    fitted: bool = True  # state of the object the call runs on
    refit: bool = False  # the call edits the object: refit before each round


@dataclass(frozen=True, eq=False)
class Edit:
    """A method that needs the object to itself, fed one float-like value."""

    name: str
    apply: Callable[[Any, Any], Any]  # apply(obj, value)


@dataclass(frozen=True, eq=False)
class ClassCase:
    name: str
    factory: Callable[[], Any]
    fit: Callable[[Any, Any, Any], Any]  # fit(obj, x, y), whatever the real signature
    fit_list_arguments: tuple[str, ...]  # which of x, y fit converts as lists
    sample_x: tuple[float, ...]  # unsorted on purpose
    sample_y: tuple[float, ...]
    min_points: int
    interpolates: bool
    # Interpolating classes whose scalar call gives the data back bit for bit
    # on grids that are not equally spaced (on equally spaced ones the segment
    # comes from a rounded floor and the node value from its left neighbour).
    exact_at_nodes: bool
    reproduces_degree: int  # polynomials up to this degree come back; -1: none
    tolerance_ulps: float  # scale of the rounding allowed for reproduced polynomials
    clamps: bool  # outside the data: the end values, exactly
    bounded_by_neighbours: bool  # between two nodes: between their values
    not_fitted: str
    calls: tuple[Call, ...]
    edits: tuple[Edit, ...]
    # fit takes the points in any order; False: x must come increasing, and
    # the property tests fit them in that order.
    sorts_points: bool = True
    # How far the method may amplify rounding in the data on the grid x (1:
    # not at all); scales the tolerance of reproduced polynomials.
    tolerance_growth: Callable[[list], float] = lambda x: 1.0

    def fitted(self, x=None, y=None):
        obj = self.factory()
        self.fit(obj, list(self.sample_x if x is None else x), list(self.sample_y if y is None else y))
        return obj


def _linear_case() -> ClassCase:
    name = "LinearInterpolator"
    x = (2.5, 0.0, 4.0, 1.0)
    y = (0.5, 1.0, 3.0, -2.0)
    not_fitted = "Interpolator not fitted. Call fit(x, y) first."
    lx, ly = list(x), list(y)
    strided = np.repeat(np.array([3.5, 0.25, 2.0]), 2)[::2]
    calls = (
        # Success paths.
        Call("fit lists", "fit", (lx, ly), returns=type(None)),
        Call("fit on a new object", "fit", (lx, ly), returns=type(None), fitted=False),
        Call("fit arrays", "fit", (np.array(x), np.array(y)), returns=type(None)),
        Call("fit keywords", "fit", kwargs={"x": lx, "y": ly}, returns=type(None)),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float keyword", "__call__", kwargs={"x": 3.25}, returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call ascending array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("call unordered array", "__call__", (np.array([3.5, 0.25, 2.0, -1.0]),), returns=np.ndarray),
        Call("update_y", "update_y", ([4.0, 3.0, 2.0, 1.0],), returns=type(None), refit=True),
        Call("add_point", "add_point", (1.75, 0.25), returns=type(None), refit=True),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError, message="x and y cannot be empty"),
        Call("fit duplicate x", "fit", ([0.0, 1.0, 0.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be distinct"),
        Call("fit NaN x", "fit", ([0.0, NAN], [1.0, 2.0]), raises=ValueError, message="x values must not be NaN"),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit generator", "fit", ((v for v in x), ly), raises=TypeError,
             message="argument 'x': 'generator' object cannot be converted to 'Sequence'"),
        Call("fit item not a number", "fit", (lx, [1.0, "2", 3.0, 4.0]), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit too many arguments", "fit", (lx, ly, ly), raises=TypeError,
             message=f"{name}.fit() takes 3 positional arguments but 4 were given"),
        Call("fit unknown keyword", "fit", (lx,), {"z": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'z'"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call None", "__call__", (None,), raises=ValueError, message=INPUT_MESSAGE),
        Call("call 2-D array", "__call__", (np.zeros((2, 2)),), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
        Call("call no argument", "__call__", raises=TypeError,
             message=f"{name}.__call__() missing 1 required positional argument: 'x'"),
        Call("update_y wrong length", "update_y", ([1.0, 2.0],), raises=ValueError,
             message="y must have length 4 (same as x), got 2"),
        Call("update_y not fitted", "update_y", (ly,), raises=ValueError, message=not_fitted, fitted=False),
        Call("add_point duplicate", "add_point", (1.0, 5.0), raises=ValueError,
             message="x_new = 1 already exists in the data"),
        Call("add_point NaN", "add_point", (NAN, 5.0), raises=ValueError, message="x_new must not be NaN"),
        Call("add_point str", "add_point", ("1.5", 5.0), raises=TypeError,
             message="argument 'x_new': must be real number, not str"),
        Call("add_point not fitted", "add_point", (1.5, 5.0), raises=ValueError, message=not_fitted,
             fitted=False),
    )
    edits = (
        Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),
        Edit("update_y", lambda obj, v: obj.update_y([v, *ly[1:]])),
        Edit("add_point", lambda obj, v: obj.add_point(v, 0.0)),
    )
    return ClassCase(
        name=name,
        factory=LinearInterpolator,
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=1,
        interpolates=True,
        exact_at_nodes=True,
        reproduces_degree=1,
        tolerance_ulps=16.0,
        clamps=True,
        bounded_by_neighbours=True,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
    )


def _triplet_growth(x) -> float:
    """The largest Lebesgue-type factor (x2 - x0)^2 / ((x1 - x0)(x2 - x1)) of
    the triplets of x: how much a parabola through three points can magnify
    errors in their values on its interval (4 on an even grid)."""
    return max((c - a) ** 2 / ((b - a) * (c - b)) for a, b, c in zip(x, x[1:], x[2:]))


def _quadratic_case() -> ClassCase:
    name = "QuadraticInterpolator"
    x = (0.0, 1.0, 2.5, 4.0)
    y = (0.5, 1.0, 3.0, -2.0)
    not_fitted = "Interpolator not fitted. Call fit(x, y) first."
    lx, ly = list(x), list(y)
    calls = (
        Call("fit lists", "fit", (lx, ly), returns=type(None)),
        Call("fit on a new object", "fit", (lx, ly), returns=type(None), fitted=False),
        Call("fit arrays", "fit", (np.array(x), np.array(y)), returns=type(None)),
        Call("fit keywords", "fit", kwargs={"x": lx, "y": ly}, returns=type(None)),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float beyond the data", "__call__", (7.5,), returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call ascending array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("call unordered array", "__call__", (np.array([3.5, 0.25, 2.0, -1.0]),), returns=np.ndarray),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError,
             message="Quadratic interpolation requires at least 3 data points"),
        Call("fit two points", "fit", ([0.0, 1.0], [1.0, 2.0]), raises=ValueError,
             message="Quadratic interpolation requires at least 3 data points"),
        Call("fit repeated x", "fit", ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be strictly increasing"),
        Call("fit unsorted x", "fit", ([1.0, 0.0, 2.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be strictly increasing"),
        Call("fit NaN x", "fit", ([0.0, NAN, 2.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must not be NaN"),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call no argument", "__call__", raises=TypeError,
             message=f"{name}.__call__() missing 1 required positional argument: 'x'"),
    )
    edits = (Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),)
    return ClassCase(
        name=name,
        factory=QuadraticInterpolator,
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=3,
        interpolates=True,
        exact_at_nodes=True,
        reproduces_degree=2,
        tolerance_ulps=16.0,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        sorts_points=False,
        tolerance_growth=_triplet_growth,
    )


CLASS_CASES = [_linear_case(), _quadratic_case()]
CASE_PARAMS = [pytest.param(case, id=case.name) for case in CLASS_CASES]


# ---- helpers -------------------------------------------------------------------


def same_value(a, b) -> bool:
    """Equal to the bit, or both NaN (a NaN's payload is not promised)."""
    a, b = float(a), float(b)
    if math.isnan(a) and math.isnan(b):
        return True
    return struct.pack("<d", a) == struct.pack("<d", b)


def same_values(a, b) -> bool:
    a, b = list(a), list(b)
    return len(a) == len(b) and all(same_value(u, v) for u, v in zip(a, b))


def perform(obj, call: Call):
    return getattr(obj, call.method)(*call.args, **call.kwargs)


# Inside, on and beyond the sample data, out of order; the state of an object
# as seen from outside is its answers here.
PROBE = [3.5, 0.25, 2.0, 4.0, -1.0, 1.0, 2.5, 0.0, 6.0, 1.75, 3.999]


def snapshot(obj):
    try:
        return ("fitted", tuple(obj(np.array(PROBE)).tolist()), repr(obj))
    except ValueError as error:
        return ("failed", str(error), repr(obj))


def same_snapshot(a, b) -> bool:
    if a[0] != b[0] or a[2] != b[2]:
        return False
    return same_values(a[1], b[1]) if a[0] == "fitted" else a[1] == b[1]


def object_for(case: ClassCase, fitted: bool):
    return case.fitted() if fitted else case.factory()


def is_ascending(values) -> bool:
    return all(b >= a for a, b in zip(values, values[1:]))


# ---- 1. leaks ------------------------------------------------------------------

# A leaked object costs at least 16 traced bytes a round, so even the
# shortest run below outgrows the slack by twice; the noise seen is < 4 KiB.
LEAK_ROUNDS = 10_000
LEAK_ROUNDS_HOSTILE = 2_500
LEAK_ROUNDS_PYTHON_HOOKS = 1_000  # rounds that run Python-level __float__ etc.
LEAK_WARMUP = 200
LEAK_SLACK_BYTES = 8 * 1024


def assert_steady(action: Callable[[], Any], inputs: list, rounds: int = LEAK_ROUNDS):
    """Many rounds of action leave the traced memory flat and the reference
    counts of the inputs unchanged."""
    # Singletons are shared with the whole interpreter; their counts move anyway.
    inputs = [o for o in inputs if o is not None and type(o) is not bool]
    tracemalloc.start()
    try:
        # Warm-up fills caches and free lists that would otherwise read as growth.
        for _ in range(LEAK_WARMUP):
            action()
        gc.collect()
        counts = [sys.getrefcount(o) for o in inputs]
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(rounds):
            action()
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    assert after - before <= LEAK_SLACK_BYTES, f"traced memory grew by {after - before} bytes over {rounds} rounds"
    assert [sys.getrefcount(o) for o in inputs] == counts, "reference counts of the inputs changed"


def _call_action(case: ClassCase, obj, call: Call):
    method = getattr(obj, call.method)
    args, kwargs = call.args, call.kwargs
    sample_x, sample_y = list(case.sample_x), list(case.sample_y)
    if call.raises is not None:
        expected = call.raises

        def action():
            try:
                method(*args, **kwargs)
            except expected:
                pass
            else:
                raise AssertionError(f"{call.label}: no {expected.__name__}")

    elif call.refit:

        def action():
            case.fit(obj, sample_x, sample_y)
            method(*args, **kwargs)

    else:

        def action():
            method(*args, **kwargs)

    return action


CALL_PARAMS = [
    pytest.param(case, call, id=f"{case.name}-{call.label}") for case in CLASS_CASES for call in case.calls
]


@pytest.mark.parametrize(("case", "call"), CALL_PARAMS)
def test_public_call_leaks_nothing(case, call):
    obj = object_for(case, call.fitted)
    inputs = [obj, *call.args, *call.kwargs.values()]
    assert_steady(_call_action(case, obj, call), inputs)


@pytest.mark.parametrize(("case", "call"), CALL_PARAMS)
def test_public_call_gives_its_documented_outcome(case, call):
    obj = object_for(case, call.fitted)
    before = snapshot(obj)
    if call.raises is not None:
        with pytest.raises(call.raises) as caught:
            perform(obj, call)
        assert str(caught.value) == call.message
        # A failing call leaves the object as it was.
        assert same_snapshot(snapshot(obj), before)
    else:
        assert type(perform(obj, call)) is call.returns


# ---- 2. hostile objects ----------------------------------------------------------


class FloatRaises:
    def __float__(self):
        raise ValueError("hostile __float__")


class FloatInterrupts:
    def __float__(self):
        raise KeyboardInterrupt("hostile interrupt")


class FloatReturnsStr:
    def __float__(self):
        return "1.5"


class FloatRaisesTypeErrorWithCause:
    def __float__(self):
        raise TypeError("hostile __float__") from KeyError("the cause")


class FloatIs:
    """A plain value behind a Python-level __float__."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class EmptiesItsList:
    """Clears the list that holds it while it is converted."""

    def __init__(self, value, owner):
        self.value, self.owner = value, owner

    def __float__(self):
        self.owner.clear()
        return self.value


class LyingSequence:
    """A sequence whose __len__ is told by `length`; values by iteration."""

    def __init__(self, values, length):
        self.values, self.length = list(values), length

    def __len__(self):
        return self.length()

    def __getitem__(self, index):
        return self.values[index]

    def __iter__(self):
        return iter(self.values)


class ItemsOnly:
    """A sequence with __getitem__ alone: iteration by index until IndexError."""

    def __init__(self, values):
        self.values = list(values)

    def __getitem__(self, index):
        return self.values[index]


class FailingIteration(LyingSequence):
    def __init__(self, values):
        super().__init__(values, lambda: len(values))

    def __iter__(self):
        yield self.values[0]
        raise RuntimeError("hostile iterator")


class ListIteratingOtherValues(list):
    """Stores placeholders, iterates the real values."""

    def __init__(self, values):
        super().__init__([-7.0] * len(values))
        self.real = list(values)

    def __iter__(self):
        return iter(self.real)


def _raise(error: BaseException):
    raise error


def with_item(index: int, make: Callable[[float], Any]):
    def build(values):
        out = list(values)
        out[index] = make(out[index])
        return out

    return build


def emptied_at(index: int):
    def build(values):
        out = list(values)
        out[index] = EmptiesItsList(out[index], out)
        return out

    return build


def misaligned(values):
    raw = np.zeros(len(values) * 8 + 1, dtype=np.uint8)
    array = raw[1:].view(np.float64)
    array[:] = values
    return array


def read_only(values):
    array = np.array(values, dtype=np.float64)
    array.flags.writeable = False
    return array


def strided(values):
    return np.repeat(np.array(values, dtype=np.float64), 2)[::2]


def same(values):
    return list(values)


@dataclass(frozen=True, eq=False)
class Hostile:
    label: str
    build: Callable[[list], Any]  # the hostile value made from plain values
    plain: Callable[[list], Any] | None = same  # what it must act like; None: it must raise
    raises: type[BaseException] | None = None
    message: str | None = None  # may name the argument as {name}
    cause: type[BaseException] | None = None
    returns: type | None = None  # queries: type of the result
    targets: tuple[str, ...] = ("x", "y")  # fit arguments it applies to
    python_hooks: bool = True  # runs Python code inside the conversion


# Fit arguments: hostile x or y, the other argument plain.
FIT_HOSTILES = [
    Hostile("__float__ raises ValueError", with_item(1, lambda v: FloatRaises()), None, ValueError,
            "hostile __float__"),
    Hostile("__float__ interrupts", with_item(1, lambda v: FloatInterrupts()), None, KeyboardInterrupt,
            "hostile interrupt"),
    Hostile("__float__ returns str", with_item(2, lambda v: FloatReturnsStr()), None, TypeError,
            "argument '{name}': FloatReturnsStr.__float__ returned non-float (type str)"),
    Hostile("__float__ raises TypeError with a cause", with_item(0, lambda v: FloatRaisesTypeErrorWithCause()),
            None, TypeError, "argument '{name}': hostile __float__", cause=KeyError),
    Hostile("__float__ returns NaN in x", with_item(1, lambda v: FloatIs(NAN)), None, ValueError,
            "x values must not be NaN", targets=("x",)),
    Hostile("__float__ returns NaN in y", with_item(1, lambda v: FloatIs(NAN)),
            lambda v: [v[0], NAN, *v[2:]], targets=("y",)),
    Hostile("value behind a Python __float__", with_item(3, FloatIs)),
    Hostile("int beyond float range", with_item(1, lambda v: 10**400), None, OverflowError,
            "int too large to convert to float", python_hooks=False),
    Hostile("list emptied by its second item", emptied_at(1), None, ValueError,
            "x and y must have the same length (2 vs 4)", targets=("x",)),
    Hostile("list emptied by its second item", emptied_at(1), None, ValueError,
            "x and y must have the same length (4 vs 2)", targets=("y",)),
    Hostile("byte-swapped float64 array", lambda v: np.array(v, dtype=">f8"), python_hooks=False),
    Hostile("object-dtype array", lambda v: np.array(v, dtype=object), python_hooks=False),
    Hostile("read-only array", read_only, python_hooks=False),
    Hostile("misaligned array", misaligned, python_hooks=False),
    Hostile("strided array", strided, python_hooks=False),
    Hostile("zero-dimensional array", lambda v: np.array(v[0]), None, TypeError,
            "argument '{name}': iteration over a 0-d array", python_hooks=False),
    Hostile("generator", lambda v: (u for u in v), None, TypeError,
            "argument '{name}': 'generator' object cannot be converted to 'Sequence'", python_hooks=False),
    Hostile("str", lambda v: "1234", None, TypeError,
            "argument '{name}': 'str' object cannot be converted to a list of floats", python_hooks=False),
    Hostile("__len__ claims 10**12", lambda v: LyingSequence(v, lambda: 10**12)),
    Hostile("__len__ beyond Py_ssize_t", lambda v: LyingSequence(v, lambda: 2**100)),
    Hostile("__len__ negative", lambda v: LyingSequence(v, lambda: -1)),
    Hostile("__len__ raises", lambda v: LyingSequence(v, lambda: _raise(RuntimeError("hostile __len__")))),
    Hostile("__getitem__ only", ItemsOnly),
    Hostile("list subclass read by iteration", ListIteratingOtherValues),
    Hostile("iteration fails midway", FailingIteration, None, RuntimeError, "hostile iterator"),
]

FIT_HOSTILE_PARAMS = [
    pytest.param(case, row, target, id=f"{case.name}-{target}-{row.label}")
    for case in CLASS_CASES
    for row in FIT_HOSTILES
    for target in row.targets
    if target in case.fit_list_arguments
]


def _fit_with(case: ClassCase, obj, target: str, value):
    args = {"x": list(case.sample_x), "y": list(case.sample_y)}
    args[target] = value
    return case.fit(obj, args["x"], args["y"])


@pytest.mark.parametrize(("case", "row", "target"), FIT_HOSTILE_PARAMS)
def test_hostile_fit_argument(case, row, target):
    values = list(case.sample_x if target == "x" else case.sample_y)
    obj = case.fitted()
    before = snapshot(obj)
    if row.plain is None:
        with pytest.raises(row.raises) as caught:
            _fit_with(case, obj, target, row.build(values))
        assert str(caught.value) == row.message.format(name=target)
        if row.cause is not None:
            assert isinstance(caught.value.__cause__, row.cause)
        assert same_snapshot(snapshot(obj), before)
    else:
        _fit_with(case, obj, target, row.build(values))
        reference = case.factory()
        _fit_with(case, reference, target, row.plain(values))
        assert same_snapshot(snapshot(obj), snapshot(reference))


@pytest.mark.parametrize(("case", "row", "target"), FIT_HOSTILE_PARAMS)
def test_hostile_fit_argument_leaks_nothing(case, row, target):
    values = list(case.sample_x if target == "x" else case.sample_y)
    obj = case.fitted()
    tolerated = row.raises or ()

    def action():
        try:
            _fit_with(case, obj, target, row.build(values))
        except tolerated:
            pass

    rounds = LEAK_ROUNDS_PYTHON_HOOKS if row.python_hooks else LEAK_ROUNDS_HOSTILE
    assert_steady(action, [obj, values], rounds)


# Queries: what a call makes of them. QUERY is out of order, so list and
# array results come point by point and compare bit for bit.
QUERY = [3.5, 0.25, 2.0, 5.0, -1.0, 1.0]

QUERY_HOSTILES = [
    Hostile("__float__ raises", lambda v: FloatRaises(), None, ValueError, INPUT_MESSAGE),
    Hostile("__float__ raises in a list", with_item(2, lambda v: FloatRaises()), None, ValueError, INPUT_MESSAGE),
    # Ctrl-C is no conversion error: it passes out instead of being discarded.
    Hostile("__float__ interrupts", lambda v: FloatInterrupts(), None, KeyboardInterrupt, "hostile interrupt"),
    Hostile("__float__ interrupts in a list", with_item(3, lambda v: FloatInterrupts()), None, KeyboardInterrupt,
            "hostile interrupt"),
    Hostile("__float__ returns str", lambda v: FloatReturnsStr(), None, ValueError, INPUT_MESSAGE),
    Hostile("__float__ returns str in a list", with_item(1, lambda v: FloatReturnsStr()), None, ValueError,
            INPUT_MESSAGE),
    Hostile("__float__ raises TypeError with a cause", lambda v: FloatRaisesTypeErrorWithCause(), None,
            ValueError, INPUT_MESSAGE),
    Hostile("__float__ returns NaN", lambda v: FloatIs(NAN), lambda v: NAN, returns=float),
    Hostile("__float__ returns NaN in a list", with_item(1, lambda v: FloatIs(NAN)),
            lambda v: [v[0], NAN, *v[2:]], returns=list),
    Hostile("__float__ scalar", lambda v: FloatIs(v[0]), lambda v: v[0], returns=float),
    Hostile("int beyond float range", lambda v: 10**400, None, ValueError, INPUT_MESSAGE, python_hooks=False),
    Hostile("list emptied by its third item", emptied_at(2), lambda v: v[:3], returns=list),
    Hostile("byte-swapped float64 array", lambda v: np.array(v, dtype=">f8"), returns=list, python_hooks=False),
    Hostile("object-dtype array", lambda v: np.array(v, dtype=object), returns=list, python_hooks=False),
    Hostile("float32 array", lambda v: np.array(v, dtype=np.float32), returns=list, python_hooks=False),
    Hostile("int array", lambda v: np.array([int(u) for u in v]), lambda v: [float(int(u)) for u in v],
            returns=list, python_hooks=False),
    Hostile("zero-dimensional array", lambda v: np.array(v[0]), lambda v: v[0], returns=float,
            python_hooks=False),
    Hostile("read-only array", read_only, returns=np.ndarray, python_hooks=False),
    Hostile("misaligned array", misaligned, returns=np.ndarray, python_hooks=False),
    Hostile("column of a Fortran-ordered matrix", lambda v: np.asfortranarray(np.array([v, v]).T)[:, 0],
            returns=np.ndarray, python_hooks=False),
    Hostile("strided array", strided, None, TypeError, "The given array is not contiguous", python_hooks=False),
    Hostile("generator", lambda v: (u for u in v), None, ValueError, INPUT_MESSAGE, python_hooks=False),
    Hostile("str", lambda v: "3.5", None, ValueError, INPUT_MESSAGE, python_hooks=False),
    Hostile("__len__ claims 10**12", lambda v: LyingSequence(v, lambda: 10**12), returns=list),
    Hostile("__len__ beyond Py_ssize_t", lambda v: LyingSequence(v, lambda: 2**100), returns=list),
    Hostile("__len__ raises", lambda v: LyingSequence(v, lambda: _raise(RuntimeError("hostile __len__"))),
            returns=list),
    Hostile("__getitem__ only", ItemsOnly, returns=list),
    Hostile("list subclass read by iteration", ListIteratingOtherValues, returns=list),
    Hostile("iteration fails midway", FailingIteration, None, ValueError, INPUT_MESSAGE),
]

QUERY_HOSTILE_PARAMS = [
    pytest.param(case, row, id=f"{case.name}-{row.label}") for case in CLASS_CASES for row in QUERY_HOSTILES
]


@pytest.mark.parametrize(("case", "row"), QUERY_HOSTILE_PARAMS)
def test_hostile_query(case, row):
    obj = case.fitted()
    if row.plain is None:
        with pytest.raises(row.raises) as caught:
            obj(row.build(list(QUERY)))
        assert str(caught.value) == row.message
    else:
        result = obj(row.build(list(QUERY)))
        assert type(result) is row.returns
        expected = obj(row.plain(list(QUERY)))
        if row.returns is float:
            assert same_value(result, expected)
        else:
            assert same_values(result, expected)


@pytest.mark.parametrize(("case", "row"), QUERY_HOSTILE_PARAMS)
def test_hostile_query_leaks_nothing(case, row):
    obj = case.fitted()
    values = list(QUERY)
    tolerated = row.raises or ()

    def action():
        try:
            obj(row.build(values))
        except tolerated:
            pass

    rounds = LEAK_ROUNDS_PYTHON_HOOKS if row.python_hooks else LEAK_ROUNDS_HOSTILE
    assert_steady(action, [obj, values], rounds)


# Re-entry: a __float__ that calls back into the object being converted for.
class Reenters:
    def __init__(self, inner: Callable[[], Any], value: float):
        self.inner, self.value = inner, value
        self.inner_failures: list[tuple[type, str]] = []

    def __float__(self):
        try:
            self.inner()
        except RuntimeError as error:
            self.inner_failures.append((type(error), str(error)))
            raise
        return self.value


REENTRY_VALUE = 0.75  # what the hostile __float__ gives when the inner call succeeds


def _reentry_params():
    params = []
    for case in CLASS_CASES:
        # (label, shared?, run(obj, hostile) -> result, plain result(obj))
        outers = [
            ("call", True, lambda obj, h: obj(h), lambda obj: obj(REENTRY_VALUE)),
            ("call list", True, lambda obj, h: obj([0.5, h]), lambda obj: obj([0.5, REENTRY_VALUE])),
        ] + [(edit.name, False, edit.apply, None) for edit in case.edits]
        inners = [
            ("call", True, lambda obj: obj(0.25)),
            ("repr", True, lambda obj: repr(obj)),
        ] + [(edit.name, False, (lambda e: lambda obj: e.apply(obj, 0.5))(edit)) for edit in case.edits]
        for (outer, outer_shared, run, plain), (inner, inner_shared, call_inner) in itertools.product(outers, inners):
            params.append(
                pytest.param(case, outer_shared, run, plain, inner_shared, call_inner,
                             id=f"{case.name}-{outer}-reentered-by-{inner}")
            )
    return params


@pytest.mark.parametrize(("case", "outer_shared", "run", "plain", "inner_shared", "call_inner"), _reentry_params())
def test_reentry_from_float_conversion(case, outer_shared, run, plain, inner_shared, call_inner):
    obj = case.fitted()
    before = snapshot(obj)
    hostile = Reenters(lambda: call_inner(obj), REENTRY_VALUE)
    if outer_shared and inner_shared:
        # Readers share: the call goes through as if the value were plain.
        result = run(obj, hostile)
        expected = plain(obj)
        assert same_values(np.atleast_1d(result), np.atleast_1d(expected))
        assert hostile.inner_failures == []
    elif outer_shared:
        # The editor is refused inside __float__; the call then reports that
        # its input could not be read.
        with pytest.raises(ValueError) as caught:
            run(obj, hostile)
        assert str(caught.value) == INPUT_MESSAGE
        assert hostile.inner_failures == [(RuntimeError, BORROWED)]
    else:
        # An editor holds the object alone; the refusal passes out unchanged.
        message = MUTABLY_BORROWED if inner_shared else BORROWED
        with pytest.raises(RuntimeError) as caught:
            run(obj, hostile)
        assert str(caught.value) == message
        assert hostile.inner_failures == [(RuntimeError, message)]
    # Nothing changed, and the borrow was given back.
    assert same_snapshot(snapshot(obj), before)
    case.fit(obj, list(case.sample_x), list(case.sample_y))
    assert same_snapshot(snapshot(obj), before)


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_reentry_leaks_nothing(case):
    obj = case.fitted()
    shared = Reenters(lambda: obj(0.25), REENTRY_VALUE)
    refused = Reenters(lambda: case.fit(obj, list(case.sample_x), list(case.sample_y)), REENTRY_VALUE)
    editor = case.edits[0]

    def action():
        obj(shared)
        try:
            obj(refused)
        except ValueError:
            pass
        try:
            editor.apply(obj, shared)
        except RuntimeError:
            pass
        shared.inner_failures.clear()
        refused.inner_failures.clear()

    assert_steady(action, [obj, shared, refused], LEAK_ROUNDS_PYTHON_HOOKS)


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_huge_inputs(case):
    n = 10**6
    x = [i * 0.5 for i in range(n)]
    y = [math.sin(i * 1e-3) for i in range(n)]
    obj = case.factory()
    case.fit(obj, x, y)
    queries = [(i * 7919 % n) * 0.5 + 0.25 for i in range(n)]  # unordered
    as_list = obj(queries)
    as_array = obj(np.array(queries))
    assert type(as_list) is list and len(as_list) == n
    assert same_values(as_list, as_array)
    # A __len__ that claims far more than the iteration gives.
    sequence = LyingSequence(queries[:1000], lambda: 10**12)
    assert same_values(obj(sequence), as_list[:1000])


# NaN, infinities and subnormals as data: accepted, never a crash, ends
# clamped exactly, and unordered batches point by point.
TINY = 5e-324
EXTREME_DATA = [
    pytest.param([0.0, 1.0, 2.5, 4.0], [1.0, NAN, 2.0, 3.0], id="NaN y inside"),
    pytest.param([0.0, 1.0, 2.5, 4.0], [NAN, 1.0, 2.0, NAN], id="NaN y at the ends"),
    pytest.param([0.0, 1.0, 2.5, 4.0], [INF, -INF, 1.0, 2.0], id="infinite y"),
    pytest.param([-INF, 0.0, 1.5, INF], [1.0, 2.0, 3.0, 4.0], id="infinite x at both ends"),
    pytest.param([0.0, TINY, 2 * TINY, 3 * TINY], [0.0, 1.0, 2.0, 3.0], id="subnormal grid"),
    pytest.param([0.0, 1.0, 2.5, 4.0], [TINY, -TINY, 0.0, 2.2250738585072014e-308], id="subnormal y"),
    pytest.param([-1.7e308, 0.0, 1.7e308], [1.7e308, -1.7e308, 1.7e308], id="largest values"),
]
EXTREME_QUERIES = [NAN, -INF, INF, -1.7e308, 1.7e308, 0.0, -0.0, TINY, -TINY, 1.0, 2.0, 3.0, 0.5, 1e-300]


@pytest.mark.parametrize("case", CASE_PARAMS)
@pytest.mark.parametrize(("x", "y"), EXTREME_DATA)
def test_non_finite_and_subnormal_data(case, x, y):
    obj = case.factory()
    case.fit(obj, x, y)
    queries = sorted({q for q in EXTREME_QUERIES + x if not math.isnan(q)}) + [NAN]
    rng = random.Random(5)
    rng.shuffle(queries)
    if is_ascending(queries):
        queries.reverse()
    scalars = [obj(q) for q in queries]
    assert all(type(v) is float for v in scalars)
    assert same_values(obj(queries), scalars)
    assert same_values(obj(np.array(queries)), scalars)
    if case.clamps:
        for q, v in zip(queries, scalars):
            if q <= x[0]:
                assert same_value(v, y[0]), q
            if q >= x[-1]:
                assert same_value(v, y[-1]), q
    # The ascending walk and the editing methods take these values too.
    assert len(obj(np.array(sorted(q for q in queries if not math.isnan(q))))) == len(queries) - 1
    for edit in case.edits:
        try:
            edit.apply(obj, INF)
        except ValueError:
            pass
        obj(np.array(queries))


@pytest.mark.parametrize("case", CASE_PARAMS)
@pytest.mark.parametrize(
    "queries",
    [
        pytest.param([NAN], id="NaN"),
        pytest.param([INF, -INF], id="infinities"),
        pytest.param([-INF, 0.5, INF, NAN, 2.0], id="mixed, NaN after an ascent"),
        pytest.param([NAN, -INF, INF], id="NaN first"),
        pytest.param([TINY, -TINY, 1e-310], id="subnormal"),
    ],
)
def test_non_finite_queries(case, queries):
    obj = case.fitted()
    scalars = [obj(q) for q in queries]
    assert same_values(obj(queries), scalars)
    assert same_values(obj(np.array(queries)), scalars)
    xs = sorted(case.sample_x)
    ys = [y for _, y in sorted(zip(case.sample_x, case.sample_y))]
    for q, v in zip(queries, scalars):
        if math.isnan(q):
            assert math.isnan(v)
        elif case.clamps and q == -INF:
            assert same_value(v, ys[0])
        elif case.clamps and q == INF:
            assert same_value(v, ys[-1])
        elif xs[0] < q < xs[-1]:
            assert math.isfinite(v)


# ---- 3. threads ---------------------------------------------------------------------


@pytest.fixture
def frequent_switching():
    # Thread switches as often as the interpreter allows: more interleavings.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(previous)


def _random_data(rng: random.Random, n: int, offset: float = 0.0):
    x = sorted({rng.uniform(-100.0, 100.0) for _ in range(n)})
    y = [offset + rng.uniform(-10.0, 10.0) for _ in x]
    return x, y


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_concurrent_evaluation_matches_single_thread(case, frequent_switching):
    rng = random.Random(11)
    x, y = _random_data(rng, 500)
    obj = case.factory()
    case.fit(obj, x, y)
    scalars = [rng.uniform(-120.0, 120.0) for _ in range(200)]
    unordered = list(scalars)
    ascending = sorted(scalars)
    jobs = {
        "scalars": lambda: [obj(q) for q in scalars],
        "list": lambda: obj(unordered),
        "ascending list": lambda: obj(ascending),
        "array": lambda: obj(np.array(unordered)).tolist(),
        "ascending array": lambda: obj(np.array(ascending)).tolist(),
    }
    expected = {name: job() for name, job in jobs.items()}
    work = list(jobs) * 40
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda name: (name, jobs[name]()), work))
    for name, result in results:
        assert same_values(result, expected[name]), name


class YieldingFloat:
    """Gives the interpreter to other threads while it is converted, that is
    while a fit holds the object alone."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        time.sleep(0)
        return self.value


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_concurrent_fit_and_evaluation(case, frequent_switching):
    rng = random.Random(13)
    datasets = [_random_data(rng, n, offset=100.0 * k) for k, n in enumerate((20, 35, 50, 65))]
    probe = np.array([rng.uniform(-110.0, 110.0) for _ in range(64)])
    expected = []
    for x, y in datasets:
        reference = case.factory()
        case.fit(reference, x, y)
        expected.append(reference(probe).tolist())
    obj = case.factory()
    case.fit(obj, *datasets[0])
    fitting_done = threading.Event()

    def matches_one_dataset(values):
        return any(same_values(values, e) for e in expected)

    def fitter(k):
        refused = []
        x, y = datasets[k]
        for _ in range(40):
            try:
                case.fit(obj, [YieldingFloat(v) for v in x], y)
            except RuntimeError as error:
                refused.append(str(error))
        return refused

    def evaluator(kind):
        refused = []
        rounds = 0
        while rounds < 20 or not fitting_done.is_set():
            rounds += 1
            time.sleep(0)
            try:
                if kind == "scalar":
                    value = obj(float(probe[5]))
                    assert any(same_value(value, e[5]) for e in expected)
                else:
                    values = obj(probe) if kind == "array" else obj(probe.tolist())
                    # All of one data set, never a mixture.
                    assert matches_one_dataset(values)
            except RuntimeError as error:
                refused.append(str(error))
        return refused

    with ThreadPoolExecutor(max_workers=8) as pool:
        fitters = [pool.submit(fitter, k) for k in range(len(datasets))]
        evaluators = [pool.submit(evaluator, kind) for kind in ("array", "list", "scalar", "array")]
        try:
            refusals = [message for future in fitters for message in future.result()]
        finally:
            fitting_done.set()  # else a failed fitter would leave the evaluators running
        refusals += [message for future in evaluators for message in future.result()]
    assert set(refusals) <= {BORROWED, MUTABLY_BORROWED}
    assert matches_one_dataset(obj(probe).tolist())
    case.fit(obj, *datasets[2])
    assert same_values(obj(probe), expected[2])


# ---- 4. properties ----------------------------------------------------------------------

COORDINATE = 1e6
MIN_GAP, MAX_GAP = 1e-3, 1e4


def nearly_uniform(x) -> bool:
    gaps = [b - a for a, b in zip(x, x[1:])]
    return len(x) >= 3 and all(abs(g - gaps[0]) <= 1e-6 * gaps[0] for g in gaps)


@st.composite
def grids(draw, min_points: int, uniform: bool):
    """Sorted distinct x, either equally spaced or certainly not."""
    n = draw(st.integers(min_value=max(min_points, 3 if uniform else 1), max_value=40))
    x0 = draw(st.floats(-COORDINATE, COORDINATE))
    if uniform:
        h = draw(st.floats(MIN_GAP, MAX_GAP))
        return [x0 + i * h for i in range(n)]
    gaps = draw(st.lists(st.floats(MIN_GAP, MAX_GAP), min_size=n - 1, max_size=n - 1))
    x = list(itertools.accumulate(gaps, initial=x0))
    if nearly_uniform(x):
        # Equally spaced grids have their own tests; break the pattern.
        x[-1] = x[-2] + 1.5 * (x[-1] - x[-2])
    return x


# Data of reasonable magnitude: tiny values would make subnormal slopes,
# whose lost digits no ulp-scaled tolerance covers.
data_values = st.floats(-COORDINATE, COORDINATE).map(lambda v: 0.0 if abs(v) < 1e-9 else v)
# Polynomial coefficients likewise: a subnormal one makes a tolerance that
# underflows to zero below the data's own rounding.
coefficient_values = st.floats(-1e3, 1e3).map(lambda v: 0.0 if abs(v) < 1e-9 else v)


@st.composite
def fit_data(draw, case: ClassCase, uniform: bool = False):
    x = draw(grids(case.min_points, uniform))
    y = draw(st.lists(data_values, min_size=len(x), max_size=len(x)))
    order = draw(st.permutations(range(len(x))))
    return x, y, order


def fit_in_order(case: ClassCase, x, y, order):
    if not case.sorts_points:
        order = range(len(x))
    obj = case.factory()
    case.fit(obj, [x[i] for i in order], [y[i] for i in order])
    return obj


def scale_of(values) -> float:
    return max((abs(v) for v in values), default=0.0)


INTERPOLATING = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.interpolates]


@pytest.mark.parametrize("case", INTERPOLATING)
@PROPERTY
@given(st.data())
def test_nodes_reproduced(case, drawn):
    x, y, order = drawn.draw(fit_data(case))
    obj = fit_in_order(case, x, y, order)
    tolerance = 8 * EPS * scale_of(y)
    for xi, yi in zip(x, y):
        if case.exact_at_nodes:
            assert obj(xi) == yi, xi  # equal, though -0.0 may come back as 0.0
        else:
            assert abs(obj(xi) - yi) <= tolerance, xi
    # An ascending batch puts an interior node on its left segment: close,
    # not necessarily exact.
    for value, yi in zip(obj(np.array(x)), y):
        assert abs(value - yi) <= tolerance
    # Point by point for a batch with a descent, so exact where scalars are.
    reversed_nodes = obj(x[::-1])
    assert same_values(reversed_nodes, [obj(xi) for xi in x[::-1]])


@pytest.mark.parametrize("case", INTERPOLATING)
@PROPERTY
@given(st.data())
def test_nodes_of_equally_spaced_grids(case, drawn):
    x, y, order = drawn.draw(fit_data(case, uniform=True))
    obj = fit_in_order(case, x, y, order)
    tolerance = 8 * EPS * scale_of(y)
    for xi, yi in zip(x, y):
        assert abs(obj(xi) - yi) <= tolerance, xi
    for value, yi in zip(obj(np.array(x)), y):
        assert abs(value - yi) <= tolerance


@st.composite
def polynomial_case(draw, case: ClassCase, degree: int):
    x = draw(grids(max(case.min_points, degree + 1), uniform=draw(st.booleans())))
    coefficients = draw(st.lists(coefficient_values, min_size=degree + 1, max_size=degree + 1))
    inside = st.floats(x[0], x[-1])
    queries = draw(st.lists(inside, min_size=1, max_size=20))
    order = draw(st.permutations(range(len(x))))
    return x, coefficients, queries, order


def horner(coefficients, t):
    value = 0.0 * t
    for c in reversed(coefficients):
        value = value * t + c
    return value


def polynomial_params():
    return [
        pytest.param(case, degree, id=f"{case.name}-degree-{degree}")
        for case in CLASS_CASES
        for degree in range(case.reproduces_degree + 1)
    ]


@pytest.mark.parametrize(("case", "degree"), polynomial_params())
@PROPERTY
@given(st.data())
def test_polynomials_reproduced(case, degree, drawn):
    x, coefficients, queries, order = drawn.draw(polynomial_case(case, degree))
    y = [horner(coefficients, xi) for xi in x]
    obj = fit_in_order(case, x, y, order)
    span = scale_of(x)
    # Rounding of the data and of the evaluation, relative to the size of the
    # terms rather than of a result that may cancel to zero.
    tolerance = case.tolerance_ulps * EPS * sum(abs(c) * span**k for k, c in enumerate(coefficients))
    tolerance *= case.tolerance_growth(x)
    for t, value in zip(queries, obj(queries)):
        exact = sum(Fraction(c) * Fraction(t) ** k for k, c in enumerate(coefficients))
        assert abs(Fraction(value) - exact) <= Fraction(tolerance), t
        assert abs(Fraction(obj(t)) - exact) <= Fraction(tolerance), t


# Data far from the origin or finely spaced (timestamps, date numbers,
# micro-scale grids): a polynomial in the grid's own coordinate
# s = (x - offset) / spacing comes back as well as at the origin.
OFFSETS = st.one_of(st.sampled_from([0.0, 1e4, 7.4e5, 1.7e9, -3e12]), st.floats(-2e9, 2e9))
SPACINGS = st.one_of(st.sampled_from([1e-6, 0.01, 1 / 24, 60.0]), st.floats(1e-7, 1e3))


@st.composite
def offset_polynomial_case(draw, case: ClassCase, degree: int):
    offset = draw(OFFSETS)
    # At least 2**12 ulps of the offset per step: the rounded grid stays
    # nearly even, and its unevenness is the case's to account for.
    spacing = max(draw(SPACINGS), abs(offset) * 2.0**-40)
    n = draw(st.integers(max(case.min_points, degree + 1, 2), 30))
    x = [offset + k * spacing for k in range(n)]
    coefficients = draw(st.lists(coefficient_values, min_size=degree + 1, max_size=degree + 1))
    queries = draw(st.lists(st.floats(x[0], x[-1]), min_size=1, max_size=20))
    queries += [a + 0.5 * (b - a) for a, b in zip(x, x[1:])]
    return x, offset, spacing, coefficients, queries


@pytest.mark.parametrize(("case", "degree"), [p for p in polynomial_params() if p.values[1] > 0])
@PROPERTY
@given(st.data())
def test_polynomials_at_any_offset_and_scale(case, degree, drawn):
    x, offset, spacing, coefficients, queries = drawn.draw(offset_polynomial_case(case, degree))

    def exact(t):
        s = (Fraction(t) - Fraction(offset)) / Fraction(spacing)
        return sum(Fraction(c) * s**k for k, c in enumerate(coefficients))

    obj = fit_in_order(case, x, [float(exact(xi)) for xi in x], range(len(x)))
    tolerance = case.tolerance_ulps * EPS * sum(abs(c) * len(x) ** k for k, c in enumerate(coefficients))
    tolerance *= case.tolerance_growth(x)
    for t, value in zip(queries, obj(queries)):
        assert abs(Fraction(value) - exact(t)) <= Fraction(tolerance), t
        assert same_value(obj(t), value)


@st.composite
def unordered_queries(draw, x):
    lower, upper = x[0], x[-1]
    width = max(upper - lower, 1.0)
    query = st.one_of(
        st.floats(lower - 0.2 * width, upper + 0.2 * width),
        st.sampled_from(x),
        st.sampled_from([lower - width, upper + width]),
    )
    queries = draw(st.lists(query, min_size=2, max_size=40))
    if is_ascending(queries):
        # At least one descent: the promise is for non-ascending batches.
        queries.append(queries[0] - 1.0)
    return queries


@pytest.mark.parametrize("case", CASE_PARAMS)
@PROPERTY
@given(st.data())
def test_unordered_batches_are_point_by_point(case, drawn):
    x, y, order = drawn.draw(fit_data(case, uniform=drawn.draw(st.booleans())))
    obj = fit_in_order(case, x, y, order)
    queries = drawn.draw(unordered_queries(x))
    scalars = [obj(q) for q in queries]
    assert same_values(obj(queries), scalars)
    assert same_values(obj(np.array(queries)), scalars)


CLAMPING = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.clamps]


@pytest.mark.parametrize("case", CLAMPING)
@PROPERTY
@given(st.data())
def test_outside_the_data_gives_the_end_values(case, drawn):
    x, y, order = drawn.draw(fit_data(case, uniform=drawn.draw(st.booleans())))
    obj = fit_in_order(case, x, y, order)
    below = drawn.draw(st.lists(st.floats(max_value=x[0]), min_size=1, max_size=10))
    above = drawn.draw(st.lists(st.floats(min_value=x[-1]), min_size=1, max_size=10))
    for queries, end in ((below + [x[0]], y[0]), (above + [x[-1]], y[-1])):
        for batch in (queries, sorted(queries)):
            assert all(same_value(v, end) for v in obj(batch))
            assert all(same_value(v, end) for v in obj(np.array(batch)))
        assert all(same_value(obj(q), end) for q in queries)


BOUNDED = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.bounded_by_neighbours]


@pytest.mark.parametrize("case", BOUNDED)
@PROPERTY
@given(st.data())
def test_values_between_neighbouring_nodes(case, drawn):
    x, y, order = drawn.draw(fit_data(case, uniform=drawn.draw(st.booleans())))
    if len(x) < 2:
        return
    obj = fit_in_order(case, x, y, order)
    k = drawn.draw(st.integers(0, len(x) - 2))
    queries = drawn.draw(st.lists(st.floats(x[k], x[k + 1]), min_size=1, max_size=10))
    low, high = min(y[k], y[k + 1]), max(y[k], y[k + 1])
    tolerance = 8 * EPS * max(abs(low), abs(high))
    for value in [obj(q) for q in queries] + list(obj(np.array(sorted(queries)))):
        assert low - tolerance <= value <= high + tolerance


# The same non-uniform grid shape at scales from large to tiny: knots come
# back and values stay between neighbours at every scale. Spacings far below
# 2**-52 once passed as one uniform grid and the scalar call took the wrong
# segment.
GRID_SHAPE = [0.0, 3.0, 4.0, 5.0, 6.0]
GRID_VALUES = [0.0, 0.0, 0.0, 1.0, 0.0]


@pytest.mark.parametrize("case", BOUNDED)
@pytest.mark.parametrize("scale", [1e6, 1.0, 1e-9, 1e-15, 1e-16, 1e-20, 1e-300], ids=str)
def test_grids_at_every_scale(case, scale):
    x = [v * scale for v in GRID_SHAPE]
    obj = case.factory()
    case.fit(obj, x, GRID_VALUES)
    for xi, yi in zip(x, GRID_VALUES):
        assert obj(xi) == yi, xi
    for a, b, ya, yb in zip(x, x[1:], GRID_VALUES, GRID_VALUES[1:]):
        queries = [a + 0.25 * (b - a), a + 0.5 * (b - a), a + 0.75 * (b - a)]
        for value in [obj(t) for t in queries] + obj(queries[::-1]):
            assert min(ya, yb) - 4 * EPS <= value <= max(ya, yb) + 4 * EPS, queries
