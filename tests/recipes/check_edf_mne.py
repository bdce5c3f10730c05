#!/usr/bin/env python3
"""Opens the -edf files of the sample dataset with MNE-Python (each recording's main file, its
five-minute companion and its beats file) and checks them against the raw inputs and the CSV
tables of the same dataset: channel names and files, units, rates, start times, every value within
the error the README documents, pads that repeat the nearest value, the annotation counts, and
every per-beat event read once from the beats file (mne.read_annotations), exact to the tick, and
joined to the main file's annotations as the README shows.

    python3 tests/recipes/check_edf_mne.py path/to/Tabulon

Needs MNE-Python (Debian: python3-mne)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import Counter

import mne

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
binary = os.path.abspath(sys.argv[1])
SHARED_TABLES = {"minute_ventilation", "tidal_volume"}


def readme_channels():
    """The README's EDF+ channel table: input name -> (label, file, unit, minimum, maximum, error)."""
    text = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    section = text.split("## EDF+ export", 1)[1].split("\n## ", 1)[0]
    rows = {}
    pattern = r"^\| `(\w+)` \| ([^|]+) \| ([^|]+) \| ([^|]*) \| ([^|]+) \| (\S+) \| (\S+) \| (\S+) \|$"
    for match in re.finditer(pattern, section, re.M):
        name, label, file, unit, _, low, high, error = match.groups()
        suffix = "_5min" if "5min" in file else ""
        rows[name] = (label.strip(), suffix, unit.strip(), float(low), float(high), float(error))
    return rows


def csv_rows(path):
    with open(path, encoding="ascii") as table:
        lines = table.read().splitlines()[1:]
    return [(float(t), v) for t, v in (line.split(",")[:2] for line in lines)]


def per_beat_channels():
    """The event catalog's rows: channel -> (interval, per beat)."""
    text = open(os.path.join(root, "src", "catalog", "event_catalog.h"), encoding="utf-8").read()
    rows = re.findall(r'^\s*\{"(\w+)",\s*"\w+",\s*"[^"]*",\s*(true|false),\s*(true|false),', text, re.M)
    assert len(rows) == 12, rows
    return {name: (interval == "true", beat == "true") for name, interval, beat in rows}


