"""varnstead.cohort against the tool: a cohort of recordings converted on a
LocalCluster of worker processes, and on local threads, gives the files that
`varnstead convert FOLDER` gives, and a failing recording is reported."""
import logging
import os
import signal
import stat
import subprocess
import sys
import time

import pandas as pd
import pytest

import varnstead
from varnstead import cohort
from conftest import RECORDING_START, make_log, make_recording


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    """Four good recordings of different shapes, and one whose only entry is
    too short to be a log."""
    base = tmp_path_factory.mktemp("cohort")
    shapes = [((6, 0), (6, 0), (6, 40)), ((1, 0),), ((2000, 7), (3, 0)), ((0, 1), (4, 0), (9, 159))]
    good = []
    for i, sizes in enumerate(shapes):
        folder = base / f"subject{i}"
        make_recording(folder, sizes, start=RECORDING_START + 3600 * i, seed=10 * i + 1)
        good.append(str(folder))
    bad = base / "subject-bad"
    bad.mkdir()
    (bad / "r0001").write_bytes(b"\0" * 100)
    return good, str(bad)


def tool_outputs(tool, folder, out, level, *numbers):
    """{name: bytes} of `varnstead convert FOLDER -o OUT`."""
    flags = ["--compact"] if level == "compact" else []
    subprocess.run([tool, "convert", "-q", *flags, *numbers, folder, "-o", str(out)], check=True)
    return {name: (out / name).read_bytes() for name in sorted(os.listdir(out))}


