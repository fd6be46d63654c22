"""varnstead.sleep and local time in the Python package, against the tool."""
import csv
import datetime
import io
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest

import varnstead
from conftest import built

CALIBRATION = {"sample_offset": 0, "sample_scale": 4096}


@pytest.fixture(scope="module")
def nights(tmp_path_factory):
    """Two generated nights at 10 Hz from noon UTC of 2015-06-01."""
    folder = tmp_path_factory.mktemp("nights") / "nights"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "nights", "--days", "2", "--rate", "10"],
                   check=True, stdout=subprocess.DEVNULL)
    return str(folder)


def tool_rows(*arguments):
    result = subprocess.run([built("VARNSTEAD_TOOL"), *arguments, "-q"], check=True, capture_output=True)
    return list(csv.DictReader(io.StringIO(result.stdout.decode())))


@pytest.mark.parametrize("timezone", ["Europe/London", "-05:30", "UTC"])
def test_sleep_is_the_tool_sleep_with_times_in_the_zone(nights, timezone):
    table = varnstead.sleep(nights, timezone, **CALIBRATION)
    rows = tool_rows("sleep", nights, "--timezone", timezone, "--sample-offset", "0", "--sample-scale", "4096")
    assert list(table.columns) == list(rows[0])[1:]
    assert [str(night) for night in table.index] == [row["night"] for row in rows]
    for (_, night), row in zip(table.iterrows(), rows):
        for column in ("onset", "wake", "midpoint", "window_onset", "window_wake"):
            if row[column]:
                assert night[column].isoformat(timespec="milliseconds") == row[column], column
            else:
                assert night[column] is pd.NaT, column
        if row["awakenings"]:
            assert night["awakenings"] == int(row["awakenings"])
        else:
            assert pd.isna(night["awakenings"])
        assert night["guider"] == row["guider"] and night["reason"] == row["reason"]
        for column in ("spt_hours", "sleep_hours", "waso_minutes", "efficiency", "sleep_bouts_awake_hours",
                       "invalid_minutes", "fraction_invalid", "worn_hours", "nonwear_minutes", "sri",
                       "sri_fraction_valid"):
            expected = float(row[column]) if row[column] else np.nan
            # Within half the last decimal the tool writes.
            half = 0.5 * 10 ** -len(row[column].partition(".")[2]) if row[column] else 0
            assert np.isclose(night[column], expected, rtol=0, atol=half + 1e-12, equal_nan=True), column
        assert night["judged"] == (row["judged"] == "1")


def test_sleep_times_are_aware_of_the_zone(nights):
    london = varnstead.sleep(nights, "Europe/London", **CALIBRATION)
    utc = varnstead.sleep(nights, **CALIBRATION)
    assert str(london["onset"].dt.tz) == "Europe/London"
    assert str(utc["onset"].dt.tz) == "UTC"
    # The same instants; a night's judging is that of its own local window.
    first = london.index[0]
    assert first == datetime.date(2015, 6, 1)
    assert london.loc[first, "onset"].tz_convert("UTC") == utc.loc[first, "onset"]
    assert london.loc[first, "onset"].utcoffset() == datetime.timedelta(hours=1)


def test_epochs_index_in_the_zone(nights):
    utc = varnstead.epochs(nights, "1h", **CALIBRATION)
    local = varnstead.epochs(nights, "1h", timezone="America/New_York", **CALIBRATION)
    assert str(utc.index.tz) == "UTC"
    assert str(local.index.tz) == "America/New_York"
    assert (local.index == utc.index).all()  # the same instants
    assert local.index[0].isoformat() == "2015-06-01T08:00:00-04:00"
    assert "anglez_deg" in local.columns
    fixed = varnstead.epochs(nights, "1h", timezone="+02:00", **CALIBRATION)
    assert fixed.index[0].isoformat() == "2015-06-01T14:00:00+02:00"


@pytest.mark.parametrize("call", [
    lambda path: varnstead.sleep(path, "Europe/Atlantis", **CALIBRATION),
    lambda path: varnstead.epochs(path, timezone="Europe/Atlantis", **CALIBRATION),
])
def test_an_unknown_zone_is_refused_by_name(nights, call):
    with pytest.raises(ValueError, match="unknown time zone 'Europe/Atlantis'"):
        call(nights)


@pytest.mark.parametrize("arguments, fragment", [
    ({"night_from": "25:00"}, "night_from"),
    ({"night_from": "noon"}, "night_from"),
    ({"night_hours": 0}, "night_hours"),
    ({"night_hours": 26}, "night_hours"),
    ({"jobs": 0}, "jobs"),
    ({"timezone": 2}, "timezone"),
])
def test_options_out_of_range_are_refused(nights, arguments, fragment):
    with pytest.raises(ValueError, match=fragment):
        varnstead.sleep(nights, **CALIBRATION, **arguments)


