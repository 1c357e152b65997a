"""LinearInterpolator through the Python interface."""

import ctypes
import gc
import inspect
import bisect
import math
import re
import sys
import tracemalloc

import numpy as np
import pytest
import scipy.interpolate
from fractions import Fraction

from support import (BAD_INPUT, EPS, NOT_FITTED, WithFloat, WithIndex, bits, check_doc_examples_run,
                     check_failure_changes_nothing, check_unfitted_failure_changes_nothing)
from tavrel import LinearInterpolator


class Tagged(np.ndarray):
    """An ndarray subclass; results must not inherit it."""


# ---- the class ----------------------------------------------------------------


class TestClass:
    @pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1}), (([0.0], [0.0]), {})])
    def test_constructor_takes_no_arguments(self, args, kwargs):
        with pytest.raises(TypeError, match=r"^LinearInterpolator\(\) takes no arguments$"):
            LinearInterpolator(*args, **kwargs)

    def test_no_instance_dict(self, fitted):
        assert not hasattr(fitted, "__dict__")
        with pytest.raises(AttributeError):
            fitted.x_values  # noqa: B018 - the read is the test
        with pytest.raises(AttributeError):
            fitted.x_values = [1.0]
        with pytest.raises(AttributeError):
            fitted.anything = 1

    @pytest.mark.parametrize(
        "member, signature",
        [
            (None, "()"),
            ("fit", "(self, /, x, y)"),
            ("update_y", "(self, /, y)"),
            ("add_point", "(self, /, x_new, y_new)"),
        ],
    )
    def test_signatures(self, member, signature):
        target = LinearInterpolator if member is None else getattr(LinearInterpolator, member)
        assert str(inspect.signature(target)) == signature

    def test_class_doc(self):
        doc = LinearInterpolator.__doc__
        assert doc.startswith(
            "Linear Interpolator\n\nA stateful interpolator that performs piecewise linear interpolation\n"
            "through data points."
        )
        attributes = doc[doc.index("# Attributes") :]
        for name, text in [
            ("x_values", "Stored x coordinates of data points"),
            ("y_values", "Stored y coordinates of data points"),
            ("fitted", "Whether the interpolator has been fitted with data"),
        ]:
            assert re.search(rf"^\s*[*-] `?{name}`?\s*[-:]\s*{text}$", attributes, re.M), name

    @pytest.mark.parametrize(
        "method, summary",
        [
            ("fit", "Fit the interpolator with data points"),
            ("update_y", "Replace the data values and recompute slopes"),
            ("add_point", "Add a new data point, inserting at the correct sorted position"),
            ("derivative", "Derivative of the polyline"),
            ("integral", "Definite integral of the polyline from a to b"),
        ],
    )
    def test_method_docs(self, method, summary):
        doc = getattr(LinearInterpolator, method).__doc__
        assert doc.startswith(summary)
        for section in ("Parameters\n----------\n", "Raises\n------\n", "Examples\n--------\n"):
            assert section in doc

    @pytest.mark.parametrize("method", ["fit", "update_y", "add_point", "derivative", "integral"])
    def test_method_doc_examples_run(self, method):
        check_doc_examples_run(LinearInterpolator, method)


# ---- repr ---------------------------------------------------------------------


class TestRepr:
    def test_not_fitted(self):
        assert repr(LinearInterpolator()) == "LinearInterpolator(not fitted)"

    @pytest.mark.parametrize(
        "x, expected",
        [
            ([2.0, 0.0, 1.0], "fitted with 3 points, x range: [0.00, 2.00]"),
            ([0.125, 1.0], "fitted with 2 points, x range: [0.12, 1.00]"),  # a tie, to even
            ([0.375, 1.0], "fitted with 2 points, x range: [0.38, 1.00]"),  # a tie, to even
            ([-2.675, 2.675], "fitted with 2 points, x range: [-2.67, 2.67]"),  # just below .675
            ([0.005, 1.0], "fitted with 2 points, x range: [0.01, 1.00]"),  # just above .005
            ([-1.0, -0.0], "fitted with 2 points, x range: [-1.00, -0.00]"),
            ([-0.004, 1.0], "fitted with 2 points, x range: [-0.00, 1.00]"),
            ([0.0, math.inf], "fitted with 2 points, x range: [0.00, inf]"),
            ([-math.inf, 0.0], "fitted with 2 points, x range: [-inf, 0.00]"),
            ([1e20, 0.0], "fitted with 2 points, x range: [0.00, 100000000000000000000.00]"),
        ],
    )
    def test_fitted(self, x, expected):
        interp = LinearInterpolator()
        interp.fit(x, [0.0] * len(x))
        assert repr(interp) == f"LinearInterpolator({expected})"

    def test_range_matches_python_fixed_format(self):
        # Python's "%.2f" also rounds the exact binary value, ties to even.
        rng = np.random.default_rng(20240611)
        values = np.concatenate(
            [rng.uniform(-1000, 1000, 200), np.round(rng.uniform(-100, 100, 200), 3), rng.integers(-8, 8, 50) / 8]
        )
        interp = LinearInterpolator()
        for low, high in zip(values[::2], values[1::2]):
            if low == high:
                continue
            interp.fit([low, high], [0.0, 0.0])
            low, high = sorted((low, high))
            assert repr(interp) == f"LinearInterpolator(fitted with 2 points, x range: [{low:.2f}, {high:.2f}])"

    def test_follows_add_point(self, fitted):
        fitted.add_point(-0.5, 0.0)
        fitted.add_point(7.0, 0.0)
        assert repr(fitted) == "LinearInterpolator(fitted with 5 points, x range: [-0.50, 7.00])"


