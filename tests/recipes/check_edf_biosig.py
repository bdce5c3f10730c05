#!/usr/bin/env python3
"""Opens the -edf files of a synthesized 1-hour recording (a start 77/256 s past the second,
every event channel, two of them as event tables) with biosig's save2gdf, without options, and
checks what it reads: channels, labels, units, the sample count and values of every signal
against the raw files, the event count against the raw events plus the padding marks, and every
per-beat event of the beats file once, at its tick (biosig's TimeStamp: a file of annotations
alone has no sample rate to count positions and durations in, so biosig reads those as 0).

    python3 tests/recipes/check_edf_biosig.py path/to/Tabulon path/to/tabulon_synth

Needs biosig's command-line tools (Debian: biosig-tools)."""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import Counter
from datetime import datetime, timezone

tabulon = os.path.abspath(sys.argv[1])
synth = os.path.abspath(sys.argv[2])
# Units biosig knows: it reports any other as "?". EDF+ writes temperature as "degC", which
# this version does not list, and "g" for gravity, which it takes as grams.
KNOWN_UNITS = {"mV", "bpm", "rpm", "ml/min", "ml", "mmHg", "%", "s", "g"}
SIGNED = ("ECG", "acceleration", "activity", "temperature")


def save2gdf(*arguments):
    run = subprocess.run(["save2gdf", *arguments], capture_output=True, text=True)
    assert run.returncode == 0, (arguments, run.stderr)
    assert "exceeded" not in run.stderr and "error" not in run.stderr.lower(), run.stderr
    return run.stdout


def header_of(path):
    """save2gdf's JSON description of `path` (header and events)."""
    text = save2gdf("-JSON", path)
    return json.loads(text[text.index("{"):])