def outputs_of(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as local:
        with distributed.Client(local) as client:
            yield client


@pytest.mark.parametrize("level", ["full", "compact"])
@pytest.mark.parametrize("on", ["cluster", "threads"])
def test_cohort_equals_the_tool_and_reports_the_failing_recording(recordings, tool, tmp_path, request, level, on):
    good, bad = recordings
    client = request.getfixturevalue("cluster") if on == "cluster" else None
    results = cohort.convert_recordings(good + [bad], tmp_path / "out", client=client, level=level)
    assert [result.folder for result in results] == good + [bad]
    for folder, result in zip(good, results):
        assert result.ok, result.errors
        expected = tool_outputs(tool, folder, tmp_path / "tool" / result.name, level)
        got = outputs_of(tmp_path / "out" / result.name)
        assert got == expected
        assert result.bytes_written == sum(map(len, expected.values()))
        assert [os.path.basename(output) for output in result.outputs] == list(expected)
    failed = results[-1]
    assert not failed.ok and failed.outputs == []
    assert "no raw log" in failed.errors[0] and "r0001 (100 bytes, no usable size)" in failed.errors[0]


def test_the_default_path_limit_is_the_tools_at_any_resolution(recordings, tool, tmp_path):
    # At a scale of 0.0001 the paths reach past 16777215 / 3 normalised units:
    # only the tool's default limit caps them where the stored bytes end.
    folder = recordings[0][2]
    numbers = dict(sample_scale=0.0001, path_resolution=3)
    [result] = cohort.convert_recordings([folder], tmp_path / "out", level="compact", **numbers)
    assert result.ok, result.errors
    expected = tool_outputs(tool, folder, tmp_path / "tool", "compact", "--sample-scale", "0.0001",
                            "--path-resolution", "3")
    assert outputs_of(tmp_path / "out" / result.name) == expected
    [unlimited] = cohort.convert_recordings([folder], tmp_path / "unlimited", level="compact",
                                            path_limit=16777215, **numbers)
    assert outputs_of(tmp_path / "unlimited" / unlimited.name) != expected


def test_entries_that_are_no_log_are_passed_over_as_the_tool_passes_them(tmp_path, tool):
    folder = tmp_path / "subject"
    make_recording(folder, ((3, 0), (3, 0)))
    (folder / "r0002").write_bytes(b"\0" * 512)  # the middle log, cut short: no log
    (folder / "readme.txt").write_text("not a log")
    (folder / "r-notes").mkdir()
    make_log(folder / "r0003", 2, start=RECORDING_START + 2)
    [result] = cohort.convert_recordings([folder], tmp_path / "out", level="compact")
    assert result.ok, result.errors
    assert [os.path.basename(output) for output in result.outputs] == ["r0001.compact", "r0003.compact"]
    assert "r0002 (512 bytes, no usable size)" in result.passed_over and "r-notes" in result.passed_over
    # r0003 lends r0001 its first sample, as in the tool's conversion.
    subprocess.run([tool, "convert", "-q", "--compact", str(folder), "-o", str(tmp_path / "tool")], check=True)
    assert outputs_of(tmp_path / "out" / "subject") == outputs_of(tmp_path / "tool")


def test_a_log_that_fails_leaves_the_rest_of_its_recording(tmp_path):
    folder = tmp_path / "subject"
    make_recording(folder, ((3, 0), (3, 0), (2, 0)))
    out = tmp_path / "out" / "subject"
    out.mkdir(parents=True)
    (out / "r0002.full").write_bytes(b"kept")  # an output that exists fails its log alone
    [result] = cohort.convert_recordings([folder], tmp_path / "out")
    assert [os.path.basename(output) for output in result.outputs] == ["r0001.full", "r0003.full"]
    assert len(result.errors) == 1 and "r0002" in result.errors[0] and "FileExistsError" in result.errors[0]


def test_existing_outputs_are_kept_unless_forced(recordings, tmp_path):
    good, _ = recordings
    out = tmp_path / "out"
    first = cohort.convert_recordings(good[:1], out)[0]
    kept = first.outputs[0]
    with open(kept, "wb") as changed:
        changed.write(b"mine")
    again = cohort.convert_recordings(good[:1], out)[0]
    assert not again.ok and all("FileExistsError" in error for error in again.errors)
    assert open(kept, "rb").read() == b"mine"
    forced = cohort.convert_recordings(good[:1], out, force=True)[0]
    assert forced.ok and open(kept, "rb").read() != b"mine"
    assert not [name for name in os.listdir(os.path.dirname(kept)) if name.endswith(".part")]


@pytest.mark.parametrize("make_folders,message", [
    (lambda tmp: [tmp / "a" / "same", tmp / "b" / "same"], "would both be written to same/"),
    # A trailing slash leaves the folder's name as it is.
    (lambda tmp: [str(tmp / "a" / "same"), str(tmp / "b" / "same") + os.sep], "would both be written to same/"),
])
def test_cohort_refuses_folders_that_would_share_an_output(tmp_path, make_folders, message):
    with pytest.raises(ValueError, match=message):
        cohort.convert_recordings(make_folders(tmp_path), tmp_path / "out")


def test_recordings_that_cannot_be_converted_are_reported(tmp_path):
    parent = tmp_path / "study"
    make_recording(parent / "inside", ((2, 0),))
    empty = tmp_path / "empty"
    empty.mkdir()
    cases = {
        str(tmp_path / "missing"): "FileNotFoundError",
        str(empty): "no raw log",
        # out_dir/<name> would be the recording folder itself
        str(parent / "inside"): "the output folder is the recording folder",
        "/": "the root folder has no name for its outputs' folder",
    }
    results = cohort.convert_recordings(list(cases), parent, level="compact")
    for result, (folder, message) in zip(results, cases.items()):
        assert result.folder == folder and not result.ok and message in result.errors[0], result
    assert sorted(os.listdir(parent / "inside")) == ["r0001"]


def test_a_folder_given_with_a_trailing_slash_keeps_its_name(recordings, tmp_path):
    folder = recordings[0][0]
    name = os.path.basename(folder)
    results = cohort.convert_recordings([folder + os.sep], tmp_path / "out", level="compact")
    assert results[0].ok and results[0].name == name and os.listdir(tmp_path / "out") == [name]
    table = cohort.epochs([folder + os.sep], epoch="1s", sample_offset=0, sample_scale=4096, outputs=tmp_path / "e")
    assert list(table["recording"]) == [name] and os.path.basename(table["file"][0]).startswith(name + "-")


def test_cohort_epochs_on_the_cluster_equal_each_recording_alone(recordings, cluster, tmp_path):
    good, bad = recordings
    table = cohort.epochs(good + [bad], client=cluster, epoch="1s", sample_offset=0, sample_scale=4096,
                          outputs=tmp_path)
    assert list(table["recording"]) == [os.path.basename(folder) for folder in good + [bad]]
    for folder, file in zip(good, table["file"]):
        alone = varnstead.epochs(folder, "1s", sample_offset=0, sample_scale=4096)
        pd.testing.assert_frame_equal(cohort.read_epochs(file), alone)
    assert table["file"].iloc[-1] is None and "100" in table["error"].iloc[-1]


def test_relative_paths_reach_workers_that_run_elsewhere(cluster, tmp_path, monkeypatch):
    # The cluster's workers were started in another folder than this one.
    make_recording(tmp_path / "study" / "subject", ((3, 0), (2, 0)))
    monkeypatch.chdir(tmp_path / "study")
    [result] = cohort.convert_recordings(["subject"], "out", client=cluster)
    assert result.ok, result.errors
    assert result.folder == "subject"
    assert result.outputs == [os.path.join("out", "subject", "r0001.full"), os.path.join("out", "subject", "r0002.full")]
    assert sorted(os.listdir(tmp_path / "study" / "out" / "subject")) == ["r0001.full", "r0002.full"]
    table = cohort.epochs(["subject"], client=cluster, epoch="1s", sample_offset=0, sample_scale=4096, outputs="e")
    assert table["error"][0] is None and table["epochs"][0] > 0
    assert os.path.dirname(table["file"][0]) == str(tmp_path / "study" / "e")


def start_worker(address, tmp_path, **environment):
    """A `dask worker` process of its own (no nanny to bring it back)."""
    env = dict(os.environ, **environment)
    return subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
                             "--no-nanny", "--no-dashboard", "--local-directory", str(tmp_path / "worker")],
                            env=env, cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@pytest.fixture
