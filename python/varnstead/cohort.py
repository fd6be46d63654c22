"""Many recordings at once: one task per recording folder.

With a ``distributed.Client`` the tasks run on its workers (``client.map``,
results gathered as they complete); with ``client=None`` they run on local
threads, which convert side by side because the library releases the GIL. A
recording that fails is reported in the result, never raised from the middle
of a run.

On a cluster of several machines, every worker must reach the recording
folders and the output folder under the same paths (a shared file system);
the paths are made absolute before they are sent. Outputs are written by
the library's own writer, whole or not at all, so a worker killed in the
middle leaves nothing, and a task that Dask runs again finds the outputs its
first run finished as they should be.
"""
from __future__ import annotations

import datetime
import hashlib
import json
import numbers
import os
import time
import uuid
import warnings
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, as_completed
from concurrent.futures import wait as wait_futures
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Literal, Optional, Sequence, Union

from . import _activity, _counts, _engine, _frames, _nights

_Path = Union[str, bytes, os.PathLike]

# How often a run on a cluster looks whether any worker is left.
_POLL_SECONDS = 0.5

__all__ = ["NoWorkerLeft", "RecordingConversion", "convert_recordings", "epochs", "read_epochs", "counts", "summaries",
           "days", "nights"]


@dataclass
class RecordingConversion:
    """What became of one recording in :func:`convert_recordings`.

    Attributes
    ----------
    folder : str
        The recording folder as given.
    name : str
        The folder's name, which is also the name of its output folder.
    outputs : list of str
        The output files written, in the order of the logs.
    bytes_written : int
        The bytes this run wrote: an output found already holding exactly
        its bytes (a run before finished it) counts as done, not written.
    errors : list of str
        One line per failure: a log that could not be converted or written,
        or the cause that stopped the whole recording. Empty when all went
        well.
    passed_over : str
        The entries of the folder that are no log (a readme, a file cut
        short, ``r0001.compact``), named in one line with the reason, as the
        tool reports them; "" for none. They are no failure.
    overlaps : str
        The logs whose times overlap (a copy such as ``r0004.bak``), named in
        one line, as the tool warns of them; "" for none. Both are
        converted, as the tool does, but reading the folder in time refuses
        them.
    """

    folder: str
    name: str
    outputs: list[str] = field(default_factory=list)
    bytes_written: int = 0
    errors: list[str] = field(default_factory=list)
    passed_over: str = ""
    overlaps: str = ""

    @property
    def ok(self) -> bool:
        """True when every log of the recording was converted."""
        return not self.errors


def _absolute(path: _Path) -> str:
    """The path as text (os.fsdecode: names that are not UTF-8 keep their
    bytes), absolute, so that a worker started elsewhere finds it."""
    return os.path.abspath(os.fsdecode(path))


def _output_folder_name(folder: str) -> str:
    """The folder's own name ("." and ".." worked out), which its outputs'
    folder takes; the root, named "/", gives no folder's name."""
    name = _engine._recording_name(folder)
    if name == "/":
        raise ValueError(f"{folder}: the root folder has no name for its outputs' folder")
    return name


def _failure(error: BaseException) -> str:
    return f"{type(error).__name__}: {error}"


def convert_recording(
    folder: _Path,
    out_dir: _Path,
    *,
    level: Literal["full", "compact"] = "full",
    time_base: Optional[int] = None,
    sample_offset: float = 0.0,
    sample_scale: float = 1.0,
    path_limit: Optional[int] = None,
    path_resolution: int = 1,
    force: bool = False,
) -> RecordingConversion:
    """Convert one recording folder into ``out_dir/<folder name>/``.

    The task that :func:`convert_recordings` runs for each recording; the
    parameters are the same. Never raises: failures are in the result.
    """
    folder = os.fsdecode(folder)
    result = RecordingConversion(folder=folder, name=_engine._recording_name(folder))
    try:
        target = os.path.join(os.fsdecode(out_dir), _output_folder_name(folder))
        conversions, result.passed_over, result.overlaps = _engine.recording_conversions(folder, level)
        os.makedirs(target, exist_ok=True)
        if os.path.samefile(target, folder):
            raise ValueError(f"{target}: the output folder is the recording folder")
        if level == "compact" and time_base is None:
            time_base = _engine.recording_start(folder)
        if path_limit is None:
            path_limit = _engine._default_path_limit(path_resolution)
    except Exception as error:  # the recording as a whole cannot be converted
        result.errors.append(_failure(error))
        return result
    for log, companion, output_name in conversions:
        output = os.path.join(target, output_name)
        try:
            data = _engine.convert(
                log, level, companion=companion or None, time_base=time_base,
                sample_offset=sample_offset, sample_scale=sample_scale,
                path_limit=path_limit, path_resolution=path_resolution)
            written = _engine._write_output(output, data, force=force)
        except Exception as error:
            result.errors.append(f"{log}: {_failure(error)}")
            continue
        result.outputs.append(output)
        # An output a run before finished, found with the right bytes, was not written now.
        result.bytes_written += len(data) if written else 0
    return result


