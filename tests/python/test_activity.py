"""varnstead.days, varnstead.summary and their cohort forms give the tables
the tool writes, on recordings made by make-recording whose minutes of each
intensity are known, in one process, on local threads and on a
LocalCluster of worker processes."""
import datetime
import io
import logging
import math
import os
import pathlib
import subprocess

import pandas as pd
import pytest

import varnstead
from varnstead import cohort
from conftest import built

GIVEN = dict(sample_offset=0, sample_scale=4096)
GIVEN_OPTIONS = ["--sample-offset", "0", "--sample-scale", "4096"]
SPRING = "1427587200"  # 2015-03-29T00:00:00Z, the day London changes to summer time


def make_activity(folder, *options):
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "activity", "--rate", "10", *options],
                   check=True, capture_output=True)
    return str(folder)


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    base = tmp_path_factory.mktemp("activity")
    return [make_activity(base / "spring", "--days", "2", "--start", SPRING),
            make_activity(base / "short", "--days", "2", "--last-day-hours", "9"),
            str(base / "missing")]


@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as local:
        with distributed.Client(local) as client:
            yield client


def tool_table(command, inputs, *options):
    result = subprocess.run([built("VARNSTEAD_TOOL"), command, "-q", *inputs, *GIVEN_OPTIONS, *options],
                            capture_output=True, text=True)
    return pd.read_csv(io.StringIO(result.stdout), keep_default_na=False, na_values=[""])


def same_cells(ours, theirs):
    """The same values, an empty cell (None, NaN, NaT) matching any other."""
    return len(ours) == len(theirs) and all(
        (pd.isna(a) and pd.isna(b)) if (a is None or isinstance(a, float) or a is pd.NaT) and pd.isna(a) else a == b
        for a, b in zip(ours, theirs))


def assert_same_table(frame, written):
    """The frame holds the tool's table: the same columns and texts, and
    numbers within the rounding the tool writes them with."""
    assert list(frame.columns) == list(written.columns)
    assert len(frame) == len(written)
    for column in written.columns:
        for ours, theirs in zip(frame[column], written[column]):
            if isinstance(theirs, float) and math.isnan(theirs):
                assert ours is None or pd.isna(ours), column
            elif isinstance(ours, pd.Timestamp):
                assert ours.isoformat(timespec="milliseconds") == theirs, column
            elif isinstance(ours, datetime.date):
                assert ours.isoformat() == theirs, column
            elif isinstance(theirs, str):
                assert ours == theirs, column
            else:
                # Half a unit of the third decimal, which a value such as
                # 117.1875 (written 117.188) reaches exactly.
                assert ours == pytest.approx(theirs, abs=5e-4 * (1 + 1e-9)), column


def test_days_are_the_tools_days_with_the_known_answers(recordings):
    spring = recordings[0]
    frame = varnstead.days(spring, timezone="Europe/London", **GIVEN)
    assert_same_table(frame, tool_table("days", [spring], "--timezone", "Europe/London"))
    assert list(frame["hours_recorded"]) == [23, 24, 1]
    first = frame.iloc[0]
    assert (first["inactive_minutes"], first["light_minutes"], first["moderate_minutes"],
            first["vigorous_minutes"], first["mvpa_bout_minutes"]) == (750, 573, 27, 30, 50)
    assert list(frame["most_active_10h_start"][:2]) == ["09:30:00"] * 2  # 08:30 UTC, in summer time from 01:00 UTC


def test_the_tables_hold_dates_instants_flags_and_counts_as_python_types(recordings):
    spring = recordings[0]
    frame = varnstead.days(spring, timezone="Europe/London", **GIVEN)
    assert all(isinstance(date, datetime.date) for date in frame["date"])
    assert (str(frame["onset"].dtype), frame["valid"].dtype, frame["hours_recorded"].dtype) == \
        ("datetime64[ns, Europe/London]", bool, float)
    # With a failed recording's row, flags and counts keep their kind, with gaps.
    table = cohort.summaries(recordings[:2] + ["missing"], jobs=1, **GIVEN)
    assert (str(table["days_recorded"].dtype), str(table["start"].dtype)) == ("Int64", "datetime64[ns, UTC]")
    days = cohort.days(recordings[1:], jobs=1, **GIVEN)
    assert (str(days["valid"].dtype), list(days["valid"])[-1] is pd.NA) == ("boolean", True)


