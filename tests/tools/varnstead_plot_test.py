"""End-to-end tests of `varnstead plot`, run through the built binary.

Besides the binaries of varnstead_tool_test.py, CTest passes
VARNSTEAD_MAKE_RECORDING (make-recording, which writes recordings whose
truth is known). Run one test case by naming it:
python3 varnstead_plot_test.py PlotPictures
"""

import os
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

from varnstead_tool_test import EX_CANTCREAT, EX_DATAERR, EX_NOINPUT, EX_USAGE, ToolTestCase, make_log, read, run

MAKE_RECORDING = os.environ.get("VARNSTEAD_MAKE_RECORDING", "make-recording")
# The generator's device: counts = 0 + g * 4096 on every axis.
KNOWN_UNITS = ["--sample-offset", "0", "--sample-scale", "4096"]


def read_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def png_size(data):
    """(width, height) from a PNG's header."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">II", data[16:24])


def make_days(folder, days):
    """Whole days from 2015-06-01T00:00:00Z at 10 Hz: a still hour 14:00-15:00, an active hour 18:00-19:00."""
    os.makedirs(folder, exist_ok=True)
    subprocess.run([MAKE_RECORDING, folder, "days", "--days", str(days), "--rate", "10"], check=True,
                   stdout=subprocess.DEVNULL)


class PlotTestCase(ToolTestCase):
    """One generated recording of three days for the whole class: making it takes a while."""

    @classmethod
    def setUpClass(cls):
        import tempfile
        cls._shared = tempfile.TemporaryDirectory(prefix="varnstead-plot-")
        cls.days = os.path.join(cls._shared.name, "days")
        make_days(cls.days, 3)

    @classmethod
    def tearDownClass(cls):
        cls._shared.cleanup()


class PlotPictures(PlotTestCase):
    def test_png_of_three_days_is_1200_wide_one_row_a_day_and_drawn(self):
        result = run("plot", *KNOWN_UNITS, self.days, "-o", self.path("days.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("bytes written to " + self.path("days.png"), result.stderr)
        width, height, rows = read_png(read(self.path("days.png")))
        self.assertEqual(width, 1200)
        self.assertTrue(300 < height < 3 * 200, height)
        colours = {pixel for row in rows for pixel in row}
        self.assertGreater(len(colours), 20)
        white = sum(row.count((255, 255, 255)) for row in rows)
        self.assertLess(white, 0.9 * width * height)
        # The trace's blue, drawn in full for the active hours.
        self.assertIn((0, 0x72, 0xB2), colours)

        # Twice the resolution: the same picture, twice the pixels each way.
        run("plot", *KNOWN_UNITS, "--dpi", "200", self.days, "-o", self.path("days200.png"))
        width200, height200 = png_size(read(self.path("days200.png")))
        self.assertEqual((width200, height200), (2 * width, 2 * height))

    def test_svg_is_well_formed_and_pdf_begins_as_one(self):
        for name in ("days.svg", "days.pdf"):
            result = run("plot", *KNOWN_UNITS, "--measure", "mad", self.days, "-o", self.path(name))
            self.assertEqual(result.returncode, 0, result.stderr)
        root = ElementTree.fromstring(read(self.path("days.svg")))
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(root.get("width"), "864pt")  # 1200 pixels at 100 dpi
        self.assertTrue(read(self.path("days.pdf")).startswith(b"%PDF-"))

    def test_local_days_move_the_rows(self):
        # Eleven hours east, the recording's first local day begins at
        # 11:00 and a fourth day begins at its end.
        utc = run("plot", *KNOWN_UNITS, self.days, "-o", self.path("utc.png"))
        east = run("plot", *KNOWN_UNITS, "--utc-offset", "+11:00", self.days, "-o", self.path("east.png"))
        self.assertEqual((utc.returncode, east.returncode), (0, 0), utc.stderr + east.stderr)
        _, utc_height = png_size(read(self.path("utc.png")))
        _, east_height = png_size(read(self.path("east.png")))
        self.assertGreater(east_height, utc_height)
        # A zone's name does the same (Sydney is ten hours east in June).
        sydney = run("plot", *KNOWN_UNITS, "--timezone", "Australia/Sydney", self.days, "-o", self.path("syd.png"))
        self.assertEqual(sydney.returncode, 0, sydney.stderr)
        self.assertEqual(png_size(read(self.path("syd.png")))[1], east_height)


# Where the default picture (1200 pixels at 100 dpi) puts a row's trace.
PLOT_LEFT, TRACE_COLUMNS, ROW_PITCH, TRACE_HEIGHT = 104, 1000, 66, 48
TRACE_BLUE, CLIPPED_MARK, FRAME = (0, 0x72, 0xB2), (0xD5, 0x5E, 0), (0x8C, 0x8C, 0x8C)


def rows_top(rows):
    """The first row's top: the title block above it takes as many lines as
    its text needs, so it is found by the row's left border, a run of frame
    grey as tall as the row that no letter makes."""
    edge = [row[PLOT_LEFT - 1] for row in rows]
    for y in range(len(edge) - TRACE_HEIGHT):
        if edge[y:y + TRACE_HEIGHT + 2] == [FRAME] * (TRACE_HEIGHT + 2):
            return y + 1
    raise AssertionError("no row's border at x %d" % (PLOT_LEFT - 1))


def x_of_hour(hour):
    return PLOT_LEFT + int(hour / 24 * TRACE_COLUMNS)


def most_common(pixels):
    return max(set(pixels), key=pixels.count)


class PlotReadability(PlotTestCase):
    """What a person reads off the picture: ordinary days, peaks cut off,
    time outside the recording, the scale, the title."""

    def picture(self, *arguments, source=None):
        name = self.path("p%d.png" % len(os.listdir(self.dir)))
        result = run("plot", *KNOWN_UNITS, *arguments, source or self.days, "-o", name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_png(read(name))[2]

    def test_an_ordinary_day_fills_part_of_its_row_and_peaks_cut_off_are_marked(self):
        rows = self.picture()
        top = rows_top(rows)  # the first day; light movement at 16:00, about 30 mg
        column = [rows[y][x_of_hour(16.5)] for y in range(top, top + TRACE_HEIGHT)]
        self.assertGreaterEqual(column.count(TRACE_BLUE), TRACE_HEIGHT // 4)
        clipped = self.picture("--full-scale", "20")
        top = rows_top(clipped)
        mark = [clipped[y][x_of_hour(18.5)] for y in range(top - 4, top - 1)]  # just above the row
        self.assertEqual(mark, [CLIPPED_MARK] * 3)
        self.assertNotEqual(clipped[top - 3][x_of_hour(3.5)], CLIPPED_MARK)  # asleep: under 20 mg

    def test_time_outside_the_recording_is_told_apart_from_time_without_samples(self):
        folder = self.path("gap")
        shutil.copytree(self.days, folder)
        os.remove(os.path.join(folder, "r0002"))  # the logs hold 6 hours each: 06:00 to 12:00 of day one
        rows = self.picture("--from", "2015-06-01T05:00:00Z", source=folder)
        middle = rows_top(rows) + TRACE_HEIGHT // 2
        outside = most_common([rows[middle + dy][x_of_hour(2) + dx] for dx in range(12) for dy in range(6)])
        missing = most_common([rows[middle + dy][x_of_hour(9) + dx] for dx in range(12) for dy in range(6)])
        self.assertEqual(missing, (204, 204, 204))
        self.assertNotEqual(outside, missing)
        self.assertGreater(sum(outside), sum(missing))  # paler

    def test_every_row_carries_a_mark_of_its_scale(self):
        rows = self.picture()
        for day in range(3):
            top = rows_top(rows) + day * ROW_PITCH
            self.assertEqual(rows[top][PLOT_LEFT - 3], FRAME, day)

    def test_the_title_names_the_recording_not_the_path_to_it(self):
        elsewhere = self.path("deeper", "folders", "days")
        shutil.copytree(self.days, elsewhere)
        title = slice(0, 60)
        self.assertEqual(self.picture(source=elsewhere)[title], self.picture()[title])


class PlotErrors(PlotTestCase):
    def test_usage(self):
        cases = [
            ["plot"],
            ["plot", self.days],
            ["plot", self.days, "-o", "days.gif"],
            ["plot", self.days, "-o", "days"],
            ["plot", self.days, self.days, "-o", "days.png"],
            ["plot", "--measure", "steps", self.days, "-o", "days.png"],
            ["plot", "--epoch", "0s", self.days, "-o", "days.png"],
            ["plot", "--epoch", "2h", self.days, "-o", "days.png"],
            ["plot", "--utc-offset", "+15:00", self.days, "-o", "days.png"],
            ["plot", "--utc-offset", "2:7", self.days, "-o", "days.png"],
            ["plot", "--utc-offset", "++2", self.days, "-o", "days.png"],
            ["plot", "--utc-offset", "+-2", self.days, "-o", "days.png"],
            ["plot", "--timezone", "Europe/Atlantis", self.days, "-o", "days.png"],
            ["plot", "--timezone", "UTC", "--utc-offset", "2", self.days, "-o", "days.png"],
            ["plot", "--width", "100", self.days, "-o", "days.png"],
            ["plot", "--width", "1e9", self.days, "-o", "days.png"],
            ["plot", "--full-scale", "-5", self.days, "-o", "days.png"],
            ["plot", "--sample-offset", "0", self.days, "-o", "days.png"],
            ["plot", "--calibration", "c.json", *KNOWN_UNITS, self.days, "-o", "days.png"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertIn("--help", result.stderr.splitlines()[1])
        self.assertEqual(os.listdir(self.dir), [])
        result = run("plot", "--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("Example", result.stdout)
        self.assertIn("64  bad usage", result.stdout)

    def test_missing_input_unusable_log_and_existing_output(self):
        result = run("plot", *KNOWN_UNITS, self.path("nowhere"), "-o", self.path("a.png"))
        self.assertOneLineError(result, EX_NOINPUT, "nowhere")
        with open(self.path("short"), "wb") as f:
            f.write(b"\0" * 100)
        result = run("plot", *KNOWN_UNITS, self.path("short"), "-o", self.path("b.png"))
        self.assertOneLineError(result, EX_DATAERR, "short")

        # A time range the recording does not reach leaves nothing to draw.
        result = run("plot", *KNOWN_UNITS, "--from", "2020-01-01", self.days, "-o", self.path("c.png"))
        self.assertOneLineError(result, EX_DATAERR, "no samples")

        with open(self.path("kept.png"), "wb") as f:
            f.write(b"kept")
        result = run("plot", *KNOWN_UNITS, self.days, "-o", self.path("kept.png"))
        self.assertOneLineError(result, EX_CANTCREAT, "kept.png")
        self.assertEqual(read(self.path("kept.png")), b"kept")
        result = run("plot", *KNOWN_UNITS, "--force", self.days, "-o", self.path("kept.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(read(self.path("kept.png")).startswith(b"\x89PNG"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["kept.png", "short"])

    def test_a_picture_too_large_names_the_side_over_the_limit(self):
        result = run("plot", *KNOWN_UNITS, "--width", "8000", "--dpi", "600", self.days, "-o", self.path("big.png"))
        self.assertOneLineError(result, EX_DATAERR, "48000 x ", "32767 a side")

    def test_the_account_names_what_was_passed_over_the_gaps_and_the_periods_not_worn(self):
        folder = self.path("gapped")
        os.makedirs(folder)
        make_log(os.path.join(folder, "r0001"), 30)
        make_log(os.path.join(folder, "r0002"), 30, start=1433145600 + 100)
        with open(os.path.join(folder, "readme.txt"), "w", encoding="utf-8") as f:
            f.write("notes")
        result = run("plot", *KNOWN_UNITS, folder, "-o", self.path("gapped.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("passed over as no log: readme.txt", result.stderr)
        self.assertIn("600 samples from 2015-06-01T08:00:00.000+00:00", result.stderr)
        self.assertIn("1 gap\n", result.stderr)
        days = run("plot", *KNOWN_UNITS, self.days, "--to", "2015-06-02", "-o", self.path("days.png"))
        self.assertEqual(days.returncode, 0, days.stderr)

    def test_recording_that_cannot_calibrate_itself(self):
        # A few seconds of a worn sensor hold no still periods in many
        # orientations: without units given, the plot says why it cannot.
        make_log(self.path("r0001"), 200)
        result = run("plot", self.path("r0001"), "-o", self.path("r.png"))
        self.assertOneLineError(result, EX_DATAERR, "r0001: cannot calibrate", "--calibration")
        self.assertFalse(os.path.exists(self.path("r.png")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
