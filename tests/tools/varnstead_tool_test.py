"""End-to-end tests of the varnstead tool, run through the built binary.

CTest passes the binaries in the environment: VARNSTEAD_TOOL (the tool),
VARNSTEAD_LOGGEN (make-sample-log) and VARNSTEAD_REFERENCE (a host that
converts one log through SetParameters and ConvertData). Run one test case
by naming it: python3 varnstead_tool_test.py Conversion
"""

import csv
import ctypes
import io
import json
import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from readme_examples import readme_examples

TOOL = os.environ.get("VARNSTEAD_TOOL", "varnstead")
LOGGEN = os.environ.get("VARNSTEAD_LOGGEN", "make-sample-log")
REFERENCE = os.environ.get("VARNSTEAD_REFERENCE", "reference-convert")
SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

EX_USAGE, EX_DATAERR, EX_NOINPUT, EX_CANTCREAT = 64, 65, 66, 73

RECORDING_START = 1433145600  # 2015-06-01T08:00:00Z, the header time of r0001


def run(*args, cwd=None):
    """The tool's result with its output decoded as UTF-8, line ends untouched."""
    result = subprocess.run([TOOL, *args], capture_output=True, cwd=cwd, timeout=120)
    result.stdout = result.stdout.decode("utf-8")
    result.stderr = result.stderr.decode("utf-8")
    return result


def make_log(path, records, partial=0, start=RECORDING_START, seed=1):
    subprocess.run([LOGGEN, path, str(records), str(partial), str(start), str(seed)], check=True)


def make_recording(folder, sizes=((6, 0), (6, 0), (6, 40))):
    """r0001..r000N, each starting a second after the one before."""
    os.makedirs(folder, exist_ok=True)
    logs = []
    for i, (records, partial) in enumerate(sizes):
        path = os.path.join(folder, "r%04d" % (i + 1))
        make_log(path, records, partial, RECORDING_START + i, seed=i + 1)
        logs.append(path)
    return logs


def reference(out, log, companion, mode, time_base, offset="0", scale="1", limit="0", resolution="1"):
    subprocess.run([REFERENCE, out, log, companion, mode, str(time_base), offset, scale, str(limit),
                    str(resolution)], check=True)
    with open(out, "rb") as f:
        return f.read()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def wait_for_output_being_written(process, folder, timeout=60):
    """Waits until the tool holds a file open in folder: its output, which has no name yet."""
    deadline = time.monotonic() + timeout
    fds = "/proc/%d/fd" % process.pid
    while True:
        if process.poll() is not None:
            raise AssertionError("the conversion ended before it could be interrupted")
        if time.monotonic() > deadline:
            raise AssertionError("the tool never opened its output in " + folder)
        try:
            targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
        except OSError:
            targets = []
        if any(target.startswith(folder + "/") for target in targets):
            return
        time.sleep(0.001)


class ToolTestCase(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="varnstead-tool-")
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def assertOneLineError(self, result, code, *fragments):
        self.assertEqual(result.returncode, code, result.stderr)
        first = result.stderr.splitlines()[0]
        self.assertTrue(first.startswith("varnstead: "), result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, first)


