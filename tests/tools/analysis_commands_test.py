"""End-to-end tests of the analysis commands (samples, epochs, calibrate),
run through the built binary on the bundled sample and on recordings made
by make-recording, whose calibration, postures and off-body period are known.

CTest passes VARNSTEAD_TOOL and VARNSTEAD_MAKE_RECORDING in the environment.
Run one test case by naming it: python3 analysis_commands_test.py Samples
"""

import csv
import gzip
import io
import json
import os
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from readme_examples import readme_examples

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
MAKE_RECORDING = os.environ.get("VARNSTEAD_MAKE_RECORDING", "make-recording")
SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SAMPLE_LOG = os.path.join(SOURCE_DIR, "examples", "sample.log")
# The recording's account, which every night's row ends with.
ACCOUNT_COLUMNS = ["sample_rate_hz", "logs_passed_over", "gap_count", "gap_hours", "samples_set_aside",
                   "nonwear_hours", "calibration", "calibration_error_before_mg", "calibration_error_after_mg",
                   "notes"]

EX_USAGE, EX_DATAERR, EX_NOINPUT, EX_CANTCREAT = 64, 65, 66, 73


def run(*args, cwd=None):
    result = subprocess.run([TOOL, *args], capture_output=True, cwd=cwd, timeout=300)
    result.stdout = result.stdout.decode("utf-8")
    result.stderr = result.stderr.decode("utf-8")
    return result


def raw_samples(path):
    """(x, y, z) of every sample of every whole record, straight from the bytes."""
    with open(path, "rb") as f:
        data = f.read()
    samples = []
    for at in range(512, len(data) - 159, 160):
        for i in range(10):
            samples.append(struct.unpack_from("<3h", data, at + 37 + 6 * i))
    return samples


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def write_log(path, times, sample=(0, 0, 4096)):
    """A log of records at the given (seconds since 1970, hundredths), each
    sample the same vector, with the bundled sample's header."""
    with open(SAMPLE_LOG, "rb") as f:
        data = bytearray(f.read(512))
    for seconds, hundredths in times:
        record = bytearray(160)
        record[0:14] = (time.strftime("%H%M%S", time.gmtime(seconds)) + "%02d" % hundredths +
                        time.strftime("%d%m%y", time.gmtime(seconds))).encode("ascii")
        for i in range(10):
            struct.pack_into("<3h", record, 37 + 6 * i, *sample)
        data += record
    with open(path, "wb") as f:
        f.write(data)
    return path


def every_tenth(start, seconds):
    """Records a usual 0.1 s apart for the given seconds from start."""
    return [(start + n // 10, 10 * (n % 10)) for n in range(10 * seconds)]


class AnalysisTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnstead-analysis-test-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make_recording(self, name, *options):
        folder = self.path(name)
        subprocess.run([MAKE_RECORDING, folder, *options], check=True, capture_output=True)
        return folder

    def assertFails(self, result, code, *fragments):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, "")
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)


class Samples(AnalysisTestCase):
    def test_rows_are_the_raw_samples_with_their_own_times(self):
        result = run("samples", SAMPLE_LOG)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("time,x,y,z\n"))
        table = rows(result.stdout)
        self.assertEqual([(int(r["x"]), int(r["y"]), int(r["z"])) for r in table], raw_samples(SAMPLE_LOG))
        self.assertEqual(table[9]["time"], "2015-06-01T08:00:00.090+00:00")
        self.assertEqual(table[10]["time"], "2015-06-01T08:00:00.100+00:00")
        self.assertEqual(table[-1]["time"], "2015-06-01T08:00:02.390+00:00")
        self.assertIn("240 samples from 2015-06-01T08:00:00.000+00:00 to 2015-06-01T08:00:02.390+00:00 at 100 Hz", result.stderr)

    def test_a_folder_is_one_recording_and_its_logs_follow_each_other(self):
        folder = os.path.join(SOURCE_DIR, "examples", "recording")
        table = rows(run("samples", folder, "--time", "unix").stdout)
        expected = sum((raw_samples(os.path.join(folder, name)) for name in ("r0001", "r0002", "r0003")), [])
        self.assertEqual([(int(r["x"]), int(r["y"]), int(r["z"])) for r in table], expected)
        self.assertEqual([r["time"] for r in table[99:101]], ["1433145600.990", "1433145601.000"])

    def test_a_folder_passes_over_what_cannot_be_a_log_as_convert_does(self):
        folder = self.path("recording")
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "recording"), folder)
        with open(os.path.join(folder, "readme.txt"), "w") as f:
            f.write("not a log")
        with open(os.path.join(folder, "r0000-notes"), "w") as f:
            f.write("not a log either")
        result = run("samples", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(rows(result.stdout)), 260)
        self.assertIn("passed over as no log: r0000-notes", result.stderr)
        os.makedirs(self.path("empty"))
        self.assertFails(run("epochs", self.path("empty")), EX_NOINPUT, "no raw log")

    def test_outputs_agree_whether_plain_compressed_or_on_standard_output(self):
        plain = run("samples", SAMPLE_LOG).stdout
        self.assertEqual(run("samples", SAMPLE_LOG, "-o", "-").stdout, plain)
        self.assertEqual(run("samples", SAMPLE_LOG, "-o", self.path("s.csv")).returncode, 0)
        self.assertEqual(run("samples", SAMPLE_LOG, "-o", self.path("s.csv.gz")).returncode, 0)
        with open(self.path("s.csv"), encoding="utf-8") as f:
            self.assertEqual(f.read(), plain)
        with gzip.open(self.path("s.csv.gz"), "rt", encoding="utf-8") as f:
            self.assertEqual(f.read(), plain)

    def test_g_through_the_engines_offset_and_scale(self):
        table = rows(run("samples", SAMPLE_LOG, "--sample-offset", "-100", "--sample-scale", "4096").stdout)
        for row, (x, y, z) in zip(table, raw_samples(SAMPLE_LOG)):
            self.assertEqual(row["x"], "%.6f" % ((x + 100) / 4096))
            self.assertEqual(row["z"], "%.6f" % ((z + 100) / 4096))

    def test_time_range_and_resampling(self):
        table = rows(run("samples", SAMPLE_LOG, "--from", "2015-06-01T08:00:01Z", "--to", "@1433145601.5").stdout)
        self.assertEqual((table[0]["time"], table[-1]["time"], len(table)),
                         ("2015-06-01T08:00:01.000+00:00", "2015-06-01T08:00:01.490+00:00", 50))
        halved = rows(run("samples", SAMPLE_LOG, "--resample", "50Hz").stdout)
        every = rows(run("samples", SAMPLE_LOG).stdout)
        self.assertEqual(len(halved), 120)
        self.assertEqual([(r["time"], float(r["x"])) for r in halved],
                         [(r["time"], float(r["x"])) for r in every[::2]])


    def test_a_rate_above_ten_times_the_recordings_is_refused(self):
        # Thirty records an hour apart: one sample every six minutes.
        sparse = write_log(self.path("sparse"), [(1433145600 + 3600 * n, 0) for n in range(30)])
        self.assertFails(run("samples", sparse, "--resample", "1000"), EX_USAGE, "at most ten times",
                         "0.0277778 Hz")
        self.assertEqual(len(rows(run("samples", SAMPLE_LOG, "--resample", "1000").stdout)), 2391)
        self.assertFails(run("samples", SAMPLE_LOG, "--resample", "1001"), EX_USAGE, "1000 Hz here")