# ---- calls ----------------------------------------------------------------------


class TestCall:
    # The fixture is the polyline through (0, 0), (1, 1), (2, 4).

    @pytest.mark.parametrize(
        "x, expected",
        [
            (0.5, 0.5),
            (1, 1.0),
            (True, 1.0),
            (False, 0.0),
            (np.float64(1.5), 2.5),
            (np.float32(0.5), 0.5),
            (np.int64(2), 4.0),
            (np.array(0.5), 0.5),
            (np.array(1, dtype=np.int32), 1.0),
            (WithFloat(1.5), 2.5),
            (WithIndex(2), 4.0),
        ],
    )
    def test_scalar_gives_float(self, fitted, x, expected):
        result = fitted(x)
        assert type(result) is float
        assert result == expected

    def test_keyword_argument(self, fitted):
        assert fitted(x=0.5) == 0.5
        assert fitted(x=[0.5]) == [0.5]
        assert fitted(x=np.array([0.5])).tolist() == [0.5]

    @pytest.mark.parametrize(
        "x, expected",
        [
            ([0.5, 1.5], [0.5, 2.5]),
            ((0.5, 1.5), [0.5, 2.5]),
            (range(3), [0.0, 1.0, 4.0]),
            ([], []),
            ([1, True, np.float32(0.5), WithFloat(1.5), WithIndex(2)], [1.0, 1.0, 0.5, 2.5, 4.0]),
            # Arrays other than native float64 vectors are read item by item.
            (np.array([0, 1, 2], dtype=np.int64), [0.0, 1.0, 4.0]),
            (np.array([0.5, 1.5], dtype=np.float32), [0.5, 2.5]),
            (np.array([0.5, 1.5], dtype=">f8"), [0.5, 2.5]),
            (np.array([0.5, 1.5], dtype=object), [0.5, 2.5]),
            (np.array([], dtype=np.int64), []),
        ],
    )
    def test_sequence_gives_list_of_floats(self, fitted, x, expected):
        result = fitted(x)
        assert type(result) is list
        assert all(type(v) is float for v in result)
        assert result == expected

    @pytest.mark.parametrize(
        "make",
        [
            pytest.param(lambda values: values, id="plain"),
            pytest.param(lambda values: values.view(Tagged), id="subclass"),
            pytest.param(lambda values: np.require(values, requirements="F"), id="fortran"),
        ],
    )
    @pytest.mark.parametrize("values", [[0.5, 1.5, -1.0, 3.0, 1.0], [1.5], []], ids=["five", "one", "empty"])
    def test_float64_vector_gives_new_array(self, fitted, make, values):
        source = np.array(values, dtype=np.float64)
        x = make(source.copy())
        before = x.copy()
        result = fitted(x)
        assert type(result) is np.ndarray
        assert result.dtype == np.float64
        assert result.shape == (len(values),)
        assert result.flags.c_contiguous and result.flags.owndata and result.flags.writeable
        assert result.base is None
        assert not np.shares_memory(result, x)
        assert result.tolist() == [fitted(v) for v in values]
        np.testing.assert_array_equal(x, before)

    def test_read_only_array(self, fitted):
        x = np.array([0.5, 1.5])
        x.setflags(write=False)
        assert fitted(x).tolist() == [0.5, 2.5]

    def test_misaligned_array(self, fitted):
        raw = np.zeros(5 * 8 + 1, dtype=np.uint8)
        x = raw[1:].view(np.float64)
        assert not x.flags.aligned
        x[:] = [0.5, 1.5, -1.0, 3.0, 1.0]
        result = fitted(x)
        assert type(result) is np.ndarray
        assert result.tolist() == [0.5, 2.5, 0.0, 4.0, 1.0]

    @pytest.mark.parametrize(
        "x",
        [np.linspace(0.0, 2.0, 10)[::2], np.linspace(0.0, 2.0, 5)[::-1]],
        ids=["every-other", "reversed"],
    )
    def test_non_contiguous_array_is_refused(self, fitted, x):
        with pytest.raises(TypeError, match=r"^The given array is not contiguous$"):
            fitted(x)

    @pytest.mark.parametrize(
        "x",
        [
            "0.5",
            "",
            None,
            {"x": 0.5},
            {},
            1 + 2j,
            object(),
            ["a"],
            [0.5, None],
            [[0.5]],
            (v for v in [0.5]),
            # Rows of a 2-D array are not floats.
            np.zeros((2, 2)),
            np.zeros((1, 3)),
            np.zeros((2, 2, 2)),
        ],
        ids=repr,
    )
    @pytest.mark.parametrize("state", ["fitted", "unfitted"])
    def test_unusable_input(self, fitted, state, x):
        interp = fitted if state == "fitted" else LinearInterpolator()
        with pytest.raises(ValueError, match=rf"^{re.escape(BAD_INPUT)}$"):
            interp(x)

    @pytest.mark.parametrize("interrupt", [KeyboardInterrupt, SystemExit])
    @pytest.mark.parametrize("wrap", [lambda item: item, lambda item: [0.5, item]], ids=["scalar", "list"])
    def test_interrupts_are_not_discarded(self, fitted, interrupt, wrap):
        # The call drops the errors of input kinds that do not fit, but an
        # interrupt raised while converting must still stop the program.
        class Interrupting:
            def __float__(self):
                raise interrupt()

        with pytest.raises(interrupt):
            fitted(wrap(Interrupting()))

    @pytest.mark.parametrize(
        "x", [0.5, 1, [], [0.5], np.array([]), np.array([0.5]), np.array([1, 2])], ids=repr
    )
    def test_unfitted(self, x):
        with pytest.raises(ValueError, match=rf"^{re.escape(NOT_FITTED)}$"):
            LinearInterpolator()(x)


