"""Time zones as the library takes them, as Python's tzinfo."""
from __future__ import annotations

import datetime
import zoneinfo
from typing import Any

from . import _engine


def zone_name(timezone: Any) -> str:
    """The zone's name as the library takes it: a text as given; of a tzinfo,
    a ZoneInfo's key (or any zone's that carries its IANA name), "UTC", or
    a fixed offset as "+HH:MM". ValueError for anything else."""
    if isinstance(timezone, str):
        return timezone
    if timezone is datetime.timezone.utc:
        return "UTC"
    if isinstance(timezone, datetime.timezone):
        seconds = int(timezone.utcoffset(None).total_seconds())
        sign, magnitude = ("-" if seconds < 0 else "+"), abs(seconds)
        text = f"{sign}{magnitude // 3600:02d}:{magnitude // 60 % 60:02d}"
        return text + (f":{magnitude % 60:02d}" if magnitude % 60 else "")
    if isinstance(timezone, datetime.tzinfo):
        # ZoneInfo keeps its name as key; other libraries' zones as zone.
        for attribute in ("key", "zone"):
            name = getattr(timezone, attribute, None)
            if isinstance(name, str) and name:
                return name
    raise ValueError(f"timezone: a zone such as 'Europe/London', '+02:00' or a ZoneInfo, not {timezone!r}")


def zone_of(timezone: Any) -> datetime.tzinfo:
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
