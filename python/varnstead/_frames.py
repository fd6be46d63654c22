"""Samples, epochs and calibration of a recording as pandas objects.

The library reads and computes; this module only gives its columns an index
of UTC times and gathers what it reports into dictionaries.
"""
from __future__ import annotations

import decimal
import json
import math
import numbers
import os
import warnings
from typing import Any, Literal, Mapping, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _engine
from ._zones import zone_of

_Path = Union[str, os.PathLike]
# A log, a recording folder, or logs named one by one.
_Recording = Union[_Path, Sequence[_Path]]
_Time = Union[str, int, float, "pd.Timestamp", Any]
_Calibration = Union[_Path, Mapping[str, Any]]

__all__ = ["samples", "read", "epochs", "calibrate"]


def _recording(log_or_folder: _Recording) -> tuple[list[str], str, list[tuple[str, str]], list[dict]]:
    """The logs of a log or folder as ``varnstead samples`` takes them, the
    line naming the folder's entries passed over as no log ("" for none),
    which is also given as a warning, those of them that may have been logs
    as (name, why), for the recording's account, and every one of them as a
    dict of its ``name`` and ``why``. Logs named one by one in a list are the
    recording as told, in order of their paths."""
    named = list(log_or_folder) if isinstance(log_or_folder, (list, tuple)) else [log_or_folder]
    for path in named:
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise TypeError(f"log_or_folder: a path (str, bytes or os.PathLike) or a list of them, not {path!r}")
    if isinstance(log_or_folder, (list, tuple)):
        if not log_or_folder:
            raise ValueError("no log given")
        return _engine._named_logs(named), "", [], []
    logs, passed_over, passed_over_logs, entries = _engine._recording_logs(log_or_folder, with_passed_over=True)
    if passed_over:
        warnings.warn(passed_over, stacklevel=4)
    return logs, passed_over, passed_over_logs, entries


def _logs(log_or_folder: _Recording) -> tuple[list[str], str]:
    """The logs and the line naming what was passed over, as _recording."""
    logs, passed_over, _, _ = _recording(log_or_folder)
    return logs, passed_over


# What datetime64[ns] holds: 1677-09-21 .. 2262-04-11.
_NS_BOUNDS = (-(2**63) + 1, 2**63 - 1)


def _utc_ns(moment: Optional[_Time], name: str) -> Optional[int]:
    """UTC nanoseconds of a time: anything pandas.Timestamp takes (a naive
    time is UTC), or UTC seconds as a number, taken exactly as written
    (1433145601.13 is .130 s, not the nearest double times 1e9)."""
    if moment is None:
        return None
    if isinstance(moment, bool):
        raise ValueError(f"{name}: a time, not {moment!r}")
    if isinstance(moment, (int, float)):
        if isinstance(moment, float) and not math.isfinite(moment):
            raise ValueError(f"{name}: a time, not {moment!r}")
        seconds = decimal.Decimal(repr(moment)) if isinstance(moment, float) else decimal.Decimal(moment)
        ns = int((seconds * 1_000_000_000).to_integral_value(decimal.ROUND_HALF_EVEN))
    else:
        try:
            stamp = pd.Timestamp(moment)
        except (TypeError, ValueError, OverflowError) as error:
            raise ValueError(f"{name}: not a time: {moment!r} ({error})") from None
        if stamp is pd.NaT:
            raise ValueError(f"{name}: not a time: {moment!r}")
        stamp = stamp.tz_localize("UTC") if stamp.tzinfo is None else stamp.tz_convert("UTC")
        ns = int(stamp.value)
    if not _NS_BOUNDS[0] <= ns <= _NS_BOUNDS[1]:
        raise ValueError(f"{name}: {moment!r} lies outside the times of datetime64[ns] (1677-09-21 .. 2262-04-11)")
    return ns