def _importing_task(name: str) -> Callable[..., Any]:
    """The function name of this module as a task that imports the package
    when it runs. Sent by value, it reaches every worker whole, so a worker
    that cannot import the package fails the task with the reason (a task
    sent by reference would fail to be read there, and the worker would
    leave the run waiting)."""
    def task(item: Any, **arguments: Any) -> Any:
        import importlib

        return getattr(importlib.import_module("varnstead.cohort"), name)(item, **arguments)

    task.__name__ = name
    return task


class NoWorkerLeft(RuntimeError):
    """The cluster had no worker for longer than the run waits for one."""


# Tasks handed to the scheduler at a time: enough to keep a large cluster
# busy, few enough that the client and scheduler never hold a whole study.
_IN_FLIGHT = 4096
# How long the client sleeps when nothing has finished, at most.
_IDLE_SECONDS = 0.05

_Outcome = Callable[[int, Any, Optional[BaseException]], None]


class _WorkerWatch:
    """Whether the cluster has had no worker for too long: worker_wait from
    the moment the last one left, or startup_wait for a cluster that has not
    had one during the run (workers still queued in a batch system). Asks the
    scheduler at most every _POLL_SECONDS, and only while nothing finishes."""

    def __init__(self, client: Any, worker_wait: float, startup_wait: float) -> None:
        self._client, self._worker_wait, self._startup_wait = client, worker_wait, startup_wait
        self._seen = False
        self._alone_since: Optional[float] = None
        self._next_look = 0.0

    def worked(self) -> None:
        self._seen, self._alone_since = True, None

    def failure(self) -> Optional[NoWorkerLeft]:
        now = time.monotonic()
        if now < self._next_look:
            return None
        self._next_look = now + _POLL_SECONDS
        if self._client.scheduler_info().get("workers"):
            self.worked()
            return None
        self._alone_since = self._alone_since if self._alone_since is not None else now
        wait = self._worker_wait if self._seen else self._startup_wait
        if now - self._alone_since < wait:
            return None
        if self._seen:
            return NoWorkerLeft(f"the cluster had no worker to run it for {wait:g} s")
        return NoWorkerLeft(f"the cluster had no worker at all in the {wait:g} s the run waits for the first")


def _result_of(future: Any) -> tuple[Any, Optional[BaseException]]:
    try:
        return future.result(), None
    except Exception as error:  # the task raised, its workers kept dying (KilledWorker), or it was cancelled
        return None, error


def _results_of(client: Any, futures: list) -> list[tuple[Any, Optional[BaseException]]]:
    """The results of finished futures fetched together, a round trip for
    the lot rather than one each; any failure among them is taken one by one."""
    if all(future.status == "finished" for future in futures):
        try:
            return [(result, None) for result in client.gather(futures)]
        except Exception:  # one of them was lost meanwhile: each tells its own
            pass
    return [_result_of(future) for future in futures]


def _run_on_cluster(client: Any, name: str, items: Sequence[Any], worker_wait: float, startup_wait: float,
                    outcome: _Outcome, **arguments: Any) -> None:
    """Each item's outcome as it finishes. Tasks go to the scheduler in
    batches, no more than _IN_FLIGHT at once, named in linear time; a
    cluster that fails as a whole (its scheduler lost) ends the run with
    that failure for every item not yet finished."""
    from distributed import as_completed

    task = _importing_task(name)
    run = uuid.uuid4().hex
    finished = as_completed()
    index_of: dict[str, int] = {}
    submitted = 0
    watch = _WorkerWatch(client, worker_wait, startup_wait)

    def submit(count: int) -> None:
        nonlocal submitted
        batch = range(submitted, min(len(items), submitted + count))
        if not batch:
            return
        futures = client.map(task, [items[index] for index in batch], key=[f"{name}-{run}-{index}" for index in batch],
                             pure=False, **arguments)
        for index, future in zip(batch, futures):
            index_of[future.key] = index
        finished.update(futures)
        submitted = batch.stop

    try:
        submit(_IN_FLIGHT)
        while index_of:
            done = finished.next_batch(block=False) if finished.has_ready() else []
            if not done:
                failure = watch.failure()
                if failure is not None:
                    for future in list(finished.futures):
                        future.cancel()
                    raise failure
                time.sleep(_IDLE_SECONDS)
                continue
            watch.worked()
            for future, (result, error) in zip(done, _results_of(client, done)):
                outcome(index_of.pop(future.key), result, error)
                future.release()
            submit(_IN_FLIGHT - len(index_of))
    except Exception as error:  # no worker left, or the cluster itself lost (the scheduler gone)
        for index in sorted(index_of.values()):
            outcome(index, None, error)
        for index in range(submitted, len(items)):
            outcome(index, None, error)


