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


if __name__ == "__main__":
    main()
