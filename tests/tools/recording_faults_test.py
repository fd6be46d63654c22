"""End-to-end tests of what a recording's faults do to the tool's tables:
damaged records, time ranges over clocks that go back, files that are no
logs, outputs that would overwrite an input, epochs that do not divide the
hour, a full disk. Each runs the built binary as a person or a script does.

CTest passes VARNSTEAD_TOOL and VARNSTEAD_MAKE_RECORDING in the environment.
Run one test case by naming it: python3 recording_faults_test.py BadRecords
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from analysis_commands_test import (EX_DATAERR, EX_USAGE, MAKE_RECORDING, TOOL, every_tenth, rows, run,
                                    write_log)

GIVEN = ["--sample-offset", "0", "--sample-scale", "4096"]
JUNE_1 = 1433116800  # 00:00 UTC


def damage_record(path, record, text, at=0):
    """Overwrites part of one record's time text (hhmmssffddmmyy)."""
    with open(path, "r+b") as f:
        f.seek(512 + 160 * record + at)
        f.write(text)


class FaultsTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnstead-faults-test-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make_recording(self, name, *options):
        folder = self.path(name)
        subprocess.run([MAKE_RECORDING, folder, *options], check=True, capture_output=True)
        return folder

    def table(self, *args):
        result = run(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return rows(result.stdout)

    def assertFails(self, result, code, *fragments):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, "")
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)


class BadRecords(FaultsTestCase):
    def test_one_damaged_record_is_set_aside_alone_and_the_days_stay_whole(self):
        clean = self.make_recording("clean", "activity", "--rate", "10", "--days", "2")
        expected_summary = self.table("summary", clean, *GIVEN)[0]
        expected_days = self.table("days", clean, *GIVEN)
        # Two bytes of one record in the middle of the third log.
        cases = [("the year 2099", b"99", 12, "10 of records whose time alone broke the succession"),
                 ("an hour back", b"02", 0, "10 of records whose time alone broke the succession"),
                 ("the 32nd of June", b"32", 8, "10 of records whose time is no real date and time of day"),
                 ("a minute of 61", b"61", 2, "10 of records whose time is no real date and time of day")]
        for what, text, at, reason in cases:
            with self.subTest(what):
                folder = self.path(what.replace(" ", "-"))
                shutil.copytree(clean, folder)
                damage_record(os.path.join(folder, "r0003"), 10800, text, at)
                summary = self.table("summary", folder, *GIVEN)[0]
                for column in ("start", "end", "days_recorded", "valid_days", "mean_hours_recorded"):
                    self.assertEqual(summary[column], expected_summary[column], column)
                self.assertEqual(len(self.table("days", folder, *GIVEN)), len(expected_days))
                epochs = run("epochs", folder, *GIVEN, "-o", self.path(what.replace(" ", "-") + ".csv"))
                self.assertEqual(epochs.returncode, 0, epochs.stderr)
                self.assertIn("0 gaps, 10 samples set aside (" + reason + ")", epochs.stderr)


class Ranges(FaultsTestCase):
    """--from/--to give the rows of the whole read whose times lie in the range."""

    def samples(self, *args):
        return [tuple(row.values()) for row in self.table("samples", *args, "--time", "unix")]

    def test_a_range_is_the_whole_read_kept_to_the_range(self):
        start = JUNE_1 + 2 * 3600
        # 200 s, then the clock back to 100 s before the start for 400 s.
        back = write_log(self.path("back"), every_tenth(start, 200) + every_tenth(start - 100, 400))
        stuck = write_log(self.path("stuck"), every_tenth(start, 60) + [(start + 60, 0)] * 100 +
                          every_tenth(start + 70, 60))
        os.makedirs(self.path("swapped"))
        write_log(self.path("swapped", "r0001"), every_tenth(start + 3600, 120))
        write_log(self.path("swapped", "r0002"), every_tenth(start, 120))
        cases = [("where the clock went back to, all set aside", back, start - 100, start - 50),
                 ("the clock back", back, start + 60, start + 160),
                 ("after the clock came back", back, start + 190, start + 260),
                 ("the stuck clock", stuck, start + 59, start + 75),
                 ("the hour that came second", self.path("swapped"), start, start + 3600),
                 ("across both hours", self.path("swapped"), start + 60, start + 3660)]
        for what, recording, frm, to in cases:
            with self.subTest(what):
                whole = self.samples(recording)
                kept = [row for row in whole if frm <= float(row[0]) < to]
                ranged = self.samples(recording, "--from", f"@{frm}", "--to", f"@{to}")
                self.assertEqual(ranged, kept)
                for jobs in ("1", "4"):
                    ranged_epochs = run("epochs", recording, *GIVEN, "--epoch", "1s", "-j", jobs,
                                        "--from", f"@{frm}", "--to", f"@{to}")
                    self.assertEqual(ranged_epochs.returncode, 0, ranged_epochs.stderr)
                    self.assertEqual(sum(int(row["samples"]) for row in rows(ranged_epochs.stdout)), len(kept))


