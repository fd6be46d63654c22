"""Many recordings at once: one task per recording folder.

With a ``distributed.Client`` the tasks run on its workers (``client.map``,
results gathered as they complete); with ``client=None`` they run on local
threads, which convert side by side because the library releases the GIL. A
recording that fails is reported in the result, never raised from the middle
of a run.

On a cluster of several machines, every worker must reach the recording
folders and the output folder under the same paths (a shared file system).
"""
from __future__ import annotations

import os
import tempfile
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Literal, Optional, Sequence, Union

from . import _activity, _engine, _frames

_Path = Union[str, os.PathLike]

# Outputs get the permissions the tool gives them (0666 less the umask), not
# the temporary file's 0600. Read once: changing the umask is process-wide.
_UMASK = os.umask(0o022)
os.umask(_UMASK)

__all__ = ["RecordingConversion", "convert_recordings", "epochs", "summaries", "days"]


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
        short), named in one line with the reason, as the tool reports them;
        "" for none. They are no failure.
    """

    folder: str
    name: str
    outputs: list[str] = field(default_factory=list)
    bytes_written: int = 0
    errors: list[str] = field(default_factory=list)
    passed_over: str = ""

    @property
    def ok(self) -> bool:
        """True when every log of the recording was converted."""
        return not self.errors


def _folder_name(folder: _Path) -> str:
    return os.path.basename(os.path.normpath(os.fspath(folder)))


def _write_whole(path: str, data: bytes, force: bool) -> None:
    """Writes data to path, which appears complete or not at all."""
    folder = os.path.dirname(path) or "."
    descriptor, temporary = tempfile.mkstemp(prefix=".", suffix=".part", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as out:
            os.fchmod(out.fileno(), 0o666 & ~_UMASK)
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        if force:
            os.replace(temporary, path)
        else:
            os.link(temporary, path)  # never replaces an existing output
    finally:
        if os.path.lexists(temporary):
            os.unlink(temporary)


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
    folder = os.fspath(folder)
    result = RecordingConversion(folder=folder, name=_folder_name(folder))
    try:
        target = os.path.join(os.fspath(out_dir), result.name)
        conversions, result.passed_over = _engine.recording_conversions(folder, level)
        if not conversions:
            raise FileNotFoundError(f'{folder}: no raw log (a file whose name begins with "r" and that can be a log)'
                                    + (f"; {result.passed_over}" if result.passed_over else ""))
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
            _write_whole(output, data, force)
        except Exception as error:
            result.errors.append(f"{log}: {_failure(error)}")
            continue
        result.outputs.append(output)
        result.bytes_written += len(data)
    return result


def _run_tasks(function: Callable[..., Any], items: Sequence[Any], client: Any,
               threads: Optional[int], **arguments: Any) -> list[tuple[Any, Any, Optional[BaseException]]]:
    """(item, result, error) for each item, in the order of items."""
    outcomes: dict[int, tuple[Any, Any, Optional[BaseException]]] = {}
    if client is None:
        with ThreadPoolExecutor(max_workers=threads or os.cpu_count() or 1) as pool:
            futures = {pool.submit(function, item, **arguments): index for index, item in enumerate(items)}
            for future in as_completed(futures):
                index = futures[future]
                error = future.exception()
                outcomes[index] = (items[index], None if error else future.result(), error)
    else:
        from distributed import as_completed as distributed_as_completed

        futures = client.map(function, list(items), pure=False, **arguments)
        order = {future.key: index for index, future in enumerate(futures)}
        for future in distributed_as_completed(futures):
            index = order[future.key]
            try:
                outcomes[index] = (items[index], future.result(), None)
            except Exception as error:  # the task raised, or was lost with its worker
                outcomes[index] = (items[index], None, error)
            future.release()
    return [outcomes[index] for index in range(len(items))]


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
    threads: Optional[int] = None,
) -> list[RecordingConversion]:
    """Convert recording folders, one task per recording.

    Each folder is converted as ``varnstead convert FOLDER -o out_dir/<folder
    name>`` converts it: every file whose name begins with "r" and that can
    be a log, in byte order of the names, each with the next log as its
    companion, into ``<log name>.full`` or ``<log name>.compact`` with the
    same bytes; compact records count from the folder's recording start.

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
        Replace outputs that exist; otherwise such a log fails and its
        output is kept.
    threads : int, optional
        With ``client=None``, how many threads; default one per processor.

    Returns
    -------
    list of RecordingConversion
        One per folder, in the order given, each with its outputs and errors.

    Raises
    ------
    ValueError
        Two folders have the same name, or the level is unknown.
    """
    folders = [os.fspath(folder) for folder in folders]
    if level not in ("full", "compact"):
        raise ValueError(f'level must be "full" or "compact", not "{level}"')
    names: dict[str, str] = {}
    for folder in folders:
        name = _folder_name(folder)
        if name in names:
            raise ValueError(f"{folder} and {names[name]} would both be written to {name}/")
        names[name] = folder
    arguments = dict(out_dir=os.fspath(out_dir), level=level, time_base=time_base,
                     sample_offset=sample_offset, sample_scale=sample_scale, path_limit=path_limit,
                     path_resolution=path_resolution, force=force)
    results = []
    for folder, result, error in _run_tasks(convert_recording, folders, client, threads, **arguments):
        if error is not None:
            result = RecordingConversion(folder=folder, name=_folder_name(folder), errors=[_failure(error)])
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
    threads: Optional[int] = None,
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
    threads : int, optional
        With ``client=None``, how many threads; default one per processor.

    Returns
    -------
    pandas.DataFrame
        The epochs of every recording that could be summarised, in the order
        given, with a first column ``recording`` (the folder's name), indexed
        by the epochs' start (UTC). ``attrs["errors"]`` maps the name of each
        recording that failed to its error; the others are still there.
    """
    import pandas as pd

    folders = [os.fspath(folder) for folder in folders]
    names = [_folder_name(folder) for folder in folders]
    if len(set(names)) != len(names):
        raise ValueError("two recordings have the same folder name: " +
                         ", ".join(sorted({name for name in names if names.count(name) > 1})))
    arguments = dict(epoch=epoch, sample_offset=sample_offset, sample_scale=sample_scale, calibration=calibration)
    tables = []
    errors: dict[str, str] = {}
    for (folder, table, error), name in zip(_run_tasks(_recording_epochs, folders, client, threads, **arguments),
                                            names):
        if error is not None:
            errors[name] = _failure(error)
            continue
        table.insert(0, "recording", name)
        tables.append(table)
    result = pd.concat(tables) if tables else pd.DataFrame({"recording": pd.Series(dtype=object)})
    result.attrs["errors"] = errors
    return result