def _time_range(start: Optional[_Time], end: Optional[_Time]) -> tuple[Optional[int], Optional[int]]:
    """start and end as nanoseconds; as the tool's --from and --to, start
    must come before end."""
    from_ns, to_ns = _utc_ns(start, "start"), _utc_ns(end, "end")
    if from_ns is not None and to_ns is not None and from_ns >= to_ns:
        raise ValueError(f"start must come before end ({start!r} is not before {end!r})")
    return from_ns, to_ns


def _rate_hz(resample_hz: Any) -> int:
    """A whole rate from 1 to 1000000 Hz, as the tool's --resample."""
    whole = isinstance(resample_hz, (int, np.integer)) and not isinstance(resample_hz, bool)
    if isinstance(resample_hz, float) and resample_hz.is_integer():
        whole = True
    if not whole or not 1 <= resample_hz <= 1_000_000:
        raise ValueError(f"resample_hz: a whole rate from 1 to 1000000 Hz, not {resample_hz!r}")
    return int(resample_hz)


def _timestamp(ns: int) -> pd.Timestamp:
    return pd.Timestamp(ns, unit="ns", tz="UTC")


def _number(name: str, value: Any) -> float:
    """A number an argument gives (an int, a float, a numpy number or a
    text Python reads as one); anything else a ValueError naming it."""
    if isinstance(value, bool):
        raise ValueError(f"{name}: a number, not {value!r}")
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name}: a number, not {value!r}") from None


def _given_calibration(sample_offset: Optional[float], sample_scale: Optional[float],
                       calibration: Optional[_Calibration]):
    """(offset, scale) per axis that the caller gave, or None."""
    if calibration is not None:
        if sample_offset is not None or sample_scale is not None:
            raise ValueError("give sample_offset and sample_scale, or calibration, not both")
        if isinstance(calibration, Mapping):
            return _engine._calibration_json(json.dumps(dict(calibration)))
        if not isinstance(calibration, (str, bytes, os.PathLike)):
            raise ValueError("calibration: a dict with offset and scale, or a calibration file, "
                             f"not {calibration!r}")
        return _engine._calibration_file(calibration)
    if sample_offset is None and sample_scale is None:
        return None
    if sample_offset is None or sample_scale is None:
        raise ValueError("sample_offset and sample_scale go together")
    return [_number("sample_offset", sample_offset)] * 3, [_number("sample_scale", sample_scale)] * 3


_UNSET: Any = object()


def _calibration_keyword(calibration: Any, calibrate: Any) -> Any:
    """``calibration``, or what the older keyword ``calibrate`` gave (True
    for the calibration found from the data)."""
    if calibrate is _UNSET:
        return calibration
    warnings.warn("read(calibrate=...) is now read(calibration=...)", DeprecationWarning, stacklevel=3)
    if calibration is not None:
        raise ValueError("give calibration, not calibrate as well")
    return calibrate


def _nonwear_mask(time_ns: np.ndarray, periods: list[tuple[int, int]]) -> np.ndarray:
    """True for each sample whose time lies in a period, whatever the order
    of the times (they go back where the device's clock did)."""
    merged: list[list[int]] = []
    for begin, stop in sorted(periods):
        if merged and begin <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], stop)
        else:
            merged.append([begin, stop])
    if not merged:
        return np.zeros(len(time_ns), dtype=bool)
    starts = np.array([begin for begin, _ in merged], dtype=np.int64)
    stops = np.array([stop for _, stop in merged], dtype=np.int64)
    latest = np.searchsorted(starts, time_ns, side="right") - 1  # the last period starting at or before
    return (latest >= 0) & (time_ns < stops[np.maximum(latest, 0)])


def _found_calibration(logs: list[str], from_ns: Optional[int], to_ns: Optional[int]) -> dict:
    """The calibration from the recording's still periods, refused (as the
    tool refuses it) when the fit ran out of iterations before it converged.
    A fit that does not help (see ``not_used``) gives ``used_offset`` and
    ``used_scale``, the device's own scale where it started, with a warning."""
    report = _engine._autocalibrate(logs, from_ns=from_ns, to_ns=to_ns)
    _refuse_unconverged(report)
    if report["not_used"]:
        warnings.warn(f"{report['not_used_message']}: read with the device's own scale", stacklevel=4)
    return report


