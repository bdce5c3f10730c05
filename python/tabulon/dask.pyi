"""Types of tabulon.dask: a cohort of datasets on Dask."""

from typing import Any, Iterable, NamedTuple, Union

import dask.dataframe  # type: ignore[import]  # (Dask has no types of its own: its names are Any)

from . import Path

class Conversion(NamedTuple):
    dataset: str
    output: str
    status: int
    text: str
    count_line: Union[str, None]

def table(datasets: Iterable[Path], name: Union[str, bytes], **keywords: Any) -> dask.dataframe.DataFrame: ...
def convert(datasets: Iterable[Path], options: Iterable[Union[str, bytes]], output_root: Path) -> list[Conversion]: ...

__all__ = ["Conversion", "convert", "table"]
