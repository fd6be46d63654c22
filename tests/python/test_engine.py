"""varnstead.convert, recording_start and read_header against the plain
exports of the shared library, on generated logs, and their errors."""
import os
import re
import warnings
from concurrent.futures import ThreadPoolExecutor

import pytest

import varnstead
from conftest import RECORDING_START, make_log, make_recording

# (offset, scale, path limit, path resolution): the tool's defaults, a host's
# usual numbers, a zero scale, and ceilings that wrap in 32 bits.
NUMBERS = [
    (0.0, 1.0, 16777215, 1),
    (2048.0, 512.0, 1000, 100),
    (-3.5, 0.0, 7, 3),
    (0.0, 4096.0, 65536, 65536),
    (1.0, 256.0, 100000, 100000),
    (0.0, 1.0, -1, 1),
]

# (records, partial bytes): a header and one byte, one record, one record and
# a partial one, and a log of several read blocks' worth of records.
SHAPES = [(0, 1), (1, 0), (1, 1), (2, 0), (7, 159), (7000, 57)]


@pytest.fixture(scope="module")
def recording(tmp_path_factory):
    folder = tmp_path_factory.mktemp("recording")
    logs = [make_log(folder / f"r{i:04d}", records, partial, RECORDING_START + 60 * i, seed=i + 3)
            for i, (records, partial) in enumerate(SHAPES)]
    return str(folder), logs


@pytest.mark.parametrize("level,mode", [("full", b"f"), ("compact", b"c")])
@pytest.mark.parametrize("numbers", NUMBERS, ids=lambda n: "/".join(map(str, n)))
def test_convert_gives_the_bytes_of_the_plain_exports(recording, plain_exports, level, mode, numbers):
    folder, logs = recording
    offset, scale, limit, resolution = numbers
    for log, companion in zip(logs, logs[1:] + [""]):
        expected = plain_exports.convert(log, companion, mode, 1433116800, offset, scale, limit, resolution)
        got = varnstead.convert(log, level, companion=companion or None, time_base=1433116800,
                                sample_offset=offset, sample_scale=scale, path_limit=limit,
                                path_resolution=resolution)
        assert got == expected, (log, level, numbers)


def test_time_base_none_counts_from_the_start_time_in_the_header(recording, plain_exports):
    folder, logs = recording
    for i, log in enumerate(logs):
        start = RECORDING_START + 60 * i
        assert varnstead.read_header(log)["start_time"] == start
        expected = plain_exports.convert(log, "", b"c", start, 0.0, 1.0, 16777215, 1)
        assert varnstead.convert(log, "compact") == expected


