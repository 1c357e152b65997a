"""Reliability of the interpolator classes: no leaks, hostile input, threads
and the numerical properties every class owes.

Every check runs over CLASS_CASES; a new interpolator class is one more row
there (its fit adapter, sample data, what it reproduces, its public calls).
"""

from __future__ import annotations

import dataclasses
import gc
import itertools
import math
import os
import pickle
import random
import signal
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
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from support import WithFloat, same_value, same_values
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
    # Interpolating classes that give the data back bit for bit at distinct
    # nodes, on every grid and every path (single calls and batches), even
    # where a neighbouring slope overflows.
    exact_at_nodes: bool
    reproduces_degree: int  # polynomials up to this degree come back; -1: none
    tolerance_ulps: float  # scale of the rounding allowed for reproduced polynomials
    clamps: bool  # outside the data: the end values, exactly
    bounded_by_neighbours: bool  # between two nodes: between their values
    not_fitted: str
    calls: tuple[Call, ...]
    edits: tuple[Edit, ...]
    # List and array calls, ascending or not, give each query the bits of the
    # scalar call on it (else they agree with each other and with the scalars
    # to rounding).
    batches_are_point_by_point: bool = True
    # A trusted implementation of the same method, peer(x, y, queries) with x
    # sorted, for differential checks on adversarial grids.
    peer: Callable[[Any, Any, Any], Any] | None = None
    # The property tests' data: at most this many points, spaced within this
    # range (None: MIN_GAP to MAX_GAP). A global polynomial is only
    # well conditioned on small, evenly spread data.
    max_points: int = 40
    gap_range: tuple[float, float] | None = None
    # A bound on the rounding of fit and evaluation at t, for data given to
    # fit in this order: node_error_bound(x, y, t). None: the data come back
    # within 8 ulps of the largest |y|.
    node_error_bound: Callable[[list, list, float], float] | None = None
    # How much the method may amplify roundings at t, for the data x (sorted):
    # 1 for local methods whose weights at t are a partition of unity.
    conditioning: Callable[[list, float], float] = lambda x, t: 1.0
    # An absolute allowance at t besides, for data so small that products
    # with them underflow (0 where nothing is multiplied into the data).
    tolerance_floor: Callable[[list, float], float] = lambda x, t: 0.0
    huge_points: int = 10**6  # points and queries of the large-input test
    finite_inside: bool = True  # finite data give finite values strictly inside
    # Per-case departures from the common drivers; the defaults are what the
    # drivers do for every class that does not set them.
    # grids(min_points, uniform) for the property tests; None: the common
    # grids. A global polynomial of high degree needs few, well-spread nodes.
    property_grids: Callable[[int, bool], Any] | None = None
    node_tolerance_ulps: float = 8.0  # data at the nodes, where not exact
    # fit_polynomial(obj, x, coefficients) fits obj to that polynomial at x;
    # None: case.fit with its values. Classes that take derivatives get them.
    fit_polynomial: Callable[[Any, list, list], Any] | None = None
    points_for_degree: Callable[[int], int] = lambda degree: degree + 1
    # (hostile row label, target) -> fields of that row that differ here.
    fit_hostile_overrides: dict = field(default_factory=dict)
    # The text of a fit refused because its result would not be finite (NaN
    # or infinite data, overflow); None: fits of such data succeed.
    refuses_non_finite_fit: str | None = None
    # The text of a fit refused because its system is singular under an
    # absolute pivot threshold (subnormal spacings); None: such fits succeed.
    refuses_singular_fit: str | None = None
    # Classes whose constructor fixes the nodes: sized(x) is a new object with
    # len(x) nodes spanning [min(x), max(x)], and nodes(obj) the x at which
    # its fit takes the y values, in that order. The drivers that draw data
    # use x only to size such an object.
    sized: Callable[[list], Any] | None = None
    nodes: Callable[[Any], list] | None = None
    # Queries outside the data raise ValueError instead of giving a value.
    refuses_outside: bool = False
    # Whether fit takes the points in any order; if not, the property tests
    # fit them sorted by x (and the sample data are sorted).
    fits_any_order: bool = True
    # The failure text of a NaN among the x values; None: fit takes NaN in x
    # as data.
    nan_x_message: str | None = "x values must not be NaN"
    # Outside the data: polynomials up to reproduces_degree come back there
    # too (the end pieces carry on instead of clamping).
    extrapolates: bool = False
    # How far the method may amplify rounding in the data on the grid x (1:
    # not at all); scales the tolerance of reproduced polynomials.
    tolerance_growth: Callable[[list], float] = lambda x: 1.0
    # Polynomials in the grid's own coordinate come back as well far from the
    # origin and at any spacing (the local methods).
    reproduces_at_any_offset: bool = False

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
        peer=lambda x_, y_, q: np.interp(q, x_, y_),
        reproduces_at_any_offset=True,
    )


def newton_error_bound(x, y, t) -> float:
    """Rounding of the divided differences and of the nested evaluation at t,
    bounded a priori: each stage c[j] <- (c[j] - c[j-1]) / (x[j] - x[j-k])
    and each step p <- p * (t - x[j]) + c[j] rounds three times, so
    |computed - exact| <= gamma_3n * sum_k (d_k + |c_k|) * prod_{i<k} |t - x_i|,
    with d the same table built from |y| and |differences| (Higham, Accuracy
    and Stability of Numerical Algorithms, 2nd ed., sections 5.3 and 22.3).
    The factor 2 covers the rounding of this sum itself."""
    n = len(x)
    c, d = [float(v) for v in y], [abs(float(v)) for v in y]
    for k in range(1, n):
        for j in range(n - 1, k - 1, -1):
            c[j] = (c[j] - c[j - 1]) / (x[j] - x[j - k])
            d[j] = (d[j] + d[j - 1]) / abs(x[j] - x[j - k])
    total, product = 0.0, 1.0
    for k in range(n):
        total += (d[k] + abs(c[k])) * product
        product *= abs(t - x[k])
    return 2 * 3 * n * EPS * total + 1e-300


def _newton_case() -> ClassCase:
    name = "NewtonInterpolator"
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
        Call("fit repeated x", "fit", ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be distinct"),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float keyword", "__call__", kwargs={"x": 3.25}, returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call array", "__call__", (np.linspace(-1.0, 5.0, 67),), returns=np.ndarray),
        Call("get_coefficients", "get_coefficients", returns=list),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError, message="x and y cannot be empty"),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit item not a number", "fit", (lx, [1.0, "2", 3.0, 4.0]), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit unknown keyword", "fit", (lx,), {"z": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'z'"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
        Call("get_coefficients not fitted", "get_coefficients", raises=ValueError, message=not_fitted,
             fitted=False),
        Call("get_coefficients argument", "get_coefficients", (1,), raises=TypeError,
             message=f"{name}.get_coefficients() takes 1 positional argument but 2 were given"),
    )
    edits = (Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),)
    return ClassCase(
        name=name,
        factory=NewtonInterpolator,
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=1,
        interpolates=True,
        exact_at_nodes=False,
        # Degree < n: every polynomial the largest data set can carry.
        reproduces_degree=7,
        # The data's own rounding (Python's Horner, < 7 ulps of the terms for
        # degree 7) magnified by the Lebesgue constant of these grids (< 60,
        # measured over gaps in [1, 2] and n <= 8); the rounding of the fit
        # and evaluation comes on top, from newton_error_bound.
        tolerance_ulps=1024.0,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        max_points=8,
        gap_range=(1.0, 2.0),
        node_error_bound=newton_error_bound,
        huge_points=4000,
        nan_x_message=None,
    )


def barycentric_conditioning(x, t) -> float:
    """(n + 1) times the Lebesgue function sum |l_k(t)| of the nodes x: how
    much the barycentric formula may amplify roundings at t. Infinite where
    a term w_k / (t - x_k) comes near overflow (t within about |w_k| * 1e-250
    of a node): the formula, unscaled as it is, promises nothing there. In
    logarithms, since the products overflow long before the sum matters."""
    nodes = np.asarray(x, dtype=np.float64)
    if t in x:
        return 1.0
    differences = np.abs(nodes[:, None] - nodes[None, :])
    np.fill_diagonal(differences, 1.0)
    log_inverse_weights = np.log(differences).sum(axis=1)
    to_t = np.log(np.abs(t - nodes))
    if np.max(-log_inverse_weights - to_t) > math.log(1e250):
        return math.inf
    logs = to_t.sum() - to_t - log_inverse_weights
    return (len(x) + 1) * float(np.exp(np.minimum(logs, 700.0)).sum())


