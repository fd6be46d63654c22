"""The package at its edges: logs that change while read, Ctrl-C, clocks
that go back, arguments out of range, the tool's vocabulary, and where
`cmake --install` puts the package."""
import datetime
import os
import re
import shutil
import subprocess
import sys
import textwrap
import zoneinfo

import numpy as np
import pandas as pd
import pytest

import varnstead
from varnstead import cohort
from conftest import RECORDING_START, built, make_log


def run_python(script, *arguments):
    """Debian's python3 (this one) running script in a process of its own,
    the package importable as for these tests."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script), *map(str, arguments)],
                          capture_output=True, text=True, timeout=240)


@pytest.fixture(scope="module")
def long_and_short(tmp_path_factory):
    """r0001 of 200,000 records (2,000,000 samples, 31 blocks), then r0002 of 20."""
    folder = tmp_path_factory.mktemp("long_and_short")
    make_log(folder / "r0001", 200_000, 0, RECORDING_START, seed=1)
    make_log(folder / "r0002", 20, 0, RECORDING_START + 20_000, seed=2)
    return folder


GROWING = """
    import shutil, sys, threading, time
    from varnstead import _engine
    folder, units, resume, call = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    # The recording of r0001 and a copy of r0002 that grows: a folder of its own.
    import os
    recording = folder + "/recording"
    os.mkdir(recording)
    os.link(folder + "/r0001", recording + "/r0001")
    shutil.copy(folder + "/r0002", recording + "/r0002")
    logs = [recording + "/r0001", recording + "/r0002"]
    record = open(folder + "/r0002", "rb").read()[512 + 14:512 + 160]
    def at(hundredths):
        # A record 0.1 s after the one before, so that its samples are read
        # (a record at a time already read would be set aside).
        seconds, within = divmod(hundredths, 100)
        moment = time.gmtime(seconds)
        text = time.strftime("%H%M%S", moment) + "%02d" % within + time.strftime("%d%m%y", moment)
        return text.encode("ascii") + record
    reading = threading.Event()
    done = threading.Event()
    def append():
        # Records are appended while the call reads r0001, after it sized its arrays.
        reading.wait()
        with open(logs[1], "ab") as log:
            for batch in range(20_000):
                if done.is_set():
                    break
                log.write(b"".join(at(100 * resume + 10 * (50 * batch + n)) for n in range(50)))
                log.flush()
    writer = threading.Thread(target=append)
    writer.start()
    offset, scale = ([0.0] * 3, [4096.0] * 3) if units == "g" else (None, None)
    import varnstead
    given = dict(sample_offset=0, sample_scale=4096)
    calls = {"samples": lambda: _engine._samples(logs, offset, scale)[0],
             "epochs": lambda: varnstead.epochs(logs, "60s", **given),
             "days": lambda: varnstead.days(recording, **given),
             "summary": lambda: [varnstead.summary(recording, **given)],
             "sleep": lambda: varnstead.sleep(recording, **given)}
    reading.set()
    try:
        print("read", len(calls[call]()))
    except OSError as error:
        print("refused:", error)
    finally:
        done.set()
        writer.join()
