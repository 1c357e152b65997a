"""A tour of tavrel: fit each interpolator on the same sample data, print a
table of values and plot the curves to a PNG (when matplotlib is present)."""

import argparse
import math

import numpy as np

import tavrel

# Samples of a smooth function, given out of order: fit sorts them.
SAMPLE_X = [3.0, 0.0, 1.5, 4.5, 0.75, 2.25, 6.0, 5.25, 3.75]
SAMPLE_Y = [math.sin(x) + 0.1 * x for x in SAMPLE_X]


def fitted_interpolators():
    """Each available interpolator, fitted to the sample data, by name."""
    linear = tavrel.LinearInterpolator()
    linear.fit(SAMPLE_X, SAMPLE_Y)
    return {"linear": linear}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--plot", default="tour.png", help="where to write the plot (default: tour.png)")
    arguments = parser.parse_args()

    interpolators = fitted_interpolators()
    for name, interpolator in interpolators.items():
        print(f"{name}: {interpolator!r}")

    queries = [0.0, 0.4, 1.1, 2.0, 2.9, 3.3, 4.8, 5.9, 7.0]
    header = f"{'x':>6}  {'sin(x)+x/10':>12}" + "".join(f"  {name:>10}" for name in interpolators)
    print()
    print(header)
    print("-" * len(header))
    for x in queries:
        row = f"{x:6.2f}  {math.sin(x) + 0.1 * x:12.6f}"
        row += "".join(f"  {interpolator(x):10.6f}" for interpolator in interpolators.values())
        print(row)

    grid = np.linspace(-0.5, 6.5, 701)
    curves = {name: interpolator(grid) for name, interpolator in interpolators.items()}
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("\nmatplotlib is not installed: no plot written")
        return
    figure, axes = plt.subplots(figsize=(8, 4.5))
    axes.plot(grid, np.sin(grid) + 0.1 * grid, color="0.7", linewidth=3, label="sin(x) + x/10")
    for name, values in curves.items():
        axes.plot(grid, values, label=name)
    axes.plot(SAMPLE_X, SAMPLE_Y, "ko", label="samples")
    axes.set_xlabel("x")
    axes.legend()
    axes.set_title("tavrel interpolators on the same samples")
    figure.tight_layout()
    figure.savefig(arguments.plot, dpi=100)
    print(f"\nplot written to {arguments.plot}")


if __name__ == "__main__":
    main()