def scheduler():
    """A cluster with a scheduler and no worker of its own."""
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=0, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as local:
        with distributed.Client(local) as client:
            yield local.scheduler_address, client


def test_a_worker_that_cannot_import_the_package_fails_its_recordings(recordings, scheduler, tmp_path):
    address, client = scheduler
    worker = start_worker(address, tmp_path, PYTHONPATH="")
    try:
        client.wait_for_workers(1, timeout=60)
        started = time.monotonic()
        results = cohort.convert_recordings(recordings[0][:2], tmp_path / "out", client=client, worker_wait=5)
        assert time.monotonic() - started < 60
    finally:
        worker.kill()
        worker.wait()
    for result in results:
        assert not result.ok and "ModuleNotFoundError" in result.errors[0], result.errors


def test_a_cluster_left_without_workers_ends_the_run_with_the_failures(recordings, scheduler, tmp_path):
    address, client = scheduler
    worker = start_worker(address, tmp_path)
    client.wait_for_workers(1, timeout=60)
    worker.kill()
    worker.wait()
    started = time.monotonic()
    results = cohort.convert_recordings(recordings[0][:2], tmp_path / "out", client=client, worker_wait=2,
                                        startup_wait=2)
    assert time.monotonic() - started < 30
    for result in results:
        assert not result.ok and "NoWorkerLeft" in result.errors[0], result.errors
    table = cohort.epochs(recordings[0][:1], client=client, worker_wait=2, startup_wait=2, outputs=tmp_path / "e")
    assert table["error"][0].startswith("NoWorkerLeft: ")


def test_a_task_run_again_takes_the_outputs_its_first_run_finished(recordings, tmp_path):
    folder = recordings[0][0]
    [first] = cohort.convert_recordings([folder], tmp_path / "out")
    assert first.ok, first.errors
    finished = outputs_of(tmp_path / "out" / first.name)
    last = first.outputs[-1]
    os.unlink(last)  # the first run was killed before its last log
    [again] = cohort.convert_recordings([folder], tmp_path / "out")
    assert again.ok, again.errors
    # Only the last log was written again.
    assert again.outputs == first.outputs and again.bytes_written == len(finished[os.path.basename(last)])
    assert outputs_of(tmp_path / "out" / first.name) == finished


def test_a_process_killed_while_it_writes_leaves_no_part_of_the_output(tmp_path):
    folder = tmp_path / "subject"
    make_recording(folder, ((2000, 0),))  # 188 kB of full records
    # Past the file size limit the kernel kills the process in the write.
    script = ("import resource, signal, sys\n"
              "from varnstead import cohort\n"
              "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)  # Python ignores it\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))\n"
              "cohort.convert_recording(sys.argv[1], sys.argv[2])\n")
    died = subprocess.run([sys.executable, "-c", script, str(folder), str(tmp_path / "out")],
                          capture_output=True, timeout=60)
    assert died.returncode == -signal.SIGXFSZ, died.stderr
    assert os.listdir(tmp_path / "out" / "subject") == []


