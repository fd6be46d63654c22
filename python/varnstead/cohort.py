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

import numbers
import os
import time
import warnings
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Literal, Optional, Sequence, Union

from . import _activity, _counts, _engine, _frames, _nights

_Path = Union[str, bytes, os.PathLike]

# How often a run on a cluster looks whether any worker is left.
_POLL_SECONDS = 0.5

__all__ = ["NoWorkerLeft", "RecordingConversion", "convert_recordings", "epochs", "counts", "summaries", "days", "nights"]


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
        Their total size.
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
            _engine._write_output(output, data, force=force)
        except Exception as error:
            result.errors.append(f"{log}: {_failure(error)}")
            continue
        result.outputs.append(output)
        result.bytes_written += len(data)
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


def _run_on_cluster(client: Any, name: str, items: Sequence[Any], worker_wait: float,
                    outcomes: dict[int, tuple[Any, Any, Optional[BaseException]]], **arguments: Any) -> None:
    from distributed import wait

    futures = client.map(_importing_task(name), list(items), pure=False, **arguments)
    index_of = {future.key: index for index, future in enumerate(futures)}
    pending = set(futures)
    alone_since: Optional[float] = None
    while pending:
        try:
            done, pending = wait(pending, timeout=_POLL_SECONDS, return_when="FIRST_COMPLETED")
        except TimeoutError:
            done = set()
        for future in done:
            index = index_of[future.key]
            try:
                outcomes[index] = (items[index], future.result(), None)
            except Exception as error:  # the task raised, or its workers kept dying (KilledWorker)
                outcomes[index] = (items[index], None, error)
            future.release()
        if not pending or client.scheduler_info().get("workers"):
            alone_since = None
            continue
        alone_since = alone_since if alone_since is not None else time.monotonic()
        if time.monotonic() - alone_since >= worker_wait:
            for future in pending:
                index = index_of[future.key]
                outcomes[index] = (items[index], None,
                                   NoWorkerLeft(f"the cluster had no worker to run it for {worker_wait:g} s"))
                future.cancel()
            return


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


def _run_tasks(name: str, items: Sequence[Any], client: Any, threads: Optional[int], worker_wait: float,
               **arguments: Any) -> list[tuple[Any, Any, Optional[BaseException]]]:
    """(item, result, error) for each item, in the order of items: the
    function name of this module run on each."""
    outcomes: dict[int, tuple[Any, Any, Optional[BaseException]]] = {}
    if client is None:
        function = globals()[name]
        with ThreadPoolExecutor(max_workers=threads or os.cpu_count() or 1) as pool:
            futures = {pool.submit(function, item, **arguments): index for index, item in enumerate(items)}
            for future in as_completed(futures):
                index = futures[future]
                error = future.exception()
                outcomes[index] = (items[index], None if error else future.result(), error)
    else:
        _run_on_cluster(client, name, items, worker_wait, outcomes, **arguments)
    return [outcomes[index] for index in range(len(items))]


def _names_of(folders: Sequence[str]) -> list[str]:
    """Each folder's name, refusing two that are the same: their outputs or
    rows would mix."""
    names = [_engine._recording_name(folder) for folder in folders]
    for index, name in enumerate(names):
        first = names.index(name)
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
        With a client: the seconds the run waits while the cluster has no
        worker at all before it reports the recordings not yet done as
        failed (``NoWorkerLeft``). A worker that cannot import the package
        fails its recordings with ``ModuleNotFoundError``; a recording whose
        workers keep dying fails as Dask gives up on it (``KilledWorker``).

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
    outcomes = _run_tasks("convert_recording", absolute, client, _local_jobs(jobs, threads), worker_wait, **arguments)
    for folder, name, (_, result, error) in zip(given, names, outcomes):
        if error is not None:
            result = RecordingConversion(folder=folder, name=name, errors=[_failure(error)])
        # Reported under the names given, as the caller wrote them.
        result.folder = folder
        result.outputs = [os.path.join(out_given, name, os.path.basename(output)) for output in result.outputs]
        results.append(result)
    return results


