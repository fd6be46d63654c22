"""The activity outcomes of a recording: one row per local day, and one row
for the whole recording, the tables ``varnstead days`` and ``varnstead
summary`` write, with the same columns and the same definitions (see
``varnstead days --help``). The library computes; this module only gathers
its rows into pandas objects.
"""
from __future__ import annotations

import datetime
import inspect
import math
import os
import warnings
from typing import Any, Optional, Sequence, Union

import pandas as pd

from . import _engine, _frames, _zones

_Path = Union[str, os.PathLike]

__all__ = ["days", "summary"]

# Columns renamed in this version (the least and most active hours spelled
# out, so that the most active 10 hours cannot be read as the MX metric of
# 10 minutes; the night's onset named as in sleep): the former names are
# still read, with a FutureWarning, until the next version.
FORMER_NAMES = {"l5_mg": "least_active_5h_mg", "l5_start": "least_active_5h_start",
                "m10h_mg": "most_active_10h_mg", "m10h_start": "most_active_10h_start", "sleep_onset": "onset"}
FORMER_NAMES.update({f"mean_{old}{over}": f"mean_{FORMER_NAMES[old]}{over}"
                     for old in ("l5_mg", "m10h_mg") for over in ("", "_weekday", "_weekend")})


def _current_name(name: Any) -> Any:
    if isinstance(name, str) and name in FORMER_NAMES:
        warnings.warn(f"the column {name!r} is now {FORMER_NAMES[name]!r}; the former name goes in the next version",
                      FutureWarning, stacklevel=3)
        return FORMER_NAMES[name]
    return name


class ActivityTable(pd.DataFrame):
    """A table of days or summaries: a pandas.DataFrame whose renamed
    columns are also read by their former names (with a FutureWarning)."""

    @property
    def _constructor(self):
        return ActivityTable

    def __getitem__(self, key):
        if isinstance(key, list):
            key = [_current_name(name) for name in key]
        return super().__getitem__(_current_name(key))

    def __getattr__(self, name):
        if name in FORMER_NAMES:
            return self[name]
        return super().__getattr__(name)


class ActivityRow(dict):
    """A summary row: a dict whose renamed columns are also read by their
    former names (with a FutureWarning)."""

    def __missing__(self, key):
        current = _current_name(key)
        if current is key:
            raise KeyError(key)
        return self[current]

def _name(log_or_folder: _Path) -> str:
    """The recording's name as the tool's tables give it: the last part of its
    absolute path, so that "." and "dir/.." name the folder they are."""
    try:
        return _engine._recording_name(log_or_folder)
    except TypeError:  # a NUL in it: no file has the name, yet its failed row needs one
        return os.path.basename(os.fsdecode(log_or_folder))


def _path_text(log_or_folder: _Path) -> str:
    """The path as given, as text (names that are not UTF-8 keep their
    bytes), which the tables' ``path`` column holds."""
    return os.fsdecode(log_or_folder)


