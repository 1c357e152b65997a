# mypy: disable-error-code="overload-overlap"
# Stubs of the extension module tavrel, shipped in the wheel as the stub-only
# package tavrel-stubs: a single-file extension cannot carry a py.typed marker.
# The runtime docstrings are short; the ones here are what editors show on
# hover, written from the guide (docs/methods/*.md, docs/errors.md).
"""A high-performance Python interpolation library.

This module provides various interpolation algorithms optimized for performance,
and handles both scalar and NumPy array inputs.

Example:
    from tavrel import LinearInterpolator
    interp = LinearInterpolator()
    interp.fit([0.0, 1.0], [0.0, 1.0])
    print(interp(0.5))  # 0.5
"""

from collections.abc import Callable, Sequence
from typing import Any, Final, Self, SupportsFloat, SupportsIndex, TypeAlias, final, overload

import numpy as np
from numpy.typing import NDArray

__all__: Final[list[str]] = [
    "LinearInterpolator",
    "LagrangeInterpolator",
    "NewtonInterpolator",
    "QuadraticInterpolator",
    "CubicSplineInterpolator",
    "HermiteInterpolator",
    "LeastSquaresInterpolator",
    "RBFInterpolator",
    "ChebyshevInterpolator",
]

# What the float conversion accepts: float, int, bool, NumPy scalars and
# anything with __float__ or __index__.
_Float: TypeAlias = SupportsFloat | SupportsIndex
# What the list-of-floats conversion accepts: any sequence of such numbers
# (list, tuple, range) or a NumPy array of any dtype. A str is refused.
_Floats: TypeAlias = Sequence[_Float] | NDArray[Any]
# NumPy's typing makes a narrower float a subtype of a wider one (its 32-bit
# precision derives from the 64-bit one), so a float32 or float16 array would
# match NDArray[np.float64]. Only a float64 array gives an array at run time:
# the narrower ones are named first and give a list.
_NarrowFloatArray: TypeAlias = NDArray[np.float32]

# Every class is called the same way: a float64 array gives a new float64
# array, any other sequence of numbers (list, tuple, an array of another
# dtype) a list of floats, a number a float. The array overloads come first,
# because an ndarray also has __float__ and __index__; they overlap the number
# overload for real (a zero-dimensional array converts to a float and so
# gives a float), which is why overload-overlap is switched off here. The
# members are repeated in each class, not inherited from a stub-only base, so
# that stubtest checks every class.

