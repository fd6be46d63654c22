"""A cohort on a real cluster, a `dask scheduler` and `dask worker`
processes on 127.0.0.1 that the tests start and stop, meeting what a study
meets: a task that raises, a worker killed under a task, a scheduler lost.
Each gives its recordings rows with the failure's type; the rows finished
before stay, and the call returns."""
import os
import signal
import subprocess
import sys
import time

import pytest

from varnstead import cohort
from conftest import built

distributed = pytest.importorskip("distributed")

GIVEN = dict(sample_offset=0, sample_scale=4096)

# Loaded into a worker before it takes tasks: recordings of these names meet
# the faults, the others are read as ever.
FAULTS = '''
import os, signal, time
from varnstead import _activity

# A worker may load this more than once: the reading itself is kept once.
_read = _activity.__dict__.setdefault("_fault_free", _activity.recording_rows)

def _faulty(path, **options):
    name = os.path.basename(path)
    if name == "raises":
        raise ZeroDivisionError("a fault outside the recording")
    if name in ("kills-its-worker", "loses-the-scheduler"):
        time.sleep(1)  # the rows finished before reach the client
        target = os.getpid() if name == "kills-its-worker" else int(os.environ["SCHEDULER_PID"])
        os.kill(target, signal.SIGKILL)
        time.sleep(60)
    return _read(path, **options)

_activity.recording_rows = _faulty
'''


def make_activity(folder):
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "activity", "--rate", "10", "--days", "1"],
                   check=True, capture_output=True)
    return str(folder)


class Cluster:
    """A scheduler that gives up on a task at the first worker that dies
    under it, and workers started one by one."""

    def __init__(self, tmp_path):
        self.tmp_path = tmp_path
        self.file = tmp_path / "scheduler.json"
        env = dict(os.environ, DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="0")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(self.file)],
            env=env, cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=open(tmp_path / "scheduler.log", "wb"))
        self.workers = []
        (tmp_path / "faults.py").write_text(FAULTS)

    def start_worker(self):
        env = dict(os.environ, SCHEDULER_PID=str(self.scheduler.pid))
        self.workers.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(self.file), "--nthreads",
             "1", "--no-nanny", "--no-dashboard", "--host", "127.0.0.1", "--preload", str(self.tmp_path / "faults.py"),
             "--local-directory", str(self.tmp_path / "worker")],
            env=env, cwd=self.tmp_path, stdout=subprocess.DEVNULL,
            stderr=open(self.tmp_path / f"worker{len(self.workers)}.log", "wb")))

    def client(self):
        deadline = time.monotonic() + 60
        while not self.file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        return distributed.Client(scheduler_file=str(self.file), timeout=30)

    def stop(self):
        for process in [*self.workers, self.scheduler]:
            process.kill()
            process.wait()


@pytest.fixture
def cluster(tmp_path):
    started = Cluster(tmp_path)
    yield started
    started.stop()


@pytest.fixture(scope="module")
def study(tmp_path_factory):
    base = tmp_path_factory.mktemp("study")
    return {name: make_activity(base / name) for name in
            ("first", "second", "raises", "kills-its-worker", "loses-the-scheduler")}


@pytest.mark.parametrize("fault,error", [
    ("raises", "ZeroDivisionError: a fault outside the recording"),
    ("kills-its-worker", "KilledWorker: "),
])
def test_a_task_that_fails_gives_its_row_and_the_others_stay(cluster, study, fault, error):
    cluster.start_worker()
    with cluster.client() as client:
        client.wait_for_workers(1, timeout=60)
        started = time.monotonic()
        table = cohort.summaries([study["first"], study[fault], study["second"]], client=client, worker_wait=5,
                                 startup_wait=5, **GIVEN)
        assert time.monotonic() - started < 60
    assert list(table["recording"]) == ["first", fault, "second"]
    assert list(table["path"]) == [study["first"], study[fault], study["second"]]
    assert table["error"][1].startswith(error), table["error"][1]
    assert table["error"][0] is None and table["valid_days"][0] == 1
    if fault == "raises":
        assert table["error"][2] is None
    else:  # queued on the worker that died too, or left with no worker to run it
        assert table["error"][2].startswith(("KilledWorker: ", "NoWorkerLeft: ")), table["error"][2]


def test_a_scheduler_lost_keeps_the_rows_finished_and_fails_the_rest(cluster, study):
    cluster.start_worker()
    with cluster.client() as client:
        client.wait_for_workers(1, timeout=60)
        started = time.monotonic()
        table = cohort.days([study["first"], study["loses-the-scheduler"], study["second"]], client=client,
                            worker_wait=5, startup_wait=5, **GIVEN)
        assert time.monotonic() - started < 120
    assert list(table["recording"]) == ["first", "loses-the-scheduler", "second"]
    assert table["error"][0] is None
    for error in table["error"][1:]:
        assert error and error.split(":")[0].isidentifier(), error  # the exception's type leads


def test_a_cluster_whose_workers_come_late_waits_for_them(cluster, study):
    with cluster.client() as client:
        # Queued in a batch system: the first worker joins after worker_wait, within startup_wait.
        later = time.monotonic() + 4
        import threading

        def start_later():
            time.sleep(max(0.0, later - time.monotonic()))
            cluster.start_worker()

        threading.Thread(target=start_later, daemon=True).start()
        table = cohort.summaries([study["first"]], client=client, worker_wait=1, startup_wait=120, **GIVEN)
    assert table["error"][0] is None, table["error"][0]


def test_a_cluster_that_never_has_a_worker_fails_after_the_startup_wait(cluster, study):
    with cluster.client() as client:
        started = time.monotonic()
        table = cohort.summaries([study["first"], study["second"]], client=client, worker_wait=1, startup_wait=3,
                                 **GIVEN)
        waited = time.monotonic() - started
    assert 3 <= waited < 30
    assert all(error.startswith("NoWorkerLeft: ") and "first" in error for error in table["error"]), table["error"]
