"""varnstead summary|days|sleep --rows-dir: each recording's rows kept as
they are done, so that a run killed at any moment and run again computes
only what was not finished and writes the table one run writes.

CTest passes VARNSTEAD_TOOL and VARNSTEAD_SOURCE_DIR in the environment.
"""

import csv
import io
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EX_USAGE = 64
GIVEN = ["--sample-offset", "0", "--sample-scale", "4096"]
COHORT = 200


def run(*args, cwd=None):
    return subprocess.run([TOOL, *args, *GIVEN], capture_output=True, text=True, cwd=cwd, timeout=300)


def kept(folder):
    """{row file: (inode, mtime)} of a rows folder."""
    return {name: (os.stat(os.path.join(folder, name)).st_ino, os.stat(os.path.join(folder, name)).st_mtime_ns)
            for name in os.listdir(folder) if name.endswith(".csv")}


class RowsDir(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A cohort of tiny recordings: the bundled one's logs, linked into each folder.
        cls.dir = tempfile.mkdtemp(prefix="varnstead-rows-test-")
        logs = os.path.join(SOURCE_DIR, "examples", "recording")
        copy = os.path.join(cls.dir, "logs")
        shutil.copytree(logs, copy)
        cls.cohort = []
        for i in range(COHORT):
            folder = os.path.join(cls.dir, "site%d" % (i % 2), "p%03d" % (i // 2))
            os.makedirs(folder)
            for log in sorted(os.listdir(copy)):
                os.link(os.path.join(copy, log), os.path.join(folder, log))
            cls.cohort.append(os.path.relpath(folder, cls.dir))
        cls.list = os.path.join(cls.dir, "cohort.txt")
        with open(cls.list, "w") as listing:
            listing.write("\n".join(cls.cohort) + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def rows_dir(self, name):
        path = os.path.join(self.dir, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def test_a_run_killed_at_any_point_and_run_again_gives_the_table_of_one_run(self):
        for command in ("summary", "days"):
            one = run(command, "--inputs", self.list, "-q", cwd=self.dir)
            self.assertEqual(one.returncode, 0, one.stderr)
            self.assertEqual(len(list(csv.DictReader(io.StringIO(one.stdout)))), COHORT)
            for killed_after in (0, 1, COHORT // 3, COHORT - 1, COHORT):
                with self.subTest(command=command, killed_after=killed_after):
                    rows = self.rows_dir("rows-%s-%d" % (command, killed_after))
                    output = os.path.join(self.dir, "table.csv")
                    first = subprocess.Popen([TOOL, command, "--inputs", self.list, "--rows-dir", rows, "--jobs", "2",
                                              "-o", output, "-f", "-q", *GIVEN], cwd=self.dir,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    deadline = time.monotonic() + 120
                    while (first.poll() is None and time.monotonic() < deadline and
                           (not os.path.isdir(rows) or len(kept(rows)) < killed_after)):
                        time.sleep(0.001)
                    first.send_signal(signal.SIGKILL)
                    first.wait()
                    before = kept(rows) if os.path.isdir(rows) else {}
                    again = run(command, "--inputs", self.list, "--rows-dir", rows, cwd=self.dir)
                    self.assertEqual(again.returncode, 0, again.stderr)
                    self.assertEqual(again.stdout, one.stdout)
                    after = kept(rows)
                    self.assertEqual(len(after), COHORT)  # two of one name kept apart
                    self.assertEqual({name: after[name] for name in before}, before)  # none made again
                    self.assertEqual(again.stderr.count("rows kept from an earlier run"), len(before))

    def test_a_rerun_with_other_options_is_refused_unless_forced(self):
        rows = self.rows_dir("rows-options")
        inputs = self.cohort[:3]
        first = run("summary", *inputs, "--rows-dir", rows, cwd=self.dir)
        self.assertEqual(first.returncode, 0, first.stderr)
        made = kept(rows)
        # Where and how the table is written, or how fast, shapes no row.
        as_json = run("summary", *inputs, "--rows-dir", rows, "--format", "json", "--jobs", "1", cwd=self.dir)
        self.assertEqual(as_json.returncode, 0, as_json.stderr)
        self.assertEqual(as_json.stdout, run("summary", *inputs, "--format", "json", cwd=self.dir).stdout)
        self.assertEqual(kept(rows), made)
        other = run("summary", *inputs, "--rows-dir", rows, "--timezone", "+02:00", cwd=self.dir)
        self.assertEqual((other.returncode, other.stdout), (EX_USAGE, ""), other.stderr)
        self.assertIn("--force", other.stderr)
        forced = run("summary", *inputs, "--rows-dir", rows, "--timezone", "+02:00", "--force", cwd=self.dir)
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(forced.stdout, run("summary", *inputs, "--timezone", "+02:00", cwd=self.dir).stdout)
        self.assertFalse(set(kept(rows).values()) & set(made.values()))  # every recording made again
        # Rows of other options are never taken, even once the options beside them are these again.
        os.unlink(os.path.join(rows, ".options"))
        self.assertEqual(run("summary", *inputs, "--rows-dir", rows, cwd=self.dir).stdout, first.stdout)

    def test_a_recording_whose_logs_changed_is_made_again_and_a_failure_keeps_no_rows(self):
        rows = self.rows_dir("rows-changed")
        own = os.path.join(self.dir, "own")
        shutil.rmtree(own, ignore_errors=True)
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "recording"), own)
        inputs = [self.cohort[0], "own", "missing", "/"]
        first = run("days", *inputs, "--rows-dir", rows, cwd=self.dir)
        self.assertNotEqual(first.returncode, 0)
        made = kept(rows)
        self.assertEqual(len(made), 2)  # the root, with no log, failed too
        self.assertEqual(sorted(os.listdir(rows)), sorted([*made, ".options"]))  # none named from "/"
        log = os.path.join(own, "r0002")
        with open(log, "ab") as grown:
            grown.write(b"\0" * 160)  # one record more: a log still being written
        again = run("days", *inputs, "--rows-dir", rows, cwd=self.dir)
        self.assertEqual(again.stdout, run("days", *inputs, cwd=self.dir).stdout)
        changed = [name for name, facts in kept(rows).items() if made.get(name) != facts]
        self.assertEqual(len(changed), 1)
        self.assertTrue(changed[0].startswith("own-"), changed)
        self.assertEqual(again.stderr.count("rows kept from an earlier run"), 1)

    def test_nights_of_several_recordings_are_kept_as_days_are(self):
        rows = self.rows_dir("rows-nights")
        inputs = self.cohort[:4]
        first = run("sleep", *inputs, "--rows-dir", rows, "--format", "json", cwd=self.dir)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual([row["path"] for row in json.loads(first.stdout)][:1], inputs[:1])
        self.assertEqual(len(kept(rows)), 4)
        again = run("sleep", *inputs, "--rows-dir", rows, "--format", "json", cwd=self.dir)
        self.assertEqual(again.stdout, first.stdout)
        self.assertEqual(again.stderr.count("rows kept from an earlier run"), 4)


if __name__ == "__main__":
    unittest.main()