def _local_jobs(jobs: Optional[int], threads: Optional[int]) -> Optional[int]:
    """The recordings run side by side on local threads; ``threads``, the
    former name, taken with a DeprecationWarning."""
    if threads is not None:
        warnings.warn("threads= is now jobs=; the former name goes in a later version", DeprecationWarning,
                      stacklevel=3)
        if jobs is None:
            jobs = threads
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral) or jobs < 1):
        raise ValueError(f"jobs: a number of threads from 1, not {jobs!r}")
    return None if jobs is None else int(jobs)


def _run_on_threads(name: str, items: Sequence[Any], jobs: Optional[int], outcome: _Outcome,
                    **arguments: Any) -> None:
    function = globals()[name]
    workers = jobs or os.cpu_count() or 1
    with ThreadPoolExecutor(max_workers=workers) as pool:
        running: dict[Any, int] = {}
        for index, item in enumerate(items):
            running[pool.submit(function, item, **arguments)] = index
            if len(running) < 4 * workers:
                continue
            done, _ = wait_futures(running, return_when=FIRST_COMPLETED)
            for future in done:
                outcome(running.pop(future), *_result_of(future))
        for future in as_completed(running):
            outcome(running[future], *_result_of(future))


def _run_tasks(name: str, items: Sequence[Any], client: Any, jobs: Optional[int], worker_wait: float,
               startup_wait: float = 600.0, **arguments: Any) -> list[tuple[Any, Any, Optional[BaseException]]]:
    """(item, result, error) for each item, in the order of items: the
    function name of this module run on each."""
    outcomes: list[Any] = [None] * len(items)

    def keep(index: int, result: Any, error: Optional[BaseException]) -> None:
        outcomes[index] = (items[index], result, error)

    if client is None:
        _run_on_threads(name, items, jobs, keep, **arguments)
    else:
        _run_on_cluster(client, name, items, worker_wait, startup_wait, keep, **arguments)
    return outcomes


def _names_of(folders: Sequence[str]) -> list[str]:
    """Each folder's name, refusing two that are the same: their outputs
    would mix."""
    names = [_engine._recording_name(folder) for folder in folders]
    first_of: dict[str, int] = {}
    for index, name in enumerate(names):
        first = first_of.setdefault(name, index)
        if first != index:
            raise ValueError(f"{folders[index]} and {folders[first]} would both be written to {name}/")
    return names


