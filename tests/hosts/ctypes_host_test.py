"""A Python host: loads the built shared library with ctypes, as a foreign
program would, converts raw logs through the plain exports at both levels
and compares every array with what the C++ interface gives for the same
files and the arguments that the plain exports derive from the store.

Run by CTest with the library, the PrepareData dump helper, the log
generator and the bundled sample log as arguments."""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

S_OK = 0
DISP_E_ARRAYISLOCKED = ctypes.c_int32(0x8002000D).value
FULL, COMPACT = 1, 2


class SAFEARRAYBOUND(ctypes.Structure):
    _fields_ = [("cElements", ctypes.c_uint32), ("lLbound", ctypes.c_int32)]


class SAFEARRAY(ctypes.Structure):
    _fields_ = [("cDims", ctypes.c_uint16), ("fFeatures", ctypes.c_uint16),
                ("cbElements", ctypes.c_uint32), ("cLocks", ctypes.c_uint32),
                ("pvData", ctypes.c_void_p), ("rgsabound", SAFEARRAYBOUND * 1)]


def load_engine(path):
    engine = ctypes.CDLL(path)
    engine.SetParameters.argtypes = [ctypes.c_double, ctypes.c_double,
                                     ctypes.c_int32, ctypes.c_int32]
    engine.SetParameters.restype = None
    engine.ConvertData.argtypes = [ctypes.c_char_p, ctypes.c_char_p,
                                   ctypes.c_char, ctypes.c_int32]
    engine.ConvertData.restype = ctypes.POINTER(SAFEARRAY)
    engine.DetermineIdentifier.argtypes = [ctypes.c_char_p]
    engine.DetermineIdentifier.restype = ctypes.c_int32
    array = ctypes.POINTER(SAFEARRAY)
    for name, argtypes in [
            ("SafeArrayGetLBound", [array, ctypes.c_uint, ctypes.POINTER(ctypes.c_int32)]),
            ("SafeArrayGetUBound", [array, ctypes.c_uint, ctypes.POINTER(ctypes.c_int32)]),
            ("SafeArrayGetElement", [array, ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p]),
            ("SafeArrayAccessData", [array, ctypes.POINTER(ctypes.c_void_p)]),
            ("SafeArrayUnaccessData", [array]),
            ("SafeArrayDestroy", [array])]:
        function = getattr(engine, name)
        function.argtypes = argtypes
        function.restype = ctypes.c_int32
    return engine


def path_ceiling(limit, resolution):
    """The low 32 bits of the product, as a signed 32-bit number."""
    return ctypes.c_int32((limit * resolution) & 0xFFFFFFFF).value


ARGS = None
ENGINE = None


def take_array(array):
    """The bytes of a handed-over array, which is released afterwards."""
    lower, upper = ctypes.c_int32(-1), ctypes.c_int32(-1)
    assert ENGINE.SafeArrayGetLBound(array, 1, ctypes.byref(lower)) == S_OK
    assert ENGINE.SafeArrayGetUBound(array, 1, ctypes.byref(upper)) == S_OK
    assert lower.value == 0, lower.value
    assert array.contents.cDims == 1 and array.contents.cbElements == 1
    count = upper.value - lower.value + 1
    assert array.contents.rgsabound[0].cElements == count
    data = ctypes.c_void_p()
    assert ENGINE.SafeArrayAccessData(array, ctypes.byref(data)) == S_OK
    result = ctypes.string_at(data, count)
    assert ENGINE.SafeArrayDestroy(array) == DISP_E_ARRAYISLOCKED
    assert ENGINE.SafeArrayUnaccessData(array) == S_OK
    last, element = ctypes.c_int32(count - 1), ctypes.c_uint8()
    assert ENGINE.SafeArrayGetElement(array, ctypes.byref(last), ctypes.byref(element)) == S_OK
    assert element.value == result[-1]
    assert ENGINE.SafeArrayDestroy(array) == S_OK
    return result


def convert(data, companion, mode, time_base):
    array = ENGINE.ConvertData(data.encode(), companion.encode(), mode, time_base)
    return take_array(array) if array else None


def prepare(folder, data, companion, level, sample_offset, sample_scale, time_base,
            ceiling, scale):
    out = os.path.join(folder, "prepared.bin")
    subprocess.run([ARGS.prepare, out, data, companion, str(level), repr(sample_offset),
                    repr(sample_scale), str(time_base), str(ceiling), repr(scale)], check=True)
    with open(out, "rb") as prepared:
        return prepared.read()


