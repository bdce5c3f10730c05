"""Dataset.to_mne: one recording as an MNE-Python Raw object (MNE is imported only here)."""

import datetime
import math
import os

import numpy as np

from ._tabulon import _catalog

TICK_NS = 3_906_250
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
_SAMPLED, _EVENTS = _catalog()

# The channel type MNE knows a table by, and the factor to the unit MNE expects for it.
_ECG = ("ECG_I", "ECG_II", "ECG_III")
_RESP = ("respiration_thoracic", "respiration_abdominal")


def _channel_type(name):
    if name in _ECG:
        return "ecg", 1e-3  # mV to V
    if name in _RESP:
        return "resp", 1.0
    if name == "temperature_celcius":
        return "temperature", 1.0  # degrees Celsius, MNE's unit for it
    return "misc", 1.0


def _value_text(value, decimals):
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return f"{value:.{decimals}f}"


def _present(dataset, name, recording, **keywords):
    try:
        dataset.columns(name, recording=recording, **keywords)
    except KeyError:
        return False
    return True


def _recording_of(dataset, recording):
    """The recording's name and its start in ticks: the one named, or the dataset's only one (the
    dataset directory itself when it has none)."""
    recordings = dataset.recordings
    if recording is None:
        if len(recordings) > 1:
            names = ", ".join(r.name for r in recordings)
            raise ValueError(f"the dataset has {len(recordings)} recordings ({names}): name one with recording=")
        return (recordings[0].name, recordings[0].start) if recordings else (None, dataset.start)
    for candidate in recordings:
        if candidate.name == os.fsdecode(recording):
            return candidate.name, candidate.start
    raise KeyError(f"no recording {os.fsdecode(recording)!r}")


def _event_texts(base, values, decimals):
    """"<channel> <value>" for each value, each distinct value formatted once."""
    if len(values) == 0:
        return np.array([], dtype=object)
    distinct, inverse = np.unique(values, return_inverse=True)
    texts = np.array([f"{base} {_value_text(v, decimals)}" for v in distinct], dtype=object)
    return texts[inverse]


def to_mne(dataset, recording=None, channels=None, events=None, start=None, stop=None):
    import mne
    import pandas as pd

    recording, source_start = _recording_of(dataset, recording)
    if channels is None:
        present = [name for name in _SAMPLED if _present(dataset, name, recording)]
        if not present:
            raise ValueError("the recording has no sampled channel")
        fastest = min(_SAMPLED[name][0] for name in present)
        channels = [name for name in present if _SAMPLED[name][0] == fastest]
    channels = list(channels)
    if not channels:
        raise ValueError("channels= names no channel")
    for name in channels:
        if name not in _SAMPLED:
            raise ValueError(f"{name} is no sampled channel (events go in events=)")
    if events is not None:
        events = list(events)
        unknown = [name for name in events if name not in {base for base, *_ in _EVENTS}]
        if unknown:
            raise ValueError(f"{', '.join(unknown)}: no event channel")
    period = min(_SAMPLED[name][0] for name in channels)
    window = {"recording": recording, "start": start, "stop": stop, "names": "short", "time": "datetime"}

    # The channels at the highest rate give the samples, read into their rows of the data block
    # (no time column, no table in between); the others are held to them.
    fast = [row for row, name in enumerate(channels) if _SAMPLED[name][0] == period]
    try:
        data, firsts = dataset._value_block([channels[row] for row in fast], fast, len(channels), recording,
                                            start, stop, [_channel_type(channels[row])[1] for row in fast])
    except KeyError:
        for row in fast:
            dataset.columns(channels[row], recording=recording)  # KeyError naming the one missing
        raise
    count = data.shape[1]
    if count == 0:
        raise ValueError("no sample of " + ", ".join(channels[row] for row in fast) + " lies in the window")
    first_ns = firsts[0]
    for row, first in zip(fast, firsts):
        if first != first_ns:
            raise ValueError(f"{channels[row]} does not start with {channels[fast[0]]}")
    # Sample j of the fast channels holds sample j // ratio of a slower one (no interpolation),
    # j and the slow index counted from the recording's first samples.
    first_fast = (first_ns // TICK_NS - source_start - _SAMPLED[channels[fast[0]]][1]) // period
    for row, name in enumerate(channels):
        if row in fast:
            continue
        factor = _channel_type(name)[1]
        slow_period, slow_first, _ = _SAMPLED[name]
        ratio = slow_period // period
        first_slow = first_fast // ratio
        last_slow = (first_fast + count - 1) // ratio
        at = (source_start + slow_first + first_slow * slow_period) * TICK_NS
        end = (source_start + slow_first + last_slow * slow_period) * TICK_NS + 1
        slow = dataset.table(name, **{**window, "start": pd.Timestamp(at, tz="UTC"), "stop": pd.Timestamp(end, tz="UTC")})
        if len(slow) == 0:
            raise ValueError(f"no sample of {name} lies in the window")
        held = np.arange(first_fast, first_fast + count) // ratio - first_slow
        values = slow.iloc[:, 1].to_numpy()[np.minimum(held, len(slow) - 1)]  # the last one held to the end
        np.multiply(values, factor, out=data[row])
        del values

    types = [_channel_type(name)[0] for name in channels]
    info = mne.create_info(channels, 1e9 / (period * TICK_NS), types, verbose=False)
    for channel, kind in zip(info["chs"], types):
        if kind in ("misc", "resp"):
            channel["unit"] = mne.io.constants.FIFF.FIFF_UNIT_NONE  # the tables' own units
    raw = mne.io.RawArray(data, info, copy=None, verbose=False)
    raw.set_meas_date(_EPOCH + datetime.timedelta(microseconds=(first_ns + 500) // 1000))

    onsets, durations, descriptions = [], [], []
    for base, epoch_base, interval, decimals in _EVENTS:
        if events is not None and base not in events:
            continue
        # The channel's stream and its event table (re-timed: its times under time="datetime"
        # are those of the table as it is).
        for table_name in (base, epoch_base):
            if not _present(dataset, table_name, recording, epoch=True):
                continue
            table = dataset.table(table_name, epoch=True, **window)
            values = table.iloc[:, 1].to_numpy()
            onsets.append((table.iloc[:, 0].array.asi8 - first_ns) / 1e9)
            texts = np.full(len(values), base, dtype=object)
            duration = np.zeros(len(values))
            if interval:
                # A duration has no sign: a negative or non-finite interval keeps its value in the text.
                is_duration = (values >= 0) & (values <= 1e15)
                duration[is_duration] = values[is_duration]
                texts[~is_duration] = _event_texts(base, values[~is_duration], decimals)
            else:
                texts = _event_texts(base, values, decimals)
            durations.append(duration)
            descriptions.append(texts)
    if onsets:
        raw.set_annotations(mne.Annotations(np.concatenate(onsets), np.concatenate(durations),
                                            np.concatenate(descriptions).astype(str), orig_time=None),
                            emit_warning=False, verbose=False)
    return raw