def _activity_rows(folders: Iterable[_Path], client: Any, threads: Optional[int], options: dict) -> list[dict]:
    """Each recording's rows, in the order given. Paths are made absolute
    here, so that workers started elsewhere find the same recordings."""
    folders = [os.path.abspath(os.fspath(folder)) for folder in folders]
    if "threads" in options:
        raise TypeError("threads: the local threads that run the recordings, given once")
    outcomes = _run_tasks(_activity.recording_rows, folders, client, threads, **options)
    # A task that raised (a worker lost, say) gives the recording's failed rows.
    return [result if error is None else _activity.failed_tables(folder, error) for folder, result, error in outcomes]


def summaries(folders: Iterable[_Path], *, client: Any = None, threads: Optional[int] = None,
              **options: Any) -> Any:
    """The table of ``varnstead summary`` for many recordings, one task each.

    Parameters
    ----------
    folders : iterable of str or os.PathLike
        Recording folders or single logs; relative paths are taken from the
        current folder before the tasks are sent.
    client : distributed.Client, optional
        Runs one task per recording on the cluster's workers. None: local
        threads.
    threads : int, optional
        With ``client=None``, how many threads; default one per processor.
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
    import pandas as pd

    results = _activity_rows(folders, client, threads, options)
    return pd.DataFrame.from_records([result["summary"] for result in results],
                                     columns=_engine._summary_columns())


def days(folders: Iterable[_Path], *, client: Any = None, threads: Optional[int] = None, **options: Any) -> Any:
    """The table of ``varnstead days`` for many recordings, one task each.

    Takes the parameters of :func:`summaries`. Returns one row per local day
    of each recording, the recordings in the order given; a recording that
    failed gives one row with its name and ``error``.
    """
    import pandas as pd

    results = _activity_rows(folders, client, threads, options)
    rows = [row for result in results for row in result["days"]]
    return pd.DataFrame.from_records(rows, columns=_engine._day_columns())