class NamedFiles(FaultsTestCase):
    """A file named as a log is refused as the folder's rule passes it over."""

    def no_logs(self):
        random = self.path("junk.bin")
        with open(random, "wb") as f:
            f.write(bytes((n * 7919 + 13) % 251 for n in range(3000)))
        text = self.path("passwd")
        with open(text, "w") as f:
            f.write("root:x:0:0:root:/root:/bin/bash\n" * 40)
        log = write_log(self.path("r0001"), every_tenth(JUNE_1, 60))
        table = self.path("cohort_summary.csv")
        with open(table, "w") as f:
            f.write(run("summary", log, *GIVEN).stdout * 20)
        garbled = self.path("garbled")
        shutil.copy(log, garbled)
        damage_record(garbled, 0, b"ab:cd:ef")
        return [("random bytes", random, "no start-time field in its header"),
                ("a text file", text, "no start-time field in its header"),
                ("the tool's own table", table, "no start-time field in its header"),
                ("a first record that is no time", garbled, "its first record's time text is not a time")]

    def test_a_named_file_that_is_no_log_is_refused_with_the_folders_reason(self):
        commands = [("samples",), ("epochs", *GIVEN), ("sleep", *GIVEN), ("calibrate",), ("convert",)]
        for what, path, reason in self.no_logs():
            for command in commands:
                for force in ([], ["--force"]):
                    with self.subTest(what, command=command[0], force=force):
                        result = run(*command, path, *force, "-o", self.path("out-" + command[0]))
                        self.assertFails(result, EX_DATAERR, path + ": not a raw log: " + reason)
                        self.assertFalse(os.path.exists(self.path("out-" + command[0])))
            for command in ("days", "summary"):
                with self.subTest(what, command=command):
                    # A table of many recordings gives the failure its row.
                    result = run(command, path, *GIVEN)
                    self.assertEqual(result.returncode, EX_DATAERR, result.stderr)
                    self.assertIn("not a raw log: " + reason, rows(result.stdout)[0]["error"])

    def test_the_overlap_advice_names_the_logs_to_take_and_naming_them_works(self):
        mix = self.path("mix")
        os.makedirs(mix)
        for n in range(3):
            write_log(os.path.join(mix, "r%04d" % (n + 1)), every_tenth(JUNE_1 + 60 * n, 60))
        shutil.copy(os.path.join(mix, "r0002"), os.path.join(mix, "r0002.bak"))
        with open(os.path.join(mix, "r0004"), "wb") as f:
            f.write(b"\0" * 300)  # cut short: the folder passes it over
        refused = run("epochs", mix, *GIVEN)
        self.assertEqual(refused.returncode, EX_DATAERR, refused.stderr)
        advice = refused.stderr.split("such as:")[1].split()
        self.assertEqual(advice, [os.path.join(mix, name) for name in ("r0001", "r0002", "r0003")])
        named = run("epochs", *advice, *GIVEN)
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertIn("18000 samples", named.stderr)


class InputsAreNoOutputs(FaultsTestCase):
    def test_the_calibration_file_is_never_an_output(self):
        log = write_log(self.path("r0001"), every_tenth(JUNE_1, 60))
        calibration = self.path("calibration.png")  # a name plot takes for its output too
        text = '{"offset": [0, 0, 0], "scale": [4096, 4096, 4096]}\n'
        with open(calibration, "w") as f:
            f.write(text)
        for command in ("samples", "epochs", "sleep", "days", "summary", "calibrate", "plot", "counts"):
            for force in ([], ["--force"]):
                with self.subTest(command=command, force=force):
                    result = run(command, log, "--calibration", calibration, "-o", calibration, *force)
                    self.assertFails(result, EX_USAGE, calibration + ": is one of the inputs")
                    with open(calibration) as f:
                        self.assertEqual(f.read(), text)

    def test_a_log_inside_a_folder_is_never_the_output_of_a_table(self):
        folder = self.path("rec")
        os.makedirs(folder)
        log = write_log(os.path.join(folder, "r0001"), every_tenth(JUNE_1, 60))
        with open(log, "rb") as f:
            before = f.read()
        for command in ("days", "summary"):
            with self.subTest(command=command):
                self.assertFails(run(command, folder, *GIVEN, "-o", log, "--force"), EX_USAGE, "is one of the inputs")
                with open(log, "rb") as f:
                    self.assertEqual(f.read(), before)


