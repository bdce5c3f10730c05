"""A Tabulon dataset's tables as pandas DataFrames, read from the raw files (Linux).

tabulon.dask (imported on its own: it needs Dask) gives a cohort of datasets as one Dask
DataFrame and converts many datasets in parallel."""

from ._tabulon import Dataset, Error, Recording, channel_names, run

# The classes belong to the package, whatever file holds them.
for _public in (Dataset, Error, Recording):
    _public.__module__ = __name__
del _public

__all__ = ["Dataset", "Error", "Recording", "channel_names", "run"]
