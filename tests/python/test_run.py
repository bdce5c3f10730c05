"""tabulon.run() inside a Python program: runs on two threads exclude each other through the lock as
two processes do, and a signal stops a run as it stops the tool, then raises KeyboardInterrupt in
the run's caller, leaving Python's own handlers in place once the last run ends. Needs TABULON and
TABULON_SYNTH in the environment, like the module's other tests."""

import inspect
import os
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import pytest

import tabulon

TOOL = os.environ["TABULON"]
SYNTH = os.environ["TABULON_SYNTH"]


@pytest.fixture(scope="module")
def datasets(tmp_path_factory):
    """A dataset whose conversion takes long enough to be caught in the middle, a small one, and
    the big one's tables as the tool writes them."""
    root = tmp_path_factory.mktemp("runs")
    for name, duration in (("big", "7200"), ("small", "10")):
        subprocess.run([SYNTH, "--out", str(root / name), "--duration", duration, "--recordings", "1", "--seed", "9"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run([TOOL, str(root / "big"), "-output", str(root / "reference")], check=True, stdout=subprocess.DEVNULL)
    return root


def when_locked(directory, action):
    """Runs `action` on a thread of its own as soon as a run holds the lock of `directory`."""
    def watch():
        while not os.path.exists(os.path.join(directory, ".tabulon.lock")):
            time.sleep(0)
        action()
    thread = threading.Thread(target=watch)
    thread.start()
    return thread


def check_stopped(directory, reference):
    """An interrupted run's output: every table as it was ("before") or complete, no temporary or
    lock file left, and not every table there (the run was cut short). Removed once checked."""
    tables = {str(p.relative_to(directory)): p for p in Path(directory).rglob("*") if p.is_file()}
    assert not [name for name in tables if ".tabulon" in name], sorted(tables)
    for name, path in tables.items():
        if path.read_bytes() != b"before\n":
            assert path.read_bytes() == Path(reference, name).read_bytes(), name
    complete = {str(p.relative_to(reference)) for p in Path(reference).rglob("*") if p.is_file()}
    assert set(tables) - {"ECG_I.csv"} < complete, "not cut short"
    shutil.rmtree(directory)


def test_a_second_run_on_another_thread_stops_on_the_lock(datasets, tmp_path):
    out = str(tmp_path / "out")
    results = {}
    first = threading.Thread(target=lambda: results.update(first=tabulon.run([str(datasets / "big"), "-output", out])))
    second = when_locked(out, lambda: results.update(second=tabulon.run([str(datasets / "small"), "-output", out])))
    first.start()
    first.join()
    second.join()
    assert results["second"] == (1, f"{out} is being converted by another run. Aborted\n")
    assert results["first"][0] == 0
    assert subprocess.run(["diff", "-r", out, str(datasets / "reference")]).returncode == 0


# In a process of its own, since a run that does not stop as it should ends the interpreter.
HELPERS = "import os, shutil, signal, sys, threading, time\nfrom pathlib import Path\nimport tabulon\n" + \
    inspect.getsource(when_locked) + inspect.getsource(check_stopped)

SIGNALS = HELPERS + textwrap.dedent("""
    big, small, reference, out = sys.argv[1:5]
    python_handler = signal.getsignal(signal.SIGINT)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("the run's signal reached Python's handler"))

    def interrupted(directory, number, expected_args):
        os.makedirs(directory)
        Path(directory, "ECG_I.csv").write_bytes(b"before\\n")
        watcher = when_locked(directory, lambda: os.kill(os.getpid(), number))
        finished = False
        try:
            tabulon.run([big, "-output", directory])
            raise SystemExit(f"run() returned after signal {number}")
        except KeyboardInterrupt as interruption:
            assert interruption.args == expected_args, interruption.args
        finally:
            finished = True
            watcher.join()
        assert finished
        check_stopped(directory, reference)

    def python_takes_sigint():
        try:
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(5)
        except KeyboardInterrupt:
            return
        raise SystemExit("no KeyboardInterrupt")

    interrupted(out + "/int", signal.SIGINT, ())
    python_takes_sigint()
    interrupted(out + "/term", signal.SIGTERM, ("interrupted by SIGTERM",))

    # Two overlapping runs: the one that ends first does not take the handlers with it.
    results = {}
    first = threading.Thread(target=lambda: results.update(first=tabulon.run([big, "-output", out + "/b"])))
    second = when_locked(out + "/b", lambda: results.update(second=tabulon.run([small, "-output", out + "/c"])))
    first.start(); first.join(); second.join()
    assert results["first"][0] == results["second"][0] == 0, results
    shutil.rmtree(out + "/b")
    python_takes_sigint()

    # A signal during two runs stops both.
    raised = []
    def on_a_thread():
        try:
            tabulon.run([big, "-output", out + "/d"])
        except KeyboardInterrupt:
            raised.append("thread")
    thread = threading.Thread(target=on_a_thread)
    thread.start()
    while not os.path.exists(out + "/d/.tabulon.lock"):
        time.sleep(0)
    watcher = when_locked(out + "/e", lambda: os.kill(os.getpid(), signal.SIGINT))
    try:
        tabulon.run([big, "-output", out + "/e"])
    except KeyboardInterrupt:
        raised.append("main")
    thread.join(); watcher.join()
    assert sorted(raised) == ["main", "thread"], raised
    for directory in (out + "/d", out + "/e"):
        Path(directory).mkdir(exist_ok=True)
        check_stopped(directory, reference)
    python_takes_sigint()
    assert signal.getsignal(signal.SIGINT) is python_handler
    print("ok")
""")

# SIGTERM left to the system's default: the process ends by it, once the run has stopped.
DEFAULT_SIGTERM = HELPERS + textwrap.dedent("""
    big, directory = sys.argv[1:3]
    when_locked(directory, lambda: os.kill(os.getpid(), signal.SIGTERM))
    try:
        tabulon.run([big, "-output", directory])
    finally:
        print("not ended by the signal")
""")


def test_a_signal_stops_the_run_and_raises_keyboard_interrupt(datasets, tmp_path):
    run = subprocess.run([sys.executable, "-c", SIGNALS, str(datasets / "big"), str(datasets / "small"),
                          str(datasets / "reference"), str(tmp_path / "out")],
                         capture_output=True, text=True, timeout=600)
    assert (run.returncode, run.stdout) == (0, "ok\n"), run.stderr[-3000:]


def test_a_signal_that_would_end_python_ends_it_once_the_run_stopped(datasets, tmp_path):
    directory = tmp_path / "out"
    run = subprocess.run([sys.executable, "-c", DEFAULT_SIGTERM, str(datasets / "big"), str(directory)],
                         capture_output=True, text=True, timeout=600)
    assert (run.returncode, run.stdout, run.stderr) == (-signal.SIGTERM, "", "")
    check_stopped(directory, datasets / "reference")