@final
class LinearInterpolator:
    """Piecewise linear interpolation; queries outside the data take the end values.

    The polyline through the points sorted by x: between neighbouring points
    x[k] <= t <= x[k+1] the value is (t - x[k]) * slope[k] + y[k], with one
    slope per segment computed by ``fit``. Below the first point every query
    gets y[0], above the last one y[n-1]; one point gives a constant. A query
    equal to a data point returns that point's y exactly, alone or in a batch.

    Examples
    --------
    >>> interp = LinearInterpolator(); interp.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0]); interp(0.5)
    0.5
    """

    def __new__(cls) -> Self:
        """Create an unfitted LinearInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = LinearInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit the polyline through the points (x[i], y[i]).

        A failed fit leaves the previous fit in place.

        Parameters
        ----------
        x : sequence of float
            The x values, in any order: they are sorted, y along with them.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "x and y cannot be empty".
            "x values must be distinct", "x values must not be NaN".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
        """
    def update_y(self, y: _Floats) -> None:
        """Replace every y at the kept x and recompute the slopes.

        Parameters
        ----------
        y : sequence of float
            The new y values, one per stored x, in sorted x order.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "y must have length {n} (same as x), got {count}".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.update_y([0.0, 2.0, 8.0])
        """
    def add_point(self, x_new: _Float, y_new: _Float) -> None:
        """Insert one point at its sorted place.

        Only the one or two slopes beside it are recomputed.

        Parameters
        ----------
        x_new : float
            The new x, not among the stored ones.
        y_new : float
            Its y.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "x_new = {x_new} already exists in the data", "x_new must not be NaN".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a number.

        Examples
        --------
        >>> interp.add_point(3.0, 9.0)
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the polyline at x.

        Queries outside the data take the end values; a NaN query gives NaN. A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([-1.0, 3.0])
        [0.0, 4.0]
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the polyline at x.

        Queries outside the data take the end values; a NaN query gives NaN. A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([-1.0, 3.0])
        [0.0, 4.0]
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the polyline at x.

        Queries outside the data take the end values; a NaN query gives NaN. A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([-1.0, 3.0])
        [0.0, 4.0]
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the polyline at x.

        Queries outside the data take the end values; a NaN query gives NaN. A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([-1.0, 3.0])
        [0.0, 4.0]
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the polyline at x.

        Order 1 is the slope of the segment the value uses: a knot belongs to the
        segment on its right, so the last knot and every query outside the data,
        where the polyline is constant, give 0. Orders from 2 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the polyline at x.

        Order 1 is the slope of the segment the value uses: a knot belongs to the
        segment on its right, so the last knot and every query outside the data,
        where the polyline is constant, give 0. Orders from 2 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the polyline at x.

        Order 1 is the slope of the segment the value uses: a knot belongs to the
        segment on its right, so the last knot and every query outside the data,
        where the polyline is constant, give 0. Orders from 2 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the polyline at x.

        Order 1 is the slope of the segment the value uses: a knot belongs to the
        segment on its right, so the last knot and every query outside the data,
        where the polyline is constant, give 0. Orders from 2 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the polyline from a to b.

        Outside the data the polyline is constant, so the integral adds the end
        value times the length beyond it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the polyline from a to b.

        Outside the data the polyline is constant, so the integral adds the end
        value times the length beyond it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the polyline from a to b.

        Outside the data the polyline is constant, so the integral adds the end
        value times the length beyond it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the polyline from a to b.

        Outside the data the polyline is constant, so the integral adds the end
        value times the length beyond it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class LagrangeInterpolator:
    """Polynomial interpolation in barycentric Lagrange form.

    The one polynomial of degree at most n - 1 through all n points, evaluated
    with the barycentric formula of the second kind; the weights are computed
    once by ``fit`` (O(n^2)). A query equal to a node returns that node's y
    exactly. Outside the data the polynomial extrapolates.

    Examples
    --------
    >>> interp = LagrangeInterpolator(); interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0]); interp(2.0)
    7.0
    """

    def __new__(cls) -> Self:
        """Create an unfitted LagrangeInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = LagrangeInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit the polynomial through the points (x[i], y[i]).

        Parameters
        ----------
        x : sequence of float
            The x values, kept in the order given; not checked: a repeated x gives
            non-finite values, not an error.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "x and y cannot be empty".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
        """
    def update_y(self, y: _Floats) -> None:
        """Replace every y and keep the weights, in O(n).

        Parameters
        ----------
        y : sequence of float
            The new y values, one per node, in node order.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "New y must have the same length as x".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.update_y([2.0, 6.0, 14.0])
        """
    def add_point(self, x_new: _Float, y_new: _Float) -> None:
        """Append a node and update every weight in O(n) instead of refitting.

        Parameters
        ----------
        x_new : float
            The new node, more than 2**-52 from every stored one.
        y_new : float
            Its y.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "x_new {x_new} already exists".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a number.

        Examples
        --------
        >>> interp.add_point(3.0, 13.0)
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates; +-inf gives NaN. A float
        gives a float, a 1-D float64 array a new array, any other sequence of
        numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(interp(3.0), 12)
        13.0
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates; +-inf gives NaN. A float
        gives a float, a 1-D float64 array a new array, any other sequence of
        numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(interp(3.0), 12)
        13.0
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates; +-inf gives NaN. A float
        gives a float, a 1-D float64 array a new array, any other sequence of
        numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(interp(3.0), 12)
        13.0
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates; +-inf gives NaN. A float
        gives a float, a 1-D float64 array a new array, any other sequence of
        numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(interp(3.0), 12)
        13.0
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the interpolating polynomial at x.

        Any order of the one polynomial through all points, extrapolated outside
        the data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the interpolating polynomial at x.

        Any order of the one polynomial through all points, extrapolated outside
        the data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the interpolating polynomial at x.

        Any order of the one polynomial through all points, extrapolated outside
        the data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the interpolating polynomial at x.

        Any order of the one polynomial through all points, extrapolated outside
        the data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the interpolating polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the interpolating polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the interpolating polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the interpolating polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class NewtonInterpolator:
    """Polynomial interpolation by Newton divided differences.

    The polynomial of degree at most n - 1 through all n points, kept in Newton
    form: ``fit`` builds the divided differences c_k = f[x_0, ..., x_k] (O(n^2)),
    and evaluation is nested multiplication over the nodes in the order given.
    Outside the data it extrapolates. For many points, give the nodes in an
    order that spreads them out: in monotone order the rounding grows like 2**n.

    Examples
    --------
    >>> interp = NewtonInterpolator(); interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0]); interp(3.0)
    13.0
    """

    def __new__(cls) -> Self:
        """Create an unfitted NewtonInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = NewtonInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit the polynomial through the points (x[i], y[i]).

        Parameters
        ----------
        x : sequence of float
            The x values, kept in the order given; not checked: a repeated x gives
            non-finite coefficients, not an error.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "x and y cannot be empty".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])
        """
    def get_coefficients(self) -> list[float]:
        """Return the divided differences c_0 ... c_{n-1}, a copy.

        Returns
        -------
        list of float
            The Newton-form coefficients, in node order.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.

        Examples
        --------
        >>> interp.get_coefficients()
        [1.0, 2.0, 1.0]
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(3.0), interp(-1.0)
        (13.0, 1.0)
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(3.0), interp(-1.0)
        (13.0, 1.0)
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(3.0), interp(-1.0)
        (13.0, 1.0)
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(3.0), interp(-1.0)
        (13.0, 1.0)
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Newton polynomial at x.

        Any order of the polynomial through all points, extrapolated outside the
        data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the Newton polynomial at x.

        Any order of the polynomial through all points, extrapolated outside the
        data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Newton polynomial at x.

        Any order of the polynomial through all points, extrapolated outside the
        data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the Newton polynomial at x.

        Any order of the polynomial through all points, extrapolated outside the
        data like the values; orders from n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the Newton polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the Newton polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the Newton polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the Newton polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class QuadraticInterpolator:
    """Piecewise quadratic interpolation over overlapping triplets of points.

    n points give n - 2 parabolas, one per run of three consecutive points. A
    query in [x_i, x_{i+1}) takes the parabola through x_{i-1}, x_i, x_{i+1};
    left of x_1 the first parabola, from x_{n-2} on the last, so outside the
    data the end parabolas extrapolate. Every data point comes back exactly.

    Examples
    --------
    >>> interp = QuadraticInterpolator(); interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0]); interp(0.5)
    0.75
    """

    def __new__(cls) -> Self:
        """Create an unfitted QuadraticInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = QuadraticInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit one parabola per run of three consecutive points.

        Parameters
        ----------
        x : sequence of float
            The x values, strictly increasing (never reordered), at least three.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "Quadratic interpolation requires at least 3 data points",
            "x values must not be NaN", "x values must be strictly increasing".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 1.0])
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the piecewise parabola at x.

        Outside the data the end parabolas extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([0.5, 1.5, 2.5, 3.5, -0.5])
        [0.75, 0.75, 0.25, 2.25, -1.25]
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the piecewise parabola at x.

        Outside the data the end parabolas extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([0.5, 1.5, 2.5, 3.5, -0.5])
        [0.75, 0.75, 0.25, 2.25, -1.25]
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the piecewise parabola at x.

        Outside the data the end parabolas extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([0.5, 1.5, 2.5, 3.5, -0.5])
        [0.75, 0.75, 0.25, 2.25, -1.25]
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the piecewise parabola at x.

        Outside the data the end parabolas extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp([0.5, 1.5, 2.5, 3.5, -0.5])
        [0.75, 0.75, 0.25, 2.25, -1.25]
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the piecewise quadratic at x.

        Orders 1 and 2 of the parabola the value uses at x: a knot belongs to the
        piece on its right. Orders from 3 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the piecewise quadratic at x.

        Orders 1 and 2 of the parabola the value uses at x: a knot belongs to the
        piece on its right. Orders from 3 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the piecewise quadratic at x.

        Orders 1 and 2 of the parabola the value uses at x: a knot belongs to the
        piece on its right. Orders from 3 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the piecewise quadratic at x.

        Orders 1 and 2 of the parabola the value uses at x: a knot belongs to the
        piece on its right. Orders from 3 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the piecewise quadratic from a to b.

        The pieces integrated exactly, each over the queries that use it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the piecewise quadratic from a to b.

        The pieces integrated exactly, each over the queries that use it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the piecewise quadratic from a to b.

        The pieces integrated exactly, each over the queries that use it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the piecewise quadratic from a to b.

        The pieces integrated exactly, each over the queries that use it.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class CubicSplineInterpolator:
    """Not-a-knot cubic spline.

    One cubic per interval, twice continuously differentiable and through every
    point, with not-a-knot end conditions: the third derivative is continuous at
    x_1 and x_{n-2} as well, so the first two intervals share one cubic and so do
    the last two. Two points give the line, three the parabola through them.
    Outside the data the end cubics extrapolate.

    Examples
    --------
    >>> spline = CubicSplineInterpolator(); spline.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0]); spline(1.5)
    3.375
    """

    def __new__(cls) -> Self:
        """Create an unfitted CubicSplineInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = CubicSplineInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit the not-a-knot cubic spline through the points.

        Solves the tridiagonal system for the knots' second derivatives with
        the Thomas algorithm, in O(n).

        Parameters
        ----------
        x : sequence of float
            The x values, strictly increasing, at least two.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "Cubic spline interpolation requires at least 2 data points",
            "x values must be strictly increasing" (a NaN fails it too).
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> spline.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0])
        """
    def num_segments(self) -> int:
        """Return the number of cubic segments, n - 1.

        Returns
        -------
        int
            The number of intervals between the knots.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.

        Examples
        --------
        >>> spline.num_segments()
        3
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the spline at x.

        Outside the data the end cubics extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> spline(4.0)
        64.0
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the spline at x.

        Outside the data the end cubics extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> spline(4.0)
        64.0
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the spline at x.

        Outside the data the end cubics extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> spline(4.0)
        64.0
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the spline at x.

        Outside the data the end cubics extrapolate. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> spline(4.0)
        64.0
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the not-a-knot cubic spline at x.

        Orders 1 and 2 are continuous; order 3 jumps at the knots, where it takes
        the cubic on the knot's right. Beyond the ends the end cubics extrapolate.
        Orders from 4 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the not-a-knot cubic spline at x.

        Orders 1 and 2 are continuous; order 3 jumps at the knots, where it takes
        the cubic on the knot's right. Beyond the ends the end cubics extrapolate.
        Orders from 4 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the not-a-knot cubic spline at x.

        Orders 1 and 2 are continuous; order 3 jumps at the knots, where it takes
        the cubic on the knot's right. Beyond the ends the end cubics extrapolate.
        Orders from 4 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the not-a-knot cubic spline at x.

        Orders 1 and 2 are continuous; order 3 jumps at the knots, where it takes
        the cubic on the knot's right. Beyond the ends the end cubics extrapolate.
        Orders from 4 on give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the not-a-knot cubic spline from a to b.

        The cubics integrated exactly; beyond the ends the end cubics extrapolate.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the not-a-knot cubic spline from a to b.

        The cubics integrated exactly; beyond the ends the end cubics extrapolate.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the not-a-knot cubic spline from a to b.

        The cubics integrated exactly; beyond the ends the end cubics extrapolate.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the not-a-knot cubic spline from a to b.

        The cubics integrated exactly; beyond the ends the end cubics extrapolate.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class HermiteInterpolator:
    """Hermite polynomial interpolation of values and first derivatives.

    Given y and dy at n points, the single polynomial of degree at most 2n - 1
    that matches all of them, in Newton form over the doubled nodes
    x_0, x_0, x_1, x_1, ... Outside the data it extrapolates.

    Examples
    --------
    >>> interp = HermiteInterpolator(); interp.fit([0.0, 1.0], [0.0, 1.0], [0.0, 0.0]); interp(0.5)
    0.5
    """

    def __new__(cls) -> Self:
        """Create an unfitted HermiteInterpolator; ``fit`` gives it its data.

        Examples
        --------
        >>> interp = HermiteInterpolator()
        """
    def fit(self, x: _Floats, y: _Floats, dy: _Floats) -> None:
        """Fit the polynomial that matches y and dy at every x.

        Parameters
        ----------
        x : sequence of float
            The x values, in any order; not checked: a repeated x gives
            non-finite values, not an error.
        y : sequence of float
            The values, one per x.
        dy : sequence of float
            The first derivatives, one per x.

        Raises
        ------
        ValueError
            "x and y/dy must have the same length ({x count} vs {larger of y, dy count})",
            "x, y, and dy cannot be empty".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])
        """
    def get_coefficients(self) -> list[float]:
        """Return the 2n Newton-form coefficients over the doubled nodes, a copy.

        Returns
        -------
        list of float
            The coefficients.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first."

        Examples
        --------
        >>> interp.get_coefficients()
        [0.0, 0.0, 1.0, -2.0]
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the Hermite polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(2.0)
        -4.0
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the Hermite polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(2.0)
        -4.0
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the Hermite polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(2.0)
        -4.0
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the Hermite polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(2.0)
        -4.0
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Hermite polynomial at x.

        Any order of the polynomial matching every value and first derivative,
        extrapolated outside the data; orders from 2n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the Hermite polynomial at x.

        Any order of the polynomial matching every value and first derivative,
        extrapolated outside the data; orders from 2n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Hermite polynomial at x.

        Any order of the polynomial matching every value and first derivative,
        extrapolated outside the data; orders from 2n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the Hermite polynomial at x.

        Any order of the polynomial matching every value and first derivative,
        extrapolated outside the data; orders from 2n on give 0 for n points.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the Hermite polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the Hermite polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the Hermite polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the Hermite polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y, dy) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class LeastSquaresInterpolator:
    """Least-squares polynomial of a fixed degree.

    The polynomial of the degree chosen at construction that minimises the sum
    of squared residuals over all points, from the normal equations in x mapped
    onto [-1, 1]. It does not pass through the points, accepts repeated x in any
    order, and extrapolates outside the data.

    Examples
    --------
    >>> fit = LeastSquaresInterpolator(1); fit.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0]); fit.get_degree()
    1
    """

    def __new__(cls, degree: SupportsIndex = 2) -> Self:
        """Create an unfitted interpolator of a fixed degree.

        Parameters
        ----------
        degree : int, default 2
            The degree of the polynomial.

        Raises
        ------
        TypeError
            "argument 'degree': {reason}" for a degree that is not an integer.
        OverflowError
            "argument 'degree': can't convert negative value to size_t".

        Examples
        --------
        >>> fit = LeastSquaresInterpolator(degree=1)
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Fit the least-squares polynomial to the points.

        Parameters
        ----------
        x : sequence of float
            The x values, in any order, repeats allowed; more points than the degree.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "x and y cannot be empty".
            "Need at least {degree + 1} points for degree {degree} polynomial",
            "Singular matrix near pivot {column}", "Fitted polynomial has non-finite
            coefficients (check x and y for NaN, infinities or overflow)".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> fit.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])
        """
    def get_coefficients(self) -> list[float]:
        """Return the coefficients c_0 ... c_d in ascending powers of x, a copy.

        Returns
        -------
        list of float
            degree + 1 coefficients.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.

        Examples
        --------
        >>> [round(c, 12) for c in fit.get_coefficients()]
        [-1.0, 3.0]
        """
    def get_degree(self) -> int:
        """Return the degree given at construction.

        Returns
        -------
        int
            The degree, fitted or not.

        Examples
        --------
        >>> fit.get_degree()
        1
        """
    def r_squared(self) -> float:
        """Return the coefficient of determination R^2 = 1 - SS_res / SS_tot.

        Returns
        -------
        float
            R^2 of the fit on its own points (1 when all y are equal).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.

        Examples
        --------
        >>> round(fit.r_squared(), 6)
        0.918367
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(fit(1.5), 12)
        3.5
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(fit(1.5), 12)
        3.5
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(fit(1.5), 12)
        3.5
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the polynomial at x.

        Outside the data the polynomial extrapolates. A float gives a float, a
        1-D float64 array a new array, any other sequence of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(fit(1.5), 12)
        3.5
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the fitted polynomial at x.

        Any order of the least-squares polynomial; orders above its degree give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the fitted polynomial at x.

        Any order of the least-squares polynomial; orders above its degree give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the fitted polynomial at x.

        Any order of the least-squares polynomial; orders above its degree give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the fitted polynomial at x.

        Any order of the least-squares polynomial; orders above its degree give 0.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the fitted polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the fitted polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the fitted polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the fitted polynomial from a to b.

        The polynomial's exact integral, extrapolated outside the data.
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class RBFInterpolator:
    """Radial basis function interpolation.

    s(x) = sum of w_i * phi(|x - x_i|), one basis function centred on every data
    point, the weights chosen so that s passes through every point (a dense
    solve, no polynomial term, no smoothing). Outside the data the sum is
    evaluated as anywhere else.

    kernel: "gaussian", "multiquadric", "inverse_multiquadric",
    "thin_plate_spline" or "linear" (case and surrounding spaces ignored;
    spaces may stand for the underscores).

    Examples
    --------
    >>> interp = RBFInterpolator("linear"); interp.fit([0.0, 1.0], [1.0, 3.0]); interp(2.0)
    7.0
    """

    def __new__(cls, kernel: str = "gaussian", epsilon: _Float = 1.0) -> Self:
        """Create an unfitted interpolator with a kernel and a shape parameter.

        Parameters
        ----------
        kernel : str, default "gaussian"
            "gaussian" exp(-(eps r)^2), "multiquadric" sqrt((eps r)^2 + 1),
            "inverse_multiquadric" 1 / sqrt((eps r)^2 + 1), "thin_plate_spline"
            r^2 ln r, or "linear" r; matched after trimming and lower-casing.
        epsilon : float, default 1.0
            The shape parameter, positive; thin plate spline and linear ignore it.

        Raises
        ------
        ValueError
            "Unknown kernel type '{name}'. Available: gaussian, multiquadric,
            inverse_multiquadric, thin_plate_spline, linear", "epsilon must be
            positive".
        TypeError
            "argument 'kernel': must be str, not {type}".

        Examples
        --------
        >>> interp = RBFInterpolator("thin plate spline", epsilon=0.5)
        """
    def fit(self, x: _Floats, y: _Floats) -> None:
        """Solve for one weight per centre so that the sum passes through the points.

        Parameters
        ----------
        x : sequence of float
            The x values, the centres, in any order, distinct.
        y : sequence of float
            The y values, one per x.

        Raises
        ------
        ValueError
            "x and y must have the same length ({x count} vs {y count})".
            "x and y cannot be empty".
            "x values must be distinct", "x values must not be NaN",
            "Singular matrix near pivot {column}" (one point with the linear or
            thin-plate kernel, centres too close for the kernel and epsilon).
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> interp.fit([0.0, 1.0], [1.0, 3.0])
        """
    def get_weights(self) -> list[float]:
        """Return one weight per centre, in the order of the fitted x, a copy.

        Returns
        -------
        list of float
            The weights.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.

        Examples
        --------
        >>> interp.get_weights()
        [3.0, 1.0]
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the sum of basis functions at x.

        Outside the data the sum extrapolates (the Gaussian one decays to 0). A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(0.5), interp(2.0)
        (2.0, 7.0)
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the sum of basis functions at x.

        Outside the data the sum extrapolates (the Gaussian one decays to 0). A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(0.5), interp(2.0)
        (2.0, 7.0)
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the sum of basis functions at x.

        Outside the data the sum extrapolates (the Gaussian one decays to 0). A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(0.5), interp(2.0)
        (2.0, 7.0)
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the sum of basis functions at x.

        Outside the data the sum extrapolates (the Gaussian one decays to 0). A
        float gives a float, a 1-D float64 array a new array, any other sequence
        of numbers a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> interp(0.5), interp(2.0)
        (2.0, 7.0)
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the radial basis function interpolant at x.

        Orders 0, 1 and 2 only (a higher order raises ValueError). At a centre the
        linear kernel takes its right-hand derivative; the second derivative of
        the thin-plate kernel r**2*log(r) is infinite there.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the radial basis function interpolant at x.

        Orders 0, 1 and 2 only (a higher order raises ValueError). At a centre the
        linear kernel takes its right-hand derivative; the second derivative of
        the thin-plate kernel r**2*log(r) is infinite there.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the radial basis function interpolant at x.

        Orders 0, 1 and 2 only (a higher order raises ValueError). At a centre the
        linear kernel takes its right-hand derivative; the second derivative of
        the thin-plate kernel r**2*log(r) is infinite there.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the radial basis function interpolant at x.

        Orders 0, 1 and 2 only (a higher order raises ValueError). At a centre the
        linear kernel takes its right-hand derivative; the second derivative of
        the thin-plate kernel r**2*log(r) is infinite there.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the radial basis function interpolant from a to b.

        Every kernel integrated in closed form (the Gaussian through erf and
        erfc, the multiquadrics through asinh).
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the radial basis function interpolant from a to b.

        Every kernel integrated in closed form (the Gaussian through erf and
        erfc, the multiquadrics through asinh).
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the radial basis function interpolant from a to b.

        Every kernel integrated in closed form (the Gaussian through erf and
        erfc, the multiquadrics through asinh).
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the radial basis function interpolant from a to b.

        Every kernel integrated in closed form (the Gaussian through erf and
        erfc, the multiquadrics through asinh).
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(x, y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """

@final
class ChebyshevInterpolator:
    """Chebyshev interpolation on the fixed interval [x_min, x_max]; queries outside it are refused.

    The constructor places the n Chebyshev points of the first kind on the
    interval (the one nearest x_max first); ``fit(y)`` takes one value per node,
    or ``fit_function(f)`` calls f at each node. The fit computes the Chebyshev
    series of degree n - 1 (c_0 kept in full, as numpy.polynomial.chebyshev
    does), summed by the Clenshaw recurrence or term by term.

    Examples
    --------
    >>> cheb = ChebyshevInterpolator(3); cheb.fit_function(lambda x: x * x); round(cheb(0.5), 12)
    0.25
    """

    def __new__(
        cls, n_points: SupportsIndex = 10, x_min: _Float = -1.0, x_max: _Float = 1.0, use_clenshaw: bool = True
    ) -> Self:
        """Create an unfitted interpolator with its nodes on [x_min, x_max].

        Parameters
        ----------
        n_points : int, default 10
            The number of nodes, positive; the series has degree n_points - 1.
        x_min, x_max : float, default -1.0 and 1.0
            The interval, finite, x_min < x_max.
        use_clenshaw : bool, default True
            Evaluate by the Clenshaw recurrence (O(n)), else term by term (O(n^2)).

        Raises
        ------
        ValueError
            "n_points must be positive", "x_min must be less than x_max",
            "x_min and x_max must be finite", "x_min and x_max are too large: their
            sum or twice their difference overflows", "x_min and x_max are too
            close: 2 / (x_max - x_min) overflows".
        TypeError
            "argument 'use_clenshaw': must be bool, not {type}".

        Examples
        --------
        >>> cheb = ChebyshevInterpolator(n_points=5, x_min=0.0, x_max=3.0)
        """
    def get_nodes(self) -> list[float]:
        """Return the Chebyshev nodes on the interval, the one nearest x_max first.

        Returns
        -------
        list of float
            n_points nodes, fitted or not.

        Examples
        --------
        >>> [round(v, 7) for v in ChebyshevInterpolator(3).get_nodes()]
        [0.8660254, 0.0, -0.8660254]
        """
    def fit(self, y: _Floats) -> None:
        """Fit the series to one value per node.

        Parameters
        ----------
        y : sequence of float
            The values at the nodes, in the order of ``get_nodes()``.

        Raises
        ------
        ValueError
            "Expected {n_points} y values (one for each Chebyshev node), got {count}".
        TypeError
            "argument '{name}': {reason}" for an argument that is not a
            sequence of numbers (a str never is).

        Examples
        --------
        >>> cheb.fit([node * node for node in cheb.get_nodes()])
        """
    def fit_function(self, func: Callable[[float], _Float]) -> None:
        """Fit the series to a function, called once at each node.

        Parameters
        ----------
        func : callable
            Called with each node (a float), in node order; returns a number.

        Raises
        ------
        Exception
            Whatever func raises comes through unchanged, and nothing is fitted.

        Examples
        --------
        >>> cheb.fit_function(lambda x: x * x)
        """
    def get_coefficients(self) -> list[float]:
        """Return the series coefficients c_0 ... c_{n-1}, a copy.

        Returns
        -------
        list of float
            Ready for ``numpy.polynomial.chebyshev.chebval`` on the mapped x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first."

        Examples
        --------
        >>> [round(c, 12) + 0.0 for c in cheb.get_coefficients()]
        [0.5, 0.0, 0.5]
        """
    def set_method(self, use_clenshaw: bool) -> None:
        """Choose the evaluation: Clenshaw recurrence (True) or term by term (False).

        The fit stays; only the summation changes.

        Parameters
        ----------
        use_clenshaw : bool
            True or False, nothing else.

        Raises
        ------
        TypeError
            "argument 'use_clenshaw': must be bool, not {type}".

        Examples
        --------
        >>> cheb.set_method(False)
        """
    @overload
    def __call__(self, x: _NarrowFloatArray) -> list[float]:
        """Evaluate the Chebyshev series at x.

        Points outside [x_min, x_max] are refused; NaN gives NaN. A float gives
        a float, a 1-D float64 array a new array, any other sequence of numbers
        a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.

        Returns
        -------
        list of float
            One value per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
            "x value {x} is outside interpolation range [{x_min}, {x_max}]" (a batch
            names its first such point).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(cheb(0.5), 12)
        0.25
        """
    @overload
    def __call__(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
        """Evaluate the Chebyshev series at x.

        Points outside [x_min, x_max] are refused; NaN gives NaN. A float gives
        a float, a 1-D float64 array a new array, any other sequence of numbers
        a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, which the interpolator
            fills straight from x (read in place).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
            "x value {x} is outside interpolation range [{x_min}, {x_max}]" (a batch
            names its first such point).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(cheb(0.5), 12)
        0.25
        """
    @overload
    def __call__(self, x: _Floats) -> list[float]:
        """Evaluate the Chebyshev series at x.

        Points outside [x_min, x_max] are refused; NaN gives NaN. A float gives
        a float, a 1-D float64 array a new array, any other sequence of numbers
        a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.

        Returns
        -------
        list of float
            One value per item, for a list, a tuple, a range or an array of
            another dtype.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
            "x value {x} is outside interpolation range [{x_min}, {x_max}]" (a batch
            names its first such point).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(cheb(0.5), 12)
        0.25
        """
    @overload
    def __call__(self, x: _Float) -> float:
        """Evaluate the Chebyshev series at x.

        Points outside [x_min, x_max] are refused; NaN gives NaN. A float gives
        a float, a 1-D float64 array a new array, any other sequence of numbers
        a list.

        Parameters
        ----------
        x : float
            The query or queries.

        Returns
        -------
        float
            The value at x (x: anything with __float__ or __index__).

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit.
            "Input must be a float, list of floats, or NumPy array" for anything
            else (None, a str, a complex number, a 2-D array).
            "x value {x} is outside interpolation range [{x_min}, {x_max}]" (a batch
            names its first such point).
        TypeError
            "The given array is not contiguous" for a strided view such as a[::2].

        Examples
        --------
        >>> round(cheb(0.5), 12)
        0.25
        """
    @overload
    def derivative(self, x: _NarrowFloatArray, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Chebyshev series at x.

        Any order of the series; orders from n on give 0. Queries outside
        [x_min, x_max] raise the range error, as the values do.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float32 or float16
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: NDArray[np.float64], order: SupportsIndex = 1) -> NDArray[np.float64]:
        """Derivative of the Chebyshev series at x.

        Any order of the series; orders from n on give 0. Queries outside
        [x_min, x_max] raise the range error, as the values do.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : numpy.ndarray of float64, one-dimensional
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length, filled straight from x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Floats, order: SupportsIndex = 1) -> list[float]:
        """Derivative of the Chebyshev series at x.

        Any order of the series; orders from n on give 0. Queries outside
        [x_min, x_max] raise the range error, as the values do.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : sequence of float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        list of float
            One derivative per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def derivative(self, x: _Float, order: SupportsIndex = 1) -> float:
        """Derivative of the Chebyshev series at x.

        Any order of the series; orders from n on give 0. Queries outside
        [x_min, x_max] raise the range error, as the values do.
        Order 0 gives the values of ``__call__`` to the bit. A float gives a
        float, a 1-D float64 array a new array, any other sequence a list.

        Parameters
        ----------
        x : float
            The query or queries.
        order : int, default 1
            The order of the derivative, 0 or more.

        Returns
        -------
        float
            The derivative at x.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "derivative order must be non-negative, got -1" for a negative order;
            the errors of ``__call__`` for a bad x.
        TypeError
            For an order that is not an integer.

        Examples
        --------
        >>> interp.derivative(0.5, order=1)
        """
    @overload
    def integral(self, a: _Float, b: _NarrowFloatArray) -> list[float]:
        """Integral of the Chebyshev series from a to b.

        The series integrated exactly; both limits must lie in [x_min, x_max].
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float32 or float16
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per element: only a float64 array is read in place.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: NDArray[np.float64]) -> NDArray[np.float64]:
        """Integral of the Chebyshev series from a to b.

        The series integrated exactly; both limits must lie in [x_min, x_max].
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : numpy.ndarray of float64, one-dimensional
            The upper limit or limits.

        Returns
        -------
        numpy.ndarray
            A new float64 array of the same length.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Floats) -> list[float]:
        """Integral of the Chebyshev series from a to b.

        The series integrated exactly; both limits must lie in [x_min, x_max].
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : sequence of float
            The upper limit or limits.

        Returns
        -------
        list of float
            One integral per item.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    @overload
    def integral(self, a: _Float, b: _Float) -> float:
        """Integral of the Chebyshev series from a to b.

        The series integrated exactly; both limits must lie in [x_min, x_max].
        integral(b, a) is -integral(a, b) to the bit; several b give the
        cumulative integrals from a in one pass.

        Parameters
        ----------
        a : float
            The lower limit.
        b : float
            The upper limit or limits.

        Returns
        -------
        float
            The integral from a to b.

        Raises
        ------
        ValueError
            "Interpolator not fitted. Call fit(y) first." before a successful fit;
            "integration limits must be finite" for an infinite or NaN limit;
            the errors of ``__call__`` for a bad b.

        Examples
        --------
        >>> interp.integral(0.0, [0.5, 1.0])
        """
    def __reduce__(self) -> tuple[type[Self], tuple[Any, ...], object]:
        """Return (class, constructor arguments, state) for pickle and copy.

        Returns
        -------
        tuple
            ``(type(self), arguments, state)``; the state is
            ``(format_version, fitted, point_count, arrays, counts)``.

        Examples
        --------
        >>> import pickle; copy = pickle.loads(pickle.dumps(interp))
        """
    def __setstate__(self, state: object, /) -> None:
        """Restore the fit from a state that ``__reduce__`` returned.

        Parameters
        ----------
        state : tuple
            ``(format_version, fitted, point_count, arrays, counts)``.

        Raises
        ------
        ValueError
            "invalid state for {{class}}: {{reason}}" for a state that this object
            could not have saved: another layout or version, wrong lengths, data
            its fit refuses, a fit of other parameters, or an unfitted state for
            a fitted object. The object then stays as it was.

        Examples
        --------
        >>> twin.__setstate__(interp.__reduce__()[2])
        """