def _recording_epochs(folder: str, **arguments: Any) -> Any:
    return _frames.epochs(folder, **arguments)


def epochs(
    folders: Iterable[_Path],
    *,
    client: Any = None,
    epoch: Any = "60s",
    sample_offset: Optional[float] = None,
    sample_scale: Optional[float] = None,
    calibration: Any = None,
    jobs: Optional[int] = None,
    threads: Optional[int] = None,
    worker_wait: float = 60.0,
) -> Any:
    """Epoch summaries of recording folders, one task per recording.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders (or single logs); their names must differ.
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
    worker_wait : float
        As for :func:`convert_recordings`.

    Returns
    -------
    pandas.DataFrame
        The epochs of every recording that could be summarised, in the order
        given, with a first column ``recording`` (the folder's name), indexed
        by the epochs' start (UTC). ``attrs["errors"]`` maps the name of each
        recording that failed to its error; the others are still there.
    """
    absolute = [_absolute(folder) for folder in folders]
    names = _names_of(absolute)
    # The recordings side by side take the processors; each reads on one thread.
    arguments = dict(epoch=epoch, sample_offset=sample_offset, sample_scale=sample_scale, calibration=calibration,
                     jobs=1)
    return _gathered_tables("_recording_epochs", absolute, names, client, _local_jobs(jobs, threads), worker_wait,
                            **arguments)


def _gathered_tables(task: str, absolute: list[str], names: list[str], client: Any, threads: Optional[int],
                     worker_wait: float, **arguments: Any) -> Any:
    """The tables of the recordings in the order given, each with a first
    column ``recording``, one after the other; ``attrs["errors"]`` the
    failures by name."""
    import pandas as pd

    tables = []
    errors: dict[str, str] = {}
    for (folder, table, error), name in zip(_run_tasks(task, absolute, client, threads, worker_wait, **arguments),
                                            names):
        if error is not None:
            errors[name] = _failure(error)
            continue
        table.insert(0, "recording", name)
        tables.append(table)
    result = pd.concat(tables) if tables else pd.DataFrame({"recording": pd.Series(dtype=object)})
    result.attrs["errors"] = errors
    return result


def _recording_counts(folder: str, **arguments: Any) -> Any:
    return _counts.counts(folder, **arguments)


def counts(
    folders: Iterable[_Path],
    *,
    client: Any = None,
    jobs: Optional[int] = None,
    threads: Optional[int] = None,
    worker_wait: float = 60.0,
    **options: Any,
) -> Any:
    """Activity counts of recording folders, one task per recording.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders (or single logs); their names must differ.
    client, jobs, worker_wait
        As for :func:`epochs`.
    **options
        As for :func:`varnstead.counts` (epoch, the units, timezone, align,
        gain, resample, count_axis, nonwear, sleep, cut_points); without
        units each recording is calibrated from its own still periods.

    Returns
    -------
    pandas.DataFrame
        The counts of every recording that could be counted, in the order
        given, with a first column ``recording`` (the folder's name).
        ``attrs["errors"]`` maps the name of each recording that failed to
        its error (a rate the published counts do not define, without
        ``resample``, is one); the others are still there. Approximate
        counts carry their ``approximate`` column.
    """
    absolute = [_absolute(folder) for folder in folders]
    names = _names_of(absolute)
    return _gathered_tables("_recording_counts", absolute, names, client, _local_jobs(jobs, threads), worker_wait,
                            **options)


def _recording_activity(folder: str, **options: Any) -> dict:
    return _activity.recording_rows(folder, **options)


def _activity_rows(function: str, folders: Iterable[_Path], client: Any, threads: Optional[int],
                   worker_wait: float, options: dict) -> list[dict]:
    """Each recording's rows, in the order given, its path made absolute
    before it is sent. An option unknown or at fault is the caller's mistake,
    refused before any task runs rather than told in every recording's row."""
    absolute = [_absolute(folder) for folder in folders]
    _activity.checked_options(function, options)
    outcomes = _run_tasks("_recording_activity", absolute, client, threads, worker_wait, **options)
    # A task that raised (a worker lost, say) gives the recording's failed rows.
    return [result if error is None else _activity.failed_tables(folder, error) for folder, result, error in outcomes]