def underflow_amplification(x, t) -> float:
    """What an absolute error of one unit in the weighted values w_k y_k (or
    in their quotients by t - x_k) becomes in the barycentric value at t:
    sum over k of |l_k(t)| (1 + |t - x_k|) / |w_k|, where |l_k(t)| / |w_k| is
    the product of |t - x_j| over j != k."""
    nodes = np.asarray(x, dtype=np.float64)
    to_t = np.log(np.maximum(np.abs(t - nodes), 1e-300))
    logs = to_t.sum() - to_t + np.log1p(np.abs(t - nodes))
    return float(np.exp(np.minimum(logs, 700.0)).sum())


def _lagrange_case() -> ClassCase:
    name = "LagrangeInterpolator"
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
        Call("fit NaN x", "fit", ([0.0, NAN], [1.0, 2.0]), returns=type(None), refit=True),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float keyword", "__call__", kwargs={"x": 3.25}, returns=float),
        Call("call node", "__call__", (4.0,), returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("update_y", "update_y", ([4.0, 3.0, 2.0, 1.0],), returns=type(None), refit=True),
        Call("add_point", "add_point", (1.75, 0.25), returns=type(None), refit=True),
        Call("add_point NaN", "add_point", (NAN, 5.0), returns=type(None), refit=True),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError, message="x and y cannot be empty"),
        Call("fit repeated x", "fit", ([0.0, 1.0, 0.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be distinct"),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit item not a number", "fit", (lx, [1.0, "2", 3.0, 4.0]), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit unknown keyword", "fit", (lx,), {"z": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'z'"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
        Call("update_y wrong length", "update_y", ([1.0, 2.0],), raises=ValueError,
             message="New y must have the same length as x"),
        Call("update_y not fitted", "update_y", (ly,), raises=ValueError, message=not_fitted, fitted=False),
        Call("update_y str", "update_y", ("abcd",), raises=TypeError,
             message="argument 'y': 'str' object cannot be converted to a list of floats"),
        Call("add_point duplicate", "add_point", (1.0, 5.0), raises=ValueError, message="x_new 1 already exists"),
        Call("add_point within 2**-52", "add_point", (2**-53, 5.0), raises=ValueError,
             message="x_new 0.00000000000000011102230246251565 already exists"),
        Call("add_point str", "add_point", ("1.5", 5.0), raises=TypeError,
             message="argument 'x_new': must be real number, not str"),
        Call("add_point missing argument", "add_point", (1.5,), raises=TypeError,
             message=f"{name}.add_point() missing 1 required positional argument: 'y_new'"),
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
        factory=LagrangeInterpolator,
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=1,
        interpolates=True,
        exact_at_nodes=True,  # the first node equal to a query answers it
        reproduces_degree=6,  # any degree below the number of points; these suffice
        # The second barycentric formula is forward stable up to about
        # (6n + 6) * Lebesgue function ulps (Higham 2004); 16 (n + 1) also
        # covers the rounding of the polynomial's values that are the data.
        tolerance_ulps=16.0,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        conditioning=barycentric_conditioning,
        # Units of 2**-1074 lost where products with the data underflow, and
        # those of data that are themselves subnormal (a few per Horner step),
        # amplified as any error in the data is.
        tolerance_floor=lambda x, t: (len(x) + 1) * 2.0**-1074
        * (underflow_amplification(x, t) + 8 * barycentric_conditioning(x, t)),
        # fit is O(n^2) and every query O(n); the weights of equally spaced
        # points span about 2^n, and beyond about 1700 points a fit refuses them.
        huge_points=1500,
        # A query a subnormal distance from a node overflows w / (t - x) and
        # the formula ends in inf / inf: NaN, which is what that arithmetic gives.
        finite_inside=False,
        nan_x_message=None,
    )


def _hermite_derivatives(x, y):
    # Zero derivatives, as many as the plain one of x and y (the other may be
    # a hostile object whose length must not be asked).
    return [0.0] * (len(y) if type(y) is list else len(x))


def _hermite_fit(obj, x, y, dy=None):
    return obj.fit(x, y, _hermite_derivatives(x, y) if dy is None else dy)


def _hermite_fit_polynomial(obj, x, coefficients):
    derivative = [k * c for k, c in enumerate(coefficients)][1:]
    obj.fit(x, [horner(coefficients, t) for t in x], [horner(derivative, t) for t in x])


@st.composite
def _few_spread_nodes(draw, min_points: int, uniform: bool):
    """At most four nodes, equally spaced or at Chebyshev points: the Newton
    form of degree 2n - 1 loses digits fast as n or the spread of the gaps
    grows."""
    n = draw(st.integers(min_value=max(min_points, 3 if uniform else 1), max_value=max(min_points, 4)))
    center = draw(st.floats(-COORDINATE, COORDINATE))
    half_width = draw(st.floats(1e-2, 1e2))
    if uniform:
        offsets = [-1.0 + 2.0 * k / (n - 1) for k in range(n)]
    else:
        offsets = [-math.cos((2 * k + 1) * math.pi / (2 * n)) for k in range(n)]
    x = sorted({center + half_width * u for u in offsets})
    assume(len(x) == n)
    return x


def _hermite_case() -> ClassCase:
    name = "HermiteInterpolator"
    x = (2.5, 0.0, 4.0, 1.0)
    y = (0.5, 1.0, 3.0, -2.0)
    dy = (0.0, 0.0, 0.0, 0.0)
    not_fitted = "Interpolator not fitted. Call fit(x, y, dy) first."
    lx, ly, ldy = list(x), list(y), list(dy)
    calls = (
        # Success paths.
        Call("fit lists", "fit", (lx, ly, ldy), returns=type(None)),
        Call("fit on a new object", "fit", (lx, ly, ldy), returns=type(None), fitted=False),
        Call("fit arrays", "fit", (np.array(x), np.array(y), np.array(dy)), returns=type(None)),
        Call("fit keywords", "fit", kwargs={"x": lx, "y": ly, "dy": ldy}, returns=type(None)),
        Call("fit repeated x", "fit", ([1.0, 1.0], [1.0, 2.0], [0.0, 0.0]), raises=ValueError,
             message="x values must be distinct"),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("get_coefficients", "get_coefficients", returns=list),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit dy shorter", "fit", (lx, ly, ldy[:3]), raises=ValueError,
             message="x and y/dy must have the same length (4 vs 4)"),
        Call("fit x shorter", "fit", (lx[:3], ly, ldy), raises=ValueError,
             message="x and y/dy must have the same length (3 vs 4)"),
        Call("fit empty", "fit", ([], [], []), raises=ValueError, message="x, y, and dy cannot be empty"),
        Call("fit str dy", "fit", (lx, ly, "abcd"), raises=TypeError,
             message="argument 'dy': 'str' object cannot be converted to a list of floats"),
        Call("fit missing argument", "fit", (lx, ly), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'dy'"),
        Call("fit too many arguments", "fit", (lx, ly, ldy, ldy), raises=TypeError,
             message=f"{name}.fit() takes 4 positional arguments but 5 were given"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("get_coefficients not fitted", "get_coefficients", raises=ValueError, message=not_fitted,
             fitted=False),
        Call("get_coefficients argument", "get_coefficients", (1,), raises=TypeError,
             message=f"{name}.get_coefficients() takes 1 positional argument but 2 were given"),
    )
    edits = (Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly, ldy)),)
    return ClassCase(
        name=name,
        factory=HermiteInterpolator,
        fit=_hermite_fit,
        fit_list_arguments=("x", "y", "dy"),
        sample_x=x,
        sample_y=y,
        min_points=1,
        interpolates=True,
        exact_at_nodes=False,
        reproduces_degree=5,
        tolerance_ulps=64.0,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        huge_points=20_000,
        property_grids=_few_spread_nodes,
        # Measured worst case on four Chebyshev nodes in any order: ~150.
        node_tolerance_ulps=1024.0,
        fit_polynomial=_hermite_fit_polynomial,
        points_for_degree=lambda degree: degree // 2 + 1,
        fit_hostile_overrides={
            ("list emptied by its second item", "x"): {"message": "x and y/dy must have the same length (2 vs 4)"},
            ("list emptied by its second item", "y"): {"message": "x and y/dy must have the same length (4 vs 4)"},
        },
        # NaN is a value like any other here: no error.
        nan_x_message=None,
    )


def _least_squares_case() -> ClassCase:
    name = "LeastSquaresInterpolator"
    x = (2.5, 0.0, 4.0, 1.0)
    y = (0.5, 1.0, 3.0, -2.0)
    not_fitted = "Interpolator not fitted. Call fit(x, y) first."
    not_finite = "Fitted polynomial has non-finite coefficients (check x and y for NaN, infinities or overflow)"
    lx, ly = list(x), list(y)
    calls = (
        Call("fit lists", "fit", (lx, ly), returns=type(None)),
        Call("fit on a new object", "fit", (lx, ly), returns=type(None), fitted=False),
        Call("fit arrays", "fit", (np.array(x), np.array(y)), returns=type(None)),
        Call("fit keywords", "fit", kwargs={"x": lx, "y": ly}, returns=type(None)),
        Call("fit repeated x", "fit", ([0.0, 0.0, 1.0, 1.0], ly), returns=type(None)),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call ascending array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("get_coefficients", "get_coefficients", returns=list),
        Call("get_degree", "get_degree", returns=int),
        Call("get_degree not fitted", "get_degree", returns=int, fitted=False),
        Call("r_squared", "r_squared", returns=float),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError, message="x and y cannot be empty"),
        Call("fit too few points", "fit", ([1.0], [2.0]), raises=ValueError,
             message="Need at least 2 points for degree 1 polynomial"),
        Call("fit all x equal", "fit", ([1.0, 1.0, 1.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="Singular matrix near pivot 1"),
        Call("fit NaN x", "fit", ([0.0, NAN], [1.0, 2.0]), raises=ValueError, message=not_finite),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit too many arguments", "fit", (lx, ly, ly), raises=TypeError,
             message=f"{name}.fit() takes 3 positional arguments but 4 were given"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("get_coefficients not fitted", "get_coefficients", raises=ValueError, message=not_fitted,
             fitted=False),
        Call("r_squared not fitted", "r_squared", raises=ValueError, message=not_fitted, fitted=False),
        Call("get_degree with an argument", "get_degree", (1,), raises=TypeError,
             message=f"{name}.get_degree() takes 1 positional argument but 2 were given"),
    )
    edits = (Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),)
    return ClassCase(
        name=name,
        factory=lambda: LeastSquaresInterpolator(1),
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=2,
        interpolates=False,  # a fit, not an interpolation: the data do not come back
        exact_at_nodes=False,
        reproduces_degree=1,  # lines, by degree 1 and every higher degree
        tolerance_ulps=64.0,
        clamps=False,  # extrapolates
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        # A solve in subnormals rounds to steps of 2**-1074.
        tolerance_floor=lambda x, t: 64 * 2.0**-1074,
        fit_hostile_overrides={
            ("__float__ returns NaN in y", "y"): {"plain": None, "raises": ValueError, "message": not_finite},
        },
        refuses_non_finite_fit=not_finite,
        nan_x_message=not_finite,
    )


def _chebyshev_case() -> ClassCase:
    name = "ChebyshevInterpolator"
    not_fitted = "Interpolator not fitted. Call fit(y) first."
    # [-1, 6] covers PROBE and QUERY, so the shared drivers stay inside.
    factory = lambda: ChebyshevInterpolator(6, -1.0, 6.0)  # noqa: E731
    x = tuple(factory().get_nodes())
    y = (0.5, 1.0, 3.0, -2.0, 4.0, 0.25)
    ly = list(y)
    strided = np.repeat(np.array([3.5, 0.25, 2.0]), 2)[::2]
    outside = "x value 7.0000 is outside interpolation range [-1.0000, 6.0000]"
    calls = (
        # Success paths.
        Call("fit list", "fit", (ly,), returns=type(None)),
        Call("fit on a new object", "fit", (ly,), returns=type(None), fitted=False),
        Call("fit array", "fit", (np.array(y),), returns=type(None)),
        Call("fit keyword", "fit", kwargs={"y": ly}, returns=type(None)),
        Call("fit_function", "fit_function", (math.sin,), returns=type(None)),
        Call("fit_function on a new object", "fit_function", (lambda t: t * t,), returns=type(None), fitted=False),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float keyword", "__call__", kwargs={"x": 3.25}, returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call ascending array", "__call__", (np.linspace(-1.0, 6.0, 70),), returns=np.ndarray),
        Call("call unordered array", "__call__", (np.array([3.5, 0.25, 2.0, -1.0]),), returns=np.ndarray),
        Call("get_nodes", "get_nodes", returns=list),
        Call("get_nodes not fitted", "get_nodes", returns=list, fitted=False),
        Call("get_coefficients", "get_coefficients", returns=list),
        Call("set_method", "set_method", (False,), returns=type(None), refit=True),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit wrong count", "fit", (ly[:3],), raises=ValueError,
             message="Expected 6 y values (one for each Chebyshev node), got 3"),
        Call("fit str", "fit", ("abcdef",), raises=TypeError,
             message="argument 'y': 'str' object cannot be converted to a list of floats"),
        Call("fit generator", "fit", ((v for v in y),), raises=TypeError,
             message="argument 'y': 'generator' object cannot be converted to 'Sequence'"),
        Call("fit item not a number", "fit", ([1.0, "2", 3.0, 4.0, 5.0, 6.0],), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit too many arguments", "fit", (ly, ly), raises=TypeError,
             message=f"{name}.fit() takes 2 positional arguments but 3 were given"),
        Call("fit unknown keyword", "fit", kwargs={"x": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'x'"),
        Call("fit_function raises", "fit_function", (lambda t: 1 / 0,), raises=ZeroDivisionError,
             message="division by zero"),
        Call("fit_function returns str", "fit_function", (lambda t: "1",), raises=TypeError,
             message="must be real number, not str"),
        Call("fit_function not callable", "fit_function", (3,), raises=TypeError,
             message="'int' object is not callable"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("get_coefficients not fitted", "get_coefficients", raises=ValueError, message=not_fitted,
             fitted=False),
        Call("call outside", "__call__", (7.0,), raises=ValueError, message=outside),
        Call("call list outside", "__call__", ([0.5, 7.0, -2.0],), raises=ValueError, message=outside),
        Call("call array at -inf", "__call__", (np.array([0.5, -INF]),), raises=ValueError,
             message="x value -inf is outside interpolation range [-1.0000, 6.0000]"),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call None", "__call__", (None,), raises=ValueError, message=INPUT_MESSAGE),
        Call("call 2-D array", "__call__", (np.zeros((2, 2)),), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
        Call("call no argument", "__call__", raises=TypeError,
             message=f"{name}.__call__() missing 1 required positional argument: 'x'"),
        Call("set_method int", "set_method", (1,), raises=TypeError,
             message="argument 'use_clenshaw': must be bool, not int"),
    )
    edits = (
        Edit("fit", lambda obj, v: obj.fit([v, *ly[1:]])),
        Edit("fit_function", lambda obj, v: obj.fit_function(lambda t: v)),
    )
    return ClassCase(
        name=name,
        factory=factory,
        fit=lambda obj, x_, y_: obj.fit(y_),
        fit_list_arguments=("y",),
        sample_x=x,
        sample_y=y,
        min_points=1,
        # Data come back at the nodes only to rounding: the polynomial
        # property below holds them to it.
        interpolates=False,
        exact_at_nodes=False,
        reproduces_degree=5,  # on grids of at least degree + 1 nodes
        tolerance_ulps=256.0,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        # The Clenshaw batch maps x to [-1, 1] by x * s + o, the scalar call by
        # 2 (x - x_min) / (x_max - x_min) - 1: the last bit may differ.
        batches_are_point_by_point=False,
        huge_points=2000,  # the fit is O(n^2)
        fit_hostile_overrides={
            ("list emptied by its second item", "y"): {
                "message": "Expected 6 y values (one for each Chebyshev node), got 2"},
        },
        sized=lambda x_: ChebyshevInterpolator(len(x_), min(x_), max(x_)) if len(x_) > 1 else
        ChebyshevInterpolator(1, x_[0] - 1.0, x_[0] + 1.0),
        nodes=lambda obj: obj.get_nodes(),
        refuses_outside=True,
    )


# The spline solves a tridiagonal system: the rounding of the data reaches
# the result through the solve, amplified by the mesh ratio (the property
# tests draw gaps that differ by up to 10^7). Found by those tests.
TOLERANCE_CUBIC_SPLINE = 64.0


def mesh_ratio(x) -> float:
    """The widest gap of the sorted grid x over its narrowest; 1 for fewer
    than three points."""
    if len(x) <= 2:
        return 1.0
    gaps = [b - a for a, b in zip(x, x[1:])]
    return max(gaps) / min(gaps)


def _cubic_spline_case() -> ClassCase:
    name = "CubicSplineInterpolator"
    x = (0.0, 1.0, 2.5, 4.0)  # strictly increasing, as the spline requires
    y = (0.5, 1.0, 3.0, -2.0)
    not_fitted = "Interpolator not fitted. Call fit(x, y) first."
    not_increasing = "x values must be strictly increasing"
    lx, ly = list(x), list(y)
    strided = np.repeat(np.array([3.5, 0.25, 2.0]), 2)[::2]
    calls = (
        # Success paths.
        Call("fit lists", "fit", (lx, ly), returns=type(None)),
        Call("fit on a new object", "fit", (lx, ly), returns=type(None), fitted=False),
        Call("fit arrays", "fit", (np.array(x), np.array(y)), returns=type(None)),
        Call("fit keywords", "fit", kwargs={"x": lx, "y": ly}, returns=type(None)),
        Call("fit two points", "fit", ([0.0, 1.0], [1.0, 2.0]), returns=type(None), refit=True),
        Call("call float", "__call__", (0.75,), returns=float),
        Call("call float keyword", "__call__", kwargs={"x": 3.25}, returns=float),
        Call("call list", "__call__", ([3.5, 0.25, 2.0, -1.0],), returns=list),
        Call("call empty list", "__call__", ([],), returns=list),
        Call("call ascending array", "__call__", (np.linspace(-1.0, 5.0, 64),), returns=np.ndarray),
        Call("call unordered array", "__call__", (np.array([3.5, 0.25, 2.0, -1.0]),), returns=np.ndarray),
        Call("num_segments", "num_segments", returns=int),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError,
             message="Cubic spline interpolation requires at least 2 data points"),
        Call("fit one point", "fit", ([1.0], [1.0]), raises=ValueError,
             message="Cubic spline interpolation requires at least 2 data points"),
        Call("fit repeated x", "fit", ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0]), raises=ValueError, message=not_increasing),
        Call("fit unsorted x", "fit", ([1.0, 0.0, 2.0], [1.0, 2.0, 3.0]), raises=ValueError, message=not_increasing),
        Call("fit NaN x", "fit", ([0.0, NAN], [1.0, 2.0]), raises=ValueError, message=not_increasing),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit item not a number", "fit", (lx, [1.0, "2", 3.0, 4.0]), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit unknown keyword", "fit", (lx,), {"z": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'z'"),
        Call("num_segments argument", "num_segments", (1,), raises=TypeError,
             message=f"{name}.num_segments() takes 1 positional argument but 2 were given"),
        Call("num_segments not fitted", "num_segments", raises=ValueError, message=not_fitted, fitted=False),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([0.5],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call None", "__call__", (None,), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
    )
    edits = (
        # The value replaces x[0] and stays below x[1] for the values fed here.
        Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),
    )
    return ClassCase(
        name=name,
        factory=CubicSplineInterpolator,
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=2,
        interpolates=True,
        exact_at_nodes=True,
        reproduces_degree=3,
        tolerance_ulps=TOLERANCE_CUBIC_SPLINE,
        clamps=False,
        bounded_by_neighbours=False,
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        fits_any_order=False,
        nan_x_message=not_increasing,
        extrapolates=True,
        # A rounding error d in the data bends the spline by about d / h^2
        # across the narrowest gap h, and that curvature acts over the widest
        # gap H: the result moves by up to d * (H / h)^2 (SciPy's spline on
        # the same data agrees to the last bits).
        tolerance_growth=lambda x: mesh_ratio(x) ** 2,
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
        fits_any_order=False,
        tolerance_growth=_triplet_growth,
        reproduces_at_any_offset=True,
    )


def rbf_linear_error_bound(x, y, t) -> float:
    """Rounding of the solve and the sum at a node t: Gaussian elimination is
    backward stable with a small growth factor, so the forward error is about
    n ulps of the largest |y| times the condition number of the distance
    matrix |x_i - x_j|; the factor 64 covers the growth and the final sum."""
    nodes = np.asarray(x, dtype=np.float64)
    matrix = np.abs(nodes[:, None] - nodes[None, :])
    condition = np.linalg.cond(matrix) if len(x) > 1 else 1.0
    return 64 * len(x) * EPS * condition * scale_of(y) + 1e-300


def _rbf_case() -> ClassCase:
    # The linear kernel: its distance matrix is nonsingular for any distinct
    # x, so every grid the drivers draw can be fitted; in one dimension the
    # interpolant is the broken line through the data.
    name = "RBFInterpolator"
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
        Call("call array", "__call__", (np.linspace(-1.0, 5.0, 67),), returns=np.ndarray),
        Call("get_weights", "get_weights", returns=list),
        Call("repr fitted", "__repr__", returns=str),
        Call("repr not fitted", "__repr__", returns=str, fitted=False),
        # Failure paths.
        Call("fit lengths differ", "fit", (lx, ly[:3]), raises=ValueError,
             message="x and y must have the same length (4 vs 3)"),
        Call("fit empty", "fit", ([], []), raises=ValueError, message="x and y cannot be empty"),
        Call("fit duplicate x", "fit", ([0.0, 1.0, 0.0], [1.0, 2.0, 3.0]), raises=ValueError,
             message="x values must be distinct"),
        Call("fit one point", "fit", ([1.0], [2.0]), raises=ValueError, message="Singular matrix near pivot 0"),
        Call("fit NaN x", "fit", ([0.0, NAN], [1.0, 2.0]), raises=ValueError, message="x values must not be NaN"),
        Call("fit str", "fit", ("abcd", ly), raises=TypeError,
             message="argument 'x': 'str' object cannot be converted to a list of floats"),
        Call("fit item not a number", "fit", (lx, [1.0, "2", 3.0, 4.0]), raises=TypeError,
             message="argument 'y': must be real number, not str"),
        Call("fit missing argument", "fit", (lx,), raises=TypeError,
             message=f"{name}.fit() missing 1 required positional argument: 'y'"),
        Call("fit unknown keyword", "fit", (lx,), {"z": ly}, raises=TypeError,
             message=f"{name}.fit() got an unexpected keyword argument 'z'"),
        Call("call not fitted", "__call__", (0.5,), raises=ValueError, message=not_fitted, fitted=False),
        Call("call list not fitted", "__call__", ([],), raises=ValueError, message=not_fitted, fitted=False),
        Call("call str", "__call__", ("0.5",), raises=ValueError, message=INPUT_MESSAGE),
        Call("call strided array", "__call__", (strided,), raises=TypeError,
             message="The given array is not contiguous"),
        Call("get_weights not fitted", "get_weights", raises=ValueError, message=not_fitted, fitted=False),
        Call("get_weights argument", "get_weights", (1,), raises=TypeError,
             message=f"{name}.get_weights() takes 1 positional argument but 2 were given"),
    )
    edits = (Edit("fit", lambda obj, v: obj.fit([v, *lx[1:]], ly)),)
    return ClassCase(
        name=name,
        factory=lambda: RBFInterpolator("linear"),
        fit=lambda obj, x_, y_: obj.fit(x_, y_),
        fit_list_arguments=("x", "y"),
        sample_x=x,
        sample_y=y,
        min_points=2,  # one point: phi(0) = 0, a singular 1 x 1 system
        interpolates=True,
        exact_at_nodes=False,  # through a dense solve
        reproduces_degree=-1,
        tolerance_ulps=64.0,
        clamps=False,
        bounded_by_neighbours=False,  # up to the solve's rounding only
        not_fitted=not_fitted,
        calls=calls,
        edits=edits,
        node_error_bound=rbf_linear_error_bound,
        refuses_singular_fit="Singular matrix near pivot 0",  # a subnormal grid's distances
        huge_points=1500,  # the fit is O(n^3)
        batches_are_point_by_point=True,
    )


