#!/usr/bin/env python3
"""A cohort statistic on Dask against pandas in a loop: 16 synthesized datasets, per dataset the
mean heart rate and the ECG's standard deviation (ECG_I), computed with tabulon.dask.table on a
LocalCluster of 1 and of 2 worker processes (a reduction of each partition: one partition is one
dataset), and with Dataset.table dataset after dataset in this process. Each way runs once to warm
up, then three times, the loop and Dask alternating (a machine shared with other work slows both
alike); the fastest run counts. Prints the times as ratios to the pandas loop.

Then each worker's memory: its peak during one computation, above what it holds after the warm-up
(collected and trimmed; the level is printed too), as a ratio to one dataset's ECG_I table, for the
cohort and for one twice its size. A worker holds one partition at a time (with the statistic's
scratch arrays), so both ratios are alike: memory does not grow with the number of datasets. With
--check it exits with status 1 when a worker's peak is over 4 tables at either size, or grows by
more than one table from the cohort to the larger one (memory only: the times vary too much on a
shared machine).

Needs TABULON_SYNTH in the environment, the module on the Python path and Dask (Debian:
python3-dask, python3-distributed); Linux (a process's peak memory is reset through /proc).
   python3 bench/cohort.py [--datasets N] [--duration SECONDS] [--check]"""

import argparse
import ctypes
import gc
import os
import subprocess
import sys
import tempfile
import time

import pandas as pd

import tabulon


def pandas_loop(paths):
    rows = []
    for path in paths:
        dataset = tabulon.Dataset(path)
        heart_rate = dataset.table("heart_rate")
        ecg = dataset.table("ECG_I")
        rows.append((path, heart_rate.iloc[:, 1].mean(), ecg.iloc[:, 1].std()))
    return pd.DataFrame(rows, columns=["dataset", "heart_rate", "ECG_I"]).set_index("dataset")


def per_dataset(statistic):
    """A statistic of each partition's value column, by dataset: each partition is one dataset."""
    def reduce(partition):
        # The index is made afresh: a slice of the "dataset" column would be a view of the whole
        # column, which each result would keep alive until the computation ends.
        return pd.Series([getattr(partition.iloc[:, 2], statistic)()], index=[partition["dataset"].iat[0]])
    return reduce


def on_dask(paths):
    import dask
    import tabulon.dask
    heart_rate = tabulon.dask.table(paths, "heart_rate")
    ecg = tabulon.dask.table(paths, "ECG_I")
    means, deviations = dask.compute(heart_rate.map_partitions(per_dataset("mean"), meta=(None, "float64")),
                                     ecg.map_partitions(per_dataset("std"), meta=(None, "float64")))
    return pd.DataFrame({"heart_rate": means, "ECG_I": deviations}).loc[paths]


def fastest(run, paths, times=3):
    result = run(paths)  # warm up: imports, the page cache
    best = float("inf")
    for _ in range(times):
        start = time.perf_counter()
        run(paths)
        best = min(best, time.perf_counter() - start)
    return best, result


def fastest_alternating(runs, paths, times=3):
    """The fastest of `times` runs of each of `runs`, taking turns (after a warm-up of each), and
    each one's result."""
    results = [run(paths) for run in runs]
    best = [float("inf")] * len(runs)
    for _ in range(times):
        for k, run in enumerate(runs):
            start = time.perf_counter()
            run(paths)
            best[k] = min(best[k], time.perf_counter() - start)
    return best, results


def memory_status(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise LookupError(field)


def settle_worker():
    """Run in a worker: frees what can be freed, restarts the peak there and returns the level."""
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # the peak resident size (VmHWM) starts again from the current one
    return memory_status("VmRSS")


def worker_peak():
    return memory_status("VmHWM")


def held_keys(dask_worker):
    return len(dask_worker.data)


def peak_growth(client, paths):
    """The largest growth of a worker's memory over one computation on the cohort `paths`, and the
    largest level it grew from."""
    deadline = time.monotonic() + 10
    while any(client.run(held_keys).values()) and time.monotonic() < deadline:
        time.sleep(0.05)  # the workers drop the last computation's results after it has returned
    levels = client.run(settle_worker)
    on_dask(paths)
    return max(peak - levels[worker] for worker, peak in client.run(worker_peak).items()), max(levels.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--datasets", type=int, default=16)
    parser.add_argument("--duration", type=int, default=600, help="seconds of each of the 2 recordings")
    parser.add_argument("--check", action="store_true", help="exit 1 when a worker's memory is not bounded")
    arguments = parser.parse_args()
    from distributed import Client, LocalCluster

    cohort, larger = arguments.datasets, 2 * arguments.datasets
    with tempfile.TemporaryDirectory() as scratch:
        paths = [os.path.join(scratch, f"subject_{i:02d}") for i in range(larger)]
        for seed, path in enumerate(paths, 1):
            subprocess.run([os.environ["TABULON_SYNTH"], "--out", path, "--duration", str(arguments.duration),
                            "--recordings", "2", "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)
        one_table = int(tabulon.Dataset(paths[0]).table("ECG_I").memory_usage(index=True).sum())
        loop_seconds, expected = fastest(pandas_loop, paths[:cohort])
        print(f"{cohort} datasets of 2 x {arguments.duration} s: pandas loop {loop_seconds:.2f} s; "
              f"one dataset's ECG_I table {one_table / 1e6:.1f} MB")
        missed = False
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                (loop_seconds, seconds), (_, result) = fastest_alternating((pandas_loop, on_dask), paths[:cohort])
                on_dask(paths[:larger])  # the larger cohort's warm-up
                measured = {size: peak_growth(client, paths[:size]) for size in (cohort, larger)}
            pd.testing.assert_frame_equal(result, expected, check_names=False)
            tables = {size: peak / one_table for size, (peak, _) in measured.items()}
            level = max(level for _, level in measured.values())
            label = f"Dask, {workers} worker process{'es:' if workers > 1 else ':  '}"
            print(f"{label} {seconds:.2f} s, {loop_seconds / seconds:.2f} x the pandas loop's speed "
                  f"(the loop {loop_seconds:.2f} s beside it)\n"
                  f"  peak memory per worker above its level ({level / 1e6:.0f} MB): {tables[cohort]:.1f} x one ECG_I table "
                  f"for {cohort} datasets, {tables[larger]:.1f} x for {larger}")
            if max(tables.values()) > 4 or tables[larger] > tables[cohort] + 1:
                missed = True
                print("target missed: a worker's peak at most 4 tables at either size, growing by at most one")
    if arguments.check and missed:
        sys.exit(1)


if __name__ == "__main__":
    main()