def test_three_hours_off_the_wrist_are_imputed_as_the_tool_imputes_them(tmp_path):
    # Day two of `make-recording days` lies on a table 09:00-12:00.
    folder = str(tmp_path / "days")
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), folder, "days", "--rate", "10"], check=True,
                   capture_output=True)
    frame = varnstead.days(folder, **GIVEN)
    assert_same_table(frame, tool_table("days", [folder]))
    first, off = frame.iloc[0], frame.iloc[1]
    assert (first["hours_worn"], off["hours_worn"]) == (24, 21)
    morning = varnstead.epochs(folder, start="2015-06-01T09:00:00Z", end="2015-06-01T12:00:00Z", **GIVEN)
    imputed = (21 * off["enmo_worn_mg"] + 3 * morning["enmo_mg"].mean()) / 24
    assert off["enmo_mg"] == pytest.approx(imputed, abs=2e-3)
    assert off["moderate_minutes"] == first["moderate_minutes"]
    worn = varnstead.days(folder, nonwear_range_mg=1, lx_resolution="1min", **GIVEN)
    assert list(worn["hours_worn"]) == [24, 24]
    assert_same_table(worn, tool_table("days", [folder], "--nonwear-range-mg", "1", "--lx-resolution", "1min"))
    week = varnstead.summary(folder, **GIVEN)
    assert week["mean_enmo_worn_mg_weighted"] == week["mean_enmo_worn_mg_weekday"]  # no weekend day


def test_summary_is_the_tools_row(recordings):
    short = recordings[1]
    row = varnstead.summary(short, **GIVEN)
    assert_same_table(pd.DataFrame([row]), tool_table("summary", [short]))
    assert (row["days_recorded"], row["valid_days"], row["mean_mvpa_minutes"]) == (2, 1, 57)
    assert row["error"] is None


@pytest.mark.parametrize("former, current", [("m10h_mg", "most_active_10h_mg"), ("l5_start", "least_active_5h_start"),
                                             ("sleep_onset", "onset"), ("mean_m10h_mg_weekend", "mean_most_active_10h_mg_weekend")])
def test_former_column_names_still_read_with_a_warning(recordings, former, current):
    short = recordings[1]
    frame, row = cohort.days([short], jobs=1, **GIVEN), varnstead.summary(short, **GIVEN)
    table = frame if current in frame.columns else cohort.summaries([short], jobs=1, **GIVEN)
    with pytest.warns(FutureWarning, match=f"'{former}' is now '{current}'"):
        assert table[former].equals(table[current])
    with pytest.warns(FutureWarning):
        assert list(table[["recording", former]].columns) == ["recording", current]
    if current in row:
        with pytest.warns(FutureWarning):
            assert row[former] == row[current] or pd.isna(row[current])
    with pytest.raises(KeyError):
        row["no_such_column"]


def test_a_recording_given_by_dots_is_named_by_its_folder_as_the_tool_names_it(recordings, monkeypatch):
    short = recordings[1]
    monkeypatch.chdir(short)
    for given in (".", "./", pathlib.Path(".")):
        assert list(varnstead.days(given, **GIVEN)["recording"]) == ["short"] * 2, given
    assert list(tool_table("days", ["."])["recording"]) == ["short"] * 2
    monkeypatch.chdir(os.path.dirname(short))
    assert varnstead.summary("short/.", **GIVEN)["recording"] == "short"


def test_the_root_folder_is_named_by_its_slash(tmp_path):
    table = cohort.summaries(["/"], jobs=1, **GIVEN)
    assert list(table["recording"]) == ["/"]
    assert table["error"][0].startswith("/: "), table["error"][0]
    epochs = cohort.epochs(["/"], outputs=tmp_path, **GIVEN)
    assert list(epochs["recording"]) == ["/"] and "FileNotFoundError: /: " in epochs["error"][0]


def test_a_name_no_file_can_have_still_gets_its_failed_row(recordings):
    table = cohort.summaries([recordings[1], "bad\0name"], jobs=1, **GIVEN)
    assert list(table["recording"]) == ["short", "bad\0name"]
    assert table["error"][1]