"""


@pytest.mark.parametrize("units,call", [("counts", "samples"), ("g", "samples"), ("g", "epochs"), ("g", "days"),
                                        ("g", "summary"), ("g", "sleep")])
def test_a_log_that_grows_while_read_is_refused_not_overrun(long_and_short, tmp_path, units, call):
    # Read in part with no word of it, the tables would look whole.
    folder = tmp_path / "growing"
    shutil.copytree(long_and_short, folder)
    result = run_python(GROWING, folder, units, RECORDING_START + 20_002, call)
    assert result.returncode == 0, result.stderr  # no crash
    assert result.stdout.startswith("refused: ") and "recording/r0002: grew while the recording was read" in result.stdout


INTERRUPTED = """
    import _thread, sys, threading
    from varnstead import _engine
    import varnstead
    folder, call = sys.argv[1], sys.argv[2]
    logs, _ = _engine._recording_logs(folder)
    given = dict(sample_offset=0, sample_scale=4096, jobs=1)
    function, work = {
        "samples": (_engine._samples, lambda: _engine._samples(logs, [0.0] * 3, [4096.0] * 3)),
        "autocalibrate": (_engine._autocalibrate, lambda: _engine._autocalibrate(logs)),
        "days": (_engine._activity, lambda: varnstead.days(folder, **given)),
        "summary": (_engine._activity, lambda: varnstead.summary(folder, **given)),
        "sleep": (_engine._nights, lambda: varnstead.sleep(folder, **given)),
    }[call]
    # This thread holds the GIL until the library's call lets it go, so the
    # interrupt comes while the library reads.
    sys.setswitchinterval(1000)
    inside = threading.Event()
    def interrupt():
        inside.wait()
        _thread.interrupt_main()
    threading.Thread(target=interrupt).start()
    events = []
    def watch(frame, event, argument):
        if argument is function and event == "c_call":
            inside.set()
        if argument is function and event in ("c_return", "c_exception"):
            events.append(event)
    sys.setprofile(watch)
    try:
        work()
    except KeyboardInterrupt:
        pass
    finally:
        sys.setprofile(None)
    print(events)
"""


@pytest.mark.parametrize("call", ["samples", "autocalibrate", "days", "summary", "sleep"])
def test_ctrl_c_stops_the_library_between_blocks(long_and_short, call):
    result = run_python(INTERRUPTED, long_and_short, call)
    # The call itself raised; had it run to its end, the interrupt would have
    # come only after it returned.
    assert result.returncode == 0 and result.stdout.strip() == "['c_exception']", result.stdout + result.stderr


@pytest.fixture(scope="module")
def clock_back(tmp_path_factory):
    """Three hours of movement (15:00-18:00), then three hours off the body
    at an earlier time (09:00-12:00), then the next three hours (18:00-21:00,
    still moving): the device's clock went back, and came right."""
    made = tmp_path_factory.mktemp("made") / "days"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(made), "days", "--days", "2", "--rate", "10",
                    "--records-per-log", "3600"], check=True, stdout=subprocess.DEVNULL)
    folder = tmp_path_factory.mktemp("clock_back")
    hours = [39, 40, 41, 33, 34, 35, 42, 43, 44]  # of the two days, from 0
    for at, hour in enumerate(hours):
        shutil.copy(made / ("r%04d" % (hour + 1)), folder / ("r%04d" % (at + 1)))
    return str(folder)


def test_read_sets_aside_the_hours_the_clock_went_back_to_and_masks_nothing_worn(clock_back):
    # The hours at a time already read are set aside, as the tool's epochs
    # set them aside: no non-wear, no sample NaN, every time once and in order.
    frame, info = varnstead.read(clock_back, calibration={"offset": [0, 0, 0], "scale": [4096] * 3})
    assert info["samples_set_aside"] == 3 * 3600 * 10 and info["nonwear"] == []
    times = frame.index
    assert times.is_monotonic_increasing and times.is_unique
    moving = (times >= pd.Timestamp("2015-06-02T15:00Z")) & (times < pd.Timestamp("2015-06-02T21:00Z"))
    assert moving.sum() == len(frame) == 6 * 3600 * 10 and frame["x"].notna().all()


@pytest.fixture(scope="module")
def loose_fit(tmp_path_factory):
    """Four orientations of a sweep: their fit is still moving after 1000 iterations."""
    folder = tmp_path_factory.mktemp("loose") / "loose"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "sweep", "--records-per-log", "400", "--offset",
                    "38,-52,21", "--scale", "4145.2,4042.8,4112.4"], check=True,
                   stdout=subprocess.DEVNULL)
    for name in os.listdir(folder):
        if name not in ("r0009", "r0018", "r0022", "r0023"):
            os.remove(folder / name)
    return str(folder)