def _refuse_unconverged(report: dict) -> None:
    if not report["converged"]:
        raise ValueError(f"the calibration from the data did not converge in {report['iterations']} iterations "
                         f"(error {report['error_before_mg']:.2f} mg before, {report['error_after_mg']:.2f} mg "
                         "after), so it is not used; give calibration, or sample_offset and sample_scale")


def _given_source(calibration: Optional[_Calibration]) -> str:
    """Where a calibration the caller gave comes from, for the account: a
    file or its dict, else the device's one offset and scale."""
    return "file" if calibration is not None else "device"


def _calibration_account(source: str, report: Optional[dict]) -> tuple:
    """The account of the calibration used, as the library takes it:
    (source, error before, error after, why the fit was not used)."""
    if report is None:
        return source, math.nan, math.nan, ""
    return ("none" if report["not_used"] else "data", report["error_before_mg"], report["error_after_mg"],
            report["not_used"])


def _given_or_found(given: Optional[tuple], logs: list[str], from_ns: Optional[int], to_ns: Optional[int],
                    source: str = "device") -> tuple:
    """The offsets and scales given, or else those found from the
    recording's still periods (the device's own where the fit does not
    help), and the calibration's account."""
    if given is not None:
        return given[0], given[1], _calibration_account(source, None)
    report = _found_calibration(logs, from_ns, to_ns)
    return report["used_offset"], report["used_scale"], _calibration_account(source, report)


def _utc_index(time_ns: np.ndarray) -> pd.DatetimeIndex:
    # A view of the library's times, not a copy: datetime64[ns] has their
    # layout, and UTC is what they count in.
    times = pd.arrays.DatetimeArray(time_ns.view("datetime64[ns]"), dtype=pd.DatetimeTZDtype(tz="UTC"), copy=False)
    return pd.DatetimeIndex(times, name="time", copy=False)


def _frame(time_ns: np.ndarray, x: np.ndarray, y: np.ndarray, z: np.ndarray) -> pd.DataFrame:
    return pd.DataFrame({"x": x, "y": y, "z": z}, index=_utc_index(time_ns), copy=False)


def _recording_info(info: dict) -> dict:
    gaps = [{"sample": gap["sample"], "end": _timestamp(gap["end_ns"]), "resume": _timestamp(gap["resume_ns"]),
             "log": gap["log"], "record": gap["record"], "set_aside": gap["set_aside"]} for gap in info["gaps"]]
    start = _timestamp(info["first_ns"]) if info["samples"] else None
    end = _timestamp(info["last_ns"]) if info["samples"] else None
    return {
        "start": start,
        "end": end,
        "duration": (end - start) if info["samples"] else pd.Timedelta(0),
        "samples": info["samples"],
        "sample_rate_hz": info["sample_rate_hz"],
        "record_interval": pd.Timedelta(info["record_interval_ns"], unit="ns"),
        "gaps": gaps,
        "gap_count": info["gap_count"],
        "samples_set_aside": info["samples_set_aside"],
        "set_aside": dict(info["set_aside"]),
        "logs": info["logs"],
        "account": info["account"],
        "notes": info["account"]["notes"] or "",
    }


def _calibration_info(offset, scale, source: str, report: Optional[dict]) -> dict:
    described = {"offset": list(offset), "scale": list(scale), "source": source}
    if report is not None:
        for key in ("error_before_mg", "error_after_mg", "iterations", "converged", "windows_examined",
                    "windows_used", "not_used"):
            described[key] = report[key]
    return described


