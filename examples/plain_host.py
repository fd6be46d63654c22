"""A host in Python: convert a raw log to compact records through the plain
exports and print the size of the result and its last byte.
Usage: python3 plain_host.py LIBRARY LOG"""
import ctypes
import sys


class SAFEARRAYBOUND(ctypes.Structure):
    _fields_ = [("cElements", ctypes.c_uint32), ("lLbound", ctypes.c_int32)]


class SAFEARRAY(ctypes.Structure):
    _fields_ = [("cDims", ctypes.c_uint16), ("fFeatures", ctypes.c_uint16),
                ("cbElements", ctypes.c_uint32), ("cLocks", ctypes.c_uint32),
                ("pvData", ctypes.c_void_p), ("rgsabound", SAFEARRAYBOUND * 1)]


if len(sys.argv) != 3:
    sys.exit("usage: python3 plain_host.py LIBRARY LOG")
engine = ctypes.CDLL(sys.argv[1])
engine.SetParameters.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.c_int32, ctypes.c_int32]
engine.ConvertData.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char, ctypes.c_int32]
engine.ConvertData.restype = ctypes.POINTER(SAFEARRAY)
engine.SafeArrayDestroy.argtypes = [ctypes.POINTER(SAFEARRAY)]

engine.SetParameters(2048.0, 512.0, 1000, 100)
array = engine.ConvertData(sys.argv[2].encode(), b"", b"c", 1433116800)
if not array:
    sys.exit(sys.argv[2] + ": no usable raw log")
data = ctypes.string_at(array.contents.pvData, array.contents.rgsabound[0].cElements)
engine.SafeArrayDestroy(array)
print("%d bytes, last 0x%02x" % (len(data), data[-1]))
