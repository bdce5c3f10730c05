"""The module where Python programs meet it beyond a single call: tables read on many threads at
once, raw files that a recorder truncates while they are read, and paths and names as Python
gives them (str, bytes, os.PathLike; names that are not UTF-8). Needs TABULON_SYNTH in the
environment and the module on the Python path."""

import os
import random
import re
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import tabulon

SYNTH = os.environ["TABULON_SYNTH"]


def synthesize(directory, *options):
    subprocess.run([SYNTH, "--out", str(directory), *options], check=True, stdout=subprocess.DEVNULL)


def outcome(call):
    """What a call gives: its DataFrame, or the message of its tabulon.Error."""
    try:
        return call()
    except tabulon.Error as error:
        return f"Error: {error}"


def same(got, expected):
    if isinstance(expected, str):
        return got == expected
    return (not isinstance(got, str) and list(got.columns) == list(expected.columns) and got.attrs == expected.attrs
            and got.equals(expected))


def test_tables_read_on_six_threads_equal_tables_read_alone(tmp_path, capfd):
    dataset = tmp_path / "data"
    synthesize(dataset, "--duration", "120", "--recordings", "3", "--seed", "13")
    # A dataset whose second recording loses its start once it was opened: its tables are refused
    # with a message.
    broken = tmp_path / "broken"
    synthesize(broken, "--duration", "5", "--recordings", "2", "--seed", "14")
    broken_ds = tabulon.Dataset(broken)
    info = broken / "record_2" / "info.json"
    info.write_text(re.sub(r'"start": *-?\d+', '"start": "x"', info.read_text()))
    (dataset / "record_2" / "heart_rate_quality.wav").unlink()

    ds = tabulon.Dataset(dataset)
    calls = [lambda name=name: ds.table(name) for name in ds.channels]
    calls += [lambda: ds.table("outputData", epoch=True),  # refused: the recordings differ in files
              lambda: ds.table("outputData", recording="record_1"), lambda: ds.table("SPO2", recording="record_3"),
              lambda: ds.table("heart_rate", quality=True),  # refused: a quality file is missing
              lambda: broken_ds.table("ECG_I"), lambda: broken_ds.table("QRS", recording="record_1"),
              lambda: tabulon.Dataset(broken), lambda: tabulon.Dataset(dataset / "missing")]
    alone = [outcome(call) for call in calls]
    assert sum(isinstance(expected, str) for expected in alone) == 6
    assert capfd.readouterr().out == ""

    order = list(range(len(calls))) * 6
    random.Random(22).shuffle(order)
    with ThreadPoolExecutor(6) as pool:
        for _ in range(10):
            got = list(pool.map(lambda k: outcome(calls[k]), order))
            wrong = [f"call {k}: {got[i] if isinstance(got[i], str) else 'a different table'}"
                     for i, k in enumerate(order) if not same(got[i], alone[k])]
            assert not wrong
    assert capfd.readouterr().out == ""  # no message leaked to standard output


TRUNCATION_RUN = textwrap.dedent("""
    import os, random, sys, threading, time
    import tabulon
    dataset, path, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    original = open(path, "rb").read()
    ds = tabulon.Dataset(dataset)
    full = ds.table("ECG_I")
    start = time.perf_counter(); ds.table("ECG_I"); took = time.perf_counter() - start
    randomly = random.Random(7)
    counts = {"whole": 0, "shorter": 0, "error": 0}
    for _ in range(rounds):
        with open(path, "wb") as restored:
            restored.write(original)
        cut = threading.Timer(randomly.uniform(0, took / 2), os.truncate, (path, 44 + 2 * randomly.randrange(len(full))))
        cut.start()
        try:
            frame = ds.table("ECG_I")
        except tabulon.Error as error:
            assert str(error).startswith(path + " "), str(error)
            counts["error"] += 1
        else:
            assert frame.equals(full.iloc[:len(frame)]), "rows the file did not hold"
            counts["whole" if len(frame) == len(full) else "shorter"] += 1
        cut.join()
    print(counts)
""")


def test_a_raw_file_truncated_while_read_gives_its_rows_or_an_error_naming_it(tmp_path):
    dataset = tmp_path / "data"
    synthesize(dataset, "--duration", "7200", "--recordings", "0", "--seed", "15")
    path = dataset / "ECG_I.wav"
    # In a process of its own: the interpreter must not die by a signal.
    run = subprocess.run([sys.executable, "-c", TRUNCATION_RUN, str(dataset), str(path), "40"],
                         capture_output=True, text=True)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])


def test_paths_as_str_bytes_or_path_like_and_names_that_are_not_utf8(tmp_path):
    plain = tmp_path / "plain"
    synthesize(plain, "--duration", "10", "--recordings", "2", "--seed", "16")
    raw = os.fsencode(tmp_path) + b"/raw\xff"
    synthesize(os.fsdecode(raw), "--duration", "10", "--recordings", "2", "--seed", "16")
    os.rename(raw + b"/record_2", raw + b"/record_\xfe")

    for path in (raw, os.fsdecode(raw), Path(os.fsdecode(raw))):
        ds = tabulon.Dataset(path)
        names = [recording.name for recording in ds.recordings]
        assert [os.fsencode(name) for name in names] == [b"record_1", b"record_\xfe"]
        assert [os.fsencode(r.path) for r in ds.recordings] == [raw + b"/record_1", raw + b"/record_\xfe"]
        assert "record_\\udcfe" in repr(ds.recordings[1])
        for recording in (names[1], os.fsencode(names[1])):
            frame = ds.table("ECG_I", recording=recording)
            assert frame.equals(tabulon.Dataset(plain).table("ECG_I", recording="record_2"))
    with pytest.raises(KeyError):
        tabulon.Dataset(raw).table("ECG_I", recording="record_\udcfd")

    missing = raw + b"/missing\xfd"
    with pytest.raises(tabulon.Error) as raised:
        tabulon.Dataset(missing)
    assert str(raised.value) == os.fsdecode(missing) + " is not a valid directory. Aborted"


def test_a_nul_byte_in_a_path_or_argument_is_refused_as_os_stat_refuses_it(tmp_path):
    dataset = tmp_path / "ds"
    synthesize(dataset, "--duration", "5", "--recordings", "1", "--seed", "17")
    before = sorted(dataset.rglob("*"))
    ds = tabulon.Dataset(dataset)
    text = str(dataset)
    calls = [lambda: tabulon.run([text + "\0x"]), lambda: tabulon.run([os.fsencode(text) + b"\0x"]),
             lambda: tabulon.run([text, "-output", str(tmp_path / "out\0x")]),
             lambda: tabulon.run([text, "-channels", "ECG_I\0,QRS"]),
             lambda: tabulon.Dataset(text + "\0junk"), lambda: tabulon.Dataset(Path(text + "\0junk")),
             lambda: ds.table("ECG_I\0"), lambda: ds.table("ECG_I", recording="record_1\0"),
             lambda: ds.columns("ECG_I", recording=b"record_1\0")]
    with pytest.raises(ValueError, match="^embedded null byte$"):
        os.stat(text + "\0x")  # the refusal copied
    for call in calls:
        with pytest.raises(ValueError, match="^embedded null byte$"):
            call()
    assert sorted(dataset.rglob("*")) == before and not (tmp_path / "out").exists()