def convert_recordings(
    folders: Iterable[_Path],
    out_dir: _Path,
    *,
    client: Any = None,
    level: Literal["full", "compact"] = "full",
    time_base: Optional[int] = None,
    sample_offset: float = 0.0,
    sample_scale: float = 1.0,
    path_limit: Optional[int] = None,
    path_resolution: int = 1,
    force: bool = False,
    jobs: Optional[int] = None,
    threads: Optional[int] = None,
    worker_wait: float = 60.0,
    startup_wait: float = 600.0,
) -> list[RecordingConversion]:
    """Convert recording folders, one task per recording.

    Each folder is converted as ``varnstead convert FOLDER -o out_dir/<folder
    name>`` converts it: every file whose name begins with a lowercase "r"
    and that can be a log (never an output such as ``r0001.compact``), in
    byte order of the names, each with the next log as its companion, into
    ``<log name>.full`` or ``<log name>.compact`` with the same bytes;
    compact records count from the folder's recording start. The folder's
    name is that of its absolute path, so ``"."`` and ``".."`` write into
    ``out_dir`` too.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders; their names must differ.
    out_dir : str or os.PathLike
        Each recording's outputs go to ``out_dir/<folder name>/``, made if
        missing.
    client : distributed.Client, optional
        Runs one task per recording on the cluster's workers. None: local
        threads.
    level : {"full", "compact"}
    time_base : int, optional
        UTC seconds that compact record times count from; None: each
        recording's own recording start.
    sample_offset, sample_scale, path_limit, path_resolution
        The numbers of a compact conversion, as for :func:`varnstead.convert`;
        ``path_limit=None`` is the tool's default, 16777215 divided by
        ``path_resolution``, so that every stored path measure is exact or
        reads as capped.
    force : bool
        Replace outputs that are regular files (never a symbolic link, FIFO,
        device or folder: such a log fails). Without it an output that
        exists with other bytes fails its log and is kept; one with exactly
        the bytes the log gives counts as written (a task run again after
        its worker died finds what its first run finished).
    jobs : int, optional
        With ``client=None``, how many recordings run side by side on local
        threads; default one per processor. ``threads``, the former name, is
        taken with a DeprecationWarning.
    worker_wait : float
        With a client: the seconds the run waits from the moment the cluster
        has no worker left before it reports the recordings not yet done as
        failed (``NoWorkerLeft``). A worker that cannot import the package
        fails its recordings with ``ModuleNotFoundError``; a recording whose
        workers keep dying fails as Dask gives up on it (``KilledWorker``);
        a scheduler lost fails every recording not yet done with the error
        the client met. None of these raises: each is in the results.
    startup_wait : float
        With a client: the seconds the run waits for a first worker when the
        cluster has had none since the call (workers still queued in a batch
        system), 10 minutes by default.

    Returns
    -------
    list of RecordingConversion
        One per folder, in the order given, each with its outputs and errors.

    Raises
    ------
    ValueError
        Two folders have the same name, or the level is unknown.
    """
    given = [os.fsdecode(folder) for folder in folders]
    if level not in ("full", "compact"):
        raise ValueError(f'level must be "full" or "compact", not "{level}"')
    absolute = [_absolute(folder) for folder in given]
    names = _names_of(absolute)
    out_given, out_absolute = os.fsdecode(out_dir), _absolute(out_dir)
    arguments = dict(out_dir=out_absolute, level=level, time_base=time_base,
                     sample_offset=sample_offset, sample_scale=sample_scale, path_limit=path_limit,
                     path_resolution=path_resolution, force=force)
    results = []
    outcomes = _run_tasks("convert_recording", absolute, client, _local_jobs(jobs, threads), worker_wait, startup_wait,
                          **arguments)
    for folder, name, (_, result, error) in zip(given, names, outcomes):
        if error is not None:
            result = RecordingConversion(folder=folder, name=name, errors=[_failure(error)])
        # Reported under the names given, as the caller wrote them.
        result.folder = folder
        result.outputs = [os.path.join(out_given, name, os.path.basename(output)) for output in result.outputs]
        results.append(result)
    return results


# Each table of a cohort is made by one function of a recording's path and
# the table's options, which gives its rows: every table's columns begin
# with recording and path and end with error, so that a recording that fails
# anywhere still has its row. Each is run through _recording_table, which
# also keeps and finds the rows in an outputs folder.
def _summary_rows(path: str, **options: Any) -> list[list]:
    return [_activity.recording_rows(path, **options)["summary"]]


def _day_rows(path: str, **options: Any) -> list[list]:
    return _activity.recording_rows(path, **options)["days"]


def _epoch_columns() -> list[str]:
    """A recording's row: its file and epochs, and its account."""
    return ["recording", "path", "file", "epochs", *_engine._account_columns(), "error"]


def _written_rows(frame_of: Callable[..., Any]) -> Callable[..., list[list]]:
    """The rows of a table of epochs that is written, not gathered: the task
    writes the recording's epochs (frame_of's frame) to file as CSV, gzip,
    whole or not at all, and gives its one row with the reading's account
    (where the frame carries one); the epochs never travel to the client."""
    def rows(path: str, *, file: str, **options: Any) -> list[list]:
        import gzip

        name = _activity._name(path)
        account_columns = _engine._account_columns()
        try:
            table = frame_of(path, **options)
            data = gzip.compress(table.to_csv().encode("utf-8", "surrogateescape"), compresslevel=6, mtime=0)
            _engine._write_output(file, data, force=True)
        except Exception as error:  # the recording fails alone
            return [[name, path, None, None, *[None] * len(account_columns), _failure(error)]]
        account = table.attrs.get("account", {})
        return [[name, path, file, len(table), *[account.get(column) for column in account_columns], None]]

    return rows


_epoch_rows = _written_rows(lambda path, **options: _frames.epochs(path, **options))
_count_rows = _written_rows(lambda path, **options: _counts.counts(path, **options))


