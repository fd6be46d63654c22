"""Raw logs of a motion recording device, read and converted from Python.

The functions run the varnstead.engine library itself, through its C++
interface, and release the GIL while it works, so that threads convert side
by side. A log the library cannot use raises an exception that names the
file and the cause: ``FileNotFoundError``, ``IsADirectoryError``,
``PermissionError``, or ``ValueError`` for a file that is not a raw log (its
size outside 513 to 2147483646 bytes).

``samples``, ``read``, ``epochs`` and ``calibrate`` give a recording's
samples with their own UTC times, in counts or g, as pandas objects;
``sleep`` its nights in the wearer's local time; ``days`` and ``summary``
the activity outcomes of a recording, per local day and for the whole
recording; ``counts`` its activity counts per epoch, with the count-based
non-wear, sleep and cut points. ``varnstead.cohort`` converts or summarises many recordings at
once, on local threads or a Dask cluster.
"""
from ._engine import __version__, convert, read_header, recording_start
from ._activity import days, summary
from ._counts import counts
from ._frames import calibrate, epochs, read, samples
from ._nights import sleep
from . import cohort

__all__ = ["__version__", "convert", "read_header", "recording_start", "samples", "read", "epochs", "calibrate", "sleep", "days",
           "summary", "counts", "cohort"]