def _engine_options(*, timezone: str = "UTC", epoch: Any = "5s",
                    cut_points: Sequence[float] = (40.0, 100.0, 400.0), bout_minutes: float = 10.0,
                    bout_share: float = 0.8, valid_day_hours: float = 16.0, lx_resolution: Any = "10min",
                    nonwear_range_mg: float = 50.0, nonwear_sd_mg: float = 13.0, sample_offset: Optional[float] = None,
                    sample_scale: Optional[float] = None, calibration: Any = None, start: Any = None,
                    end: Any = None, jobs: Optional[int] = None, threads: Optional[int] = None) -> dict:
    """The options as the library takes them, each checked as the tool checks
    its own before any recording is read (ValueError naming the one at fault)."""
    given = _frames._given_calibration(sample_offset, sample_scale, calibration)
    if isinstance(cut_points, (str, bytes)) or not hasattr(cut_points, "__len__") or len(cut_points) != 3:
        raise ValueError(f"cut_points: three values in mg, light, moderate and vigorous, not {cut_points!r}")
    cuts = [_frames._number("cut_points", value) for value in cut_points]
    if not 0 < _frames._number("bout_minutes", bout_minutes) <= 24 * 60:
        raise ValueError(f"bout_minutes: above 0, at most a day, not {bout_minutes!r}")
    from_ns, to_ns = _frames._time_range(start, end)
    offset, scale = given if given is not None else (None, None)
    engine = dict(offset=offset, scale=scale, calibration_source=_frames._given_source(calibration),
                  epoch_ns=_frames._epoch_length_ns(epoch), cut_points_mg=cuts,
                  bout_ns=int(round(float(bout_minutes) * 60e9)), bout_share=_frames._number("bout_share", bout_share),
                  valid_day_hours=_frames._number("valid_day_hours", valid_day_hours),
                  lx_step_ns=_frames._epoch_length_ns(lx_resolution, "lx_resolution"),
                  nonwear_range_mg=_frames._number("nonwear_range_mg", nonwear_range_mg),
                  nonwear_sd_mg=_frames._number("nonwear_sd_mg", nonwear_sd_mg),
                  timezone=_zones.zone_name(timezone), threads=_frames._jobs_of(jobs, threads),
                  from_ns=from_ns, to_ns=to_ns)
    if not _engine._epoch_divides_an_hour(engine["epoch_ns"]):
        raise ValueError(f"epoch: {_engine._day_epoch_rule}, not {epoch!r}")
    if engine["bout_ns"] < engine["epoch_ns"]:
        raise ValueError(f"bout_minutes: at least one epoch long, not {bout_minutes!r} with epoch {epoch!r}")
    _engine._check_activity_options(engine["epoch_ns"], cuts, engine["bout_ns"], engine["bout_share"],
                                    engine["valid_day_hours"], engine["lx_step_ns"], engine["nonwear_range_mg"],
                                    engine["nonwear_sd_mg"], engine["timezone"])
    return engine


def _tables(log_or_folder: _Path, engine: dict) -> dict:
    """The library's rows for one recording, with the options as
    _engine_options gives them (raises what the library raises)."""
    logs, _, passed_over, _ = _frames._recording(log_or_folder)
    return _engine._activity(logs, _name(log_or_folder), _path_text(log_or_folder), passed_over=passed_over, **engine)


def checked_options(function: str, options: dict) -> dict:
    """The options of days or summary as the library takes them: an unknown
    one refused in the words Python uses for the function the caller called
    (TypeError), a value at fault as the library refuses it (ValueError)."""
    known = inspect.signature(_engine_options).parameters
    for name in options:
        if name not in known:
            raise TypeError(f"{function}() got an unexpected keyword argument {name!r}")
    return _engine_options(**options)


def _is_empty(value: Any) -> bool:
    return value is None or value is pd.NaT or (isinstance(value, float) and math.isnan(value))


def _instant(value: datetime.datetime, zone: datetime.tzinfo) -> pd.Timestamp:
    return pd.Timestamp(value).tz_convert(zone)


def table(columns: list, rows: list, timezone: Any = "UTC") -> ActivityTable:
    """The rows as a table whose columns have the types of the tool's cells:
    flags as booleans, counts as integers (pandas' nullable kinds where a row
    has none), dates as datetime.date, instants as timestamps in the zone."""
    frame = ActivityTable(rows, columns=columns, dtype=object) if rows else ActivityTable(columns=columns)
    zone = _zones.zone_of(timezone)
    for column in frame.columns:
        cells = list(frame[column])
        values = [value for value in cells if not _is_empty(value)]
        if not values:
            # Empty cells of a column of instants or numbers keep its kind.
            if any(value is pd.NaT for value in cells):
                frame[column] = pd.to_datetime(frame[column], utc=True).dt.tz_convert(zone)
            elif any(isinstance(value, float) for value in cells):
                frame[column] = frame[column].astype("float64")
            continue
        whole = len(values) == len(frame)
        if all(isinstance(value, bool) for value in values):
            frame[column] = frame[column].astype(bool if whole else "boolean")
        elif all(isinstance(value, int) and not isinstance(value, bool) for value in values):
            frame[column] = frame[column].astype("int64" if whole else "Int64")
        elif all(isinstance(value, (int, float)) and not isinstance(value, bool) for value in values):
            frame[column] = frame[column].astype("float64")
        elif all(isinstance(value, datetime.datetime) for value in values):
            frame[column] = pd.to_datetime(frame[column], utc=True).dt.tz_convert(zone)
    return frame