def read_epochs(file: _Path) -> Any:
    """The epochs of one recording as :func:`epochs` wrote them, the frame
    :func:`varnstead.epochs` gives (indexed by ``start``, UTC)."""
    import pandas as pd

    table = pd.read_csv(file, index_col="start", encoding="utf-8", dtype={"samples": "uint32"},
                        float_precision="round_trip")
    table.index = pd.to_datetime(table.index, utc=True)
    return table


def _night_rows(path: str, **options: Any) -> list[list]:
    return _nights.recording_nights(path, **options)["rows"]


_TABLES: dict[str, tuple[Callable[..., list], Callable[[], list]]] = {
    "summaries": (_summary_rows, lambda: _engine._summary_columns()),
    "days": (_day_rows, lambda: _engine._day_columns()),
    "nights": (_night_rows, lambda: ["recording", "path", *_engine._night_columns(), "error"]),
    "epochs": (_epoch_rows, _epoch_columns),
    "counts": (_count_rows, _epoch_columns),
}

# The tables whose epochs each task writes to a file of its own.
_WRITTEN = ("epochs", "counts")


def _stem(path: str) -> str:
    """The name of a recording's files in an outputs folder: its name, and a
    digest of its absolute path so that two of one name stay apart and a
    rerun finds the same file."""
    digest = hashlib.sha256(os.fsencode(path)).hexdigest()[:16]
    name = _activity._name(path)[:100].replace(os.sep, "_")  # the root's "/" names no file
    return f"{name}-{digest}"


def _logs_stamp(path: str) -> str:
    """The size and modification time of each of the recording's logs, by
    which a rerun tells a recording whose logs changed."""
    logs = _engine._recording_logs(path)[0] if os.path.isdir(path) else [path]
    facts = []
    for log in logs:
        status = os.stat(log)
        facts.append([os.fsencode(log).hex(), status.st_size, status.st_mtime_ns])
    return hashlib.sha256(json.dumps(facts).encode()).hexdigest()


def _failed(rows: list[list], columns: list[str]) -> bool:
    """A row's error that is not its account's notes (which a summary
    repeats there) tells a recording that failed."""
    notes = columns.index("notes") if "notes" in columns else None
    return any(row[-1] is not None and (notes is None or row[-1] != row[notes]) for row in rows)


def _stored(value: Any) -> Any:
    """A cell as a record keeps it: dates and instants tagged with their kind."""
    if isinstance(value, datetime.datetime):  # an empty instant (NaT) is one too
        return {"time": None if value != value else value.isoformat()}
    if isinstance(value, datetime.date):
        return {"date": value.isoformat()}
    if isinstance(value, float) and value != value:  # strict JSON has no NaN: a number without value
        return {"number": None}
    return value


def _restored(value: Any) -> Any:
    if isinstance(value, dict) and "time" in value:
        import pandas as pd

        return pd.NaT if value["time"] is None else datetime.datetime.fromisoformat(value["time"])
    if isinstance(value, dict) and "date" in value:
        return datetime.date.fromisoformat(value["date"])
    if isinstance(value, dict) and "number" in value:
        return float("nan")
    return value


def _recording_table(path: str, *, table: str, options: dict, outputs: Optional[str], options_key: str) -> dict:
    """The task of every cohort table: the recording's rows, and with an
    outputs folder, its record there (written whole or not at all once the
    rows are done), or the record a run before left, when it was made with
    these options from logs of the same sizes and times. A recording that
    failed keeps no record, so that a rerun tries it again."""
    rows_of = _TABLES[table][0]
    if outputs is None:
        return {"rows": rows_of(path, **options)}
    stem = os.path.join(outputs, _stem(path))
    record = f"{stem}.{table}.json"
    arguments = dict(options, file=f"{stem}.{table}.csv.gz") if table in _WRITTEN else options
    try:
        stamp = _logs_stamp(path)
    except (OSError, ValueError):  # the recording cannot be listed: its rows tell why
        return {"rows": rows_of(path, **arguments)}
    try:
        with open(record, "rb") as stored:
            kept = json.loads(stored.read())
        if kept.get("options") == options_key and kept.get("logs") == stamp:
            return {"rows": [[_restored(value) for value in row] for row in kept["rows"]], "reused": True}
    except (OSError, ValueError):  # none yet, or one that cannot be read: made again
        pass
    rows = rows_of(path, **arguments)
    if not _failed(rows, _TABLES[table][1]()):
        text = json.dumps({"options": options_key, "logs": stamp, "rows": [[_stored(value) for value in row] for row in rows]})
        _engine._write_output(record, text.encode(), force=True)
    return {"rows": rows}