CLASS_CASES = [
    _linear_case(),
    _lagrange_case(),
    _newton_case(),
    _hermite_case(),
    _least_squares_case(),
    _rbf_case(),
    _chebyshev_case(),
    _cubic_spline_case(),
    _quadratic_case(),
]
CASE_PARAMS = [pytest.param(case, id=case.name) for case in CLASS_CASES]


# ---- helpers -------------------------------------------------------------------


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


def assert_batches_match_scalars(case: ClassCase, obj, queries, scalars):
    """List and array calls against the scalar calls: bit for bit where the
    class promises it, else equal to each other and close to the scalars."""
    as_list, as_array = obj(list(queries)), obj(np.array(queries, dtype=np.float64))
    if case.batches_are_point_by_point:
        assert same_values(as_list, scalars)
        assert same_values(as_array, scalars)
        return
    assert same_values(as_list, as_array)
    for value, scalar in zip(as_list, scalars):
        if math.isnan(scalar) or math.isinf(scalar):
            assert same_value(value, scalar)
        else:
            assert abs(value - scalar) <= 1e-9 * max(1.0, abs(scalar))


def prepared(case: ClassCase, x):
    """A new object for data at x, and the x its fit takes the values at:
    x itself, or for classes with fixed nodes the nodes of an object sized
    to x."""
    if case.sized is None:
        return case.factory(), x
    obj = case.sized(x)
    return obj, case.nodes(obj)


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


