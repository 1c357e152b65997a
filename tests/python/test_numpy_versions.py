"""A call on a one-element array, and large results, on every NumPy the
package allows.

The call offers a one-element array to the float protocol before anything
else, as it offers any number: where NumPy converts it (before 2.4, with a
DeprecationWarning) the result is a float; where NumPy refuses (2.4 on), the
array goes on as an array of one. Larger arrays are never offered, so they
give an array or a list on every NumPy. Large results come through NumPy's
memory-handler protocol, which every allowed NumPy has. The test command
runs this file again on an old NumPy as well; it needs nothing but NumPy
and pytest.
"""

import warnings

import numpy as np
import pytest

from support import BAD_INPUT

from tavrel import CubicSplineInterpolator, LinearInterpolator


def numpy_converts(array) -> bool:
    """Whether this NumPy turns the array into a Python float."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            float(array)
        except TypeError:
            return False
    return True


def answer(interp, x):
    """The result, with whatever warnings the call raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = interp(x)
    return result, [w.category for w in caught]


# (argument, what it holds, the result when NumPy does not convert it)
ONE_ELEMENT = [
    pytest.param(np.array([0.5]), 0.5, "array", id="float64"),
    pytest.param(np.array([1]), 1.0, "list", id="int64"),
    pytest.param(np.array([1.5], dtype=np.float32), 1.5, "list", id="float32"),
    pytest.param(np.array([0.5]).view(type("Tagged", (np.ndarray,), {})), 0.5, "array", id="subclass"),
    pytest.param(np.array([[0.5]]), 0.5, "refused", id="two-dimensional"),
]


@pytest.mark.parametrize(("x", "value", "otherwise"), ONE_ELEMENT)
def test_one_element_array_is_offered_to_the_float_protocol(x, value, otherwise):
    interp = LinearInterpolator()
    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    expected = interp(value)
    if numpy_converts(x):
        result, warned = answer(interp, x)
        assert type(result) is float and result == expected
        # NumPy's own notice that this conversion is going away, nothing else.
        assert set(warned) <= {DeprecationWarning}
    elif otherwise == "refused":
        with pytest.raises(ValueError, match=f"^{BAD_INPUT}$"):
            interp(x)
    else:
        result, warned = answer(interp, x)
        assert warned == []
        if otherwise == "array":
            assert type(result) is np.ndarray and result.dtype == np.float64 and result.tolist() == [expected]
        else:
            assert result == [expected] and type(result) is list


def test_one_element_array_on_this_numpy():
    # The two outcomes the rule gives, pinned to the NumPy that gives each.
    interp = CubicSplineInterpolator()
    interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0])
    major, minor = (int(part) for part in np.__version__.split(".")[:2])
    result, _ = answer(interp, np.array([0.5]))
    if (major, minor) < (2, 4):
        assert type(result) is float and result == 0.125
        assert answer(interp, np.array([1]))[0] == 1.0
    else:
        assert type(result) is np.ndarray and result.tolist() == [0.125]


@pytest.mark.parametrize("x", [np.array([0.5, 1.5]), np.array([0.5, 1.5]).reshape(2, 1)[:, 0], np.array([])],
                         ids=["two", "column", "empty"])
def test_larger_arrays_are_never_numbers(x):
    interp = LinearInterpolator()
    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    result, warned = answer(interp, np.ascontiguousarray(x))
    assert warned == [] and type(result) is np.ndarray
    assert result.tolist() == [interp(float(v)) for v in x]


def test_large_results_on_this_numpy():
    # Each result reuses the memory of the one freed before it.
    interp = LinearInterpolator()
    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    queries = np.linspace(-0.5, 2.5, 40_000)
    expected = [interp(float(v)) for v in queries[::997]]
    for _ in range(3):
        result = interp(queries)
        assert result.flags.owndata and result[::997].tolist() == expected
        result.resize(80_000, refcheck=False)
        assert result[:40_000:997].tolist() == expected and not result[40_000:].any()
