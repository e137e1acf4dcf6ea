"""A client of TallyHost.so that knows only the COM standard: it loads the module, calls
DllGetClassObject and IClassFactory::CreateInstance, and calls IEstadistica's methods by their
slots in the function table, checking the values and HRESULTs of the statistics rules.

usage: ctypes_client.py PATH/TallyHost.so
"""
import ctypes
import sys
from ctypes import POINTER, byref, c_int32, c_uint32, c_void_p

from comguid import GUID

HRESULT = c_int32
S_OK, S_FALSE = 0, 1
E_NOINTERFACE = -0x7FFFBFFE  # 0x80004002
E_POINTER = -0x7FFFBFFD      # 0x80004003


CLSID_Estadistica = GUID.parse("{04358C48-9CDD-11D3-924B-00C0DF803B5F}")
IID_IUnknown = GUID.parse("{00000000-0000-0000-C000-000000000046}")
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")
IID_IDispatch = GUID.parse("{00020400-0000-0000-C000-000000000046}")
IID_IEstadistica = GUID.parse("{04358C46-9CDD-11D3-924B-00C0DF803B5F}")


def method(obj, slot, restype, *argtypes):
    """The function in `slot` of the object's function table, bound to the object."""
    vtable = ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents
    fn = ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtable[slot])
    return lambda *args: fn(obj, *args)


def release(obj):
    return method(obj, 2, c_uint32)()


failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def main():
    lib = ctypes.CDLL(sys.argv[1])
    lib.DllGetClassObject.restype = HRESULT
    lib.DllGetClassObject.argtypes = [POINTER(GUID), POINTER(GUID), POINTER(c_void_p)]
    lib.DllCanUnloadNow.restype = HRESULT

    factory = c_void_p()
    check("DllGetClassObject", lib.DllGetClassObject(byref(CLSID_Estadistica), byref(IID_IClassFactory), byref(factory)), S_OK)
    create = method(factory, 3, HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p))

    def new_object():
        obj = c_void_p()
        check("CreateInstance", create(None, byref(IID_IEstadistica), byref(obj)), S_OK)
        return obj

    cases = [
        ("new object", [], 0, 0, S_FALSE, None),
        ("5 -3 10", [5, -3, 10], 10, -3, S_OK, 4),
        ("-7 2", [-7, 2], 2, -7, S_OK, -2),
        ("-4", [-4], -4, -4, S_OK, -4),
        ("3 3", [3, 3], 3, 3, S_OK, 3),
        ("reset", [8, -1, "R"], 0, 0, S_FALSE, None),
        ("reset then 9", [8, "R", 9], 9, 9, S_OK, 9),
        ("wrap", [2147483647, 1], 2147483647, 1, S_OK, -1073741824),
    ]
    objects = []
    for name, steps, maximo, minimo, media_hr, media in cases:
        obj = new_object()
        objects.append(obj)
        inserta = method(obj, 3, HRESULT, c_int32)
        reinicia = method(obj, 7, HRESULT)
        for s in steps:
            check(f"{name}: step", reinicia() if s == "R" else inserta(s), S_OK)
        v = c_int32(777)
        check(f"{name}: Maximo hr", method(obj, 4, HRESULT, POINTER(c_int32))(byref(v)), S_OK)
        check(f"{name}: Maximo", v.value, maximo)
        check(f"{name}: Minimo hr", method(obj, 5, HRESULT, POINTER(c_int32))(byref(v)), S_OK)
        check(f"{name}: Minimo", v.value, minimo)
        v = c_int32(777)
        check(f"{name}: Media hr", method(obj, 6, HRESULT, POINTER(c_int32))(byref(v)), media_hr)
        check(f"{name}: Media", v.value, 777 if media is None else media)
        check(f"{name}: Media(NULL)", method(obj, 6, HRESULT, POINTER(c_int32))(None), E_POINTER)

    probe = objects[0]
    qi = method(probe, 0, HRESULT, POINTER(GUID), POINTER(c_void_p))
    out = c_void_p(1)
    check("QueryInterface(IDispatch)", qi(byref(IID_IDispatch), byref(out)), E_NOINTERFACE)
    check("QueryInterface(IDispatch) out", out.value, None)
    unk = c_void_p()
    check("QueryInterface(IUnknown)", qi(byref(IID_IUnknown), byref(unk)), S_OK)
    check("Release of the IUnknown", release(unk), 1)

    check("Release of the factory", release(factory) >= 0, True)
    last = objects.pop()
    for obj in objects:
        check("Release", release(obj), 0)
    check("DllCanUnloadNow with one object", lib.DllCanUnloadNow(), S_FALSE)
    check("Release of the last object", release(last), 0)
    check("DllCanUnloadNow after the last object", lib.DllCanUnloadNow(), S_OK)

    for f in failures:
        print("FAIL", f)
    print(f"{len(cases)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