def test_options_reach_the_library(recordings):
    short = recordings[1]
    frame = varnstead.days(short, cut_points=(40, 300, 700), bout_minutes=26, valid_day_hours=8, **GIVEN)
    # The short second day is padded with the first's evening, at its own
    # time: its vigorous half hour, moderate now, and a bout.
    assert list(frame["moderate_minutes"]) == [30, 30]
    assert list(frame["mvpa_bout_minutes"]) == [30, 30]
    assert list(frame["valid"]) == [1, 1]
    with pytest.raises(ValueError, match="cut points"):
        varnstead.days(short, cut_points=(100, 40, 400), **GIVEN)
    with pytest.raises(ValueError, match="Nowhere"):
        varnstead.summary(short, timezone="Nowhere/Else", **GIVEN)
    with pytest.raises(FileNotFoundError):
        varnstead.days(recordings[2], **GIVEN)


@pytest.mark.parametrize("call,name", [(varnstead.days, "days"), (varnstead.summary, "summary"),
                                       (lambda folder, **options: cohort.days([folder], **options), "days"),
                                       (lambda folder, **options: cohort.summaries([folder], **options), "summaries")])
def test_an_unknown_option_is_refused_in_the_name_of_the_call(recordings, call, name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) got an unexpected keyword argument 'colour'$"):
        call(recordings[1], colour="red", **GIVEN)


@pytest.mark.parametrize("options,words", [(dict(timezone="Nowhere/Else"), "unknown time zone 'Nowhere/Else'"),
                                           (dict(cut_points=(100, 40, 400)), "cut points"),
                                           (dict(epoch="2h"), "from 1 s to 60 min"),
                                           (dict(lx_resolution="7s"), "active windows"),
                                           (dict(lx_resolution="soon"), "lx_resolution"),
                                           (dict(nonwear_sd_mg=0), "non-wear")])
def test_a_cohort_refuses_an_option_at_fault_before_any_recording_is_read(recordings, options, words):
    for call in (cohort.days, cohort.summaries):
        with pytest.raises(ValueError, match=words):
            call(recordings[1:], **options, **GIVEN)


def test_jobs_read_on_threads_as_epochs_and_sleep_do(recordings):
    spring = recordings[0]
    one = varnstead.days(spring, jobs=1, **GIVEN)
    pd.testing.assert_frame_equal(varnstead.days(spring, jobs=3, **GIVEN), one)
    with pytest.warns(DeprecationWarning, match="threads= is now jobs="):
        pd.testing.assert_frame_equal(varnstead.days(spring, threads=3, **GIVEN), one)  # the former name
    for wrong in (0, 257, 2.5, True):
        with pytest.raises(ValueError, match="jobs"):
            varnstead.summary(spring, jobs=wrong, **GIVEN)
    # A cohort's jobs run recordings side by side, each read on one thread.
    both = cohort.days([spring, spring], jobs=2, **GIVEN)
    pd.testing.assert_frame_equal(both.iloc[:len(one)].reset_index(drop=True), one)
    with pytest.warns(DeprecationWarning, match="threads= is now jobs="):
        pd.testing.assert_frame_equal(cohort.days([spring, spring], threads=2, **GIVEN), both)
    for wrong in (0, 2.5, True):
        with pytest.raises(ValueError, match="jobs"):
            cohort.summaries([spring], jobs=wrong, **GIVEN)


@pytest.mark.parametrize("on", ["cluster", "threads"])
def test_a_cohort_gives_the_tools_tables_and_keeps_its_failures(recordings, request, tmp_path, on, monkeypatch):
    client = request.getfixturevalue("cluster") if on == "cluster" else None
    # Relative paths, as a person types them, reach the workers absolute.
    monkeypatch.chdir(os.path.dirname(recordings[0]))
    relative = [os.path.basename(path) for path in recordings]
    options = dict(timezone="Europe/London", **GIVEN)
    table = cohort.summaries(relative, client=client, **options)
    written = tool_table("summary", recordings, "--timezone", "Europe/London")
    assert list(table["recording"]) == ["spring", "short", "missing"]
    assert list(table["path"]) == relative  # as given, where the tool was given the absolute paths
    assert "no such log or folder" in table["error"][2]
    assert_same_table(table.drop(columns=["path", "error"]).iloc[:2], written.drop(columns=["path", "error"]).iloc[:2])
    days = cohort.days(relative, client=client, **options)
    written_days = tool_table("days", recordings, "--timezone", "Europe/London")
    assert_same_table(days.drop(columns=["path", "error"]).iloc[:5], written_days.drop(columns=["path", "error"]).iloc[:5])
    assert list(days["recording"]) == ["spring"] * 3 + ["short"] * 2 + ["missing"]


