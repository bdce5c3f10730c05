"""Dataset.to_mne against the tables it is made of, and against MNE's own analysis: the beats that
mne.preprocessing.find_ecg_events finds in ECG_I are the synthesized QRS events."""

import datetime
import subprocess
import sys

import numpy as np
import pytest

import tabulon
from test_tabulon import synthesize

mne = pytest.importorskip("mne")

TICK_NS = 3_906_250


@pytest.fixture(scope="module")
def datasets(tmp_path_factory):
    root = tmp_path_factory.mktemp("mne")
    synthesize(root / "one", ["--duration", "180", "--recordings", "1", "--seed", "12"])
    synthesize(root / "two", ["--duration", "30", "--recordings", "2", "--gap", "4", "--seed", "13", "--event-tables"])
    table = root / "two" / "record_2" / "sleep_position.csv"
    table.write_text(table.read_text().splitlines()[0] + "\n6.5,1\n7.25,2\n11.001,3\n20,4\n")
    return root


def test_find_ecg_events_finds_the_qrs_beats(datasets):
    ds = tabulon.Dataset(datasets / "one")
    raw = ds.to_mne(channels=["ECG_I"], events=[])
    beats, _, _ = mne.preprocessing.find_ecg_events(raw, ch_name="ECG_I", verbose=False)
    found = beats[:, 0] / raw.info["sfreq"]
    qrs = ds.table("QRS", recording=ds.recordings[0].name).iloc[:, 0].to_numpy()
    near = np.abs(qrs[:, None] - found[None, :]).min(axis=1) <= 0.050
    assert len(qrs) > 150 and near.mean() >= 0.95


def test_samples_types_units_date_and_annotations(datasets):
    ds = tabulon.Dataset(datasets / "two")
    recording = ds.recordings[1]
    # From 1 tick past a second, 2 seconds later: meas_date is 3,906.25 us past it, rounded.
    window = {"recording": recording.name, "start": 40.00390625, "stop": 50}
    channels = ["ECG_II", "ECG_III", "acceleration_X", "heart_rate", "respiration_abdominal", "temperature_celcius"]
    raw = ds.to_mne(channels=channels, events=["QRS", "RR_interval", "sleep_position"], **window)

    assert raw.ch_names == channels and raw.info["sfreq"] == 256
    assert raw.get_channel_types() == ["ecg", "ecg", "misc", "misc", "resp", "temperature"]
    ecg = ds.table("ECG_II", names="short", time="datetime", **window)
    first_ns = ecg["time"].array.asi8[0]
    assert raw.info["meas_date"] == datetime.datetime(2016, 8, 31, 15, 11, 30, 3906, tzinfo=datetime.timezone.utc)
    assert raw.n_times == len(ecg)
    data = raw.get_data()
    np.testing.assert_array_equal(data[0], ecg["ECG_II"].to_numpy() * 1e-3)  # volts
    np.testing.assert_array_equal(data[1], ds.table("ECG_III", **window).iloc[:, 1].to_numpy() * 1e-3)
    # A slower channel: fast sample J of the recording holds slow sample J // ratio.
    index = ecg["time"].array.asi8 // TICK_NS - recording.start  # 1 tick a sample
    for row, name, ratio, first in ((2, "acceleration_X", 4, 0), (3, "heart_rate", 256, 256)):
        slow = ds.table(name, recording=recording.name, names="short", time="datetime")
        slow_index = (slow["time"].array.asi8 // TICK_NS - recording.start - first) // ratio
        held = slow.iloc[:, 1].to_numpy()[np.searchsorted(slow_index, index // ratio)]
        np.testing.assert_array_equal(data[row], held)

    # Each event of the window once: an interval with its value as duration, others "<channel> <value>".
    annotations = raw.annotations
    assert len(annotations) == sum(len(ds.table(n, epoch=True, **window))
                                   for n in ("QRS", "RR_interval", "sleep_position_epoch"))
    for name, interval in (("QRS", False), ("RR_interval", True), ("sleep_position_epoch", False)):
        table = ds.table(name, epoch=True, names="short", time="datetime", **window)
        base = name.removesuffix("_epoch")
        values = table[base].to_numpy()
        mine = np.char.startswith(annotations.description.astype(str), base)
        assert mine.sum() == len(table) > 0
        # MNE keeps times to the microsecond.
        np.testing.assert_allclose(annotations.onset[mine], (table["time"].array.asi8 - first_ns) / 1e9, atol=1e-6)
        # MNE cuts an annotation at the end of the data.
        end = raw.n_times / raw.info["sfreq"]
        expected = np.minimum(values, end - annotations.onset[mine]) if interval else 0
        np.testing.assert_allclose(annotations.duration[mine], expected, rtol=0, atol=1e-6)
        assert list(annotations.description[mine]) == ([base] * len(values) if interval else
                                                       [f"{base} {v:.0f}" for v in values])


def test_defaults_the_recording_and_the_highest_rate(datasets):
    raw = tabulon.Dataset(datasets / "one").to_mne(stop=5)
    assert raw.ch_names == ["ECG_I", "ECG_II", "ECG_III"] and raw.n_times == 5 * 256
    assert {d.split()[0] for d in raw.annotations.description} >= {"QRS", "RR_interval", "step"}


@pytest.mark.parametrize("keywords, error", [
    ({}, ValueError),  # two recordings: which one?
    ({"recording": "record_9"}, KeyError),
    ({"recording": "record_1", "channels": ["QRS"]}, ValueError),
    ({"recording": "record_1", "channels": ["ECG_I"], "events": ["ECG_I"]}, ValueError),
    ({"recording": "record_1", "start": 500}, ValueError),  # no sample in the window
    ({"recording": "record_1", "start": float("nan")}, tabulon.Error),
])
def test_refusals(datasets, keywords, error):
    with pytest.raises(error):
        tabulon.Dataset(datasets / "two").to_mne(**keywords)


def test_importing_tabulon_imports_no_mne():
    code = "import sys, tabulon; assert 'mne' not in sys.modules"
    subprocess.run([sys.executable, "-c", code], check=True)
