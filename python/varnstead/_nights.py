"""Local time and the nights of a recording as pandas objects.

The library finds the nights (the same code as ``varnstead sleep``); this
module gives their times the wearer's zone.
"""
from __future__ import annotations

import datetime
import inspect
import numbers
import os
import warnings
from typing import Any, Optional, Union

import numpy as np
import pandas as pd

from . import _activity, _engine
from ._zones import zone_of
from ._frames import (_Calibration, _Path, _Time, _given_calibration, _given_or_found, _given_source, _jobs_of,
                      _recording, _time_range)

__all__ = ["sleep"]


def _night_from_ns(night_from: str) -> int:
    """"12:00", "18:30": the wall time a night starts at, after local midnight."""
    text = str(night_from)
    if len(text) != 5 or text[2] != ":" or not (text[:2] + text[3:]).isdigit() \
            or int(text[:2]) > 23 or int(text[3:]) > 59:
        raise ValueError(f"night_from: a local time such as '12:00' or '18:30', not {night_from!r}")
    return (int(text[:2]) * 60 + int(text[3:])) * 60_000_000_000


_TIMES = ("onset", "wake", "midpoint", "window_onset", "window_wake")
_COUNTS = ("awakenings", "logs_passed_over", "gap_count", "samples_set_aside")
_TEXTS = ("recording", "path", "calibration", "notes", "error")


def _is_hours(value: Any) -> bool:
    """A night's hours: above 0, at most 25, as any real number (numpy's too)."""
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_)) and 0 < value <= 25


def night_frame(columns: list, rows: list, zone: Any) -> pd.DataFrame:
    """The night table's rows as typed columns: the times as timestamps in
    the zone (NaT where empty), ``awakenings`` as Int64, ``judged`` as bool,
    ``guider`` and ``reason`` as text ("" where empty), the other numbers as
    floats (NaN where empty)."""
    table = pd.DataFrame.from_records(rows, columns=columns) if rows else pd.DataFrame(columns=columns)
    for name in columns:
        if name in _TIMES:
            table[name] = pd.to_datetime(table[name], utc=True).dt.tz_convert(zone)
        elif name in _COUNTS:
            table[name] = pd.array(table[name].tolist(), dtype="Int64")
        elif name == "judged":
            table[name] = table[name].map(lambda value: value == 1).astype(bool)
        elif name == "night":
            table[name] = [datetime.date.fromisoformat(text) if text else None for text in table[name]]
        elif name in ("guider", "reason"):
            table[name] = table[name].fillna("")  # "" when judged or without a window, as sleep always gave
        elif name not in _TEXTS:
            table[name] = pd.to_numeric(table[name], errors="coerce").astype(float)
    return table


def _diary_path(sleep_diary: Optional[_Path]) -> Optional[str]:
    if sleep_diary is None:
        return None
    if not isinstance(sleep_diary, (str, os.PathLike)):
        raise TypeError(f"sleep_diary: a path, not {type(sleep_diary).__name__}")
    return os.fsdecode(sleep_diary)


def warn_of_unknown_diary_rows(diary: str, named: Optional[list], names: set) -> None:
    """A diary's rows for recordings not among those given are told, never
    silently dropped."""
    for name in named or []:
        if name not in names:
            warnings.warn(f"{diary}: no recording named {name} was given", stacklevel=3)


def night_rows(log_or_folder: _Path, name: str, timezone: str = "UTC", *, night_from: str = "12:00",
               night_hours: float = 16, sleep_diary: Optional[_Path] = None, sample_offset: Optional[float] = None,
               sample_scale: Optional[float] = None, calibration: Optional[_Calibration] = None,
               start: Optional[_Time] = None, end: Optional[_Time] = None, jobs: Optional[int] = None) -> dict:
    """The library's night table of one recording, named `name` for its
    diary: its columns, rows and the recordings the diary names."""
    zone_of(timezone)
    if not _is_hours(night_hours):
        raise ValueError(f"night_hours: hours above 0, at most 25, not {night_hours!r}")
    jobs = _jobs_of(jobs)
    from_night = _night_from_ns(night_from)
    diary = _diary_path(sleep_diary)
    given = _given_calibration(sample_offset, sample_scale, calibration)
    from_ns, to_ns = _time_range(start, end)
    logs, _, passed_over, _ = _recording(log_or_folder)
    offset, scale, chosen = _given_or_found(given, logs, from_ns, to_ns, _given_source(calibration))
    return _engine._nights(logs, name, offset, scale, timezone, from_night, float(night_hours), diary, from_ns,
                           to_ns, jobs, calibration=chosen, passed_over=passed_over)