def kept_records(folder, table):
    """{record name: (inode, mtime)} of a cohort's outputs folder."""
    return {name: (os.stat(folder / name).st_ino, os.stat(folder / name).st_mtime_ns)
            for name in os.listdir(folder) if name.endswith(f".{table}.json")}


@pytest.mark.parametrize("table", ["summaries", "days"])
def test_rows_kept_in_outputs_are_taken_again_until_their_logs_change(tmp_path, table):
    made = [make_activity(tmp_path / "site1" / "p01", "--days", "1"),
            make_activity(tmp_path / "site2" / "p01", "--days", "1")]
    paths = made + [str(tmp_path / "missing")]
    out = tmp_path / "rows"
    run = getattr(cohort, table)
    first = run(iter(paths), outputs=out, jobs=2, **GIVEN)  # any iterable
    assert list(first["path"].unique()) == paths and list(first["recording"].unique()) == ["p01", "missing"]
    kept = kept_records(out, table)
    assert len(kept) == 2  # one per recording of that name; the failure keeps none, to be tried again
    again = run(paths, outputs=out, jobs=2, **GIVEN)
    pd.testing.assert_frame_equal(again, first)
    assert kept_records(out, table) == kept  # nothing was made again
    log = os.path.join(made[1], sorted(os.listdir(made[1]))[0])
    os.utime(log, ns=(os.stat(log).st_atime_ns, os.stat(log).st_mtime_ns + 10**9))  # the log changed
    pd.testing.assert_frame_equal(run(paths, outputs=out, jobs=2, **GIVEN), first)
    redone = kept_records(out, table)
    assert [redone[name] == kept[name] for name in sorted(kept)].count(False) == 1
    with pytest.raises(ValueError, match="other options.*force=True"):
        run(paths, outputs=out, timezone="+02:00", **GIVEN)
    forced = run(paths, outputs=out, timezone="+02:00", force=True, **GIVEN)
    assert not set(kept_records(out, table).values()) & set(redone.values())  # every recording made again
    assert list(forced["path"].unique()) == paths
    # Rows made with other options are never taken, even once the options beside them are the same again.
    os.unlink(out / f"{table}.options.json")
    pd.testing.assert_frame_equal(run(paths, outputs=out, jobs=2, **GIVEN), first)


ACCOUNT = ["sample_rate_hz", "logs_passed_over", "gap_count", "gap_hours", "samples_set_aside", "nonwear_hours",
           "calibration", "calibration_error_before_mg", "calibration_error_after_mg", "notes"]


@pytest.fixture(scope="module")
def faulty(tmp_path_factory):
    """A recording with a log cut to 300 bytes beside its logs, and one with a log gone (a gap)."""
    base = tmp_path_factory.mktemp("faulty")
    cut = make_activity(base / "cut", "--days", "2")
    with open(os.path.join(cut, "r0001"), "rb") as log, open(os.path.join(cut, "r0009"), "wb") as short:
        short.write(log.read(300))
    gap = make_activity(base / "gap", "--days", "2")
    os.remove(os.path.join(gap, "r0003"))
    return [cut, gap]


def plain_account(row):
    """A row's account with its numbers as floats and its empty cells as None."""
    def plain(value):
        if value is None or value is pd.NA or (isinstance(value, float) and math.isnan(value)):
            return None
        return value if isinstance(value, str) else float(value)
    return [plain(row[name]) for name in ACCOUNT]