def prepare_as_convert_data(folder, data, companion, store, mode, time_base):
    sample_offset, sample_scale, limit, resolution = store
    level = COMPACT if mode == b"c" else FULL
    return prepare(folder, data, companion, level, sample_offset, sample_scale, time_base,
                   path_ceiling(limit, resolution), float(resolution))


def pattern_log(size):
    return bytes(i % 256 if i < 512 else ((i - 512) // 160 + 1) % 256 for i in range(size))


class PlainExportsFromPython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="varnstead-ctypes-")
        # Registered at once: it runs even when the rest of the set-up fails,
        # where tearDownClass would not.
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        cls.logs = {"sample": ARGS.sample}
        for name, records, partial, start, seed in [("long", 40, 0, 1400000000, 3),
                                                    ("next", 5, 11, 1400000004, 4)]:
            path = os.path.join(cls.folder, name + ".log")
            subprocess.run([ARGS.make_log, path, str(records), str(partial), str(start),
                            str(seed)], check=True, stdout=subprocess.DEVNULL)
            cls.logs[name] = path
        for size in (513, 672):
            path = os.path.join(cls.folder, "pattern-%d.log" % size)
            with open(path, "wb") as log:
                log.write(pattern_log(size))
            cls.logs[size] = path

    def test_0_store_is_zero_before_set_parameters(self):
        # Runs first, in a process that has not called SetParameters yet.
        for mode in (b"c", b"f"):
            self.assertEqual(
                convert(self.logs["sample"], self.logs["next"], mode, 1433145600),
                prepare(self.folder, self.logs["sample"], self.logs["next"],
                        COMPACT if mode == b"c" else FULL, 0.0, 0.0, 1433145600, 0, 0.0))

    def test_both_levels_match_the_cpp_interface(self):
        stores = [(2048.0, 512.0, 1000, 100), (-3.25, 0.1, 100000, 100000),
                  (0.0, 1.0, 65536, 32768), (0.0, 1.0, -1, 1), (1.0, 3.0, 65536, 65536)]
        for store in stores:
            ENGINE.SetParameters(*store)
            for data, companion in [("sample", ""), ("long", "next"), ("next", "")]:
                companion_path = self.logs[companion] if companion else ""
                for mode in (b"c", b"f", b"C", b"\0"):
                    with self.subTest(store=store, data=data, companion=companion, mode=mode):
                        got = convert(self.logs[data], companion_path, mode, 1399999000)
                        self.assertIsNotNone(got)
                        self.assertEqual(got, prepare_as_convert_data(
                            self.folder, self.logs[data], companion_path, store, mode,
                            1399999000))

    def test_array_lengths(self):
        ENGINE.SetParameters(2048.0, 512.0, 1000, 100)
        self.assertEqual(convert(self.logs[513], "", b"c", 0), pattern_log(512) + b"\x31")
        self.assertEqual(len(convert(self.logs[672], "", b"f", 0)), 606)
        self.assertEqual(len(convert(self.logs[672], "", b"c", 0)), 553)
        self.assertEqual(len(convert(self.logs["sample"], "", b"c", 0)), 512 + 41 * 24 + 1)

    def test_failures_give_null(self):
        self.assertFalse(ENGINE.ConvertData(os.path.join(self.folder, "missing").encode(),
                                            b"", b"c", 0))
        self.assertFalse(ENGINE.ConvertData(None, None, b"c", 0))
        self.assertFalse(ENGINE.ConvertData(self.folder.encode(), b"", b"f", 0))
        self.assertEqual(ENGINE.DetermineIdentifier(None), 2147483647)

    def test_recording_start_of_a_folder(self):
        folder = os.path.join(self.folder, "recording")
        os.mkdir(folder)
        for name, start in [("r0002.log", 1400000600), ("r0001.log", 1400000000)]:
            subprocess.run([ARGS.make_log, os.path.join(folder, name), "2", "0", str(start)],
                           check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(ENGINE.DetermineIdentifier(os.path.join(folder, "*").encode()),
                         1400000000)


def main():
    global ARGS, ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--prepare", required=True)
    parser.add_argument("--make-log", required=True)
    parser.add_argument("--sample", required=True)
    ARGS, rest = parser.parse_known_args()
    ENGINE = load_engine(ARGS.library)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
