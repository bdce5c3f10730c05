#!/usr/bin/env python3
"""The analyst's forms of the Python module against the plain ones, as ratios of the fastest of
several runs, the two ways alternating:

1. every table of a dataset of 2 x 2 h with names="short", time="datetime" against the default
   form (target: at most 1.1);
2. Dataset.to_mne() of a 24-hour recording's three ECG leads against table() of the same three
   (target: at most 1.5), and against mne.io.read_raw_edf(..., preload=True) of the tool's own
   EDF+ file of them (reported): the samples alone (events=[]; the EDF+ file of -channels holds
   no events); then with every event channel as annotations (reported: MNE's own Annotations
   take some microseconds an event, and a day has some 630,000).

Prints one line per measure, and with --summary FILE writes "key value" lines for the benchmark
script. Needs TABULON and TABULON_SYNTH in the environment, the module on the Python path and
MNE (Debian: python3-mne).
   python3 bench/python_analyst.py [--duration SECONDS] [--day SECONDS] [--runs N] [--summary FILE]"""

import argparse
import glob
import gc
import os
import subprocess
import tempfile
import time

import tabulon

ECG = ["ECG_I", "ECG_II", "ECG_III"]


def fastest_pair(first, second, runs):
    """The fastest of `runs` runs of each, alternating (after one warm-up of each)."""
    first()
    second()
    best = [float("inf"), float("inf")]
    for _ in range(runs):
        for k, run in enumerate((first, second)):
            gc.collect()
            start = time.perf_counter()
            run()
            best[k] = min(best[k], time.perf_counter() - start)
    return best


def all_tables(path, **keywords):
    dataset = tabulon.Dataset(path)
    for name in dataset.channels:
        dataset.table(name, **keywords)


def three_tables(path):
    dataset = tabulon.Dataset(path)
    for name in ECG:
        dataset.table(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--duration", type=int, default=7200, help="seconds of each of the 2 recordings")
    parser.add_argument("--day", type=int, default=86400, help="seconds of the one recording given to MNE")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--summary", help="a file for the ratios, as 'key value' lines")
    arguments = parser.parse_args()
    import mne

    summary = {}
    with tempfile.TemporaryDirectory() as scratch:
        tables = os.path.join(scratch, "tables")
        day = os.path.join(scratch, "day")
        subprocess.run([os.environ["TABULON_SYNTH"], "--out", tables, "--duration", str(arguments.duration),
                        "--recordings", "2", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([os.environ["TABULON_SYNTH"], "--out", day, "--duration", str(arguments.day),
                        "--recordings", "1", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)

        plain, analyst = fastest_pair(lambda: all_tables(tables),
                                      lambda: all_tables(tables, names="short", time="datetime"), arguments.runs)
        summary["short_datetime_ratio"] = analyst / plain
        print(f"every table of 2 x {arguments.duration} s: default {plain:.3f} s, names=\"short\", "
              f"time=\"datetime\" {analyst:.3f} s: {analyst / plain:.2f} x")

        dataset = tabulon.Dataset(day)
        tabled, raw = fastest_pair(lambda: three_tables(day), lambda: dataset.to_mne(channels=ECG, events=[]),
                                   arguments.runs)
        summary["to_mne_ratio"] = raw / tabled
        print(f"{arguments.day} s recording, its three ECG leads: table() {tabled:.3f} s, to_mne(events=[]) "
              f"{raw:.3f} s: {raw / tabled:.2f} x")

        edf_dir = os.path.join(scratch, "edf")
        done = subprocess.run([os.environ["TABULON"], day, "-channels", ",".join(ECG), "-edf", "-output", edf_dir],
                              stdout=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise SystemExit(f"Tabulon -edf failed: {done.stdout}")
        edf = sorted(glob.glob(os.path.join(edf_dir, "**", "*.edf"), recursive=True))[0]
        read, raw = fastest_pair(lambda: mne.io.read_raw_edf(edf, preload=True, verbose=False),
                                 lambda: dataset.to_mne(channels=ECG, events=[]), arguments.runs)
        summary["to_mne_edf_ratio"] = raw / read
        print(f"  mne.io.read_raw_edf(preload=True) of the tool's EDF+ of them {read:.3f} s: to_mne(events=[]) "
              f"{raw / read:.2f} x its time")
        start = time.perf_counter()
        annotated = dataset.to_mne(channels=ECG)
        seconds = time.perf_counter() - start
        summary["to_mne_events_seconds"] = seconds
        print(f"  to_mne() with every event channel: {seconds:.2f} s for {len(annotated.annotations)} annotations")
    if arguments.summary:
        with open(arguments.summary, "w") as out:
            out.writelines(f"{key} {value:.3f}\n" for key, value in summary.items())


if __name__ == "__main__":
    main()