def row(columns: list, values: list, timezone: Any = "UTC") -> ActivityRow:
    """A summary row: its instants as timestamps in the zone."""
    zone = _zones.zone_of(timezone)
    return ActivityRow((name, _instant(value, zone) if isinstance(value, datetime.datetime) and value is not pd.NaT
                        else value)
                       for name, value in zip(columns, values))


def days(log_or_folder: _Path, **options: Any) -> pd.DataFrame:
    """One row per local calendar day of a recording's activity.

    Parameters
    ----------
    log_or_folder : str or os.PathLike
        A raw log or a recording folder, as for :func:`varnstead.samples`.
    timezone : str
        The wearer's local time, by which days run from midnight to
        midnight: "UTC" (the default), a fixed offset such as "+02:00", or an
        IANA zone such as "Europe/London" (a day on which the clocks change
        has 23 or 25 hours).
    epoch : str, pandas.Timedelta or number
        The epoch the outcomes are counted in, "5s" by default (a whole
        number of seconds that divides an hour, from 1 s to 1 h); ENMO and MAD
        per epoch (van Hees 2013; Vähä-Ypyä 2015), after the autocalibration
        (van Hees 2014) unless a calibration is given.
    cut_points : (float, float, float)
        Light, moderate and vigorous from these ENMO values in mg (40, 100,
        400; Hildebrand 2014, 2017): inactive < light < moderate < vigorous,
        each band opening at its cut point.
    bout_minutes, bout_share : float
        Bouts of ``bout_minutes`` (10), beside those of 1, 5 and 10 minutes,
        found as the field's reference tool finds them: around each run of
        epochs whose centred window holds at least ``bout_share`` (0.8)
        epochs at or above the moderate cut point, from its first such epoch
        not yet in a bout to its last; a break of more than 60 s below the
        cut point is never within a bout.
    valid_day_hours : float
        Worn hours that make a day valid (16).
    lx_resolution : str, pandas.Timedelta or number
        The step between the starts of the L5, M5 and M10 windows, "10min"
        (the reference tool's) by default, a whole number of epochs.
    nonwear_range_mg, nonwear_sd_mg : float
        An axis is still in a 60-minute non-wear window when its range is
        under ``nonwear_range_mg`` (50, the published rule; the reference
        tool's default is 150 since 2023) and its SD under ``nonwear_sd_mg``
        (13); a quarter hour with two still axes is not worn (van Hees 2011,
        2013), and short wear between non-wear is invalid too.
    sample_offset, sample_scale, calibration : optional
        The units, as for :func:`varnstead.samples`; without any, the
        recording is calibrated from its own still periods.
    start, end : optional
        Only samples with ``start <= time < end``.
    jobs : int, optional
        Threads to read the recording on, 1 to 256 (default: the
        processors, at most 8), as for :func:`varnstead.epochs`; the former
        name ``threads`` is still taken, with a DeprecationWarning.

    Returns
    -------
    pandas.DataFrame
        The columns of ``varnstead days`` (see ``docs/columns.md``):
        ``recording``, ``path`` (as given), ``date``, ``weekday``,
        ``hours_recorded``,
        ``hours_worn``, ``valid``, ``enmo_mg`` and ``mad_mg`` of the whole
        day (its time not worn imputed from the same time of the other days,
        a short first or last day padded so at its own clock time),
        ``enmo_worn_mg``, the minutes of each band, ``mvpa_minutes``,
        ``mvpa_bout_minutes``, ``mvpa_bout_1_minutes``,
        ``mvpa_bout_5_minutes``, ``mvpa_bout_10_minutes``, ``m60_mg``,
        ``m30_mg``, ``m10_mg`` (MX metrics, Rowlands 2019), ``ig_gradient``,
        ``ig_intercept``, ``ig_rsquared`` (intensity gradient, Rowlands
        2018), ``least_active_5h_mg``, ``least_active_5h_start``,
        ``most_active_5h_mg``, ``most_active_5h_start``,
        ``most_active_10h_mg``, ``most_active_10h_start`` (Witting 1990; Van
        Someren 1999: windows every ``lx_resolution`` wrapping within the
        day, the middle of equal ones), the night's ``onset``, ``wake``,
        ``sleep_hours``, the recording's account (``sample_rate_hz``,
        ``logs_passed_over``, ``gap_count``, ``gap_hours``,
        ``samples_set_aside``, ``nonwear_hours``, ``calibration``,
        ``calibration_error_before_mg``, ``calibration_error_after_mg`` and
        ``notes``, naming what was passed over or set aside) and ``error``;
        NaN or None where a day has no value.
    """
    engine = checked_options("days", options)
    tables = _tables(log_or_folder, engine)
    return table(tables["day_columns"], tables["days"], engine["timezone"])


