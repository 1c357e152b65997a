"""A tour of tavrel: fit each interpolator on the same sample data, print a
table of values, slopes and areas, and plot the curves, their derivatives and
their integrals to PNGs (when matplotlib is present)."""

import argparse
import math

import numpy as np

import tavrel

# Samples of a smooth function, given out of order: fit sorts them.
SAMPLE_X = [3.0, 0.0, 1.5, 4.5, 0.75, 2.25, 6.0, 5.25, 3.75]
SAMPLE_Y = [math.sin(x) + 0.1 * x for x in SAMPLE_X]
SORTED_SAMPLES = [list(values) for values in zip(*sorted(zip(SAMPLE_X, SAMPLE_Y)))]


def truth(x):
    return np.sin(x) + 0.1 * x


def truth_slope(x):
    return np.cos(x) + 0.1


def truth_area(x):
    """The integral of the sampled function from 0 to x."""
    return 1.0 - np.cos(x) + 0.05 * x * x


def fitted(interpolator, *data):
    """The interpolator, fitted to `data` (the samples by default)."""
    interpolator.fit(*(data or (SAMPLE_X, SAMPLE_Y)))
    return interpolator


def fit_chebyshev():
    # Its own nodes on [0, 6], the samples' range: it samples the function
    # there instead of taking the samples.
    interpolator = tavrel.ChebyshevInterpolator(12, 0.0, 6.0)
    interpolator.fit_function(lambda x: math.sin(x) + 0.1 * x)
    return interpolator


# One row per method: its name, how it is built and fitted on the samples,
# and what it does outside the data ("clamped" to the end values,
# "extrapolated" by its formula, or "refused" with an error). A new method
# adds one row.
METHODS = [
    ("linear", lambda: fitted(tavrel.LinearInterpolator()), "clamped"),
    ("lagrange", lambda: fitted(tavrel.LagrangeInterpolator()), "extrapolated"),
    ("newton", lambda: fitted(tavrel.NewtonInterpolator()), "extrapolated"),
    # Values and the derivatives of sin(x) + x/10 at the samples.
    ("hermite", lambda: fitted(tavrel.HermiteInterpolator(), SAMPLE_X, SAMPLE_Y,
                               [math.cos(x) + 0.1 for x in SAMPLE_X]), "extrapolated"),
    # The quadratic and the spline take strictly increasing x.
    ("quadratic", lambda: fitted(tavrel.QuadraticInterpolator(), *SORTED_SAMPLES), "extrapolated"),
    ("cubic spline", lambda: fitted(tavrel.CubicSplineInterpolator(), *SORTED_SAMPLES), "extrapolated"),
    ("least squares, degree 3", lambda: fitted(tavrel.LeastSquaresInterpolator(3)), "extrapolated"),
    ("rbf, multiquadric", lambda: fitted(tavrel.RBFInterpolator("multiquadric", 1.0)), "extrapolated"),
    ("chebyshev", fit_chebyshev, "refused"),
]


def fixed(value, width):
    """Six decimals, right-aligned; a value that rounds to zero is 0, never -0."""
    text = f"{value:.6f}"
    if float(text) == 0.0:
        text = f"{0.0:.6f}"
    return text.rjust(width)


def value_or_dash(interpolator, x, width):
    try:
        return fixed(interpolator(x), width)
    except ValueError:  # outside the interval of a method that refuses
        return "-".rjust(width)


def draw_panels(interpolators, path, title, draw):
    """One panel per method, the bands outside the data shaded:
    draw(axes, name, interpolator, grid, shown) fills each, shown being the
    part of the grid where the method answers."""
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("\nmatplotlib is not installed: no plot written")
        return
    grid = np.linspace(-0.75, 6.75, 751)
    low, high = min(SAMPLE_X), max(SAMPLE_X)
    columns = min(3, len(interpolators))
    rows = math.ceil(len(interpolators) / columns)
    figure, panels = plt.subplots(rows, columns, figsize=(4.2 * columns, 3.2 * rows), squeeze=False,
                                  sharex=True)
    for axes in panels.flat[len(interpolators):]:
        axes.set_visible(False)
    for axes, (name, (interpolator, outside)) in zip(panels.flat, interpolators.items()):
        axes.axvspan(grid[0], low, color="0.92")
        axes.axvspan(high, grid[-1], color="0.92")
        shown = grid[(grid >= low) & (grid <= high)] if outside == "refused" else grid
        draw(axes, name, interpolator, grid, shown)
        axes.set_title(f"{name} (outside the data: {outside})", fontsize=10)
        axes.set_xlabel("x")
    figure.suptitle(f"{title}\n(shaded: outside the data)", fontsize=11)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    print(f"plot written to {path}")


