"""varnstead.samples, read, epochs and calibrate against the tool's CSV and
JSON on generated recordings, and their errors."""
import csv
import io
import json
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import varnstead
from varnstead import cohort
from conftest import RECORDING_START, built, make_log

OFFSET, SCALE = (20.0, -30.0, 10.0), (4000.0, 4100.0, 4050.0)


def make_recording_of(folder, *arguments):
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return str(folder)


@pytest.fixture(scope="module")
def sweep(tmp_path_factory):
    """Still periods in many orientations at 100 Hz, with a known per-axis
    offset and scale, in logs of 2000 records."""
    return make_recording_of(tmp_path_factory.mktemp("sweep") / "sweep", "sweep", "--offset", ",".join(map(str, OFFSET)),
                             "--scale", ",".join(map(str, SCALE)), "--records-per-log", "2000")


@pytest.fixture(scope="module")
def days(tmp_path_factory):
    """Two days at 25 Hz with an off-body period on the second."""
    return make_recording_of(tmp_path_factory.mktemp("days") / "days", "days", "--days", "2")


@pytest.fixture(scope="module")
def gapped(tmp_path_factory):
    """Three logs: the second starts 100 s late (a gap at a log boundary), the
    third ends in a partial record."""
    folder = tmp_path_factory.mktemp("gapped")
    make_log(folder / "r0001", 30, 0, RECORDING_START, seed=1)
    make_log(folder / "r0002", 30, 0, RECORDING_START + 100, seed=2)
    make_log(folder / "r0003", 7, 33, RECORDING_START + 103, seed=3)
    return str(folder)


def tool_csv(*arguments):
    result = subprocess.run([built("VARNSTEAD_TOOL"), *arguments, "-q"], check=True, capture_output=True)
    return list(csv.DictReader(io.StringIO(result.stdout.decode())))


@pytest.mark.parametrize("recording", ["gapped", "sweep", "examples"])
def test_samples_in_counts_are_the_tool_csv(recording, request):
    path = os.path.join(os.environ["VARNSTEAD_SOURCE_DIR"], "examples", "recording") if recording == "examples" \
        else request.getfixturevalue(recording)
    frame = varnstead.samples(path)
    rows = tool_csv("samples", path, "--time", "unix")
    assert len(frame) == len(rows) > 0
    assert list(frame.columns) == ["x", "y", "z"] and frame.index.tz is not None and str(frame.index.tz) == "UTC"
    for axis in "xyz":
        assert frame[axis].dtype == np.int16
        assert (frame[axis].to_numpy() == np.array([int(row[axis]) for row in rows])).all()
    milliseconds = np.array([round(float(row["time"]) * 1000) for row in rows])
    assert (np.round(frame.index.asi8 / 1e6).astype(np.int64) == milliseconds).all()


def test_samples_across_the_gap_keep_their_own_times(gapped):
    frame = varnstead.samples(gapped)
    steps = np.diff(frame.index.asi8)
    assert (steps[:299] == 10_000_000).all()  # 30 records of 10 samples at 100 Hz
    assert steps[299] == 100 * 10**9 - 299 * 10**7  # from the last sample of r0001 to r0002's first
    _, info = varnstead.read(gapped, calibration=False)
    assert len(info["gaps"]) == 1 and info["gaps"][0]["log"].endswith("r0002")
    assert info["gaps"][0]["resume"] == pd.Timestamp(RECORDING_START + 100, unit="s", tz="UTC")


@pytest.mark.parametrize("units", [
    ("--sample-offset", "2048", "--sample-scale", "512"),
    ("--calibration", "FILE"),
])
def test_samples_in_g_are_the_tool_csv(sweep, tmp_path, units):
    if units[0] == "--calibration":
        calibration_file = tmp_path / "calibration.json"
        calibration_file.write_text(json.dumps({"offset": list(OFFSET), "scale": list(SCALE)}))
        units = ("--calibration", str(calibration_file))
        frame = varnstead.samples(sweep, "g", calibration=calibration_file)
        assert frame.equals(varnstead.samples(sweep, "g", calibration={"offset": OFFSET, "scale": SCALE}))
    else:
        frame = varnstead.samples(sweep, "g", sample_offset=2048, sample_scale=512)
    rows = tool_csv("samples", sweep, "--units", "g", *units)
    assert len(frame) == len(rows)
    for axis in "xyz":
        assert frame[axis].dtype == np.float64
        assert np.allclose(frame[axis].to_numpy(), [float(row[axis]) for row in rows], rtol=0, atol=1e-6)  # the CSV's sixth decimal