def summary(log_or_folder: _Path, **options: Any) -> dict:
    """The activity of a whole recording, as one row of ``varnstead summary``.

    Takes the parameters of :func:`days`. Returns a dict of the summary's
    columns: ``recording``, ``path`` (as given), ``start`` and ``end`` (UTC), ``days_recorded``, ``valid_days``,
    ``valid_weekdays``, ``valid_weekend_days``, ``mean_<column>`` (and
    ``_weekday``, ``_weekend``, and ``_weighted``: (5 × weekday + 2 ×
    weekend) / 7) of each day column over the valid days,
    ``nights_judged`` and the judged nights' means, spread and regularity
    (``mean_night_spt_hours`` .. ``sri_fraction_valid``, docs/columns.md),
    ``is`` and ``iv`` (Witting 1990, from the hourly means of ENMO over the
    clock hours worn throughout), ``least_active_5h_mg``, ``least_active_5h_start``, ``most_active_10h_mg``,
    ``most_active_10h_start`` and ``ra`` of the valid days' mean 24-hour profile, the
    calibration used (``offset_x`` .. ``scale_z``, ``calibration_error_mg``),
    the recording's account as in :func:`days`, and ``error``: None, or the
    account's ``notes`` when a fault changed the outcome (a log passed over,
    samples set aside, a fit from the data not used).
    """
    engine = checked_options("summary", options)
    tables = _tables(log_or_folder, engine)
    return row(tables["summary_columns"], tables["summary"], engine["timezone"])


def _failed_row(columns: list, name: str, path: str, error: str) -> list:
    row: list = [None] * len(columns)
    row[0], row[1] = name, path
    row[-1] = error
    return row


def failed_tables(log_or_folder: _Path, error: Union[BaseException, str]) -> dict:
    """The rows of a recording that could not be analysed: its name, its
    path and the cause in ``error``, every other cell empty."""
    name, path, cause = _name(log_or_folder), _path_text(log_or_folder), str(error)
    day_columns, summary_columns = _engine._day_columns(), _engine._summary_columns()
    return {"day_columns": day_columns, "days": [_failed_row(day_columns, name, path, cause)],
            "summary_columns": summary_columns, "summary": _failed_row(summary_columns, name, path, cause)}


def recording_rows(log_or_folder: str, **options: Any) -> dict:
    """The day rows and the summary row of one recording, or rows that hold
    its error: the task the cohort runs for each recording, which reads its
    recording on one thread (the recordings themselves run side by side).
    Never raises."""
    try:
        return _tables(log_or_folder, _engine_options(jobs=1, **options))
    except Exception as error:  # the recording fails alone
        return failed_tables(log_or_folder, error)
