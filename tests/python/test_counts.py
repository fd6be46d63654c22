"""varnstead.counts and cohort.counts give the table `varnstead counts`
writes, on recordings made by make-recording, and refuse a rate the
published counts do not define unless asked to resample."""
import io
import os
import subprocess

import pandas as pd
import pytest

import varnstead
from varnstead import cohort
from conftest import built

GIVEN = dict(sample_offset=0, sample_scale=4096)
GIVEN_OPTIONS = ["--sample-offset", "0", "--sample-scale", "4096"]


def make_days(folder, *options):
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "days", "--days", "1", *options],
                   check=True, capture_output=True)
    return str(folder)


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    base = tmp_path_factory.mktemp("counts")
    return {"at50": make_days(base / "at50", "--rate", "50"),
            "at25": make_days(base / "at25", "--last-day-hours", "3")}


def tool_counts(recording, *options):
    result = subprocess.run([built("VARNSTEAD_TOOL"), "counts", "-q", recording, *GIVEN_OPTIONS, *options],
                            capture_output=True, text=True, check=True)
    return pd.read_csv(io.StringIO(result.stdout), keep_default_na=False)


def test_counts_are_the_tools_with_the_methods_as_columns(recordings):
    frame = varnstead.counts(recordings["at50"], **GIVEN, timezone="+01:00", nonwear="troiano", sleep="cole-kripke",
                             cut_points="freedson")
    written = tool_counts(recordings["at50"], "--timezone", "+01:00", "--nonwear", "troiano", "--sleep",
                          "cole-kripke", "--cut-points", "freedson")
    assert list(frame.columns) == list(written.columns)[1:]
    assert frame.index.name == "start"
    assert [t.isoformat(timespec="milliseconds") for t in frame.index] == list(written["start"])
    for column in ("axis_x", "axis_y", "axis_z", "partial", "nonwear", "sleep"):
        assert list(frame[column].astype(int)) == list(written[column]), column
    assert list(frame["vm"]) == pytest.approx(list(written["vm"]), abs=5e-4)
    assert list(frame["intensity"]) == list(written["intensity"])
    assert (frame.attrs["approximate"], frame.attrs["rate_hz"]) == (False, 50)
    assert (frame.attrs["account"]["calibration"], frame.attrs["account"]["notes"]) == ("device", None)
    assert frame["axis_y"].dtype.kind == "i"


def test_options_reach_the_library(recordings):
    ten = varnstead.counts(recordings["at50"], "10s", **GIVEN, align="first-sample", count_axis="vm",
                           gain="firmware", end="2015-06-01T01:00:00Z")
    assert len(ten) == 360
    assert list(tool_counts(recordings["at50"], "--epoch", "10s", "--gain", "firmware", "--to",
                            "2015-06-01T01:00:00Z")["axis_z"]) == list(ten["axis_z"])
    for options, words in ((dict(epoch="10s", sleep="sadeh"), "60 s"), (dict(nonwear="hees"), "'choi' or 'troiano'"),
                           (dict(cut_points=[5, 1, 3]), "increasing"), (dict(epoch="90s"), "1 s to 60 s"),
                           (dict(align="middle"), "first-sample")):
        with pytest.raises(ValueError, match=words):
            varnstead.counts(recordings["at50"], **GIVEN, **options)


def test_a_rate_the_counts_do_not_define_is_refused_unless_resampled(recordings):
    with pytest.raises(ValueError, match="25 Hz.*30, 40, 50"):
        varnstead.counts(recordings["at25"], **GIVEN)
    for method in ("linear", "fir"):
        frame = varnstead.counts(recordings["at25"], **GIVEN, resample=method)
        assert frame.attrs["approximate"] is True
        assert frame["approximate"].all()
        assert frame["axis_y"].sum() > 0


def test_a_cohort_counts_each_recording_and_keeps_its_failures(recordings):
    table = cohort.counts([recordings["at50"], recordings["at25"]], jobs=2, **GIVEN)
    assert set(table["recording"]) == {"at50"}
    assert "25 Hz" in table.attrs["errors"]["at25"]
    single = varnstead.counts(recordings["at50"], **GIVEN)
    assert list(table["axis_x"]) == list(single["axis_x"])


def test_a_cohort_with_outputs_writes_each_recordings_counts_and_takes_them_again(recordings, tmp_path):
    paths = [recordings["at50"], recordings["at25"]]
    table = cohort.counts(paths, jobs=2, outputs=tmp_path, **GIVEN)
    assert list(table["path"]) == paths and table["error"][0] is None and "25 Hz" in table["error"][1]
    written = cohort.read_epochs(table["file"][0])
    pd.testing.assert_frame_equal(written, varnstead.counts(recordings["at50"], **GIVEN), check_dtype=False)
    assert table["epochs"][0] == len(written) and table["file"][0].endswith(".counts.csv.gz")
    made = os.stat(table["file"][0]).st_mtime_ns
    assert cohort.counts(paths, jobs=2, outputs=tmp_path, **GIVEN).equals(table)
    assert os.stat(table["file"][0]).st_mtime_ns == made  # taken again, not made again
