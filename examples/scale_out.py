"""Scaling out: a fitted interpolator evaluated on the cores of one machine
by threads (a thread pool, or Dask's default threaded scheduler), and on
more queries than one machine holds with Dask (its processes scheduler or a
dask.distributed cluster) or a process pool.

Threads share the object: evaluating a chunk of 2048 queries or more runs
without the interpreter lock, so the threads of one process use every core.
For other processes an interpolator pickles as its class, its constructor
arguments and its fit, so it travels to worker processes as it is and
answers there with the same bits as at home. Each worker evaluates one chunk
of queries at a time.

    pip install .[dask]          # Dask is optional: only this recipe needs it
    python examples/scale_out.py
"""

from __future__ import annotations

import multiprocessing
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

import numpy as np

import tavrel


def evaluate_with_dask(interp, queries):
    """interp over a one-dimensional dask array of queries, chunk by chunk:
    a lazy float64 dask array of the same chunks.

    Every chunk must reach interp as float64: a float32 or integer chunk would
    come back as a list, which map_blocks cannot assemble. astype costs
    nothing when the queries are float64 already, and rounds each other query
    as float() would.
    """
    import dask.array as da

    if queries.ndim != 1:
        raise ValueError("queries must be one-dimensional (ravel them first)")
    return da.map_blocks(interp, queries.astype(np.float64), dtype=np.float64)


def evaluate_with_threads(interp, queries, workers=None, chunks=16):
    """interp over a NumPy array of queries, in `chunks` pieces on a pool of
    `workers` threads (one per core by default) sharing interp. Failures come
    back as raised."""
    pieces = np.array_split(np.ascontiguousarray(queries, dtype=np.float64), chunks)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return np.concatenate(list(pool.map(interp, pieces)))


def evaluate_with_process_pool(interp, queries, workers=2, chunks=8):
    """interp over a NumPy array of queries, in `chunks` pieces on `workers`
    processes started with spawn (nothing inherited: the interpolator and
    each piece go by pickle). Failures come back as raised in the worker."""
    pieces = np.array_split(np.ascontiguousarray(queries, dtype=np.float64), chunks)
    context = multiprocessing.get_context("spawn")
    with ProcessPoolExecutor(max_workers=workers, mp_context=context) as pool:
        return np.concatenate(list(pool.map(interp, pieces)))


def fitted_spline():
    x = np.linspace(0.0, 10.0, 1001)
    interp = tavrel.CubicSplineInterpolator()
    interp.fit(x, np.sin(x) * np.exp(-0.1 * x))
    return interp


def main():
    interp = fitted_spline()
    queries = np.random.default_rng(7).uniform(-1.0, 11.0, 2_000_000)
    direct = interp(queries)

    print("thread pool, one worker per core:", end=" ")
    threaded = evaluate_with_threads(interp, queries)
    print("same bits" if threaded.tobytes() == direct.tobytes() else "DIFFERENT")

    print("process pool (spawn), 2 workers:", end=" ")
    pooled = evaluate_with_process_pool(interp, queries)
    print("same bits" if pooled.tobytes() == direct.tobytes() else "DIFFERENT")

    try:
        import dask.array as da
        from dask.distributed import Client, LocalCluster
    except ImportError:
        print("Dask is not installed (pip install .[dask]): its recipes are skipped")
        return

    # The queries are made where they are used, chunk by chunk, as data
    # larger than memory would be read from storage
    # (da.from_array(np.load(path, mmap_mode="r"), chunks=...)) and written
    # back (da.to_npy_stack(...), da.store(...)): no process holds them all.
    lazy_queries = da.random.default_rng(7).uniform(-1.0, 11.0, size=2_000_000, chunks=250_000)
    lazy = evaluate_with_dask(interp, lazy_queries)
    direct = interp(lazy_queries.compute())  # only to check the bits here

    print("dask, threaded scheduler (the default):", end=" ")
    values = lazy.compute(scheduler="threads", num_workers=2)
    print("same bits" if values.tobytes() == direct.tobytes() else "DIFFERENT")

    print("dask, processes scheduler:", end=" ")
    values = lazy.compute(scheduler="processes", num_workers=2)
    print("same bits" if values.tobytes() == direct.tobytes() else "DIFFERENT")

    print("dask.distributed, LocalCluster of two worker processes:", end=" ")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster):
        values = lazy.compute()
    print("same bits" if values.tobytes() == direct.tobytes() else "DIFFERENT")


if __name__ == "__main__":
    main()
