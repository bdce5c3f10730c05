"""The package's types and documentation: its stubs pass mypy --strict on an analyst's script and
refuse wrong calls; help() documents every public name and each of its keywords."""

import inspect
import os
import shutil
import subprocess
import sys

import pytest

import tabulon

EXAMPLE = """
import datetime
import numpy
import tabulon
import tabulon.dask

ds = tabulon.Dataset("data")
start: int = ds.start
first = ds.recordings[0]
name: str = first.name
frame = ds.table("ECG_I", recording=first.name, names="short", time="datetime",
                 start=datetime.datetime(2016, 8, 31, 22, tzinfo=datetime.timezone.utc), stop=numpy.float64(60))
window = ds.table("QRS", start="2016-08-31T22:00:00Z", stop=numpy.datetime64("2016-08-31T23:00:00"))
columns: list[tuple[str, str]] = ds.columns("heart_rate", quality=True)
raw = ds.to_mne(channels=["ECG_I"], events=["QRS"], start=10, stop=20)
names: list[str] = tabulon.channel_names
status, text = tabulon.run(["data", "-epoch"])
cohort = tabulon.dask.table(["a", "b"], "heart_rate", names="short")
for result in tabulon.dask.convert(["a"], ["-epoch"], "out"):
    code: int = result.status
    line: str | None = result.count_line
"""

WRONG = """
import tabulon
ds = tabulon.Dataset("data")
ds.table("ECG_I", names="long")
ds.table("ECG_I", start=[10])
tabulon.Dataset(3)
ds.recordings[0].start = 5
"""


@pytest.mark.skipif(shutil.which("mypy") is None and subprocess.run([sys.executable, "-m", "mypy", "--version"],
                                                                   capture_output=True).returncode != 0,
                    reason="mypy is not installed (Debian: mypy)")
def test_the_stubs_pass_mypy_strict_and_refuse_wrong_calls(tmp_path):
    environment = {**os.environ, "MYPYPATH": os.path.dirname(os.path.dirname(tabulon.__file__))}
    results = []
    for name, text in (("example.py", EXAMPLE), ("wrong.py", WRONG)):
        (tmp_path / name).write_text(text)
        results.append(subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", name],
                                      cwd=tmp_path, env=environment, capture_output=True, text=True))
    assert results[0].returncode == 0, results[0].stdout
    errors = [line for line in results[1].stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["4", "5", "6", "7"], results[1].stdout


def public_callables():
    import tabulon.dask
    yield "tabulon.Dataset", tabulon.Dataset.__init__, tabulon.Dataset.__init__.__doc__
    for owner in (tabulon.Dataset, tabulon.Recording):
        for name, member in vars(owner).items():
            if not name.startswith("_"):
                yield f"{owner.__name__}.{name}", member, member.__doc__
    for module in (tabulon, tabulon.dask):
        for name in module.__all__:
            member = getattr(module, name)
            if callable(member):
                yield f"{module.__name__}.{name}", member, member.__doc__


def keywords_of(function):
    """The keywords of a Python function, or of a compiled one from its signature line."""
    try:
        return [p for p in inspect.signature(function).parameters if p not in ("self", "args", "kwargs")]
    except (TypeError, ValueError):
        line = (function.__doc__ or "").splitlines()[0]
        return [part.split(":")[0].strip() for part in line[line.index("(") + 1:line.rindex(")")].split(",")
                if part.split(":")[0].strip() not in ("self", "")]


def test_every_public_name_is_documented_with_each_keyword():
    import tabulon.dask
    assert tabulon.__doc__ and "channel_names" in tabulon.__doc__ and tabulon.dask.__doc__
    assert all(kind.__doc__ for kind in (tabulon.Dataset, tabulon.Recording, tabulon.Error, tabulon.dask.Conversion))
    missing = []
    for name, member, doc in public_callables():
        text = (doc or "").split("\n\n", 1)[-1] if "(" in (doc or "").split("\n")[0] else (doc or "")
        if not text.strip():
            missing.append(f"{name}: no docstring")
        elif callable(member) and not isinstance(member, type) and not isinstance(member, property):
            missing += [f"{name}: {keyword}" for keyword in keywords_of(member) if keyword not in text]
    assert not missing