class Conversion(ToolTestCase):
    """Per-log outputs are what ConvertData gives with the right companions."""

    COMPACT = ["--sample-offset", "12.5", "--sample-scale", "4096", "--path-resolution", "1000",
               "--path-limit", "300"]

    def test_recording_folder_compact_equals_engine_with_companions(self):
        logs = make_recording(self.path("rec"))
        result = run("convert", "--compact", "--time-base", "2015-06-01T08:00:00Z", *self.COMPACT,
                     self.path("rec"), "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        companions = logs[1:] + [""]
        for log, companion in zip(logs, companions):
            name = os.path.basename(log)
            expected = reference(self.path(name + ".ref"), log, companion, "c", RECORDING_START,
                                 "12.5", "4096", "300", "1000")
            self.assertEqual(read(self.path("out", name + ".compact")), expected, name)
        self.assertIn("3 logs: 3 converted, 0 failed", result.stderr)

    def test_companions_matter_so_the_comparison_can_fail(self):
        logs = make_recording(self.path("rec"))
        with_companion = reference(self.path("a"), logs[0], logs[1], "c", RECORDING_START,
                                   "0", "1", "16777215", "1")
        without = reference(self.path("b"), logs[0], "", "c", RECORDING_START, "0", "1", "16777215", "1")
        if with_companion == without:
            self.skipTest("the engine's compact records do not use the companion yet")
        run("convert", "--compact", "--time-base", str(RECORDING_START), self.path("rec"), "-o", self.path("out"))
        self.assertEqual(read(self.path("out", "r0001.compact")), with_companion)

    def test_default_time_base_is_the_recording_start(self):
        logs = make_recording(self.path("rec"))
        result = run("convert", "--compact", self.path("rec"), "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("time base %d (2015-06-01T08:00:00Z" % RECORDING_START, result.stderr)
        expected = reference(self.path("ref"), logs[1], logs[2], "c", RECORDING_START, "0", "1", "16777215", "1")
        self.assertEqual(read(self.path("out", "r0002.compact")), expected)

    def test_time_base_forms_agree(self):
        logs = make_recording(self.path("rec"))
        outputs = []
        for i, form in enumerate(("1433116800", "2015-06-01", "2015-06-01T00:00:00Z", "2015-06-01 00:00:00")):
            out = self.path("out%d" % i)
            result = run("convert", "--compact", "--time-base", form, logs[0], "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs.append(read(out))
        self.assertEqual(outputs[0], reference(self.path("ref"), logs[0], "", "c", 1433116800,
                                               "0", "1", "16777215", "1"))
        self.assertEqual(outputs, [outputs[0]] * 4)

    def test_single_log_with_companion_and_full_level(self):
        logs = make_recording(self.path("rec"))
        out = self.path("one.compact")
        result = run("convert", "--compact", "--time-base", "1433145000", *self.COMPACT, logs[0],
                     "--companion", logs[1], "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(out), reference(self.path("ref"), logs[0], logs[1], "c", 1433145000,
                                              "12.5", "4096", "300", "1000"))
        result = run("convert", logs[2], "-o", self.path("r3.full"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(self.path("r3.full")), reference(self.path("ref3"), logs[2], "", "f", 0))
        self.assertIn("6 full records and the partial-record marker, 1077 bytes written", result.stderr)

    def test_several_logs_are_ordered_by_path_and_chained(self):
        logs = make_recording(self.path("rec"))
        result = run("convert", "--compact", "--time-base", "0", logs[2], logs[0], logs[1],
                     "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = reference(self.path("ref"), logs[0], logs[1], "c", 0, "0", "1", "16777215", "1")
        self.assertEqual(read(self.path("out", "r0001.compact")), expected)
        self.assertLess(result.stderr.index("r0001:"), result.stderr.index("r0003:"))

    def test_folder_order_is_byte_order_and_only_r_files(self):
        folder = self.path("rec")
        os.makedirs(folder)
        for name in ("r9", "r10", "r1", "R2", "data.bin"):
            make_log(os.path.join(folder, name), 2)
        os.makedirs(os.path.join(folder, "r_old"))
        result = run("convert", folder, "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r1.full", "r10.full", "r9.full"])
        order = [line.split(":")[1].strip().rsplit("/", 1)[-1] for line in result.stderr.splitlines()
                 if "bytes written" in line and "logs:" not in line]
        self.assertEqual(order, ["r1", "r10", "r9"])


class Naming(ToolTestCase):
    def test_single_log_without_output_goes_to_the_current_folder(self):
        make_log(self.path("r0001"), 2)
        os.makedirs(self.path("work"))
        result = run("convert", "--compact", "--time-base", "0", self.path("r0001"), cwd=self.path("work"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.path("work")), ["r0001.compact"])

    def test_output_into_an_existing_folder(self):
        make_log(self.path("r0001"), 2)
        os.makedirs(self.path("out"))
        self.assertEqual(run("convert", self.path("r0001"), "-o", self.path("out")).returncode, 0)
        self.assertEqual(os.listdir(self.path("out")), ["r0001.full"])

    def test_output_folder_must_not_be_the_recording(self):
        make_recording(self.path("rec"))
        result = run("convert", self.path("rec"), "-o", self.path("rec"))
        self.assertOneLineError(result, EX_USAGE, "recording folder")
        result = run("convert", ".", cwd=self.path("rec"))
        self.assertOneLineError(result, EX_USAGE, "recording folder")

    def test_output_must_not_replace_its_input(self):
        make_log(self.path("r0001"), 2)
        before = read(self.path("r0001"))
        result = run("convert", "--force", self.path("r0001"), "-o", self.path("r0001"))
        self.assertOneLineError(result, EX_USAGE, "is the input", self.path("r0001"))
        self.assertEqual(read(self.path("r0001")), before)


class Usage(ToolTestCase):
    CASES = [
        [],
        ["frobnicate"],
        ["convert"],
        ["convert", "--bogus", "x"],
        ["convert", "--full", "--compact", "x"],
        ["convert", "--sample-scale", "2", "x"],
        ["convert", "--compact", "--sample-scale", "two", "x"],
        ["convert", "--compact", "--path-limit", "4294967296", "x"],
        ["convert", "--compact", "--time-base", "yesterday", "x"],
        ["convert", "--compact", "--time-base", "2040-01-01T00:00:00Z", "x"],
        ["convert", "--compact", "--time-base", "2015-02-30T00:00:00Z", "x"],
        ["convert", "--compact", "--time-base", "2015-06-01T08:00:00+02:00", "x"],
        ["convert", "--compact", "--companion"],
        ["convert", "-o", "", "x"],
        ["identify"],
        ["identify", "a", "b"],
        ["inspect"],
        ["inspect", "--format", "xml", "x"],
        ["inspect", "--records", "5..2", "x"],
        ["inspect", "--records", "a..b", "x"],
        ["inspect", "--full", "--compact", "x"],
    ]

    def test_bad_usage_exits_64_with_a_hint(self):
        for args in self.CASES:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                lines = result.stderr.splitlines()
                self.assertTrue(lines[0].startswith("varnstead: "), result.stderr)
                self.assertIn("--help", lines[1])
                self.assertEqual(result.stdout, "")

    def test_companion_goes_with_one_log_only(self):
        make_recording(self.path("rec"))
        result = run("convert", "--compact", "--companion", "x", self.path("rec"))
        self.assertOneLineError(result, EX_USAGE, "--companion")

    def test_a_stream_is_never_named_as_compressed(self):
        make_log(self.path("r0001"), 3)
        result = run("convert", self.path("r0001"), "-o", self.path("r0001.full.gz"))
        self.assertOneLineError(result, EX_USAGE, "r0001.full.gz: convert writes streams uncompressed")
        self.assertEqual(sorted(os.listdir(self.dir)), ["r0001"])

    def test_help_of_every_command_shows_an_example_and_exit_codes(self):
        for args in (["--help"], ["convert", "--help"], ["identify", "--help"], ["inspect", "-h"],
                     ["help", "convert"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertIn("usage: varnstead", result.stdout)
                self.assertIn("Example", result.stdout)
                self.assertIn("64  bad usage", result.stdout)

    def test_help_of_every_command_points_to_pages_of_the_manual_that_exist(self):
        for command in ("convert", "identify", "inspect", "samples", "epochs", "calibrate", "counts", "sleep",
                        "days", "summary", "plot"):
            with self.subTest(command=command):
                pages = set(re.findall(r"docs/[a-z]+\.md", run(command, "--help").stdout))
                self.assertTrue(pages, command + " --help names no page of the manual")
                for page in pages:
                    self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, page)), page)

    def test_version(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^varnstead \d+\.\d+\.\d+\n$")


class MissingInput(ToolTestCase):
    def test_missing_folder_or_log(self):
        missing = self.path("nowhere")
        self.assertOneLineError(run("convert", missing), EX_NOINPUT, missing, "no such file or folder")
        self.assertOneLineError(run("identify", missing), EX_NOINPUT, missing, "no such folder")
        self.assertOneLineError(run("inspect", missing), EX_NOINPUT, missing, "no such file")

    def test_missing_log_among_several(self):
        logs = make_recording(self.path("rec"))
        missing = self.path("rec", "r0002x")
        result = run("convert", logs[0], missing, logs[2], "-o", self.path("out"))
        self.assertEqual(result.returncode, EX_NOINPUT, result.stderr)
        self.assertIn("varnstead: %s: no such file\n" % missing, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r0001.full", "r0003.full"])

    def test_not_a_regular_file(self):
        os.mkfifo(self.path("fifo"))
        self.assertOneLineError(run("convert", self.path("fifo"), "-o", self.path("x")), EX_NOINPUT,
                                "not a regular file (a FIFO)")
        self.assertOneLineError(run("inspect", self.path("fifo")), EX_NOINPUT, "not a regular file")
        self.assertFalse(os.path.exists(self.path("x")))

    def test_folder_without_logs(self):
        os.makedirs(self.path("empty"))
        make_log(self.path("empty", "R0001"), 2)
        self.assertOneLineError(run("convert", self.path("empty"), "-o", self.path("out")), EX_NOINPUT,
                                "no raw log")
        self.assertOneLineError(run("identify", self.path("empty")), EX_DATAERR,
                                "no log gives a recording start")


class UnusableLogInFolder(ToolTestCase):
    def test_others_are_converted_and_the_failure_is_named(self):
        logs = make_recording(self.path("rec"))
        with open(logs[1], "wb") as f:
            f.write(b"\0" * 300)
        result = run("convert", "--compact", "--time-base", "0", *logs, "-o", self.path("out"))
        self.assertEqual(result.returncode, EX_DATAERR, result.stderr)
        self.assertIn("varnstead: %s: size not usable: 300 bytes" % logs[1], result.stderr)
        self.assertIn("3 logs: 2 converted, 1 failed", result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r0001.compact", "r0003.compact"])
        # What is no log lends no first sample: r0001's companion is r0003.
        self.assertIn("(companion %s)" % logs[2], result.stderr)
        expected = reference(self.path("ref"), logs[0], logs[2], "c", 0, "0", "1", "16777215", "1")
        self.assertEqual(read(self.path("out", "r0001.compact")), expected)

    def test_files_of_a_folder_that_are_no_logs_are_passed_over_and_never_companions(self):
        logs = make_recording(self.path("rec"))
        write(self.path("rec", "readme.txt"), b"About this recording.\r\n" * 100)
        write(self.path("rec", "r0002a"), b"\0" * 300)
        write(self.path("rec", "r0002b"), b"x\\no field here,".ljust(700, b"\0"))
        os.makedirs(self.path("rec", "r_old"))
        result = run("convert", "--compact", "--time-base", "0", self.path("rec"), "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        passed = [line for line in result.stderr.splitlines() if "passed over" in line]
        self.assertEqual(len(passed), 1, result.stderr)
        for name, why in (("r0002a", "300 bytes"), ("r0002b", "no start-time field"), ("r_old", "not a regular"),
                          ("readme.txt", "no start-time field")):
            self.assertRegex(passed[0], r"%s \(%s" % (name, why))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r0001.compact", "r0002.compact", "r0003.compact"])
        for log, companion in zip(logs, logs[1:] + [""]):
            with self.subTest(log=log):
                expected = reference(self.path("ref"), log, companion, "c", 0, "0", "1", "16777215", "1")
                self.assertEqual(read(self.path("out", os.path.basename(log) + ".compact")), expected)
        self.assertIn("3 logs: 3 converted, 0 failed", result.stderr)

    def test_too_small_and_header_only_logs(self):
        for size in (0, 512):
            with self.subTest(size=size):
                with open(self.path("r%d" % size), "wb") as f:
                    f.write(b"\0" * size)
                result = run("convert", self.path("r%d" % size), "-o", self.path("out%d" % size))
                self.assertOneLineError(result, EX_DATAERR, "size not usable: %d bytes" % size)
                self.assertFalse(os.path.exists(self.path("out%d" % size)))

    def test_log_without_a_whole_record_converts_to_header_and_marker(self):
        make_log(self.path("r1"), 0, 88)  # the header and 88 bytes of a record
        self.assertEqual(os.path.getsize(self.path("r1")), 600)
        result = run("convert", self.path("r1"), "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.path.getsize(self.path("out")), 513)
        self.assertIn("0 full records and the partial-record marker", result.stderr)


class Interrupt(ToolTestCase):
    def interrupt_during_conversion(self, signal_number):
        log = self.path("r0001")
        make_log(log, 1)
        with open(log, "r+b") as f:  # sparse: large to convert, cheap to make
            f.truncate(1 << 30)
        out = self.path("out")
        os.makedirs(out)
        process = subprocess.Popen([TOOL, "convert", log, "-o", out], stderr=subprocess.PIPE)
        wait_for_output_being_written(process, out)
        process.send_signal(signal_number)
        process.communicate(timeout=60)
        return process.returncode, os.listdir(out)

    def test_sigint_leaves_no_partial_file(self):
        code, left = self.interrupt_during_conversion(signal.SIGINT)
        self.assertEqual(code, -signal.SIGINT)
        self.assertEqual(left, [])

    def test_sigterm_leaves_no_partial_file(self):
        code, left = self.interrupt_during_conversion(signal.SIGTERM)
        self.assertEqual(code, -signal.SIGTERM)
        self.assertEqual(left, [])

    def test_sigkill_leaves_no_file_either(self):
        code, left = self.interrupt_during_conversion(signal.SIGKILL)
        self.assertEqual(code, -signal.SIGKILL)
        self.assertEqual(left, [])

    def test_sigkill_at_any_moment_leaves_only_whole_outputs(self):
        # Logs side by side, each output flushed and named while the next
        # ones convert: wherever the kill falls (converting, waiting for the
        # flush, flushing, naming), every name left holds a whole output and
        # nothing else is left.
        make_recording(self.path("rec"), [(30000, 7)] * 10)
        command = [TOOL, "convert", "--jobs", "4", "--quiet", self.path("rec"), "-o"]
        began = time.monotonic()
        subprocess.run([*command, self.path("whole")], check=True, timeout=120)
        seconds = time.monotonic() - began
        whole = {name: read(self.path("whole", name)) for name in os.listdir(self.path("whole"))}
        self.assertEqual(len(whole), 10)
        for moment in range(12):
            out = self.path("out%d" % moment)
            os.makedirs(out)
            process = subprocess.Popen([*command, out])
            time.sleep(seconds * moment / 10)
            process.kill()
            process.wait(timeout=60)
            with self.subTest(moment=moment):
                for name in os.listdir(out):
                    self.assertEqual(read(os.path.join(out, name)), whole.get(name), name)


class WriteFailure(ToolTestCase):
    def test_failed_write_leaves_no_partial_file(self):
        make_log(self.path("r0001"), 200)
        os.makedirs(self.path("out"))

        def small_file_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        result = subprocess.run([TOOL, "convert", self.path("r0001"), "-o", self.path("out")],
                                capture_output=True, preexec_fn=small_file_limit, timeout=60)
        stderr = result.stderr.decode("utf-8")
        self.assertEqual(result.returncode, 74, stderr)
        self.assertIn("r0001.full: cannot write", stderr)
        self.assertEqual(os.listdir(self.path("out")), [])

    def fill_small_file_system(self, records, size):
        """Converts r0001 of this many records on 4 threads into a memory file
        system of size made for the tool alone (in a mount namespace of its
        own): the result, and what the file system held afterwards."""
        if shutil.which("unshare") is None or subprocess.run(
                ["unshare", "--mount", "--map-root-user", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace in which to make a small file system")
        make_log(self.path("r0001"), records)
        os.makedirs(self.path("small"), exist_ok=True)
        script = ('mount -t tmpfs -o size="$1" none "$2" || exit 99; '
                  '"$3" convert --jobs 4 "$4" -o "$2/"; code=$?; ls -A "$2"; exit $code')
        result = subprocess.run(["unshare", "--mount", "--map-root-user", "sh", "-c", script, "sh", size,
                                 self.path("small"), TOOL, self.path("r0001")], capture_output=True, timeout=120)
        if result.returncode == 99:
            self.skipTest("no memory file system can be mounted here")
        return result.returncode, result.stderr.decode("utf-8"), result.stdout.decode("utf-8").split()

    def test_a_full_file_system_under_threads_writing_one_output(self):
        # The pieces of one log written side by side until the file system
        # is full: one thread's refusal ends them all, the tool says so and
        # leaves neither a partial output nor a temporary name.
        code, stderr, left = self.fill_small_file_system(30000, "1m")  # 2.8 MB of full records
        self.assertEqual(code, 74, stderr)
        self.assertIn(self.path("small", "r0001.full") + ": cannot write: No space left on device", stderr)
        self.assertEqual(left, [])
        # The same log where it fits: the fixture fails for want of room alone.
        code, stderr, left = self.fill_small_file_system(3000, "1m")
        self.assertEqual(code, 0, stderr)
        self.assertEqual(left, ["r0001.full"])


class Overwrite(ToolTestCase):
    def test_existing_output_needs_force(self):
        make_log(self.path("r0001"), 3)
        out = self.path("r0001.full")
        with open(out, "wb") as f:
            f.write(b"keep me")
        result = run("convert", self.path("r0001"), "-o", out)
        self.assertOneLineError(result, EX_CANTCREAT, out, "--force")
        self.assertEqual(read(out), b"keep me")
        self.assertEqual(os.listdir(self.dir), ["r0001", "r0001.full"])
        result = run("convert", "-qf", self.path("r0001"), "-o", out)  # bundled --quiet --force
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertEqual(os.path.getsize(out), 512 + 3 * 94)

    def test_output_folder_that_cannot_be_written(self):
        make_log(self.path("r0001"), 3)
        os.makedirs(self.path("locked"))
        os.chmod(self.path("locked"), 0o500)
        try:
            if os.access(self.path("locked"), os.W_OK):
                self.skipTest("running with permission to write anywhere")
            result = run("convert", self.path("r0001"), "-o", self.path("locked", "x.full"))
            self.assertOneLineError(result, EX_CANTCREAT, "cannot be created")
        finally:
            os.chmod(self.path("locked"), 0o700)


class Identify(ToolTestCase):
    def test_recording_start_and_the_verbose_account(self):
        folder = self.path("rec")
        os.makedirs(folder)
        make_log(os.path.join(folder, "r0001"), 2, start=1433145600)  # 2015-06-01T08:00:00Z
        make_log(os.path.join(folder, "r0002"), 2, start=1401609600)  # 2014-06-01T08:00:00Z, not read
        with open(os.path.join(folder, "r0000"), "wb") as f:  # no start-time field
            f.write(b"no field here" + b"\0" * 700)
        os.makedirs(os.path.join(folder, "r0000_old"))
        result = run("identify", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "1433145600 2015-06-01T08:00:00Z\n")
        result = run("identify", "--verbose", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertRegex(lines[1], r"^r0000\s+yes\s+no start time")
        self.assertRegex(lines[2], r"^r0000_old\s+no\s+not a regular file")
        self.assertRegex(lines[3], r"^r0001\s+yes\s+1433145600\s+2015-06-01T08:00:00Z")
        self.assertRegex(lines[4], r"^r0002\s+no\s+1401609600\s+2014-06-01T08:00:00Z")
        self.assertIn("stopped after r0001", result.stdout)
        self.assertEqual(lines[-1], "1433145600 2015-06-01T08:00:00Z")

    def test_early_first_log_makes_the_scan_read_everything(self):
        folder = self.path("rec")
        os.makedirs(folder)
        make_log(os.path.join(folder, "r0001"), 2, start=1262304000)  # 2010-01-01T00:00:00Z
        make_log(os.path.join(folder, "r0002"), 2, start=1433145600)
        result = run("identify", "-v", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"r0002\s+yes")
        self.assertIn("read every log", result.stdout)
        self.assertTrue(result.stdout.endswith("1262304000 2010-01-01T00:00:00Z\n"))

    def test_no_start_time(self):
        folder = self.path("rec")
        os.makedirs(folder)
        with open(os.path.join(folder, "r0001"), "wb") as f:
            f.write(b"x" * 700)
        result = run("identify", folder)
        self.assertOneLineError(result, EX_DATAERR, folder, "no log gives a recording start")
        self.assertEqual(result.stdout, "")

    def test_not_a_folder(self):
        make_log(self.path("r0001"), 1)
        self.assertOneLineError(run("identify", self.path("r0001")), EX_NOINPUT, "not a folder")

    def test_folder_whose_path_holds_a_star(self):
        folder = self.path("rec*1")
        os.makedirs(folder)
        make_log(os.path.join(folder, "r0001"), 2, start=1433145600)
        make_log(os.path.join(folder, "r0002"), 2, start=1433145601)
        result = run("identify", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "1433145600 2015-06-01T08:00:00Z\n")
        result = run("identify", "--verbose", folder)
        self.assertIn("stopped after r0001", result.stdout)
        self.assertTrue(result.stdout.endswith("1433145600 2015-06-01T08:00:00Z\n"), result.stdout)
        # The compact time base is the same recording start.
        result = run("convert", "--compact", folder, "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("time base 1433145600", result.stderr)


class Inspect(ToolTestCase):
    def test_raw_log_table(self):
        make_log(self.path("r0001"), 3, partial=57)
        result = run("inspect", self.path("r0001"), "--records", "1..1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("startTimeUtc:   2015-06-01T08:00:00Z", result.stdout)
        self.assertIn("records:        3", result.stdout)
        self.assertIn("partialBytes:   57", result.stdout)
        self.assertIn("2015-06-01T08:00:00.10Z", result.stdout)
        self.assertNotIn("08:00:00.00Z", result.stdout)  # record 0 is outside the range
        self.assertEqual(sum(1 for line in result.stdout.splitlines() if line.strip().startswith("x:")), 1)

    def test_stream_kind_told_from_name_flag_or_length(self):
        make_log(self.path("r0001"), 5)
        run("convert", self.path("r0001"), "-o", self.path("a.full"))
        run("convert", "--compact", "--time-base", "0", self.path("r0001"), "-o", self.path("b.compact"))
        os.rename(self.path("b.compact"), self.path("b.bin"))
        cases = [(["a.full"], "full stream"), (["--converted", "b.bin"], "compact stream"),
                 (["--compact", "b.bin"], "compact stream"), (["b.bin"], "raw log")]
        for args, kind in cases:
            with self.subTest(args=args):
                *flags, name = args
                result = run("inspect", "--summary", "--format", "jsonl", *flags, self.path(name))
                self.assertEqual(result.returncode, 0, result.stderr)
                summary = json.loads(result.stdout)
                self.assertEqual(summary["kind"], kind)
                self.assertEqual(summary["startTime"], RECORDING_START)

    def test_length_that_fits_no_stream(self):
        with open(self.path("odd.bin"), "wb") as f:
            f.write(b"\0" * (512 + 7))
        result = run("inspect", "--converted", self.path("odd.bin"))
        self.assertOneLineError(result, EX_DATAERR, "fit neither")
        result = run("inspect", "--full", self.path("odd.bin"))
        self.assertOneLineError(result, EX_DATAERR, "is not a full stream")

    def test_full_stream_samples_match_the_raw_log(self):
        make_log(self.path("r0001"), 4)
        run("convert", self.path("r0001"), "-o", self.path("r0001.full"))
        raw = [json.loads(line) for line in run("inspect", "--format", "jsonl", self.path("r0001")).stdout.splitlines()]
        full = [json.loads(line) for line in
                run("inspect", "--format", "jsonl", self.path("r0001.full")).stdout.splitlines()]
        self.assertEqual(len(raw), 4)
        self.assertEqual(raw, full)

    def test_compact_fields_and_time_from_a_time_base(self):
        record = bytearray(41)
        record[0:4] = (-3).to_bytes(4, "little", signed=True)  # before the time base
        record[4] = 50
        record[22:24] = (-7).to_bytes(2, "little", signed=True)
        record[34] = 9
        record[35:38] = bytes([0xFF, 0xFF, 0xFF])
        with open(self.path("x.compact"), "wb") as f:
            f.write(b"\0" * 512 + bytes(record) + b"\x31")
        result = run("inspect", "--format", "jsonl", "--time-base", "2015-06-01T08:00:00Z", self.path("x.compact"))
        self.assertEqual(result.returncode, 0, result.stderr)
        fields = json.loads(result.stdout)
        self.assertEqual((fields["relativeTime"], fields["fraction"], fields["time"]),
                         (-3, 50, "2015-06-01T07:59:57.50Z"))
        self.assertEqual((fields["extremeX"], fields["peakIndex"], fields["pathMeasure"]), (-7, 9, 0xFFFFFF))
        self.assertNotIn("time", json.loads(run("inspect", "--format", "jsonl", self.path("x.compact")).stdout))
        self.assertOneLineError(run("inspect", "--raw", "--time-base", "0", self.path("x.compact")), EX_USAGE,
                                "compact")

    def test_sample_and_copied_field_decoding(self):
        header = b"x\\UNIT150601T080000Z-SITE-0001-AA,rest".ljust(512, b"\0")
        record = bytearray(160)
        record[0:14] = b"12345678010120"
        record[14] = 0xAB
        record[17:21] = bytes([1, 2, 3, 4])
        record[37:43] = bytes([0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80])
        record[157:160] = bytes([0xDE, 0xAD, 0x01])
        with open(self.path("r1"), "wb") as f:
            f.write(header + bytes(record))
        fields = json.loads(run("inspect", "--format", "jsonl", self.path("r1")).stdout)
        self.assertEqual(fields["time"], "2020-01-01T12:34:56.78Z")
        self.assertEqual(fields["fraction"], 78)
        self.assertEqual((fields["markA"], fields["valueA"], fields["tailBytes"]), ("ab", "01020304", "dead01"))
        self.assertEqual((fields["x0"], fields["y0"], fields["z0"]), (4660, -2, -32768))


def csv_unescape(text):
    """Reads back the escapes CSV cells use for control bytes and the backslash."""
    out, i = [], 0
    while i < len(text):
        if text[i] != "\\":
            out.append(text[i])
            i += 1
        elif text[i + 1] == "x":
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
        else:
            out.append({"\\": "\\", "r": "\r", "n": "\n", "t": "\t"}[text[i + 1]])
            i += 2
    return "".join(out)


class CsvMatchesJsonLines(ToolTestCase):
    def assertSameRecords(self, *args):
        csv_result = run("inspect", "--format", "csv", *args)
        jsonl_result = run("inspect", "--format", "jsonl", *args)
        self.assertEqual(csv_result.returncode, 0, csv_result.stderr)
        self.assertEqual(jsonl_result.returncode, 0, jsonl_result.stderr)
        # Every record is one line, which line-based tools can split.
        self.assertEqual(len(csv_result.stdout.splitlines()), len(jsonl_result.stdout.splitlines()) + 1)
        rows = [{key: csv_unescape(value) for key, value in row.items()}
                for row in csv.DictReader(io.StringIO(csv_result.stdout, newline=""))]
        objects = [json.loads(line) for line in jsonl_result.stdout.splitlines()]
        self.assertEqual(len(rows), len(objects))
        self.assertGreater(len(rows), 0)
        for row, obj in zip(rows, objects):
            self.assertEqual(list(row.keys()), list(obj.keys()))
            for key, value in obj.items():
                self.assertEqual(int(row[key]) if isinstance(value, int) else row[key], value, key)
        return objects

    def test_raw_full_and_compact(self):
        make_log(self.path("r0001"), 7, partial=10)
        run("convert", self.path("r0001"), "-o", self.path("r0001.full"))
        run("convert", "--compact", "--time-base", "2015-06-01T09:00:00Z", self.path("r0001"),
            "-o", self.path("r0001.compact"))
        for name in ("r0001", "r0001.full", "r0001.compact"):
            with self.subTest(name=name):
                self.assertSameRecords(self.path(name))
        self.assertSameRecords("--records", "2..4", self.path("r0001"))
        self.assertSameRecords("--summary", self.path("r0001"))

    def test_texts_that_need_quoting_and_bytes_above_ascii(self):
        header = b"head,\"er\"\r\n\xe9\\bad".ljust(512, b"\0")
        record = bytearray(160)
        record[0:14] = b'1,"\n\xe9\\345678\x00\xff'
        with open(self.path("r1"), "wb") as f:
            f.write(header + bytes(record) * 2)
        objects = self.assertSameRecords(self.path("r1"))
        self.assertEqual(objects[0]["timeText"], '1,"\n\u00e9\\345678\u0000\u00ff')
        self.assertEqual(objects[0]["time"], "")  # no representable time: empty, seconds -1
        self.assertEqual(objects[0]["seconds"], -1)
        summary = self.assertSameRecords("--summary", self.path("r1"))
        self.assertEqual(summary[0]["headerText"], 'head,"er"\r\n\u00e9\\bad')


def read_terminal(command):
    """What the tool draws on standard error when that is a terminal, and its exit code."""
    primary, secondary = pty.openpty()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=secondary)
    os.close(secondary)
    seen = b""
    while True:
        ready, _, _ = select.select([primary], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(primary, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    process.wait(timeout=30)
    os.close(primary)
    return seen, process.returncode


class Progress(ToolTestCase):
    def test_bar_follows_the_records_converted_and_the_bytes_written(self):
        logs = make_recording(self.path("rec"), sizes=((100000, 0), (100000, 0)))
        # One log after the other: side by side the logs take too short a
        # time for the bar to be seen between their blocks (Jobs has that).
        seen, code = read_terminal([TOOL, "convert", "--jobs", "1", self.path("rec"), "-o", self.path("out")])
        self.assertEqual(code, 0, seen)
        bars = re.findall(rb"\] +(\d+)%  ([^\r\x1b]*)", seen)
        percents = [int(percent) for percent, _ in bars]
        self.assertEqual(percents, sorted(percents))
        # While the first log converts, the bar moves through many steps, not
        # from 0 straight to a half.
        converting = {p for p, (_, label) in zip(percents, bars) if label == b"r0001: converting"}
        self.assertGreater(len(converting - {0}), 10, seen)
        # Each piece of records goes into its place in the output as it is
        # converted: the second log's steps take the bar to its end.
        second = {p for p, (_, label) in zip(percents, bars) if label == b"r0002: converting"}
        self.assertGreater(len(second), 10, seen)
        self.assertEqual(max(second), 100, seen)

    def test_bar_only_on_a_terminal(self):
        make_recording(self.path("rec"))
        result = run("convert", self.path("rec"), "-o", self.path("out1"))
        self.assertEqual(result.returncode, 0)
        self.assertNotIn("\r", result.stderr)
        self.assertNotIn("%", result.stderr)

        primary, secondary = pty.openpty()
        process = subprocess.Popen([TOOL, "convert", self.path("rec"), "-o", self.path("out2")],
                                   stdout=subprocess.DEVNULL, stderr=secondary)
        os.close(secondary)
        seen = b""
        while True:
            ready, _, _ = select.select([primary], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(primary, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        process.wait(timeout=30)
        os.close(primary)
        self.assertEqual(process.returncode, 0)
        self.assertIn(b"%", seen)
        self.assertIn(b"3 logs: 3 converted", seen)


class OutputsAreNoInputs(ToolTestCase):
    """Every planned output is checked against every input before anything is written."""

    def test_an_output_that_is_another_input_stops_the_run(self):
        for name in ("a", "a-x", "a.full"):
            make_log(self.path(name), 3, seed=len(name))
        before = {name: read(self.path(name)) for name in ("a", "a-x", "a.full")}
        result = run("convert", "--force", "a", "a-x", "a.full", cwd=self.dir)
        self.assertOneLineError(result, EX_USAGE, "a.full", "the output of a ", "the input a.full")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a", "a-x", "a.full"])
        self.assertEqual({name: read(self.path(name)) for name in before}, before)

    def test_the_same_file_under_another_name(self):
        logs = make_recording(self.path("rec"))
        os.makedirs(self.path("out"))
        os.link(logs[2], self.path("out", "r0001.full"))  # a hard link: same inode, another name
        os.symlink(logs[1], self.path("r0002.full"))
        before = read(logs[2])
        cases = [(["--force", self.path("rec"), "-o", self.path("out")], "r0003"),
                 (["--force", logs[0], logs[1], "-o", self.dir], "r0002"),
                 (["--force", logs[1], "-o", self.path("r0002.full")], "r0002")]
        for args, input_name in cases:
            with self.subTest(args=args):
                result = run("convert", *args)
                self.assertOneLineError(result, EX_USAGE, "is the input", input_name)
        self.assertEqual(read(logs[2]), before)

    def test_standard_output_appending_to_the_input(self):
        make_log(self.path("r0001"), 3)
        before = read(self.path("r0001"))
        with open(self.path("r0001"), "ab") as appended:
            result = subprocess.run([TOOL, "convert", self.path("r0001"), "-o", "-"], stdout=appended,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, EX_USAGE, result.stderr)
        self.assertIn(b"standard output: the output of", result.stderr)
        self.assertEqual(read(self.path("r0001")), before)


class OutputTargetKinds(ToolTestCase):
    """--force replaces a regular file only."""

    def targets(self):
        os.mkfifo(self.path("fifo"))
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(self.path("socket"))
        self.addCleanup(listener.close)
        write(self.path("other"), b"someone else's file")
        os.symlink(self.path("other"), self.path("link"))
        os.symlink(self.path("nowhere"), self.path("dangling"))
        return [("fifo", "a FIFO", os.path.stat.S_ISFIFO), ("socket", "a socket", os.path.stat.S_ISSOCK),
                ("link", "a symbolic link", os.path.stat.S_ISLNK),
                ("dangling", "a symbolic link", os.path.stat.S_ISLNK)]

    def test_a_device_fifo_socket_or_link_is_never_replaced(self):
        make_log(self.path("r0001"), 3)
        for name, kind, still in self.targets():
            for force in ([], ["--force"]):
                with self.subTest(target=name, force=force):
                    result = run("convert", *force, self.path("r0001"), "-o", self.path(name))
                    self.assertOneLineError(result, EX_CANTCREAT, self.path(name), "is " + kind,
                                            "only a regular file")
                    self.assertTrue(still(os.lstat(self.path(name)).st_mode))
        self.assertEqual(read(self.path("other")), b"someone else's file")
        self.assertFalse(os.path.exists(self.path("nowhere")))
        if os.geteuid() != 0:
            result = run("convert", "--force", self.path("r0001"), "-o", "/dev/null")
            self.assertOneLineError(result, EX_CANTCREAT, "/dev/null", "is a device")
        self.assertTrue(os.path.stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_a_folder_where_a_recording_output_goes(self):
        make_recording(self.path("rec"))
        os.makedirs(self.path("out", "r0002.full"))
        result = run("convert", "--force", self.path("rec"), "-o", self.path("out"))
        self.assertEqual(result.returncode, EX_CANTCREAT, result.stderr)
        self.assertIn("r0002.full: is a folder", result.stderr)
        self.assertTrue(os.path.isdir(self.path("out", "r0002.full")))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["r0001.full", "r0002.full", "r0003.full"])


class SwappedForFifo(ToolTestCase):
    """A log swapped for a FIFO between the check and the open never makes the tool wait."""

    RENAME_EXCHANGE = 2
    AT_FDCWD = -100

    def test_no_open_blocks(self):
        libc = ctypes.CDLL(None, use_errno=True)
        if not hasattr(libc, "renameat2"):
            self.skipTest("no renameat2 in this C library")
        make_log(self.path("r0001"), 20)
        os.mkfifo(self.path("fifo"))
        log, fifo = self.path("r0001").encode(), self.path("fifo").encode()
        if libc.renameat2(self.AT_FDCWD, log, self.AT_FDCWD, fifo, self.RENAME_EXCHANGE) != 0:
            self.skipTest("this file system cannot exchange names")
        stop = threading.Event()

        def swap():
            while not stop.is_set():
                libc.renameat2(self.AT_FDCWD, log, self.AT_FDCWD, fifo, self.RENAME_EXCHANGE)

        swapper = threading.Thread(target=swap)
        swapper.start()
        try:
            commands = [["convert", "--force", "--compact", "--time-base", "0", self.path("r0001"),
                         "-o", self.path("out")], ["inspect", "--summary", self.path("r0001")],
                        ["identify", "--verbose", self.dir]]
            for _ in range(60):
                for command in commands:
                    try:
                        result = subprocess.run([TOOL, *command], capture_output=True, timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("varnstead %s waited on the FIFO" % command[0])
                    self.assertIn(result.returncode, (0, EX_DATAERR, EX_NOINPUT, 74), result.stderr)
        finally:
            stop.set()
            swapper.join()


class LongNames(ToolTestCase):
    def test_outputs_with_the_longest_names_a_folder_takes(self):
        long_log = "r" + "x" * 249  # its output, with ".full", is 255 bytes
        os.makedirs(self.path("rec"))
        make_log(self.path("rec", long_log), 2)
        make_log(self.path("one"), 2)
        longest = "o" * 255
        for force in ([], ["--force"]):  # the second run replaces the first run's outputs
            with self.subTest(force=force):
                result = run("convert", *force, self.path("rec"), "-o", self.path("out"))
                self.assertEqual(result.returncode, 0, result.stderr)
                result = run("convert", *force, self.path("one"), "-o", self.path("out", longest))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("out"))), sorted([long_log + ".full", longest]))

    def test_inputs_whose_paths_are_too_long_say_so(self):
        too_long_name = self.path("n" * 300)
        too_long_path = self.dir + "/a" * 2100
        for path in (too_long_name, too_long_path):
            for command in (["convert"], ["identify"], ["inspect"], ["convert", "--compact"]):
                with self.subTest(command=command, length=len(path)):
                    result = run(*command, path)
                    self.assertOneLineError(result, EX_NOINPUT, "path too long")


class DefaultTimeBase(ToolTestCase):
    """Without --time-base, compact times count from the recording start of the logs converted."""

    def test_one_log_counts_from_its_own_header_start_time(self):
        os.makedirs(self.path("logs"))
        log = self.path("logs", "sample.log")
        make_log(log, 3, start=RECORDING_START + 3600)
        result = run("convert", "--compact", log, "-o", self.path("s.compact"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("time base %d (2015-06-01T09:00:00Z, the start time in the header of %s)"
                      % (RECORDING_START + 3600, log), result.stderr)
        expected = reference(self.path("ref"), log, "", "c", RECORDING_START + 3600, "0", "1", "16777215", "1")
        self.assertEqual(read(self.path("s.compact")), expected)

    def test_several_logs_count_from_the_earliest_of_their_starts(self):
        logs = make_recording(self.path("rec"))
        result = run("convert", "--compact", logs[2], logs[1], "-o", self.path("out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("time base %d" % (RECORDING_START + 1), result.stderr)
        self.assertIn("the recording start of the 2 logs", result.stderr)
        expected = reference(self.path("ref"), logs[1], logs[2], "c", RECORDING_START + 1, "0", "1", "16777215", "1")
        self.assertEqual(read(self.path("out", "r0002.compact")), expected)

    def test_a_log_without_a_start_time_is_named(self):
        write(self.path("nofield"), b"no start time".ljust(800, b"\0"))
        result = run("convert", "--compact", self.path("nofield"), "-o", self.path("x"))
        self.assertOneLineError(result, EX_DATAERR, self.path("nofield") + ": its header gives no start time",
                                "--time-base")
        self.assertFalse(os.path.exists(self.path("x")))


class SampleGenerator(ToolTestCase):
    def test_help_and_checked_numbers(self):
        result = subprocess.run([LOGGEN, "--help"], capture_output=True, cwd=self.dir, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"usage: make-sample-log", result.stdout)
        bad = [["r1", "ten"], ["r1", "-1"], ["r1", "5", "160"], ["r1", "5", "0", "99999999999"],
               ["r1", "5", "0", "1433145600", "4294967296"], ["r1", "5", "0", "1433145600", "1", "extra"],
               ["--bogus"], []]
        for args in bad:
            with self.subTest(args=args):
                result = subprocess.run([LOGGEN, *args], capture_output=True, cwd=self.dir, timeout=60)
                self.assertEqual(result.returncode, EX_USAGE, result.stderr)
                self.assertIn(b"make-sample-log", result.stderr)
        self.assertEqual(os.listdir(self.dir), [])
        make_log(self.path("r1"), 5, partial=159, start=RECORDING_START, seed=4294967295)
        self.assertEqual(os.path.getsize(self.path("r1")), 512 + 5 * 160 + 159)


class RecordRanges(ToolTestCase):
    def test_a_range_past_the_last_record_is_an_error(self):
        make_log(self.path("r0001"), 5)
        write(self.path("short"), b"\0" * 600)
        cases = [(["--records", "5..9", self.path("r0001")], EX_USAGE, "records 0..4"),
                 (["--records", "7", self.path("r0001")], EX_USAGE, "selects none"),
                 (["--records", "0", self.path("short")], EX_DATAERR, "no whole record")]
        for args, code, fragment in cases:
            with self.subTest(args=args):
                result = run("inspect", *args)
                self.assertOneLineError(result, code, fragment)
                self.assertEqual(result.stdout, "")
        result = run("inspect", "--format", "jsonl", "--records", "3..9", self.path("r0001"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([json.loads(line)["record"] for line in result.stdout.splitlines()], [3, 4])


class StandardOutputStream(ToolTestCase):
    def test_dash_streams_to_standard_output(self):
        make_log(self.path("r0001"), 4, partial=9)
        result = subprocess.run([TOOL, "convert", "--compact", "--time-base", "0", self.path("r0001"), "-o", "-"],
                                capture_output=True, cwd=self.dir, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, reference(self.path("ref"), self.path("r0001"), "", "c", 0,
                                                  "0", "1", "16777215", "1"))
        self.assertIn(b"bytes written to standard output", result.stderr)
        self.assertFalse(os.path.exists(self.path("-")))

    def test_a_terminal_or_several_logs_are_refused(self):
        logs = make_recording(self.path("rec"))
        primary, secondary = pty.openpty()
        try:
            result = subprocess.run([TOOL, "convert", logs[0], "-o", "-"], stdout=secondary,
                                    stderr=subprocess.PIPE, cwd=self.dir, timeout=60)
        finally:
            os.close(secondary)
            os.close(primary)
        self.assertEqual(result.returncode, EX_USAGE, result.stderr)
        self.assertIn(b"terminal", result.stderr)
        result = run("convert", logs[0], logs[1], "-o", "-", cwd=self.dir)
        self.assertOneLineError(result, EX_USAGE, "one log")
        self.assertEqual(os.listdir(self.dir), ["rec"])


class Readme(ToolTestCase):
    """The manual's "Using the tool" examples are what the tool prints."""

    def examples(self):
        return readme_examples(SOURCE_DIR, "Using the tool", "docs/conversion.md")

    def test_examples_are_true(self):
        shutil.copytree(os.path.join(SOURCE_DIR, "examples"), self.path("examples"))
        examples = self.examples()
        self.assertGreaterEqual(len(examples), 6)
        for command, expected in examples:
            with self.subTest(command=command):
                words = shlex.split(command)
                self.assertEqual(words[0], "varnstead")
                result = subprocess.run([TOOL, *words[1:]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        cwd=self.dir, timeout=60)
                self.assertEqual(result.stdout.decode("utf-8"), expected)


class Jobs(ToolTestCase):
    """--jobs N gives the outputs, messages and exit code of --jobs 1."""

    def convert_with_jobs(self, jobs, args, prepare=None):
        """The run's exit code, standard error and outputs, from a fresh output folder."""
        shutil.rmtree(self.path("out"), ignore_errors=True)
        os.makedirs(self.path("out"))
        if prepare:
            prepare()
        result = run("convert", "--jobs", str(jobs), *args, "-o", "out/", cwd=self.dir)
        outputs = {name: read(self.path("out", name)) for name in sorted(os.listdir(self.path("out")))}
        return result.returncode, result.stderr, outputs

    def assertJobsChangeNothing(self, args, prepare=None, jobs=(2, 3, 8, 16)):
        alone = self.convert_with_jobs(1, args, prepare)
        self.assertTrue(alone[2], alone[1])
        for count in jobs:
            with self.subTest(jobs=count):
                self.assertEqual(self.convert_with_jobs(count, args, prepare), alone)
        return alone

    def test_a_recording_of_many_logs(self):
        sizes = [(37 * i % 300 + 1, 0) for i in range(11)] + [(9000, 17)]
        make_recording(self.path("rec"), sizes)
        write(self.path("rec", "r0005b"), b"\0" * 300)  # passed over
        for level in (["--full"], ["--compact", "--sample-scale", "4096", "--path-resolution", "100"]):
            with self.subTest(level=level[0]):
                code, stderr, outputs = self.assertJobsChangeNothing([*level, "rec"])
                self.assertEqual(code, 0, stderr)
                self.assertEqual(len(outputs), 12)
                self.assertIn("12 logs: 12 converted, 0 failed", stderr)

    def test_failures_are_told_in_the_logs_order_with_the_first_ones_exit_code(self):
        logs = make_recording(self.path("rec"), [(400, 0)] * 6)
        write(logs[1], b"\0" * 300)
        os.remove(logs[3])
        names = [os.path.relpath(log, self.dir) for log in logs]
        existing = lambda: write(self.path("out", "r0005.compact"), b"kept")
        code, stderr, outputs = self.assertJobsChangeNothing(["--compact", "--time-base", "0", *names], existing)
        self.assertEqual(code, EX_DATAERR, stderr)
        lines = stderr.splitlines()
        failed = [i for i, line in enumerate(lines) if "r0002" in line or "r0004:" in line or "exists" in line]
        self.assertEqual(len(failed), 3, stderr)
        self.assertEqual(failed, sorted(failed))
        self.assertEqual(outputs["r0005.compact"], b"kept")
        self.assertIn("6 logs: 3 converted, 3 failed", stderr)

    def test_one_large_log_in_ranges(self):
        make_log(self.path("big"), 20_000, 33, seed=4)
        make_log(self.path("next"), 3, seed=5)
        for args in (["--full", "big"], ["--compact", "--sample-scale", "4096", "--path-resolution", "1000",
                                         "big", "--companion", "next"]):
            with self.subTest(args=args):
                code, stderr, outputs = self.assertJobsChangeNothing(args, jobs=(2, 3, 8, 128))
                self.assertEqual(code, 0, stderr)
        compact = reference(self.path("ref"), self.path("big"), self.path("next"), "c", RECORDING_START,
                            "0", "4096", "16777", "1000")
        self.assertEqual(outputs["big.compact"], compact)
        code, stderr, outputs = self.convert_with_jobs(1, ["--full", "big"])
        self.assertEqual(outputs["big.full"], reference(self.path("ref"), self.path("big"), "", "f", 0))
        streamed = subprocess.run([TOOL, "convert", "--jobs", "8", "big", "-o", "-"], cwd=self.dir,
                                  capture_output=True, timeout=60)
        self.assertEqual(streamed.returncode, 0, streamed.stderr)
        self.assertEqual(streamed.stdout, reference(self.path("ref"), self.path("big"), "", "f", 0))

    def test_more_threads_than_logs_go_to_their_records(self):
        make_recording(self.path("rec"), [(5000, 0), (4000, 9)])
        code, stderr, outputs = self.assertJobsChangeNothing(["--compact", "rec"], jobs=(2, 5, 8))
        self.assertEqual(code, 0, stderr)
        self.assertEqual(len(outputs), 2)

    def test_the_bar_only_moves_forward_and_names_the_log_whose_turn_it_is(self):
        make_recording(self.path("rec"), [(60000, 0)] * 6)
        seen, code = read_terminal([TOOL, "convert", "--jobs", "4", self.path("rec"), "-o", self.path("out")])
        self.assertEqual(code, 0, seen)
        bars = re.findall(rb"\] +(\d+)%  ([^\r\x1b]*)", seen)
        percents = [int(percent) for percent, _ in bars]
        self.assertEqual(percents, sorted(percents), seen)
        self.assertEqual(percents[-1], 100, seen)
        labels = [label for _, label in bars if label]
        self.assertTrue(labels, seen)
        self.assertEqual([label.split(b":")[0] for label in labels],
                         sorted(label.split(b":")[0] for label in labels), seen)

    def test_a_count_out_of_range_is_bad_usage(self):
        make_log(self.path("log"), 2)
        for jobs in ("0", "-1", "257", "many", ""):
            with self.subTest(jobs=jobs):
                self.assertOneLineError(run("convert", "--jobs", jobs, self.path("log"), "-o", self.path("out")),
                                        EX_USAGE, "--jobs")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
