#!/usr/bin/env python3
"""A cohort statistic on Dask against pandas in a loop: 16 synthesized datasets, per dataset the
mean heart rate and the ECG's standard deviation (ECG_I), computed with tabulon.dask.table on a
LocalCluster of 1 and of 2 worker processes (a reduction of each partition: one partition is one
dataset), and with Dataset.table dataset after dataset in this
process. Each way runs once to warm up, then three times; the fastest run counts. Prints the
times as ratios to the pandas loop, and each worker's peak memory as a ratio to one dataset's
ECG table and to the cohort's (above what the worker held before).

Needs TABULON_SYNTH in the environment, the module on the Python path and Dask (Debian:
python3-dask, python3-distributed).
   python3 bench/cohort.py [--datasets N] [--duration SECONDS]"""

import argparse
import os
import resource
import subprocess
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
        return pd.Series([getattr(partition.iloc[:, 2], statistic)()], index=partition["dataset"].iloc[:1])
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


def peak_rss():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def warm_up_worker():
    import tabulon.dask  # noqa: F401
    return peak_rss()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--datasets", type=int, default=16)
    parser.add_argument("--duration", type=int, default=600, help="seconds of each of the 2 recordings")
    arguments = parser.parse_args()
    from distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as scratch:
        paths = [os.path.join(scratch, f"subject_{i:02d}") for i in range(arguments.datasets)]
        for seed, path in enumerate(paths, 1):
            subprocess.run([os.environ["TABULON_SYNTH"], "--out", path, "--duration", str(arguments.duration),
                            "--recordings", "2", "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)
        one_table = int(tabulon.Dataset(paths[0]).table("ECG_I").memory_usage(index=True).sum())
        loop_seconds, expected = fastest(pandas_loop, paths)
        print(f"{arguments.datasets} datasets of 2 x {arguments.duration} s; pandas loop {loop_seconds:.2f} s "
              f"(one dataset's ECG_I table {one_table / 1e6:.1f} MB, the cohort's {arguments.datasets * one_table / 1e6:.0f} MB)")
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                baselines = client.run(warm_up_worker)
                seconds, result = fastest(on_dask, paths)
                peaks = [peak - baselines[worker] for worker, peak in client.run(peak_rss).items()]
            pd.testing.assert_frame_equal(result, expected, check_names=False)
            print(f"Dask, {workers} worker process{'es' if workers > 1 else ''}: {seconds:.2f} s, "
                  f"{loop_seconds / seconds:.2f} x the pandas loop's speed; peak memory per worker "
                  f"{max(peaks) / one_table:.1f} x one dataset's ECG_I table, "
                  f"{max(peaks) / (arguments.datasets * one_table):.2f} x the cohort's")


if __name__ == "__main__":
    main()
