"""The analyst's forms of a table: short column names with units and datatypes in attrs, exact
datetime times, window bounds in every form of time, and the starts as timestamps."""

import datetime
from decimal import ROUND_HALF_UP, Decimal

import numpy as np
import pandas as pd
import pytest

import tabulon
from test_tabulon import run_tool, set_start, synthesize

UTC = datetime.timezone.utc
START = datetime.datetime(2016, 8, 31, 15, 10, 50, tzinfo=UTC)  # the synthesizer's default
TICK_NS = 3_906_250

# An event table's times as text: not all of them doubles, some beyond the nanosecond.
# 1.0000000015 is read as a double just below 1.0000000015 s: its nanosecond is the text's, not the double's.
EVENT_TIMES = ["0.1", "1.0000000004", "1.0000000015", "2.123456789", "3.9999999996", "7.30078125", "12.0000000015",
               "25e-1", ".75", "5.", "0x1.8p1"]


@pytest.fixture(scope="module")
def dataset(tmp_path_factory):
    directory = tmp_path_factory.mktemp("analyst") / "data"
    synthesize(directory, ["--duration", "20", "--recordings", "2", "--gap", "3", "--seed", "8", "--event-tables"])
    # A second recording whose start is no whole microsecond: 1 tick past a second.
    info = directory / "record_2" / "info.json"
    set_start(info, int(info.read_text().split('"start":')[1].split(",")[0]) + 1)
    table = directory / "record_1" / "sleep_position.csv"
    header = table.read_text().splitlines()[0]
    table.write_text(header + "\n" + "".join(f"{t},{k}\n" for k, t in enumerate(EVENT_TIMES)))
    return directory


# (table, keywords, short names): a sampled table with quality, an event stream, an event table,
# the grouped table (its first columns).
SHAPES = [
    ("ECG_I", {}, ["time", "ECG_I"]),
    ("heart_rate", {"quality": True}, ["time", "heart_rate", "heart_rate_quality"]),
    ("minute_ventilation", {"recording": "record_1"}, ["time", "minute_ventilation_cl"]),  # the header cell's name
    ("RR_interval", {}, ["time", "RR_interval"]),
    ("sleep_position_epoch", {"epoch": True, "recording": "record_1"}, ["time", "sleep_position"]),
    ("outputData", {}, ["time", "heart_rate", "heart_rate_quality", "breathing_rate"]),
]


@pytest.mark.parametrize("name, keywords, short", SHAPES, ids=[s[0] for s in SHAPES])
def test_short_names_units_and_datatypes(dataset, name, keywords, short):
    ds = tabulon.Dataset(dataset)
    long = ds.table(name, **keywords)
    brief = ds.table(name, names="short", **keywords)
    assert list(brief.columns[:len(short)]) == short
    assert brief.set_axis(long.columns, axis=1).equals(long)  # the same cells, renamed
    for frame in (long, brief):
        assert list(frame.attrs["units"]) == list(frame.columns) == list(frame.attrs["datatypes"])
        assert frame.attrs["units"][frame.columns[0]] == "s" and frame.attrs["datatypes"][frame.columns[0]] is None
    # Each header cell is "<name> [<unit>] (/api/datatype/<datatype>/)".
    for cell, label in zip(long.columns[1:], brief.columns[1:]):
        unit, datatype = brief.attrs["units"][label], brief.attrs["datatypes"][label]
        assert cell == f"{label} [{unit}] (/api/datatype/{datatype}/)"
        assert long.attrs["units"][cell] == unit and long.attrs["datatypes"][cell] == datatype
    assert ds.columns(name, names="short", **keywords) == [(c, str(t)) for c, t in brief.dtypes.items()]


def test_unknown_forms_are_refused(dataset):
    ds = tabulon.Dataset(dataset)
    with pytest.raises(ValueError, match="names"):
        ds.table("ECG_I", names="long")
    with pytest.raises(ValueError, match="time"):
        ds.columns("ECG_I", time="epoch")


def ticks_since_1970(frame):
    """The rows' ticks from an -epoch table's seconds (a tick is far wider than their rounding)."""
    return np.rint(frame.iloc[:, 0].to_numpy() * 256).astype(np.int64)


# (table, keywords): sampled tables (256 Hz; 1 Hz one second in) merged over both recordings and
# of the recording with the odd start, event streams, the grouped table, a window.
EXACT = [
    ("ECG_I", {}),
    ("heart_rate", {"recording": "record_2", "quality": True}),
    ("QRS", {}),
    ("RR_interval", {"recording": "record_2", "header": False}),
    ("outputData", {}),
    ("ECG_II", {"start": 10.5, "stop": 30}),
]


@pytest.mark.parametrize("name, keywords", EXACT, ids=[f"{n}-{'-'.join(k)}" for n, k in EXACT])
def test_datetimes_are_the_ticks_exactly(dataset, name, keywords):
    ds = tabulon.Dataset(dataset)
    seconds = ds.table(name, epoch=True, **keywords)
    for epoch in (False, True):
        frame = ds.table(name, epoch=epoch, time="datetime", **keywords)
        assert str(frame.dtypes.iloc[0]) == "datetime64[ns, UTC]"
        assert frame.attrs["units"][frame.columns[0]] is None and frame.attrs["formats"][0] is None
        np.testing.assert_array_equal(frame.iloc[:, 0].array.asi8, ticks_since_1970(seconds) * TICK_NS)
        assert frame.iloc[:, 1:].equals(seconds.iloc[:, 1:])
    assert seconds.columns.equals(frame.columns)
    assert ds.columns(name, time="datetime", **keywords)[0][1] == "datetime64[ns, UTC]"