@pytest.mark.parametrize("call", [
    lambda folder: varnstead.calibrate(folder),
    lambda folder: varnstead.read(folder),
    lambda folder: varnstead.epochs(folder),
    lambda folder: varnstead.samples(folder, "g"),
])
def test_a_fit_that_does_not_converge_is_refused(loose_fit, call):
    with pytest.raises(ValueError, match="did not converge in 1000 iterations.*give calibration"):
        call(loose_fit)


def test_info_says_the_fit_converged(tmp_path):
    folder = tmp_path / "sweep"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "sweep"], check=True, stdout=subprocess.DEVNULL)
    _, info = varnstead.read(folder, detect_nonwear=False)
    assert info["calibration"]["converged"] is True and info["calibration"]["iterations"] < 1000
    assert varnstead.calibrate(folder)["converged"] is True


def _calibration_file(tmp_path, text):
    path = tmp_path / "calibration.json"
    path.write_text(text)
    return path


# (call, words of the ValueError)
BAD_ARGUMENTS = [
    (lambda log, tmp: varnstead.samples(log, start=-1e10), "start: -10000000000.0 lies outside"),
    (lambda log, tmp: varnstead.samples(log, end=1e30), "end: 1e+30 lies outside"),
    (lambda log, tmp: varnstead.samples(log, start=float("nan")), "start: a time"),
    (lambda log, tmp: varnstead.epochs(log, sample_offset=0, sample_scale=1, start=RECORDING_START + 2,
                                       end=RECORDING_START + 1), "start must come before end"),
    # A length no number of nanoseconds can be, and a number that is none.
    (lambda log, tmp: varnstead.epochs(log, float("nan"), sample_offset=0, sample_scale=1), "epoch: not a length"),
    (lambda log, tmp: varnstead.epochs(log, 1e30, sample_offset=0, sample_scale=1), "between 1 ms and 1 h"),
    (lambda log, tmp: varnstead.days(log, epoch="99999999999s", sample_offset=0, sample_scale=1), "epoch"),
    (lambda log, tmp: varnstead.days(log, bout_minutes=1e300, sample_offset=0, sample_scale=1),
     "bout_minutes: above 0, at most a day"),
    (lambda log, tmp: varnstead.summary(log, sample_offset=0, sample_scale=1, start=RECORDING_START + 2,
                                        end=RECORDING_START + 1), "start must come before end"),
    # Arguments of the wrong kind are named, as those out of range are.
    (lambda log, tmp: varnstead.samples(log, sample_offset="x", sample_scale=1), "sample_offset: a number"),
    (lambda log, tmp: varnstead.days(log, cut_points="40,100,400", sample_offset=0, sample_scale=1),
     "cut_points: three values"),
    (lambda log, tmp: varnstead.days(log, bout_share=None, sample_offset=0, sample_scale=1), "bout_share: a number"),
    (lambda log, tmp: varnstead.summary(log, timezone=5, sample_offset=0, sample_scale=1), "timezone: a zone such as"),
    (lambda log, tmp: varnstead.samples(log, start="2015-06-01T08:00:01Z", end="2015-06-01T08:00:01Z"),
     "start must come before end"),
    (lambda log, tmp: varnstead.samples(log, start="yesterday-ish"), "start: not a time"),
    (lambda log, tmp: varnstead.read(log, calibration=False, resample_hz=2.9), "resample_hz: a whole rate"),
    (lambda log, tmp: varnstead.read(log, calibration=False, resample_hz=True), "resample_hz: a whole rate"),
    (lambda log, tmp: varnstead.samples(log, calibration=4096), "calibration: a dict"),
    (lambda log, tmp: varnstead.samples(log, calibration=_calibration_file(
        tmp, '{"offset": [01, 0, 0], "scale": [1, 1, 1]}')), "not JSON: parse error at line 1, column 14"),
    (lambda log, tmp: varnstead.samples(log, calibration=_calibration_file(
        tmp, '{"offset": [0, 0, 0], "scale": [1, 1, 1], "offset": [1, 1, 1]}')), '"offset" given twice'),
    (lambda log, tmp: varnstead.samples(log, calibration=_calibration_file(
        tmp, '{"offset": [0, 0, 0], "sc\\xale": 1}')), "forbidden character after backslash"),
    (lambda log, tmp: varnstead.samples(log, calibration={"offset": 0, "scale": 1e-320}), "not finite"),
    (lambda log, tmp: varnstead.samples(log, calibration={"offset": 1e308, "scale": 1e-308}), "not finite"),
]


