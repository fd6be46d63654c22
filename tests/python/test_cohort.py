"""varnstead.cohort against the tool: a cohort of recordings converted on a
LocalCluster of worker processes, and on local threads, gives the files that
`varnstead convert FOLDER` gives, and a failing recording is reported."""
import logging
import os
import subprocess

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
    }
    results = cohort.convert_recordings(list(cases), parent, level="compact")
    for result, (folder, message) in zip(results, cases.items()):
        assert result.folder == folder and not result.ok and message in result.errors[0], result
    assert sorted(os.listdir(parent / "inside")) == ["r0001"]


def test_cohort_epochs_on_the_cluster_equal_each_recording_alone(recordings, cluster):
    good, bad = recordings
    table = cohort.epochs(good + [bad], client=cluster, epoch="1s", sample_offset=0, sample_scale=4096)
    names = [os.path.basename(folder) for folder in good]
    assert list(table["recording"].unique()) == names
    for folder, name in zip(good, names):
        alone = varnstead.epochs(folder, "1s", sample_offset=0, sample_scale=4096)
        assert table[table["recording"] == name].drop(columns="recording").equals(alone)
    assert list(table.attrs["errors"]) == ["subject-bad"] and "100" in table.attrs["errors"]["subject-bad"]