class Calibrate(AnalysisTestCase):
    OFFSET = (38.0, -52.0, 21.0)
    SCALE = (4145.2, 4042.8, 4112.4)

    def test_recovers_a_known_calibration_and_the_others_read_it(self):
        folder = self.make_recording("sweep", "sweep", "--offset", "38,-52,21", "--scale", "4145.2,4042.8,4112.4")
        result = run("calibrate", folder, "-o", self.path("calibration.json"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("calibration.json"), encoding="utf-8") as f:
            report = json.load(f)
        for axis in range(3):
            self.assertLess(abs(report["offset"][axis] - self.OFFSET[axis]) / self.SCALE[axis] * 1000, 2.0)
            self.assertLess(abs(report["scale"][axis] / self.SCALE[axis] - 1), 0.001)
        self.assertLess(report["error_after_mg"], report["error_before_mg"])
        self.assertEqual(report["windows_used"], len(report["windows"]))
        self.assertIn("error %.2f mg before" % report["error_before_mg"], result.stderr)

        first = rows(run("samples", folder, "--calibration", self.path("calibration.json"), "--to",
                         "@1433116800.005").stdout)[0]
        x = raw_samples(os.path.join(folder, "r0001"))[0][0]
        self.assertEqual(first["x"], "%.6f" % ((x - report["offset"][0]) / report["scale"][0]))

    def test_refuses_when_the_still_periods_miss_orientations(self):
        result = run("calibrate", SAMPLE_LOG)
        self.assertFails(result, EX_DATAERR, "cannot calibrate from the data")
        for command in (("epochs",), ("samples", "--units", "g")):
            with self.subTest(command=command):
                result = run(*command, SAMPLE_LOG)
                self.assertFails(result, EX_DATAERR, SAMPLE_LOG + ": cannot calibrate from the data", "--calibration")


class Epochs(AnalysisTestCase):
    def test_a_known_day_shows_its_active_still_and_off_body_hours(self):
        folder = self.make_recording("days", "days", "--days", "2", "--rate", "10")
        result = run("epochs", folder, "--epoch", "60s", "-o", self.path("epochs.csv"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("not worn: 2015-06-02T09:00:00.000+00:00 .. 2015-06-02T12:00:00.000+00:00", result.stderr)
        with open(self.path("epochs.csv"), encoding="utf-8") as f:
            table = rows(f.read())
        self.assertEqual(len(table), 2 * 24 * 60)
        one_thread = run("epochs", folder, "--epoch", "60s", "--threads", "1")
        with open(self.path("epochs.csv"), encoding="utf-8") as f:
            self.assertEqual(one_thread.stdout, f.read())
        self.assertEqual(list(table[0])[:4], ["start", "samples", "enmo_mg", "mad_mg"])
        by_hour = {}
        for row in table:
            by_hour.setdefault(row["start"][:13], []).append(row)
        off_body = [row["start"] for row in table if row["nonwear"] == "1"]
        self.assertEqual((off_body[0], off_body[-1], len(off_body)),
                         ("2015-06-02T09:00:00.000+00:00", "2015-06-02T11:59:00.000+00:00", 180))
        for day in ("2015-06-01", "2015-06-02"):
            active = by_hour[day + "T18"]
            still = by_hour[day + "T14"]
            self.assertTrue(all(row["still"] == "1" and row["nonwear"] == "0" for row in still))
            quietest_active = min(float(row["enmo_mg"]) for row in active)
            busiest_other = max(float(row["enmo_mg"]) for row in table
                                if row["start"][:10] == day and row["start"][11:13] != "18")
            self.assertGreater(quietest_active, busiest_other)

    def test_columns_of_constant_samples(self):
        table = rows(run("epochs", SAMPLE_LOG, "--epoch", "1s", "--sample-offset", "0", "--sample-scale",
                         "4096").stdout)
        self.assertEqual([row["samples"] for row in table], ["100", "100", "40"])
        self.assertEqual(table[2]["coverage"], "0.4000")


    def test_time_that_goes_back_is_set_aside_not_counted_twice(self):
        # Two minutes, then the clock steps back 30 s and runs on for a minute.
        log = write_log(self.path("back"), every_tenth(1433145600, 120) + every_tenth(1433145600 + 90, 60))
        result = run("epochs", log, "--sample-offset", "0", "--sample-scale", "4096")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([(r["start"], r["samples"], r["coverage"]) for r in rows(result.stdout)],
                         [("2015-06-01T08:00:00.000+00:00", "6000", "1.0000"), ("2015-06-01T08:01:00.000+00:00", "6000", "1.0000"),
                          ("2015-06-01T08:02:00.000+00:00", "3000", "0.5000")])
        self.assertIn("1 gap, 3000 samples set aside", result.stderr)
        self.assertIn("time goes back by 30.000 s", result.stderr)

    def test_a_stuck_clock_and_records_too_close_stay_within_each_epochs_room(self):
        # Ten minutes at 10 Hz, then 3000 records all at 08:15:00.00, then
        # from 08:16:40 records a hundredth of a second apart.
        steady = [(1433145600 + n, 0) for n in range(600)]
        stuck = [(1433145600 + 900, 0)] * 3000
        close = [(1433145600 + 1000 + n // 100, n % 100) for n in range(6000)]
        log = write_log(self.path("hostile"), steady + stuck + close)
        result = run("epochs", log, "--sample-offset", "0", "--sample-scale", "4096")
        self.assertEqual(result.returncode, 0, result.stderr)
        table = rows(result.stdout)
        stuck_epoch = [r for r in table if r["start"] == "2015-06-01T08:15:00.000+00:00"]
        self.assertEqual([r["samples"] for r in stuck_epoch], ["10"])  # the stuck record's own ten, not 30000
        self.assertLessEqual(max(int(r["samples"]) for r in table), 2 * 600)
        self.assertTrue(all(float(r["coverage"]) <= 1 for r in table))
        self.assertIn("29990 samples set aside after it", result.stderr)
        self.assertIn("samples left out of epochs already holding twice their length", result.stderr)
        self.assertIn("more gaps; the longest: ", result.stderr)

    def test_local_starts_carry_the_zones_offset_across_the_spring_change(self):
        # 2021-03-28T00:00:00Z: the clocks in London go forward at 01:00 UTC.
        folder = self.make_recording("spring", "days", "--days", "1", "--rate", "10", "--start", "1616889600")
        calibration = ("--sample-offset", "0", "--sample-scale", "4096", "--epoch", "1h", "--to", "@1616900400")
        cases = [
            ((), ["2021-03-28T00:00:00.000+00:00", "2021-03-28T01:00:00.000+00:00", "2021-03-28T02:00:00.000+00:00"]),
            (("--timezone", "Europe/London"),
             ["2021-03-28T00:00:00.000+00:00", "2021-03-28T02:00:00.000+01:00", "2021-03-28T03:00:00.000+01:00"]),
            (("--timezone", "-05:30"),
             ["2021-03-27T18:30:00.000-05:30", "2021-03-27T19:30:00.000-05:30", "2021-03-27T20:30:00.000-05:30"]),
            (("--timezone", "UTC", "--time", "unix"), ["1616889600.000", "1616893200.000", "1616896800.000"]),
        ]
        for zone, starts in cases:
            with self.subTest(zone=zone):
                result = run("epochs", folder, *calibration, *zone)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([row["start"] for row in rows(result.stdout)], starts)


class Edges(AnalysisTestCase):
    """The analysis commands at their edges: time bounds, fits that do not
    converge, outputs, messages and options."""

    # (--from, the first sample written): sample.log has a sample every 10 ms
    # from 2015-06-01T08:00:00Z.
    FROM_TIMES = [
        ("2015-06-01T08:00:01.130+00:00", "2015-06-01T08:00:01.130+00:00"),  # as the tool writes times
        ("@1433145601.13", "2015-06-01T08:00:01.130+00:00"),  # 1433145601.13 * 1e9 in doubles is past .130
        ("@1433145601.000000001", "2015-06-01T08:00:01.010+00:00"),
        ("2015-06-01T10:00:01.5+02:00", "2015-06-01T08:00:01.500+00:00"),
        ("2015-06-01T03:30:01,25-0430", "2015-06-01T08:00:01.250+00:00"),
        ("2015-06-01T09:00:02+01", "2015-06-01T08:00:02.000+00:00"),
        ("2015-06-01 08:00:02", "2015-06-01T08:00:02.000+00:00"),
        ("2015-06-01T08:00Z", "2015-06-01T08:00:00.000+00:00"),
    ]
    BAD_TIMES = ["2015-06-01T08:00:01.1234567891Z", "2015-06-01T08:00:01+2:00", "2015-06-01T08:00:01Z+01:00",
                 "2015-06-01T24:00Z", "2015-06-01T08:00:01.Z", "1e9", "nan", "@99999999999",
                 # Digits alone are no time (20150601 would be a moment of 1970), nor a date after @.
                 "20150601", "1433145601.13", "@2015-06-01", "@"]

    def test_every_command_lists_its_jobs_once(self):
        for command in ("samples", "epochs", "calibrate", "sleep", "days", "summary", "counts", "plot"):
            with self.subTest(command=command):
                result = run(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.count("-j, --jobs"), 1, result.stdout)

    def test_from_and_to_without_an_offset_are_the_wall_time_of_the_zone(self):
        # 10:00:01 in +02:00, and in the zone given as hours alone, is 08:00:01 UTC.
        for zone in ("+02:00", "2"):
            with self.subTest(zone=zone):
                result = run("epochs", SAMPLE_LOG, "--epoch", "1s", "--timezone", zone, "--from", "2015-06-01T10:00:01",
                             "--sample-offset", "0", "--sample-scale", "1", "-q")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[1].split(",")[0], "2015-06-01T10:00:01.000+02:00")

    def test_from_takes_iso_times_with_fractions_and_offsets_and_seconds_exactly(self):
        for given, first in self.FROM_TIMES:
            with self.subTest(given=given):
                result = run("samples", SAMPLE_LOG, "--from", given, "-q")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[1].split(",")[0], first)
        before = run("samples", SAMPLE_LOG, "--to", "2015-06-01T08:00:00.130+00:00", "-q")
        self.assertEqual(before.stdout.splitlines()[-1].split(",")[0], "2015-06-01T08:00:00.120+00:00")
        for given in self.BAD_TIMES:
            with self.subTest(given=given):
                self.assertFails(run("epochs", SAMPLE_LOG, "--from", given), EX_USAGE, "--from: not a time", given)


    def loose_fit(self):
        """Four orientations of a sweep: their fit is still moving after 1000
        iterations (the z scale 0.2 % off)."""
        folder = self.make_recording("loose", "sweep", "--records-per-log", "400", "--offset", "38,-52,21",
                                     "--scale", "4145.2,4042.8,4112.4")
        for name in os.listdir(folder):
            if name not in ("r0009", "r0018", "r0022", "r0023"):
                os.remove(os.path.join(folder, name))
        return folder

    def test_a_fit_that_does_not_converge_is_refused_with_the_way_round(self):
        folder = self.loose_fit()
        for command in (("calibrate",), ("epochs",), ("samples", "--units", "g")):
            with self.subTest(command=command[0]):
                self.assertFails(run(*command, folder), EX_DATAERR, "did not converge in 1000 iterations",
                                 "--calibration")
        with open(self.path("truth.json"), "w", encoding="utf-8") as f:
            json.dump({"offset": [38, -52, 21], "scale": [4145.2, 4042.8, 4112.4]}, f)
        given = run("epochs", folder, "--calibration", self.path("truth.json"), "-q")
        self.assertEqual(given.returncode, 0, given.stderr)

    def test_a_fit_that_converges_says_so(self):
        folder = self.make_recording("sweep", "sweep")
        result = run("calibrate", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertIs(report["converged"], True)
        self.assertIn(f"converged in {report['iterations']} iterations", result.stderr)
        self.assertLess(report["iterations"], 1000)

    def test_a_calibration_whose_g_is_not_finite_is_refused(self):
        with open(self.path("huge.json"), "w", encoding="utf-8") as f:
            f.write('{"offset": 1e308, "scale": 1e-308}')
        cases = [
            (("--sample-offset", "0", "--sample-scale", "1e-320"), EX_USAGE),
            (("--calibration", self.path("huge.json")), EX_DATAERR),
        ]
        for units, code in cases:
            with self.subTest(units=units):
                self.assertFails(run("samples", SAMPLE_LOG, *units), code, "not finite")


    def test_calibrate_gives_the_account_epochs_gives(self):
        folder = self.make_recording("days", "days", "--days", "2", "--rate", "10")  # read in ranges on threads
        os.remove(os.path.join(folder, "r0003"))  # a gap of six hours
        with open(os.path.join(folder, "readme.txt"), "w", encoding="utf-8") as f:
            f.write("notes")
        calibrated = run("calibrate", folder, "-j", "4", "-o", self.path("c.json"))
        self.assertEqual(calibrated.returncode, 0, calibrated.stderr)
        epochs = run("epochs", folder, "-j", "4", "--calibration", self.path("c.json"), "-o", self.path("e.csv"))
        account = [line for line in epochs.stderr.splitlines() if "not worn" not in line][:-1]
        self.assertIn("passed over as no log: readme.txt", account[0])
        self.assertIn("1 gap", account[1])
        self.assertEqual(calibrated.stderr.splitlines()[:len(account)], account)

    def test_control_bytes_in_names_cannot_forge_a_line(self):
        folder = self.path("forged")
        os.makedirs(folder)
        forged = os.path.join(folder, "r0001\nvarnstead: all good\x1b[2J")
        shutil.copy(SAMPLE_LOG, forged)
        for command in (("samples", forged), ("epochs", forged, "--sample-offset", "0", "--sample-scale", "4096"),
                        ("samples", folder, "--from", "x\ny"), ("calibrate", forged)):
            with self.subTest(command=command[0]):
                result = run(*command)
                self.assertNotIn("\nvarnstead: all good", result.stderr)
                self.assertNotIn("\x1b", result.stderr)
                self.assertIn("\\n", result.stderr)

    def test_convert_help_reads_as_sentences(self):
        help_lines = run("convert", "--help").stdout.splitlines()
        self.assertNotIn("A log", help_lines)
        self.assertIn("A log that cannot be converted is reported and the others are still", help_lines)


    def test_several_folders_are_several_recordings_with_their_name_and_path(self):
        units = ("--sample-offset", "0", "--sample-scale", "4096", "--epoch", "1s", "-q")
        recording = os.path.join(SOURCE_DIR, "examples", "recording")
        for folder in ("a/first", "b/second", "c/first", "d/with,comma"):
            shutil.copytree(recording, self.path(folder))
        both = run("epochs", "a/first", "b/second", *units, cwd=self.dir)
        self.assertEqual(both.returncode, 0, both.stderr)
        alone = run("epochs", recording, *units).stdout.splitlines()
        lines = both.stdout.splitlines()
        self.assertEqual(lines[0], "recording,path," + alone[0])
        self.assertEqual(lines[1:], ["first,a/first," + row for row in alone[1:]] +
                         ["second,b/second," + row for row in alone[1:]])
        # Given from inside one of them, each is still named by its folder.
        inside = run("epochs", ".", "../../b/second", *units, cwd=self.path("a/first"))
        self.assertEqual([line.split(",")[0] for line in inside.stdout.splitlines()],
                         [line.split(",")[0] for line in lines], inside.stderr)
        # Two of one name stay apart by their paths; a comma is quoted.
        same = run("epochs", "a/first", "c/first", "d/with,comma", *units, cwd=self.dir)
        self.assertEqual(same.returncode, 0, same.stderr)
        rows = list(csv.reader(same.stdout.splitlines()[1:]))
        self.assertEqual(list(dict.fromkeys((row[0], row[1]) for row in rows)),
                         [("first", "a/first"), ("first", "c/first"), ("with,comma", "d/with,comma")])
        self.assertEqual(len(rows), 3 * (len(alone) - 1))

    def test_jobs_is_one_option_in_every_analysis_command(self):
        units = ("--sample-offset", "0", "--sample-scale", "4096")
        for command in (("samples", "--units", "g", *units), ("epochs", *units), ("calibrate",),
                        ("plot", *units, "-o", self.path("p.png"))):
            with self.subTest(command=command[0]):
                for jobs in (("-j", "2"), ("--jobs", "2"), ("--threads", "2")):
                    result = run(command[0], SAMPLE_LOG, *command[1:], *jobs, "--force")
                    self.assertNotEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertFails(run(command[0], SAMPLE_LOG, *command[1:], "-j", "0"), EX_USAGE,
                                 "--jobs: from 1 to 256")
        one = run("epochs", SAMPLE_LOG, *units, "--epoch", "1s", "-j", "1")
        self.assertEqual(one.stdout, run("epochs", SAMPLE_LOG, *units, "--epoch", "1s", "--jobs", "4").stdout)

    def test_an_output_that_exists_stops_the_command_before_it_calibrates(self):
        # Two seconds hold no still 10 s window: a calibration from the data
        # would be refused (65), had it been tried first.
        with open(self.path("kept.csv"), "w", encoding="utf-8") as f:
            f.write("kept")
        for command in (("epochs",), ("samples", "--units", "g")):
            with self.subTest(command=command[0]):
                self.assertFails(run(*command, SAMPLE_LOG, "-o", self.path("kept.csv")), EX_CANTCREAT, "kept.csv")


    def test_an_output_that_is_an_input_is_bad_usage_in_every_command(self):
        units = ("--sample-offset", "0", "--sample-scale", "4096", "--force")
        log = self.path("x.png")  # a log whose name a picture could have
        shutil.copy(SAMPLE_LOG, log)
        for command in ("samples", "epochs", "calibrate", "plot", "convert"):
            with self.subTest(command=command):
                given = ("--force",) if command in ("convert", "calibrate") else units
                self.assertFails(run(command, log, *given, "-o", log), EX_USAGE, "x.png")
                with open(log, "rb") as f, open(SAMPLE_LOG, "rb") as g:
                    self.assertEqual(f.read(), g.read())

    def test_devices_and_fifos_are_written_into_never_replaced(self):
        units = ("--sample-offset", "0", "--sample-scale", "4096", "--epoch", "1s", "-q")
        expected = run("epochs", SAMPLE_LOG, *units).stdout
        self.assertEqual(run("epochs", SAMPLE_LOG, *units, "-o", "/dev/null").returncode, 0)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        piped = run("epochs", SAMPLE_LOG, *units, "-o", "/dev/stdout")
        self.assertEqual((piped.returncode, piped.stdout), (0, expected), piped.stderr)
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        self.assertFails(run("epochs", SAMPLE_LOG, *units, "-o", fifo), EX_CANTCREAT, "a FIFO that nobody reads")
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, encoding="utf-8").read()))
        reader.start()
        for _ in range(500):  # until the reader has the FIFO open
            result = run("epochs", SAMPLE_LOG, *units, "-o", fifo)
            if result.returncode == 0:
                break
        reader.join(timeout=60)
        self.assertEqual((result.returncode, received), (0, [expected]), result.stderr)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_a_reader_that_stops_early_is_no_error(self):
        folder = self.make_recording("sweep", "sweep")  # megabytes of CSV, more than a pipe holds
        for command in (("samples", folder), ("samples", folder, "--units", "g", "--sample-offset", "0",
                                                "--sample-scale", "4096"), ("convert", folder + "/r0001", "-o", "-"),
                        ("inspect", folder + "/r0001"), ("inspect", folder + "/r0001", "--format", "jsonl")):
            with self.subTest(command=command):
                tool = subprocess.Popen([TOOL, *command], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                tool.stdout.read(100)
                tool.stdout.close()
                _, errors = tool.communicate(timeout=120)
                self.assertEqual((tool.returncode, errors), (0, b""))


class Folder(AnalysisTestCase):
    """Which entries of a recording folder are its logs."""

    RECORDING = os.path.join(SOURCE_DIR, "examples", "recording")

    def copy_recording(self, name="recording"):
        folder = self.path(name)
        shutil.copytree(self.RECORDING, folder)
        return folder

    def test_outputs_are_never_logs_though_they_keep_a_logs_header(self):
        # Byte-for-byte copies of a log: only the name tells them apart.
        folder = self.copy_recording()
        endings = [".full", ".compact", ".csv", ".csv.gz", ".png", ".svg", ".pdf", ".json"]
        for ending in endings:
            shutil.copy(os.path.join(folder, "r0001"), os.path.join(folder, "r0001" + ending))
        result = run("samples", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(rows(result.stdout)), 260)
        for ending in endings:
            self.assertIn(f"r0001{ending} (named as an output, never a log)", result.stderr)
        converted = run("convert", folder, "-o", self.path("out"))
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r0001.full", "r0002.full", "r0003.full"])

    def test_a_folder_of_converted_streams_holds_no_log_and_says_why(self):
        self.assertEqual(run("convert", "--compact", self.RECORDING, "-o", self.path("converted")).returncode, 0)
        self.assertFails(run("samples", self.path("converted")), EX_NOINPUT,
                         "no raw log", "r0001.compact (named as an output, never a log)")

    def test_a_first_record_whose_time_text_is_no_time_is_passed_over(self):
        folder = self.copy_recording()
        cases = {"r0000-letters": b"08000000O10615",  # a letter O for a zero
                 "r0000-month13": b"08000000011315",
                 "r0000-feb30": b"08000000300215",
                 "r0000-hour24": b"24000000010615"}
        for name, time_text in cases.items():
            with open(os.path.join(folder, "r0001"), "rb") as f:
                data = bytearray(f.read())
            data[512:526] = time_text
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        result = run("samples", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(rows(result.stdout)), 260)
        for name in cases:
            self.assertIn(f"{name} (its first record's time text is not a time)", result.stderr)

    def test_logs_whose_times_overlap_are_refused_unless_named_one_by_one(self):
        folder = self.copy_recording()
        shutil.copy(os.path.join(folder, "r0002"), os.path.join(folder, "r0002.bak"))
        for command in (["samples"], ["epochs", "--sample-offset", "0", "--sample-scale", "4096"]):
            self.assertFails(run(*command, folder), EX_DATAERR, "the times of r0002 and r0002.bak overlap",
                             "name the logs to take one by one")
        named = run("samples", *(os.path.join(folder, name) for name in ("r0003", "r0001", "r0002")))
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertEqual(rows(named.stdout), rows(run("samples", self.RECORDING).stdout))
        # A conversion is raw: it converts every log and only warns.
        converted = run("convert", folder, "-o", self.path("out"))
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertIn("the times of r0002 and r0002.bak overlap", converted.stderr)
        self.assertIn("r0002.bak.full", os.listdir(self.path("out")))

    def test_logs_named_one_by_one_are_each_a_log_once(self):
        folder = self.copy_recording()
        first = os.path.join(folder, "r0001")
        os.symlink(first, self.path("linked"))
        cases = [
            ((first, first), EX_USAGE, "a log is given twice"),
            ((first, os.path.join(folder, ".", "r0001")), EX_USAGE, "name the same log: a log is given twice"),
            ((first, self.path("linked")), EX_USAGE, "name the same log: a log is given twice"),
            ((first, folder), EX_USAGE, "is a folder: give one folder, or logs only"),
            # Folders and a missing one were meant as folders: the missing one is what is wrong.
            ((folder, self.path("missing")), EX_NOINPUT, self.path("missing") + ": no such log or folder"),
        ]
        for logs, code, words in cases:
            with self.subTest(logs=logs):
                self.assertFails(run("samples", *logs), code, words)

    def test_logs_that_follow_each_other_do_not_overlap(self):
        folder = self.make_recording("days", "days", "--days", "1", "--rate", "10")
        result = run("epochs", folder, "--sample-offset", "0", "--sample-scale", "4096", "-o", self.path("e.csv"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("overlap", result.stderr)

    def test_when_no_log_is_left_every_entry_passed_over_is_named(self):
        folder = self.path("recording")
        os.makedirs(folder)
        for name in ("R0001", "log0002", "r0003.compact"):
            shutil.copy(os.path.join(self.RECORDING, "r0001"), os.path.join(folder, name))
        self.assertFails(run("samples", folder), EX_NOINPUT, 'begin with a lowercase "r"', "R0001", "log0002",
                         "r0003.compact (named as an output, never a log)")
        os.makedirs(self.path("empty"))
        self.assertFails(run("samples", self.path("empty")), EX_NOINPUT, "the folder is empty")

    def test_make_recording_never_mixes_two_recordings(self):
        def listing(folder):
            contents = {}
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    contents[name] = f.read()
            return contents

        folder = self.make_recording("made", "days", "--days", "1", "--rate", "10", "--records-per-log", "100000")
        first = listing(folder)
        again = subprocess.run([MAKE_RECORDING, folder, "sweep"], capture_output=True, text=True)
        self.assertEqual(again.returncode, EX_CANTCREAT, again.stderr)
        self.assertIn("already holds logs (r0001", again.stderr)
        self.assertEqual(listing(folder), first)
        fresh = listing(self.make_recording("fresh", "sweep", "--records-per-log", "3000"))
        self.assertGreater(len(fresh), len(first))
        forced = subprocess.run([MAKE_RECORDING, folder, "sweep", "--force", "--records-per-log", "3000"],
                                capture_output=True)
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(listing(folder), fresh)
        os.symlink(os.path.join(folder, "r0001"), os.path.join(folder, "r9999"))
        refused = subprocess.run([MAKE_RECORDING, folder, "--force"], capture_output=True, text=True)
        self.assertEqual(refused.returncode, EX_CANTCREAT, refused.stderr)
        self.assertIn("r9999: not removed", refused.stderr)
        os.unlink(os.path.join(folder, "r9999"))
        self.assertEqual(listing(folder), fresh)

    def test_make_recording_refuses_numbers_it_cannot_take(self):
        cases = [
            (["--days", "2x"], "--days: not a whole number from 1 to 366: '2x'"),
            (["--days", "99999"], "--days: not a whole number from 1 to 366"),
            (["--rate", "25hz"], "--rate: not a whole number from 1 to 1000"),
            (["--seed", "x"], "--seed: not a whole number from 0 to 4294967295"),
            (["--start", "-1"], "--start: not a whole number from 946684800 to 4070908800"),  # before 2000
            (["--records-per-log", "0"], "--records-per-log: not a whole number from 1 to 13421769"),
            (["--offset", "nan,0,0"], "usage: make-recording"),
            (["--last-day-hours", "5x"], "usage: make-recording"),
        ]
        for options, words in cases:
            with self.subTest(options=options):
                result = subprocess.run([MAKE_RECORDING, self.path("made"), "activity", *options],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertFalse(os.path.exists(self.path("made")))

    def test_make_recording_help_prints_its_usage_and_makes_nothing(self):
        for flag in ("--help", "-h"):
            result = subprocess.run([MAKE_RECORDING, flag], capture_output=True, text=True, cwd=self.dir)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(result.stdout.startswith("usage: make-recording FOLDER"), result.stdout)
            self.assertIn("--force", result.stdout)
            self.assertEqual(os.listdir(self.dir), [])

    def test_inspect_names_the_recording_and_what_the_header_says_of_the_unit(self):
        folder = self.copy_recording("subject-7")
        summary = json.loads(run("inspect", os.path.join(folder, "r0001"), "--summary", "--format", "jsonl").stdout)
        self.assertEqual((summary["recording"], summary["unit"], summary["unitSettings"]),
                         ("subject-7", "VRN motion log 2.1", "rate=100Hz,axes=3,range=16g"))
        with open(os.path.join(folder, "r0001"), "rb") as f:
            data = bytearray(f.read())
        data[0:512] = b"no start-time field here".ljust(512, b"\0")
        with open(os.path.join(folder, "r0001"), "wb") as f:
            f.write(data)
        summary = json.loads(run("inspect", os.path.join(folder, "r0001"), "--summary", "--format", "jsonl").stdout)
        self.assertEqual((summary["unit"], summary["unitSettings"]), ("", ""))


def iso_seconds(text):
    """UTC seconds of an ISO-8601 time with Z or an offset."""
    import datetime
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


def true_nights(plan):
    """(onset, wake, awakening start, awakening end) per night, in UTC seconds, from make-recording's plan."""
    nights, in_night = [], False
    for line in plan.splitlines():
        start, end, _, label = line.split(None, 3)
        if label == "asleep":
            if not in_night:
                nights.append([iso_seconds(start), None, None, None])
            in_night = True
            nights[-1][1] = iso_seconds(end)
        elif label == "awake in the night":
            nights[-1][2:] = [iso_seconds(start), iso_seconds(end)]
        elif label != "turning over":
            in_night = False
    return nights


class Sleep(AnalysisTestCase):
    def make_nights(self, name, *options):
        folder = self.path(name)
        made = subprocess.run([MAKE_RECORDING, folder, "nights", *options], check=True, capture_output=True)
        return folder, made.stdout.decode("utf-8")

    def test_generated_nights_are_found_within_minutes(self):
        folder, plan = self.make_nights("nights", "--days", "2")
        result = run("sleep", folder, "-o", self.path("nights.csv.gz"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 nights (2 judged, in UTC)", result.stderr)
        with gzip.open(self.path("nights.csv.gz"), "rt", encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(run("sleep", folder, "-j", "1").stdout, text)
        table = rows(text)
        self.assertEqual(list(table[0]), ["night", "onset", "wake", "midpoint", "spt_hours", "sleep_hours",
                                          "waso_minutes", "awakenings", "efficiency", "sleep_bouts_awake_hours",
                                          "window_onset", "window_wake", "guider", "invalid_minutes",
                                          "fraction_invalid", "worn_hours", "nonwear_minutes", "sri",
                                          "sri_fraction_valid", "judged", "reason", *ACCOUNT_COLUMNS])
        truth = true_nights(plan)
        self.assertEqual([row["night"] for row in table], ["2015-06-01", "2015-06-02"])
        for row, (onset, wake, _, _) in zip(table, truth):
            with self.subTest(night=row["night"]):
                self.assertEqual((row["judged"], row["reason"], row["nonwear_minutes"]), ("1", "", "0.0000"))
                self.assertLess(abs(iso_seconds(row["onset"]) - onset), 180)
                self.assertLess(abs(iso_seconds(row["wake"]) - wake), 180)
                self.assertAlmostEqual(float(row["waso_minutes"]), 10, delta=3)
                # The plan's one awakening; its turns of a few seconds wake no one.
                self.assertEqual(int(row["awakenings"]), 1)
                self.assertEqual(row["guider"], "HDCZA")
                self.assertAlmostEqual(float(row["efficiency"]),
                                       float(row["sleep_hours"]) / float(row["spt_hours"]), places=3)

    def test_generated_days_sleep_from_eleven_to_seven_and_not_longer(self):
        # An awake arm that kept one orientation read as no movement, and the
        # nights grew from about 19:00 to 09:00.
        folder = self.path("days")
        plan = subprocess.run([MAKE_RECORDING, folder, "days", "--days", "4", "--rate", "10"], check=True,
                              capture_output=True).stdout.decode("utf-8")
        result = run("sleep", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        judged = [row for row in rows(result.stdout) if row["judged"] == "1"]
        whole = [(onset, wake) for onset, wake, _, _ in true_nights(plan) if wake - onset == 8 * 3600]
        self.assertEqual([row["night"] for row in judged], ["2015-06-01", "2015-06-02", "2015-06-03"])
        self.assertEqual(len(whole), len(judged))
        for row, (onset, wake) in zip(judged, whole):
            with self.subTest(night=row["night"]):
                self.assertLess(abs(iso_seconds(row["onset"]) - onset), 300)
                self.assertLess(abs(iso_seconds(row["wake"]) - wake), 300)
        # The device lay on a table the second morning, 09:00 to 12:00.
        self.assertEqual([row["nonwear_minutes"] for row in judged], ["180.0000", "0.0000", "0.0000"])

    def test_nights_follow_london_across_the_changes_of_summer_time(self):
        cases = [
            # From noon UTC of 26 March 2021, 72 hours; the clocks go forward on
            # the 28th at 01:00 UTC, so the recording ends at 13:00 on the 29th,
            # an hour into a fourth night.
            ("1616760000", ["2021-03-26", "2021-03-27", "2021-03-28", "2021-03-29"],
             [("+00:00", "+00:00"), ("+00:00", "+01:00"), ("+01:00", "+01:00")], ["24.0000", "23.0000", "24.0000"]),
            # From noon UTC of 29 October 2021 (13:00 in London, an hour into the
            # night); back on the 31st at 01:00 UTC, so it ends at noon of 1 November.
            ("1635508800", ["2021-10-29", "2021-10-30", "2021-10-31"],
             [("+01:00", "+01:00"), ("+01:00", "+00:00"), ("+00:00", "+00:00")], ["23.0000", "25.0000", "24.0000"]),
        ]
        for start, nights, offsets, worn in cases:
            with self.subTest(start=start):
                folder, _ = self.make_nights("dst" + start, "--days", "3", "--start", start, "--rate", "10")
                result = run("sleep", folder, "--timezone", "Europe/London", "--sample-offset", "0",
                             "--sample-scale", "4096")
                self.assertEqual(result.returncode, 0, result.stderr)
                table = rows(result.stdout)
                self.assertEqual([row["night"] for row in table], nights)
                self.assertEqual([(row["onset"][-6:], row["wake"][-6:]) for row in table[:3]], offsets)
                self.assertEqual([row["worn_hours"] for row in table[:3]], worn)
                self.assertEqual([row["judged"] for row in table], ["1", "1", "1", "0"][:len(nights)])
        spring_end = rows(run("sleep", self.path("dst1616760000"), "--timezone", "Europe/London",
                              "--sample-offset", "0", "--sample-scale", "4096").stdout)[3]
        # An hour has no window of its own: the other nights' stands in.
        self.assertEqual((spring_end["worn_hours"], spring_end["reason"], spring_end["guider"]),
                         ("1.0000", "worn 1 h 0 min (under 16 h)", "mean of other nights"))

    def test_a_night_with_too_little_wear_is_not_judged(self):
        folder, _ = self.make_nights("short", "--days", "1", "--rate", "10")
        calibration = ("--sample-offset", "0", "--sample-scale", "4096")
        # From 22:00: 14 hours of the night are left.
        result = run("sleep", folder, *calibration, "--from", "2015-06-01T22:00:00Z")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows(result.stdout)[0]["reason"], "worn 14 h 0 min (under 16 h)")
        judged = rows(run("sleep", folder, *calibration, "--from", "2015-06-01T22:00:00Z",
                          "--night-hours", "13.5").stdout)
        self.assertEqual((judged[0]["judged"], judged[0]["reason"]), ("1", ""))
        # Nights from 18:00 local: the first runs 18:00 to 18:00.
        evening = rows(run("sleep", folder, *calibration, "--night-from", "18:00").stdout)
        self.assertEqual([row["night"] for row in evening], ["2015-05-31", "2015-06-01"])


class Usage(AnalysisTestCase):
    def test_exit_codes(self):
        cases = [
            (("epochs", SAMPLE_LOG, "--epoch", "0s"), EX_USAGE, "--epoch"),
            (("epochs", SAMPLE_LOG, "--epoch", "2h", "--sample-offset", "0", "--sample-scale", "1"), EX_USAGE,
             "--epoch 2h: from 1ms to 1h"),
            # Refused before a calibration from the data (which this log cannot give) reads it.
            (("epochs", SAMPLE_LOG, "--epoch", "2h"), EX_USAGE, "--epoch 2h: from 1ms to 1h"),
            # Seconds past what nanoseconds hold, and below zero: the range, not "no duration".
            (("epochs", SAMPLE_LOG, "--epoch", "99999999999"), EX_USAGE, "--epoch 99999999999: from 1ms to 1h"),
            (("epochs", SAMPLE_LOG, "--epoch", "-5s"), EX_USAGE, "--epoch -5s: from 1ms to 1h"),
            (("epochs", SAMPLE_LOG, "--jobs", "99999999999"), EX_USAGE, "--jobs: from 1 to 256 threads"),
            (("samples", SAMPLE_LOG, "--units", "volts"), EX_USAGE, "--units"),
            (("samples", SAMPLE_LOG, "--sample-offset", "3"), EX_USAGE, "needs --sample-scale"),
            (("samples", SAMPLE_LOG, "--sample-offset", "0", "--sample-scale", "0"), EX_USAGE, "scale"),
            (("samples", SAMPLE_LOG, "--resample", "fast"), EX_USAGE, "--resample"),
            (("samples", SAMPLE_LOG, "-o", ""), EX_USAGE, "-o needs a file name"),
            (("samples", SAMPLE_LOG, "--from", "yesterday"), EX_USAGE, "--from"),
            (("samples", self.path("missing")), EX_NOINPUT, "no such log or folder"),
            (("epochs", SAMPLE_LOG, "--timezone", "Europe/Atlantis"), EX_USAGE, "unknown time zone 'Europe/Atlantis'"),
            (("epochs", SAMPLE_LOG, "--timezone", "+25:00"), EX_USAGE, "unknown time zone '+25:00'"),
            (("sleep", SAMPLE_LOG, "--timezone", "Mars/Olympus"), EX_USAGE, "unknown time zone 'Mars/Olympus'"),
            (("sleep", SAMPLE_LOG, "--night-from", "25:00"), EX_USAGE, "--night-from"),
            (("sleep", SAMPLE_LOG, "--night-from", "noon"), EX_USAGE, "--night-from"),
            (("sleep", SAMPLE_LOG, "--night-hours", "0"), EX_USAGE, "--night-hours"),
            (("sleep", SAMPLE_LOG, "--jobs", "0"), EX_USAGE, "--jobs"),
            (("calibrate", SAMPLE_LOG, "--calibration", self.path("missing.json")), EX_NOINPUT, "missing.json"),
        ]
        for args, code, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(run(*args), code, fragment)

    def test_a_log_that_is_no_regular_file_is_told_as_such(self):
        fifo = self.path("r-fifo")
        os.mkfifo(fifo)  # never opened for reading, so a reader that waited on it would hang
        cases = [
            (("samples", fifo), fifo + ": not a regular file (a FIFO)"),
            (("epochs", SAMPLE_LOG, fifo), fifo + ": not a regular file (a FIFO)"),
            (("calibrate", "/dev/zero"), "/dev/zero: not a regular file (a device)"),
            (("sleep", SAMPLE_LOG, self.path("r-missing")), self.path("r-missing") + ": no such log or folder"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assertFails(run(*args, "--sample-offset", "0", "--sample-scale", "4096"), EX_NOINPUT, words)
        self.assertFails(run("epochs", SAMPLE_LOG, "--calibration", fifo), EX_NOINPUT,
                         fifo + ": not a regular file (a FIFO)")
        result = run("days", fifo, "--sample-offset", "0", "--sample-scale", "4096")
        self.assertEqual(result.returncode, EX_NOINPUT, result.stderr)
        self.assertIn(fifo + ": not a regular file (a FIFO)", rows(result.stdout)[0]["error"])

    def test_counts_of_one_read_as_one(self):
        units = ("--sample-offset", "0", "--sample-scale", "4096")
        for command, words in (("epochs", ["240 samples from", " in 1 log, 0 gaps", "1 epoch ("]),
                               ("sleep", ["1 night ("]), ("days", ["1 day, 0 valid"])):
            with self.subTest(command=command):
                result = run(command, SAMPLE_LOG, *units)
                self.assertEqual(result.returncode, 0, result.stderr)
                for fragment in words:
                    self.assertIn(fragment, result.stderr)

    def test_every_help_fits_in_80_columns(self):
        commands = [[TOOL, "--help"], [MAKE_RECORDING, "--help"]] + [
            [TOOL, command, "--help"] for command in ("convert", "identify", "inspect", "samples", "epochs",
                                                       "calibrate", "sleep", "days", "summary", "plot")]
        for command in commands:
            with self.subTest(command=command[1:]):
                result = subprocess.run(command, capture_output=True, text=True, timeout=60)
                if result.returncode != 0 and "built without cairo" in result.stderr:
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                wide = [line for line in result.stdout.splitlines() if len(line) > 80]
                self.assertEqual(wide, [])

    def test_unusable_log_and_existing_output(self):
        with open(self.path("r0001"), "wb") as f:
            f.write(b"\0" * 300)
        self.assertFails(run("samples", self.path("r0001")), EX_DATAERR, "300 bytes, not a raw log")
        with open(self.path("out.csv"), "w") as f:
            f.write("keep")
        self.assertFails(run("samples", SAMPLE_LOG, "-o", self.path("out.csv")), EX_CANTCREAT, "exists")
        with open(self.path("out.csv")) as f:
            self.assertEqual(f.read(), "keep")
        self.assertEqual(run("samples", SAMPLE_LOG, "-o", self.path("out.csv"), "--force").returncode, 0)
        self.assertFails(run("samples", SAMPLE_LOG, "-o", SAMPLE_LOG, "--force"), EX_USAGE, "one of the inputs")


class Counts(AnalysisTestCase):
    G = ("--sample-offset", "0", "--sample-scale", "4096")

    def test_counts_per_epoch_as_csv_and_json_with_the_methods_asked_for(self):
        folder = self.make_recording("day", "days", "--days", "1", "--rate", "50")
        result = run("counts", folder, *self.G, "--nonwear", "choi", "--sleep", "sadeh", "--cut-points", "troiano")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("start,axis_x,axis_y,axis_z,vm,partial,nonwear,sleep,intensity\n"))
        table = rows(result.stdout)
        self.assertEqual(len(table), 1440)
        self.assertEqual(table[0]["start"], "2015-06-01T00:00:00.000+00:00")
        # Asleep in the small hours, moving from 09:00 (the recording's plan).
        self.assertEqual(table[3 * 60]["sleep"], "1")
        self.assertEqual(table[10 * 60]["sleep"], "0")
        self.assertIn(table[10 * 60]["intensity"], ("light", "moderate"))
        x, y, z = (int(table[10 * 60][axis]) for axis in ("axis_x", "axis_y", "axis_z"))
        self.assertGreater(y, 0)
        self.assertAlmostEqual(float(table[10 * 60]["vm"]), (x * x + y * y + z * z) ** 0.5, places=3)
        self.assertEqual({r["partial"] for r in table}, {"0"})
        as_json = run("counts", folder, *self.G, "--nonwear", "choi", "--sleep", "sadeh", "--cut-points", "troiano",
                      "-o", self.path("counts.json"))
        self.assertEqual(as_json.returncode, 0, as_json.stderr)
        with open(self.path("counts.json")) as f:
            objects = json.load(f)
        self.assertEqual(len(objects), 1440)
        self.assertEqual(objects[600]["axis_y"], y)
        self.assertEqual(objects[600]["intensity"], table[600]["intensity"])

    def test_a_still_log_counts_zero_and_is_not_worn_by_choi_after_ninety_minutes(self):
        log = write_log(self.path("r0001"), every_tenth(1433145600, 100 * 60))
        result = run("counts", log, *self.G, "--nonwear", "choi")
        self.assertEqual(result.returncode, 0, result.stderr)
        table = rows(result.stdout)
        self.assertEqual(len(table), 100)
        # At 100 Hz the resampler's ripple meets the band-pass's start: a
        # few counts in the first seconds on the axis that holds gravity.
        self.assertLess(int(table[0]["axis_z"]), 30)
        self.assertEqual({(r["axis_x"], r["axis_y"], r["axis_z"]) for r in table[1:]}, {("0", "0", "0")})
        self.assertEqual({r["nonwear"] for r in table}, {"1"})
        ten = rows(run("counts", log, *self.G, "--epoch", "10s", "--align", "first-sample").stdout)
        self.assertEqual(len(ten), 600)

    def test_a_rate_it_does_not_define_is_refused_unless_resampled_and_then_said_to_be_approximate(self):
        folder = self.make_recording("day25", "days", "--days", "1", "--last-day-hours", "2")
        self.assertFails(run("counts", folder, *self.G), EX_DATAERR, "25 Hz", "30, 40, 50", "--counts-resample linear")
        for method in ("linear", "fir"):
            with self.subTest(method=method):
                result = run("counts", folder, *self.G, "--counts-resample", method)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("approximate", result.stderr)
                table = rows(result.stdout)
                self.assertTrue(table)
                self.assertEqual({r["approximate"] for r in table}, {"1"})
        self.assertFails(run("counts", folder, *self.G, "--counts-resample", "cubic"), EX_USAGE, "linear or fir")

    def test_usage_mistakes(self):
        for options, fragment in ((("--epoch", "500ms"), "--epoch"), (("--epoch", "90s"), "--epoch"),
                                  (("--epoch", "10s", "--sleep", "sadeh"), "60 s"),
                                  (("--nonwear", "hees"), "choi or troiano"),
                                  (("--cut-points", "100,50,3000"), "--cut-points"),
                                  (("--count-axis", "w"), "--count-axis"), (("--gain", "2"), "published or firmware"),
                                  (("--align", "sample"), "--align")):
            with self.subTest(options=options):
                self.assertFails(run("counts", SAMPLE_LOG, *self.G, *options), EX_USAGE, fragment)


def cut_fields(spec):
    """The 1-based fields of cut's -f LIST (N, N-M, joined by commas)."""
    fields = []
    for part in spec.split(","):
        first, _, last = part.partition("-")
        fields += range(int(first), int(last or first) + 1)
    return fields


def through_stage(output, stage):
    """What `| head -N` or `| cut -d, -fLIST` leaves of the output; cut, as
    the shell's, passes a line without the delimiter through whole."""
    words = shlex.split(stage)
    if words[0] == "head" and len(words) == 2 and re.fullmatch(r"-\d+", words[1]):
        return "".join(output.splitlines(keepends=True)[:int(words[1][1:])])
    if words[0] == "cut" and len(words) == 3 and words[1] == "-d," and words[2].startswith("-f"):
        fields = cut_fields(words[2][2:])
        lines = []
        for line in output.splitlines():
            cells = line.split(",")
            lines.append(",".join(cells[f - 1] for f in fields if f <= len(cells)) if "," in line else line)
        return "".join(line + "\n" for line in lines)
    raise AssertionError("a stage the examples may not use: " + stage)


class Readme(AnalysisTestCase):
    """The examples of the README's walk and of the manual's analysis
    commands are what the tools print."""

    def assertExamplesAreTrue(self, examples):
        shutil.copytree(os.path.join(SOURCE_DIR, "examples"), self.path("examples"))
        programs = {"varnstead": TOOL, "make-recording": MAKE_RECORDING}
        has_plot = "plot" in run("--help").stdout
        for command, expected in examples:
            with self.subTest(command=command):
                pipeline = command.split(" | ")
                words = shlex.split(pipeline[0])
                if words[:2] == ["varnstead", "plot"] and not has_plot:
                    continue
                result = subprocess.run([programs[words[0]], *words[1:]], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, cwd=self.dir, timeout=300)
                output = result.stdout.decode("utf-8")
                for stage in pipeline[1:]:
                    output = through_stage(output, stage)
                self.assertEqual(output, expected)

    def test_the_walk_is_true(self):
        examples = readme_examples(SOURCE_DIR, "From a study folder to its tables")
        self.assertGreaterEqual(len(examples), 6)
        self.assertExamplesAreTrue(examples)

    def test_the_manual_examples_are_true(self):
        examples = readme_examples(SOURCE_DIR, "The analysis commands", "docs/analysis.md")
        self.assertGreaterEqual(len(examples), 4)
        self.assertExamplesAreTrue(examples)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