class DayEpochs(FaultsTestCase):
    def test_epochs_of_days_and_summaries_divide_an_hour(self):
        log = write_log(self.path("r0001"), every_tenth(JUNE_1, 120))
        refused = [("7s", "--epoch"), ("13s", "--epoch"), ("500ms", "--epoch"), ("1.5s", "--epoch"),
                   ("7min", "--epoch")]
        for command in ("days", "summary"):
            for epoch, option in refused:
                with self.subTest(command=command, epoch=epoch):
                    self.assertFails(run(command, log, *GIVEN, "--epoch", epoch), EX_USAGE,
                                     option + ": a whole number of seconds from 1 s to 60 min that divides an hour")
            for epoch in ("1s", "5s", "9s", "15s", "1min", "12min", "1h"):
                with self.subTest(command=command, epoch=epoch):
                    result = run(command, log, *GIVEN, "--epoch", epoch, "--bout-minutes", "60",
                                 "--lx-resolution", epoch)
                    self.assertEqual(result.returncode, 0, result.stderr)
            with self.subTest(command=command, bout="shorter than the epoch"):
                self.assertFails(run(command, log, *GIVEN, "--epoch", "1h"), EX_USAGE,
                                 "--bout-minutes: at least one epoch (--epoch) long")


class Clock(FaultsTestCase):
    def test_a_stuck_clock_that_resumes_later_reports_the_gap_to_where_it_resumed(self):
        log = write_log(self.path("r0001"), every_tenth(JUNE_1, 60) + [(JUNE_1 + 60, 0)] * 50 +
                        every_tenth(JUNE_1 + 70, 60))
        result = run("epochs", log, *GIVEN, "-o", self.path("epochs.csv"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("1 gap, 490 samples set aside", result.stderr)
        self.assertIn("gap of 9.900 s: 2015-06-01T00:01:00.100", result.stderr)
        self.assertIn(".. 2015-06-01T00:01:10.000", result.stderr)

    def test_make_recording_names_what_it_refuses(self):
        cases = [(["bogus"], "bogus: no such kind of recording (sweep, days, nights or activity)"),
                 (["--dayz", "2"], "--dayz: no such option"),
                 (["activity", "--days", "2", "extra"], "extra: one word too many"),
                 (["activity", "--days"], "--days: an option without its value"),
                 (["activity", "--rate", "30"], "--rate 30: not a rate whose records hold whole samples"),
                 (["activity", "--offset", "1,2"], "--offset: three finite numbers X,Y,Z, not '1,2'"),
                 (["activity", "--start", "4070908800", "--days", "366"],
                  "--start 4070908800: the recording of 8784 hours from there ends after 2099-12-31")]
        for options, words in cases:
            with self.subTest(options=options):
                result = subprocess.run([MAKE_RECORDING, self.path("made"), *options], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertIn("make-recording: " + words, result.stderr)
                self.assertIn("usage: make-recording", result.stderr)
                self.assertFalse(os.path.exists(self.path("made")))


class FullDisk(FaultsTestCase):
    """Converting into a small file system of its own (a tmpfs mounted in a
    mount namespace of the test's own, gone with it)."""

    def convert_into_small_storage(self, folder, jobs):
        script = ('mount -t tmpfs -o size=2m tmpfs "$1" || exit 99; "$2" convert "$3" -o "$1/out" -j "$4"; '
                  'code=$?; ls "$1/out"; exit $code')
        mount = self.path("mnt")
        os.makedirs(mount, exist_ok=True)
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", mount, TOOL, folder, str(jobs)],
                                capture_output=True, text=True, timeout=300)
        if result.returncode == 99 or "unshare" in result.stderr:
            self.skipTest("no tmpfs can be mounted here: " + result.stderr.strip())
        return result.returncode, result.stdout.split(), result.stderr

    def test_jobs_keep_what_one_job_keeps_and_the_rest_is_named_once(self):
        folder = self.make_recording("day", "activity", "--rate", "10", "--days", "1", "--records-per-log", "3600")
        code, kept, stderr = self.convert_into_small_storage(folder, 1)
        self.assertEqual(code, 74, stderr)
        self.assertTrue(3 <= len(kept) < 24, kept)
        self.assertEqual(kept, ["r%04d.full" % (n + 1) for n in range(len(kept))])
        for jobs in (1, 2, 4, 8):
            with self.subTest(jobs=jobs):
                code, kept_now, stderr = self.convert_into_small_storage(folder, jobs)
                self.assertEqual(code, 74, stderr)
                self.assertEqual(kept_now, kept)
                self.assertEqual(stderr.count("No space left on device"), 1, stderr)
                first_left = len(kept) + 2
                self.assertIn("r%04d, r%04d" % (first_left, first_left + 1), stderr)
                self.assertIn("r0024: not converted: no space is left for the outputs", stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
