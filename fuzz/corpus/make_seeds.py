#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz harnesses from the test fixtures: the
bundled sample log and the small logs of the size rule. Run from anywhere;
the seeds land beside this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def pattern_log(size):
    return bytes(i % 256 if i < 512 else ((i - 512) // 160 + 1) % 256 for i in range(size))


def convert_seed(selector, log, companion=b"", offset=0.0, scale=1.0, base=0, ceiling=-1,
                 path_scale=100.0, free_level=3):
    params = struct.pack("<BddiidiI", selector, offset, scale, base, ceiling, path_scale,
                         free_level, len(companion))
    return params + companion + log


def write(harness, name, data):
    folder = os.path.join(HERE, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    with open(os.path.join(ROOT, "examples", "sample.log"), "rb") as f:
        sample = f.read()
    full, compact, zero, free = 0, 1, 2, 3
    none, same, own, missing = 0, 4, 8, 12
    write("convert_fuzzer", "sample-full", convert_seed(full, sample))
    write("convert_fuzzer", "sample-compact-self", convert_seed(compact | same, sample,
                                                                base=1433145600))
    write("convert_fuzzer", "one-record-compact-companion",
          convert_seed(compact | own, pattern_log(672), companion=sample[:672], scale=4.0,
                       path_scale=5.0, ceiling=1000))
    write("convert_fuzzer", "partial-only-level0", convert_seed(zero, pattern_log(513)))
    write("convert_fuzzer", "two-records-partial-free", convert_seed(free | missing,
                                                                     pattern_log(837)))
    write("convert_fuzzer", "header-only", convert_seed(full, pattern_log(512)))
    plain = 16
    write("convert_fuzzer", "plain-exports-compact",
          convert_seed(compact | plain | same, sample, offset=2048.0, scale=512.0, ceiling=1000,
                       free_level=100, base=1433145600))
    write("convert_fuzzer", "plain-exports-full-wrapping-ceiling",
          convert_seed(full | plain | own, pattern_log(673), companion=sample[:700],
                       ceiling=65536, free_level=65536))
    write("convert_fuzzer", "compact-long-log-table",
          convert_seed(compact | same | 0xE0, sample, offset=-3.5, scale=0.25, ceiling=-1,
                       path_scale=10.0, base=1433145600))
    write("convert_fuzzer", "full-long-log", convert_seed(full | 0xE0, sample))
    write("convert_fuzzer", "compact-scale-zero", convert_seed(compact | missing, pattern_log(832),
                                                               scale=0.0, path_scale=-3.0))

    def utc(narrow, *fields):
        return struct.pack("<B6i", narrow, *fields)
    write("utc_time_fuzzer", "epoch", utc(0x3F, 70, 0, 1, 0, 0, 0))
    write("utc_time_fuzzer", "2014-03-25", utc(0x3F, 114, 2, 25, 10, 15, 30))
    write("utc_time_fuzzer", "carry-month-00", utc(0x3F, 114, -1, 25, 10, 15, 30))
    write("utc_time_fuzzer", "last-representable", utc(0x3F, 1100, 11, 31, 23, 59, 59))
    write("utc_time_fuzzer", "digit-extremes", utc(0x3F, -1836, 1988, 900, 869, -1936, 869))
    write("utc_time_fuzzer", "int-extremes", utc(0, 2**31 - 1, -2**31, 2**31 - 1, -2**31,
                                                 2**31 - 1, -2**31))

    header = sample[:512]
    text = header[:header.index(b"\0")] if b"\0" in header else header
    write("header_start_time_fuzzer", "sample-header", text)
    field = b"abcd140325T101530abcdefghijklmn"
    write("header_start_time_fuzzer", "field-31", b"x\\" + field + b",rest")
    write("header_start_time_fuzzer", "field-32", b"x\\" + field + b"z,rest")
    write("header_start_time_fuzzer", "year-13", b"x\\abcd130325T101530abcdefghijklmn,")
    write("header_start_time_fuzzer", "month-00-day-00", b"\\abcd140000T101530abcdefghijklmn,")
    write("header_start_time_fuzzer", "comma-first", b",\\abcd140325T101530abcdefghijklmn")
    write("header_start_time_fuzzer", "non-digits", b"\\abcd\x80\xff0325T1 1530abcdefghijklmn,")

    def entry(kind, name, header_bytes):
        return struct.pack("<BB", kind, len(name) - 1) + name + struct.pack("<H", len(header_bytes)) + header_bytes
    clock_2020 = struct.pack("<q", 1577836800)
    def log_header(field_text):
        return (b"UNIT\\" + field_text + b",more text").ljust(512, b"\0")
    h2015 = log_header(b"abcd150601T080000abcdefghijklmn")
    h2014 = log_header(b"abcd140601T080000abcdefghijklmn")
    h2010 = log_header(b"abcd100101T000000abcdefghijklmn")
    h2013 = log_header(b"abcd130601T080000abcdefghijklmn")
    write("recording_start_fuzzer", "two-logs-first-plausible",
          clock_2020 + entry(0, b"r0001", h2015) + entry(0, b"r0002", h2014))
    write("recording_start_fuzzer", "early-first-log",
          clock_2020 + entry(0, b"r0001", h2010) + entry(0, b"r0002", h2014))
    write("recording_start_fuzzer", "no-logs",
          clock_2020 + entry(0, b"R0001", h2015) + entry(0, b"data.bin", h2015) + entry(2, b"logs", b""))
    write("recording_start_fuzzer", "folder-fifo-and-year-13",
          clock_2020 + entry(2, b"r_old", b"") + entry(3, b"r_pipe", b"") + entry(0, b"r1", h2013) +
          entry(0, b"r10", header[:300]) + entry(0, b"r9", h2015))
    write("recording_start_fuzzer", "clock-past-2038",
          struct.pack("<q", 2**31 + 5) + entry(0, b"r1", h2013) + entry(0, b"r2", h2014))

    def analysis_seed(log, offset=0.0, scale=4096.0, epoch_ms=999, rate=49):
        return struct.pack("<BddIH", 0, offset, scale, epoch_ms, rate) + log
    write("analysis_fuzzer", "sample-log", analysis_seed(sample[:512 + 160 * 40]))
    write("analysis_fuzzer", "zero-scale", analysis_seed(sample[:512 + 160 * 3], scale=0.0))
    write("analysis_fuzzer", "header-and-a-byte", analysis_seed(pattern_log(513)))
    write("analysis_fuzzer", "calibration-file",
          b"\x01" + b'{"offset": [1.5, -2, 3e1], "scale": 4096, "windows": [{"start": "x", "mean": [1, 2, 3]}]}')

    def nights_seed(log, zone=0, minutes=0, night_from=720, hours=15, offset=0.0, scale=4096.0):
        return struct.pack("<BHHBdd", zone, minutes, night_from, hours, offset, scale) + log
    write("nights_fuzzer", "sample-log-utc", nights_seed(sample[:512 + 160 * 40]))
    write("nights_fuzzer", "sample-log-london-from-18", nights_seed(sample[:512 + 160 * 40], zone=2, night_from=1080))
    write("nights_fuzzer", "fixed-offset-zero-scale", nights_seed(sample[:512 + 160 * 3], zone=1, minutes=1559,
                                                                  scale=0.0))
    write("nights_fuzzer", "pattern-lord-howe", nights_seed(pattern_log(512 + 160 * 30), zone=4, hours=0))

    def builder_seed(selector, records, offset=0.0, scale=4096.0, base=1433145600, ceiling=100000,
                     path_scale=100.0, companion=b"\0" * 6):
        return struct.pack("<Bddiid", selector, offset, scale, base, ceiling, path_scale) + companion + records
    table, with_companion = 1, 2
    body = sample[512:512 + 160 * 17]
    write("compact_builder_fuzzer", "seventeen-records-table", builder_seed(table | with_companion, body))
    write("compact_builder_fuzzer", "seventeen-records-dividing-runs-of-3", builder_seed(2 << 2, body,
                                                                                       scale=3.0))
    write("compact_builder_fuzzer", "one-record", builder_seed(with_companion, body[:160]))
    # Squared lengths one apart in their last bit, with equal roots.
    write("compact_builder_fuzzer", "equal-roots", builder_seed(table, body, offset=-2.0**52, scale=1.0,
                                                                ceiling=-1, path_scale=1.0))
    write("compact_builder_fuzzer", "tiny-squares", builder_seed(0, body, scale=2.0**520, path_scale=1e300))
    write("compact_builder_fuzzer", "huge-measures", builder_seed(table, body, scale=0.25,
                                                                  path_scale=1e12, ceiling=-1))


if __name__ == "__main__":
    main()