class FloatRunsOutOfMemory:
    def __float__(self):
        raise MemoryError("hostile memory error")


class FloatReturnsStr:
    def __float__(self):
        return "1.5"


class FloatRaisesTypeErrorWithCause:
    def __float__(self):
        raise TypeError("hostile __float__") from KeyError("the cause")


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
    targets: tuple[str, ...] = ("x", "y", "dy")  # fit arguments it applies to (those the class takes)
    python_hooks: bool = True  # runs Python code inside the conversion
    applies: Callable[[ClassCase], bool] = lambda case: True  # the classes it is a row for


# Fit arguments: hostile x or y, the other argument plain.
FIT_HOSTILES = [
    Hostile("__float__ raises ValueError", with_item(1, lambda v: FloatRaises()), None, ValueError,
            "hostile __float__"),
    Hostile("__float__ interrupts", with_item(1, lambda v: FloatInterrupts()), None, KeyboardInterrupt,
            "hostile interrupt"),
    Hostile("__float__ runs out of memory", with_item(1, lambda v: FloatRunsOutOfMemory()), None, MemoryError,
            "hostile memory error"),
    Hostile("__len__ interrupts", lambda v: LyingSequence(v, lambda: _raise(KeyboardInterrupt("hostile interrupt"))),
            None, KeyboardInterrupt, "hostile interrupt"),
    Hostile("__len__ exits", lambda v: LyingSequence(v, lambda: _raise(SystemExit("hostile exit"))), None,
            SystemExit, "hostile exit"),
    Hostile("__len__ runs out of memory", lambda v: LyingSequence(v, lambda: _raise(MemoryError("hostile len"))),
            None, MemoryError, "hostile len"),
    Hostile("__float__ returns str", with_item(2, lambda v: FloatReturnsStr()), None, TypeError,
            "argument '{name}': FloatReturnsStr.__float__ returned non-float (type str)"),
    Hostile("__float__ raises TypeError with a cause", with_item(0, lambda v: FloatRaisesTypeErrorWithCause()),
            None, TypeError, "argument '{name}': hostile __float__", cause=KeyError),
    Hostile("__float__ returns NaN in x", with_item(1, lambda v: WithFloat(NAN)), None, ValueError,
            "{nan_x_message}", targets=("x",), applies=lambda case: case.nan_x_message is not None),
    Hostile("__float__ returns NaN in x, taken as data", with_item(1, lambda v: WithFloat(NAN)),
            lambda v: [v[0], NAN, *v[2:]], targets=("x",), applies=lambda case: case.nan_x_message is None),
    Hostile("__float__ returns NaN in y", with_item(1, lambda v: WithFloat(NAN)),
            lambda v: [v[0], NAN, *v[2:]], targets=("y",)),
    Hostile("value behind a Python __float__", with_item(3, WithFloat)),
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
    pytest.param(case, dataclasses.replace(row, **case.fit_hostile_overrides.get((row.label, target), {})), target,
                 id=f"{case.name}-{target}-{row.label}")
    for case in CLASS_CASES
    for row in FIT_HOSTILES
    for target in row.targets
    if target in case.fit_list_arguments and row.applies(case)
]


