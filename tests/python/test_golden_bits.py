"""Golden bits of the Python classes.

One SHA-256 over the raw bytes of every result of every class on fixed data
(fits, single calls, lists, arrays in and out of order, what the classes
report, Chebyshev at n = 4000 both ways, every RBF kernel, derivatives and
integrals), compared with the python_classes line of tests/golden_bits.txt.
It must hold under normal
dispatch and with the C library's AVX2 and FMA variants masked (a second
interpreter started with GLIBC_TUNABLES, which glibc reads only at start-up).

After a deliberate change of results, rewrite both lines of
tests/golden_bits.txt (this one and the C families') with

    bash scripts/update_golden_bits.sh
"""

from __future__ import annotations

import hashlib
import os
import pathlib
import subprocess
import sys

import numpy as np

import tavrel

GOLDEN_FILE = pathlib.Path(__file__).resolve().parents[1] / "golden_bits.txt"
KEY = "python_classes"
MASKED_LIBM = "glibc.cpu.hwcaps=-AVX2,-FMA"


def ascending(rng: np.random.Generator, n: int, low: float, high: float, jitter: float) -> np.ndarray:
    step = (high - low) / (n - 1)
    return low + step * np.arange(n) + jitter * rng.uniform(-step, step, n)


def golden_hash() -> str:
    # Data from NumPy's generator and arithmetic only: no libm, so the data
    # themselves do not depend on the processor.
    rng = np.random.default_rng(20270101)
    digest = hashlib.sha256()

    def add(values) -> None:
        digest.update(np.asarray(values, dtype=np.float64).tobytes())

    def evaluate(interp, low: float, high: float, x) -> None:
        queries = rng.uniform(low, high, 1037)
        add([interp(float(q)) for q in queries[:9]])
        add(interp(list(queries[:40])))
        add(interp(queries))
        add(interp(np.sort(queries)))
        add(interp(np.asarray(x, dtype=np.float64)))

    y = rng.uniform(-2.0, 2.0, 200)
    dy = rng.uniform(-1.0, 1.0, 200)
    for jitter in (0.3, 0.0):
        x = ascending(rng, 200, -3.0, 5.0, jitter)
        for cls in (tavrel.LinearInterpolator, tavrel.QuadraticInterpolator, tavrel.CubicSplineInterpolator):
            interp = cls()
            interp.fit(x, y)
            evaluate(interp, -4.0, 6.0, x)
        for degree in (1, 3, 6):
            least_squares = tavrel.LeastSquaresInterpolator(degree)
            least_squares.fit(x, y)
            add(least_squares.get_coefficients())
            add([least_squares.r_squared()])
            evaluate(least_squares, -4.0, 6.0, x)
    linear = tavrel.LinearInterpolator()
    linear.fit(x, y)
    linear.update_y(y[::-1].copy())
    linear.add_point(0.123, 0.5)
    evaluate(linear, -4.0, 6.0, x)

    px = ascending(rng, 24, -2.0, 2.0, 0.2)
    newton = tavrel.NewtonInterpolator()
    newton.fit(px, y[:24])
    add(newton.get_coefficients())
    evaluate(newton, -2.0, 2.0, px)
    hermite = tavrel.HermiteInterpolator()
    hermite.fit(px, y[:24], dy[:24])
    add(hermite.get_coefficients())
    evaluate(hermite, -2.0, 2.0, px)
    lagrange = tavrel.LagrangeInterpolator()
    lagrange.fit(px, y[:24])
    evaluate(lagrange, -2.0, 2.0, px)
    lagrange.update_y(rng.uniform(-1.0, 1.0, 24))
    lagrange.add_point(0.0123, 0.5)
    evaluate(lagrange, -2.0, 2.0, px)

    for n, x_min, x_max in ((4000, -1.0, 1.0), (4000, 0.5, 7.25), (33, -2.0, 3.0)):
        values = 0.5 + 0.001 * ((np.arange(n) ** 2) % 977)
        chebyshev = tavrel.ChebyshevInterpolator(n, x_min, x_max, True)
        chebyshev.fit(values)
        add(chebyshev.get_nodes())
        add(chebyshev.get_coefficients())
        queries = rng.uniform(x_min, x_max, 1037)
        add([chebyshev(float(queries[0]))])
        add(chebyshev(queries))
        # The direct sum costs n^2 per point: fewer queries that way.
        chebyshev.set_method(False)
        add(chebyshev(queries[:21]))
        add([chebyshev(float(queries[1]))])

    y = rng.uniform(-1.0, 1.0, 300)
    for kernel in ("gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"):
        for jitter in (0.3, 0.0):
            x = ascending(rng, 300, 0.0, 60.0, jitter)
            rbf = tavrel.RBFInterpolator(kernel, 1.3 if kernel == "gaussian" else 0.7)
            rbf.fit(x, y)
            add(rbf.get_weights())
            evaluate(rbf, -5.0, 65.0, x)
    single = tavrel.RBFInterpolator("gaussian", 1.0)
    single.fit([0.0], [1.0])
    add([single(1.7779552927493658)])

    # Derivatives (orders 1 to 2, and 3 where answered) and integrals from
    # one end, single and batched, of every class on its data above.
    x = ascending(rng, 60, -3.0, 5.0, 0.3)
    y = rng.uniform(-2.0, 2.0, 60)
    classes = [(tavrel.LinearInterpolator(), (x, y), -4.0, 6.0, 3),
               (tavrel.QuadraticInterpolator(), (x, y), -4.0, 6.0, 3),
               (tavrel.CubicSplineInterpolator(), (x, y), -4.0, 6.0, 3),
               (tavrel.LeastSquaresInterpolator(4), (x, y), -4.0, 6.0, 3),
               (tavrel.NewtonInterpolator(), (x[:16], y[:16]), -3.0, -1.0, 3),
               (tavrel.LagrangeInterpolator(), (x[:16], y[:16]), -3.0, -1.0, 3),
               (tavrel.HermiteInterpolator(), (x[:16], y[:16], y[16:32]), -3.0, -1.0, 3)]
    # Centres spread out, so that every kernel's system is well conditioned.
    classes += [(tavrel.RBFInterpolator(kernel, 1.3 if kernel == "gaussian" else 0.7), (5.0 * x, y), -20.0, 30.0, 2)
                for kernel in ("gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear")]
    for interp, data, low, high, highest_order in classes:
        interp.fit(*data)
        queries = rng.uniform(low, high, 1037)
        for order in range(1, highest_order + 1):
            add(interp.derivative(queries, order))
            add([interp.derivative(float(q), order) for q in queries[:5]])
        add(interp.integral(low, np.sort(queries)))
        add([interp.integral(float(queries[0]), float(q)) for q in queries[1:6]])
    chebyshev = tavrel.ChebyshevInterpolator(200, 0.5, 7.25, True)
    chebyshev.fit(0.5 + 0.001 * ((np.arange(200) ** 2) % 977))
    queries = rng.uniform(0.5, 7.25, 1037)
    add(chebyshev.derivative(queries, 2))
    add(chebyshev.integral(0.5, np.sort(queries)))
    return digest.hexdigest()


def read_expected() -> dict[str, str]:
    lines = GOLDEN_FILE.read_text().splitlines() if GOLDEN_FILE.exists() else []
    return dict(line.split(maxsplit=1) for line in lines if line.strip())


def write_expected(value: str) -> None:
    entries = read_expected()
    entries[KEY] = value
    GOLDEN_FILE.write_text("".join(f"{name} {entries[name]}\n" for name in sorted(entries)))


def test_results_have_the_committed_bits():
    assert golden_hash() == read_expected().get(KEY)


def test_the_same_bits_with_the_c_librarys_avx2_and_fma_masked():
    env = dict(os.environ, GLIBC_TUNABLES=MASKED_LIBM)
    here = pathlib.Path(__file__).resolve().parent
    completed = subprocess.run([sys.executable, "-c", "import test_golden_bits as t; print(t.golden_hash())"],
                               cwd=here, env=env, capture_output=True, text=True, check=True)
    assert completed.stdout.strip() == read_expected().get(KEY)


if __name__ == "__main__":
    # python test_golden_bits.py --update: rewrite the python_classes line.
    if sys.argv[1:] == ["--update"]:
        write_expected(golden_hash())
        print(f"{KEY} written to {GOLDEN_FILE}")
    else:
        print(golden_hash())
