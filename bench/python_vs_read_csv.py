#!/usr/bin/env python3
"""Loading every table of a synthesized dataset (3 recordings of 2 hours) with the Python module,
against pandas.read_csv of the same tables written by the tool. Prints the speed ratio and each
way's peak memory as a ratio to the DataFrames' own size. Each way runs in fresh processes, the
module seven times and read_csv three times; the fastest run counts. On a virtual machine the
module's time is mostly that of faulting in fresh memory for the DataFrames, which varies from run
to run by a factor of up to four, so the median is printed too.

Needs TABULON, TABULON_SYNTH in the environment and the module on the Python path.
   python3 bench/python_vs_read_csv.py [--duration SECONDS] [--recordings N] [--check]

With --check it exits with status 1 when a target is missed: the module at least 20 times as fast
as read_csv, its peak memory at most 1.5 times the DataFrames' size."""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def load(way, dataset, tables_dir):
    import pandas
    import tabulon
    names = tabulon.Dataset(dataset).channels
    baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    start = time.perf_counter()
    if way == "module":
        ds = tabulon.Dataset(dataset)
        frames = [ds.table(name) for name in names]
    else:
        frames = [pandas.read_csv(os.path.join(tables_dir, name + ".csv")) for name in names]
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - baseline
    size = sum(int(frame.memory_usage(index=True, deep=True).sum()) for frame in frames)
    rows = sum(len(frame) for frame in frames)
    print(json.dumps({"seconds": seconds, "peak": peak, "size": size, "rows": rows, "tables": len(frames)}))


def measure(way, dataset, tables_dir, runs):
    """The fastest of `runs` fresh processes (the machine may be busy), with the highest peak and the median time."""
    results = [json.loads(subprocess.run([sys.executable, __file__, "--child", way, dataset, tables_dir], check=True,
                                         capture_output=True, text=True).stdout) for _ in range(runs)]
    best = min(results, key=lambda r: r["seconds"])
    best["peak"] = max(r["peak"] for r in results)
    best["median"] = statistics.median(r["seconds"] for r in results)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--duration", default="7200")
    parser.add_argument("--recordings", default="3")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--child", nargs=3)
    arguments = parser.parse_args()
    if arguments.child:
        load(*arguments.child)
        return
    scratch = tempfile.mkdtemp()
    try:
        dataset = os.path.join(scratch, "raw")
        converted = os.path.join(scratch, "converted")
        subprocess.run([os.environ["TABULON_SYNTH"], "--out", dataset, "--duration", arguments.duration,
                        "--recordings", arguments.recordings], check=True, stdout=subprocess.DEVNULL)
        shutil.copytree(dataset, converted)
        subprocess.run([os.environ["TABULON"], converted], check=True, stdout=subprocess.DEVNULL)
        module = measure("module", dataset, converted, 7)
        read_csv = measure("read_csv", dataset, converted, 3)
        assert module["rows"] == read_csv["rows"], (module, read_csv)
        print(f"{module['tables']} tables, {module['rows']} rows, DataFrames {module['size'] / 1e6:.1f} MB")
        print(f"tabulon.Dataset.table: {module['seconds']:.3f} s (median {module['median']:.3f} s), peak {module['peak'] / module['size']:.2f} x "
              "the DataFrames")
        print(f"pandas.read_csv:       {read_csv['seconds']:.3f} s (median {read_csv['median']:.3f} s), peak {read_csv['peak'] / read_csv['size']:.2f} x "
              "the DataFrames")
        speed = read_csv['seconds'] / module['seconds']
        memory = module['peak'] / module['size']
        print(f"speed ratio (read_csv time / module time): {speed:.1f}")
        missed = [target for target, met in [("speed ratio >= 20", speed >= 20), ("module peak <= 1.5 x", memory <= 1.5)]
                  if not met]
        for target in missed:
            print(f"target missed: {target}")
        if arguments.check and missed:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