def _fit_with(case: ClassCase, obj, target: str, value):
    args = {"x": list(case.sample_x), "y": list(case.sample_y)}
    if target not in args:
        # A further argument (dy) goes by keyword to the case's fit adapter.
        return case.fit(obj, args["x"], args["y"], **{target: value})
    args[target] = value
    return case.fit(obj, args["x"], args["y"])


def _hostile_outcome(case: ClassCase, row: Hostile, target: str):
    """The exception type and message a hostile fit argument gives for this
    class, or None when the fit succeeds."""
    if row.plain is None:
        return row.raises, row.message.format(name=target, nan_x_message=case.nan_x_message)
    return None


@pytest.mark.parametrize(("case", "row", "target"), FIT_HOSTILE_PARAMS)
def test_hostile_fit_argument(case, row, target):
    values = list(case.sample_x if target == "x" else case.sample_y)
    obj = case.fitted()
    before = snapshot(obj)
    outcome = _hostile_outcome(case, row, target)
    if outcome is not None:
        with pytest.raises(outcome[0]) as caught:
            _fit_with(case, obj, target, row.build(values))
        assert str(caught.value) == outcome[1]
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
    outcome = _hostile_outcome(case, row, target)
    tolerated = outcome[0] if outcome is not None else ()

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
    # Neither is MemoryError, raised by a __float__ or a __len__.
    Hostile("__float__ runs out of memory", lambda v: FloatRunsOutOfMemory(), None, MemoryError,
            "hostile memory error"),
    Hostile("__float__ runs out of memory in a list", with_item(2, lambda v: FloatRunsOutOfMemory()), None,
            MemoryError, "hostile memory error"),
    Hostile("__len__ interrupts", lambda v: LyingSequence(v, lambda: _raise(KeyboardInterrupt("hostile interrupt"))),
            None, KeyboardInterrupt, "hostile interrupt"),
    Hostile("__len__ exits", lambda v: LyingSequence(v, lambda: _raise(SystemExit("hostile exit"))), None,
            SystemExit, "hostile exit"),
    Hostile("__len__ runs out of memory", lambda v: LyingSequence(v, lambda: _raise(MemoryError("hostile len"))),
            None, MemoryError, "hostile len"),
    Hostile("__float__ returns str", lambda v: FloatReturnsStr(), None, ValueError, INPUT_MESSAGE),
    Hostile("__float__ returns str in a list", with_item(1, lambda v: FloatReturnsStr()), None, ValueError,
            INPUT_MESSAGE),
    Hostile("__float__ raises TypeError with a cause", lambda v: FloatRaisesTypeErrorWithCause(), None,
            ValueError, INPUT_MESSAGE),
    Hostile("__float__ returns NaN", lambda v: WithFloat(NAN), lambda v: NAN, returns=float),
    Hostile("__float__ returns NaN in a list", with_item(1, lambda v: WithFloat(NAN)),
            lambda v: [v[0], NAN, *v[2:]], returns=list),
    Hostile("__float__ scalar", lambda v: WithFloat(v[0]), lambda v: v[0], returns=float),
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
    n = case.huge_points
    x = [i * (0.5 * n) / (n - 1) for i in range(n)]
    y = [math.sin(i * 1e-3) for i in range(n)]
    obj, x = prepared(case, x)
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
    if case.sized is not None:
        try:
            obj, nodes = prepared(case, x)
        except ValueError:
            # Fixed nodes on such bounds would be infinite: refused, and
            # only for bounds like these.
            assert not all(math.isfinite(v) for v in (x[0] + x[-1], 2 * (x[-1] - x[0]), 2 / (x[-1] - x[0])))
            return
        case.fit(obj, nodes, y)
    else:
        obj = case.factory()
        refusals = {text for text in (case.refuses_non_finite_fit, case.refuses_singular_fit) if text is not None}
        if not refusals:
            case.fit(obj, x, y)
        else:
            try:
                case.fit(obj, x, y)
            except ValueError as error:
                assert str(error) in refusals
                assert same_snapshot(snapshot(obj), snapshot(case.factory()))
                return
    queries = sorted({q for q in EXTREME_QUERIES + x if not math.isnan(q)}) + [NAN]
    if case.refuses_outside:
        for q in [q for q in queries if q < x[0] or q > x[-1]]:
            with pytest.raises(ValueError, match="is outside interpolation range"):
                obj(q)
        queries = [q for q in queries if not (q < x[0] or q > x[-1])]
    rng = random.Random(5)
    rng.shuffle(queries)
    if is_ascending(queries):
        queries.reverse()
    scalars = [obj(q) for q in queries]
    assert all(type(v) is float for v in scalars)
    assert_batches_match_scalars(case, obj, queries, scalars)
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
    if case.refuses_outside and any(math.isinf(q) for q in queries):
        first = next(q for q in queries if math.isinf(q))
        messages = set()
        for query in (first, queries, np.array(queries)):
            with pytest.raises(ValueError) as caught:
                obj(query)
            messages.add(str(caught.value))
        assert len(messages) == 1 and messages.pop().startswith(f"x value {first} is outside")
        return
    scalars = [obj(q) for q in queries]
    assert_batches_match_scalars(case, obj, queries, scalars)
    xs = sorted(case.sample_x)
    ys = [y for _, y in sorted(zip(case.sample_x, case.sample_y))]
    for q, v in zip(queries, scalars):
        if math.isnan(q):
            assert math.isnan(v)
        elif case.clamps and q == -INF:
            assert same_value(v, ys[0])
        elif case.clamps and q == INF:
            assert same_value(v, ys[-1])
        elif case.finite_inside and xs[0] < q < xs[-1]:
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
    obj, x = prepared(case, x)
    case.fit(obj, x, y)
    low, high = (min(x), max(x)) if case.refuses_outside else (-120.0, 120.0)
    scalars = [rng.uniform(low, high) for _ in range(200)]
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


