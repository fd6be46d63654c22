"""Local time and the nights of a recording as pandas objects.

The library finds the nights (the same code as ``varnstead sleep``); this
module gives their times the wearer's zone.
"""
from __future__ import annotations

import datetime
from typing import Optional, Union

import numpy as np
import pandas as pd

from . import _engine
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


def sleep(log_or_folder: _Path, timezone: str = "UTC", *, night_from: str = "12:00", night_hours: float = 16,
          sample_offset: Optional[float] = None, sample_scale: Optional[float] = None,
          calibration: Optional[_Calibration] = None, start: Optional[_Time] = None, end: Optional[_Time] = None,
          jobs: Optional[int] = None) -> pd.DataFrame:
    """Each night's sleep period window and sleep, as ``varnstead sleep``.

    A night runs from one local noon (``night_from``) to the next and is
    judged when at least ``night_hours`` of it are worn. The window is
    HDCZA's (van Hees 2018) over the arm's angle per 5 s epoch, the sleep the
    sustained inactivity bouts inside it (van Hees 2015); ``varnstead sleep
    --help`` and the README give every definition.

    Parameters
    ----------
    log_or_folder : str or os.PathLike
    timezone : str
        An IANA zone ("Europe/London"), a fixed offset ("+02:00") or "UTC".
    night_from : str
        The local time a night starts at, "HH:MM".
    night_hours : float
        The worn hours a night needs to be judged (above 0, at most 25).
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
        Indexed by ``night`` (the evening's local date), the columns of
        ``varnstead sleep``: ``onset`` and ``wake`` (timestamps in the zone,
        NaT for a night not judged), ``spt_hours``, ``sleep_hours``,
        ``waso_minutes``, ``awakenings`` (NA when not judged),
        ``efficiency``, ``worn_hours``, ``nonwear_minutes``, ``judged`` and
        ``reason``.
    """
    zone = zone_of(timezone)
    if isinstance(night_hours, bool) or not isinstance(night_hours, (int, float)) or not 0 < night_hours <= 25:
        raise ValueError(f"night_hours: hours above 0, at most 25, not {night_hours!r}")
    jobs = _jobs_of(jobs)
    from_night = _night_from_ns(night_from)
    given = _given_calibration(sample_offset, sample_scale, calibration)
    from_ns, to_ns = _time_range(start, end)
    logs, _, passed_over = _recording(log_or_folder)
    offset, scale, chosen = _given_or_found(given, logs, from_ns, to_ns, _given_source(calibration))
    columns = _engine._nights(logs, offset, scale, timezone, from_night, float(night_hours), from_ns, to_ns,
                              jobs, calibration=chosen, passed_over=passed_over)
    evenings = [datetime.date(1970, 1, 1) + datetime.timedelta(days=int(day)) for day in columns.pop("night_days")]
    table = pd.DataFrame(index=pd.Index(evenings, dtype=object, name="night"))
    for name in ("onset", "wake"):
        table[name] = pd.to_datetime(np.asarray(columns.pop(name + "_ns")), utc=True).tz_convert(zone)
    for name in ("spt_hours", "sleep_hours", "waso_minutes"):
        table[name] = columns[name]
    table["awakenings"] = pd.array(np.where(columns["judged"], columns["awakenings"], 0), dtype="Int64")
    table.loc[~np.asarray(columns["judged"]), "awakenings"] = pd.NA
    for name in ("efficiency", "worn_hours", "nonwear_minutes", "judged", "reason"):
        table[name] = columns[name]
    # Every night's row ends with the recording's account, as the tool's does.
    account = columns["account"]
    for name in _engine._account_columns():
        table[name] = pd.Series([account[name]] * len(table), index=table.index, dtype=object)
    return table