def samples(log_or_folder: _Recording, units: Optional[Literal["counts", "g"]] = None, *,
            sample_offset: Optional[float] = None, sample_scale: Optional[float] = None,
            calibration: Optional[_Calibration] = None, start: Optional[_Time] = None,
            end: Optional[_Time] = None) -> pd.DataFrame:
    """Every sample of a log or a recording folder, with its own UTC time.

    A record's ten samples are spread evenly from its record time to the next
    record's; a step between records that goes back or is far from the usual
    one is a gap, across which nothing is interpolated. Where the clock went
    back, the samples whose time is not after the last one given are set
    aside (counted with the gap), so the times always increase. The columns
    are the library's arrays themselves, not copies.

    Parameters
    ----------
    log_or_folder : str or os.PathLike, or a list of them
        A raw log, or a recording folder: its files whose names begin with a
        lowercase "r" and that can be logs (of a usable size, with the
        start-time field in their header and a time at the start of their
        first record; never an output such as ``r0001.compact`` or
        ``r0001.csv``), in byte order of their names. Entries passed over (a
        ``readme.txt``, a file cut short) are named in a warning. A folder
        whose logs overlap in time (a copy such as ``r0004.bak``) raises
        ValueError naming them: give the logs to take as a list instead,
        which is read in order of the paths.
    units : {"counts", "g"}, optional
        Raw counts (int16), or g (float64): ``(raw - offset) / scale`` per
        axis. By default g when a calibration is given, else counts (as
        ``varnstead samples``).
    sample_offset, sample_scale : float, optional
        One offset and scale for every axis, the numbers a host gives
        ``SetParameters``.
    calibration : dict or str or os.PathLike, optional
        ``{"offset": [x, y, z], "scale": [x, y, z]}`` in counts, or a
        calibration file as ``varnstead calibrate`` (and :func:`calibrate`)
        writes it. With ``units="g"`` and no calibration given, the recording
        is calibrated from its own still periods first.
    start, end : str, pandas.Timestamp, datetime or number, optional
        Only samples with ``start <= time < end`` (UTC; numbers are UTC
        seconds).

    Returns
    -------
    pandas.DataFrame
        Columns ``x``, ``y``, ``z``; a ``DatetimeIndex`` named ``time``, UTC.

    Raises
    ------
    FileNotFoundError
        The log or folder is missing or cannot be opened.
    ValueError
        A log's size is not usable, the calibration is unusable, or it
        cannot be found from the data.
    """
    given = _given_calibration(sample_offset, sample_scale, calibration)
    if units is None:
        units = "counts" if given is None else "g"
    if units not in ("counts", "g"):
        raise ValueError(f'units must be "counts" or "g", not "{units}"')
    if units == "counts" and given is not None:
        raise ValueError('units="counts" takes no calibration')
    from_ns, to_ns = _time_range(start, end)
    logs, _ = _logs(log_or_folder)
    if units == "g" and given is None:
        report = _found_calibration(logs, from_ns, to_ns)
        given = report["used_offset"], report["used_scale"]
    offset, scale = given if given is not None else (None, None)
    time_ns, x, y, z, _ = _engine._samples(logs, offset, scale, from_ns, to_ns)
    return _frame(time_ns, x, y, z)