def summaries(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None,
              threads: Optional[int] = None,
              worker_wait: float = 60.0, **options: Any) -> Any:
    """The table of ``varnstead summary`` for many recordings, one task each.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders or single logs; relative paths are taken from the
        current folder before the tasks are sent.
    client : distributed.Client, optional
        Runs one task per recording on the cluster's workers. None: local
        threads.
    jobs : int, optional
        With ``client=None``, how many recordings run side by side on local
        threads; default one per processor. ``threads``, the former name, is
        taken with a DeprecationWarning.
    worker_wait : float
        As for :func:`convert_recordings`.
    **options
        As for :func:`varnstead.days` (``timezone``, ``epoch``,
        ``cut_points``, ``bout_minutes``, ``bout_share``,
        ``valid_day_hours``, the calibration, ``start``, ``end``).

    Returns
    -------
    pandas.DataFrame
        One row per recording in the order given, the columns of
        ``varnstead summary``; a recording that failed has its name and
        the cause in ``error``, its other cells empty.
    """
    results = _activity_rows("summaries", folders, client, _local_jobs(jobs, threads), worker_wait, options)
    return _activity.table(_engine._summary_columns(), [result["summary"] for result in results],
                           options.get("timezone", "UTC"))


def days(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None, threads: Optional[int] = None,
         worker_wait: float = 60.0, **options: Any) -> Any:
    """The table of ``varnstead days`` for many recordings, one task each.

    Takes the parameters of :func:`summaries`. Returns one row per local day
    of each recording, the recordings in the order given; a recording that
    failed gives one row with its name and ``error``.
    """
    results = _activity_rows("days", folders, client, _local_jobs(jobs, threads), worker_wait, options)
    rows = [row for result in results for row in result["days"]]
    return _activity.table(_engine._day_columns(), rows, options.get("timezone", "UTC"))


def _recording_nights(folder: str, **options: Any) -> dict:
    return _nights.recording_nights(folder, **options)


def nights(folders: Iterable[_Path], *, client: Any = None, jobs: Optional[int] = None, threads: Optional[int] = None,
           worker_wait: float = 60.0, **options: Any) -> Any:
    """The table of ``varnstead sleep`` for many recordings, one task each.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders or single logs; relative paths are taken from the
        current folder before the tasks are sent; their names must differ.
    client, jobs, worker_wait
        As for :func:`summaries`.
    **options
        As for :func:`varnstead.sleep` (timezone, night_from, night_hours,
        sleep_diary, the units, start, end); each recording is read on one
        thread. A diary's rows for recordings not given are warned of.

    Returns
    -------
    pandas.DataFrame
        One row per night of each recording, in the order given: a first
        column ``recording``, the columns of ``varnstead sleep`` (typed as
        :func:`varnstead.sleep` types them, ``night`` a column of dates) and
        ``error``; a recording that failed gives one row with its name and
        ``error``, the others are still there.
    """
    absolute = [_absolute(folder) for folder in folders]
    names = _names_of(absolute)
    _nights.checked_options(options)
    if options.get("sleep_diary") is not None:
        diary = _engine._sleep_diary_recordings(os.fsdecode(options["sleep_diary"]))
        _nights.warn_of_unknown_diary_rows(os.fsdecode(options["sleep_diary"]), diary, set(names))
    outcomes = _run_tasks("_recording_nights", absolute, client, _local_jobs(jobs, threads), worker_wait, **options)
    columns = ["recording", *_engine._night_columns(), "error"]
    rows = []
    for (folder, result, error), name in zip(outcomes, names):
        if error is not None:  # a task that raised: a worker lost, say
            rows.append([name] + [None] * (len(columns) - 2) + [_failure(error)])
        else:
            rows.extend(result["rows"])
    return _nights.night_frame(columns, rows, _nights.zone_of(options.get("timezone", "UTC")))
