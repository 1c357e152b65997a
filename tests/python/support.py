"""Helpers shared by the per-class test files: the common texts, bitwise
comparison of results, objects that convert through a Python-level dunder,
and the check that a failing call leaves an interpolator as it was."""

import doctest
import math
import re
import struct

import pytest

NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
BAD_INPUT = "Input must be a float, list of floats, or NumPy array"
EPS = 2.0**-52  # np.finfo(np.float64).eps


def bits(values):
    """Each value's exact bits (NaN payloads included), to compare results as a whole."""
    return [struct.pack("<d", float(v)) for v in values]


def same_value(a, b) -> bool:
    """Equal to the bit, or both NaN (a NaN's payload is not promised)."""
    a, b = float(a), float(b)
    if math.isnan(a) and math.isnan(b):
        return True
    return struct.pack("<d", a) == struct.pack("<d", b)


def same_values(a, b) -> bool:
    """same_value for each pair, and as many values on both sides."""
    a, b = list(a), list(b)
    return len(a) == len(b) and all(same_value(u, v) for u, v in zip(a, b))


def fit_new(factory, *data):
    """A new object from factory, fitted to data (fit's arguments, in order)."""
    interp = factory()
    interp.fit(*data)
    return interp


class WithFloat:
    """A number only through a Python-level __float__."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class WithIndex:
    """An integer only through a Python-level __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def check_failure_changes_nothing(interp, observe, call, error, message):
    """call(interp) raises error with exactly message, and interp shows the same as before."""
    before = observe(interp)
    with pytest.raises(error, match=rf"^{message}$"):
        call(interp)
    assert observe(interp) == before


def check_unfitted_failure_changes_nothing(interp, observe, call, error, message):
    """On an unfitted interp: the same failure, or the not-fitted one for
    edits of data that do not exist yet; either way nothing changes."""
    before = observe(interp)
    with pytest.raises((error, ValueError)) as caught:
        call(interp)
    assert re.fullmatch(message, str(caught.value)) or str(caught.value) == NOT_FITTED
    assert observe(interp) == before


def check_doc_examples_run(cls, method):
    """The Examples of cls.method's doc run and give what they show."""
    test = doctest.DocTestParser().get_doctest(
        getattr(cls, method).__doc__, {cls.__name__: cls}, f"{cls.__name__}.{method}", None, 0
    )
    report = []
    result = doctest.DocTestRunner().run(test, out=report.append)
    assert result.attempted > 0
    assert result.failed == 0, "".join(report)