def read(log_or_folder: _Recording, *, calibration: Union[None, bool, _Calibration] = None,
         sample_offset: Optional[float] = None, sample_scale: Optional[float] = None,
         detect_nonwear: bool = True, resample_hz: Optional[int] = None, start: Optional[_Time] = None,
         end: Optional[_Time] = None, calibrate: Any = _UNSET) -> tuple[pd.DataFrame, dict]:
    """A recording's samples in g and what is known about it.

    Parameters
    ----------
    log_or_folder : str or os.PathLike, or a list of them
        A raw log, a recording folder or logs named one by one, as for
        :func:`samples`.
    calibration : dict, str or os.PathLike, False or None
        A calibration (as for :func:`samples`): use it. None (or True):
        calibrate from the recording's own still periods. False: raw counts,
        as float64, with no non-wear detection. ``calibrate=`` is the older
        name of this keyword.
    sample_offset, sample_scale : float, optional
        One offset and scale for every axis, as for :func:`samples`.
    detect_nonwear : bool
        Set the samples of periods when the device was not worn to NaN: in
        60-minute windows moved by 15 minutes, not worn where at least two
        axes are still (standard deviation under 13 mg and range under
        50 mg).
    resample_hz : int, optional
        Resample to this many samples per second (a whole number, 1 to
        1000000), on a grid of whole
        multiples of its period in UTC, by linear interpolation between the
        samples on either side, never across a gap.
    start, end : optional
        Only samples with ``start <= time < end``, as for :func:`samples`.

    Returns
    -------
    data : pandas.DataFrame
        Columns ``x``, ``y``, ``z`` in g (float64); UTC ``DatetimeIndex``.
    info : dict
        ``start``, ``end`` (pandas.Timestamp, UTC), ``duration``,
        ``samples``, ``sample_rate_hz``, ``record_interval``, ``gaps`` (each
        with ``end`` of the samples before it, ``resume``, ``log``,
        ``record`` and ``set_aside``, the samples after it whose time was not
        after the last one kept; the first 32, the longest 32 of the rest
        and the last), ``gap_count`` (all of them), ``samples_set_aside``
        (in all), ``set_aside`` (those by why: ``clock_back``, their time
        not after the last one kept; ``time_out_of_sequence``, of records
        whose time alone broke the succession; ``time_not_real``, of records
        whose time is no real date and time), ``logs``, ``recording`` (the folder's name; for a log,
        that of the folder it lies in), ``unit`` and ``unit_settings`` (what
        the first log's header text says of the unit before and after its
        start-time field, as written), ``passed_over`` (the list of a folder's
        entries passed over as no log, each a dict of its ``name`` and ``why``), ``calibration`` (``offset``, ``scale``,
        ``source``: "device", "file", "data" or "none" where the fit from
        the data did not help and the device's own scale was used, and,
        from an autocalibration, ``error_before_mg``, ``error_after_mg``,
        ``iterations``, ``converged``, ``windows_used``, ``not_used`` ...;
        None for counts), ``nonwear`` (a list of
        (start, end) periods) and ``nonwear_time``; with ``resample_hz``,
        ``resampled_hz`` and ``resampled_samples``; ``account``, the
        recording's account under the column names of the day tables
        (``sample_rate_hz``, ``logs_passed_over``, ``gap_count``,
        ``gap_hours``, ``samples_set_aside``, ``nonwear_hours``,
        ``calibration``, ``calibration_error_before_mg``,
        ``calibration_error_after_mg``, ``notes``) with its details
        (``passed_over`` as (name, why), ``set_aside`` by reason,
        ``longest_gap_hours``, ``logs_read``); and ``notes``, the account's
        line naming what was passed over or set aside ("" for nothing).

    Raises
    ------
    As :func:`samples`; ValueError also when the recording cannot be
    calibrated from its data (too few still periods or orientations).
    """
    calibration = _calibration_keyword(calibration, calibrate)
    counts = calibration is False
    given = None if counts or calibration is True else _given_calibration(sample_offset, sample_scale, calibration)
    rate_hz = _rate_hz(resample_hz) if resample_hz is not None else None
    from_ns, to_ns = _time_range(start, end)
    logs, _, passed_over_logs, passed_over = _recording(log_or_folder)
    report = None
    if counts:
        offset, scale = [0.0] * 3, [1.0] * 3
    elif given is None:
        report = _found_calibration(logs, from_ns, to_ns)
        offset, scale = report["used_offset"], report["used_scale"]
    else:
        offset, scale = given
    chosen = _calibration_account("counts" if counts else _given_source(calibration), report)
    account = dict(calibration=chosen, passed_over=passed_over_logs)
    if rate_hz is not None:
        time_ns, x, y, z, raw_info = _engine._resampled(logs, rate_hz, offset, scale, from_ns, to_ns, **account)
    else:
        time_ns, x, y, z, raw_info = _engine._samples(logs, offset, scale, from_ns, to_ns, **account)
    info = _recording_info(raw_info)
    named = logs[0] if isinstance(log_or_folder, (list, tuple)) else log_or_folder
    info.update(_engine._recording_identity(named, logs))
    info["passed_over"] = passed_over
    info["calibration"] = None if counts else _calibration_info(offset, scale, chosen[0], report)
    periods: list[tuple[int, int]] = []
    if detect_nonwear and not counts:
        # The account of this reading holds the non-wear hours too.
        _, periods, epochs_info = _engine._epochs(logs, 60_000_000_000, offset, scale, from_ns, to_ns,
                                                  arm_angle=False, **account)
        info["account"] = epochs_info["account"]
        unworn = _nonwear_mask(time_ns, periods)
        for axis in (x, y, z):
            axis[unworn] = np.nan
    info["nonwear"] = [(_timestamp(begin), _timestamp(stop)) for begin, stop in periods]
    info["nonwear_time"] = sum((stop - begin for begin, stop in info["nonwear"]), pd.Timedelta(0))
    if rate_hz is not None:
        info["resampled_hz"] = rate_hz
        info["resampled_samples"] = int(len(time_ns))
    return _frame(time_ns, x, y, z), info


