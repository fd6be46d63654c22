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
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from readme_examples import readme_examples

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
MAKE_RECORDING = os.environ.get("VARNSTEAD_MAKE_RECORDING", "make-recording")
SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SAMPLE_LOG = os.path.join(SOURCE_DIR, "examples", "sample.log")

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
        self.assertEqual(table[9]["time"], "2015-06-01T08:00:00.090Z")
        self.assertEqual(table[10]["time"], "2015-06-01T08:00:00.100Z")
        self.assertEqual(table[-1]["time"], "2015-06-01T08:00:02.390Z")
        self.assertIn("240 samples from 2015-06-01T08:00:00.000Z to 2015-06-01T08:00:02.390Z at 100 Hz", result.stderr)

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
        table = rows(run("samples", SAMPLE_LOG, "--from", "2015-06-01T08:00:01Z", "--to", "1433145601.5").stdout)
        self.assertEqual((table[0]["time"], table[-1]["time"], len(table)),
                         ("2015-06-01T08:00:01.000Z", "2015-06-01T08:00:01.490Z", 50))
        halved = rows(run("samples", SAMPLE_LOG, "--resample", "50Hz").stdout)
        every = rows(run("samples", SAMPLE_LOG).stdout)
        self.assertEqual(len(halved), 120)
        self.assertEqual([(r["time"], float(r["x"])) for r in halved],
                         [(r["time"], float(r["x"])) for r in every[::2]])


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
                         "1433116800.005").stdout)[0]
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
        self.assertIn("not worn: 2015-06-02T09:00:00.000Z .. 2015-06-02T12:00:00.000Z", result.stderr)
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
                         ("2015-06-02T09:00:00.000Z", "2015-06-02T11:59:00.000Z", 180))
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


    def test_local_starts_carry_the_zones_offset_across_the_spring_change(self):
        # 2021-03-28T00:00:00Z: the clocks in London go forward at 01:00 UTC.
        folder = self.make_recording("spring", "days", "--days", "1", "--rate", "10", "--start", "1616889600")
        calibration = ("--sample-offset", "0", "--sample-scale", "4096", "--epoch", "1h", "--to", "1616900400")
        cases = [
            ((), ["2021-03-28T00:00:00.000Z", "2021-03-28T01:00:00.000Z", "2021-03-28T02:00:00.000Z"]),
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
        ("2015-06-01T08:00:01.130Z", "2015-06-01T08:00:01.130Z"),  # as the tool writes times
        ("1433145601.13", "2015-06-01T08:00:01.130Z"),  # 1433145601.13 * 1e9 in doubles is past .130
        ("1433145601.000000001", "2015-06-01T08:00:01.010Z"),
        ("2015-06-01T10:00:01.5+02:00", "2015-06-01T08:00:01.500Z"),
        ("2015-06-01T03:30:01,25-0430", "2015-06-01T08:00:01.250Z"),
        ("2015-06-01T09:00:02+01", "2015-06-01T08:00:02.000Z"),
        ("2015-06-01 08:00:02", "2015-06-01T08:00:02.000Z"),
        ("2015-06-01T08:00Z", "2015-06-01T08:00:00.000Z"),
    ]
    BAD_TIMES = ["2015-06-01T08:00:01.1234567891Z", "2015-06-01T08:00:01+2:00", "2015-06-01T08:00:01Z+01:00",
                 "2015-06-01T24:00Z", "2015-06-01T08:00:01.Z", "1e9", "nan", "99999999999"]

    def test_from_takes_iso_times_with_fractions_and_offsets_and_seconds_exactly(self):
        for given, first in self.FROM_TIMES:
            with self.subTest(given=given):
                result = run("samples", SAMPLE_LOG, "--from", given, "-q")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[1].split(",")[0], first)
        before = run("samples", SAMPLE_LOG, "--to", "2015-06-01T08:00:00.130Z", "-q")
        self.assertEqual(before.stdout.splitlines()[-1].split(",")[0], "2015-06-01T08:00:00.120Z")
        for given in self.BAD_TIMES:
            with self.subTest(given=given):
                self.assertFails(run("epochs", SAMPLE_LOG, "--from", given), EX_USAGE, "--from: not a time", given)


class Usage(AnalysisTestCase):
    def test_exit_codes(self):
        cases = [
            (("epochs", SAMPLE_LOG, "--epoch", "0s"), EX_USAGE, "--epoch"),
            (("epochs", SAMPLE_LOG, "--epoch", "2h", "--sample-offset", "0", "--sample-scale", "1"), EX_USAGE,
             "--epoch 2h: from 1ms to 1h"),
            # Refused before a calibration from the data (which this log cannot give) reads it.
            (("epochs", SAMPLE_LOG, "--epoch", "2h"), EX_USAGE, "--epoch 2h: from 1ms to 1h"),
            (("samples", SAMPLE_LOG, "--units", "volts"), EX_USAGE, "--units"),
            (("samples", SAMPLE_LOG, "--sample-offset", "3"), EX_USAGE, "needs --sample-scale"),
            (("samples", SAMPLE_LOG, "--sample-offset", "0", "--sample-scale", "0"), EX_USAGE, "scale"),
            (("samples", SAMPLE_LOG, "--resample", "fast"), EX_USAGE, "--resample"),
            (("samples", SAMPLE_LOG, "--from", "yesterday"), EX_USAGE, "--from"),
            (("samples", self.path("missing")), EX_NOINPUT, "no such log or folder"),
            (("epochs", SAMPLE_LOG, "--timezone", "Europe/Atlantis"), EX_USAGE, "unknown time zone 'Europe/Atlantis'"),
            (("epochs", SAMPLE_LOG, "--timezone", "+25:00"), EX_USAGE, "unknown time zone '+25:00'"),
            (("calibrate", SAMPLE_LOG, "--calibration", self.path("missing.json")), EX_NOINPUT, "missing.json"),
        ]
        for args, code, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(run(*args), code, fragment)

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
        self.assertFails(run("samples", SAMPLE_LOG, "-o", SAMPLE_LOG, "--force"), EX_CANTCREAT, "one of the inputs")


class Readme(AnalysisTestCase):
    """The README's examples for people with recordings are what the tools print."""

    def examples(self):
        return readme_examples(SOURCE_DIR, "For people with recordings")

    def test_examples_are_true(self):
        shutil.copytree(os.path.join(SOURCE_DIR, "examples"), self.path("examples"))
        programs = {"varnstead": TOOL, "make-recording": MAKE_RECORDING}
        examples = self.examples()
        self.assertGreaterEqual(len(examples), 4)
        for command, expected in examples:
            with self.subTest(command=command):
                pipeline = command.split(" | ")
                words = shlex.split(pipeline[0])
                result = subprocess.run([programs[words[0]], *words[1:]], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, cwd=self.dir, timeout=300)
                output = result.stdout.decode("utf-8")
                for stage in pipeline[1:]:
                    self.assertRegex(stage, r"^head -\d+$")
                    output = "".join(output.splitlines(keepends=True)[:int(stage.split("-")[1])])
                self.assertEqual(output, expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