def checked_options(options: dict) -> None:
    """The options of cohort.nights, each checked as sleep checks it, before
    any recording is read: an unknown one is a TypeError, a value at fault a
    ValueError naming it."""
    known = inspect.signature(night_rows).parameters
    for name in options:
        if name not in known or name in ("log_or_folder", "name"):
            raise TypeError(f"nights() got an unexpected keyword argument {name!r}")
    zone_of(options.get("timezone", "UTC"))
    hours = options.get("night_hours", 16)
    if not _is_hours(hours):
        raise ValueError(f"night_hours: hours above 0, at most 25, not {hours!r}")
    _night_from_ns(options.get("night_from", "12:00"))
    _diary_path(options.get("sleep_diary"))
    _given_calibration(options.get("sample_offset"), options.get("sample_scale"), options.get("calibration"))
    _time_range(options.get("start"), options.get("end"))


def recording_nights(log_or_folder: str, **options: Any) -> dict:
    """The night rows of one recording under its name, with `recording` first
    and `error` last, or its one row with the error: the task a cohort runs
    for each recording, on one thread. Never raises."""
    name, path = _activity._name(log_or_folder), os.fsdecode(log_or_folder)
    columns = ["recording", "path", *_engine._night_columns(), "error"]
    try:
        table = night_rows(log_or_folder, name, jobs=1, **options)
    except Exception as error:  # the recording fails alone
        return {"columns": columns, "rows": [[name, path] + [None] * (len(columns) - 3) + [str(error)]],
                "diary_recordings": None}
    return {"columns": columns, "rows": [[name, path, *row, None] for row in table["rows"]],
            "diary_recordings": table["diary_recordings"]}


def sleep(log_or_folder: _Path, timezone: str = "UTC", *, night_from: str = "12:00", night_hours: float = 16,
          sleep_diary: Optional[_Path] = None, sample_offset: Optional[float] = None,
          sample_scale: Optional[float] = None, calibration: Optional[_Calibration] = None,
          start: Optional[_Time] = None, end: Optional[_Time] = None, jobs: Optional[int] = None) -> pd.DataFrame:
    """Each night's sleep period window and sleep, as ``varnstead sleep``.

    A night runs from one local noon (``night_from``) to the next and is
    judged when at most ``(24 - night_hours) / 24`` of it is invalid and a
    sleep bout overlaps its window. The window is the diary's, else HDCZA's
    (van Hees 2018) over the arm's angle per 5 s epoch, the sleep the
    sustained inactivity bouts that overlap it (van Hees 2015); ``varnstead
    sleep --help`` and docs/analysis.md give every definition.

    Parameters
    ----------
    log_or_folder : str or os.PathLike
    timezone : str
        An IANA zone ("Europe/London"), a fixed offset ("+02:00") or "UTC".
    night_from : str
        The local time a night starts at, "HH:MM".
    night_hours : float
        The valid hours a night needs to be judged (above 0, at most 25).
    sleep_diary : str or os.PathLike, optional
        A sleep diary in either of the layouts ``varnstead sleep --help``
        describes; its row named as the recording (the folder's or log's
        name) gives the windows of the nights it holds. A warning names the
        rows of other recordings.
    sample_offset, sample_scale, calibration : optional
        The units, as for :func:`varnstead.samples`; without any, the
        recording is calibrated from its own still periods.
    start, end : optional
        Only samples with ``start <= time < end``.
    jobs : int, optional
        Threads to read the recording on, 1 to 256 (default: the
        processors, at most 8); the nights are those of one thread.

    Returns
    -------
    pandas.DataFrame
        Indexed by ``night`` (the evening's local date), the other columns of
        ``varnstead sleep``: ``onset``, ``wake``, ``midpoint``,
        ``window_onset`` and ``window_wake`` (timestamps in the zone, NaT for
        a night without a window), ``spt_hours``, ``sleep_hours``,
        ``waso_minutes``, ``awakenings`` (Int64, NA without a window),
        ``efficiency``, ``sleep_bouts_awake_hours``, ``guider``,
        ``invalid_minutes``, ``fraction_invalid``, ``worn_hours``,
        ``nonwear_minutes``, ``sri``, ``sri_fraction_valid``, ``judged`` and
        ``reason``.
    """
    name = _activity._name(log_or_folder)
    table = night_rows(log_or_folder, name, timezone, night_from=night_from, night_hours=night_hours,
                       sleep_diary=sleep_diary, sample_offset=sample_offset, sample_scale=sample_scale,
                       calibration=calibration, start=start, end=end, jobs=jobs)
    if sleep_diary is not None:
        warn_of_unknown_diary_rows(os.fsdecode(sleep_diary), table["diary_recordings"], {name})
    frame = night_frame(table["columns"], table["rows"], zone_of(timezone))
    frame = frame.set_index("night")
    frame.index = pd.Index(frame.index, dtype=object, name="night")
    return frame
