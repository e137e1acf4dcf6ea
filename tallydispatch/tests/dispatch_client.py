"""A client of TallyDispatch that knows only the COM binary standard: the runtime's C exports
(CoCreateInstance, SysAllocString, GetErrorInfo …) and the function tables by slot, with the
standard's VARIANT, DISPPARAMS, EXCEPINFO and TYPEATTR layouts. It registers the server in a
registry file of its own, creates the object by ProgID and checks IDispatch and the dual
interface against each other.

usage: dispatch_client.py BIN_DIR
"""
import ctypes
import os
import sys
import tempfile
import uuid
from ctypes import POINTER, byref, c_int16, c_int32, c_int64, c_uint16, c_uint32, c_void_p

from comguid import GUID

HRESULT = c_int32


def hr(x):
    return x - (1 << 32) if x >= 0x80000000 else x


S_OK, S_FALSE = 0, 1
E_UNEXPECTED = hr(0x8000FFFF)
E_NOINTERFACE = hr(0x80004002)
E_POINTER = hr(0x80004003)
DISP_E_MEMBERNOTFOUND = hr(0x80020003)
DISP_E_TYPEMISMATCH = hr(0x80020005)
DISP_E_UNKNOWNNAME = hr(0x80020006)
DISP_E_EXCEPTION = hr(0x80020009)
DISP_E_BADINDEX = hr(0x8002000B)
DISP_E_BADPARAMCOUNT = hr(0x8002000E)
VT_EMPTY, VT_I4, VT_BSTR, VT_BYREF = 0, 3, 8, 0x4000
DISPATCH_METHOD, DISPATCH_PROPERTYGET = 1, 2
CLSCTX_INPROC_SERVER = 1
TYPEFLAG_FDUAL, TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FDISPATCHABLE = 0x40, 0x100, 0x1000


class VALUE(ctypes.Union):
    _fields_ = [("llVal", c_int64), ("lVal", c_int32), ("iVal", c_int16), ("bstrVal", c_void_p),
                ("byref", c_void_p), ("scode", c_int32), ("pad", c_void_p * 2)]


class VARIANT(ctypes.Structure):
    _anonymous_ = ("u",)
    _fields_ = [("vt", c_uint16), ("r1", c_uint16), ("r2", c_uint16), ("r3", c_uint16), ("u", VALUE)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)),
                ("cArgs", c_uint32), ("cNamedArgs", c_uint32)]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [("wCode", c_uint16), ("wReserved", c_uint16), ("bstrSource", c_void_p),
                ("bstrDescription", c_void_p), ("bstrHelpFile", c_void_p), ("dwHelpContext", c_uint32),
                ("pvReserved", c_void_p), ("pfnDeferredFillIn", c_void_p), ("scode", c_int32)]


class TYPEATTR(ctypes.Structure):
    _fields_ = [("guid", GUID), ("lcid", c_uint32), ("dwReserved", c_uint32), ("memidConstructor", c_int32),
                ("memidDestructor", c_int32), ("lpstrSchema", c_void_p), ("cbSizeInstance", c_uint32),
                ("typekind", c_int32), ("cFuncs", c_uint16), ("cVars", c_uint16), ("cImplTypes", c_uint16),
                ("cbSizeVft", c_uint16), ("cbAlignment", c_uint16), ("wTypeFlags", c_uint16),
                ("wMajorVerNum", c_uint16), ("wMinorVerNum", c_uint16), ("tdescAlias", c_void_p * 2),
                ("idldescType", c_void_p * 2)]


assert ctypes.sizeof(VARIANT) == 24 and ctypes.sizeof(EXCEPINFO) == 64 and ctypes.sizeof(TYPEATTR) == 96

IID_NULL = GUID()
IID_IUnknown = GUID.parse("{00000000-0000-0000-C000-000000000046}")
IID_IDispatch = GUID.parse("{00020400-0000-0000-C000-000000000046}")
IID_IProvideClassInfo = GUID.parse("{B196B283-BAB4-101A-B69C-00AA00341D07}")
IID_ISupportErrorInfo = GUID.parse("{DF0B3D60-548F-101B-8E65-08002B2BD119}")
IID_IAutoEstadistica = GUID.parse("{5E70E826-9D3D-11D3-A0A9-0000B0DF8189}")
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")
CLSID_AutoEstadistica = GUID.parse("{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}")

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def method(obj, slot, restype, *argtypes):
    """The function in `slot` of the object's function table, bound to the object."""
    vtable = ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents
    fn = ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtable[slot])
    return lambda *args: fn(obj, *args)