def _claim_outputs(outputs: str, table: str, options_text: str, force: bool) -> None:
    """The options beside the records: a folder that holds a table of other
    options is refused unless forced, which redoes every recording."""
    os.makedirs(outputs, exist_ok=True)
    path = os.path.join(outputs, f"{table}.options.json")
    try:
        with open(path, encoding="utf-8") as stored:
            existing: Optional[str] = stored.read()
    except FileNotFoundError:
        existing = None
    if existing == options_text:
        return
    if existing is not None and not force:
        raise ValueError(f"{outputs}: holds {table} made with other options ({path}); "
                         f"give force=True to make them again with these")
    _engine._write_output(path, options_text.encode(), force=True)


def _cohort_rows(table: str, recordings: Iterable[_Path], options: dict, *, client: Any, jobs: Optional[int],
                 worker_wait: float, startup_wait: float, outputs: Optional[_Path], force: bool) -> list[list]:
    """Every recording's rows in the order given, each under its path as
    given; a recording whose task failed (its worker lost, the scheduler
    gone) has one row with the failure's type and message in error."""
    given = [os.fsdecode(recording) for recording in recordings]
    absolute = [_absolute(path) for path in given]
    options_text = json.dumps({"table": table, "options": options}, sort_keys=True, default=os.fsdecode)
    folder = None
    if outputs is not None:
        folder = _absolute(outputs)
        _claim_outputs(folder, table, options_text, force)
    elif table == "epochs":
        raise TypeError("epochs() needs outputs=FOLDER: each recording's epochs are written there")
    key = hashlib.sha256(options_text.encode()).hexdigest()
    columns = _TABLES[table][1]()
    rows: list[list] = []
    for path, (_, result, error) in zip(given, _run_tasks("_recording_table", absolute, client, jobs, worker_wait,
                                                          startup_wait, table=table, options=options,
                                                          outputs=folder, options_key=key)):
        if error is not None:
            failed = [None] * len(columns)
            failed[0], failed[-1] = _activity._name(path), _failure(error)
            recording_rows = [failed]
        else:
            recording_rows = result["rows"]
        for row in recording_rows:
            row[1] = path
        rows.extend(recording_rows)
    return rows


def _frame_of(table: str, rows: list[list], timezone: Any = "UTC") -> Any:
    import pandas as pd

    columns = _TABLES[table][1]()
    if table in ("summaries", "days"):
        return _activity.table(columns, rows, timezone)
    return pd.DataFrame.from_records(rows, columns=columns)


def epochs(
    folders: Iterable[_Path],
    *,
    outputs: _Path,
    client: Any = None,
    epoch: Any = "60s",
    sample_offset: Optional[float] = None,
    sample_scale: Optional[float] = None,
    calibration: Any = None,
    jobs: Optional[int] = None,
    threads: Optional[int] = None,
    worker_wait: float = 60.0,
    startup_wait: float = 600.0,
    force: bool = False,
) -> Any:
    """Epoch summaries of recording folders, one task per recording, each
    written to ``outputs`` as it is done and never gathered by the client.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders (or single logs).
    outputs : str or os.PathLike
        Each recording's epochs go to ``outputs/<name>-<digest>.epochs.csv.gz`` (the
        columns of :func:`varnstead.epochs`, its index ``start`` first), whole
        or not at all; the digest is of the recording's absolute path, so
        that two recordings of one name stay apart and a rerun finds the same
        file. A rerun with the same options takes the files a run before
        finished, unless a recording's logs changed (by size or time).
    client : distributed.Client, optional
        Runs one task per recording on the cluster's workers. None: local
        threads.
    epoch, sample_offset, sample_scale, calibration
        As for :func:`varnstead.epochs`; without units each recording is
        calibrated from its own still periods.
    jobs : int, optional
        With ``client=None``, how many recordings run side by side on local
        threads; default one per processor. ``threads``, the former name, is
        taken with a DeprecationWarning.
    worker_wait, startup_wait : float
        As for :func:`convert_recordings`.
    force : bool
        Take an outputs folder that holds epochs made with other options,
        and make every recording's again.

    Returns
    -------
    pandas.DataFrame
        One row per recording in the order given: ``recording``, ``path``
        (as given), ``file`` (the epochs' file), ``epochs`` (how many), the
        recording's account (``sample_rate_hz`` .. ``notes``, as in
        :func:`summaries`) and ``error`` (None, or why the recording has no
        file).
    """
    given = _frames._given_calibration(sample_offset, sample_scale, calibration)
    # The recordings side by side take the processors; each reads on one thread.
    options = dict(epoch=f"{_frames._epoch_length_ns(epoch)}ns", jobs=1)
    if calibration is not None:  # its numbers, which every worker takes wherever the file lies
        options["calibration"] = {"offset": list(given[0]), "scale": list(given[1])}
    elif given is not None:  # the device's, as the account tells them
        options.update(sample_offset=sample_offset, sample_scale=sample_scale)
    rows = _cohort_rows("epochs", folders, options, client=client, jobs=_local_jobs(jobs, threads), worker_wait=worker_wait,
                        startup_wait=startup_wait, outputs=outputs, force=force)
    return _frame_of("epochs", rows)