def raw_codes(path, signed):
    data = open(path, "rb").read()[44:]
    return list(struct.unpack("<%d%s" % (len(data) // 2, "h" if signed else "H"), data))


def per_beat_channels(root):
    """The event catalog's rows: channel -> (interval, per beat)."""
    text = open(os.path.join(root, "src", "catalog", "event_catalog.h"), encoding="utf-8").read()
    rows = re.findall(r'^\s*\{"(\w+)",\s*"\w+",\s*"[^"]*",\s*(true|false),\s*(true|false),', text, re.M)
    assert len(rows) == 12, rows
    return {name: (interval == "true", beat == "true") for name, interval, beat in rows}


def seconds_of(timestamp):
    """Seconds since 1970 of biosig's "YYYY-MM-DD hh:mm:ss.ffffff" (UTC)."""
    moment = datetime.strptime(timestamp, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=timezone.utc)
    return moment.timestamp()


def check_beats(path, source, catalog, start_ticks):
    """Every per-beat event of the recording's event streams once in the beats file, at its tick."""
    expected = Counter()
    for name, (interval, beat) in catalog.items():
        stream = os.path.join(source, name + ".hxd")
        if not beat:
            continue
        assert not os.path.exists(os.path.join(source, name + ".csv")), name
        data = open(stream, "rb").read()
        for ticks, value in struct.iter_unpack("<QQ", data[:len(data) // 16 * 16]):
            expected[(ticks, name if interval else "%s %d" % (name, value))] += 1
    header = header_of(path)
    assert [c["Label"].strip() for c in header["CHANNEL"]] == ["EDF Annotations"], header["CHANNEL"]
    # biosig adds each onset, which EDF+ counts from the header's second, to its start of
    # recording, which holds the sub-second part too: the onset is the difference of the two.
    origin = seconds_of(header["StartOfRecording"])
    assert round((origin % 1) * 256) == start_ticks % 256, header["StartOfRecording"]
    read = Counter()
    for event in header.get("EVENT", []):
        # Microseconds: each onset's tick (3906.25 us) is the nearest one.
        ticks = (seconds_of(event["TimeStamp"]) - origin) * 256 - start_ticks % 256
        assert abs(ticks - round(ticks)) < 0.01, (event, ticks)
        read[(round(ticks), event["Description"])] += 1
    assert read == expected, (sum(read.values()), sum(expected.values()), list((read - expected).items())[:3],
                              list((expected - read).items())[:3])
    texts = set(text for _, text in read)
    assert len(texts) <= 255, len(texts)
    print(f"{os.path.basename(path)}: {header['NumberOfRecords']} records, {sum(read.values())} events, "
          f"{len(texts)} distinct texts, every one at its tick: ok")


def raw_event_count(directory, catalog):
    """The events of a recording that go into its main file."""
    count = 0
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if catalog.get(name[:-4], (False, False))[1]:
            continue
        if name.endswith(".hxd"):
            count += os.path.getsize(path) // 16
        elif name.endswith(".csv"):
            count += sum(1 for _ in open(path, encoding="ascii")) - 1
    return count


def check_file(path, source, input_names, units, work):
    """Checks one EDF+ file; returns its events that are not padding marks."""
    header = header_of(path)
    channels = header["CHANNEL"]
    events = header.get("EVENT", [])
    records = header["NumberOfRecords"]
    companion = path.endswith("_5min.edf")
    duration = 300 if companion else 5
    # Every signal's values: save2gdf writes one ASCII file per channel, in order.
    target = os.path.join(work, "ascii")
    save2gdf("-f=ASCII", path, target)
    # biosig lists the annotation signal too, as the last channel.
    assert channels[-1]["Label"].strip() == "EDF Annotations"
    channels = channels[:-1]
    for number, channel in enumerate(channels, start=1):
        label = channel["Label"].strip()
        input_name = input_names[label]
        edf_unit = units[label]
        assert (channel["PhysicalUnit"] != "?") == (edf_unit in KNOWN_UNITS), (label, channel["PhysicalUnit"])
        assert channel["Transducer"].strip(), label
        values = [float(v) for v in open("%s.a%02d" % (target, number)).read().split()]
        assert len(values) == round(records * duration * channel["Samplingrate"]), (label, len(values))
        scale = channel["scaling"]
        codes = raw_codes(os.path.join(source, input_name + ".wav"), input_name.startswith(SIGNED))
        # One pad before the first sample of the one-hertz channels; pads repeat the nearest sample.
        lead = 1 if channel["Samplingrate"] == 1 and not companion else 0
        assert all(v == values[lead] for v in values[:lead]), label
        for k in range(0, len(codes), max(1, len(codes) // 1000)):
            assert abs((values[lead + k] - values[lead]) / scale - (codes[k] - codes[0])) < 0.5, (label, k)
        last = lead + len(codes) - 1
        assert abs((values[last] - values[lead]) / scale - (codes[-1] - codes[0])) < 0.5, label
        assert all(v == values[last] for v in values[last:]), label
    padding = sum(1 for e in events if e["Description"].endswith(" padding"))
    texts = {e["Description"] for e in events}
    assert len(texts) <= 255, len(texts)
    print(f"{os.path.basename(path)}: {len(channels)} signals, {records} records, {len(events)} events "
          f"({padding} padding marks), {len(texts)} distinct texts: ok")
    return len(events) - padding, len(channels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    input_names = {}  # EDF label -> channel, from the README's table
    units = {}  # EDF label -> unit
    for line in open(os.path.join(root, "README.md"), encoding="utf-8"):
        cells = [c.strip() for c in line.split("|")]
        if len(cells) == 10 and cells[1].startswith("`") and cells[3] in ("main", "`_5min.edf`"):
            input_names[cells[2]] = cells[1].strip("`")
            units[cells[2]] = cells[4]
    work = tempfile.mkdtemp()
    try:
        dataset = os.path.join(work, "hour")
        start_ticks = 377000000077
        subprocess.run([synth, "--out", dataset, "--duration", "3600", "--recordings", "1", "--event-tables",
                        "--start", str(start_ticks)], check=True, stdout=subprocess.DEVNULL)
        output = os.path.join(work, "edf")
        subprocess.run([tabulon, dataset, "-edf", "-output", output], check=True, stdout=subprocess.DEVNULL)
        source = os.path.join(dataset, "record_1")
        events, signals = check_file(os.path.join(output, "record_1.edf"), source, input_names, units, work)
        slow_events, slow_signals = check_file(os.path.join(output, "record_1_5min.edf"), source, input_names, units, work)
        assert slow_events == 0
        assert signals + slow_signals == 35, (signals, slow_signals)
        catalog = per_beat_channels(root)
        assert events == raw_event_count(source, catalog), (events, raw_event_count(source, catalog))
        check_beats(os.path.join(output, "record_1_beats.edf"), source, catalog, start_ticks)
    finally:
        shutil.rmtree(work)


main()
