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

from analysis_commands_test import (EX_DATAERR, EX_USAGE, MAKE_RECORDING, every_tenth, rows, run,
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
                ranged = self.samples(recording, "--from", str(frm), "--to", str(to))
                self.assertEqual(ranged, kept)
                for jobs in ("1", "4"):
                    ranged_epochs = run("epochs", recording, *GIVEN, "--epoch", "1s", "-j", jobs,
                                        "--from", str(frm), "--to", str(to))
                    self.assertEqual(ranged_epochs.returncode, 0, ranged_epochs.stderr)
                    self.assertEqual(sum(int(row["samples"]) for row in rows(ranged_epochs.stdout)), len(kept))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