def _gathered_tables(task: str, absolute: list[str], names: list[str], client: Any, threads: Optional[int],
                     worker_wait: float, startup_wait: float, **arguments: Any) -> Any:
    """The tables of the recordings in the order given, each with a first
    column ``recording``, one after the other; ``attrs["errors"]`` the
    failures by name."""
    import pandas as pd

    tables = []
    errors: dict[str, str] = {}
    for (folder, table, error), name in zip(_run_tasks(task, absolute, client, threads, worker_wait, startup_wait,
                                                       **arguments), names):
        if error is not None:
            errors[name] = _failure(error)
            continue
        table.insert(0, "recording", name)
        tables.append(table)
    result = pd.concat(tables) if tables else pd.DataFrame({"recording": pd.Series(dtype=object)})
    result.attrs["errors"] = errors
    return result


def _recording_counts(folder: str, **arguments: Any) -> Any:
    # The recordings side by side take the processors; each reads on one thread.
    return _counts.counts(folder, jobs=1, **arguments)


def counts(
    folders: Iterable[_Path],
    *,
    client: Any = None,
    jobs: Optional[int] = None,
    threads: Optional[int] = None,
    worker_wait: float = 60.0,
    startup_wait: float = 600.0,
    outputs: Optional[_Path] = None,
    force: bool = False,
    **options: Any,
) -> Any:
    """Activity counts of recording folders, one task per recording.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders (or single logs); their names must differ.
    client, jobs, worker_wait, startup_wait
        As for :func:`epochs`.
    outputs, force
        With ``outputs``, each recording's counts are written there as
        :func:`epochs` writes epochs (``<name>-<digest>.counts.csv.gz``, kept
        and taken again on a rerun in the same way) and the table has one row
        per recording, as that of :func:`epochs`; names may then repeat.
    **options
        As for :func:`varnstead.counts` (epoch, the units, timezone, align,
        gain, resample, count_axis, nonwear, sleep, cut_points); without
        units each recording is calibrated from its own still periods.

    Returns
    -------
    pandas.DataFrame
        Without ``outputs``, the counts of every recording that could be
        counted, in the order given, with a first column ``recording`` (the
        folder's name).
        ``attrs["errors"]`` maps the name of each recording that failed to
        its error (a rate the published counts do not define, without
        ``resample``, is one); the others are still there. Approximate
        counts carry their ``approximate`` column.
    """
    if "jobs" in options:
        raise TypeError("jobs: a cohort reads each recording on one thread; threads= runs recordings side by side")
    if outputs is not None:
        rows = _cohort_rows("counts", folders, dict(options, jobs=1), client=client, jobs=_local_jobs(jobs, threads),
                            worker_wait=worker_wait, startup_wait=startup_wait, outputs=outputs, force=force)
        return _frame_of("counts", rows)
    absolute = [_absolute(folder) for folder in folders]
    names = _names_of(absolute)
    return _gathered_tables("_recording_counts", absolute, names, client, _local_jobs(jobs, threads), worker_wait,
                            startup_wait, **options)


def _activity_options(function: str, options: dict) -> dict:
    """The options of summaries and days as their tasks take them. An option
    unknown or at fault is the caller's mistake, refused before any task runs
    rather than told in every recording's row."""
    _activity.checked_options(function, options)
    return options


