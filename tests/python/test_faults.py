"""What a recording's faults do to the package's tables: damaged records set
aside alone, time ranges that are the whole read kept to the range."""
import shutil
import subprocess

import pandas as pd
import pytest

import varnstead
from conftest import built

GIVEN = {"offset": [0, 0, 0], "scale": [4096] * 3}


@pytest.fixture(scope="module")
def hours(tmp_path_factory):
    """Six hours of moving days at 10 Hz, a log an hour."""
    made = tmp_path_factory.mktemp("made") / "days"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(made), "days", "--days", "1", "--rate", "10",
                    "--records-per-log", "3600"], check=True, stdout=subprocess.DEVNULL)
    return made


def recording_of(hours, folder, order):
    folder.mkdir()
    for at, hour in enumerate(order):
        shutil.copy(hours / ("r%04d" % (hour + 1)), folder / ("r%04d" % (at + 1)))
    return folder


@pytest.mark.parametrize("text, at, reason", [(b"99", 12, "time_out_of_sequence"), (b"02", 0, "time_out_of_sequence"),
                                              (b"32", 8, "time_not_real")])
def test_one_damaged_record_is_set_aside_alone(hours, tmp_path, text, at, reason):
    folder = recording_of(hours, tmp_path / "damaged", [6, 7, 8])
    with open(folder / "r0002", "r+b") as log:
        log.seek(512 + 160 * 1800 + at)
        log.write(text)
    frame, info = varnstead.read(folder, calibration=GIVEN)
    assert info["samples"] == 3 * 36000 - 10 and info["gap_count"] == 0
    assert info["samples_set_aside"] == 10 and info["set_aside"][reason] == 10
    assert frame.index.max() == pd.Timestamp("2015-06-01T08:59:59.9Z")


@pytest.mark.parametrize("order, start, end", [
    ([7, 6], "2015-06-01T06:00Z", "2015-06-01T07:00Z"),   # the hour that came second: all set aside
    ([7, 6], "2015-06-01T06:30Z", "2015-06-01T07:30Z"),
    ([7, 8, 6, 9], "2015-06-01T06:59Z", "2015-06-01T09:01Z"),
])
def test_a_time_range_is_the_whole_read_kept_to_it(hours, tmp_path, order, start, end):
    folder = recording_of(hours, tmp_path / "swapped", order)
    whole = varnstead.samples(folder)
    kept = whole[(whole.index >= pd.Timestamp(start)) & (whole.index < pd.Timestamp(end))]
    ranged = varnstead.samples(folder, start=start, end=end)
    pd.testing.assert_frame_equal(ranged, kept)


@pytest.fixture(scope="module")
def no_logs(tmp_path_factory, hours):
    folder = tmp_path_factory.mktemp("no_logs")
    (folder / "junk.bin").write_bytes(bytes((n * 7919 + 13) % 251 for n in range(3000)))
    (folder / "passwd").write_text("root:x:0:0:root:/root:/bin/bash\n" * 40)
    garbled = folder / "garbled"
    shutil.copy(hours / "r0001", garbled)
    with open(garbled, "r+b") as log:
        log.seek(512)
        log.write(b"ab:cd:ef")
    return [(folder / "junk.bin", "no start-time field in its header"),
            (folder / "passwd", "no start-time field in its header"),
            (garbled, "its first record's time text is not a time")]


@pytest.mark.parametrize("call", [
    lambda path: varnstead.samples(path),
    lambda path: varnstead.read(path, calibration=GIVEN),
    lambda path: varnstead.epochs(path, calibration=GIVEN),
    lambda path: varnstead.sleep(path, calibration=GIVEN),
    lambda path: varnstead.days(path, calibration=GIVEN),
    lambda path: varnstead.summary(path, calibration=GIVEN),
])
def test_a_named_file_that_is_no_log_is_refused_with_the_folders_reason(no_logs, call):
    for path, reason in no_logs:
        with pytest.raises(ValueError, match="not a raw log: " + reason):
            call(path)


def test_logs_named_one_by_one_are_each_checked(no_logs, hours):
    for path, reason in no_logs:
        with pytest.raises(ValueError, match="not a raw log: " + reason):
            varnstead.samples([hours / "r0001", path])


def test_a_cohort_gives_the_reason_in_the_failed_row(no_logs):
    table = varnstead.cohort.summaries([path for path, _ in no_logs], jobs=2)
    assert [row for row in table["error"]] == [f"{path}: not a raw log: {reason}" for path, reason in no_logs]


@pytest.mark.parametrize("options, words", [
    (dict(epoch="7s"), "epoch: a whole number of seconds from 1 s to 60 min that divides an hour"),
    (dict(epoch="500ms"), "epoch: a whole number of seconds from 1 s to 60 min that divides an hour"),
    (dict(epoch=13), "epoch: a whole number of seconds from 1 s to 60 min that divides an hour"),
    (dict(epoch="1h"), "bout_minutes: at least one epoch long"),
])
def test_epochs_of_days_and_summaries_divide_an_hour(hours, options, words):
    for call in (varnstead.days, varnstead.summary, lambda log, **more: varnstead.cohort.days([log], **more)):
        with pytest.raises(ValueError, match=words):
            call(hours / "r0001", calibration=GIVEN, **options)