def test_calibrate_is_the_tool_calibration_and_recovers_the_device(sweep):
    report = varnstead.calibrate(sweep)
    tool = json.loads(subprocess.run([built("VARNSTEAD_TOOL"), "calibrate", sweep, "-q"], check=True,
                                     capture_output=True).stdout)
    assert report == tool
    assert np.allclose(report["offset"], OFFSET, atol=4.0)  # counts: about 1 mg
    assert np.allclose(report["scale"], SCALE, rtol=2e-3)
    assert report["error_after_mg"] < report["error_before_mg"]
    # Given back as a calibration, it gives the autocalibrated samples.
    assert varnstead.samples(sweep, "g", calibration=report).equals(varnstead.samples(sweep, "g"))


def test_epochs_are_the_tool_epochs(days):
    table = varnstead.epochs(days, "60s")
    rows = tool_csv("epochs", days, "--epoch", "60s", "--time", "unix")
    assert len(table) == len(rows) == 2 * 1440
    assert list(table.columns) == list(rows[0])[1:]
    assert (table.index.asi8 == np.array([round(float(row["start"]) * 1e9) for row in rows])).all()
    for column in table.columns:
        expected = np.array([float(row[column]) for row in rows])
        assert np.allclose(table[column].to_numpy(dtype=float), expected, rtol=0, atol=1e-3), column
    off_body = table[table.nonwear]
    assert len(off_body) > 0
    assert off_body.index.min() >= pd.Timestamp("2015-06-02T08:00:00Z")
    assert off_body.index.max() < pd.Timestamp("2015-06-02T13:00:00Z")


def test_epochs_on_threads_are_those_of_one_thread(days):
    # Two days at 25 Hz: four ranges of records, joined in order.
    one = varnstead.epochs(days, "5s", sample_offset=0, sample_scale=4096, jobs=1)
    many = varnstead.epochs(days, "5s", sample_offset=0, sample_scale=4096, jobs=4)
    pd.testing.assert_frame_equal(many, one, check_exact=True)
    for wrong in (0, 257, 2.0, True):
        with pytest.raises(ValueError, match="jobs"):
            varnstead.epochs(days, "5s", sample_offset=0, sample_scale=4096, jobs=wrong)


def test_read_gives_g_with_nonwear_as_nan_and_the_info(days):
    frame, info = varnstead.read(days)
    assert frame["x"].dtype == np.float64 and len(frame) == info["samples"] == 2 * 86400 * 25
    assert info["sample_rate_hz"] == 25 and info["gaps"] == []
    assert info["start"] == frame.index[0] and info["end"] == frame.index[-1]
    assert info["calibration"]["source"] == "data"
    assert info["calibration"]["error_after_mg"] <= info["calibration"]["error_before_mg"]
    assert len(info["nonwear"]) >= 1 and info["nonwear_time"] >= pd.Timedelta("2h")
    unworn = frame["x"].isna()
    assert unworn.sum() == sum(((frame.index >= begin) & (frame.index < end)).sum() for begin, end in info["nonwear"])
    assert frame.loc["2015-06-01T12:00:00Z":"2015-06-01T13:00:00Z", "x"].notna().all()
    # A period takes the sample at its start and not the one at its end.
    for begin, end in info["nonwear"]:
        first, after = frame.index.searchsorted(begin), frame.index.searchsorted(end)
        assert 0 < first and after < len(frame), "periods within the recording"
        assert frame.index[first] == begin and frame.index[after] == end
        assert frame["x"].iloc[first - 1:first + 1].isna().tolist() == [False, True]
        assert frame["x"].iloc[after - 1:after + 1].isna().tolist() == [True, False]
    kept, _ = varnstead.read(days, detect_nonwear=False)
    assert kept["x"].notna().all()


