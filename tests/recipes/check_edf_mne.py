#!/usr/bin/env python3
"""Opens the -edf files of the sample dataset with MNE-Python and checks them against the raw
inputs and the CSV tables of the same dataset: channel names, rates, start time, every value
within the error the README documents, and the annotation counts.

    python3 tests/recipes/check_edf_mne.py path/to/Tabulon

Needs MNE-Python (Debian: python3-mne)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import mne

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
binary = os.path.abspath(sys.argv[1])
SHARED_TABLES = {"minute_ventilation", "tidal_volume"}


def readme_channels():
    """The README's EDF+ channel table: input name -> (label, unit, minimum, maximum, error)."""
    text = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    section = text.split("## EDF+ export", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for match in re.finditer(r"^\| `(\w+)` \| ([^|]+) \| ([^|]*) \| (\S+) \| (\S+) \| (\S+) \|$", section, re.M):
        name, label, unit, low, high, error = match.groups()
        rows[name] = (label.strip(), unit.strip(), float(low), float(high), float(error))
    return rows


def csv_rows(path):
    with open(path, encoding="ascii") as table:
        lines = table.read().splitlines()[1:]
    return [(float(t), v) for t, v in (line.split(",")[:2] for line in lines)]


def event_count(directory):
    count = 0
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if name.endswith(".hxd"):
            count += os.path.getsize(path) // 16
        elif name.endswith(".csv"):
            with open(path, encoding="ascii") as table:
                count += sum(1 for line in table if re.match(r"^\s*-?[\d.]+\s*,\s*-?[\d.]+", line))
    return count


def check_recording(name, dataset, edf_dir, csv_dir, channels):
    source = os.path.join(dataset, name)
    raw = mne.io.read_raw_edf(os.path.join(edf_dir, name + ".edf"), preload=True, verbose="error")
    inputs = sorted(f[:-4] for f in os.listdir(source) if f.endswith(".wav"))
    assert sorted(raw.ch_names) == sorted(channels[i][0] for i in inputs), raw.ch_names

    start = int(re.search(r'"start":\s*(\d+)', open(os.path.join(source, "info.json")).read()).group(1))
    assert int(raw.info["meas_date"].timestamp()) == start // 256, raw.info["meas_date"]

    fastest = raw.info["sfreq"]
    per_record = dict(zip(raw.ch_names, raw._raw_extras[0]["n_samps"]))
    for input_name in inputs:
        label, unit, low, high, error = channels[input_name]
        table = os.path.join(csv_dir, name, input_name + ".csv")
        # minute_ventilation_cl and tidal_volume_ml write into the tables of these two.
        if input_name in SHARED_TABLES or not os.path.exists(table):
            continue
        rows = csv_rows(table)
        if len(rows) >= 2:
            assert abs(per_record[label] / 300 - 1 / (rows[1][0] - rows[0][0])) < 1e-9, input_name
        data = raw.get_data(picks=[label])[0] * (1e3 if unit == "mV" else 1)
        step = (high - low) / 65535
        for time, value in rows:
            decimals = len(value.split(".")[1]) if "." in value else 0
            tolerance = (error + 0.01) * step + 0.5 * 10 ** -decimals
            read = data[round(time * fastest)]
            assert abs(read - float(value)) <= tolerance, (input_name, time, read, value)

    descriptions = list(raw.annotations.description)
    padding = [d for d in descriptions if d.endswith(" padding")]
    assert len(padding) <= len(inputs)
    assert len(descriptions) - len(padding) == event_count(source), (len(descriptions), event_count(source))
    return len(inputs), len(descriptions)


def main():
    channels = readme_channels()
    assert len(channels) == 35, len(channels)
    work = tempfile.mkdtemp()
    try:
        dataset = os.path.join(work, "demo")
        shutil.copytree(os.path.join(root, "samples", "demo"), dataset)
        for options in (["-edf", "-output", os.path.join(work, "edf")], ["-output", os.path.join(work, "csv")]):
            subprocess.run([binary, dataset] + options, check=True, stdout=subprocess.DEVNULL)
        recordings = sorted(d for d in os.listdir(dataset) if d.startswith("record_"))
        for name in recordings:
            signals, annotations = check_recording(name, dataset, os.path.join(work, "edf"),
                                                   os.path.join(work, "csv"), channels)
            print(f"{name}.edf: {signals} signals, {annotations} annotations: ok")
    finally:
        shutil.rmtree(work)


main()
