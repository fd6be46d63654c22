"""Cohorts at study scale: the client's cost per task against a plain
client.map, the client's and scheduler's memory, and the cost of a
recording-day, with the read floor and dd bs=1M of the same log beside it.

    bash scripts/python.sh bench/cohort_bench.py [--recordings 10000] [--workers 8] [--days 200]

1. 10,000 tiny recordings (one log of a few minutes each, hard links of one
   generated log, so that the disk holds it once) summarised by
   cohort.summaries on a LocalCluster of 8 worker processes; beside it the
   same task function through a plain client.map and gather, and a plain
   client.map of a no-op: tasks a second and the client's cost per task.
   Then the same cohort again with outputs= (every row kept) and the rerun
   that takes them all.
2. 200 one-day recordings at 100 Hz (hard links of one generated day):
   cohort.summaries on the cluster beside `varnstead summary --jobs 8` of
   the same list, each beside the floor (1 MiB reads of the log from the page
   cache) and dd bs=1M, times 200.
"""
import argparse
import logging
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import varnstead
from varnstead import cohort

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "bench", "data", "cohort")
BUILD = os.path.join(ROOT, "build", "release")
GIVEN = dict(sample_offset=0, sample_scale=4096)


def build_tools():
    subprocess.run(["cmake", "--build", BUILD, "-j", os.environ.get("JOBS", "4"), "--target", "varnstead",
                    "make-sample-log", "make-recording"], check=True, stdout=subprocess.DEVNULL)
    return (os.path.join(BUILD, "tools", "varnstead"), os.path.join(BUILD, "examples", "make-sample-log"),
            os.path.join(BUILD, "examples", "make-recording"))


def linked_cohort(name, log_folder, count):
    """count folders, each with hard links to the logs of log_folder."""
    base = os.path.join(DATA, name)
    folders = [os.path.join(base, "s%05d" % i) for i in range(count)]
    if not os.path.isdir(folders[-1]):
        shutil.rmtree(base, ignore_errors=True)
        for folder in folders:
            os.makedirs(folder)
            for log in os.listdir(log_folder):
                os.link(os.path.join(log_folder, log), os.path.join(folder, log))
    return folders


def floor_seconds(path):
    buffer = memoryview(bytearray(1 << 20))
    began = time.perf_counter()
    with open(path, "rb", buffering=0) as log:
        while log.readinto(buffer):
            pass
    return time.perf_counter() - began


def dd_seconds(path):
    began = time.perf_counter()
    subprocess.run(["dd", f"if={path}", "of=/dev/null", "bs=1M"], check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - began


def timed(work):
    began = time.perf_counter()
    result = work()
    return time.perf_counter() - began, result


def nothing(item):
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--recordings", type=int, default=10_000, help="tiny recordings")
    parser.add_argument("--records", type=int, default=3_000, help="records of each tiny recording's log")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--days", type=int, default=200, help="one-day recordings at 100 Hz")
    args = parser.parse_args()
    tool, make_log, make_recording = build_tools()
    from distributed import Client, LocalCluster

    tiny_logs = os.path.join(DATA, "tiny-log")
    if not os.path.exists(os.path.join(tiny_logs, "r0001")):
        os.makedirs(tiny_logs, exist_ok=True)
        subprocess.run([make_log, os.path.join(tiny_logs, "r0001"), str(args.records), "0", "1433145600", "1"],
                       check=True)
    tiny = linked_cohort("tiny", tiny_logs, args.recordings)
    day_logs = os.path.join(DATA, "day-log")
    if not os.path.isdir(day_logs):
        subprocess.run([make_recording, day_logs, "activity", "--days", "1", "--rate", "100"], check=True,
                       stdout=subprocess.DEVNULL)
    days = linked_cohort("days", day_logs, args.days)
    day_files = [os.path.join(day_logs, name) for name in sorted(os.listdir(day_logs))]

    print(f"{args.recordings} tiny recordings ({args.records} records each), LocalCluster of {args.workers} "
          f"worker processes, one thread each")
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as local, Client(local) as client:
        n = len(tiny)
        noop, _ = timed(lambda: client.gather(client.map(nothing, range(n), pure=False)))
        absolute = [os.path.abspath(path) for path in tiny]
        options = dict(table="summaries", options=GIVEN, outputs=None, options_key="")
        plain, _ = timed(lambda: client.gather(client.map(cohort._recording_table, absolute, pure=False, **options)))
        ours, table = timed(lambda: cohort.summaries(tiny, client=client, **GIVEN))
        assert table["error"].isna().all(), table["error"].dropna().head()
        scheduler_mib = client.run_on_scheduler(lambda: __import__("psutil").Process().memory_info().rss) / 2**20
        kept_folder = tempfile.mkdtemp(prefix="varnstead-cohort-bench-")
        try:
            keeping, _ = timed(lambda: cohort.summaries(tiny, client=client, outputs=kept_folder, **GIVEN))
            rerun, again = timed(lambda: cohort.summaries(tiny, client=client, outputs=kept_folder, **GIVEN))
            assert again.equals(table)
        finally:
            shutil.rmtree(kept_folder)
        client_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"  plain client.map of a no-op:            {noop:7.2f} s  {n / noop:8.0f} tasks/s  "
              f"{noop / n * 1e3:.3f} ms a task")
        print(f"  plain client.map of the summary task:   {plain:7.2f} s  {n / plain:8.0f} tasks/s  "
              f"{plain / n * 1e3:.3f} ms a task")
        print(f"  cohort.summaries:                       {ours:7.2f} s  {n / ours:8.0f} tasks/s  "
              f"{ours / n * 1e3:.3f} ms a task ({ours / plain:.2f} x the plain map of the same task)")
        print(f"  cohort.summaries, rows kept (outputs=): {keeping:7.2f} s; the rerun taking them all {rerun:.2f} s")
        print(f"  memory: client peak {client_mib:.0f} MiB, scheduler after the runs {scheduler_mib:.0f} MiB")

        day_mib = sum(os.path.getsize(path) for path in day_files) / 2**20
        print(f"{len(days)} one-day recordings at 100 Hz ({day_mib:.0f} MiB in {len(day_files)} logs each, "
              f"hard links of one day's logs: read from the page cache)")
        floor_seconds_of = lambda: sum(floor_seconds(path) for path in day_files)
        floor_seconds_of()  # into the page cache
        floor = sum(floor_seconds_of() for _ in range(3)) / 3 * len(days)
        dd = sum(sum(dd_seconds(path) for path in day_files) for _ in range(3)) / 3 * len(days)
        ours, table = timed(lambda: cohort.summaries(days, client=client, **GIVEN))
        assert table["error"].isna().all(), table["error"].dropna().head()
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as listing:
        listing.write("\n".join(days) + "\n")
        listing.flush()
        command = [tool, "summary", "-q", "--jobs", str(args.workers), "--inputs", listing.name, "-o", os.devnull,
                   "-f", "--sample-offset", "0", "--sample-scale", "4096"]
        theirs, _ = timed(lambda: subprocess.run(command, check=True))
    for label, seconds in ((f"cohort.summaries, {args.workers} workers", ours),
                           (f"varnstead summary --jobs {args.workers}", theirs)):
        print(f"  {label:38s} {seconds:7.2f} s  {seconds * args.workers / len(days):.3f} core-seconds a "
              f"recording-day  (floor {floor:.2f} s, dd bs=1M {dd:.2f} s for the {len(days)} logs)")


if __name__ == "__main__":
    sys.exit(main())
