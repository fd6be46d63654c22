"""End-to-end tests of varnstead days and varnstead summary, on recordings
made by make-recording whose minutes of each intensity are known.

CTest passes VARNSTEAD_TOOL and VARNSTEAD_MAKE_RECORDING in the environment.
Run one test case by naming it: python3 activity_commands_test.py Days
"""

import csv
import gzip
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
MAKE_RECORDING = os.environ.get("VARNSTEAD_MAKE_RECORDING", "make-recording")

EX_USAGE, EX_NOINPUT = 64, 66
GIVEN = ["--sample-offset", "0", "--sample-scale", "4096"]
JUNE_1 = 1433116800  # a Monday, 00:00 UTC

# What every whole day of `make-recording activity` holds, in minutes.
LIGHT_MG, MODERATE_MG, VIGOROUS_MG = 62.5, 265.625, 609.375
KNOWN_DAY = {"inactive_minutes": 810, "light_minutes": 573, "moderate_minutes": 27, "vigorous_minutes": 30,
             "mvpa_minutes": 57, "mvpa_bout_minutes": 50}


def run(*args, cwd=None):
    result = subprocess.run([TOOL, *args], capture_output=True, cwd=cwd, timeout=300)
    result.stdout = result.stdout.decode("utf-8")
    result.stderr = result.stderr.decode("utf-8")
    return result


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def gradient_of(minutes_by_middle):
    """The least-squares line of ln(minutes) on ln(mid-point), worked out here."""
    xs = [math.log(middle) for middle in minutes_by_middle]
    ys = [math.log(minutes) for minutes in minutes_by_middle.values()]
    mean_x, mean_y = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = (sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) /
             sum((x - mean_x) ** 2 for x in xs))
    return slope, mean_y - slope * mean_x


class ActivityTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnstead-activity-test-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def make_activity(self, name, *options):
        folder = os.path.join(self.dir, name)
        subprocess.run([MAKE_RECORDING, folder, "activity", "--rate", "10", *options], check=True,
                       capture_output=True)
        return folder

    def table(self, command, *args, code=0, cwd=None):
        result = run(command, *args, *GIVEN, cwd=cwd)
        self.assertEqual(result.returncode, code, result.stderr)
        return rows(result.stdout)


