"""tabulon.dask on a LocalCluster of two worker processes: the cohort's frame against pandas.concat
of each dataset's table, its refusals, that making it reads no raw file, and convert() against the
tool's own runs. Needs TABULON and TABULON_SYNTH in the environment, like the module's other tests."""

import ctypes
import fcntl
import hashlib
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import tabulon

distributed = pytest.importorskip("distributed")
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")  # Debian's tornado
import tabulon.dask  # noqa: E402  (after the check: Dask is optional)

TOOL = os.environ["TABULON"]
SYNTH = os.environ["TABULON_SYNTH"]

# The cohort: two datasets with recordings, one without; the last one has no QRS stream at all.
COHORT = {
    "alpha": ["--duration", "20", "--recordings", "2", "--seed", "3"],
    "beta, ü": ["--duration", "15", "--recordings", "0", "--seed", "7", "--event-tables"],
    "gamma": ["--duration", "12", "--recordings", "1", "--seed", "5"],
}


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


@pytest.fixture(scope="module")
def cohort(tmp_path_factory):
    root = tmp_path_factory.mktemp("cohort")
    paths = []
    for name, options in COHORT.items():
        subprocess.run([SYNTH, "--out", str(root / name), *options], check=True, stdout=subprocess.DEVNULL)
        paths.append(str(root / name))
    for qrs in (root / "gamma").rglob("QRS.hxd"):
        qrs.unlink()
    return paths


def snapshot(directory):
    return {str(p.relative_to(directory)): hashlib.sha256(p.read_bytes()).hexdigest() if p.is_file() else "dir"
            for p in sorted(Path(directory).rglob("*"))}


def concatenated(paths, name, keywords):
    frames = []
    for path in paths:
        try:
            frame = tabulon.Dataset(path).table(name, **keywords)
        except KeyError:
            continue
        frame.insert(0, "dataset", path)
        frames.append(frame)
    concatenated = pd.concat(frames, ignore_index=True)
    concatenated["dataset"] = concatenated["dataset"].astype(pd.CategoricalDtype(paths))  # the cohort's paths
    return concatenated


# (table, keywords): a sampled table of one recording, an event stream, a merged table (with and
# without header, in epoch time with quality, in a window), the grouped table.
TABLES = [
    ("ECG_I", {"recording": "record_1"}),
    ("QRS", {}),
    ("heart_rate", {}),
    ("heart_rate", {"epoch": True, "quality": True, "header": False}),
    ("heart_rate", {"start": 5, "stop": 16.5}),
    ("outputData", {"epoch": True}),
    ("heart_rate", {"names": "short", "time": "datetime", "quality": True}),
    ("QRS", {"names": "short", "time": "datetime", "start": 3}),
]


@pytest.mark.parametrize("name, keywords", TABLES, ids=[f"{n}-{'-'.join(k)}" for n, k in TABLES])
def test_the_cohort_equals_the_concatenated_tables(client, cohort, name, keywords):
    frame = tabulon.dask.table(cohort, name, **keywords)
    expected = concatenated(cohort, name, keywords)
    assert frame.npartitions == len(cohort)
    assert list(frame.columns) == list(expected.columns)
    assert list(frame.dtypes) == list(expected.dtypes)
    computed = frame.compute().reset_index(drop=True)
    pd.testing.assert_frame_equal(computed, expected)


def test_the_dataset_column_refers_to_one_str_per_dataset(client, cohort):
    # A str made for each row would cost some 100 bytes a row, six times a sampled table's own
    # columns, in every partition a worker holds (and in what it sends).
    frame = tabulon.dask.table(cohort, "ECG_I").compute()
    assert len({id(text) for text in frame["dataset"]}) == frame["dataset"].nunique() >= 2


def test_a_partition_takes_the_tables_columns_without_a_copy(cohort, monkeypatch):
    made = []

    class Recorded(tabulon.Dataset):
        def table(self, *args, **keywords):
            made.append(super().table(*args, **keywords))
            return made[-1]

    monkeypatch.setattr(tabulon.dask, "Dataset", Recorded)
    partition = tabulon.dask.table(cohort, "ECG_I", time="datetime").get_partition(0).compute(scheduler="sync")
    assert partition["dataset"].cat.codes.dtype == "int8"
    for label in made[0].columns:
        assert np.shares_memory(partition[label].array._ndarray, made[0][label].array._ndarray), label


def test_a_groupby_across_the_cohort(client, cohort):
    frame = tabulon.dask.table(cohort, "heart_rate")
    value = frame.columns[2]
    means = frame.groupby("dataset")[value].mean().compute()
    expected = concatenated(cohort, "heart_rate", {}).groupby("dataset")[value].mean()
    pd.testing.assert_series_equal(means.sort_index(), expected.sort_index())


