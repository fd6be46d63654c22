"""Activity counts of a recording per epoch as a pandas DataFrame.

The library reads the recording and makes the counts (Neishabouri et al.
2022) and the count methods; this module gives the columns their index.
"""
from __future__ import annotations

from typing import Any, Literal, Optional, Sequence, Union

import pandas as pd

from . import _engine
from ._frames import (_Calibration, _Recording, _Time, _epoch_length_ns, _given_calibration, _given_or_found,
                      _given_source, _jobs_of, _recording, _time_range, _utc_index)
from ._zones import zone_name, zone_of

__all__ = ["counts"]


def counts(log_or_folder: _Recording, epoch: Union[str, float, "pd.Timedelta"] = "60s", *,
           sample_offset: Optional[float] = None, sample_scale: Optional[float] = None,
           calibration: Optional[_Calibration] = None, start: Optional[_Time] = None,
           end: Optional[_Time] = None, timezone: str = "UTC",
           align: Literal["clock", "first-sample"] = "clock",
           gain: Literal["published", "firmware"] = "published",
           resample: Optional[Literal["linear", "fir"]] = None,
           count_axis: Literal["x", "y", "z", "vm"] = "y",
           nonwear: Optional[Literal["choi", "troiano"]] = None,
           sleep: Optional[Literal["cole-kripke", "sadeh"]] = None,
           cut_points: Union[None, str, Sequence[float]] = None, jobs: Optional[int] = None) -> pd.DataFrame:
    """Activity counts per epoch, as ``varnstead counts`` writes them.

    The counts are those Neishabouri et al. (2022, Scientific Reports
    12:16860) define, from the samples in g at 30 to 100 Hz in steps of
    10 Hz; the filters start afresh after each gap.

    Parameters
    ----------
    log_or_folder : str or os.PathLike, or a list of them
        As for :func:`varnstead.samples`.
    epoch : str, pandas.Timedelta or number
        Whole seconds from 1 s to 60 s ("60s" by default).
    sample_offset, sample_scale, calibration : optional
        The units, as for :func:`varnstead.samples`; without any, the
        recording is calibrated from its own still periods.
    start, end : optional
        Only samples with ``start <= time < end``.
    timezone : str
        Epochs on this zone's clock, and the index in it ("UTC" by default).
    align : "clock" or "first-sample"
        Epochs on the clock, or from the first sample as the published
        method cuts them.
    gain : "published" or "firmware"
        17.127404 or 17.128125.
    resample : None, "linear" or "fir"
        For a rate the published method does not define (25 Hz, say): the
        samples interpolated linearly onto 30 Hz, or by a windowed sinc
        (Lanczos, 3 lobes) in each stretch. The counts are then
        approximate, and ``attrs["approximate"]`` is True. Without it such a
        recording raises ValueError.
    count_axis : "x", "y", "z" or "vm"
        The series of the count methods: y, the literature's "axis 1", by
        default.
    nonwear : "choi" or "troiano", optional
        Choi et al. 2011 or Troiano et al. 2007 (60 s epochs): a column
        ``nonwear``.
    sleep : "cole-kripke" or "sadeh", optional
        Cole et al. 1992 or Sadeh et al. 1994 (60 s epochs): a column ``sleep``.
    cut_points : "troiano", "freedson" or three counts per minute, optional
        Troiano et al. 2008, Freedson et al. 1998, or sedentary < A <= light
        < B <= moderate < C <= vigorous (60 s epochs): a column ``intensity``.
    jobs : int, optional
        Threads to read the recording on, 1 to 256 (default: the
        processors, at most 8); the counts are those of one thread.

    Returns
    -------
    pandas.DataFrame
        Indexed by the epoch's ``start`` (in ``timezone``): ``axis_x``,
        ``axis_y``, ``axis_z`` (integers), ``vm``, ``partial`` (samples
        missing from the epoch), then ``nonwear``, ``sleep``, ``intensity``
        as asked for, and ``approximate`` when resampled. ``attrs`` holds
        ``approximate``, ``rate_hz`` and ``account``, the recording's account
        as :func:`varnstead.read` gives it.
    """
    zone = zone_of(timezone)
    threads = _jobs_of(jobs)
    given = _given_calibration(sample_offset, sample_scale, calibration)
    from_ns, to_ns = _time_range(start, end)
    if cut_points is not None and not isinstance(cut_points, str):
        cut_points = [float(value) for value in cut_points]
    logs, _, passed_over, _ = _recording(log_or_folder)
    offset, scale, chosen = _given_or_found(given, logs, from_ns, to_ns, _given_source(calibration))
    columns, approximate, rate_hz, account = _engine._counts(
        logs, _epoch_length_ns(epoch), offset, scale, from_ns, to_ns, timezone=zone_name(timezone), align=align,
        gain=gain, resample=resample, count_axis=count_axis, nonwear=nonwear, sleep=sleep, cut_points=cut_points,
        threads=threads, calibration=chosen, passed_over=passed_over)
    index = _utc_index(columns.pop("start_ns")).rename("start").tz_convert(zone)
    table = pd.DataFrame(columns, index=index, copy=False)
    if approximate:
        table["approximate"] = True
    table.attrs["approximate"] = bool(approximate)
    table.attrs["rate_hz"] = rate_hz
    table.attrs["account"] = account
    return table
