"""Speed of the Python package: varnstead.samples() in rows per second, a
cohort of recordings converted on 1 and 4 Dask workers, and conversions on
threads against one thread. Each figure stands beside its floor, reading the
same files from the page cache with 1 MiB reads into a buffer thrown away,
measured in the same run (and checked against dd bs=1M).

    bash scripts/python.sh bench/python_bench.py [--runs 5] [--records 1000000]

Logs are generated once into bench/data/python/ with make-sample-log.
"""
import argparse
import logging
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import varnstead
from varnstead import cohort

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "bench", "data", "python")
LOGGEN = os.path.join(ROOT, "build", "release", "examples", "make-sample-log")
START = 1433145600


def make_log(path, records, start=START, seed=1):
    if not os.path.exists(path) or os.path.getsize(path) != 512 + 160 * records:
        subprocess.run([LOGGEN, path, str(records), "0", str(start), str(seed)], check=True)
    return path


def floor_seconds(paths):
    """Reading every file once with 1 MiB reads into one buffer."""
    buffer = bytearray(1 << 20)
    view = memoryview(buffer)
    began = time.perf_counter()
    for path in paths:
        with open(path, "rb", buffering=0) as log:
            while log.readinto(view):
                pass
    return time.perf_counter() - began


def dd_seconds(paths):
    began = time.perf_counter()
    for path in paths:
        subprocess.run(["dd", f"if={path}", "of=/dev/null", "bs=1M"], check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - began


def timed(work):
    began = time.perf_counter()
    work()
    return time.perf_counter() - began


def measure(name, work, paths, runs):
    """Median seconds of work and of the floor, interleaved run by run."""
    works, floors, dds = [], [], []
    for _ in range(runs):
        floors.append(floor_seconds(paths))
        dds.append(dd_seconds(paths))
        works.append(timed(work))
    return {"name": name, "seconds": statistics.median(works), "floor": statistics.median(floors),
            "dd": statistics.median(dds), "ratios": statistics.median(w / f for w, f in zip(works, floors))}


def report(row, rows=None):
    line = (f"| {row['name']} | {row['seconds'] * 1000:.1f} | {row['floor'] * 1000:.1f} | {row['dd'] * 1000:.1f} | "
            f"{row['ratios']:.2f} |")
    if rows is not None:
        line += f" {rows / row['seconds'] / 1e6:.1f}M |"
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--records", type=int, default=1_000_000, help="records of the samples() log")
    parser.add_argument("--recordings", type=int, default=16, help="recordings of the cohort")
    parser.add_argument("--cohort-records", type=int, default=200_000, help="records per cohort log")
    arguments = parser.parse_args()
    os.makedirs(DATA, exist_ok=True)

    log = make_log(os.path.join(DATA, f"samples-{arguments.records}.log"), arguments.records)
    rows = arguments.records * 10
    print(f"samples(): {log}, {os.path.getsize(log) / 2**20:.0f} MiB, {rows} rows")
    print("| measurement | median ms | floor ms | dd bs=1M ms | x floor | rows/s |")
    print("|---|--:|--:|--:|--:|--:|")
    for units, call in [("counts", lambda: varnstead.samples(log)),
                        ("g", lambda: varnstead.samples(log, "g", sample_offset=0, sample_scale=4096))]:
        call()  # the page cache holds the log from here on
        report(measure(f"samples(), {units}", call, [log], arguments.runs), rows)

    folders = []
    for index in range(arguments.recordings):
        folder = os.path.join(DATA, "cohort", f"subject{index:03d}")
        os.makedirs(folder, exist_ok=True)
        for part in range(2):
            make_log(os.path.join(folder, f"r{part + 1:04d}"), arguments.cohort_records // 2,
                     START + 3600 * index + part, seed=index * 2 + part + 1)
        folders.append(folder)
    logs = [os.path.join(folder, name) for folder in folders for name in sorted(os.listdir(folder))]
    total = sum(map(os.path.getsize, logs))
    print(f"\ncohort: {len(folders)} recordings of 2 logs, {total / 2**20:.0f} MiB, compact")
    print("| measurement | median ms | floor ms | dd bs=1M ms | x floor |")
    print("|---|--:|--:|--:|--:|")
    from distributed import Client, LocalCluster

    out = tempfile.mkdtemp(prefix="varnstead-cohort-")
    try:
        for workers in (1, 4):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                              silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
                def run():
                    results = cohort.convert_recordings(folders, out, client=client, level="compact", force=True)
                    assert all(result.ok for result in results)

                run()  # workers import the package once
                report(measure(f"convert_recordings, LocalCluster of {workers} worker processes", run, logs,
                               arguments.runs))

        def convert_all(threads):
            with ThreadPoolExecutor(max_workers=threads) as pool:
                list(pool.map(lambda path: varnstead.convert(path, "compact", time_base=START), logs))

        for threads in (1, 4, 8):
            report(measure(f"convert() of the {len(logs)} logs on {threads} thread(s)",
                           lambda: convert_all(threads), logs, arguments.runs))
    finally:
        shutil.rmtree(out)


if __name__ == "__main__":
    sys.exit(main())