def _competing_fits(case: ClassCase, rng: random.Random, sizes, probe_size: int):
    """Data sets of the given sizes for one object, a way to make that
    object, queries within what it answers, and each data set's answers to
    them (as a fresh object fitted to it gives them)."""
    # Classes with fixed nodes take every data set at the same nodes.
    if case.sized is not None:
        sizes = (40,) * len(sizes)
    datasets = [_random_data(rng, n, offset=100.0 * k) for k, n in enumerate(sizes)]
    if case.sized is not None:
        nodes = case.nodes(case.sized(datasets[0][0]))
        datasets = [(nodes, y) for _, y in datasets]
    new_object = case.factory if case.sized is None else lambda: case.sized(datasets[0][0])
    low, high = (min(datasets[0][0]), max(datasets[0][0])) if case.refuses_outside else (-110.0, 110.0)
    probe = np.array([rng.uniform(low, high) for _ in range(probe_size)])
    expected = []
    for x, y in datasets:
        reference = new_object()
        case.fit(reference, x, y)
        expected.append(reference(probe).tolist())
    return datasets, new_object, probe, expected


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_concurrent_fit_and_evaluation(case, frequent_switching):
    rng = random.Random(13)
    datasets, new_object, probe, expected = _competing_fits(case, rng, (20, 35, 50, 65), 64)
    obj = new_object()
    case.fit(obj, *datasets[0])
    fitting_done = threading.Event()

    def matches_one_dataset(values):
        return any(same_values(values, e) for e in expected)

    def fitter(k):
        refused = []
        x, y = datasets[k]
        # The argument that fit converts yields while fit holds the object.
        if "x" in case.fit_list_arguments:
            x, y = [YieldingFloat(v) for v in x], y
        else:
            x, y = x, [YieldingFloat(v) for v in y]
        for _ in range(40):
            try:
                case.fit(obj, x, y)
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
    # Another thread's borrow is waited for; only re-entry is refused.
    assert refusals == []
    assert matches_one_dataset(obj(probe).tolist())
    case.fit(obj, *datasets[2])
    assert same_values(obj(probe), expected[2])


# Past this many queries an evaluation runs without the interpreter lock.
UNLOCKED_QUERIES = 2048
STRESS_SECONDS = 0.4  # per class: a bound on the run, not a measured figure


@pytest.mark.parametrize("case", CASE_PARAMS)
def test_writers_wait_for_readers_of_every_kind(case, frequent_switching):
    """Readers of large arrays (evaluated without the interpreter lock), of
    lists of Fractions (whose conversion runs Python code and lets other
    threads in), of values whose __float__ reads the object again, and of
    scalars, while another thread refits the object from lists and from
    arrays, restores saved states, and tries a fit that re-enters: only that
    fit is refused, nobody waits for ever (a reader that holds the object
    goes on past a waiting writer), and every answer is the whole answer of
    one of the fits."""
    rng = random.Random(17)
    datasets, new_object, probe, expected = _competing_fits(case, rng, (30, 45, 60), UNLOCKED_QUERIES + 5)
    states = []
    for x, y in datasets:
        saved = new_object()
        case.fit(saved, x, y)
        states.append(saved.__reduce__()[2])
    fractions = [Fraction(q) for q in probe[:40]]
    obj = new_object()
    rereading = [Reenters(lambda: obj(float(probe[0])), float(q)) for q in probe[:40]]
    case.fit(obj, *datasets[0])
    deadline = time.monotonic() + STRESS_SECONDS
    writing_done = threading.Event()

    def matches_one(values, indices=slice(None)):
        return any(same_values(values, e[indices]) for e in expected)

    def writer():
        rounds = 0
        while time.monotonic() < deadline:
            k = rounds % len(datasets)
            x, y = datasets[k]
            if rounds % 4 == 0:
                case.fit(obj, np.array(x), np.array(y))
            elif rounds % 4 == 1:
                case.fit(obj, list(x), [Fraction(v) for v in y])
            elif rounds % 4 == 2:
                obj.__setstate__(states[k])
            else:
                # Re-entry on this thread is still refused, whoever waits.
                hostile = Reenters(lambda: obj(float(probe[0])), 0.0)
                if "x" in case.fit_list_arguments:
                    x, y = [hostile, *x[1:]], y
                else:
                    x, y = x, [hostile, *y[1:]]
                with pytest.raises(RuntimeError, match=f"^{MUTABLY_BORROWED}$"):
                    case.fit(obj, x, y)
            rounds += 1
        return rounds

    def reader(kind):
        rounds = 0
        while rounds < 5 or not writing_done.is_set():
            rounds += 1
            if kind == "array":
                assert matches_one(obj(probe).tolist())
            elif kind == "fractions":
                assert matches_one(obj(fractions), slice(0, len(fractions)))
            elif kind == "rereading":
                assert matches_one(obj(rereading), slice(0, len(rereading)))
            else:
                value = obj(float(probe[3]))
                assert any(same_value(value, e[3]) for e in expected)
        return rounds

    with ThreadPoolExecutor(max_workers=5) as pool:
        writing = pool.submit(writer)
        readers = [pool.submit(reader, kind) for kind in ("array", "fractions", "rereading", "scalar")]
        try:
            assert writing.result() >= 3
        finally:
            writing_done.set()
        assert all(r.result() >= 5 for r in readers)


@pytest.mark.parametrize("case", [p for p in CASE_PARAMS if p.id in ("LinearInterpolator", "RBFInterpolator")])
def test_waiting_leaks_nothing(case):
    """Rounds in which a fit and an evaluation of the same object overlap on
    two threads, so that one of them waits, leave nothing behind."""
    obj = case.fitted()
    x, y = list(case.sample_x), list(case.sample_y)
    queries = np.linspace(min(x), max(x), UNLOCKED_QUERIES)
    pool = ThreadPoolExecutor(max_workers=2)

    def action():
        fitting = pool.submit(case.fit, obj, x, [Fraction(v) for v in y])
        obj(queries)
        fitting.result()

    try:
        assert_steady(action, [obj, queries], LEAK_ROUNDS_PYTHON_HOOKS)
    finally:
        pool.shutdown()


