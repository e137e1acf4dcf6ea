"""A client of FolderWarden.so that knows only the COM standard: it loads the module, asks
DllGetClassObject for the factory of RegistroCarpetas, creates copy hooks through
IClassFactory::CreateInstance and calls ICopyHookA::CopyCallback by its slot (3), with
KW_DRIVE_ROOT naming a temporary folder, then reads the log's bytes.

usage: ctypes_client.py PATH/FolderWarden.so
       ctypes_client.py PATH/FolderWarden.so --writer N   (N calls, for the concurrency case)
"""
import ctypes
import os
import re
import stat
import subprocess
import sys
import tempfile
from ctypes import POINTER, byref, c_char_p, c_int32, c_uint32, c_void_p

from comguid import GUID

HRESULT = c_int32
S_OK = 0
IDYES = 6


CLSID_RegistroCarpetas = GUID.parse("{2935C520-9DEF-11D2-8289-0000B0DF8189}")
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")
IID_IShellCopyHookA = GUID.parse("{000214EF-0000-0000-C000-000000000046}")


def method(obj, slot, restype, *argtypes):
    """The function in `slot` of the object's function table, bound to the object."""
    vtable = ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents
    fn = ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtable[slot])
    return lambda *args: fn(obj, *args)


class Hook:
    """One copy hook object of the module."""

    def __init__(self, module_path):
        self.lib = ctypes.CDLL(module_path)
        self.lib.DllGetClassObject.restype = HRESULT
        self.lib.DllGetClassObject.argtypes = [POINTER(GUID), POINTER(GUID), POINTER(c_void_p)]
        factory = c_void_p()
        hr = self.lib.DllGetClassObject(byref(CLSID_RegistroCarpetas), byref(IID_IClassFactory), byref(factory))
        assert hr == S_OK, f"DllGetClassObject: {hr:#x}"
        self.obj = c_void_p()
        hr = method(factory, 3, HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p))(
            None, byref(IID_IShellCopyHookA), byref(self.obj))
        assert hr == S_OK, f"CreateInstance: {hr:#x}"
        method(factory, 2, c_uint32)()
        self.copy_callback = method(self.obj, 3, c_uint32, c_void_p, c_uint32, c_uint32, c_char_p, c_uint32,
                                    c_char_p, c_uint32)

    def call(self, code, src, dest=None):
        return self.copy_callback(None, code, 0, src, 0x10, dest, 0x10)

    def release(self):
        return method(self.obj, 2, c_uint32)()


failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


TIME = rb"\d{2}:\d{2}:\d{2}"


def record(src, dest, code):
    """The pattern of one record."""
    lines = [TIME, re.escape(src)] + ([re.escape(dest)] if dest is not None else []) + [str(code).encode()]
    return b"".join(line + b"\r\n" for line in lines)


BASE = tempfile.TemporaryDirectory(prefix="folderwarden_ctypes_")


def fresh_root():
    root = tempfile.mkdtemp(dir=BASE.name)
    os.environ["KW_DRIVE_ROOT"] = root
    return root, os.path.join(root, "Datos.roc")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(module):
    hook = Hook(module)

    # Record shapes, one fresh log each: the first call creates the log with one record.
    shapes = [
        ("no destination", 3, b"C:\\Datos\\Viejo", None),
        ("with destination", 2, b"/home/ana/fotos", b"/home/ana/copia de fotos"),
        ("empty destination", 1, b"/srv/a", b""),
        ("rename", 4, b"/tmp/a", b"/tmp/b"),
        ("bytes as passed", 2, b"/tmp/a\xf1o \xe9t\xe9", b"/tmp/\xff\x01x"),
    ]
    for name, code, src, dest in shapes:
        root, log = fresh_root()
        check(f"{name}: result", hook.call(code, src, dest), IDYES)
        data = read(log)
        if not re.fullmatch(record(src, dest, code), data):
            failures.append(f"{name}: log is {data!r}")
        check(f"{name}: line count", data.count(b"\r\n"), 3 if dest is None else 4)

    # Two calls: the first record stays byte for byte, the second follows it.
    root, log = fresh_root()
    hook.call(1, b"/x/uno", b"/y/uno")
    first = read(log)
    hook.call(3, b"/x/dos")
    both = read(log)
    check("second call keeps the first record", both[:len(first)], first)
    if not re.fullmatch(record(b"/x/dos", None, 3), both[len(first):]):
        failures.append(f"second record: {both[len(first):]!r}")

    # Ctrl-Z ends a log when it lies within its last 128 bytes; earlier ones are text.
    ctrl_z_cases = [
        ("Ctrl-Z and junk at the end", b"12:00:00\r\n/a\r\n2\r\n", b"\x1a" + b"junk" * 20, True),
        ("Ctrl-Z alone at the end", b"12:00:00\r\n/a\r\n2\r\n", b"\x1a", True),
        ("two Ctrl-Z: cut at the first", b"12:00:00\r\n/a\r\n2\r\n", b"\x1aab\x1acd", True),
        ("Ctrl-Z 129 bytes before the end", b"12:00:00\r\n/a\r\n2\r\n", b"\x1a" + b"k" * 128, False),
    ]
    for name, kept, tail, cut in ctrl_z_cases:
        root, log = fresh_root()
        with open(log, "wb") as f:
            f.write(kept + tail)
        hook.call(2, b"/src", b"/dst")
        data = read(log)
        prefix = kept if cut else kept + tail
        check(f"{name}: kept", data[:len(prefix)], prefix)
        if not re.fullmatch(record(b"/src", b"/dst", 2), data[len(prefix):]):
            failures.append(f"{name}: after the kept part {data[len(prefix):]!r}")

    # A read-only log (owner write bit clear; root too) answers 6 and stays as it was.
    root, log = fresh_root()
    with open(log, "wb") as f:
        f.write(b"antes\r\n")
    os.chmod(log, stat.S_IRUSR | stat.S_IRGRP)
    check("read-only log: result", hook.call(4, b"/a", b"/b"), IDYES)
    check("read-only log: unchanged", read(log), b"antes\r\n")
    os.chmod(log, stat.S_IRUSR | stat.S_IWUSR)

    # Concurrency: 8 processes x 200 calls give 1 600 whole records.
    root, log = fresh_root()
    writers = [subprocess.Popen([sys.executable, __file__, module, "--writer", "200", str(i)],
                                stderr=subprocess.DEVNULL) for i in range(8)]
    for w in writers:
        check("writer exit", w.wait(), 0)
    data = read(log)
    one = rb"\d{2}:\d{2}:\d{2}\r\n/origen/w(\d)/\d+\r\n/destino/w\1/\d+\r\n2\r\n"
    records = re.findall(one, data)
    check("concurrent records", len(records), 1600)
    check("concurrent log has nothing else", len(re.sub(one, b"", data)), 0)
    check("every writer's records", sorted(set(records)), [str(i).encode() for i in range(8)])

    check("Release", hook.release(), 0)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


def writer(module, count, index):
    hook = Hook(module)
    for n in range(count):
        if hook.call(2, f"/origen/w{index}/{n}".encode(), f"/destino/w{index}/{n}".encode()) != IDYES:
            return 1
    hook.release()
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[2] == "--writer":
        sys.exit(writer(sys.argv[1], int(sys.argv[3]), sys.argv[4]))
    sys.exit(main(sys.argv[1]))