_MOST_JOBS = 8


def _jobs_of(jobs: Optional[int], threads: Optional[int] = None) -> int:
    """The threads a reading takes, as the tool's -j: 1 to 256, by default the
    processors, at most 8. ``threads``, the former name, is taken with a
    DeprecationWarning."""
    if threads is not None:
        warnings.warn("threads= is now jobs=; the former name goes in a later version", DeprecationWarning,
                      stacklevel=3)
        if jobs is None:
            jobs = threads
    if jobs is None:
        return min(os.cpu_count() or 1, _MOST_JOBS)
    if not _is_whole_number(jobs) or not 1 <= jobs <= 256:
        raise ValueError(f"jobs: from 1 to 256, not {jobs!r}")
    return int(jobs)


def _is_whole_number(value: Any) -> bool:
    """An int or a numpy integer, never a truth value."""
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def _epoch_length_ns(epoch: Union[str, float, int, "pd.Timedelta", Any], name: str = "epoch") -> int:
    """The length in nanoseconds, held within what the library takes, whose
    range check then refuses a length too long or too short in its words.
    A number, or a text of digits alone, counts seconds, as the tool's
    ``--epoch 60`` does."""
    try:
        if isinstance(epoch, str) and _is_plain_number(epoch):
            epoch = float(epoch)
        # A numpy number is seconds too, as a Python one (pandas would take it as nanoseconds).
        if isinstance(epoch, numbers.Real) and not isinstance(epoch, (bool, np.bool_)):
            ns = round(float(epoch) * 1_000_000_000) if not _is_whole_number(epoch) else int(epoch) * 1_000_000_000
        else:
            ns = int(pd.Timedelta(epoch).value)
    except (TypeError, ValueError, OverflowError) as error:
        raise ValueError(f"{name}: not a length such as '60s', '500ms' or 5 (seconds): {epoch!r} ({error})") from None
    return max(-(2 ** 63), min(ns, 2 ** 63 - 1))


def _is_plain_number(text: str) -> bool:
    try:
        float(text)
    except ValueError:
        return False
    return text.strip() != "" and text.strip().lower() not in ("nan", "inf", "-inf", "+inf", "infinity")


