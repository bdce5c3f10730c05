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


def _checked(argument):
    """The argument (a path or an option), refused as os.stat refuses it when it holds a NUL byte:
    the system would take the text before it."""
    if b"\0" in os.fsencode(argument):
        raise ValueError("embedded null byte")
    return argument


def _frame(columns):
    return pd.DataFrame({name: pd.Series([], dtype=dtype) for name, dtype in columns})


def _dataset_table(path, present, name, keywords, meta_columns):
    """One partition, made in the worker: the dataset's table with its path in front, or no rows
    (the frame's columns) for a dataset that the plan found without the table."""
    if not present:
        return _frame(meta_columns)
    try:
        table = Dataset(path).table(name, **keywords)
    except Error as refused:
        raise Error(f"{_path_text(path)}: {refused}") from None
    # Every row refers to the one str object, 8 bytes a row, as pandas broadcasts a scalar
    # (np.full would convert the path into a new str for each row: some 100 bytes a row, six
    # times an ECG table's two float columns, and slow to make and to free). The frame takes the
    # table's columns as they are: insert() would copy the new column once more.
    column = np.empty(len(table), dtype=object)
    column.fill(_path_text(path))
    return pd.DataFrame({"dataset": column, **{label: table[label] for label in table.columns}}, copy=False)


def table(datasets, name, **keywords):
    """The table `name` of every dataset, as one lazy Dask DataFrame: one partition per dataset, in
    the order given, with a first column "dataset" (the path as given), then the columns of
    Dataset(path).table(name, **keywords). A dataset without the table gives no rows.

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
    meta_columns = [("dataset", "object")] + list(first_columns)
    meta = _frame(meta_columns)
    # One task per partition, which Dask fuses with what follows (a map_partitions, a reduction):
    # from_delayed would add a task of its own, a mere alias, to each partition.
    present = [columns is not None for columns in plans]
    return dd.from_map(_dataset_table, datasets, present, args=(name, keywords, meta_columns), meta=meta,
                       label="tabulon-table", enforce_metadata=False)


Conversion = collections.namedtuple("Conversion", "dataset output status text count_line")
Conversion.__doc__ = """One dataset's conversion: the dataset's path as given, the directory that took its
tables (an absolute path), the tool's exit status, everything it printed, and its count line ("N file converted",
without the line end; None when the run stopped before it)."""


def _from_here(path):
    """`path` as the caller's process finds it, wherever a worker runs: a relative path joined to
    this process's directory (not normalized: "link/.." is what the file system makes of it)."""
    return path if os.path.isabs(path) else os.path.join(os.getcwd(), path)


def _directory_name(path):
    """The name of the dataset directory as the file system resolves `path` (".", "..", links and
    trailing separators included); refused when it resolves to no name (the root)."""
    name = os.path.basename(os.path.realpath(_path_text(path)))
    if name in ("", os.curdir, os.pardir):
        raise ValueError(f"{_path_text(path)} resolves to {os.path.realpath(_path_text(path))}, which has no "
                         "directory name to name its tables' directory under output_root")
    return name


def _convert_one(path, run_path, options, output):
    status, text = run([run_path, *options, "-output", output])
    lines = text.splitlines()
    count_line = lines[-1] if lines and lines[-1].endswith(" file converted") else None
    return Conversion(_path_text(path), output, status, text, count_line)


def convert(datasets, options, output_root):
    """Converts every dataset as the tool would with `options` and "-output
    <output_root>/<dataset name>" (the dataset directory's name as the file system resolves its
    path: "." is the current directory's name; a path that resolves to the root is refused with
    ValueError; relative paths are taken from this process's working directory), one Dask task each, in the workers' processes (the tool's own
    conversion; no binary needed). Returns a Conversion per dataset, in the order given; a failing
    dataset does not stop the others. Two datasets with the same directory name are refused
    (ValueError) before any task runs. Uses the current Dask scheduler (a distributed Client's when
    one is active)."""
    datasets = [_checked(path) for path in datasets]
    options = [os.fsdecode(_checked(option)) for option in options]
    _checked(output_root)
    if "-output" in options:
        raise ValueError("options must not hold -output: each dataset's tables go to output_root/<dataset name>")
    root = _from_here(_path_text(output_root))
    runs, outputs, seen = [], [], {}
    for path in datasets:
        dataset_name = _directory_name(path)
        if dataset_name in seen:
            raise ValueError(f"{_path_text(path)} and {_path_text(seen[dataset_name])} have the same directory name "
                             f"{dataset_name}: their tables would go to the same directory")
        seen[dataset_name] = path
        runs.append(_from_here(_path_text(path)))
        outputs.append(os.path.join(root, dataset_name))
    tasks = [dask.delayed(_convert_one, pure=False)(path, run_path, options, output)
             for path, run_path, output in zip(datasets, runs, outputs)]
    return list(dask.compute(*tasks))