def test_read_resampled_is_the_tool_resampled_csv(sweep, tmp_path):
    calibration = {"offset": list(OFFSET), "scale": list(SCALE)}
    (tmp_path / "calibration.json").write_text(json.dumps(calibration))
    frame, info = varnstead.read(sweep, calibration=calibration, detect_nonwear=False, resample_hz=30)
    rows = tool_csv("samples", sweep, "--calibration", str(tmp_path / "calibration.json"), "--resample", "30Hz",
                    "--time", "unix")
    assert len(frame) == len(rows) == info["resampled_samples"] > 0
    # On the grid of whole thirtieths of a second in UTC.
    first = int(frame.index.asi8[0])
    assert first == (-(-first * 30 // 10**9)) * 10**9 // 30
    assert set(np.diff(frame.index.asi8)) <= {10**9 // 30, 10**9 // 30 + 1}
    for axis in "xyz":
        assert np.allclose(frame[axis].to_numpy(), [float(row[axis]) for row in rows], rtol=0, atol=1e-6)  # the CSV's sixth decimal


def test_time_that_goes_back_is_set_aside_so_no_time_comes_twice(tmp_path):
    # Two minutes at 100 Hz, then the clock steps back 30 s and runs on for a minute.
    first = open(make_log(tmp_path / "first", 1200, 0, RECORDING_START, seed=1), "rb").read()
    back = open(make_log(tmp_path / "back", 600, 0, RECORDING_START + 90, seed=2), "rb").read()
    (tmp_path / "r0001").write_bytes(first + back[512:])
    frame, info = varnstead.read(str(tmp_path / "r0001"), calibration=False, detect_nonwear=False, resample_hz=25)
    assert frame.index.is_unique and frame.index.is_monotonic_increasing
    assert len(frame) == 150 * 25
    assert info["samples"] == 15000 and info["samples_set_aside"] == 3000
    assert info["gap_count"] == 1 and info["gaps"][0]["set_aside"] == 3000
    assert info["gaps"][0]["resume"] == pd.Timestamp(RECORDING_START + 90, unit="s", tz="UTC")


def test_the_columns_are_the_library_arrays_not_copies(sweep):
    def owner(array):
        while isinstance(array.base, np.ndarray):
            array = array.base
        return type(array.base).__name__

    frame = varnstead.samples(sweep)
    frame_g, _ = varnstead.read(sweep)
    for array in (frame["x"].to_numpy(), frame["z"].to_numpy(), frame.index.asi8, frame_g["y"].to_numpy()):
        assert owner(array) == "PyCapsule"


def test_a_folder_gives_the_logs_the_tool_takes_and_names_the_rest(tmp_path):
    folder = tmp_path / "with-strays"
    folder.mkdir()
    make_log(folder / "rB", 30, 0, RECORDING_START, seed=1)  # before "ra": byte order of the names
    make_log(folder / "ra", 20, 5, RECORDING_START + 3, seed=2)
    (folder / "readme.txt").write_text("not a log")
    (folder / "rest").write_bytes(b"\0" * 100)  # too short to be a log
    with pytest.warns(UserWarning, match=r"passed over as no log: readme.txt \(9 bytes.*; rest \(100 bytes"):
        frame = varnstead.samples(folder)
    rows = tool_csv("samples", str(folder), "--time", "unix")
    assert len(frame) == len(rows) == 500
    for axis in "xyz":
        assert (frame[axis].to_numpy() == np.array([int(row[axis]) for row in rows])).all()
    units = ("--sample-offset", "0", "--sample-scale", "4096")
    with pytest.warns(UserWarning, match="rest"):
        table = varnstead.epochs(folder, "1s", sample_offset=0, sample_scale=4096)
    rows = tool_csv("epochs", str(folder), "--epoch", "1s", "--time", "unix", *units)
    assert len(table) == len(rows) > 0
    for column in table.columns:
        expected = np.array([float(row[column]) for row in rows])
        assert np.allclose(table[column].to_numpy(dtype=float), expected, rtol=0, atol=1e-3), column
    with pytest.warns(UserWarning):
        _, info = varnstead.read(folder, calibration=False)
    assert [log["path"] for log in info["logs"]] == [str(folder / "rB"), str(folder / "ra")]
    assert info["passed_over"] == [{"name": "readme.txt", "why": "9 bytes, no usable size"},
                                   {"name": "rest", "why": "100 bytes, no usable size"}]


def test_outputs_are_no_logs_and_overlapping_logs_are_refused_unless_listed(tmp_path):
    folder = tmp_path / "copied"
    folder.mkdir()
    first = make_log(folder / "r0001", 20, 0, RECORDING_START, seed=1)
    second = make_log(folder / "r0002", 20, 0, RECORDING_START + 2, seed=2)
    (folder / "r0001.compact").write_bytes((folder / "r0001").read_bytes())
    with pytest.warns(UserWarning, match=r"r0001.compact \(named as an output, never a log\)"):
        assert len(varnstead.samples(folder)) == 400
    (folder / "r0002.bak").write_bytes((folder / "r0002").read_bytes())
    with pytest.raises(ValueError, match="the times of r0002 and r0002.bak overlap.*one by one"):
        varnstead.read(folder, calibration=False)
    listed = varnstead.samples([second, first])
    rows = tool_csv("samples", first, second, "--time", "unix")
    assert len(listed) == len(rows) == 400
    assert (listed["x"].to_numpy() == np.array([int(row["x"]) for row in rows])).all()


def test_info_names_the_recording_and_what_the_header_says_of_the_unit(tmp_path):
    folder = tmp_path / "subject-7"
    folder.mkdir()
    log = make_log(folder / "r0001", 20)
    expected = ("subject-7", "VRN motion log 2.1", "rate=100Hz,axes=3,range=16g")
    for given in (folder, log, [log]):
        _, info = varnstead.read(given, calibration=False)
        assert (info["recording"], info["unit"], info["unit_settings"]) == expected
    header = varnstead.read_header(log)
    assert (header["unit"], header["unit_settings"]) == expected[1:]


def test_a_time_range_narrows_the_samples(gapped):
    frame = varnstead.samples(gapped, start="2015-06-01T08:00:01Z", end=RECORDING_START + 2)
    assert len(frame) == 100
    assert frame.index[0] == pd.Timestamp("2015-06-01T08:00:01Z")


# (call, exception, words of the message)
ERRORS = [
    (lambda tmp: varnstead.samples(tmp / "missing"), FileNotFoundError, "no such log or folder"),
    (lambda tmp: varnstead.samples(_file(tmp / "r0001", 100)), ValueError, "100"),
    (lambda tmp: varnstead.epochs(tmp), FileNotFoundError, 'no raw log (logs are the files whose names begin with a lowercase "r"'),
    (lambda tmp: varnstead.calibrate(make_log(tmp / "r0001", 50)), ValueError, "still"),
    (lambda tmp: varnstead.samples(make_log(tmp / "r0001", 2), "counts", sample_offset=0, sample_scale=1),
     ValueError, "takes no calibration"),
    (lambda tmp: varnstead.samples(make_log(tmp / "r0001", 2), "g", sample_scale=0, sample_offset=0),
     ValueError, "scale"),
    (lambda tmp: varnstead.samples(make_log(tmp / "r0001", 2), "g", calibration={"offset": [0, 0]}),
     ValueError, "offset"),
    (lambda tmp: varnstead.epochs(make_log(tmp / "r0001", 2), "0s", sample_offset=0, sample_scale=1),
     ValueError, "epoch"),
    (lambda tmp: varnstead.read(make_log(tmp / "r0001", 2), calibration=False, resample_hz=0), ValueError, "rate"),
]


def _file(path, size):
    path.write_bytes(b"\0" * size)
    return path


@pytest.mark.parametrize("call,exception,words", ERRORS)
def test_errors_raise_with_their_cause(tmp_path, call, exception, words):
    with pytest.raises(exception) as raised:
        call(tmp_path)
    assert words.lower() in str(raised.value).lower()


def test_threaded_reads_equal_serial_ones(sweep, gapped):
    jobs = [(path, units) for path in (sweep, gapped) for units in ("counts", "g")] * 3

    def run(job):
        path, units = job
        if units == "g":
            return varnstead.samples(path, "g", sample_offset=1.0, sample_scale=256.0)
        return varnstead.samples(path)

    serial = [run(job) for job in jobs]
    with ThreadPoolExecutor(max_workers=6) as pool:
        assert all(a.equals(b) for a, b in zip(pool.map(run, jobs), serial))


def test_cohort_epochs_are_written_per_recording_with_the_failures(sweep, days, tmp_path):
    missing = str(tmp_path / "missing")
    table = cohort.epochs([sweep, days, missing], epoch="5min", outputs=tmp_path / "epochs")
    assert list(table["recording"]) == ["sweep", "days", "missing"]
    assert list(table["path"]) == [sweep, days, missing]
    for path, (_, row) in zip([sweep, days], table.iloc[:2].iterrows()):
        expected = varnstead.epochs(path, "5min")
        assert row["error"] is None and row["epochs"] == len(expected)
        assert os.path.dirname(row["file"]) == str(tmp_path / "epochs") and row["file"].endswith(".csv.gz")
        pd.testing.assert_frame_equal(cohort.read_epochs(row["file"]), expected)
    assert table["file"][2] is None and "FileNotFoundError" in table["error"][2]
