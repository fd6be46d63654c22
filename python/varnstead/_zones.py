"""Time zones as the library takes them, as Python's tzinfo."""
from __future__ import annotations

import datetime
import zoneinfo
from typing import Any

from . import _engine


def zone_name(timezone: Any) -> str:
    """The zone's name as given; ValueError for anything that is no text."""
    if not isinstance(timezone, str):
        raise ValueError(f"timezone: a zone name such as 'Europe/London', not {timezone!r}")
    return timezone


def zone_of(timezone: str) -> datetime.tzinfo:
    """The tzinfo of a zone as ``--timezone`` takes it: an IANA name, a fixed
    offset such as "+02:00", or "UTC". ValueError names an unknown zone."""
    name, fixed_seconds = _engine._time_zone(zone_name(timezone))
    if name == "UTC":
        return datetime.timezone.utc
    if fixed_seconds is not None:
        return datetime.timezone(datetime.timedelta(seconds=fixed_seconds))
    return _named_zone(name)


def _named_zone(name: str) -> datetime.tzinfo:
    """An IANA zone as pandas keeps its offsets right. Before pandas 2 a
    timestamp taken from an index in a zoneinfo zone loses which of an
    autumn night's two 01:30s it is, and both read as summer time; the pytz
    zone that pandas itself depends on then keeps them apart."""
    import pandas as pd

    if int(pd.__version__.split(".")[0]) < 2:
        try:
            import pytz
        except ImportError:  # pragma: no cover - pandas 1 installs it
            pass
        else:
            return pytz.timezone(name)
    return zoneinfo.ZoneInfo(name)
