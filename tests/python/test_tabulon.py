"""The Python module against the tool: every DataFrame, each cell formatted with its column's
printf format, must give the bytes of the CSV table that the tool writes into a fresh copy of
the dataset. Needs TABULON (the tool) and TABULON_SYNTH (the synthesizer) in the environment and
the module on the Python path."""

import hashlib
import json
import math
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import tabulon

TOOL = os.environ["TABULON"]
SYNTH = os.environ["TABULON_SYNTH"]


def newer_decoder_version():
    """A decoder version just above the tool's own ("Tabulon X.Y.Z" from --version)."""
    words = subprocess.run([TOOL, "--version"], check=True, capture_output=True, text=True).stdout.split()
    major, minor, _ = (int(number) for number in words[1].split("."))
    return f"{major}.{minor + 1}.0"

# name: synthesizer options, and an optional change to the written dataset.
DATASETS = {
    "streams": ["--duration", "20", "--recordings", "2", "--seed", "3"],
    "event_tables_hrv": ["--duration", "301", "--recordings", "2", "--seed", "5", "--event-tables"],
    "flat": ["--duration", "15", "--recordings", "0", "--seed", "7", "--event-tables"],
    "equal_starts": ["--duration", "10", "--recordings", "4", "--seed", "9"],
    "empty_and_late": ["--duration", "10", "--recordings", "2", "--seed", "11"],
}

OPTION_SETS = [[], ["-epoch"], ["-addquality"], ["-group"], ["-noheader"], ["-epoch", "-addquality", "-noheader"],
               ["-epoch", "-group"]]


def synthesize(directory, options):
    subprocess.run([SYNTH, "--out", str(directory), *options], check=True, stdout=subprocess.DEVNULL)


def set_start(info_path, start):
    text = Path(info_path).read_text()
    Path(info_path).write_text(re.sub(r'"start": *-?\d+', f'"start": {start}', text))


@pytest.fixture(scope="session")
def datasets(tmp_path_factory):
    made = {}
    for name, options in DATASETS.items():
        directory = tmp_path_factory.mktemp(name) / "data"
        synthesize(directory, options)
        if name == "equal_starts":
            # Three recordings share one start: the listing order decides among them.
            for index in (2, 3, 4):
                set_start(directory / f"record_{index}" / "info.json", 377000000000 + 256 * 100)
        if name == "empty_and_late":
            # An empty table; a merged table that only the second recording writes (no header row).
            for recording in ("record_1", "record_2"):
                (directory / recording / "QRS.hxd").write_bytes(b"")
            (directory / "record_1" / "step.hxd").unlink()
            (directory / "record_1" / "PPG.wav").write_bytes(b"RIFF")
        made[name] = directory
    return made


def snapshot(directory):
    return {str(p.relative_to(directory)): hashlib.sha256(p.read_bytes()).hexdigest() if p.is_file() else "dir"
            for p in sorted(Path(directory).rglob("*"))}


def cell(fmt, value):
    if isinstance(value, float) and math.isnan(value):
        return ("-" if math.copysign(1.0, value) < 0 else "") + "nan"
    return fmt % value


def csv_text(frame):
    formats = frame.attrs["formats"]
    lines = [",".join(frame.columns) + ",\n"] if frame.attrs["header_row"] else []
    columns = [[cell(fmt, v) for v in frame[name].tolist()] for name, fmt in zip(frame.columns, formats)]
    lines.extend(",".join(row) + "\n" for row in zip(*columns))
    return "".join(lines)


def run_tool(directory, options):
    result = subprocess.run([TOOL, str(directory), *options], capture_output=True, text=True)
    return result.returncode, result.stdout


def written_tables(before, after):
    """The .csv files the run created or changed, by directory: {"": [...], "record_1": [...]}."""
    tables = {}
    for path, digest in after.items():
        if path.endswith(".csv") and before.get(path) != digest:
            parent, _, file_name = path.rpartition("/")
            tables.setdefault(parent, []).append(file_name[:-4])
    return tables