def plot(interpolators, path):
    """Each method's curve through the samples, beside the sampled function."""
    def draw(axes, name, interpolator, grid, shown):
        axes.plot(grid, truth(grid), color="0.65", linewidth=3, label="sin(x) + x/10")
        axes.plot(shown, interpolator(shown), color="C0", label=name)
        axes.plot(SAMPLE_X, SAMPLE_Y, "ko", markersize=4, label="samples")
        axes.set_ylim(-1.6, 1.9)
        axes.set_ylabel("y")
        axes.legend(fontsize=7, loc="lower left")

    draw_panels(interpolators, path, "tavrel interpolators on the same samples", draw)


def plot_calculus(interpolators, path):
    """Each method's first derivative and its integral from 0, beside the
    sampled function's own."""
    def draw(axes, name, interpolator, grid, shown):
        axes.plot(grid, truth_slope(grid), color="0.65", linewidth=3, label="exact slope")
        axes.plot(grid, truth_area(grid), color="0.80", linewidth=3, label="exact area from 0")
        axes.plot(shown, interpolator.derivative(shown), color="C1", label="derivative")
        axes.plot(shown, interpolator.integral(0.0, shown), color="C2", label="integral from 0")
        axes.set_ylim(-1.6, 4.5)
        axes.legend(fontsize=7, loc="upper left")

    draw_panels(interpolators, path, "derivative and integral of each interpolant", draw)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--plot", default="tour.png", help="where to write the plot (default: tour.png)")
    parser.add_argument("--calculus-plot", default="tour_calculus.png",
                        help="where to write the plot of derivatives and integrals (default: tour_calculus.png)")
    arguments = parser.parse_args()

    interpolators = {name: (build(), outside) for name, build, outside in METHODS}
    for name, (interpolator, _) in interpolators.items():
        print(f"{name}: {interpolator!r}")

    queries = [-0.5, 0.0, 0.4, 1.1, 2.0, 2.9, 3.3, 4.8, 5.9, 6.5]
    # Each column as wide as its header, so that a long name does not push
    # the columns after it out of line.
    widths = [max(13, len(name)) for name in interpolators]
    header = f"{'x':>6}  {'sin(x)+x/10':>12}" + "".join(
        f"  {name:>{width}}" for name, width in zip(interpolators, widths))
    print()
    print(header)
    print("-" * len(header))
    for x in queries:
        row = f"{x:6.2f}  {fixed(math.sin(x) + 0.1 * x, 12)}"
        row += "".join(f"  {value_or_dash(interpolator, x, width)}"
                       for (interpolator, _), width in zip(interpolators.values(), widths))
        print(row)
    print(f"\nx outside [{min(SAMPLE_X):g}, {max(SAMPLE_X):g}] lies outside the data: clamped methods give the end "
          "values there, refusing ones show a dash, the others extrapolate.")

    # The slope at one point and the area over the samples' range, against
    # the sampled function's own.
    print(f"\n{'method':>24}  {'slope at 2':>11}  {'area 0 to 6':>11}")
    print(f"{'sin(x)+x/10':>24}  {fixed(truth_slope(2.0), 11)}  {fixed(truth_area(6.0), 11)}")
    for name, (interpolator, _) in interpolators.items():
        print(f"{name:>24}  {fixed(interpolator.derivative(2.0), 11)}  {fixed(interpolator.integral(0.0, 6.0), 11)}")
    plot(interpolators, arguments.plot)
    plot_calculus(interpolators, arguments.calculus_plot)


if __name__ == "__main__":
    main()
