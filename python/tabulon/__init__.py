"""A Tabulon dataset's tables as pandas DataFrames, read from the raw files (Linux).

Dataset(path) opens a dataset; Dataset.table() gives a table, Dataset.to_mne() a recording as an
MNE-Python Raw object; Error carries the tool's message where it would refuse; run() runs the
tool's command line in this process; channel_names lists the names -channels accepts (list of str).

tabulon.dask (imported on its own: it needs Dask) gives a cohort of datasets as one Dask
DataFrame and converts many datasets in parallel."""

from ._tabulon import Dataset, Error, Recording, channel_names, run


def _to_mne(self, recording=None, channels=None, events=None, start=None, stop=None):
    """One recording as an MNE-Python Raw object: an mne.io.RawArray (MNE is imported only here;
    Debian: python3-mne).

    recording: the recording's name; None for the dataset's only recording (or the dataset
        directory's own tables when it has none). ValueError when it has several.
    channels: the sampled tables to give (their names are the channels' names), at one rate:
        the highest among them. Default: every channel at the highest rate present (the ECG
        leads). A channel of a lower rate is held to it, sample by sample: sample j of the fast
        channels holds sample j // ratio of the slow one, both counted from the recording's
        first samples (no interpolation); its last sample is held to the end.
    events: the event channels whose events become annotations ("QRS", "RR_interval"); None for
        every one the recording has, [] for none. Onsets are relative to the first sample; the
        intervals (RR, NN, realigned RR, PTT) have their value as duration and the channel's name
        as description, other events "<channel> <value>" (as -edf writes them). MNE's annotations
        cost some microseconds an event (a day's events of every channel: seconds).
    start, stop: the window, in every form table() takes.

    Values are in the units MNE expects: ECG in volts (the tables' mV times 1e-3), temperature in
    degrees Celsius; the others (types "resp" and "misc") as the tables give them, with no unit.
    Channel types: "ecg" for the ECG leads, "resp" for the respiration bands, "temperature",
    else "misc". meas_date is the first sample's time, to the microsecond."""
    from ._mne import to_mne
    return to_mne(self, recording=recording, channels=channels, events=events, start=start, stop=stop)


Dataset.to_mne = _to_mne
del _to_mne

# The classes belong to the package, whatever file holds them.
for _public in (Dataset, Error, Recording):
    _public.__module__ = __name__
del _public

__all__ = ["Dataset", "Error", "Recording", "channel_names", "run"]