def test_no_dataset_with_the_table_is_a_key_error(cohort):
    with pytest.raises(KeyError):
        tabulon.dask.table(cohort[2:], "QRS")


def test_a_refused_dataset_is_named(cohort, tmp_path):
    refused = tmp_path / "refused, ü"
    shutil.copytree(cohort[0], refused)
    (refused / "info.json").unlink()
    with pytest.raises(tabulon.Error) as alone:
        tabulon.Dataset(refused)
    with pytest.raises(tabulon.Error) as raised:
        tabulon.dask.table([cohort[1], str(refused), cohort[0]], "heart_rate")
    assert str(raised.value) == f"{refused}: {alone.value}"


class OpenWatch:
    """The files opened in some directories (inotify), by any process."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000

    def __init__(self, directories):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        assert self.fd >= 0
        for directory in directories:
            assert self.libc.inotify_add_watch(self.fd, os.fsencode(directory), self.IN_OPEN) >= 0

    def opened(self):
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                names.append(data[offset + 16:offset + 16 + length].rstrip(b"\0").decode())
                offset += 16 + length

    def close(self):
        os.close(self.fd)


def test_making_the_frame_reads_no_raw_file(client, cohort):
    directories = [d for path in cohort for d in [path, *map(str, Path(path).glob("record_*"))]]
    watch = OpenWatch(directories)
    try:
        frame = tabulon.dask.table(cohort, "heart_rate", quality=True)
        planned = watch.opened()
        frame.compute()
        computed = watch.opened()
    finally:
        watch.close()
    assert planned and not [name for name in planned if name.endswith((".wav", ".hxd"))]
    assert "heart_rate.wav" in computed and "heart_rate_quality.wav" in computed  # the workers read them


def run_tool(arguments):
    done = subprocess.run([TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.returncode, os.fsdecode(done.stdout)


def test_convert_gives_the_tools_runs(client, cohort, tmp_path):
    broken = tmp_path / "broken"
    shutil.copytree(cohort[0], broken)
    (broken / "record_2" / "info.json").write_text('{"start": "x"}')
    datasets = [cohort[0], str(broken), cohort[1]]
    before = {path: snapshot(path) for path in datasets}
    options = ["-epoch"]
    output = tmp_path / "out"
    expected = []
    for path in datasets:
        status, text = run_tool([path, *options, "-output", str(output / Path(path).name)])
        expected.append((status, text))
    shutil.move(output, tmp_path / "by_tool")

    results = tabulon.dask.convert(datasets, options, output)

    assert [(r.status, r.text) for r in results] == expected
    assert [r.status for r in results] == [0, 1, 0]
    assert [r.dataset for r in results] == datasets
    assert [r.count_line for r in results] == [text.splitlines()[-1] for _, text in expected]
    assert results[0].count_line.endswith(" file converted")
    assert snapshot(output) == snapshot(tmp_path / "by_tool")
    assert {path: snapshot(path) for path in datasets} == before


def test_convert_names_each_output_after_the_datasets_real_name(client, cohort, tmp_path, monkeypatch):
    # Relative paths are the caller's (the workers run elsewhere); ".", ".." and a link are named
    # as the file system resolves them, and every run writes under output_root/<name> only.
    dataset = tmp_path / "copy"
    shutil.copytree(cohort[2], dataset)
    (tmp_path / "link").symlink_to(dataset)
    status, text = run_tool([str(dataset), "-output", str(tmp_path / "by_tool")])
    cases = [  # (working directory, dataset, output_root)
        (dataset, ".", "../out"),
        (dataset / "record_1", "..", "../../out2/inner"),
        (dataset / "record_1", str(dataset) + "/", str(tmp_path / "out3")),
        (tmp_path, "link", "out4"),
        (tmp_path, "link/record_1/..", "out5"),
    ]
    for directory, path, root in cases:
        monkeypatch.chdir(directory)
        [result] = tabulon.dask.convert([path], [], root)
        output = Path(directory, root).resolve()
        assert sorted(p.name for p in output.iterdir()) == ["copy"], (path, root)
        assert Path(result.output).resolve() == output / "copy"
        assert result.dataset == path and result.status == status == 0
        assert snapshot(output / "copy") == snapshot(tmp_path / "by_tool"), (path, root)
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="^/ resolves to /, which has no directory name"):
        tabulon.dask.convert([str(dataset), "/"], [], "out6")
    assert not (tmp_path / "out6").exists()


# A worker killed once in the task: after the tool's run returned (its tables written, no result
# yet), or after the tables took their place (the result kept, not yet delivered). The output
# directory holds an earlier -noheader run's tables, which a -noheader run continues (run twice,
# it would double their rows) and an -epoch run replaces.
@pytest.mark.parametrize("options", [["-noheader"], ["-epoch"]], ids=lambda o: o[0])
@pytest.mark.parametrize("killed_after", ["run", "_into_place"])
def test_a_task_run_again_after_its_worker_died_equals_one_clean_run(cohort, tmp_path, killed_after, options):
    dataset = cohort[0]
    by_tool = tmp_path / "by_tool" / "alpha"
    out = tmp_path / "out"
    for directory in (by_tool, out / "alpha"):
        run_tool([dataset, "-noheader", "-output", str(directory)])
    status, text = run_tool([dataset, *options, "-output", str(by_tool)])
    assert status == 0

    def die_once(name):
        import os as worker_os
        import signal
        import tabulon.dask as in_worker
        step = getattr(in_worker, name)

        def then_die(*arguments):
            step(*arguments)
            worker_os.kill(worker_os.getpid(), signal.SIGKILL)
        setattr(in_worker, name, then_die)

    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            connected.run(die_once, killed_after)  # a restarted worker imports the module afresh
            [result] = tabulon.dask.convert([dataset], options, out)
    assert (result.status, result.text) == (status, text)
    assert snapshot(out) == snapshot(tmp_path / "by_tool")


def test_convert_stops_while_another_converts_into_the_same_directory(client, cohort, tmp_path):
    # Its runs convert aside, beyond the tool's own lock: convert()'s lock of the name stands in.
    out = tmp_path / "out"
    out.mkdir()
    held = os.open(out / ".tabulon-convert-alpha.lock", os.O_RDWR | os.O_CREAT)
    try:
        fcntl.flock(held, fcntl.LOCK_EX)
        [result] = tabulon.dask.convert([cohort[0]], [], out)
    finally:
        os.close(held)
    assert (result.status, result.text) == (1, f"{out / 'alpha'} is being converted by another run. Aborted\n")
    assert os.listdir(out) == [".tabulon-convert-alpha.lock"]


def test_convert_of_refused_datasets_makes_no_directory(client, cohort, tmp_path):
    missing = tmp_path / "missing"
    status, text = run_tool([str(missing), "-output", str(tmp_path / "by_tool")])
    [result] = tabulon.dask.convert([missing], [], tmp_path / "new" / "root")
    assert (result.status, result.text) == (status, text) == (1, f"{missing} is not a valid directory. Aborted\n")
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("make", [lambda at: at.write_text("a file"), lambda at: at.symlink_to(at.parent / "nowhere")],
                         ids=["file", "dangling-link"])
def test_convert_where_no_directory_can_be_gives_the_tools_refusal(client, cohort, tmp_path, make):
    for root in ("by_tool", "out"):
        (tmp_path / root).mkdir()
        make(tmp_path / root / "alpha")
    status, text = run_tool([cohort[0], "-output", str(tmp_path / "by_tool" / "alpha")])
    [result] = tabulon.dask.convert([cohort[0]], [], tmp_path / "out")
    assert (result.status, result.text) == (status, text.replace("by_tool", "out"))
    assert status == 1 and os.listdir(tmp_path / "out") == ["alpha"]


def test_convert_refuses_two_datasets_of_one_name_before_any_task(client, cohort, tmp_path):
    twin = tmp_path / "elsewhere" / Path(cohort[0]).name
    shutil.copytree(cohort[0], twin)
    with pytest.raises(ValueError, match="the same directory name"):
        tabulon.dask.convert([cohort[0], cohort[1], str(twin)], [], tmp_path / "out")
    assert not (tmp_path / "out").exists()


def test_importing_tabulon_imports_no_dask():
    code = "import sys, tabulon; assert not [m for m in sys.modules if m.split('.')[0] in ('dask', 'distributed')]"
    subprocess.run([sys.executable, "-c", code], check=True)


@pytest.mark.parametrize("call", [
    lambda c, out: tabulon.dask.convert([c[0] + "\0x"], [], out),
    lambda c, out: tabulon.dask.convert(c, ["-epoch\0"], out),
    lambda c, out: tabulon.dask.convert(c, [], str(out) + "\0x"),
    lambda c, out: tabulon.dask.table([c[0], c[1] + "\0x"], "heart_rate"),
], ids=["dataset", "option", "output_root", "table"])
def test_a_nul_byte_is_refused_before_any_task(cohort, tmp_path, call):
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(cohort, tmp_path / "out")
    assert not (tmp_path / "out").exists()