def test_force_replaces_regular_files_only(tmp_path):
    folder = tmp_path / "subject"
    make_recording(folder, ((3, 0), (3, 0), (3, 0)))
    out = tmp_path / "out" / "subject"
    out.mkdir(parents=True)
    (tmp_path / "elsewhere").write_bytes(b"not an output")
    os.symlink(tmp_path / "elsewhere", out / "r0001.full")
    os.mkfifo(out / "r0002.full")
    (out / "r0003.full").write_bytes(b"old")
    [result] = cohort.convert_recordings([folder], tmp_path / "out", force=True)
    assert result.outputs == [str(out / "r0003.full")]
    assert "r0001.full: is a symbolic link" in result.errors[0] and "even with force=True" in result.errors[0]
    assert "r0002.full: is a FIFO" in result.errors[1]
    assert (tmp_path / "elsewhere").read_bytes() == b"not an output"
    assert os.path.islink(out / "r0001.full") and stat.S_ISFIFO(os.lstat(out / "r0002.full").st_mode)


@pytest.mark.parametrize("given", [".", "..", "../../subject"])
def test_a_folder_named_by_dots_writes_into_out_dir(tmp_path, monkeypatch, given):
    make_recording(tmp_path / "study" / "subject", ((3, 0),))
    (tmp_path / "study" / "subject" / "notes").mkdir()
    monkeypatch.chdir(tmp_path / "study" / "subject" / ("notes" if given.startswith("..") else ""))
    [result] = cohort.convert_recordings([given], tmp_path / "out")
    assert result.ok and result.name == "subject", result.errors
    assert os.listdir(tmp_path / "out") == ["subject"]
    assert sorted(os.listdir(tmp_path)) == ["out", "study"]


def test_log_names_that_are_not_utf8_work_as_in_the_tool(tmp_path, tool, cluster):
    folder = tmp_path / "subject"
    folder.mkdir()
    odd = os.fsdecode(b"r\xff02")
    make_log(folder / "r\u00e901", 3, 0, RECORDING_START)  # UTF-8 0xc3 0xa9: before 0xff
    make_log(folder / odd, 3, 0, RECORDING_START + 1)
    for client in (None, cluster):
        [result] = cohort.convert_recordings([folder], tmp_path / "out", client=client, force=True)
        assert result.ok, result.errors
        assert [os.path.basename(output) for output in result.outputs] == ["r\u00e901.full", odd + ".full"]
    expected = tool_outputs(tool, str(folder), tmp_path / "tool", "full")
    assert outputs_of(tmp_path / "out" / "subject") == expected
    table = cohort.epochs([folder], client=cluster, epoch="1s", sample_offset=0, sample_scale=4096,
                          outputs=tmp_path / "e")
    assert table["error"][0] is None and table["epochs"][0] > 0
    _, info = varnstead.read(folder, calibration=False)
    assert [os.path.basename(log["path"]) for log in info["logs"]] == ["r\u00e901", odd]


CONVERT_AND_TELL = """
import sys
from varnstead import cohort
results = cohort.convert_recordings(sys.argv[2:], sys.argv[1], jobs=4)
print(sum(result.bytes_written for result in results))
print("\\n".join(error for result in results for error in result.errors))
"""


def test_two_conversions_into_one_folder_at_once_take_what_the_other_wrote(tmp_path):
    # Many small logs, so that the two runs meet at the same outputs often.
    folders = []
    for i in range(4):
        folders.append(str(tmp_path / f"subject{i}"))
        make_recording(folders[-1], [(3, 0)] * 60, start=RECORDING_START + 3600 * i, seed=i + 1)
    for attempt in range(3):
        out = tmp_path / f"out{attempt}"
        runs = [subprocess.Popen([sys.executable, "-c", CONVERT_AND_TELL, str(out), *folders], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for _ in range(2)]
        told = [run.communicate(timeout=120) for run in runs]
        assert all(run.returncode == 0 for run in runs), told
        assert [lines.split() for lines, _ in told] == [lines.split()[:1] for lines, _ in told], told  # no failure
        # Each output was written once, by one run or the other.
        total = sum(os.path.getsize(os.path.join(root, name)) for root, _, names in os.walk(out) for name in names)
        assert sum(int(lines.splitlines()[0]) for lines, _ in told) == total