def beat_events(directory, catalog):
    """The per-beat events of a recording's event streams: (ticks, description, duration ticks)."""
    events = Counter()
    for name, (interval, beat) in catalog.items():
        path = os.path.join(directory, name + ".hxd")
        if not beat or not os.path.exists(path):
            continue
        data = open(path, "rb").read()
        for ticks, value in struct.iter_unpack("<QQ", data[:len(data) // 16 * 16]):
            events[(ticks, name, value) if interval else (ticks, "%s %d" % (name, value), 0)] += 1
    return events


def check_beats(name, source, edf_dir, catalog):
    """Reads the beats file of recording `name` with mne.read_annotations and joins it to the main
    file's annotations; returns the count of its annotations."""
    path = os.path.join(edf_dir, name + "_beats.edf")
    expected = beat_events(source, catalog)
    assert os.path.exists(path) == bool(expected), path
    if not expected:
        return 0
    beats = mne.read_annotations(path)
    read = Counter()
    for onset, duration, description in zip(beats.onset, beats.duration, beats.description):
        ticks, duration_ticks = onset * 256, duration * 256
        assert ticks == round(ticks) and duration_ticks == round(duration_ticks), (onset, duration)
        read[(round(ticks), description, round(duration_ticks))] += 1
    assert read == expected, (sum(read.values()), sum(expected.values()))
    # The README's lines: the beats joined to the signals' annotations.
    raw = mne.io.read_raw_edf(os.path.join(edf_dir, name + ".edf"), preload=False, verbose="error")
    own = len(raw.annotations)
    beats = mne.Annotations(beats.onset, beats.duration, beats.description, orig_time=raw.annotations.orig_time)
    raw.set_annotations(raw.annotations + beats)
    assert len(raw.annotations) == own + len(beats), (len(raw.annotations), own, len(beats))
    # Joined, MNE keeps onsets to the microsecond: still each one's tick, far below half a tick.
    joined = Counter()
    for onset, duration, description in zip(raw.annotations.onset, raw.annotations.duration,
                                             raw.annotations.description):
        if catalog.get(description.split(" ")[0], (False, False))[1]:
            assert abs(onset * 256 - round(onset * 256)) < 0.001, onset
            joined[(round(onset * 256), description, round(duration * 256))] += 1
    assert joined == expected, (sum(joined.values()), sum(expected.values()))
    return len(beats)


def event_count(directory, catalog):
    """The events of a recording that go into its main file."""
    count = 0
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if catalog.get(name[:-4], (False, False))[1]:
            continue
        if name.endswith(".hxd"):
            count += os.path.getsize(path) // 16
        elif name.endswith(".csv"):
            with open(path, encoding="ascii") as table:
                count += sum(1 for line in table if re.match(r"^\s*-?[\d.]+\s*,\s*-?[\d.]+", line))
    return count


def check_file(name, suffix, source, csv_dir, edf_dir, channels, inputs, start):
    """Checks one EDF+ file of recording `name`; returns its signals and annotation texts."""
    path = os.path.join(edf_dir, name + suffix + ".edf")
    raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
    mine = [i for i in inputs if channels[i][1] == suffix]
    assert sorted(raw.ch_names) == sorted(channels[i][0] for i in mine), raw.ch_names
    # The five-minute file starts at its first sample, 300 s after the recording.
    offset = 300 if suffix else 0
    assert int(raw.info["meas_date"].timestamp()) == (start + offset * 256) // 256, raw.info["meas_date"]
    record = 300 if suffix else 5
    fastest = raw.info["sfreq"]
    per_record = dict(zip(raw.ch_names, raw._raw_extras[0]["n_samps"]))
    units = dict(zip(raw.ch_names, raw._raw_extras[0]["units"]))
    for input_name in mine:
        label, _, unit, low, high, error = channels[input_name]
        assert unit != "na"
        table = os.path.join(csv_dir, name, input_name + ".csv")
        # minute_ventilation_cl and tidal_volume_ml write into the tables of these two.
        if input_name in SHARED_TABLES or not os.path.exists(table):
            continue
        rows = csv_rows(table)
        if len(rows) >= 2:
            assert abs(per_record[label] / record - 1 / (rows[1][0] - rows[0][0])) < 1e-9, input_name
        data = raw.get_data(picks=[label])[0] * (1e3 if unit == "mV" else 1)
        step = (high - low) / 65535
        for time, value in rows:
            decimals = len(value.split(".")[1]) if "." in value else 0
            tolerance = (error + 0.01) * step + 0.5 * 10 ** -decimals
            read = data[round((time - offset) * fastest)]
            assert abs(read - float(value)) <= tolerance, (input_name, time, read, value)
        # Pads repeat the nearest sample: nothing before the first value or after the last is new.
        # A slower channel's stored samples are every (rate ratio)-th point.
        ratio = round(fastest * record / per_record[label])
        first = round((rows[0][0] - offset) * fastest)
        last = round((rows[-1][0] - offset) * fastest)
        # (MNE stretches them by interpolation, which leaves rounding noise far below a step.)
        assert all(abs(v - data[first]) < step / 100 for v in data[first % ratio:first:ratio]), input_name
        assert all(abs(v - data[last]) < step / 100 for v in data[last::ratio]), input_name
    return len(mine), list(raw.annotations.description)


def check_recording(name, dataset, edf_dir, csv_dir, channels, catalog):
    source = os.path.join(dataset, name)
    inputs = sorted(f[:-4] for f in os.listdir(source) if f.endswith(".wav") and os.path.getsize(os.path.join(source, f)) > 44)
    start = int(re.search(r'"start":\s*(\d+)', open(os.path.join(source, "info.json")).read()).group(1))
    signals, descriptions = check_file(name, "", source, csv_dir, edf_dir, channels, inputs, start)
    slow_path = os.path.join(edf_dir, name + "_5min.edf")
    assert os.path.exists(slow_path) == any(channels[i][1] for i in inputs)
    if os.path.exists(slow_path):
        more, slow_descriptions = check_file(name, "_5min", source, csv_dir, edf_dir, channels, inputs, start)
        signals += more
        assert all(d.endswith(" padding") for d in slow_descriptions)
        descriptions += slow_descriptions
    padding = [d for d in descriptions if d.endswith(" padding")]
    assert len(padding) <= 2 * len(inputs)
    assert len(descriptions) - len(padding) == event_count(source, catalog), (len(descriptions), event_count(source, catalog))
    assert len(set(descriptions)) <= 255
    return signals, len(descriptions), check_beats(name, source, edf_dir, catalog)


def main():
    channels = readme_channels()
    assert len(channels) == 35, len(channels)
    catalog = per_beat_channels()
    work = tempfile.mkdtemp()
    try:
        dataset = os.path.join(work, "demo")
        shutil.copytree(os.path.join(root, "samples", "demo"), dataset)
        for options in (["-edf", "-output", os.path.join(work, "edf")], ["-output", os.path.join(work, "csv")]):
            subprocess.run([binary, dataset] + options, check=True, stdout=subprocess.DEVNULL)
        recordings = sorted(d for d in os.listdir(dataset) if d.startswith("record_"))
        for name in recordings:
            signals, annotations, beats = check_recording(name, dataset, os.path.join(work, "edf"),
                                                          os.path.join(work, "csv"), channels, catalog)
            print(f"{name}.edf: {signals} signals, {annotations} annotations; {name}_beats.edf: {beats} "
                  f"annotations: ok")
    finally:
        shutil.rmtree(work)


main()
