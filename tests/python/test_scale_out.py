"""The scaling-out recipes of examples/scale_out.py: interpolators shared by
threads (a thread pool, Dask's threaded scheduler) or sent by pickle to
other processes (a spawn process pool, Dask's processes scheduler, a
dask.distributed LocalCluster of two worker processes) give the bits of a
direct call. Dask is an optional extra; its tests skip without it."""

from __future__ import annotations

import math
import runpy
import types
from pathlib import Path

import numpy as np
import pytest

from tavrel import (
    ChebyshevInterpolator,
    CubicSplineInterpolator,
    LagrangeInterpolator,
    LinearInterpolator,
    RBFInterpolator,
)

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "scale_out.py"


def load_example():
    return types.SimpleNamespace(**runpy.run_path(str(EXAMPLE), run_name="scale_out_example"))


scale_out = load_example()


def interpolators():
    """A few classes in states that only the full state reproduces."""
    x = np.linspace(-1.0, 4.0, 41)
    y = np.sin(2.0 * x) + 0.1 * x
    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    linear = LinearInterpolator()
    linear.fit(x, y)
    linear.add_point(0.33, 5.0)
    lagrange = LagrangeInterpolator()
    lagrange.fit([0.0, 1.0, 2.5], [1.0, -1.0, 0.5])
    lagrange.add_point(3.5, 2.0)
    lagrange.update_y([0.5, -1.0, 0.25, 1.0])
    rbf = RBFInterpolator("gaussian", 2.0)
    rbf.fit(x[::4], y[::4])  # uniform: the recurrence path
    chebyshev = ChebyshevInterpolator(16, -1.0, 4.0, False)
    chebyshev.fit_function(math.cos)
    return [spline, linear, lagrange, rbf, chebyshev]


QUERIES = np.random.default_rng(3).uniform(-1.0, 4.0, 20_000)


def test_process_pool_with_spawn():
    for interp in interpolators():
        pooled = scale_out.evaluate_with_process_pool(interp, QUERIES, workers=2, chunks=5)
        assert pooled.tobytes() == interp(QUERIES).tobytes(), repr(interp)


def test_thread_pool():
    # Chunks large enough to be evaluated without the interpreter lock.
    for interp in interpolators():
        threaded = scale_out.evaluate_with_threads(interp, QUERIES, workers=2, chunks=4)
        assert threaded.tobytes() == interp(QUERIES).tobytes(), repr(interp)


def test_thread_pool_carries_failures_back():
    chebyshev = interpolators()[-1]
    with pytest.raises(ValueError) as raised:
        scale_out.evaluate_with_threads(chebyshev, np.r_[np.zeros(4096), 9.0], workers=2, chunks=2)
    with pytest.raises(ValueError) as direct:
        chebyshev(np.array([9.0]))
    assert str(raised.value) == str(direct.value)


def test_process_pool_carries_failures_back():
    chebyshev = interpolators()[-1]
    with pytest.raises(ValueError) as raised:
        scale_out.evaluate_with_process_pool(chebyshev, np.array([0.0, 9.0]), workers=1, chunks=2)
    with pytest.raises(ValueError) as direct:
        chebyshev(np.array([9.0]))
    assert str(raised.value) == str(direct.value)


def lazy_results(da, fitted):
    queries = da.from_array(QUERIES, chunks=3_000)  # uneven last chunk
    return [scale_out.evaluate_with_dask(interp, queries) for interp in fitted]


def test_dask_threaded_scheduler():
    dask = pytest.importorskip("dask")
    import dask.array as da

    fitted = interpolators()
    results = dask.compute(*lazy_results(da, fitted), scheduler="threads", num_workers=2)
    for interp, values in zip(fitted, results):
        assert values.tobytes() == interp(QUERIES).tobytes(), repr(interp)


def test_dask_processes_scheduler():
    dask = pytest.importorskip("dask")
    import dask.array as da

    fitted = interpolators()
    # One compute for all, so the worker pool starts once.
    results = dask.compute(*lazy_results(da, fitted), scheduler="processes", num_workers=2)
    for interp, values in zip(fitted, results):
        assert values.dtype == np.float64
        assert values.tobytes() == interp(QUERIES).tobytes(), repr(interp)


def test_dask_distributed_local_cluster():
    dask = pytest.importorskip("dask")
    distributed = pytest.importorskip("distributed")
    import dask.array as da

    fitted = interpolators()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        results = dask.compute(*lazy_results(da, fitted))
    for interp, values in zip(fitted, results):
        assert values.tobytes() == interp(QUERIES).tobytes(), repr(interp)


@pytest.mark.parametrize("dtype", [np.float32, np.int64, np.dtype(">f8")])
def test_dask_chunk_of_another_dtype(dtype):
    pytest.importorskip("dask")
    import dask.array as da

    spline = interpolators()[0]
    before = spline.__reduce__()
    queries = (QUERIES * 1000).astype(dtype) if np.dtype(dtype).kind == "i" else QUERIES.astype(dtype)
    chunked = da.from_array(queries, chunks=4_000)
    # The recipe converts: the bits of a direct call on the float64 queries.
    values = scale_out.evaluate_with_dask(spline, chunked).compute(scheduler="sync")
    assert values.tobytes() == spline(queries.astype(np.float64)).tobytes()
    # Left out, the call answers each chunk with a list, which map_blocks
    # cannot assemble: it fails, naming the list, and nothing is changed.
    # (The exception is Dask's; its type is not ours to promise.)
    with pytest.raises((AttributeError, TypeError, ValueError), match="list"):
        da.map_blocks(spline, chunked, dtype=np.float64).compute(scheduler="sync")
    assert spline.__reduce__() == before


def test_dask_recipe_refuses_more_dimensions():
    pytest.importorskip("dask")
    import dask.array as da

    with pytest.raises(ValueError, match="one-dimensional"):
        scale_out.evaluate_with_dask(interpolators()[0], da.zeros((4, 4), chunks=2))