def test_an_unusable_companion_is_left_out_as_convert_data_leaves_it_out(recording, tmp_path, plain_exports):
    folder, logs = recording
    log = logs[3]
    alone = varnstead.convert(log, "compact", time_base=0)
    short = tmp_path / "r-short"
    short.write_bytes(b"\0" * 600)  # a usable size without a whole record
    for companion, why in [(tmp_path / "missing", "no such file"), (tmp_path, "not a regular file (a directory)"),
                           (short, "no whole record")]:
        with pytest.warns(UserWarning, match=re.escape(f"companion {companion}: {why}")):
            assert varnstead.convert(log, "compact", time_base=0, companion=companion) == \
                plain_exports.convert(log, str(companion), b"c", 0, 0.0, 1.0, 16777215, 1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a usable companion, and a full stream that takes none, say nothing
        assert varnstead.convert(log, "compact", time_base=0, companion=logs[4]) != alone
        varnstead.convert(log, "full", companion=tmp_path / "missing")


def test_paths_may_be_path_objects_or_bytes(recording):
    folder, logs = recording
    expected = varnstead.convert(logs[2])
    from pathlib import Path
    assert varnstead.convert(Path(logs[2])) == expected
    assert varnstead.convert(os.fsencode(logs[2])) == expected


def _fifo(tmp_path):
    path = tmp_path / "r-fifo"
    os.mkfifo(path)
    return path


# (how to make the input, the exception, what its message names)
UNUSABLE_LOGS = [
    ("missing", lambda tmp: tmp / "r-missing", FileNotFoundError, "No such file"),
    ("folder", lambda tmp: tmp, IsADirectoryError, "Is a directory"),
    ("empty", lambda tmp: _write(tmp / "r-empty", 0), ValueError, "size not usable: 0 bytes"),
    ("header only", lambda tmp: _write(tmp / "r-512", 512), ValueError, "size not usable: 512 bytes"),
    ("fifo", _fifo, ValueError, "not a regular file (a FIFO)"),
    ("device", lambda tmp: "/dev/zero", ValueError, "not a regular file (a device)"),
]


def _write(path, size):
    path.write_bytes(b"\0" * size)
    return path


@pytest.mark.parametrize("make,exception,message", [case[1:] for case in UNUSABLE_LOGS],
                         ids=[case[0] for case in UNUSABLE_LOGS])
@pytest.mark.parametrize("call", ["convert full", "convert compact", "read_header"])
def test_unusable_logs_raise_with_their_cause(tmp_path, make, exception, message, call):
    path = make(tmp_path)
    with pytest.raises(exception) as raised:
        if call == "read_header":
            varnstead.read_header(path)
        else:
            varnstead.convert(path, call.split()[1], time_base=0)
    assert message in str(raised.value)
    assert str(path) in str(raised.value)
    if isinstance(raised.value, OSError):
        assert raised.value.filename == str(path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_log_raises_permission_error(tmp_path):
    log = make_log(tmp_path / "r0001", 3)
    os.chmod(log, 0)
    with pytest.raises(PermissionError):
        varnstead.convert(log)


@pytest.mark.parametrize("arguments,message", [
    (dict(level="Compact"), 'level must be "full" or "compact"'),
    (dict(level="compact", time_base=2**31), "time_base 2147483648 does not fit"),
    (dict(level="compact", time_base=0, path_limit=-2**31 - 1), "path_limit -2147483649 does not fit"),
    (dict(level="compact", time_base=0, path_resolution=2**40), "path_resolution 1099511627776 does not fit"),
])
def test_unusable_arguments_raise_value_error(recording, arguments, message):
    folder, logs = recording
    level = arguments.pop("level")
    with pytest.raises(ValueError, match=message):
        varnstead.convert(logs[1], level, **arguments)


def test_compact_without_a_start_time_asks_for_a_time_base(tmp_path):
    log = tmp_path / "r0001"
    log.write_bytes(b"no start time here".ljust(512, b"\0") + b"\1" * 320)
    assert len(varnstead.convert(log)) == 512 + 2 * 94  # full records need no time base
    with pytest.raises(ValueError, match="its header gives no start time"):
        varnstead.convert(log, "compact")
    assert len(varnstead.convert(log, "compact", time_base=0)) == 512 + 2 * 41


def test_recording_start_is_the_plain_exports_answer(tmp_path, plain_exports):
    # r0001 starts before the plausible floor, so the scan reads on and the
    # earliest of all counts.
    early = tmp_path / "early"
    make_recording(early, start=RECORDING_START)
    make_log(early / "r0000", 2, start=1262304000)  # 2010-01-01T00:00:00Z
    late_first = tmp_path / "late"
    make_recording(late_first, start=RECORDING_START + 86400)
    make_log(late_first / "r9999", 2, start=RECORDING_START)  # after a plausible first log: not read
    for folder, expected in [(early, 1262304000), (late_first, RECORDING_START + 86400)]:
        assert varnstead.recording_start(folder) == expected == plain_exports.recording_start(str(folder))


@pytest.mark.parametrize("make,exception", [
    (lambda tmp: tmp / "missing", FileNotFoundError),
    (lambda tmp: make_log(tmp / "r0001", 1), NotADirectoryError),
    (lambda tmp: tmp, ValueError),  # a folder without logs
])
def test_recording_start_errors(tmp_path, make, exception):
    with pytest.raises(exception):
        varnstead.recording_start(make(tmp_path))


def test_read_header(recording):
    folder, logs = recording
    for log, (records, partial) in zip(logs, SHAPES):
        header = varnstead.read_header(log)
        with open(log, "rb") as raw:
            assert header["header"] == raw.read(512)
        assert header["text"] == header["header"].split(b"\0")[0].decode("latin-1")
        assert (header["size"], header["records"], header["partial_bytes"]) == \
            (512 + 160 * records + partial, records, partial)
    starts = [varnstead.read_header(log)["start_time"] for log in logs]
    assert starts == [RECORDING_START + 60 * i for i in range(len(logs))]


def test_read_header_without_a_start_time(tmp_path):
    log = tmp_path / "r0001"
    log.write_bytes(b"no start time here".ljust(512, b"\0") + b"\1" * 160)
    header = varnstead.read_header(log)
    assert header["start_time"] is None and header["start_time_field"] is None and header["records"] == 1
    assert header["no_start_time"]  # the reason, for a person


def test_threaded_conversions_equal_serial_ones(recording):
    folder, logs = recording
    jobs = [(log, level, numbers) for log in logs for level in ("full", "compact") for numbers in NUMBERS]

    def run(job):
        log, level, (offset, scale, limit, resolution) = job
        return varnstead.convert(log, level, time_base=RECORDING_START, sample_offset=offset,
                                 sample_scale=scale, path_limit=limit, path_resolution=resolution)

    serial = [run(job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            assert list(pool.map(run, jobs)) == serial