@pytest.mark.parametrize("on", ["alone", "threads", "cluster"])
def test_the_account_of_each_recording_reaches_the_caller_in_its_rows(faulty, request, on, tmp_path):
    client = request.getfixturevalue("cluster") if on == "cluster" else None
    if on == "alone":
        summary = pd.DataFrame([varnstead.summary(folder, **GIVEN) for folder in faulty])
        days = pd.concat([varnstead.days(folder, **GIVEN) for folder in faulty], ignore_index=True)
    else:
        summary = cohort.summaries(faulty, client=client, jobs=2, **GIVEN)
        days = cohort.days(faulty, client=client, jobs=2, **GIVEN)
    assert_same_table(summary, tool_table("summary", faulty))
    assert_same_table(days, tool_table("days", faulty))
    # recording: logs passed over, gaps, gap hours, notes (and the summary's error)
    expected = {"cut": (1, 0, 0.0, "1 log passed over (r0009: 300 bytes, no usable size)"),
                "gap": (0, 1, 6.0, None)}
    for _, row in summary.iterrows():
        passed, gaps, hours, notes = expected[row["recording"]]
        assert (row["logs_passed_over"], row["gap_count"], row["gap_hours"]) == (passed, gaps, hours)
        assert (row["notes"], row["error"]) == (notes, notes)
        assert row["calibration"] == "device"
        for _, day in days[days["recording"] == row["recording"]].iterrows():
            assert same_cells([day[name] for name in ACCOUNT], [row[name] for name in ACCOUNT])
    if on == "alone":
        assert varnstead.epochs(faulty[0], **GIVEN).attrs["account"]["notes"] == expected["cut"][3]
    else:
        epochs = cohort.epochs(faulty, client=client, jobs=2, outputs=tmp_path / "epochs", **GIVEN)
        assert list(epochs["notes"]) == [expected["cut"][3], None]
        for ours, theirs in zip(epochs[ACCOUNT].itertuples(index=False), summary[ACCOUNT].itertuples(index=False)):
            assert same_cells(list(ours), list(theirs))
    # The nights of each recording carry its account too, as the tool's sleep of several recordings does.
    if on == "alone":
        nights = pd.concat([varnstead.sleep(folder, **GIVEN).assign(recording=os.path.basename(folder))
                            for folder in faulty])
    else:
        nights = cohort.nights(faulty, client=client, jobs=2, **GIVEN)
    written = tool_table("sleep", faulty)
    for _, row in summary.iterrows():
        expected_account = plain_account(row)
        for table in (nights, written):
            for _, night in table[table["recording"] == row["recording"]].iterrows():
                assert plain_account(night) == expected_account


def test_a_fit_that_does_not_help_is_not_used_anywhere(tmp_path):
    folder = str(tmp_path / "activity")  # 2 days at 25 Hz: 42.55 mg before the fit, 46.53 mg after
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), folder, "activity"], check=True, capture_output=True)
    refused = r"the calibration from the data is not used \(fit error 46.5 mg after"
    with pytest.raises(ValueError, match=refused):
        varnstead.calibrate(folder)
    with pytest.warns(UserWarning, match=refused):
        _, info = varnstead.read(folder, resample_hz=1)
    assert info["calibration"]["source"] == "none" and info["calibration"]["scale"] == [4096.0] * 3
    assert info["account"]["calibration"] == "none (fit error 46.5 mg after)"
    assert info["notes"] == "calibration from the data not used (fit error 46.5 mg after)"
    row = varnstead.summary(folder)
    assert row["calibration"] == "none (fit error 46.5 mg after)"
    assert (row["calibration_error_before_mg"], row["calibration_error_after_mg"]) == (
        pytest.approx(42.546, abs=5e-4), pytest.approx(46.526, abs=5e-4))
    assert row["error"] == row["notes"] == info["notes"]
    assert row["mean_enmo_mg"] == varnstead.summary(folder, **GIVEN)["mean_enmo_mg"]
    with pytest.warns(UserWarning, match=refused):
        nights = varnstead.sleep(folder)
    assert set(nights["calibration"]) == {"none (fit error 46.5 mg after)"}


def test_read_tells_the_account_of_the_folder(faulty):
    with pytest.warns(UserWarning, match="passed over as no log: r0009"):
        _, info = varnstead.read(faulty[0], **GIVEN)
    account = info["account"]
    assert (account["logs_passed_over"], account["passed_over"]) == (1, [("r0009", "300 bytes, no usable size")])
    assert account["calibration"] == "device" and account["nonwear_hours"] == 0
    assert account["notes"] == info["notes"] == "1 log passed over (r0009: 300 bytes, no usable size)"
    _, info = varnstead.read(faulty[1], **GIVEN, detect_nonwear=False)
    assert (info["account"]["gap_count"], info["account"]["gap_hours"]) == (1, 6.0)
    assert pd.isna(info["account"]["nonwear_hours"]) and info["notes"] == ""
    _, info = varnstead.read(faulty[1], calibration=False)
    assert (info["calibration"], info["account"]["calibration"]) == (None, "counts")


KEEP_ROWS = """
import sys
from varnstead import cohort
paths = open(sys.argv[1]).read().split()
cohort.summaries(paths, outputs=sys.argv[2], jobs=2, sample_offset=0, sample_scale=4096)
"""