def test_a_night_with_too_little_wear_and_nights_from_another_hour(nights):
    late = varnstead.sleep(nights, start="2015-06-01T22:00:00Z", **CALIBRATION)
    assert not late["judged"].iloc[0] and late["reason"].iloc[0] == "worn 14 h 0 min (under 16 h)"
    evening = varnstead.sleep(nights, night_from="18:00", **CALIBRATION)
    assert [str(night) for night in evening.index] == ["2015-05-31", "2015-06-01", "2015-06-02"]


def test_sleep_releases_the_gil(nights):
    # A thread of pure Python keeps counting while the library finds the nights.
    counted, done = [0], threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = counted[0]
        varnstead.sleep(nights, **CALIBRATION, jobs=1)
        during = counted[0] - before
    finally:
        done.set()
        counter.join()
    assert during > 1000


@pytest.fixture(scope="module")
def cohort(tmp_path_factory, nights):
    """The two-night recording and a second of one night, with a diary naming
    both and a recording that is not there."""
    folder = tmp_path_factory.mktemp("cohort")
    second = folder / "second"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(second), "nights", "--days", "1", "--rate", "10"],
                   check=True, stdout=subprocess.DEVNULL)
    diary = folder / "diary.csv"
    diary.write_text("ID,onset_N1,wakeup_N1,onset_N2,wakeup_N2\n"
                     "nights,,,23:00,07:00:00\n"
                     "second,22:00,06:30\n"
                     "absent,23:00,07:00\n")
    return [nights, str(second)], str(diary)


def test_a_diary_night_takes_the_diary_window_and_other_nights_keep_theirs(cohort):
    (nights, _), diary = cohort
    with pytest.warns(UserWarning, match="no recording named second was given"):
        table = varnstead.sleep(nights, sleep_diary=diary, **CALIBRATION)
    plain = varnstead.sleep(nights, **CALIBRATION)
    assert list(table["guider"]) == ["HDCZA", "diary"]
    second = table.iloc[1]
    assert second["window_onset"].isoformat() == "2015-06-02T23:00:00+00:00"
    assert second["window_wake"].isoformat() == "2015-06-03T07:00:00+00:00"
    # The diary's window holds the night's sleep: the same bouts, the same onset.
    assert second["onset"] == plain.iloc[1]["onset"] and second["judged"]
    assert table.iloc[0].equals(plain.iloc[0])


def test_a_malformed_diary_names_its_line(cohort, tmp_path):
    (nights, _), _ = cohort
    bad = tmp_path / "bad.csv"
    bad.write_text("ID,onset,wake\nnights,23:00,7h\n")
    with pytest.raises(ValueError, match=r"bad.csv line 2: '7h' is not a time"):
        varnstead.sleep(nights, sleep_diary=bad, **CALIBRATION)
    result = subprocess.run([built("VARNSTEAD_TOOL"), "sleep", nights, "--sleep-diary", str(bad), *map(str, [
        "--sample-offset", 0, "--sample-scale", 4096])], capture_output=True)
    assert result.returncode != 0 and b"bad.csv line 2: '7h' is not a time" in result.stderr


def test_cohort_nights_is_the_tool_sleep_of_several_recordings(cohort, tmp_path):
    folders, diary = cohort
    missing = str(tmp_path / "missing")
    with pytest.warns(UserWarning, match="no recording named absent was given"):
        table = varnstead.cohort.nights([*folders, missing], sleep_diary=diary, jobs=2, **CALIBRATION)
    result = subprocess.run([built("VARNSTEAD_TOOL"), "sleep", *folders, missing, "--sleep-diary", diary,
                             "--sample-offset", "0", "--sample-scale", "4096", "-j", "2"], capture_output=True)
    assert b"no recording named absent was given" in result.stderr
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode())))
    assert list(table.columns) == list(rows[0])
    assert list(table["recording"]) == [row["recording"] for row in rows] == ["nights"] * 2 + ["second", "missing"]
    assert list(table["guider"]) == [row["guider"] for row in rows] == \
        ["HDCZA", "diary", "diary", ""]
    for (_, night), row in zip(table.iterrows(), rows):
        for column in ("onset", "wake", "window_onset"):
            assert (night[column].isoformat(timespec="milliseconds") if row[column] else "") == \
                (row[column] if row[column] else ("" if night[column] is pd.NaT else "?")), column
        assert np.isclose(night["sleep_hours"], float(row["sleep_hours"]) if row["sleep_hours"] else np.nan,
                          atol=1e-4, equal_nan=True)
    for error in (table["error"].iloc[-1], rows[-1]["error"]):
        assert "no such log or folder" in error and missing in error
    assert table["error"].iloc[:-1].isna().all()


def test_cohort_nights_refuses_an_option_at_fault_before_any_task(cohort):
    folders, _ = cohort
    with pytest.raises(TypeError, match="unexpected keyword argument 'nights_from'"):
        varnstead.cohort.nights(folders, nights_from="12:00")
    with pytest.raises(ValueError, match="night_hours"):
        varnstead.cohort.nights(folders, night_hours=30)