def release(obj):
    return method(obj, 2, c_uint32)()


class Client:
    def __init__(self, bin_dir):
        self.com = ctypes.CDLL(os.path.join(bin_dir, "libkwcom.so"))
        c = self.com
        c.CoInitializeEx.restype = HRESULT
        c.CoCreateInstance.restype = HRESULT
        c.CoCreateInstance.argtypes = [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID), POINTER(c_void_p)]
        c.CLSIDFromProgID.restype = HRESULT
        c.CLSIDFromProgID.argtypes = [c_void_p, POINTER(GUID)]
        c.SysAllocString.restype = c_void_p
        c.SysAllocString.argtypes = [c_void_p]
        c.SysFreeString.argtypes = [c_void_p]
        c.SysStringLen.restype = c_uint32
        c.SysStringLen.argtypes = [c_void_p]
        c.VariantClear.restype = HRESULT
        c.VariantClear.argtypes = [POINTER(VARIANT)]
        c.GetErrorInfo.restype = HRESULT
        c.GetErrorInfo.argtypes = [c_uint32, POINTER(c_void_p)]
        check("CoInitializeEx", c.CoInitializeEx(None, 2), S_OK)

    # OLECHAR is 16-bit: text goes over as UTF-16 code units, whatever Python's wchar_t is.
    def bstr(self, text):
        data = ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")
        return self.com.SysAllocString(ctypes.cast(data, c_void_p))

    def text(self, b):
        if not b:
            return None
        n = self.com.SysStringLen(b)
        return ctypes.string_at(b, 2 * n).decode("utf-16-le")

    def olestr(self, text):
        return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")

    def create(self, progid, iid):
        clsid = GUID()
        text = self.olestr(progid)
        check("CLSIDFromProgID", self.com.CLSIDFromProgID(ctypes.cast(text, c_void_p), byref(clsid)), S_OK)
        check("CLSID of the ProgID", clsid == CLSID_AutoEstadistica, True)
        obj = c_void_p()
        check("CoCreateInstance", self.com.CoCreateInstance(byref(clsid), None, CLSCTX_INPROC_SERVER, byref(iid),
                                                            byref(obj)), S_OK)
        return obj

    def error_info(self):
        info = c_void_p()
        if self.com.GetErrorInfo(0, byref(info)) != S_OK:
            return None
        texts = []
        for slot in (4, 5):  # GetSource, GetDescription
            b = c_void_p()
            method(info, slot, HRESULT, POINTER(c_void_p))(byref(b))
            texts.append(self.text(b.value))
            self.com.SysFreeString(b)
        release(info)
        return tuple(texts)


class Dispatch:
    """IDispatch by slot: 3 GetTypeInfoCount, 4 GetTypeInfo, 5 GetIDsOfNames, 6 Invoke."""

    def __init__(self, client, obj):
        self.c, self.obj = client, obj

    def ids(self, *names):
        buffers = [self.c.olestr(n) for n in names]
        array = (c_void_p * len(names))(*[ctypes.cast(b, c_void_p) for b in buffers])
        out = (c_int32 * len(names))()
        r = method(self.obj, 5, HRESULT, POINTER(GUID), c_void_p, c_uint32, c_uint32, POINTER(c_int32))(
            byref(IID_NULL), array, len(names), 0, out)
        return r, list(out)

    def invoke(self, dispid, args=(), flags=DISPATCH_METHOD | DISPATCH_PROPERTYGET):
        """Calls with args given first to last (ints as VT_I4, str as VT_BSTR); returns
        (hresult, VARIANT result, (scode, source, description) or None, argErr)."""
        array = (VARIANT * max(1, len(args)))()
        owned = []
        for i, a in enumerate(reversed(args)):
            if isinstance(a, str):
                array[i].vt = VT_BSTR
                array[i].bstrVal = self.c.bstr(a)
                owned.append(array[i].bstrVal)
            else:
                array[i].vt, array[i].lVal = VT_I4, a
        params = DISPPARAMS(array, None, len(args), 0)
        result, excep, arg_err = VARIANT(), EXCEPINFO(), c_uint32(999)
        r = method(self.obj, 6, HRESULT, c_int32, POINTER(GUID), c_uint32, c_uint16, POINTER(DISPPARAMS),
                   POINTER(VARIANT), POINTER(EXCEPINFO), POINTER(c_uint32))(
            dispid, byref(IID_NULL), 0, flags, byref(params), byref(result), byref(excep), byref(arg_err))
        for b in owned:
            self.c.com.SysFreeString(b)
        error = None
        if r == DISP_E_EXCEPTION:
            error = (excep.scode, self.c.text(excep.bstrSource), self.c.text(excep.bstrDescription))
            for b in (excep.bstrSource, excep.bstrDescription, excep.bstrHelpFile):
                self.c.com.SysFreeString(b)
        return r, result, error, arg_err.value

    def call(self, name, *args):
        r, ids = self.ids(name)
        check(f"GetIDsOfNames({name})", r, S_OK)
        return self.invoke(ids[0], args)