@pytest.mark.parametrize("call,words", BAD_ARGUMENTS)
def test_bad_arguments_are_a_clear_value_error(tmp_path, call, words):
    log = make_log(tmp_path / "r0001", 30)
    with pytest.raises(ValueError) as raised:
        call(log, tmp_path)
    assert words in str(raised.value)


@pytest.mark.parametrize("zone,name", [(zoneinfo.ZoneInfo("Europe/London"), "Europe/London"),
                                       (datetime.timezone(datetime.timedelta(hours=-5, minutes=-30)), "-05:30"),
                                       (datetime.timezone.utc, "UTC")])
def test_a_tzinfo_is_taken_as_its_name(tmp_path, zone, name):
    log = make_log(tmp_path / "r0001", 30)
    by_name = varnstead.epochs(log, "1s", sample_offset=0, sample_scale=1, timezone=name)
    pd.testing.assert_frame_equal(varnstead.epochs(log, "1s", sample_offset=0, sample_scale=1, timezone=zone), by_name)
    assert varnstead.summary(log, sample_offset=0, sample_scale=1, timezone=zone)["start"].utcoffset() == \
        pd.Timestamp(RECORDING_START, unit="s", tz="UTC").tz_convert(zone).utcoffset()


def test_numbers_from_numpy_and_seconds_as_text_are_taken_as_the_tool_takes_them(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    one = varnstead.epochs(log, "1s", sample_offset=0, sample_scale=1, jobs=1)
    for epoch in (1, 1.0, np.int64(1), np.float64(1.0), "1", " 1.0"):  # as --epoch 1
        pd.testing.assert_frame_equal(varnstead.epochs(log, epoch, sample_offset=0, sample_scale=1), one)
    pd.testing.assert_frame_equal(
        varnstead.epochs(log, "1s", sample_offset=np.float64(0), sample_scale=np.int32(1), jobs=np.int64(2)), one)
    pd.testing.assert_frame_equal(varnstead.days(log, epoch=np.int64(5), sample_offset=0, sample_scale=1, jobs=np.int8(2)),
                                  varnstead.days(log, epoch="5s", sample_offset=0, sample_scale=1))
    with pytest.raises(ValueError, match="jobs"):
        varnstead.epochs(log, "1s", sample_offset=0, sample_scale=1, jobs=np.bool_(True))


def test_the_version_is_the_projects():
    with open(os.path.join(os.environ["VARNSTEAD_SOURCE_DIR"], "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(varnstead_engine VERSION (\S+)", f.read()).group(1)
    assert varnstead.__version__ == version


def test_numbers_of_seconds_are_taken_as_written(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    # 08:00:01.130 is a sample's own time; 1433145601.13 * 1e9 in doubles falls after it.
    frame = varnstead.samples(log, start=RECORDING_START + 1.13)
    assert frame.index[0] == pd.Timestamp("2015-06-01T08:00:01.130Z")


def test_a_calibration_file_is_read_as_json_reads_it(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    escaped = _calibration_file(tmp_path, '{"offset": [0, 0, 0], "\\u0073cale": [4096, 4096, 4096], "n\\u00e9": 1}')
    expected = varnstead.samples(log, sample_offset=0, sample_scale=4096)
    assert varnstead.samples(log, calibration=escaped).equals(expected)


def test_the_keywords_and_units_are_those_of_the_tool(tmp_path, tool):
    log = make_log(tmp_path / "r0001", 30)
    # --sample-offset and --sample-scale without --units write g.
    frame = varnstead.samples(log, sample_offset=0, sample_scale=4096)
    assert frame["x"].dtype == np.float64
    rows = subprocess.run([tool, "samples", log, "--sample-offset", "0", "--sample-scale", "4096", "-q"],
                          check=True, capture_output=True, text=True).stdout.splitlines()[1:]
    assert np.allclose(frame["x"].to_numpy(), [float(row.split(",")[1]) for row in rows], rtol=0, atol=1e-6)
    given = {"offset": [0, 0, 0], "scale": [4096] * 3}
    data, info = varnstead.read(log, calibration=given, detect_nonwear=False)
    assert data.equals(frame) and info["calibration"]["offset"] == [0, 0, 0]
    assert varnstead.read(log, sample_offset=0, sample_scale=4096, detect_nonwear=False)[0].equals(frame)
    with pytest.warns(DeprecationWarning, match="calibration="):
        assert varnstead.read(log, calibrate=given, detect_nonwear=False)[0].equals(frame)
    with pytest.warns(DeprecationWarning):
        with pytest.raises(ValueError, match="still"):  # None: found from the data, as no calibration
            varnstead.read(log, calibrate=None)


def test_a_missing_folder_is_told_alike_everywhere(tmp_path):
    missing = str(tmp_path / "nope")
    told = []
    log = make_log(tmp_path / "r0001", 30)
    for call in (lambda: varnstead.samples(missing), lambda: varnstead.recording_start(missing),
                 lambda: cohort.convert_recording(missing, tmp_path / "out").errors[0],
                 lambda: cohort.epochs([missing], outputs=tmp_path / "epochs")["error"][0],
                 lambda: varnstead.samples([log, missing])):
        try:
            told.append(str(call()))
        except FileNotFoundError as error:
            assert error.errno == 2 and error.filename == missing
            told.append(f"FileNotFoundError: {error}")
    assert told == [f"FileNotFoundError: [Errno 2] no such log or folder: '{missing}'"] * 5


@pytest.mark.parametrize("logs", [lambda fifo, log: fifo, lambda fifo, log: [log, fifo],
                                  lambda fifo, log: "/dev/zero"], ids=["fifo", "fifo among logs", "device"])
def test_a_log_that_is_no_regular_file_is_told_as_such(tmp_path, logs):
    fifo = tmp_path / "r-fifo"
    os.mkfifo(fifo)  # nobody writes it: a reader that waited would hang
    given = logs(str(fifo), make_log(tmp_path / "r0001", 30))
    kind = "a device" if given == "/dev/zero" else "a FIFO"
    with pytest.raises(ValueError, match=re.escape(f"not a regular file ({kind})")):  # as convert says it
        varnstead.samples(given)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_log_is_a_permission_error_as_in_convert(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    os.chmod(log, 0)
    for call in (varnstead.samples, varnstead.convert):
        with pytest.raises(PermissionError):
            call(log)


def test_a_calibration_file_that_is_a_fifo_is_told_as_such(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    os.mkfifo(tmp_path / "calibration.json")  # nobody writes it: a reader that waited would hang
    with pytest.raises(ValueError, match=re.escape("calibration.json: not a regular file (a FIFO)")):
        varnstead.samples(log, calibration=tmp_path / "calibration.json")


@pytest.mark.parametrize("given", [None, 5, ["r0001", 5]])
def test_a_recording_that_is_no_path_is_a_type_error_naming_the_argument(given):
    with pytest.raises(TypeError, match="^log_or_folder: a path"):
        varnstead.samples(given)


def test_one_log_named_twice_is_refused_however_it_is_spelled(tmp_path):
    log = make_log(tmp_path / "r0001", 30)
    with pytest.raises(ValueError, match="name the same log: a log is given twice"):
        varnstead.samples([log, os.path.join(str(tmp_path), ".", "r0001")])


@pytest.mark.parametrize("prefix,folder", [
    ("{home}/.local", "{home}/.local/lib/python{version}/site-packages"),  # docs/python.md's prefix: the user site
    ("/usr/local", "/usr/local/lib/python{version}/dist-packages"),  # the default, under DESTDIR
])
def test_the_installed_package_is_where_debian_python_finds_it(tmp_path, prefix, folder):
    home = tmp_path / "home"
    home.mkdir()
    version = "%d.%d" % sys.version_info[:2]
    prefix, folder = prefix.format(home=home), folder.format(home=home, version=version)
    environment = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "PYTHONNOUSERSITE")}
    environment["HOME"] = str(home)
    destination = tmp_path / "root" if prefix == "/usr/local" else None
    if destination is not None:
        environment["DESTDIR"] = str(destination)
    subprocess.run(["cmake", "--install", os.environ["VARNSTEAD_BUILD_DIR"], "--prefix", prefix], check=True,
                   env=environment, stdout=subprocess.DEVNULL)
    installed = (str(destination) + folder) if destination is not None else folder
    assert os.path.isfile(os.path.join(installed, "varnstead", "__init__.py"))
    where = subprocess.run([sys.executable, "-c", "import sys; print(sys.argv[1] in sys.path)", folder],
                           env=environment, cwd=tmp_path, capture_output=True, text=True, check=True)
    assert where.stdout.strip() == "True"
    if destination is None:
        imported = subprocess.run([sys.executable, "-c", "import varnstead; print(varnstead.__file__)"],
                                  env=environment, cwd=tmp_path, capture_output=True, text=True, check=True)
        assert imported.stdout.strip() == os.path.join(folder, "varnstead", "__init__.py")


def test_numpy_numbers_are_the_numbers_they_hold(long_and_short):
    log = str(long_and_short / "r0002")
    given = dict(sample_offset=0, sample_scale=4096)
    seconds = varnstead.epochs(log, 1, **given)
    for epoch in (np.int64(1), np.int32(1), np.float64(1.0)):  # never nanoseconds
        pd.testing.assert_frame_equal(varnstead.epochs(log, epoch, **given), seconds)
    pd.testing.assert_frame_equal(varnstead.epochs(log, 1, jobs=np.int64(2), **given), seconds)
    pd.testing.assert_frame_equal(varnstead.sleep(log, night_hours=np.int64(16), **given),
                                  varnstead.sleep(log, night_hours=16, **given))
    for wrong in (np.bool_(True), np.int64(0)):
        with pytest.raises(ValueError, match="jobs"):
            varnstead.epochs(log, 1, jobs=wrong, **given)


def test_the_second_hour_of_an_autumn_change_carries_the_winter_offset(tmp_path, tool):
    # 2015-10-25: 01:00 to 02:00 in London comes twice, at +01:00 and then +00:00.
    log = make_log(tmp_path / "r0001", 24_000, 0, 1445731200 + 2400)  # 00:40 to 01:20 UTC
    table = varnstead.epochs(log, "10min", sample_offset=0, sample_scale=4096, timezone="Europe/London")
    written = subprocess.run([tool, "epochs", log, "--epoch", "10min", "--sample-offset", "0", "--sample-scale", "4096",
                              "--timezone", "Europe/London", "-q"], capture_output=True, text=True, check=True)
    starts = [line.split(",")[0] for line in written.stdout.splitlines()[1:]]
    assert [start.isoformat(timespec="milliseconds") for start in table.index] == starts
    assert starts[0].endswith("+01:00") and starts[-1].endswith("+00:00") and starts[0][11:13] == starts[-1][11:13]


def test_recording_names_that_are_not_utf8_reach_every_table(tmp_path):
    folder = os.path.join(os.fsdecode(tmp_path), os.fsdecode(b"p\xff01"))
    os.makedirs(folder)
    make_log(os.path.join(folder, "r0001"), 3000)
    given = dict(sample_offset=0, sample_scale=4096)
    name = os.path.basename(folder)
    assert list(varnstead.days(folder, **given)["recording"].unique()) == [name]
    assert varnstead.summary(folder, **given)["path"] == folder
    table = cohort.summaries([folder], jobs=1, outputs=tmp_path / "rows", **given)
    assert (table["recording"][0], table["path"][0], table["error"][0]) == (name, folder, None)
    assert cohort.summaries([folder], jobs=1, outputs=tmp_path / "rows", **given).equals(table)
