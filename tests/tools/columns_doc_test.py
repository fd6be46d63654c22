"""docs/columns.md is held to the tool: every column a table-writing command
writes is described under that command's heading, and the manual names no
column the command does not write.

Each command is run on small generated recordings in each of its forms
(one recording and several, with the options that add columns, CSV and
JSON). A heading "## `varnstead COMMAND ...`" opens a command's section;
the first cell of each table row names its columns in backticks. A row
whose first cell is "the account" takes in the columns of "The account of
a recording". In a name, `<column>` stands for any column of the
`varnstead days` section and `<n>` for one digit.

CTest passes VARNSTEAD_TOOL, VARNSTEAD_MAKE_RECORDING and
VARNSTEAD_SOURCE_DIR in the environment.
"""

import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
MAKE_RECORDING = os.environ.get("VARNSTEAD_MAKE_RECORDING", "make-recording")
SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
COLUMNS_DOC = os.path.join(SOURCE_DIR, "docs", "columns.md")
SAMPLE_LOG = os.path.join(SOURCE_DIR, "examples", "sample.log")
ACCOUNT_HEADING = "The account of a recording"

# Each command's section and the runs that together write all its columns:
# DAYS (40 Hz, a rate the counts are defined for), SLOW (25 Hz, which the
# counts take only resampled), a missing recording (a row with its error),
# the bundled sample log as compact records.
RUNS = {
    "varnstead samples": [["samples", "DAYS"], ["samples", "DAYS", "--units", "g"]],
    "varnstead epochs": [["epochs", "DAYS"], ["epochs", "DAYS", "SLOW"]],
    "varnstead counts": [["counts", "DAYS"],
                         ["counts", "DAYS", "--nonwear", "choi", "--sleep", "cole-kripke", "--cut-points", "troiano"],
                         ["counts", "SLOW", "--counts-resample", "linear"]],
    "varnstead sleep": [["sleep", "DAYS"], ["sleep", "DAYS", "SLOW", "MISSING"],
                        ["sleep", "DAYS", "--format", "json"]],
    "varnstead days": [["days", "DAYS", "MISSING"], ["days", "DAYS", "--format", "json"]],
    "varnstead summary": [["summary", "DAYS", "MISSING"], ["summary", "DAYS", "--format", "json"]],
    "varnstead calibrate": [["calibrate", "DAYS", "-o", "OUT.json"]],
    "varnstead inspect": [["inspect", SAMPLE_LOG, "--format", "csv"], ["inspect", "COMPACT", "--format", "csv"],
                          ["inspect", SAMPLE_LOG, "--summary", "--format", "csv"],
                          ["inspect", "COMPACT", "--summary", "--format", "csv"]],
}


def sections(text):
    """{the first backticked words of a "## " heading: its lines}."""
    found, current = {}, None
    for line in text.splitlines():
        if line.startswith("## "):
            names = re.findall(r"`([^`]+)`", line)
            current = found.setdefault(names[0] if names else line[3:].strip(), [])
        elif current is not None:
            current.append(line)
    return found


def first_cells(lines):
    """The first cell of every table row that is no header or separator."""
    rows = [line for line in lines if line.startswith("|")]
    cells = []
    for index, row in enumerate(rows):
        following = rows[index + 1] if index + 1 < len(rows) else ""
        if re.fullmatch(r"\|[\s:|-]+", row) or re.fullmatch(r"\|[\s:|-]+", following.strip()):
            continue
        cells.append(row.split("|")[1].strip())
    return cells


def documented(all_sections, key):
    """The names under a section, with the account's where a row takes it in."""
    names = []
    for cell in first_cells(all_sections[key]):
        if cell == "the account":
            names += documented(all_sections, ACCOUNT_HEADING)
        names += re.findall(r"`([^`]+)`", cell)
    return names


def pattern_of(name, day_columns):
    parts = re.split(r"(<column>|<n>)", name)
    choices = {"<column>": "(?:" + "|".join(map(re.escape, day_columns)) + ")", "<n>": "[0-9]"}
    return re.compile("".join(choices.get(part, re.escape(part)) for part in parts))


def written(text, fmt):
    if fmt == "json":
        value = json.loads(text)
        return list(value) if isinstance(value, dict) else [key for row in value for key in row]
    return next(csv.reader(io.StringIO(text)))


class Columns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="varnstead-columns-")
        cls.dir = cls.scratch.name
        cls.places = {"DAYS": os.path.join(cls.dir, "days"), "SLOW": os.path.join(cls.dir, "slow"),
                      "MISSING": os.path.join(cls.dir, "missing"), "OUT.json": os.path.join(cls.dir, "out.json"),
                      "COMPACT": os.path.join(cls.dir, "sample.compact")}
        for place, rate in (("DAYS", "40"), ("SLOW", "25")):
            subprocess.run([MAKE_RECORDING, cls.places[place], "days", "--days", "2", "--rate", rate],
                           check=True, capture_output=True, timeout=120)
        subprocess.run([TOOL, "convert", "--compact", SAMPLE_LOG, "-o", cls.places["COMPACT"]],
                       check=True, capture_output=True, timeout=60)
        with open(COLUMNS_DOC, encoding="utf-8") as f:
            cls.sections = sections(f.read())

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def columns_written(self, args):
        args = [self.places.get(arg, arg) for arg in args]
        result = subprocess.run([TOOL, *args], capture_output=True, timeout=300)
        self.assertIn(result.returncode, (0, 66), result.stderr.decode("utf-8", "replace"))
        if "-o" in args:
            with open(args[args.index("-o") + 1], encoding="utf-8") as f:
                text = f.read()
        else:
            text = result.stdout.decode("utf-8")
        fmt = "json" if "json" in args or (args[-1].endswith(".json")) else "csv"
        self.assertTrue(text.strip(), "nothing written by " + " ".join(args))
        return written(text, fmt)

    def test_every_written_column_is_described_under_its_command_and_no_other(self):
        day_columns = [name for name in documented(self.sections, "varnstead days") if "<" not in name]
        for key, runs in RUNS.items():
            with self.subTest(command=key):
                self.assertIn(key, self.sections, "docs/columns.md has no section for " + key)
                names = documented(self.sections, key)
                patterns = {name: pattern_of(name, day_columns) for name in names}
                columns = []
                for args in runs:
                    columns += [c for c in self.columns_written(args) if c not in columns]
                undescribed = [c for c in columns if not any(p.fullmatch(c) for p in patterns.values())]
                self.assertEqual(undescribed, [], key + " writes columns docs/columns.md does not describe")
                unwritten = [name for name, p in patterns.items() if not any(p.fullmatch(c) for c in columns)]
                self.assertEqual(unwritten, [], "docs/columns.md names columns " + key + " does not write")

    def test_a_section_is_named_once(self):
        with open(COLUMNS_DOC, encoding="utf-8") as f:
            headings = [line for line in f.read().splitlines() if line.startswith("## ")]
        keys = [(re.findall(r"`([^`]+)`", h) or [h])[0] for h in headings]
        self.assertEqual(sorted(k for k in set(keys) if keys.count(k) > 1), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