CASES = [
    ("new object", [], 0, 0, None),
    ("5 -3 10", [5, -3, 10], 10, -3, 4),
    ("-7 2", [-7, 2], 2, -7, -2),
    ("-4", [-4], -4, -4, -4),
    ("3 3", [3, 3], 3, 3, 3),
    ("reset", [8, -1, "R"], 0, 0, None),
    ("reset then 9", [8, "R", 9], 9, 9, 9),
    ("wrap", [2147483647, 1], 2147483647, 1, -1073741824),
]


def late_bound_cases(c):
    for name, steps, maximo, minimo, media in CASES:
        d = Dispatch(c, c.create("TallyDispatch.AutoEstadistica", IID_IDispatch))
        for s in steps:
            r = d.call("Reinicia") if s == "R" else d.call("Inserta", s)
            check(f"late {name}: step {s}", r[0], S_OK)
        for member, expected in (("Maximo", maximo), ("Minimo", minimo)):
            r, v, _, _ = d.call(member)
            check(f"late {name}: {member}", (r, v.vt, v.lVal), (S_OK, VT_I4, expected))
        r, v, error, _ = d.call("Media")
        if media is None:
            check(f"late {name}: Media", (r, v.vt, error),
                  (DISP_E_EXCEPTION, VT_EMPTY, (E_UNEXPECTED, "TallyDispatch.AutoEstadistica", "Division by zero")))
        else:
            check(f"late {name}: Media", (r, v.vt, v.lVal), (S_OK, VT_I4, media))
        release(d.obj)


def early_bound_cases(c):
    for name, steps, maximo, minimo, media in CASES:
        obj = c.create("TallyDispatch.AutoEstadistica", IID_IAutoEstadistica)
        inserta = method(obj, 7, HRESULT, c_int32)
        for s in steps:
            check(f"early {name}: step", method(obj, 11, HRESULT)() if s == "R" else inserta(s), S_OK)
        v = c_int32(777)
        check(f"early {name}: Maximo", (method(obj, 8, HRESULT, POINTER(c_int32))(byref(v)), v.value), (S_OK, maximo))
        check(f"early {name}: Minimo", (method(obj, 9, HRESULT, POINTER(c_int32))(byref(v)), v.value), (S_OK, minimo))
        v = c_int32(777)
        r = method(obj, 10, HRESULT, POINTER(c_int32))(byref(v))
        if media is None:
            check(f"early {name}: Media", (r, v.value, c.error_info()),
                  (E_UNEXPECTED, 777, ("TallyDispatch.AutoEstadistica", "Division by zero")))
        else:
            check(f"early {name}: Media", (r, v.value), (S_OK, media))
        check(f"early {name}: Media(NULL)", method(obj, 10, HRESULT, POINTER(c_int32))(None), E_POINTER)
        release(obj)