# ---- argument matching ----------------------------------------------------------


class PythonPeer:
    """The same methods written in Python: the interpreter's own messages."""

    def fit(self, x, y):
        pass

    def update_y(self, y):
        pass

    def add_point(self, x_new, y_new):
        pass

    def __call__(self, x):
        pass


PythonPeer.__name__ = PythonPeer.__qualname__ = "LinearInterpolator"
for _method in (PythonPeer.fit, PythonPeer.update_y, PythonPeer.add_point, PythonPeer.__call__):
    _method.__qualname__ = f"LinearInterpolator.{_method.__name__}"


class TestArgumentMatching:
    @pytest.mark.parametrize(
        "method, args, kwargs",
        [
            ("fit", (), {}),
            ("fit", ([0.0],), {}),
            ("fit", (), {"y": [0.0]}),
            ("fit", (), {"x": [0.0]}),
            ("fit", ([0.0], [0.0], [0.0]), {}),
            ("fit", ([0.0],), {"x": [0.0]}),
            ("fit", ([0.0], [0.0]), {"x": [0.0]}),
            ("fit", ([0.0], [0.0]), {"z": 1}),
            ("fit", (), {"z": 1, "x": [0.0]}),
            ("update_y", (), {}),
            ("update_y", ([0.0], [0.0]), {}),
            ("update_y", (), {"x": [0.0]}),
            ("add_point", (1.0,), {}),
            ("add_point", (1.0, 2.0, 3.0), {}),
            ("add_point", (1.0,), {"x_new": 1.0}),
            ("add_point", (), {"x": 1.0, "y": 1.0}),
            ("__call__", (), {}),
            ("__call__", (0.5, 0.5), {}),
            ("__call__", (), {"t": 0.5}),
            ("__call__", (0.5,), {"x": 0.5}),
            # Several faults at once: the interpreter reports keywords first.
            ("fit", ([0.0], [0.0], [0.0]), {"z": 1}),
            ("fit", ([0.0], [0.0], [0.0]), {"x": [0.0]}),
            ("__call__", (0.5, 0.5), {"x": 0.5}),
        ],
    )
    def test_interpreter_wording(self, fitted, method, args, kwargs):
        with pytest.raises(TypeError) as expected:
            getattr(PythonPeer(), method)(*args, **kwargs)
        with pytest.raises(TypeError) as actual:
            getattr(fitted, method)(*args, **kwargs)
        assert str(actual.value) == str(expected.value)

    @pytest.mark.parametrize(
        "call, message",
        [
            (lambda i: i.fit([0.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'y'"),
            (lambda i: i.fit(z=1, x=[0.0], y=[0.0]), "LinearInterpolator.fit() got an unexpected keyword argument 'z'"),
            (lambda i: i.fit([0.0], x=[0.0]), "LinearInterpolator.fit() got multiple values for argument 'x'"),
            (lambda i: i.fit(1, 2, 3), "LinearInterpolator.fit() takes 3 positional arguments but 4 were given"),
        ],
    )
    def test_messages(self, fitted, observe, call, message):
        before = observe(fitted)
        with pytest.raises(TypeError, match=rf"^{re.escape(message)}$"):
            call(fitted)
        assert observe(fitted) == before

    def test_keywords_in_any_order(self):
        interp = LinearInterpolator()
        interp.fit(y=[0.0, 4.0, 1.0], x=[0.0, 2.0, 1.0])
        assert interp(1.5) == 2.5
        interp.update_y(y=[0.0, 2.0, 8.0])
        interp.add_point(y_new=-3.0, x_new=-1.0)
        assert interp([-0.5, 1.5]) == [-1.5, 5.0]


# ---- conversion of arguments ----------------------------------------------------


class KeyedFailure:
    def __float__(self):
        raise TypeError("bad") from KeyError("k")


class ZeroDivision:
    def __float__(self):
        return 1 / 0


class NotAFloat:
    def __float__(self):
        return "0.5"


class TestConversion:
    @pytest.mark.parametrize(
        "x, message",
        [
            ("abc", r"argument 'x': .+"),
            (5, r"argument 'x': 'int' object cannot be converted to 'Sequence'"),
            (None, r"argument 'x': 'NoneType' object cannot be converted to 'Sequence'"),
            ({0.0: 1.0}, r"argument 'x': .+"),
            ({0.0, 1.0}, r"argument 'x': .+"),
            ((v for v in [0.0, 1.0]), r"argument 'x': 'generator' object cannot be converted to 'Sequence'"),
            ([0.0, "a"], r"argument 'x': must be real number, not str"),
            ([0.0, None], r"argument 'x': must be real number, not NoneType"),
            ([0.0, [1.0]], r"argument 'x': must be real number, not list"),
            ([0.0, 1j], r"argument 'x': .+"),
            ([0.0, NotAFloat()], r"argument 'x': .*__float__.*"),
        ],
        ids=repr,
    )
    def test_x_type_errors_name_the_argument(self, fitted, x, message):
        with pytest.raises(TypeError, match=rf"^{message}$"):
            fitted.fit(x, [0.0, 1.0])

    def test_wrapped_message_is_the_float_protocol_message(self):
        # The interpreter's own text for a str handed to the float protocol.
        with pytest.raises(TypeError) as original:
            math.isnan("a")
        with pytest.raises(TypeError) as wrapped:
            LinearInterpolator().fit([0.0, "a"], [0.0, 1.0])
        assert str(wrapped.value) == f"argument 'x': {original.value}"

    @pytest.mark.parametrize("argument", ["x", "y"])
    def test_wrapped_error_keeps_the_cause(self, argument):
        data = {"x": [0.0, 1.0], "y": [0.0, 1.0]}
        data[argument] = [0.0, KeyedFailure()]
        with pytest.raises(TypeError, match=rf"^argument '{argument}': bad$") as caught:
            LinearInterpolator().fit(**data)
        assert isinstance(caught.value.__cause__, KeyError)
        assert caught.value.__cause__.args == ("k",)

    def test_cause_kept_for_scalar_arguments(self, fitted):
        with pytest.raises(TypeError, match=r"^argument 'y_new': bad$") as caught:
            fitted.add_point(0.5, KeyedFailure())
        assert isinstance(caught.value.__cause__, KeyError)

    @pytest.mark.parametrize(
        "item, error",
        [(ZeroDivision(), ZeroDivisionError), (10**400, OverflowError)],
        ids=["ZeroDivisionError", "OverflowError"],
    )
    @pytest.mark.parametrize("argument", ["x", "y"])
    def test_other_errors_pass_unchanged(self, item, error, argument):
        data = {"x": [0.0, 1.0], "y": [0.0, 1.0]}
        data[argument] = [0.0, item]
        with pytest.raises(error) as caught:
            LinearInterpolator().fit(**data)
        assert type(caught.value) is error
        assert "argument" not in str(caught.value)

    def test_y_errors_name_y(self, fitted):
        with pytest.raises(TypeError, match=r"^argument 'y': must be real number, not str$"):
            fitted.fit([0.0, 1.0], [0.0, "a"])
        with pytest.raises(TypeError, match=r"^argument 'y': .+"):
            fitted.update_y("abc")

    @pytest.mark.parametrize(
        "args, name",
        [(("a", 1.0), "x_new"), ((None, 1.0), "x_new"), (([0.5], 1.0), "x_new"), ((0.5, "a"), "y_new")],
    )
    def test_add_point_errors_name_the_argument(self, fitted, observe, args, name):
        before = observe(fitted)
        with pytest.raises(TypeError, match=rf"^argument '{name}': "):
            fitted.add_point(*args)
        assert observe(fitted) == before

    @pytest.mark.parametrize(
        "items",
        [
            [0, 1, 2],
            [False, True, 2],
            [np.float64(0.0), np.float32(1.0), np.int8(2)],
            [WithFloat(0.0), WithIndex(1), 2.0],
            np.array([0.0, 1.0, 2.0]),
            np.array([0, 1, 2], dtype=np.int64),
            np.array([0.0, 1.0, 2.0], dtype=">f8"),
            np.linspace(0.0, 2.0, 5)[::2],
            (0.0, 1.0, 2.0),
            range(3),
        ],
        ids=repr,
    )
    def test_accepted_items(self, observe, items):
        reference = LinearInterpolator()
        reference.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
        for argument in ("x", "y"):
            data = {"x": [0.0, 1.0, 2.0], "y": [0.0, 1.0, 4.0]}
            data[argument] = items
            interp = LinearInterpolator()
            interp.fit(**data)
            expected = LinearInterpolator()
            expected.fit(**{k: [float(v) for v in data[k]] for k in data})
            assert observe(interp) == observe(expected)

    def test_misaligned_array_argument(self):
        raw = np.zeros(3 * 8 + 1, dtype=np.uint8)
        x = raw[1:].view(np.float64)
        x[:] = [2.0, 0.0, 1.0]
        interp = LinearInterpolator()
        interp.fit(x, [4.0, 0.0, 1.0])
        assert interp([0.5, 1.5]) == [0.5, 2.5]

    def test_fit_copies_its_input(self):
        x = np.array([0.0, 1.0, 2.0])
        y = [0.0, 1.0, 4.0]
        interp = LinearInterpolator()
        interp.fit(x, y)
        x[:] = [10.0, 20.0, 30.0]
        y[:] = [5.0, 5.0, 5.0]
        assert interp([0.5, 1.5]) == [0.5, 2.5]

    def test_update_y_on_unfitted_checks_type_before_state(self):
        interp = LinearInterpolator()
        with pytest.raises(TypeError, match=r"^argument 'y': "):
            interp.update_y("abc")
        with pytest.raises(ValueError, match=rf"^{re.escape(NOT_FITTED)}$"):
            interp.update_y([1.0, 2.0])


# ---- behaviour --------------------------------------------------------------------


class TestBehaviour:
    def test_unsorted_fit(self):
        interp = LinearInterpolator()
        interp.fit([2.0, 0.0, 1.0], [20.0, 0.0, 10.0])
        assert interp(0.5) == 5.0
        assert interp([1.5, 0.25]) == [15.0, 2.5]

    def test_knots_give_their_values(self, fitted):
        assert [fitted(v) for v in (0.0, 1.0, 2.0)] == [0.0, 1.0, 4.0]

    @pytest.mark.parametrize(
        "x, y, message",
        [
            ([0.0, 1.0, 0.0], [1.0, 2.0, 3.0], "x values must be distinct"),
            ([0.0, -0.0], [1.0, 2.0], "x values must be distinct"),
            ([0.0, 1.0, 2.0], [1.0, 2.0], "x and y must have the same length (3 vs 2)"),
            ([0.0], [1.0, 2.0], "x and y must have the same length (1 vs 2)"),
            ([], [], "x and y cannot be empty"),
            ([0.0, math.nan], [1.0, 2.0], "x values must not be NaN"),
        ],
    )
    def test_fit_failures(self, x, y, message):
        with pytest.raises(ValueError, match=rf"^{re.escape(message)}$"):
            LinearInterpolator().fit(x, y)

    def test_non_finite_queries(self, fitted):
        assert math.isnan(fitted(math.nan))
        assert fitted(math.inf) == 4.0
        assert fitted(-math.inf) == 0.0
        for x in ([math.nan, 0.5, math.inf, -math.inf], np.array([math.nan, 0.5, math.inf, -math.inf])):
            result = list(fitted(x))
            assert math.isnan(result[0]) and result[1:] == [0.5, 4.0, 0.0]

    def test_single_point_is_constant(self):
        interp = LinearInterpolator()
        interp.fit([1.0], [3.0])
        assert interp(-1e300) == interp(1.0) == interp(1e300) == 3.0
        assert interp(np.array([0.0, 2.0])).tolist() == [3.0, 3.0]
        interp.add_point(2.0, 5.0)
        assert interp(1.5) == 4.0

    def test_update_y(self, fitted):
        fitted.update_y([0.0, 2.0, 6.0])
        assert fitted(0.5) == 1.0
        assert fitted([1.5, -1.0, 3.0]) == [4.0, 0.0, 6.0]
        with pytest.raises(ValueError, match=r"^y must have length 3 \(same as x\), got 2$"):
            fitted.update_y([0.0, 1.0])

    @pytest.mark.parametrize(
        "x_new, y_new, queries, expected",
        [
            (1.5, 0.0, [1.25, 1.75], [0.5, 2.0]),  # interior
            (-2.0, 2.0, [-1.0, -3.0], [1.0, 2.0]),  # new first point
            (4.0, 0.0, [3.0, 5.0], [2.0, 0.0]),  # new last point
        ],
    )
    def test_add_point(self, fitted, x_new, y_new, queries, expected):
        fitted.add_point(x_new, y_new)
        assert fitted(queries) == expected
        assert fitted(x_new) == y_new

    def test_add_point_duplicate(self, fitted):
        with pytest.raises(ValueError, match=r"^x_new = 1 already exists in the data$"):
            fitted.add_point(1, 7.0)

    def test_edits_match_a_fresh_fit(self):
        # add_point recomputes only the neighbouring slopes and update_y all of
        # them; either way the result must be the one a fit of the same data
        # gives, bit for bit (also when the grid becomes uniform on the way).
        rng = np.random.default_rng(7)
        x = [0.0, 1.0, 3.0]
        y = [0.0, 2.0, 1.0]
        interp = LinearInterpolator()
        interp.fit(x, y)
        candidates = [2.0, 4.0, -1.0] + list(rng.uniform(-5.0, 10.0, 40))
        queries = np.concatenate([rng.uniform(-6.0, 11.0, 200), candidates])
        for step, x_new in enumerate(candidates):
            y_new = float(rng.normal())
            interp.add_point(x_new, y_new)
            x.append(x_new)
            y.append(y_new)
            if step % 5 == 0:
                y = list(rng.normal(size=len(y)))
                order = np.argsort(x)
                interp.update_y([y[i] for i in order])
            fresh = LinearInterpolator()
            fresh.fit(x, y)
            assert interp(queries).tobytes() == fresh(queries).tobytes()
            assert repr(interp) == repr(fresh)


# ---- failures leave the object as it was ------------------------------------------


def _failing(call, error, message, name):
    return pytest.param(call, error, message, id=name)


# Each call fails on the fitted fixture with this error and message (a regular
# expression); none of them may change what the object shows.
FAILING_CALLS = [
    _failing(lambda i: i.fit([0.0, 0.0], [1.0, 2.0]), ValueError, "x values must be distinct", "fit-duplicate"),
    _failing(lambda i: i.fit([0.0, 1.0, 2.0], [1.0, 2.0]), ValueError,
             r"x and y must have the same length \(3 vs 2\)", "fit-lengths"),
    _failing(lambda i: i.fit([], []), ValueError, "x and y cannot be empty", "fit-empty"),
    _failing(lambda i: i.fit([math.nan, 1.0], [1.0, 2.0]), ValueError, "x values must not be NaN", "fit-nan"),
    _failing(lambda i: i.fit("ab", [1.0, 2.0]), TypeError, "argument 'x': .*", "fit-str"),
    _failing(lambda i: i.fit(5, [1.0]), TypeError, "argument 'x': .*", "fit-int"),
    _failing(lambda i: i.fit([5.0, "a"], [1.0, 2.0]), TypeError, "argument 'x': .*", "fit-x-item"),
    _failing(lambda i: i.fit([5.0, 6.0], [1.0, "a"]), TypeError, "argument 'y': .*", "fit-y-item"),
    _failing(lambda i: i.fit([5.0, ZeroDivision()], [1.0, 2.0]), ZeroDivisionError, ".*", "fit-raising-item"),
    _failing(lambda i: i.fit([5.0], [1.0], [2.0]), TypeError, ".*positional arguments.*", "fit-arguments"),
    _failing(lambda i: i.update_y([1.0, 2.0]), ValueError, r"y must have length 3 \(same as x\), got 2",
             "update_y-short"),
    _failing(lambda i: i.update_y([1.0, 2.0, 3.0, 4.0]), ValueError, r"y must have length 3 \(same as x\), got 4",
             "update_y-long"),
    _failing(lambda i: i.update_y("abc"), TypeError, "argument 'y': .*", "update_y-str"),
    _failing(lambda i: i.update_y([1.0, 2.0, "a"]), TypeError, "argument 'y': .*", "update_y-item"),
    _failing(lambda i: i.add_point(1.0, 7.0), ValueError, "x_new = 1 already exists in the data",
             "add_point-duplicate"),
    _failing(lambda i: i.add_point(-0.0, 7.0), ValueError, "x_new = -?0 already exists in the data",
             "add_point-signed-zero"),
    _failing(lambda i: i.add_point(math.nan, 7.0), ValueError, ".+", "add_point-nan"),
    _failing(lambda i: i.add_point("a", 7.0), TypeError, "argument 'x_new': .*", "add_point-x_new"),
    _failing(lambda i: i.add_point(0.5, "a"), TypeError, "argument 'y_new': .*", "add_point-y_new"),
    _failing(lambda i: i(np.linspace(0.0, 1.0, 4)[::2]), TypeError, "The given array is not contiguous",
             "call-strided"),
    _failing(lambda i: i("abc"), ValueError, re.escape(BAD_INPUT), "call-str"),
]


class TestFailuresChangeNothing:
    @pytest.mark.parametrize("call, error, message", FAILING_CALLS)
    def test_fitted(self, fitted, observe, call, error, message):
        check_failure_changes_nothing(fitted, observe, call, error, message)

    @pytest.mark.parametrize("call, error, message", FAILING_CALLS)
    def test_unfitted(self, observe, call, error, message):
        check_unfitted_failure_changes_nothing(LinearInterpolator(), observe, call, error, message)


# ---- borrowing ----------------------------------------------------------------------


EDITS = {
    "fit": lambda i: i.fit([0.0, 1.0], [5.0, 5.0]),
    "update_y": lambda i: i.update_y([5.0, 5.0, 5.0]),
    "add_point": lambda i: i.add_point(0.5, 5.0),
}


class TestBorrowing:
    @pytest.mark.parametrize("edit", EDITS)
    @pytest.mark.parametrize(
        "wrap, expected",
        [(lambda item: item, 2.5), (lambda item: [item], [2.5]), (lambda item: (0.25, item), [0.25, 2.5])],
        ids=["scalar", "list", "tuple"],
    )
    def test_edit_during_a_call_is_refused(self, fitted, observe, edit, wrap, expected):
        refusals = []

        class EditsWhileConverted:
            def __float__(self):
                try:
                    EDITS[edit](fitted)
                except RuntimeError as error:
                    refusals.append(str(error))
                return 1.5

        before = observe(fitted)
        assert fitted(wrap(EditsWhileConverted())) == expected
        assert refusals == ["Already borrowed"]
        assert observe(fitted) == before

    @pytest.mark.parametrize(
        "edit",
        [
            lambda i, item: i.fit([0.0, item, 3.0], [0.0, 1.0, 2.0]),
            lambda i, item: i.fit([0.0, 1.0, 3.0], [0.0, 1.0, item]),
            lambda i, item: i.update_y([0.0, item, 2.0]),
            lambda i, item: i.add_point(item, 2.0),
            lambda i, item: i.add_point(1.5, item),
        ],
        ids=["fit-x", "fit-y", "update_y", "add_point-x_new", "add_point-y_new"],
    )
    def test_call_during_an_edit_is_refused(self, fitted, observe, edit):
        class CallsWhileConverted:
            def __float__(self):
                return fitted(0.5)

        before = observe(fitted)
        with pytest.raises(RuntimeError, match=r"^Already mutably borrowed$") as caught:
            edit(fitted, CallsWhileConverted())
        assert type(caught.value) is RuntimeError
        assert observe(fitted) == before
        # The borrow was given back: the object is usable and editable.
        fitted.fit([0.0, 1.0], [1.0, 3.0])
        assert fitted(0.5) == 2.0

    def test_calls_during_a_call_are_shared(self, fitted):
        class CallsWhileConverted:
            def __float__(self):
                return fitted(0.5) + fitted([1.0])[0]

        assert fitted(CallsWhileConverted()) == 2.5
        assert fitted([CallsWhileConverted(), 0.5]) == [2.5, 0.5]
        fitted.update_y([0.0, 2.0, 6.0])
        assert fitted(0.5) == 1.0

    def test_repr_during_an_edit_is_refused(self, fitted):
        seen = []

        class ReprWhileConverted:
            def __float__(self):
                try:
                    seen.append(repr(fitted))
                except RuntimeError as error:
                    seen.append(str(error))
                return 1.5

        fitted.add_point(ReprWhileConverted(), 0.0)
        assert seen == ["Already mutably borrowed"]
        assert repr(fitted) == "LinearInterpolator(fitted with 4 points, x range: [0.00, 2.00])"


# ---- agreement with numpy.interp ------------------------------------------------------


def sample(n, grid, seed):
    rng = np.random.default_rng(seed)
    if grid == "uniform":
        x = np.linspace(-3.0, 5.0, n) if n > 1 else np.array([1.0])
    elif grid == "random":
        x = np.unique(rng.uniform(-3.0, 5.0, n))
        while x.size < n:
            x = np.unique(np.concatenate([x, rng.uniform(-3.0, 5.0, n - x.size)]))
    else:  # clustered: spacings spread over many orders of magnitude
        x = np.cumsum(10.0 ** rng.uniform(-6.0, 1.0, n)) - 2.0
    scale = 10.0 ** rng.integers(-3, 6)
    y = rng.normal(size=n) * scale
    span = x[-1] - x[0] if n > 1 else 1.0
    queries = np.concatenate(
        [rng.uniform(x[0] - 0.3 * span, x[-1] + 0.3 * span, 4 * n + 20), x, [x[0], x[-1]]]
    )
    rng.shuffle(queries)
    return x, y, queries, rng


SIZES = [1, 2, 3, 10, 97, 1000]
GRIDS = ["uniform", "random", "clustered"]


class TestAgainstNumpy:
    @pytest.mark.parametrize("grid", GRIDS)
    @pytest.mark.parametrize("n", SIZES)
    @pytest.mark.parametrize("order", ["shuffled", "sorted"])
    def test_values(self, n, grid, order):
        x, y, queries, rng = sample(n, grid, seed=n * 31 + GRIDS.index(grid))
        if order == "sorted":
            queries = np.sort(queries)
        permutation = rng.permutation(n)  # fit sorts the points itself
        interp = LinearInterpolator()
        interp.fit(list(x[permutation]), list(y[permutation]))
        expected = np.interp(queries, x, y)
        atol = 1e-12 * np.max(np.abs(y))
        np.testing.assert_allclose(interp(queries), expected, rtol=1e-12, atol=atol)
        np.testing.assert_allclose(interp(list(queries)), expected, rtol=1e-12, atol=atol)
        np.testing.assert_allclose([interp(float(q)) for q in queries], expected, rtol=1e-12, atol=atol)

    @pytest.mark.parametrize("grid", GRIDS)
    @pytest.mark.parametrize("n", SIZES)
    def test_forms_agree(self, n, grid):
        x, y, queries, _ = sample(n, grid, seed=n * 17 + GRIDS.index(grid) + 1)
        interp = LinearInterpolator()
        interp.fit(x, y)
        # Any order (the queries are shuffled): the batch answers each query
        # exactly as a scalar call does.
        scalar = [interp(float(q)) for q in queries]
        assert interp(queries).tolist() == scalar
        assert interp(list(queries)) == scalar
        assert interp(tuple(queries)) == scalar
        # Ascending order takes the single-pass walk; list and array forms
        # still agree with each other bit for bit.
        ascending = np.sort(queries)
        assert interp(ascending).tolist() == interp(list(ascending))

    def test_nan_breaks_the_ascending_walk(self):
        x, y, queries, _ = sample(50, "random", seed=3)
        interp = LinearInterpolator()
        interp.fit(x, y)
        queries = np.sort(queries)
        queries[len(queries) // 2] = math.nan
        result = interp(queries)
        expected = np.interp(queries, x, y)
        assert np.isnan(result[len(queries) // 2])
        np.testing.assert_allclose(result, expected, rtol=1e-12, atol=1e-12 * np.max(np.abs(y)))
        assert [float(v).hex() for v in result] == [float(interp(float(q))).hex() for q in queries]


# ---- derivatives and integrals --------------------------------------------------------


def exact_slope(x, y, t):
    """The slope the polyline takes at t in exact arithmetic: the segment on
    the right of a knot, 0 outside the data and at the last knot."""
    if t < x[0] or t >= x[-1]:
        return Fraction(0)
    k = bisect.bisect_right(x, t) - 1
    return (Fraction(y[k + 1]) - Fraction(y[k])) / (Fraction(x[k + 1]) - Fraction(x[k]))


def exact_integral(x, y, a, b):
    """The integral of the polyline from a to b in exact arithmetic: the
    trapezoids between a, b and the knots, the end values outside."""
    def value(t):
        if t <= x[0]:
            return Fraction(y[0])
        if t >= x[-1]:
            return Fraction(y[-1])
        k = bisect.bisect_right(x, t) - 1
        return Fraction(y[k]) + (t - Fraction(x[k])) * exact_slope(x, y, x[k])

    if a > b:
        return -exact_integral(x, y, b, a)
    cuts = [Fraction(a)] + [Fraction(v) for v in x if a < v < b] + [Fraction(b)]
    return sum(((u - t) * (value(t) + value(u)) / 2 for t, u in zip(cuts, cuts[1:])), Fraction(0))


class TestDerivativesAndIntegrals:
    @pytest.mark.parametrize("grid", GRIDS)
    def test_exact_on_small_random_data(self, grid):
        x, y, queries, rng = sample(12, grid, seed=180 + GRIDS.index(grid))
        interp = LinearInterpolator()
        interp.fit(x, y)
        x, y = list(x), list(y)
        # A slope is (y1 - y0) / (x1 - x0) in floating point: two roundings.
        for t in queries:
            exact = exact_slope(x, y, float(t))
            assert abs(Fraction(interp.derivative(float(t))) - exact) <= 2 * EPS * abs(exact)
        # The table's sums are compensated: an integral is within a few ulps
        # of the area of |y| between the outermost of a, b and the data.
        lows = rng.choice(queries, 40)
        highs = rng.choice(queries, 40)
        for a, b in zip(lows, highs):
            a, b = float(a), float(b)
            span = exact_integral(x, [abs(v) for v in y], min(a, b, x[0]), max(a, b, x[-1]))
            error = Fraction(interp.integral(a, b)) - exact_integral(x, y, a, b)
            assert abs(error) <= 8 * EPS * span, (a, b)

    @pytest.mark.parametrize("grid", GRIDS)
    def test_against_scipy_on_random_data(self, grid):
        x, y, queries, rng = sample(1000, grid, seed=181 + GRIDS.index(grid))
        interp = LinearInterpolator()
        interp.fit(x, y)
        peer = scipy.interpolate.make_interp_spline(x, y, k=1)
        # Inside the data and off the knots both take the same segment.
        inside = np.sort(rng.uniform(x[0], x[-1], 5000))
        inside = inside[~np.isin(inside, x)]
        np.testing.assert_allclose(interp.derivative(inside), peer.derivative()(inside), rtol=1e-11)
        assert not np.any(interp.derivative(inside, order=2))
        # The cumulative integral from the first query: one pass; SciPy's
        # antiderivative differences its own cumulative sums, so both agree
        # to the rounding of the area of |y| (times a few thousand segments
        # of rounding on SciPy's side).
        scale = np.sum(np.diff(x) * np.abs(y[1:] + y[:-1]) / 2)
        antiderivative = peer.antiderivative()
        expected = antiderivative(inside) - antiderivative(inside[0])
        np.testing.assert_allclose(interp.integral(float(inside[0]), inside), expected, rtol=0, atol=1e-12 * scale)
        # Outside the data the end values continue.
        below, above = x[0] - 2.5, x[-1] + 1.25
        assert interp.integral(below, x[0]) == 2.5 * y[0]
        np.testing.assert_allclose(interp.integral(below, above), 2.5 * y[0] + peer.integrate(x[0], x[-1]) +
                                   1.25 * y[-1], rtol=0, atol=1e-12 * scale)

    def test_knots_take_the_segment_on_their_right(self):
        interp = LinearInterpolator()
        interp.fit([0.0, 1.0, 3.0], [0.0, 2.0, 3.0])
        assert interp.derivative([0.0, 1.0, 3.0]) == [2.0, 0.5, 0.0]
        assert interp.derivative([-1.0, 4.0]) == [0.0, 0.0]
        assert math.isnan(interp.derivative(math.nan))
        assert interp.derivative(0.5, order=10**30) == 0.0
        interp.fit([2.0], [5.0])
        assert interp.derivative([1.0, 2.0, math.nan]) == [0.0, 0.0, 0.0]
        assert interp.integral(1.0, [2.0, 4.0]) == [5.0, 15.0]

    def test_sorted_batches_equal_single_calls(self):
        x, y, queries, _ = sample(1000, "clustered", seed=183)
        interp = LinearInterpolator()
        interp.fit(x, y)
        grid = np.sort(queries)
        for a in (float(grid[0]), float(x[0]), float(x[500]), float(grid[len(grid) // 2]), float(x[-1]) + 1):
            assert bits(interp.integral(a, grid)) == bits([interp.integral(a, float(b)) for b in grid])
        assert bits(interp.derivative(grid)) == bits([interp.derivative(float(t)) for t in grid])

    def test_edits_rebuild_the_table(self):
        interp = LinearInterpolator()
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])
        assert interp.integral(0.0, 2.0) == 1.0
        interp.update_y([2.0, 2.0, 2.0])
        assert interp.integral(0.0, 2.0) == 4.0
        interp.add_point(3.0, 4.0)
        assert interp.integral(0.0, 3.0) == 7.0
        assert interp.derivative(2.5) == 2.0


# ---- resources ------------------------------------------------------------------------


def _malloc_in_use():
    """Bytes in use on the C heap (glibc), or None where it cannot be read.
    tracemalloc sees only Python's allocators, not the C++ side."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                     "fordblks", "keepcost")]

    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    mallinfo2.restype = MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


class TestResources:
    def test_no_growth_over_many_rounds(self):
        x = [0.0, 1.0, 3.0]
        y = [0.0, 2.0, 1.0]
        duplicate = [1.0, 1.0]
        queries = np.linspace(-1.0, 4.0, 8)
        strided = np.linspace(0.0, 1.0, 10)[::2]
        scalar = 0.5
        custom = WithFloat(0.25)
        mixed = [0.5, custom, 2.0]
        watched = [x, y, queries, strided, scalar, custom, mixed]

        def one_round():
            interp = LinearInterpolator()
            try:
                interp(scalar)
            except ValueError:
                pass
            interp.fit(x, y)
            interp(custom)
            interp(mixed)
            interp(queries)
            try:
                interp("abc")
            except ValueError:
                pass
            try:
                interp.fit(duplicate, duplicate)
            except ValueError:
                pass
            try:
                interp(strided)
            except TypeError:
                pass

        for _ in range(2000):
            one_round()
        gc.collect()
        references = [sys.getrefcount(o) for o in watched]
        tracemalloc.start()
        try:
            for _ in range(2000):
                one_round()
            gc.collect()
            traced_before = tracemalloc.get_traced_memory()[0]
            heap_before = _malloc_in_use()
            for _ in range(100_000):
                one_round()
            gc.collect()
            traced_after = tracemalloc.get_traced_memory()[0]
            heap_after = _malloc_in_use()
        finally:
            tracemalloc.stop()
        assert traced_after - traced_before < 100_000
        if heap_before is not None:
            assert heap_after - heap_before < 1_000_000
        assert [sys.getrefcount(o) for o in watched] == references