def test_event_table_times_are_the_texts_nearest_nanosecond(dataset):
    ds = tabulon.Dataset(dataset)
    frame = ds.table("sleep_position_epoch", recording="record_1", epoch=True, time="datetime", names="short")
    start_ns = ds.recordings[0].start * TICK_NS
    exact = [Decimal(float.fromhex(t)) if t.startswith("0x") else Decimal(t) for t in EVENT_TIMES]
    expected = [start_ns + int((t * 10**9).quantize(Decimal(1), rounding=ROUND_HALF_UP)) for t in exact]
    assert frame["time"].array.asi8.tolist() == expected


def test_starts_as_timestamps(dataset):
    ds = tabulon.Dataset(dataset)
    assert ds.start_time == pd.Timestamp(START) and ds.start == 377000000000
    second = ds.recordings[1]
    assert second.start_time.value == second.start * TICK_NS
    assert second.start_time.nanosecond == 250 and str(second.start_time.tz) == "UTC"  # 1 tick: 3,906,250 ns


AT = START + datetime.timedelta(seconds=10.5)


# Every form of one instant, 10.5 s after the dataset start.
@pytest.mark.parametrize("bound", [
    10.5,
    np.float32(10.5),
    AT,
    AT.astimezone(datetime.timezone(datetime.timedelta(hours=-7, minutes=-30))),
    pd.Timestamp(AT),
    pd.Timestamp(AT).tz_convert("Asia/Tokyo"),
    np.datetime64("2016-08-31T15:11:00.5"),
    np.datetime64("2016-08-31T15:11:00.500000000", "ns"),
    "2016-08-31T15:11:00.5Z",
    "2016-08-31 17:11:00.500+02:00",  # any form the command line's parser takes
], ids=lambda b: type(b).__name__)
def test_every_form_of_a_time_is_the_same_bound(dataset, bound):
    ds = tabulon.Dataset(dataset)
    expected = ds.table("ECG_I", start=10.5, stop=12)
    assert ds.table("ECG_I", start=bound, stop=12).equals(expected)
    assert ds.table("ECG_I", start=2, stop=bound).equals(ds.table("ECG_I", start=2, stop=10.5))


def test_nanoseconds_of_a_bound_count(dataset):
    # 1 ns after a sample's time: that sample is left out (a bound cut to microseconds keeps it).
    ds = tabulon.Dataset(dataset)
    after = START + datetime.timedelta(seconds=1)
    kept = ds.table("ECG_I", start=after, stop=2)
    for bound in (pd.Timestamp(after) + pd.Timedelta(1, "ns"), np.datetime64("2016-08-31T15:10:51.000000001")):
        assert ds.table("ECG_I", start=bound, stop=2).equals(kept.iloc[1:].reset_index(drop=True))


# (bound, the command line's -from for it): refused with the tool's own message.
REFUSED = [
    (float("nan"), "nan"),
    (np.float64("nan"), "nan"),
    (datetime.datetime(2016, 8, 31, 15, 11), "2016-08-31T15:11:00"),
    (pd.Timestamp("2016-08-31T15:11:00.25"), "2016-08-31T15:11:00.250000"),
    ("2016-08-31T15:11:00", "2016-08-31T15:11:00"),
    ("2016-02-30T00:00:00Z", "2016-02-30T00:00:00Z"),
    (np.datetime64("NaT"), "NaT"),
]


@pytest.mark.parametrize("bound, text", REFUSED, ids=[t for _, t in REFUSED])
def test_bounds_refused_with_the_tools_message(dataset, tmp_path, bound, text):
    status, message = run_tool(dataset, ["-from", text, "-output", str(tmp_path / "out")])
    assert status == 1 and message.endswith(". Aborted\n")
    ds = tabulon.Dataset(dataset)
    for keyword in ("start", "stop"):
        with pytest.raises(tabulon.Error) as raised:
            ds.table("ECG_I", **{keyword: bound})
        assert str(raised.value) + "\n" == message


def test_an_event_time_beyond_datetime64_is_nat(tmp_path):
    # A stream record 2^62 ticks on (some 570 million years): the seconds say so, the datetime cannot.
    synthesize(tmp_path / "data", ["--duration", "5", "--recordings", "0", "--seed", "2"])
    stream = tmp_path / "data" / "QRS.hxd"
    stream.write_bytes(stream.read_bytes() + (2**62).to_bytes(8, "little") + (1).to_bytes(8, "little"))
    ds = tabulon.Dataset(tmp_path / "data")
    seconds = ds.table("QRS", epoch=True)
    times = ds.table("QRS", time="datetime").iloc[:, 0]
    assert seconds.iloc[-1, 0] > 1e16 and pd.isna(times.iloc[-1])
    np.testing.assert_array_equal(times.array.asi8[:-1], ticks_since_1970(seconds)[:-1] * TICK_NS)