def dispatch_surface(c):
    obj = c.create("TallyDispatch.AutoEstadistica", IID_IDispatch)
    d = Dispatch(c, obj)
    n = c_uint32()
    check("GetTypeInfoCount", (method(obj, 3, HRESULT, POINTER(c_uint32))(byref(n)), n.value), (S_OK, 1))
    info = c_void_p()
    get_type_info = method(obj, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))
    check("GetTypeInfo(1)", get_type_info(1, 0, byref(info)), DISP_E_BADINDEX)
    check("GetTypeInfo(0)", get_type_info(0, 0, byref(info)), S_OK)
    attr = POINTER(TYPEATTR)()
    check("GetTypeAttr", method(info, 3, HRESULT, POINTER(POINTER(TYPEATTR)))(byref(attr)), S_OK)
    a = attr.contents
    check("type attributes", (a.guid == IID_IAutoEstadistica, a.wTypeFlags, a.wMajorVerNum, a.wMinorVerNum, a.lcid,
                              a.cFuncs), (True, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
                                          1, 0, 0, 5))
    method(info, 19, None, POINTER(TYPEATTR))(attr)
    name, doc = c_void_p(), c_void_p()
    check("GetDocumentation", method(info, 12, HRESULT, c_int32, POINTER(c_void_p), POINTER(c_void_p), c_void_p,
                                     c_void_p)(-1, byref(name), byref(doc), None, None), S_OK)
    check("interface documentation", (c.text(name.value), c.text(doc.value)),
          ("IAutoEstadistica", "Dispatch interface for AutoEstadistica Object"))
    c.com.SysFreeString(name)
    c.com.SysFreeString(doc)
    lib = c_void_p()
    check("GetContainingTypeLib", method(info, 18, HRESULT, POINTER(c_void_p), c_void_p)(byref(lib), None), S_OK)
    method(lib, 9, HRESULT, c_int32, POINTER(c_void_p), POINTER(c_void_p), c_void_p, c_void_p)(
        -1, byref(name), byref(doc), None, None)
    check("library documentation", (c.text(name.value), c.text(doc.value)),
          ("TallyDispatch", "Servidor con componente estadístico automatizable 5.0"))
    c.com.SysFreeString(name)
    c.com.SysFreeString(doc)
    release(lib)
    release(info)

    check("GetIDsOfNames(media)", d.ids("media"), (S_OK, [4]))
    check("GetIDsOfNames(Nada)", d.ids("Nada"), (DISP_E_UNKNOWNNAME, [-1]))

    check("Inserta VT_I4 4", d.invoke(1, [4])[0], S_OK)
    check("Inserta VT_BSTR '6'", d.invoke(1, ["6"], DISPATCH_METHOD)[0], S_OK)
    refused = [
        ("no argument", [], DISP_E_BADPARAMCOUNT, 999),
        ("two arguments", [1, 2], DISP_E_BADPARAMCOUNT, 999),
        ("text that is no number", ["seis"], DISP_E_TYPEMISMATCH, 0),
    ]
    for what, args, expected, arg_err in refused:
        r, _, _, err = d.invoke(1, args)
        check(f"Inserta with {what}", (r, err), (expected, arg_err))
    check("Maximo with an argument", d.invoke(2, [1])[0], DISP_E_BADPARAMCOUNT)
    check("unknown DISPID", d.invoke(42)[0], DISP_E_MEMBERNOTFOUND)
    for dispid, expected in ((2, 6), (3, 4), (4, 5)):
        r, v, _, _ = d.invoke(dispid)
        check(f"DISPID {dispid} after the refused calls", (r, v.vt, v.lVal), (S_OK, VT_I4, expected))

    qi = method(obj, 0, HRESULT, POINTER(GUID), POINTER(c_void_p))
    for iid, expected in ((IID_IUnknown, S_OK), (IID_IAutoEstadistica, S_OK), (IID_IProvideClassInfo, S_OK),
                          (IID_ISupportErrorInfo, S_OK), (IID_IClassFactory, E_NOINTERFACE)):
        p = c_void_p()
        check(f"QueryInterface {uuid.UUID(bytes_le=bytes(iid))}", qi(byref(iid), byref(p)), expected)
        if p:
            release(p)
    dual = c_void_p()
    qi(byref(IID_IAutoEstadistica), byref(dual))
    check("IDispatch and IAutoEstadistica reach the same object", dual.value, obj.value)
    release(dual)
    check("last Release", release(obj), 0)