def epochs(log_or_folder: _Recording, epoch: Union[str, float, "pd.Timedelta"] = "60s", *,
           sample_offset: Optional[float] = None, sample_scale: Optional[float] = None,
           calibration: Optional[_Calibration] = None, start: Optional[_Time] = None,
           end: Optional[_Time] = None, timezone: Optional[str] = None,
           jobs: Optional[int] = None) -> pd.DataFrame:
    """Epoch summaries of a log or a recording folder, in g.

    Epochs are whole multiples of their length in UTC (60 s epochs start on
    the minute).

    Parameters
    ----------
    log_or_folder : str or os.PathLike, or a list of them
        As for :func:`samples`.
    epoch : str, pandas.Timedelta, datetime.timedelta or number
        The length: "60s", "5s", "500ms", "15min", or seconds; 1 ms to 1 h.
    sample_offset, sample_scale, calibration : optional
        The units, as for :func:`samples`; without any, the recording is
        calibrated from its own still periods.
    start, end : optional
        Only samples with ``start <= time < end``.
    timezone : str, optional
        The index in this zone (an IANA name such as "Europe/London", a
        fixed offset such as "+02:00", or "UTC"), as ``--timezone`` writes
        the starts; UTC without it.
    jobs : int, optional
        Threads to read the recording on, 1 to 256 (default: the
        processors, at most 8); the epochs are those of one thread.

    Returns
    -------
    pandas.DataFrame
        Indexed by the epoch's ``start`` (UTC, or in ``timezone``), the columns of ``varnstead
        epochs``: ``samples``, ``enmo_mg`` (mean of max(0, |a| - 1 g)),
        ``mad_mg`` (mean absolute deviation of |a|), ``x_mean_g``,
        ``y_mean_g``, ``z_mean_g``, ``x_sd_g``, ``y_sd_g``, ``z_sd_g``,
        ``length_mean_g`` (mean of |a|), ``anglez_deg`` (the arm's angle to
        the horizontal from 5 s rolling medians taken every tenth of a
        second, van Hees 2015, as the field's reference tool computes it),
        ``coverage``
        (of the epoch, by its samples), ``still`` and ``nonwear``.
        ``attrs["account"]`` is the recording's account, as :func:`read`
        gives it.
    """
    zone = zone_of(timezone) if timezone is not None else None
    threads = _jobs_of(jobs)
    given = _given_calibration(sample_offset, sample_scale, calibration)
    from_ns, to_ns = _time_range(start, end)
    logs, _, passed_over, _ = _recording(log_or_folder)
    offset, scale, chosen = _given_or_found(given, logs, from_ns, to_ns, _given_source(calibration))
    columns, _, info = _engine._epochs(logs, _epoch_length_ns(epoch), offset, scale, from_ns, to_ns,
                                       threads=threads, calibration=chosen, passed_over=passed_over)
    index = _utc_index(columns.pop("start_ns")).rename("start")
    if zone is not None:
        index = index.tz_convert(zone)
    frame = pd.DataFrame(columns, index=index, copy=False)
    frame.attrs["account"] = info["account"]
    return frame


def calibrate(log_or_folder: _Recording, *, start: Optional[_Time] = None, end: Optional[_Time] = None) -> dict:
    """Calibration from the recording's own still periods.

    Still 10 s windows (every axis's standard deviation under 13 mg) are fitted
    per axis with an offset and a scale so that their mean vectors have a
    length of 1 g.

    Returns
    -------
    dict
        What ``varnstead calibrate`` writes: ``offset`` and ``scale`` in
        counts (g = (raw - offset) / scale), ``error_before_mg`` and
        ``error_after_mg`` (mean | |a| - 1 g | of the windows), ``iterations``,
        ``initial``, ``windows_examined``, ``windows_used`` and ``windows``.
        It can be given as ``calibration`` to the other functions.

    Raises
    ------
    ValueError
        Too few still windows, they miss an orientation (every axis must
        point both up and down somewhere), the fit was still moving after
        its last iteration (``converged`` would be false), or it does not
        help (its error after 10 mg or more, or not below the error before),
        as the tool refuses it.
    """
    from_ns, to_ns = _time_range(start, end)
    report = _engine._autocalibrate(_logs(log_or_folder)[0], from_ns=from_ns, to_ns=to_ns)
    _refuse_unconverged(report)
    if report["not_used"]:
        raise ValueError(f"{report['not_used_message']}; give the device's calibration, or sample_offset and "
                         "sample_scale")
    return json.loads(report["json"])
