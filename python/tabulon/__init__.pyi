"""Types of the package tabulon: a Tabulon dataset's tables as pandas DataFrames."""

import datetime
import os
from typing import Any, Iterable, Literal, SupportsFloat, Union

import numpy
import pandas  # type: ignore[import]  # (pandas has no types of its own: its names are Any)

# A window bound: seconds since the dataset start, a datetime with a time zone (pandas.Timestamp
# included), a numpy.datetime64 (UTC) or a UTC time as ISO 8601 text.
Time = Union[SupportsFloat, datetime.datetime, numpy.datetime64, str]
# A path as os.fsencode takes it.
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class Error(Exception): ...

class Recording:
    @property
    def name(self) -> str: ...
    @property
    def path(self) -> str: ...
    @property
    def start(self) -> int: ...
    @property
    def start_time(self) -> pandas.Timestamp: ...

class Dataset:
    def __init__(self, path: Path) -> None: ...
    @property
    def recordings(self) -> list[Recording]: ...
    @property
    def channels(self) -> list[str]: ...
    @property
    def start(self) -> int: ...
    @property
    def start_time(self) -> pandas.Timestamp: ...
    def table(self, name: Union[str, bytes], recording: Union[str, bytes, None] = None, epoch: bool = False,
              quality: bool = False, header: bool = True, start: Union[Time, None] = None,
              stop: Union[Time, None] = None, names: Literal["header", "short"] = "header",
              time: Literal["seconds", "datetime"] = "seconds") -> pandas.DataFrame: ...
    def columns(self, name: Union[str, bytes], recording: Union[str, bytes, None] = None, epoch: bool = False,
                quality: bool = False, header: bool = True, start: Union[Time, None] = None,
                stop: Union[Time, None] = None, names: Literal["header", "short"] = "header",
                time: Literal["seconds", "datetime"] = "seconds") -> list[tuple[str, str]]: ...
    def to_mne(self, recording: Union[str, bytes, None] = None, channels: Union[Iterable[str], None] = None,
               events: Union[Iterable[str], None] = None, start: Union[Time, None] = None,
               stop: Union[Time, None] = None) -> Any: ...

channel_names: list[str]

def run(arguments: list[Path]) -> tuple[int, str]: ...

__all__ = ["Dataset", "Error", "Recording", "channel_names", "run"]
