"""A cohort of datasets on Dask: their tables as one lazy Dask DataFrame, and their conversions
as Dask tasks. Each task opens its dataset itself, in the worker's process: only paths and
keywords travel, so a cluster whose machines see the same file system works unchanged."""

import collections
import os

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

from . import Dataset, Error, run

__all__ = ["Conversion", "convert", "table"]


def _path_text(path):
    return os.fsdecode(path)


def _frame(columns):
    return pd.DataFrame({name: pd.Series([], dtype=dtype) for name, dtype in columns})


def _codes_dtype(categories):
    """The integer type pandas keeps the codes of `categories` in (pandas' own choice, so that
    from_codes takes the codes as they are)."""
    for dtype in (np.int8, np.int16, np.int32):
        if len(categories) < np.iinfo(dtype).max:
            return dtype
    return np.int64


def _dataset_table(path, code, present, name, keywords, meta_columns):
    """One partition, made in the worker: the dataset's table with its path in front, or no rows
    (the frame's columns) for a dataset that the plan found without the table."""
    if not present:
        return _frame(meta_columns)
    try:
        table = Dataset(path).table(name, **keywords)
    except Error as refused:
        raise Error(f"{_path_text(path)}: {refused}") from None
    # The "dataset" column is categorical, its categories the cohort's paths: a byte a row (for
    # fewer than 127 datasets) that no one has to hash, and no str object per row or reference
    # to count. The frame takes the table's columns as they are (no copy): insert() would copy
    # the new column once more.
    dtype = meta_columns[0][1]
    codes = np.full(len(table), code, dtype=_codes_dtype(dtype.categories))
    column = pd.Categorical.from_codes(codes, dtype=dtype)
    return pd.DataFrame({"dataset": column, **{label: table[label] for label in table.columns}}, copy=False)


def table(datasets, name, **keywords):
    """The table `name` of every dataset, as one lazy Dask DataFrame: one partition per dataset, in
    the order given, with a first column "dataset" (categorical: its categories are the paths as
    given, known in the frame's meta), then the columns of Dataset(path).table(name, **keywords).
    A dataset without the table gives no rows.

    datasets: the datasets' paths (str, bytes or os.PathLike), each opened in the worker's process.
    name: the table's name, as Dataset.table() takes it.
    keywords: every keyword of Dataset.table() (recording, epoch, quality, header, start, stop,
        names, time), passed through; the frame's meta has the dtypes they give (a time="datetime"
        column is datetime64[ns, UTC]).

    Making the frame opens each dataset (the tool's checks) and plans its table from the catalog,
    reading no raw file; a dataset the tool refuses raises Error("<path>: <the tool's message>").
    KeyError when no dataset has the table."""
    datasets = list(datasets)
    plans = []
    for path in datasets:
        try:
            columns = Dataset(path).columns(name, **keywords)
        except KeyError:
            columns = None
        except Error as refused:
            raise Error(f"{_path_text(path)}: {refused}") from None
        plans.append(columns)
    known = [(path, columns) for path, columns in zip(datasets, plans) if columns is not None]
    if not known:
        raise KeyError(name)
    first_path, first_columns = known[0]
    for path, columns in known[1:]:
        if columns != first_columns:
            raise Error(f"{_path_text(path)}: its table {name} has the columns {columns}, "
                        f"unlike {_path_text(first_path)}'s {first_columns}")
    paths = [_path_text(path) for path in datasets]
    categories = list(dict.fromkeys(paths))  # a dataset given twice is one category
    dtype = pd.CategoricalDtype(categories)
    meta_columns = [("dataset", dtype)] + list(first_columns)
    meta = _frame(meta_columns)
    # One task per partition, which Dask fuses with what follows (a map_partitions, a reduction):
    # from_delayed would add a task of its own, a mere alias, to each partition.
    position = {path: code for code, path in enumerate(categories)}
    codes = [position[path] for path in paths]
    present = [columns is not None for columns in plans]
    return dd.from_map(_dataset_table, datasets, codes, present, args=(name, keywords, meta_columns), meta=meta,
                       label="tabulon-table", enforce_metadata=False)


Conversion = collections.namedtuple("Conversion", "dataset output status text count_line")
Conversion.__doc__ = """One dataset's conversion: the dataset's path as given, the directory that took its
tables, the tool's exit status, everything it printed, and its count line ("N file converted",
without the line end; None when the run stopped before it)."""


def _convert_one(path, options, output):
    status, text = run([path, *options, "-output", output])
    lines = text.splitlines()
    count_line = lines[-1] if lines and lines[-1].endswith(" file converted") else None
    return Conversion(_path_text(path), output, status, text, count_line)


def convert(datasets, options, output_root):
    """Converts every dataset as the tool would with `options` and "-output
    <output_root>/<dataset name>", one Dask task each, in the workers' processes (the tool's own
    conversion; no binary needed). Returns a Conversion per dataset, in the order given; a failing
    dataset does not stop the others. Two datasets with the same directory name are refused
    (ValueError) before any task runs. Uses the current Dask scheduler (a distributed Client's when
    one is active)."""
    datasets = list(datasets)
    options = [os.fsdecode(option) for option in options]
    if "-output" in options:
        raise ValueError("options must not hold -output: each dataset's tables go to output_root/<dataset name>")
    root = _path_text(output_root)
    outputs, seen = [], {}
    for path in datasets:
        dataset_name = os.path.basename(os.path.normpath(_path_text(path)))
        if dataset_name in seen:
            raise ValueError(f"{_path_text(path)} and {_path_text(seen[dataset_name])} have the same directory name "
                             f"{dataset_name}: their tables would go to the same directory")
        seen[dataset_name] = path
        outputs.append(os.path.join(root, dataset_name))
    tasks = [dask.delayed(_convert_one, pure=False)(path, options, output) for path, output in zip(datasets, outputs)]
    return list(dask.compute(*tasks))