def test_a_client_killed_at_any_point_loses_only_the_rows_under_way(tmp_path):
    import shutil
    import signal
    import sys
    import time

    logs = os.path.join(os.environ["VARNSTEAD_SOURCE_DIR"], "examples", "recording")
    paths = []
    for i in range(200):  # tiny recordings: copies of the bundled one, two of each name
        folder = tmp_path / f"site{i % 2}" / f"p{i // 2:03d}"
        shutil.copytree(logs, folder)
        paths.append(str(folder))
    listing = tmp_path / "cohort.txt"
    listing.write_text("\n".join(paths))
    one = cohort.summaries(paths, jobs=2, **GIVEN)
    for killed_after in (0, 50, 199):
        out = tmp_path / f"rows{killed_after}"
        client = subprocess.Popen([sys.executable, "-c", KEEP_ROWS, str(listing), str(out)])
        deadline = time.monotonic() + 120
        while client.poll() is None and time.monotonic() < deadline and \
                (not out.is_dir() or len(kept_records(out, "summaries")) < killed_after):
            time.sleep(0.001)
        client.send_signal(signal.SIGKILL)
        client.wait()
        before = kept_records(out, "summaries") if out.is_dir() else {}
        again = cohort.summaries(paths, outputs=out, jobs=2, **GIVEN)
        pd.testing.assert_frame_equal(again, one)
        after = kept_records(out, "summaries")
        assert len(after) == 200 and {name: after[name] for name in before} == before


def test_a_recording_analysed_despite_its_faults_keeps_its_rows_in_outputs(faulty, tmp_path):
    # Its summary's error holds the account's notes, yet it was analysed: a rerun takes its rows again.
    out = tmp_path / "rows"
    first = cohort.summaries(faulty, outputs=out, threads=2, **GIVEN)
    assert first["error"][0] == first["notes"][0] is not None
    kept = kept_records(out, "summaries")
    assert len(kept) == 2
    pd.testing.assert_frame_equal(cohort.summaries(faulty, outputs=out, threads=2, **GIVEN), first)
    assert kept_records(out, "summaries") == kept


# Device scales at which one level of `make-recording activity` (light
# 4352, moderate 5184, vigorous 6592 counts) lies a hair above one of the
# tool's default cut points, 40, 100 and 400 mg.
@pytest.mark.parametrize("scale, column, mg", [(4184.6, "light_minutes", 40), (4712.7, "moderate_minutes", 100),
                                               (4708.5, "vigorous_minutes", 400)])
def test_the_default_cut_points_are_the_tools(recordings, scale, column, mg):
    short = recordings[1]
    given = dict(sample_offset=0, sample_scale=scale)
    frame = varnstead.days(short, **given)
    options = ["--sample-offset", "0", "--sample-scale", str(scale)]
    result = subprocess.run([built("VARNSTEAD_TOOL"), "days", "-q", short, *options], capture_output=True, text=True)
    written = pd.read_csv(io.StringIO(result.stdout))
    bands = ["inactive_minutes", "light_minutes", "moderate_minutes", "vigorous_minutes"]
    assert frame[bands].values.tolist() == written[bands].values.tolist()
    # The level just above the cut point is in its band; with the cut point
    # a twentieth of a mg higher, it is not.
    lower = varnstead.days(short, cut_points=[c + (0.05 if c == mg else 0) for c in (40, 100, 400)], **given)
    assert (frame[column] > lower[column]).all(), (frame[column], lower[column])


@pytest.mark.parametrize("options, notes", [
    (GIVEN, ["1 log passed over (r0009: 300 bytes, no usable size)", None]),
    ({}, ["1 log passed over (r0009: 300 bytes, no usable size); "
          "calibration from the data not used (fit error 46.5 mg after)",
          "calibration from the data not used (fit error 50.5 mg after)"]),
], ids=["given", "from the data"])
def test_counts_carry_the_recordings_account_as_epochs_do(faulty, options, notes):
    for folder, expected in zip(faulty, notes):
        counted = varnstead.counts(folder, resample="linear", **options).attrs["account"]
        read = varnstead.epochs(folder, **options).attrs["account"]
        assert counted["notes"] == expected
        # The same reading told the same way, but for non-wear, which counts do not look for.
        assert set(counted) == set(read)
        for name in set(read) - {"nonwear_hours"}:
            assert counted[name] == read[name] or (pd.isna(counted[name]) and pd.isna(read[name])), name