EXPORTS = ["CoInitializeEx", "CoUninitialize", "CoCreateInstance", "CoGetClassObject", "CLSIDFromProgID",
           "ProgIDFromCLSID", "CLSIDFromString", "StringFromGUID2", "SysAllocString", "SysAllocStringLen",
           "SysFreeString", "SysStringLen", "VariantInit", "VariantClear", "VariantCopy", "VariantChangeType",
           "CreateErrorInfo", "SetErrorInfo", "GetErrorInfo", "LoadTypeLib", "LoadRegTypeLib", "RegisterTypeLib",
           "DispGetIDsOfNames", "DispInvoke", "CoTaskMemAlloc", "CoTaskMemFree"]


def runtime_exports(c, bin_dir):
    """The rest of the runtime's C API, each called once as a C client would."""
    com = c.com
    check("exports", [n for n in EXPORTS if not hasattr(com, n)], [])
    P = POINTER
    fn = lambda name, restype, *argtypes: ctypes.CFUNCTYPE(restype, *argtypes)((name, com))
    buf = ctypes.create_string_buffer(80)
    check("StringFromGUID2", fn("StringFromGUID2", c_int32, P(GUID), c_void_p, c_int32)(
        byref(CLSID_AutoEstadistica), ctypes.cast(buf, c_void_p), 39), 39)
    check("StringFromGUID2 text", buf.raw[:76].decode("utf-16-le"), "{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}")
    check("StringFromGUID2 too small", fn("StringFromGUID2", c_int32, P(GUID), c_void_p, c_int32)(
        byref(CLSID_AutoEstadistica), ctypes.cast(buf, c_void_p), 38), 0)
    from_string = fn("CLSIDFromString", HRESULT, c_void_p, P(GUID))
    for text in ("{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}", "TallyDispatch.AutoEstadistica"):
        g = GUID()
        check(f"CLSIDFromString({text})", (from_string(ctypes.cast(c.olestr(text), c_void_p), byref(g)),
                                           g == CLSID_AutoEstadistica), (S_OK, True))
    progid = c_void_p()
    check("ProgIDFromCLSID", fn("ProgIDFromCLSID", HRESULT, P(GUID), P(c_void_p))(
        byref(CLSID_AutoEstadistica), byref(progid)), S_OK)
    check("ProgID", ctypes.string_at(progid, 60).decode("utf-16-le"), "TallyDispatch.AutoEstadistica\0")
    fn("CoTaskMemFree", None, c_void_p)(progid)
    memory = fn("CoTaskMemAlloc", c_void_p, ctypes.c_size_t)(16)
    check("CoTaskMemAlloc", memory is not None, True)
    fn("CoTaskMemFree", None, c_void_p)(memory)

    get_class = fn("CoGetClassObject", HRESULT, P(GUID), c_uint32, c_void_p, P(GUID), P(c_void_p))
    factory = c_void_p()
    check("CoGetClassObject", get_class(byref(CLSID_AutoEstadistica), CLSCTX_INPROC_SERVER, None,
                                        byref(IID_IClassFactory), byref(factory)), S_OK)
    obj = c_void_p()
    check("IClassFactory::CreateInstance", method(factory, 3, HRESULT, c_void_p, P(GUID), P(c_void_p))(
        None, byref(IID_IAutoEstadistica), byref(obj)), S_OK)
    release(factory)
    check("CoGetClassObject(NULL)", get_class(None, CLSCTX_INPROC_SERVER, None, byref(IID_IClassFactory),
                                              byref(factory)), hr(0x80070057))

    empty = fn("SysAllocStringLen", c_void_p, c_void_p, c_uint32)(None, 3)
    check("SysAllocStringLen(NULL, 3)", com.SysStringLen(empty), 3)
    com.SysFreeString(empty)
    src, dst, num = VARIANT(), VARIANT(), VARIANT()
    for v in (src, dst, num):
        fn("VariantInit", None, P(VARIANT))(byref(v))
    src.vt, src.bstrVal = VT_BSTR, c.bstr("12")
    check("VariantCopy", fn("VariantCopy", HRESULT, P(VARIANT), P(VARIANT))(byref(dst), byref(src)), S_OK)
    check("VariantCopy duplicates the text", (dst.vt, dst.bstrVal != src.bstrVal, c.text(dst.bstrVal)),
          (VT_BSTR, True, "12"))
    check("VariantChangeType", fn("VariantChangeType", HRESULT, P(VARIANT), P(VARIANT), c_uint16, c_uint16)(
        byref(num), byref(src), 0, VT_I4), S_OK)
    check("VariantChangeType value", (num.vt, num.lVal), (VT_I4, 12))
    for v in (src, dst, num):
        check("VariantClear", com.VariantClear(byref(v)), S_OK)

    create = c_void_p()
    check("CreateErrorInfo", fn("CreateErrorInfo", HRESULT, P(c_void_p))(byref(create)), S_OK)
    method(create, 5, HRESULT, c_void_p)(ctypes.cast(c.olestr("Hecho a mano"), c_void_p))  # SetDescription
    info = c_void_p()
    method(create, 0, HRESULT, P(GUID), P(c_void_p))(byref(GUID.parse("{1CF2B120-547D-101B-8E65-08002B2BD119}")),
                                                      byref(info))
    check("SetErrorInfo", fn("SetErrorInfo", HRESULT, c_uint32, c_void_p)(0, info), S_OK)
    release(info)
    release(create)
    check("GetErrorInfo", c.error_info(), ("", "Hecho a mano"))
    check("GetErrorInfo once", c.error_info(), None)

    lib = c_void_p()
    path = os.path.join(bin_dir, "TallyDispatch.so")
    check("LoadTypeLib", fn("LoadTypeLib", HRESULT, c_void_p, P(c_void_p))(
        ctypes.cast(c.olestr(path), c_void_p), byref(lib)), S_OK)
    check("ITypeLib::GetTypeInfoCount", method(lib, 3, c_uint32)(), 2)
    check("RegisterTypeLib", fn("RegisterTypeLib", HRESULT, c_void_p, c_void_p, c_void_p)(
        lib, ctypes.cast(c.olestr(path), c_void_p), None), S_OK)
    release(lib)
    LIBID = GUID.parse("{5E70E825-9D3D-11D3-A0A9-0000B0DF8189}")
    reg = fn("LoadRegTypeLib", HRESULT, P(GUID), c_uint16, c_uint16, c_uint32, P(c_void_p))
    check("LoadRegTypeLib 1.0", reg(byref(LIBID), 1, 0, 0, byref(lib)), S_OK)
    info = c_void_p()
    check("GetTypeInfoOfGuid", method(lib, 6, HRESULT, P(GUID), P(c_void_p))(byref(IID_IAutoEstadistica),
                                                                              byref(info)), S_OK)
    release(lib)
    check("LoadRegTypeLib 2.0", reg(byref(LIBID), 2, 0, 0, byref(lib)), hr(0x8002801D))
    name = c.olestr("INSERTA")
    names = (c_void_p * 1)(ctypes.cast(name, c_void_p))
    dispid = c_int32()
    check("DispGetIDsOfNames", (fn("DispGetIDsOfNames", HRESULT, c_void_p, c_void_p, c_uint32, P(c_int32))(
        info, names, 1, byref(dispid)), dispid.value), (S_OK, 1))
    arg = VARIANT()
    arg.vt, arg.lVal = VT_I4, 21
    params = DISPPARAMS(ctypes.pointer(arg), None, 1, 0)
    invoke = fn("DispInvoke", HRESULT, c_void_p, c_void_p, c_int32, c_uint16, P(DISPPARAMS), P(VARIANT),
                P(EXCEPINFO), P(c_uint32))
    check("DispInvoke Inserta", invoke(obj, info, 1, DISPATCH_METHOD, byref(params), None, None, None), S_OK)
    result = VARIANT()
    none = DISPPARAMS(None, None, 0, 0)
    check("DispInvoke Maximo", (invoke(obj, info, 2, DISPATCH_METHOD, byref(none), byref(result), None, None),
                                result.vt, result.lVal), (S_OK, VT_I4, 21))
    release(info)
    release(obj)


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        os.environ["KW_REGISTRY"] = os.path.join(tmp, "registry.reg")
        server = ctypes.CDLL(os.path.join(bin_dir, "TallyDispatch.so"))
        server.DllRegisterServer.restype = HRESULT
        check("DllRegisterServer", server.DllRegisterServer(), S_OK)
        c = Client(bin_dir)
        dispatch_surface(c)
        late_bound_cases(c)
        early_bound_cases(c)
        runtime_exports(c, bin_dir)
        c.com.CoUninitialize()
        server.DllUnregisterServer.restype = HRESULT
        check("DllUnregisterServer", server.DllUnregisterServer(), S_OK)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