@pytest.mark.parametrize("options", OPTION_SETS, ids=lambda o: "".join(o) or "none")
@pytest.mark.parametrize("dataset", DATASETS)
def test_every_table_equals_the_tools_csv(datasets, dataset, options, tmp_path):
    original = datasets[dataset]
    copy = tmp_path / "copy"
    shutil.copytree(original, copy)
    before = snapshot(copy)
    status, _ = run_tool(copy, options)
    assert status == 0
    after = snapshot(copy)
    tables = written_tables(before, after)
    assert tables
    # The module reads the same directory the tool listed (the listing order decides between
    # equal starts), once the tables are taken out again.
    expected = {}
    for directory, names in tables.items():
        for name in names:
            path = copy / directory / f"{name}.csv"
            expected[directory, name] = path.read_bytes().decode()
            path.unlink()
    assert snapshot(copy) == before

    ds = tabulon.Dataset(copy)
    epoch, quality, header = "-epoch" in options, "-addquality" in options, "-noheader" not in options
    recordings = {r.name for r in ds.recordings}
    for (directory, name), text in expected.items():
        recording = directory or None
        assert recording is None or recording in recordings
        frame = ds.table(name, recording=recording, epoch=epoch, quality=quality, header=header)
        assert csv_text(frame) == text, f"{directory}/{name}"
        for column, fmt in zip(frame.columns, frame.attrs["formats"]):
            assert str(frame[column].dtype) == ("int64" if fmt == "%d" else "float64")
    if not options:
        assert ds.channels == sorted(tables[""])
    assert snapshot(copy) == before  # the module wrote nothing


def test_recordings_in_conversion_order(datasets):
    ds = tabulon.Dataset(datasets["equal_starts"])
    names = [r.name for r in ds.recordings]
    assert names[0] == "record_1" and sorted(names) == ["record_1", "record_2", "record_3", "record_4"]
    assert [r.start for r in ds.recordings] == [377000000000] + [377000025600] * 3
    assert ds.recordings[0].path.endswith("/record_1")
    # The listing order among equal starts is the one the tool's merged tables show.
    listing = [entry for entry in os.listdir(datasets["equal_starts"]) if entry.startswith("record_")]
    assert names[1:] == [n for n in listing if n != "record_1"]


def test_absent_tables_raise_key_error(datasets):
    ds = tabulon.Dataset(datasets["streams"])
    for name, options in [("no_such_table", {}), ("heart_rate_quality", {"quality": True}),
                          ("QRS_epoch", {"epoch": True}), ("ECG_I", {"recording": "record_9"})]:
        with pytest.raises(KeyError):
            ds.table(name, **options)


def mutate_remove(relative):
    return lambda directory: (directory / relative).unlink()


def mutate_info(relative, start=None, version=None):
    def change(directory):
        path = directory / relative
        text = path.read_text()
        if start is not None:
            text = re.sub(r'"start": *-?\d+', f'"start": {start}', text)
        if version is not None:
            text = re.sub(r'"decoder_version": *"[^"]*"', f'"decoder_version": "{version}"', text)
        path.write_text(text)
    return change


# (case, change to a fresh dataset, tool options, table() call or None for Dataset() itself)
REFUSALS = [
    ("newer decoder", mutate_info("info.json", version=newer_decoder_version()), [], None),
    ("no dataset info file", mutate_remove("info.json"), [], None),
    ("start out of range", mutate_info("info.json", start=1), [], None),
    ("recording without start", mutate_info("record_2/info.json", start="x"), [], None),
    ("quality file missing", mutate_remove("record_2/heart_rate_quality.wav"), ["-addquality"],
     ("heart_rate", {"quality": True})),
    ("grouped channels differ", mutate_remove("record_2/cadence.wav"), ["-group"], ("outputData", {})),
]


@pytest.mark.parametrize("case, change, options, call", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_carry_the_tools_message(datasets, tmp_path, case, change, options, call):
    source = tmp_path / "source"
    shutil.copytree(datasets["streams"], source)
    change(source)
    copy = tmp_path / "copy"
    shutil.copytree(source, copy)
    status, stdout = run_tool(copy, options)
    assert status == 1
    message = re.sub(r"\d+ file converted\n$", "", stdout).rstrip("\n").replace(str(copy), str(source))
    # A conversion that goes on after the refusal prints the message among others: take its line.
    if call is not None and "\n" in message:
        message = next(line for line in message.split("\n") if "Abort" in line)
    with pytest.raises(tabulon.Error) as raised:
        if call is None:
            tabulon.Dataset(source)
        else:
            name, arguments = call
            tabulon.Dataset(source).table(name, **arguments)
    assert str(raised.value) == message


def test_missing_directory_is_refused(tmp_path):
    missing = tmp_path / "missing"
    _, stdout = run_tool(missing, [])
    with pytest.raises(tabulon.Error) as raised:
        tabulon.Dataset(missing)
    assert str(raised.value) == stdout.rstrip("\n")


def test_group_and_quality_together_are_refused(datasets):
    with pytest.raises(tabulon.Error, match="Cannot have simultanously options -addquality and -group. Aborted"):
        tabulon.Dataset(datasets["streams"]).table("outputData", quality=True)
