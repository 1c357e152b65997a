"""A typed user of every class, checked with `mypy --strict` against the
installed package and then run, so that the types the stubs promise are the
types the calls return.

The annotations are the checks: each assignment fails under mypy if the
stubs give another type. The `type: ignore` lines are checks too: --strict
reports an ignore that is not needed, so each one proves a call is refused.
"""

from collections.abc import Sequence
from typing import assert_type

import numpy as np
from numpy.typing import NDArray

import tavrel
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

xs = [0.0, 1.0, 2.0, 3.0]
ys = [0.0, 1.0, 4.0, 9.0]


def evaluate_three_ways(interp: LinearInterpolator) -> None:
    value: float = interp(0.5)
    array: NDArray[np.float64] = interp(np.linspace(0.0, 3.0, 4))
    values: list[float] = interp([0.5, 1.5])
    from_tuple: list[float] = interp((0.5, 1.5))
    from_int_array: list[float] = interp(np.arange(3))
    # NumPy's typing counts float32 as a kind of float64; the call does not.
    from_float32_array = interp(np.arange(3, dtype=np.float32))
    assert_type(from_float32_array, list[float])
    from_int: float = interp(x=1)
    from_numpy_scalar: float = interp(np.float32(0.5))
    assert isinstance(value, float) and value == 0.5
    assert isinstance(array, np.ndarray) and array.dtype == np.float64 and array.shape == (4,)
    assert values == [0.5, 2.5] and from_tuple == values and from_int_array == [0.0, 1.0, 4.0]
    assert type(from_float32_array) is list and from_float32_array == from_int_array
    assert isinstance(from_int, float) and isinstance(from_numpy_scalar, float)


def differentiate_and_integrate(interp: CubicSplineInterpolator) -> None:
    slope: float = interp.derivative(0.5)
    curvatures: NDArray[np.float64] = interp.derivative(np.linspace(0.0, 3.0, 4), order=2)
    slopes: list[float] = interp.derivative([0.5, 1.5], np.int64(1))
    area: float = interp.integral(0.0, 3)
    cumulative: NDArray[np.float64] = interp.integral(0.0, np.linspace(0.0, 3.0, 4))
    areas: list[float] = interp.integral(a=0, b=(1.0, 2.0))
    narrow = interp.integral(0.0, np.arange(3, dtype=np.float32))
    assert_type(narrow, list[float])
    assert isinstance(slope, float) and isinstance(area, float) and type(narrow) is list
    assert curvatures.shape == (4,) and len(slopes) == 2 and len(areas) == 2
    assert cumulative[0] == 0.0 and abs(cumulative[3] - area) < 1e-12


def every_class() -> None:
    linear = LinearInterpolator()
    linear.fit(xs, ys)
    linear.update_y(np.array(ys))
    linear.add_point(x_new=4, y_new=16.0)
    evaluate_three_ways(linear)

    lagrange = LagrangeInterpolator()
    lagrange.fit(x=range(4), y=ys)
    lagrange.update_y(ys)
    lagrange.add_point(4.0, 16.0)
    assert lagrange([2.0]) == [4.0]

    newton = NewtonInterpolator()
    newton.fit(xs, ys)
    newton_coefficients: list[float] = newton.get_coefficients()
    assert len(newton_coefficients) == 4

    quadratic = QuadraticInterpolator()
    quadratic.fit(np.array(xs), np.array(ys))
    quadratic_values: NDArray[np.float64] = quadratic(np.array([0.5, 1.5]))
    assert quadratic_values.shape == (2,)

    spline = CubicSplineInterpolator()
    spline.fit(xs, ys)
    segments: int = spline.num_segments()
    assert segments == 3
    differentiate_and_integrate(spline)

    hermite = HermiteInterpolator()
    hermite.fit(xs, ys, dy=[0.0, 2.0, 4.0, 6.0])
    hermite_coefficients: list[float] = hermite.get_coefficients()
    assert len(hermite_coefficients) == 8

    least_squares = LeastSquaresInterpolator(degree=1)
    least_squares.fit(xs, ys)
    degree: int = least_squares.get_degree()
    coefficients: list[float] = least_squares.get_coefficients()
    r_squared: float = least_squares.r_squared()
    assert degree == 1 and len(coefficients) == 2 and 0.0 < r_squared < 1.0
    assert LeastSquaresInterpolator().get_degree() == 2

    rbf = RBFInterpolator(kernel="thin plate spline", epsilon=0.5)
    rbf.fit(xs, ys)
    weights: list[float] = rbf.get_weights()
    assert len(weights) == 4
    RBFInterpolator()

    chebyshev = ChebyshevInterpolator(n_points=5, x_min=0.0, x_max=3.0, use_clenshaw=False)
    nodes: list[float] = chebyshev.get_nodes()
    chebyshev.fit([node * node for node in nodes])
    chebyshev.fit_function(lambda t: t * t)
    chebyshev.set_method(use_clenshaw=True)
    chebyshev_coefficients: list[float] = chebyshev.get_coefficients()
    assert len(chebyshev_coefficients) == 5
    ChebyshevInterpolator()

    names: Sequence[str] = tavrel.__all__
    assert len(names) == 9


def refused() -> None:
    # Never run: each call is wrong, and mypy must say so.
    interp = LinearInterpolator()
    interp("0.5")  # type: ignore[arg-type]
    interp(None)  # type: ignore[call-overload]
    interp.fit("abc", [1.0])  # type: ignore[arg-type]
    interp.fit([0.0], [0.0], [0.0])  # type: ignore[call-arg]
    interp.update_y(x=[1.0])  # type: ignore[call-arg]
    LinearInterpolator(2)  # type: ignore[call-arg]
    LeastSquaresInterpolator(degree=2.0)  # type: ignore[arg-type]
    RBFInterpolator(kernel=3)  # type: ignore[arg-type]
    ChebyshevInterpolator(n_points=10, x_range=1.0)  # type: ignore[call-arg]
    ChebyshevInterpolator().set_method(1.5)  # type: ignore[arg-type]
    HermiteInterpolator().fit([0.0], [0.0])  # type: ignore[call-arg]
    NewtonInterpolator().update_y([0.0])  # type: ignore[attr-defined]
    interp.derivative(0.5, 1.5)  # type: ignore[call-overload]
    interp.integral(0.5)  # type: ignore[call-overload]


if __name__ == "__main__":
    every_class()
    print("typed example: ok")
