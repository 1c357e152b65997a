"""Shared fixtures for the tavrel Python tests."""

import math

import numpy as np
import pytest

from tavrel import LinearInterpolator

# Points given out of order on purpose: fit must sort them, y along with x.
FIT_X = [2.0, 0.0, 1.0]
FIT_Y = [4.0, 0.0, 1.0]

# Below, on and between the knots, beyond the ends, and the non-finite values.
QUERY_GRID = [-1.0, 0.0, 0.25, 0.5, 1.0, 1.5, 1.75, 2.0, 3.0, math.inf, -math.inf, math.nan]


@pytest.fixture
def fitted():
    """A LinearInterpolator through (0, 0), (1, 1), (2, 4), fitted unsorted."""
    interp = LinearInterpolator()
    interp.fit(FIT_X, FIT_Y)
    return interp


def _outcome(function, *args):
    # Values by their exact bits (NaN compares equal to itself), failures by
    # type and message, so that a state can be compared as a whole.
    try:
        value = function(*args)
    except Exception as error:  # noqa: BLE001 - the failure is the observation
        return (type(error).__name__, str(error))
    if isinstance(value, np.ndarray):
        return ("array", value.dtype.str, tuple(float(v).hex() for v in value))
    if isinstance(value, list):
        return ("list", tuple(float(v).hex() for v in value))
    return (type(value).__name__, float(value).hex())


@pytest.fixture
def observe():
    """Everything an interpolator shows from outside: its repr and its answers
    to the query grid as scalars, a list and an array."""

    def observe(interp):
        return (
            repr(interp),
            tuple(_outcome(interp, q) for q in QUERY_GRID),
            _outcome(interp, list(QUERY_GRID)),
            _outcome(interp, np.array(QUERY_GRID)),
        )

    return observe