def test_long_work_lets_other_threads_run():
    """An RBF fit of 1500 points (a dense O(n^3) solve) and an evaluation of
    20 000 queries by direct sums over its centres run without the
    interpreter lock: meanwhile another thread evaluates other objects."""
    x = np.arange(1500.0) + np.random.default_rng(3).uniform(0.0, 0.3, 1500)
    y = np.sin(x)
    queries = np.random.default_rng(4).uniform(0.0, 1500.0, 20_000)
    rbf = RBFInterpolator("gaussian", 1.0)
    other = LinearInterpolator()
    other.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    evaluations = [0]
    started, done = threading.Event(), threading.Event()

    def evaluate_until_done():
        started.set()
        while not done.is_set():
            assert other(0.5) == 0.5
            evaluations[0] += 1
            time.sleep(0)  # gives the lock up: the working thread need not wait for a switch

    def progress_during(work):
        before = evaluations[0]
        result = work()
        return evaluations[0] - before, result

    # No forced switches: between the two reads only the work itself can let
    # the evaluating thread run.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    evaluator = threading.Thread(target=evaluate_until_done)
    evaluator.start()
    try:
        started.wait()
        during_fit, _ = progress_during(lambda: rbf.fit(x, y))
        during_evaluation, values = progress_during(lambda: rbf(queries))
    finally:
        done.set()
        evaluator.join()
        sys.setswitchinterval(previous)
    assert during_fit > 0
    assert during_evaluation > 0
    assert rbf(x[7]) == pytest.approx(y[7], abs=1e-9)
    assert same_values(values[:50], [rbf(q) for q in queries[:50]])


def _memory_handler_name(array):
    try:
        from numpy._core.multiarray import get_handler_name
    except ImportError:  # NumPy 1
        from numpy.core.multiarray import get_handler_name
    return get_handler_name(array)


def test_large_results_reuse_freed_buffers_as_ordinary_arrays():
    """Results of 32 768 values and more come from a cache of freed result
    buffers (their pages already mapped): each is still an array of its own,
    with the values of the chunked evaluation, whatever buffer it reuses and
    on whichever thread it was made or freed."""
    interp = CubicSplineInterpolator()
    x = np.linspace(0.0, 10.0, 101)
    interp.fit(x, np.sin(x))
    rng = np.random.default_rng(8)
    queries = [rng.uniform(-1.0, 11.0, n) for n in (33_000, 40_000, 50_000, 80_000)]
    expected = [np.concatenate([interp(q[i : i + 1000]) for i in range(0, q.size, 1000)]) for q in queries]

    first, second = interp(queries[1]), interp(queries[1])
    assert _memory_handler_name(first) == "tavrel_result_buffers"
    assert _memory_handler_name(interp.derivative(queries[1])) == "tavrel_result_buffers"
    assert _memory_handler_name(interp(queries[0][:1000])) != "tavrel_result_buffers"
    assert first.flags.owndata and first.flags.writeable and first.base is None
    assert not np.shares_memory(first, second)
    del first
    reused = interp(queries[1])
    assert reused.tobytes() == expected[1].tobytes()
    assert pickle.loads(pickle.dumps(reused)).tobytes() == expected[1].tobytes()
    reused.resize(2 * reused.size, refcheck=False)  # NumPy grows it through the cache
    assert reused[: queries[1].size].tobytes() == expected[1].tobytes() and not reused[queries[1].size :].any()
    reused.resize(10, refcheck=False)
    assert reused.tobytes() == expected[1][:10].tobytes()

    def churn(k):
        held = []
        for round_ in range(30):
            i = (k + round_) % len(queries)
            held.append((i, interp(queries[i])))
            if len(held) > 2:
                j, values = held.pop(0)
                assert values.tobytes() == expected[j].tobytes()
        return len(held)

    with ThreadPoolExecutor(max_workers=4) as pool:
        handed_over = list(pool.map(churn, range(4)))  # the last results die on this thread
    assert handed_over == [2] * 4


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs POSIX interval timers")
def test_a_signal_stops_a_wait():
    """A thread waiting for an object that another thread holds runs its
    signal handlers meanwhile (Ctrl-C stops the wait); the holder then
    finishes and the object serves again."""
    chebyshev = ChebyshevInterpolator(8, 0.0, 1.0)
    holding, finish = threading.Event(), threading.Event()

    def slow_cos(t):
        holding.set()
        finish.wait()
        return math.cos(t)

    class Interrupted(Exception):
        pass

    def interrupt(signum, frame):
        raise Interrupted

    holder = threading.Thread(target=chebyshev.fit_function, args=(slow_cos,))
    holder.start()
    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        holding.wait()
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Interrupted):
            chebyshev(0.5)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        finish.set()
        holder.join()
    assert chebyshev(0.5) == pytest.approx(math.cos(0.5), abs=1e-6)


# ---- 4. properties ----------------------------------------------------------------------

COORDINATE = 1e6
MIN_GAP, MAX_GAP = 1e-3, 1e4


def nearly_uniform(x) -> bool:
    gaps = [b - a for a, b in zip(x, x[1:])]
    return len(x) >= 3 and all(abs(g - gaps[0]) <= 1e-6 * gaps[0] for g in gaps)


@st.composite
def grids(draw, min_points: int, uniform: bool, max_points: int = 40, gap_range=None):
    """Sorted distinct x, either equally spaced or certainly not."""
    min_gap, max_gap = gap_range or (MIN_GAP, MAX_GAP)
    n = draw(st.integers(min_value=max(min_points, 3 if uniform else 1), max_value=max_points))
    x0 = draw(st.floats(-COORDINATE, COORDINATE))
    if uniform:
        h = draw(st.floats(min_gap, max_gap))
        return [x0 + i * h for i in range(n)]
    gaps = draw(st.lists(st.floats(min_gap, max_gap), min_size=n - 1, max_size=n - 1))
    x = list(itertools.accumulate(gaps, initial=x0))
    if nearly_uniform(x):
        # Equally spaced grids have their own tests; break the pattern.
        x[-1] = x[-2] + 1.5 * (x[-1] - x[-2])
    return x


def case_grids(case: ClassCase, min_points: int, uniform: bool):
    """The grids of a class's property tests: its own, or the common ones
    within its size and spacing."""
    if case.property_grids is not None:
        return case.property_grids(min_points, uniform)
    return grids(min_points, uniform, case.max_points, case.gap_range)


# Data of reasonable magnitude: tiny values would make subnormal slopes,
# whose lost digits no ulp-scaled tolerance covers.
data_values = st.floats(-COORDINATE, COORDINATE).map(lambda v: 0.0 if abs(v) < 1e-9 else v)
# Polynomial coefficients likewise: a subnormal one makes a tolerance that
# underflows to zero below the data's own rounding.
coefficient_values = st.floats(-1e3, 1e3).map(lambda v: 0.0 if abs(v) < 1e-9 else v)


@st.composite
def fit_data(draw, case: ClassCase, uniform: bool = False):
    x = draw(case_grids(case, case.min_points, uniform))
    y = draw(st.lists(data_values, min_size=len(x), max_size=len(x)))
    order = draw(st.permutations(range(len(x))))
    return x, y, order


def fit_in_order(case: ClassCase, x, y, order):
    if not case.fits_any_order:
        order = range(len(x))
    obj = case.factory()
    case.fit(obj, [x[i] for i in order], [y[i] for i in order])
    return obj


def scale_of(values) -> float:
    return max((abs(v) for v in values), default=0.0)


def node_tolerances(case: ClassCase, x, y, order) -> list[float]:
    """The rounding allowed at each node x[i]: the case's own bound for the
    data in fit order, else 8 ulps of the largest |y|."""
    if case.node_error_bound is None:
        return [case.node_tolerance_ulps * EPS * scale_of(y)] * len(x)
    fit_x, fit_y = [x[i] for i in order], [y[i] for i in order]
    return [case.node_error_bound(fit_x, fit_y, xi) for xi in x]


INTERPOLATING = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.interpolates]


@pytest.mark.parametrize("case", INTERPOLATING)
@PROPERTY
@given(st.data())
def test_nodes_reproduced(case, drawn):
    x, y, order = drawn.draw(fit_data(case))
    obj = fit_in_order(case, x, y, order)
    tolerances = node_tolerances(case, x, y, order)
    for xi, yi, tolerance in zip(x, y, tolerances):
        if case.exact_at_nodes:
            assert same_value(obj(xi), yi), xi
        else:
            assert abs(obj(xi) - yi) <= tolerance, xi
    for value, yi, tolerance in zip(obj(np.array(x)), y, tolerances):
        if case.exact_at_nodes:
            assert same_value(value, yi)
        else:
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
    tolerances = [0.0] * len(x) if case.exact_at_nodes else node_tolerances(case, x, y, order)
    for xi, yi, tolerance in zip(x, y, tolerances):
        assert abs(obj(xi) - yi) <= tolerance, xi
    for value, yi, tolerance in zip(obj(np.array(x)), y, tolerances):
        assert abs(value - yi) <= tolerance


EXACT = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.interpolates and c.exact_at_nodes]


