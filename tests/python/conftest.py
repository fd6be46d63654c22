"""Shared pieces of the Python package's tests.

CTest runs them with Debian's python3, the package importable from the build
folder (PYTHONPATH), and the built programs in the environment:
VARNSTEAD_LIBRARY (the shared library, for the plain exports through ctypes),
VARNSTEAD_TOOL (the varnstead tool) and VARNSTEAD_LOGGEN (make-sample-log).
"""
import ctypes
import os
import subprocess

import pytest

RECORDING_START = 1433145600  # 2015-06-01T08:00:00Z


def built(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run these tests through CTest")
    return path


def make_log(path, records, partial=0, start=RECORDING_START, seed=1):
    subprocess.run([built("VARNSTEAD_LOGGEN"), str(path), str(records), str(partial), str(start), str(seed)],
                   check=True)
    return str(path)


def make_recording(folder, sizes=((6, 0), (6, 0), (6, 40)), start=RECORDING_START, seed=1):
    """r0001..r000N in folder, each starting in the second after the last
    record of the one before (ten records a second), as the device goes on."""
    os.makedirs(folder, exist_ok=True)
    logs = []
    for i, (records, partial) in enumerate(sizes):
        logs.append(make_log(os.path.join(folder, "r%04d" % (i + 1)), records, partial, start, seed + i))
        start += max(records - 1, 0) // 10 + 1
    return logs


class _SafeArrayBound(ctypes.Structure):
    _fields_ = [("cElements", ctypes.c_uint32), ("lLbound", ctypes.c_int32)]


class _SafeArray(ctypes.Structure):
    _fields_ = [("cDims", ctypes.c_uint16), ("fFeatures", ctypes.c_uint16),
                ("cbElements", ctypes.c_uint32), ("cLocks", ctypes.c_uint32),
                ("pvData", ctypes.c_void_p), ("rgsabound", _SafeArrayBound * 1)]


class PlainExports:
    """The shared library's plain exports, as a ctypes host calls them."""

    def __init__(self, path):
        self._engine = engine = ctypes.CDLL(path)
        engine.SetParameters.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.c_int32, ctypes.c_int32]
        engine.SetParameters.restype = None
        engine.ConvertData.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char, ctypes.c_int32]
        engine.ConvertData.restype = ctypes.POINTER(_SafeArray)
        engine.DetermineIdentifier.argtypes = [ctypes.c_char_p]
        engine.DetermineIdentifier.restype = ctypes.c_int32
        engine.SafeArrayDestroy.argtypes = [ctypes.POINTER(_SafeArray)]

    def convert(self, log, companion, mode, time_base, offset, scale, limit, resolution):
        """SetParameters, then ConvertData: the bytes, or None for a null array."""
        self._engine.SetParameters(offset, scale, limit, resolution)
        array = self._engine.ConvertData(os.fsencode(log), os.fsencode(companion), mode, time_base)
        if not array:
            return None
        data = ctypes.string_at(array.contents.pvData, array.contents.rgsabound[0].cElements)
        self._engine.SafeArrayDestroy(array)
        return data

    def recording_start(self, folder):
        return self._engine.DetermineIdentifier(os.fsencode(os.path.join(folder, "*")))


@pytest.fixture(scope="session")
def plain_exports():
    return PlainExports(built("VARNSTEAD_LIBRARY"))


@pytest.fixture(scope="session")
def tool():
    return built("VARNSTEAD_TOOL")
