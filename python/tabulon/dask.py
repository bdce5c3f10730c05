"""A cohort of datasets on Dask: their tables as one lazy Dask DataFrame, and their conversions
as Dask tasks. Each task opens its dataset itself, in the worker's process: only paths and
keywords travel, so a cluster whose machines see the same file system works unchanged."""

import collections
import fcntl
import json
import os
import shutil
import uuid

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


def _conversion(path, output, status, text):
    lines = text.splitlines()
    count_line = lines[-1] if lines and lines[-1].endswith(" file converted") else None
    return Conversion(_path_text(path), output, status, text, count_line)


class _NameLock:
    """The lock of one output directory's name for convert()'s tasks, which make the tables aside
    (the tool's own lock is then on the aside directory): a hidden file beside the directory,
    locked with flock (per open file, so tasks on two threads of a worker exclude each other too),
    removed by its holder before it lets go; a name that no longer leads to the locked file (its
    holder removed it meanwhile) is opened again."""

    def __init__(self, path):
        self.path, self.descriptor = path, None

    def acquire(self):
        for _ in range(16):
            descriptor = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o644)
            try:
                fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                os.close(descriptor)
                return False
            held, named = os.fstat(descriptor), None
            try:
                named = os.lstat(self.path)
            except FileNotFoundError:
                pass
            if named is not None and (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino):
                self.descriptor = descriptor
                return True
            os.close(descriptor)
        return False

    def release(self):
        if self.descriptor is not None:
            os.unlink(self.path)
            os.close(self.descriptor)
            self.descriptor = None


def _read_result(state):
    try:
        with open(os.path.join(state, "result.json"), encoding="ascii") as kept:
            result = json.load(kept)
    except FileNotFoundError:
        return None
    return result["status"], result["text"]


def _keep_result(state, status, text):
    path = os.path.join(state, "result.json")
    with open(path + ".part", "w", encoding="ascii") as kept:
        json.dump({"status": status, "text": text}, kept)  # lone surrogates (names not UTF-8) as \udcxx
    os.replace(path + ".part", path)


def _roll_back(place, state):
    """What an attempt killed before its result was kept leaves: the directory as it was (moved
    back when it was moved aside) and nothing aside."""
    before, work = os.path.join(state, "before"), os.path.join(state, "tables")
    if os.path.lexists(before):
        if os.path.lexists(place):
            shutil.rmtree(before)
        else:
            os.rename(before, place)
    if os.path.lexists(work):
        shutil.rmtree(work)


def _into_place(place, state):
    """The tables made aside take the directory's place (whose earlier content goes): each step
    can be taken again by an attempt that follows a killed one."""
    before, work = os.path.join(state, "before"), os.path.join(state, "tables")
    if os.path.isdir(work):
        if os.path.lexists(place):
            os.rename(place, before)
        os.rename(work, place)
    if os.path.lexists(before):
        shutil.rmtree(before)


def _convert_one(path, run_path, options, output, place, state):
    """One dataset's conversion, a task that Dask may run more than once (its worker died, or its
    result was lost with a worker): the tool converts into `state/tables`, a copy of what `place`
    (the output directory, links resolved) held, which then takes its place, and the result is kept
    in `state` until convert() returns. So every attempt starts from the same tables (a -noheader
    run continues them once), one that follows a finished attempt gives its result, and the output
    directory is the one clean run's."""
    if (os.path.lexists(output) and not os.path.isdir(output)) or not _made(state):
        # A file or a dangling link there, or nothing can be made beside it: the tool says what it
        # finds.
        status, text = run([run_path, *options, "-output", output])
        return _conversion(path, output, status, text)
    lock = _NameLock(os.path.join(os.path.dirname(place), f".tabulon-convert-{os.path.basename(place)}.lock"))
    if not lock.acquire():
        return _conversion(path, output, 1, f"{output} is being converted by another run. Aborted\n")
    try:
        result = _read_result(state)
        if result is None:
            _roll_back(place, state)
            work = os.path.join(state, "tables")
            if os.path.isdir(place):
                # Without -noheader a run replaces every table it writes (a new file renamed onto
                # the name) and appends to none, so the files there can be shared (hard links);
                # with it, the merged tables are appended to: copies.
                shutil.copytree(place, work, symlinks=True,
                                copy_function=shutil.copy2 if "-noheader" in options else _link_or_copy)
            status, text = run([run_path, *options, "-output", work])
            result = status, text.replace(work, output)  # as the run into the directory itself says
            _keep_result(state, *result)
        _into_place(place, state)
    finally:
        lock.release()
    return _conversion(path, output, *result)


def _link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def _made(directory):
    try:
        os.makedirs(directory, exist_ok=True)
    except OSError:
        return False
    return True


def convert(datasets, options, output_root):
    """Converts every dataset as the tool would with `options` and "-output
    <output_root>/<dataset name>", one Dask task each, in the workers' processes (the tool's own
    conversion; no binary needed). The name is the dataset directory's as the file system resolves
    its path ("." is the current directory's name); a path that resolves to the root is refused
    (ValueError), and relative paths are taken from this process's working directory. Returns a
    Conversion per dataset, in the order given; a failing dataset does not stop the others. Two
    datasets with the same directory name are refused (ValueError) before any task runs.

    A task that Dask runs again (its worker died) gives what one run gives: each run converts into
    a hidden directory beside its output directory, a copy of what that held, which then takes its
    place. Uses the current Dask scheduler (a distributed Client's when one is active)."""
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
    # Each task's scratch directory, beside its output directory (so that renames stay on its file
    # system), named for this call: removed once every result is in.
    token = uuid.uuid4().hex
    missing = []  # output_root and its parents that are not there, innermost first
    directory = root
    while not os.path.lexists(directory) and directory != os.path.dirname(directory):
        missing.append(directory)
        directory = os.path.dirname(directory)
    places = [os.path.realpath(output) for output in outputs]
    states = [os.path.join(os.path.dirname(place), f".tabulon-convert-{os.path.basename(place)}-{token}")
              for place in places]
    tasks = [dask.delayed(_convert_one, pure=False)(path, run_path, options, output, place, state)
             for path, run_path, output, place, state in zip(datasets, runs, outputs, places, states)]
    try:
        return list(dask.compute(*tasks))
    finally:
        for state in states:
            shutil.rmtree(state, ignore_errors=True)
        # The scratch directories' parents, where no run made its directory (every dataset
        # refused before writing): made by no clean run either.
        for directory in missing:
            try:
                os.rmdir(directory)
            except OSError:
                break