# Values near the top of the range, so that slopes overflow: the nodes must
# still come back (0 * inf at a node once gave NaN).
@pytest.mark.parametrize("case", EXACT)
@pytest.mark.parametrize(("x", "y"), [
    ([0.0, 1.0, 2.0], [0.0, 1e308, -1e308]),
    ([0.0, 1e-200, 2e-200], [0.0, 1e200, 0.0]),
    ([0.0, 1.0, 2.0, 3.0, 4.0], [-1e308, 1e308, -1e308, 1e308, -1e308]),
], ids=["overflowing slopes", "tiny spacing", "alternating extremes"])
def test_nodes_next_to_overflowing_slopes(case, x, y):
    if len(x) < case.min_points:
        return
    obj = case.factory()
    case.fit(obj, x, y)
    for batch in (x, x[::-1]):
        expected = [y[x.index(t)] for t in batch]
        assert same_values([obj(t) for t in batch], expected)
        assert same_values(obj(batch), expected)
        assert same_values(obj(np.array(batch)), expected)


@st.composite
def polynomial_case(draw, case: ClassCase, degree: int):
    x = draw(case_grids(case, max(case.min_points, case.points_for_degree(degree)), draw(st.booleans())))
    coefficients = draw(st.lists(st.floats(-1e3, 1e3), min_size=degree + 1, max_size=degree + 1))
    inside = st.floats(x[0], x[-1])
    queries = draw(st.lists(inside, min_size=1, max_size=20))
    order = draw(st.permutations(range(len(x))))
    return x, coefficients, queries, order


def horner(coefficients, t):
    value = 0.0 * t
    for c in reversed(coefficients):
        value = value * t + c
    return value


def polynomial_tolerance(case: ClassCase, x, coefficients, span) -> float:
    """Rounding of the data and of the evaluation, relative to the size of
    the terms rather than of a result that may cancel to zero. No ulp is
    smaller than 2**-1074, so terms in the subnormal range keep that floor."""
    terms = sum(abs(c) * span**k for k, c in enumerate(coefficients))
    tolerance = case.tolerance_ulps * max(EPS * terms, 2.0**-1074)
    tolerance *= case.tolerance_growth(x)
    return tolerance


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
    obj, x = prepared(case, x)
    if case.sized is not None or not case.fits_any_order:
        order = range(len(x))  # the values go in node order, or sorted
    fit_x = [x[i] for i in order]
    fit_y = [horner(coefficients, xi) for xi in fit_x]
    if case.fit_polynomial is None:
        case.fit(obj, fit_x, fit_y)
    else:
        case.fit_polynomial(obj, fit_x, coefficients)
    span = scale_of(x)
    tolerance = polynomial_tolerance(case, x, coefficients, span)
    for t, value in zip(queries, obj(queries)):
        amplification = case.conditioning(x, t)
        if amplification * EPS > 1e-3:
            continue  # so ill-conditioned that a first-order bound means nothing
        allowed = tolerance * amplification + case.tolerance_floor(x, t)
        if case.node_error_bound is not None:
            allowed += case.node_error_bound(fit_x, fit_y, t)
        exact = sum(Fraction(c) * Fraction(t) ** k for k, c in enumerate(coefficients))
        assert abs(Fraction(value) - exact) <= Fraction(allowed), t
        assert abs(Fraction(obj(t)) - exact) <= Fraction(allowed), t


EXTRAPOLATING = [
    pytest.param(case, degree, id=f"{case.name}-degree-{degree}")
    for case in CLASS_CASES
    if case.extrapolates
    for degree in range(case.reproduces_degree + 1)
]


@pytest.mark.parametrize(("case", "degree"), EXTRAPOLATING)
@PROPERTY
@given(st.data())
def test_polynomials_continue_outside_the_data(case, degree, drawn):
    x, coefficients, _, order = drawn.draw(polynomial_case(case, degree))
    # Within one end gap of the data: further out the rounding of the end
    # pieces grows with the distance cubed.
    below = st.floats(x[0] - (x[1] - x[0]), x[0])
    above = st.floats(x[-1], x[-1] + (x[-1] - x[-2]))
    queries = drawn.draw(st.lists(st.one_of(below, above), min_size=1, max_size=20))
    y = [horner(coefficients, xi) for xi in x]
    obj = fit_in_order(case, x, y, order)
    tolerance = polynomial_tolerance(case, x, coefficients, max(scale_of(x), scale_of(queries)))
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


@pytest.mark.parametrize(
    ("case", "degree"), [p for p in polynomial_params() if p.values[1] > 0 and p.values[0].reproduces_at_any_offset]
)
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


POINT_BY_POINT = [
    pytest.param(c, id=c.name) for c in CLASS_CASES if c.batches_are_point_by_point and not c.refuses_outside
]


@pytest.mark.parametrize("case", POINT_BY_POINT)
@PROPERTY
@given(st.data())
def test_ascending_batches_are_point_by_point(case, drawn):
    x, y, order = drawn.draw(fit_data(case, uniform=drawn.draw(st.booleans())))
    obj = fit_in_order(case, x, y, order)
    queries = sorted(drawn.draw(unordered_queries(x)) + list(x))
    scalars = [obj(q) for q in queries]
    assert same_values(obj(queries), scalars)
    assert same_values(obj(np.array(queries)), scalars)


@pytest.mark.parametrize("case", POINT_BY_POINT)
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


@st.composite
def adversarial_grids(draw, min_points: int):
    """Grids that lookups trip on: near-uniform steps perturbed from a few ulps
    up to what the uniform test still accepts (a large share of the step where
    the spacing is far below 2**-52), at huge, ordinary, tiny and subnormal
    spacings; y on the scale of x where the spacing is subnormal, so that the
    slopes stay finite."""
    n = draw(st.integers(max(min_points, 3), 24))
    spacing = draw(st.sampled_from([1e300, 1e10, 1.0, 1e-10, 1e-15, 1e-17, 1e-200, 1e-300, 7 * 5e-324]))
    if spacing < 1e-307:
        relative = 0.0
        x = [i * spacing for i in range(n)]
        y_scale = spacing
    else:
        relative = draw(st.sampled_from([0.0, 4 * EPS, 1e-12, 1e-10, 0.03, 0.06]))
        origin = draw(st.floats(-8.0, 8.0)) * spacing
        x = [origin + (i + draw(st.floats(-relative, relative))) * spacing for i in range(n)]
        y_scale = 1.0
    x = sorted(set(x))
    if len(x) < max(min_points, 3):
        x = [i * spacing for i in range(max(min_points, 3))]
    # No y near the underflow threshold: subnormal slopes lose digits that no
    # ulp-scaled tolerance covers.
    y = [draw(st.floats(-1.0, 1.0).map(lambda v: 0.0 if abs(v) < 1e-9 else v)) * y_scale for _ in x]
    return x, y


PEERED = [pytest.param(c, id=c.name) for c in CLASS_CASES if c.peer is not None]


@pytest.mark.parametrize("case", PEERED)
@PROPERTY
@given(st.data())
def test_adversarial_grids_agree_with_the_peer(case, drawn):
    x, y = drawn.draw(adversarial_grids(case.min_points))
    obj = case.factory()
    case.fit(obj, x, y)
    queries = list(x)
    for a, b in zip(x, x[1:]):
        queries += [a + 0.5 * (b - a), a + 0.03 * (b - a), b - 0.03 * (b - a), math.nextafter(a, b),
                    math.nextafter(b, a)]
    expected = case.peer(np.array(x), np.array(y), np.array(queries))
    # The batches in ascending and in shuffled order, mapped back.
    ascending = np.argsort(queries, kind="stable")
    shuffled = np.random.default_rng(len(queries)).permutation(len(queries))
    results = {"single": [obj(t) for t in queries], "ascending": [0.0] * len(queries),
               "shuffled": [0.0] * len(queries)}
    for path, permutation in (("ascending", ascending), ("shuffled", shuffled)):
        for i, value in zip(permutation, obj(np.array(queries)[permutation])):
            results[path][i] = value
    for k, t in enumerate(queries):
        j = min(max(np.searchsorted(x, t, side="right") - 1, 0), len(x) - 2)
        low, high = min(y[j], y[j + 1]), max(y[j], y[j + 1])
        tolerance = case.tolerance_ulps * EPS * max(abs(low), abs(high)) + 4 * 5e-324
        for path, values in results.items():
            value = values[k]
            assert abs(value - expected[k]) <= tolerance, (path, t, value, expected[k])
            assert low - tolerance <= value <= high + tolerance, (path, t, value)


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
