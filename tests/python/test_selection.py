"""table(name, start=, stop=) against the tool's -from/-to: the same rows, each cell formatted
with its column's printf format giving the bytes of the tool's cut table; channel_names are the
names -channels accepts."""

import datetime
import os
import shutil
import subprocess

import pytest

import tabulon
from test_tabulon import TOOL, csv_text, run_tool, synthesize

START = datetime.datetime(2016, 8, 31, 15, 10, 50, tzinfo=datetime.timezone.utc)  # the synthesizer's default


@pytest.fixture(scope="module")
def dataset(tmp_path_factory):
    directory = tmp_path_factory.mktemp("selection") / "data"
    synthesize(directory, ["--duration", "30", "--recordings", "2", "--gap", "5", "--seed", "4", "--event-tables"])
    return directory


# (tool options, table() keywords): windows inside a recording, across both, outside every row.
WINDOWS = [
    (["-from", "10.5", "-to", "20.25"], {"start": 10.5, "stop": 20.25}),
    (["-from", "25", "-to", "40"], {"start": 25, "stop": 40.0}),
    (["-from", "2016-08-31T15:11:00.5Z"], {"start": START + datetime.timedelta(seconds=10.5)}),
    (["-to", "2016-08-31T15:11:10Z", "-epoch"],
     {"stop": datetime.datetime(2016, 8, 31, 15, 11, 10, tzinfo=datetime.timezone.utc), "epoch": True}),
    (["-from", "500"], {"start": 500}),
    (["-from", "12", "-to", "30", "-addquality", "-noheader"], {"start": 12, "stop": 30, "quality": True,
                                                                "header": False}),
    (["-from", "29", "-to", "37", "-group"], {"start": 29, "stop": 37}),
]


@pytest.mark.parametrize("options, keywords", WINDOWS, ids=lambda v: " ".join(v) if isinstance(v, list) else "")
def test_window_equals_the_tools_cut_tables(dataset, tmp_path, options, keywords):
    copy = tmp_path / "copy"
    shutil.copytree(dataset, copy)
    before = {p for p in copy.rglob("*.csv")}
    status, _ = run_tool(copy, options)
    assert status == 0
    written = sorted(p for p in copy.rglob("*.csv") if p not in before)
    assert written
    ds = tabulon.Dataset(dataset)
    for path in written:
        recording = None if path.parent == copy else path.parent.name
        frame = ds.table(path.stem, recording=recording, **keywords)
        assert csv_text(frame) == path.read_text(), str(path.relative_to(copy))


def test_columns_take_the_same_keywords(dataset):
    # tabulon.dask plans a cohort's table with columns(name, **keywords), then reads table(name, **keywords).
    ds = tabulon.Dataset(dataset)
    assert ds.columns("ECG_I", start=10, stop=20) == ds.columns("ECG_I")


def test_bounds_refused_as_the_tool_refuses_them(dataset):
    ds = tabulon.Dataset(dataset)
    with pytest.raises(tabulon.Error, match=r"^Invalid time 5\. Aborted$"):
        ds.table("ECG_I", start=10, stop=5)
    for wrong in ("10", True, [10]):
        with pytest.raises(TypeError):
            ds.table("ECG_I", start=wrong)
    numpy = pytest.importorskip("numpy")
    assert ds.table("ECG_I", start=numpy.int64(10), stop=numpy.float32(11)).equals(ds.table("ECG_I", start=10, stop=11))


def test_channel_names_are_what_channels_accepts(dataset, tmp_path):
    ds = tabulon.Dataset(dataset)
    assert set(ds.channels) <= set(tabulon.channel_names)
    assert len(set(tabulon.channel_names)) == len(tabulon.channel_names)
    assert {"ECG_I", "minute_ventilation", "QRS", "device_position"} <= set(tabulon.channel_names)
    out = tmp_path / "out"
    status, stdout = run_tool(dataset, ["-channels", ",".join(tabulon.channel_names), "-output", str(out)])
    assert status == 0, stdout
    status, stdout = run_tool(dataset, ["-channels", "not_a_channel"])
    assert (status, stdout) == (1, "Unknown channel not_a_channel. Aborted\n")