def summaries(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None,
              threads: Optional[int] = None,
              worker_wait: float = 60.0, startup_wait: float = 600.0, outputs: Optional[_Path] = None,
              force: bool = False, **options: Any) -> Any:
    """The table of ``varnstead summary`` for many recordings, one task each.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders or single logs, any iterable of them; relative
        paths are taken from the current folder before the tasks are sent.
    client : distributed.Client, optional
        Runs one task per recording on the cluster's workers. None: local
        threads.
    jobs : int, optional
        With ``client=None``, how many recordings run side by side on local
        threads; default one per processor. ``threads``, the former name, is
        taken with a DeprecationWarning.
    worker_wait, startup_wait : float
        As for :func:`convert_recordings`.
    outputs : str or os.PathLike, optional
        A folder where each recording's rows are kept as soon as they are
        done (``<name>-<digest>.summaries.json``, whole or not at all), with
        the options beside them (``summaries.options.json``). A rerun with
        the same options takes the rows a run before finished, unless the
        recording's logs changed (by size or time), and computes only the
        rest; a recording that failed is tried again.
    force : bool
        Take an outputs folder that holds rows made with other options (else
        ValueError), and make every recording's rows again.
    **options
        As for :func:`varnstead.days` (``timezone``, ``epoch``,
        ``cut_points``, ``bout_minutes``, ``bout_share``,
        ``valid_day_hours``, the calibration, ``start``, ``end``).

    Returns
    -------
    pandas.DataFrame
        One row per recording in the order given, the columns of
        ``varnstead summary`` (``path`` the recording as given); a recording
        that failed has its name, path and the cause in ``error``, its other
        cells empty: a task that raised, a worker lost or a scheduler gone
        give the exception's type and message (``KilledWorker: ...``). The
        call returns with the rows it has, never raising for a recording.
        Each row ends with its recording's account, read on its worker;
        where a fault changed the outcome (a log passed over, samples set
        aside, a fit from the data not used) ``error`` holds its ``notes``.
    """
    rows = _cohort_rows("summaries", folders, _activity_options("summaries", options), client=client, jobs=_local_jobs(jobs, threads),
                        worker_wait=worker_wait, startup_wait=startup_wait, outputs=outputs, force=force)
    return _frame_of("summaries", rows, options.get("timezone", "UTC"))


def days(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None,
         threads: Optional[int] = None, worker_wait: float = 60.0,
         startup_wait: float = 600.0, outputs: Optional[_Path] = None, force: bool = False, **options: Any) -> Any:
    """The table of ``varnstead days`` for many recordings, one task each.

    Takes the parameters of :func:`summaries` (the rows kept in ``outputs``
    as ``<name>-<digest>.days.json``). Returns one row per local day of each
    recording, the recordings in the order given; a recording that failed
    gives one row with its name, path and ``error``.
    """
    rows = _cohort_rows("days", folders, _activity_options("days", options), client=client, jobs=_local_jobs(jobs, threads),
                        worker_wait=worker_wait, startup_wait=startup_wait, outputs=outputs, force=force)
    return _frame_of("days", rows, options.get("timezone", "UTC"))


def nights(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None,
           threads: Optional[int] = None, worker_wait: float = 60.0,
           startup_wait: float = 600.0, outputs: Optional[_Path] = None, force: bool = False, **options: Any) -> Any:
    """The table of ``varnstead sleep`` for many recordings, one task each.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders or single logs; relative paths are taken from the
        current folder before the tasks are sent. With a sleep diary, which
        names them, their names must differ.
    client, jobs, worker_wait, startup_wait, outputs, force
        As for :func:`summaries` (the rows kept in ``outputs`` as
        ``<name>-<digest>.nights.json``).
    **options
        As for :func:`varnstead.sleep` (timezone, night_from, night_hours,
        sleep_diary, the units, start, end); each recording is read on one
        thread. A diary's rows for recordings not given are warned of.

    Returns
    -------
    pandas.DataFrame
        One row per night of each recording, in the order given: the columns
        ``recording`` and ``path`` (as given), those of ``varnstead sleep``
        (typed as :func:`varnstead.sleep` types them, ``night`` a column of
        dates) and ``error``; a recording that failed gives one row with its
        name, path and ``error``, the others are still there.
    """
    given = [os.fsdecode(folder) for folder in folders]
    _nights.checked_options(options)
    if options.get("sleep_diary") is not None:
        names = _names_of([_absolute(folder) for folder in given])  # the diary's rows name them
        diary = _engine._sleep_diary_recordings(os.fsdecode(options["sleep_diary"]))
        _nights.warn_of_unknown_diary_rows(os.fsdecode(options["sleep_diary"]), diary, set(names))
    rows = _cohort_rows("nights", given, options, client=client, jobs=_local_jobs(jobs, threads), worker_wait=worker_wait,
                        startup_wait=startup_wait, outputs=outputs, force=force)
    return _nights.night_frame(_TABLES["nights"][1](), rows, _nights.zone_of(options.get("timezone", "UTC")))