class Days(ActivityTestCase):
    def test_known_minutes_of_each_intensity_on_a_whole_and_a_short_day(self):
        folder = self.make_activity("week", "--days", "2", "--last-day-hours", "12")
        whole, short = self.table("days", folder)
        self.assertEqual((whole["recording"], whole["date"], whole["weekday"]), ("week", "2015-06-01", "Mon"))
        for column, minutes in KNOWN_DAY.items():
            self.assertEqual(float(whole[column]), minutes, column)
        self.assertEqual((whole["hours_recorded"], whole["hours_worn"], whole["valid"]), ("24.0000", "24.0000", "1"))
        # The 60th most active minute is light; the 30 vigorous ones are the most active 30 and 10.
        self.assertEqual((whole["m60_mg"], whole["m30_mg"], whole["m10_mg"]), ("62.500", "609.375", "609.375"))
        slope, intercept = gradient_of({12.5: 810, 62.5: 573, 262.5: 27, 612.5: 30})
        self.assertAlmostEqual(float(whole["ig_gradient"]), slope, places=6)
        self.assertAlmostEqual(float(whole["ig_intercept"]), intercept, places=6)
        # L5 of nothing: 51 windows of the inactive night (starts 00:00 to 03:00, and
        # 18:30 to 23:40 going on at the same day's midnight), of which the 26th is
        # taken; M10 from 08:30, when the most light time, both moderate spells and
        # the whole vigorous half hour fit.
        self.assertEqual((whole["least_active_5h_mg"], whole["least_active_5h_start"]), ("0.000", "19:30:00"))
        m10 = (LIGHT_MG * 543 + MODERATE_MG * 27 + VIGOROUS_MG * 30) / 600
        self.assertEqual((float(whole["most_active_10h_mg"]),
                          whole["most_active_10h_start"]), (round(m10, 3), "08:30:00"))
        # Twelve hours: recorded, worn and not valid; the afternoon and evening
        # after the recording's end padded from the first day's at the same
        # time, so the day holds both moderate spells, and its worn mean only
        # the morning's.
        self.assertEqual((short["date"], short["hours_recorded"], short["hours_worn"], short["valid"]),
                         ("2015-06-02", "12.0000", "12.0000", "0"))
        self.assertEqual(float(short["moderate_minutes"]), 27)
        self.assertEqual(short["enmo_mg"], whole["enmo_mg"])
        morning = (LIGHT_MG * 220 + MODERATE_MG * 20) / 720
        self.assertAlmostEqual(float(short["enmo_worn_mg"]), morning, places=3)
        self.assertEqual(short["error"], "")

    def test_three_hours_off_the_wrist_take_the_same_hours_of_the_other_day(self):
        # Day two of `make-recording days` lies on a table 09:00-12:00, where day
        # one holds moderate movement.
        folder = os.path.join(self.dir, "days")
        subprocess.run([MAKE_RECORDING, folder, "days", "--rate", "10"], check=True, capture_output=True)
        first, off = self.table("days", folder)
        self.assertEqual((first["hours_worn"], off["hours_worn"], off["valid"]), ("24.0000", "21.0000", "1"))
        result = run("epochs", folder, *GIVEN, "--from", "2015-06-01T09:00:00Z", "--to", "2015-06-01T12:00:00Z")
        self.assertEqual(result.returncode, 0, result.stderr)
        morning = [float(epoch["enmo_mg"]) for epoch in rows(result.stdout)]
        self.assertEqual(len(morning), 180)
        imputed = (21 * float(off["enmo_worn_mg"]) + 3 * sum(morning) / len(morning)) / 24
        self.assertAlmostEqual(float(off["enmo_mg"]), imputed, delta=0.002)
        self.assertGreater(float(off["enmo_mg"]) - float(off["enmo_worn_mg"]), 5)
        for column in ("moderate_minutes", "mvpa_bout_10_minutes"):
            self.assertEqual(off[column], first[column], column)
        # A range limit under the table's noise keeps every hour worn.
        (_, worn) = self.table("days", folder, "--nonwear-range-mg", "1")
        self.assertEqual((worn["hours_worn"], worn["enmo_mg"]), ("24.0000", worn["enmo_worn_mg"]))

    def test_equal_least_active_windows_give_their_middle_start_at_each_resolution(self):
        # Nothing 18:30-08:00: windows from 00:00 to 03:00 and from 18:30 on
        # (going on at the same day's midnight) are equal.
        folder = self.make_activity("day", "--days", "1")
        for options, start in (([], "19:30:00"), (["--lx-resolution", "1min"], "19:43:00")):
            with self.subTest(options=options):
                (day,) = self.table("days", folder, *options)
                self.assertEqual((day["least_active_5h_mg"], day["least_active_5h_start"]), ("0.000", start))

    def test_a_day_the_clocks_go_forward_has_23_hours(self):
        # London moves from +00:00 to +01:00 at 01:00 UTC on 2015-03-29.
        folder = self.make_activity("spring", "--days", "2", "--start", "1427587200")
        days = self.table("days", folder, "--timezone", "Europe/London")
        self.assertEqual([(d["date"], d["weekday"], d["hours_recorded"]) for d in days],
                         [("2015-03-29", "Sun", "23.0000"), ("2015-03-30", "Mon", "24.0000"),
                          ("2015-03-31", "Tue", "1.0000")])
        # The local day ends at 23:00 UTC: an hour of the inactive evening less.
        self.assertEqual(float(days[0]["inactive_minutes"]), 810 - 60)
        self.assertEqual(float(days[0]["mvpa_bout_minutes"]), 50)
        self.assertEqual(days[0]["valid"], "1")
        self.assertEqual(days[1]["most_active_10h_start"], "09:30:00")  # 08:30 UTC in summer time

    def test_thresholds_are_options(self):
        folder = self.make_activity("day", "--days", "1")
        cases = [
            ([], (810, 573, 27, 30, 50)),
            (["--cut-points", "40,300,700"], (810, 600, 30, 0, 30)),   # moderate spells are light now
            # 20 of 25 minutes are 80 %, but 5 minutes under in one piece are a
            # break of more than a minute, which no bout holds.
            (["--bout-minutes", "25"], (810, 573, 27, 30, 30)),
            (["--bout-minutes", "26"], (810, 573, 27, 30, 30)),       # 20 of 26 are not
            (["--bout-minutes", "5", "--bout-share", "1"], (810, 573, 27, 30, 57)),
            (["--valid-day-hours", "24.5"], (810, 573, 27, 30, 50)),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                (day,) = self.table("days", folder, *options)
                got = tuple(float(day[c]) for c in ("inactive_minutes", "light_minutes", "moderate_minutes",
                                                     "vigorous_minutes", "mvpa_bout_minutes"))
                self.assertEqual(got, expected)
                self.assertEqual(day["valid"], "0" if "--valid-day-hours" in options else "1")

    def test_a_recording_given_by_dots_is_named_by_the_folder_it_is(self):
        folder = self.make_activity("week", "--days", "1")
        notes = os.path.join(folder, "notes")
        os.makedirs(notes)
        named = self.table("days", folder)
        self.assertEqual([row["recording"] for row in named], ["week"])
        for cwd, given in ((folder, "."), (folder, "./"), (notes, ".."), (notes, "../"), (self.dir, "week/."),
                           (self.dir, "week/notes/.."), (notes, "../../week")):
            with self.subTest(given=given, inside=os.path.relpath(cwd, self.dir)):
                rows = self.table("days", given, cwd=cwd)
                self.assertEqual([row.pop("path") for row in rows], [given])
                self.assertEqual(rows, [{k: v for k, v in row.items() if k != "path"} for row in named])
        self.assertEqual([row["recording"] for row in self.table("summary", ".", cwd=folder)], ["week"])

    def test_the_root_folder_is_named_by_its_slash(self):
        for command in ("days", "summary"):
            with self.subTest(command=command):
                result = run(command, "/", *GIVEN, cwd=self.dir)
                self.assertNotEqual(result.returncode, 0)
                (row,) = rows(result.stdout)
                self.assertEqual(row["recording"], "/")
                self.assertTrue(row["error"].startswith("/: "), row["error"])

    def test_json_holds_the_csv_table(self):
        folder = self.make_activity("day", "--days", "2", "--last-day-hours", "6")
        csv_rows = self.table("days", folder)
        result = run("days", folder, *GIVEN, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        json_rows = json.loads(result.stdout)
        self.assertEqual(len(json_rows), len(csv_rows))
        for from_json, from_csv in zip(json_rows, csv_rows):
            self.assertEqual(list(from_json), list(from_csv))
            for column, text in from_csv.items():
                value = from_json[column]
                if text == "":
                    self.assertIsNone(value, column)
                elif isinstance(value, str):
                    self.assertEqual(value, text, column)
                else:
                    self.assertEqual(value, float(text), column)

    def test_json_stays_json_for_names_that_are_no_utf8_and_numbers_that_are_not_finite(self):
        # A folder named in Latin-1, and a scale so small that the squares of g overflow.
        latin = os.path.join(os.fsencode(self.dir), b"caf\xe9")
        os.rename(self.make_activity("day", "--days", "1"), latin)
        result = subprocess.run([TOOL, "days", latin, "--sample-offset", "0", "--sample-scale", "1e-300",
                                 "--format", "json"], capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)

        def refused(name):
            raise ValueError(f"{name} is no JSON")
        row = json.loads(result.stdout.decode("utf-8"), parse_constant=refused)[0]
        self.assertEqual(row["recording"], "caf\ufffd")
        self.assertIsNone(row["enmo_mg"])
        self.assertIn("not finite: ", row["notes"])
        self.assertIn("enmo_mg", row["notes"].split("not finite: ")[1])

    def test_an_output_named_json_holds_json_unless_told_otherwise(self):
        folder = self.make_activity("day", "--days", "1")
        json_text = run("days", folder, *GIVEN, "--format", "json").stdout
        csv_text = run("days", folder, *GIVEN).stdout
        cases = [("days.json", [], json_text), ("days.csv", [], csv_text),
                 ("days.json", ["--format", "csv"], csv_text)]
        for name, options, expected in cases:
            with self.subTest(name=name, options=options):
                result = run("days", folder, *GIVEN, *options, "-o", os.path.join(self.dir, name), "--force")
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(self.dir, name), encoding="utf-8") as f:
                    self.assertEqual(f.read(), expected)
        result = run("summary", folder, *GIVEN, "-o", os.path.join(self.dir, "summary.json.gz"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with gzip.open(os.path.join(self.dir, "summary.json.gz"), "rt", encoding="utf-8") as f:
            self.assertEqual(json.load(f)[0]["recording"], "day")


class Summary(ActivityTestCase):
    def test_a_recording_that_repeats_one_day(self):
        folder = self.make_activity("same", "--days", "3")
        (row,) = self.table("summary", folder)
        self.assertEqual((row["days_recorded"], row["valid_days"], row["valid_weekdays"], row["valid_weekend_days"]),
                         ("3", "3", "3", "0"))
        self.assertEqual((row["start"], row["end"]), ("2015-06-01T00:00:00.000+00:00", "2015-06-03T23:59:59.900+00:00"))
        for column, minutes in KNOWN_DAY.items():
            self.assertEqual(float(row["mean_" + column]), minutes, column)
            self.assertEqual(float(row["mean_" + column + "_weekday"]), minutes, column)
            self.assertEqual(row["mean_" + column + "_weekend"], "", column)
        self.assertAlmostEqual(float(row["is"]), 1.0, places=6)
        self.assertEqual((row["least_active_5h_mg"], row["least_active_5h_start"], row["most_active_10h_start"]), ("0.000", "00:00:00", "08:30:00"))
        self.assertEqual(row["ra"], "1.000000")  # L5 of 0
        self.assertEqual((row["calibration"], row["scale_x"], row["calibration_error_mg"]), ("device", "4096.000000", ""))

    def test_a_weeks_mean_weighs_five_weekdays_and_two_weekend_days(self):
        # A week from Monday; Tuesday's worn time misses three hours of movement.
        folder = os.path.join(self.dir, "week")
        subprocess.run([MAKE_RECORDING, folder, "days", "--days", "7", "--rate", "10"], check=True,
                       capture_output=True)
        days = self.table("days", folder)
        (row,) = self.table("summary", folder)
        self.assertEqual((row["valid_weekdays"], row["valid_weekend_days"]), ("5", "2"))
        for column in ("enmo_mg", "enmo_worn_mg", "hours_worn"):
            weekday = sum(float(d[column]) for d in days if d["weekday"] not in ("Sat", "Sun")) / 5
            weekend = sum(float(d[column]) for d in days if d["weekday"] in ("Sat", "Sun")) / 2
            self.assertAlmostEqual(float(row["mean_" + column + "_weekday"]), weekday, delta=6e-4)
            self.assertAlmostEqual(float(row["mean_" + column + "_weekend"]), weekend, delta=6e-4)
            self.assertAlmostEqual(float(row["mean_" + column + "_weighted"]), (5 * weekday + 2 * weekend) / 7,
                                   delta=6e-4)
        self.assertNotEqual(row["mean_enmo_worn_mg_weekday"], row["mean_enmo_worn_mg_weekend"])
        # With no weekend, the weekdays alone.
        (same,) = self.table("summary", self.make_activity("same", "--days", "2"))
        self.assertEqual(same["mean_mvpa_minutes_weighted"], same["mean_mvpa_minutes_weekday"])

    def test_rows_follow_the_inputs_and_a_failure_keeps_its_row(self):
        first = self.make_activity("first", "--days", "1")
        second = self.make_activity("second", "--days", "2", "--last-day-hours", "20")
        missing = os.path.join(self.dir, "missing")
        inputs = [second, missing, first]
        one = run("summary", *inputs, *GIVEN, "--jobs", "1")
        many = run("summary", *inputs, *GIVEN, "--jobs", "4")
        self.assertEqual(one.returncode, EX_NOINPUT)
        self.assertEqual(many.returncode, EX_NOINPUT)
        self.assertEqual(many.stdout, one.stdout)
        self.assertEqual(many.stderr, one.stderr)
        table = rows(one.stdout)
        self.assertEqual([r["recording"] for r in table], ["second", "missing", "first"])
        self.assertEqual([r["valid_days"] for r in table], ["2", "", "1"])
        self.assertIn("no such log or folder", table[1]["error"])
        self.assertEqual(table[0]["error"], "")
        days = run("days", *inputs, *GIVEN, "--jobs", "3")
        self.assertEqual([r["recording"] for r in rows(days.stdout)], ["second", "second", "missing", "first"])

    def test_without_a_calibration_it_is_the_one_calibrate_finds(self):
        # A device off its nominal scale, with still periods the fit mends.
        folder = os.path.join(self.dir, "still")
        subprocess.run([MAKE_RECORDING, folder, "days", "--days", "1", "--rate", "10", "--offset", "30,-20,10",
                        "--scale", "4000,4100,4200"], check=True, capture_output=True)
        result = run("summary", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        (row,) = rows(result.stdout)
        found = run("calibrate", folder)
        self.assertEqual(found.returncode, 0, found.stderr)
        calibration = json.loads(found.stdout)
        self.assertEqual(row["calibration"], "data")
        for i, axis in enumerate("xyz"):
            self.assertAlmostEqual(float(row["offset_" + axis]), calibration["offset"][i], places=5)
            self.assertAlmostEqual(float(row["scale_" + axis]), calibration["scale"][i], places=5)
        self.assertAlmostEqual(float(row["calibration_error_mg"]), calibration["error_after_mg"], places=3)


class Cohorts(ActivityTestCase):
    def run_with_input(self, *args, data):
        result = subprocess.run([TOOL, *args, *GIVEN], input=data, capture_output=True, cwd=self.dir, timeout=300)
        return result.returncode, result.stdout.decode("utf-8", "surrogateescape"), result.stderr.decode()

    def test_inputs_from_a_list_follow_those_named_and_each_row_has_its_path(self):
        for site in ("site1", "site2"):
            self.make_activity(os.path.join(site, "p01"), "--days", "1")
        with open(os.path.join(self.dir, "list.txt"), "wb") as listing:
            listing.write(b"site2/p01\r\n\nmissing\n")  # made on Windows, a blank line, no last line end
        named = run("summary", "site1/p01", "site2/p01", "missing", *GIVEN, cwd=self.dir)
        cases = [(["site1/p01", "--inputs", "list.txt"], b""), (["site1/p01", "--inputs", "-"], b"site2/p01\nmissing"),
                 (["--inputs=-"], b"site1/p01\nsite2/p01\nmissing\n")]
        for args, data in cases:
            with self.subTest(args=args):
                code, out, err = self.run_with_input("summary", *args, data=data)
                self.assertEqual((code, out, err), (named.returncode, named.stdout, named.stderr))
        table = rows(named.stdout)
        self.assertEqual([(r["recording"], r["path"]) for r in table],
                         [("p01", "site1/p01"), ("p01", "site2/p01"), ("missing", "missing")])
        self.assertEqual([r["valid_days"] for r in table], ["1", "1", ""])

    def test_a_list_that_cannot_be_read_is_refused_before_any_row(self):
        for args, data, code in ((["--inputs", "absent.txt"], b"", EX_NOINPUT), (["--inputs", ""], b"", EX_USAGE),
                                 (["--inputs", "-"], b"one\ntw\0o\n", EX_USAGE), (["--inputs", "-"], b"\n\n", EX_USAGE)):
            with self.subTest(args=args, data=data):
                got, out, err = self.run_with_input("days", *args, data=data)
                self.assertEqual((got, out), (code, ""), err)

    def test_a_hundred_thousand_recordings_pass_through_a_list(self):
        # Past what one command line holds (about 50,000 such paths here).
        folder = self.make_activity("last", "--days", "1")
        paths = [os.path.join(self.dir, "absent", "%06d" % i) for i in range(99_999)] + [folder]
        code, out, _ = self.run_with_input("summary", "-q", "--inputs", "-", data="\n".join(paths).encode())
        self.assertEqual(code, EX_NOINPUT)
        table = rows(out)
        self.assertEqual(len(table), 100_000)
        self.assertEqual([r["path"] for r in table[:2]], paths[:2])
        self.assertEqual((table[-1]["recording"], table[-1]["valid_days"], table[-1]["error"]), ("last", "1", ""))


# The account of a recording, which every row of days, summary and sleep ends with.
ACCOUNT_COLUMNS = ["sample_rate_hz", "logs_passed_over", "gap_count", "gap_hours", "samples_set_aside",
                   "nonwear_hours", "calibration", "calibration_error_before_mg", "calibration_error_after_mg",
                   "notes"]
RECORD_BYTES, HEADER_BYTES = 160, 512


def cut_short(folder):
    with open(os.path.join(folder, "r0001"), "rb") as f:
        head = f.read(300)
    with open(os.path.join(folder, "r0009"), "wb") as f:
        f.write(head)


def header_not_a_log(folder):
    with open(os.path.join(folder, "r0009"), "wb") as f:
        f.write(bytes(range(256)) * 8)


def a_log_gone(folder):
    os.remove(os.path.join(folder, "r0003"))


def a_record_time_back(folder):
    """Record 100 of r0002 says an hour earlier (hh of hhmmssffddmmyy)."""
    with open(os.path.join(folder, "r0002"), "r+b") as f:
        f.seek(HEADER_BYTES + 100 * RECORD_BYTES)
        hour = int(f.read(2))
        f.seek(HEADER_BYTES + 100 * RECORD_BYTES)
        f.write(b"%02d" % ((hour + 23) % 24))


class Account(ActivityTestCase):
    """What was read, passed over or set aside is in every row, never only on standard error."""

    def account_of(self, command, folder, *options):
        result = run(command, folder, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        table = rows(result.stdout)
        self.assertTrue(table)
        first = {name: table[0][name] for name in ACCOUNT_COLUMNS}
        for row in table:  # one account per recording, the same in each of its rows
            self.assertEqual({name: row[name] for name in ACCOUNT_COLUMNS}, first, command)
        return first, table

    def test_faults_met_are_in_the_row(self):
        calibration = os.path.join(self.dir, "device.json")
        with open(calibration, "w", encoding="utf-8") as f:
            json.dump({"offset": [0, 0, 0], "scale": [4096] * 3}, f)
        plain = {"sample_rate_hz": "10.000", "logs_passed_over": "0", "gap_count": "0", "gap_hours": "0.0000",
                 "samples_set_aside": "0", "calibration": "device", "calibration_error_before_mg": "",
                 "calibration_error_after_mg": "", "notes": ""}
        cases = [
            ("clean", None, GIVEN, {}),
            ("cut short", cut_short, GIVEN,
             {"logs_passed_over": "1", "notes": "1 log passed over (r0009: 300 bytes, no usable size)"}),
            ("header not a log", header_not_a_log, GIVEN,
             {"logs_passed_over": "1", "notes": "1 log passed over (r0009: no start-time field in its header)"}),
            ("a log gone", a_log_gone, GIVEN, {"gap_count": "1", "gap_hours": "6.0000"}),
            ("record time back", a_record_time_back, GIVEN, {"gap_count": None, "samples_set_aside": None,
                                                             "gap_hours": None, "notes": None}),
            ("calibration file", None, ["--calibration", calibration], {"calibration": "file"}),
        ]
        for name, damage, options, changed in cases:
            with self.subTest(case=name):
                folder = self.make_activity(name.replace(" ", "-"), "--days", "2")
                if damage:
                    damage(folder)
                expected = {**plain, **changed}
                _, (summary,) = self.account_of("summary", folder, *options)
                for command in ("days", "sleep"):
                    account, _ = self.account_of(command, folder, *options)
                    self.assertEqual(account, {k: summary[k] for k in ACCOUNT_COLUMNS}, command)
                for column, value in expected.items():
                    if value is not None:
                        self.assertEqual(summary[column], value, column)
                # A fault that changed the outcome is the summary's error too.
                self.assertEqual(summary["error"], summary["notes"])
                if name == "record time back":
                    self.assertGreater(int(summary["samples_set_aside"]), 0)
                    self.assertRegex(summary["notes"], r"^\d[\d,]* samples? set aside \(.+\)$")


class CalibrationThatDoesNotHelp(ActivityTestCase):
    """The generated activity recording's fit makes its still windows worse
    (42.55 mg before, 46.53 mg after): it is never used."""

    def test_each_command_reads_with_the_device_scale_or_refuses(self):
        folder = os.path.join(self.dir, "activity")
        subprocess.run([MAKE_RECORDING, folder, "activity"], check=True, capture_output=True)
        refused = "the calibration from the data is not used (fit error 46.5 mg after"
        none = "none (fit error 46.5 mg after)"
        given = rows(run("summary", folder, *GIVEN).stdout)[0]
        # command, exit code, the calibration in its rows (None: no table)
        cases = [("calibrate", 65, None), ("summary", 0, none), ("days", 0, none), ("sleep", 0, none),
                 ("epochs", 0, None), ("plot", 0, None)]
        for command, code, calibration in cases:
            with self.subTest(command=command):
                output = os.path.join(self.dir, command + (".png" if command == "plot" else ".csv"))
                result = run(command, folder, "-o", output)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(refused, result.stderr)
                if code != 0:
                    self.assertFalse(os.path.exists(output))
                    continue
                self.assertTrue(os.path.exists(output))
                if calibration is None:
                    continue
                with open(output, encoding="utf-8") as f:
                    table = rows(f.read())
                for row in table:
                    self.assertEqual(row["calibration"], calibration)
                    self.assertEqual((row["calibration_error_before_mg"], row["calibration_error_after_mg"]),
                                     ("42.546", "46.526"))
                    self.assertIn("calibration from the data not used (fit error 46.5 mg after)", row["notes"])
                if command == "summary":
                    (row,) = table
                    self.assertEqual(row["error"], row["notes"])
                    # Read with the device's own scale: as with that scale given.
                    for column in ("scale_x", "offset_x", "mean_enmo_mg", "valid_days"):
                        self.assertEqual(row[column], given[column], column)


class Nights(ActivityTestCase):
    def test_each_day_takes_the_night_of_its_evening_and_the_summary_their_means(self):
        folder = os.path.join(self.dir, "nights")
        subprocess.run([MAKE_RECORDING, folder, "nights", "--days", "2", "--rate", "10"], check=True,
                       capture_output=True)
        days = self.table("days", folder, "--timezone", "+01:00")
        (row,) = self.table("summary", folder, "--timezone", "+01:00")
        judged = [d for d in days if d["sleep_hours"] != ""]
        self.assertEqual([d["date"] for d in judged], ["2015-06-01", "2015-06-02"])
        for day in judged:
            # Onset in the evening of the day, wake the next morning, local time with its offset.
            self.assertTrue(day["onset"].startswith(day["date"] + "T2"), day["onset"])
            self.assertTrue(day["onset"].endswith("+01:00") and day["wake"].endswith("+01:00"))
            self.assertLess(day["onset"], day["wake"])
        self.assertEqual(days[-1]["onset"], "")  # the last morning begins no night
        self.assertEqual(row["nights_judged"], "2")
        mean = sum(float(d["sleep_hours"]) for d in judged) / 2
        self.assertAlmostEqual(float(row["mean_night_sleep_hours"]), mean, places=3)


class WakingDays(ActivityTestCase):
    def test_waking_windows_run_from_wake_to_wake_of_the_nights_sleep_finds(self):
        folder = os.path.join(self.dir, "nights")
        subprocess.run([MAKE_RECORDING, folder, "nights", "--days", "3", "--rate", "10"], check=True,
                       capture_output=True)
        zone = ["--timezone", "+01:00"]
        result = run("sleep", folder, *GIVEN, *zone)
        self.assertEqual(result.returncode, 0, result.stderr)
        nights = {night["night"]: night for night in rows(result.stdout)}
        windows = self.table("days", folder, "--window", "ww", *zone)
        self.assertEqual([(w["window"], w["date"]) for w in windows], [("ww", "2015-06-02"), ("ww", "2015-06-03")])
        for window, (earlier, night) in zip(windows, (("2015-06-01", "2015-06-02"), ("2015-06-02", "2015-06-03"))):
            self.assertEqual(window["start"], nights[earlier]["wake"])
            self.assertEqual((window["onset"], window["wake"], window["end"]),
                             (nights[night]["onset"], nights[night]["wake"], nights[night]["wake"]))
            self.assertAlmostEqual(float(window["spt_minutes"]), float(nights[night]["spt_hours"]) * 60, delta=0.01)
            self.assertAlmostEqual(float(window["day_minutes"]) + float(window["spt_minutes"]),
                                   float(window["day_spt_minutes"]), places=3)
            waking = sum(float(window[f"day_{kind}_minutes"]) for kind in
                         ("inactive_unbouted", "light_unbouted", "moderate_unbouted", "vigorous_unbouted",
                          "mvpa_bout_10", "mvpa_bout_5_10", "mvpa_bout_1_5", "inactive_bout_30",
                          "inactive_bout_20_30", "inactive_bout_10_20", "light_bout_10", "light_bout_5_10",
                          "light_bout_1_5"))
            self.assertAlmostEqual(waking, float(window["day_minutes"]), places=2)
            self.assertEqual(window["valid"], "1")
        # The afternoon's active hour is one MVPA bout in each.
        self.assertEqual([w["day_mvpa_bouts_10"] for w in windows], ["1", "1"])
        (row,) = self.table("summary", folder, "--window", "ww", *zone)
        self.assertEqual(row["valid_windows"], "2")
        for column in ("day_minutes", "spt_sleep_minutes", "enmo_day_mg"):
            mean = sum(float(w[column]) for w in windows) / 2
            self.assertAlmostEqual(float(row[column + "_pla"]), mean, delta=6e-4)
            self.assertEqual(row[column + "_wei"], row[column + "_pla"])  # no weekend day
        midnight = self.table("days", folder, "--window", "mm", *zone)
        self.assertEqual([(w["date"], w["valid"]) for w in midnight],
                         [("2015-06-01", "0"), ("2015-06-02", "1"), ("2015-06-03", "1"), ("2015-06-04", "0")])
        self.assertEqual(run("days", folder, *GIVEN, "--window", "noon").returncode, EX_USAGE)


class ActivityUsage(ActivityTestCase):
    def test_mistakes_are_usage_errors(self):
        folder = self.make_activity("day", "--days", "1")
        for options in (["--cut-points", "100,40,400"], ["--cut-points", "40,100"], ["--bout-share", "0"],
                        ["--bout-minutes", "-3"], ["--valid-day-hours", "30"], ["--format", "xml"],
                        ["--timezone", "Nowhere/Else"], ["--epoch", "0s"], ["--jobs", "0"], ["-o", ""],
                        ["--lx-resolution", "7s"], ["--lx-resolution", "2h"], ["--nonwear-range-mg", "0"],
                        ["--nonwear-sd-mg", "-1"]):
            with self.subTest(options=options):
                result = run("summary", folder, *GIVEN, *options)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertEqual(result.stdout, "")
        self.assertEqual(run("days", *GIVEN).returncode, EX_USAGE)

    def test_help_defines_every_column_with_its_default_and_source(self):
        for command in ("days", "summary"):
            result = run(command, "--help")
            self.assertEqual(result.returncode, 0)
            for fragment in ("--cut-points L,M,V", "40,100,400", "Rowlands 2019", "Rowlands 2018", "--bout-minutes",
                             "--valid-day-hours", "--timezone", "--jobs", "van Hees 2013", "Vaha-Ypya 2015",
                             "van Hees 2014", "Hildebrand 2014, 2017", "Witting 1990", "Van Someren 1999",
                             "van Hees 2011", "--lx-resolution", "--nonwear-range-mg", "--nonwear-sd-mg",
                             "mvpa_bout_5_minutes", "enmo_worn_mg", "most_active_5h_mg",
                             "--window calendar|ww|mm", "spt_wake_vigorous_minutes", "day_mvpa_bout_5_10_minutes",
                             "most_active_60min_mg", "COLUMN_wei"):
                self.assertIn(fragment, result.stdout, command)
        self.assertIn("Witting 1990", run("summary", "--help").stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]])
