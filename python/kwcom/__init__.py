"""kwcom: script the Kestrelworks COM servers from Python.

Pure ctypes over the COM binary standard and the runtime's C exports (libkwcom.so): no
extension module, no headers.

    import kwcom
    o = kwcom.Dispatch("TallyDispatch.AutoEstadistica")   # late-bound, by member name
    o.Inserta(4); o.Inserta("6")                          # arguments convert as the member needs
    o.Media()                                             # -> 5
    e = kwcom.CreateObject("TallyHost.Estadistica", "{04358C46-9CDD-11D3-924B-00C0DF803B5F}")
    e.Inserta(5); e.Media()                               # early-bound, through the function table

Dispatch objects call every member through IDispatch (GetIDsOfNames, then Invoke); properties
read and write as attributes. CreateObject calls the interface's function table directly, with
the member list taken from the object's type information. A failed call raises ComError with
its HRESULT, source and description; an integer that its parameter cannot hold raises
OverflowError (also a ComError) instead of being cut.

A call is meant to cost little more than the ctypes call beneath it, so what can be worked out
once is: the members of an interface become attributes of a class made per interface, names map
to DISPIDs once per object, each member's prototype and argument converters are made once,
function-table entries are kept by address, and Invoke's memory comes from a pool of frames.

The runtime is found through KW_COM_LIBRARY, else next to the package in a build tree
(build/python/kwcom -> build/bin/libkwcom.so, or python/kwcom -> build/bin/libkwcom.so), else by
the system's library search. The registry is the runtime's (KW_REGISTRY).
"""
import ctypes
import datetime
import decimal
import os
import struct
import uuid
from ctypes import (POINTER, byref, c_double, c_float, c_int8, c_int16, c_int32, c_int64, c_uint8, c_uint16,
                    c_uint32, c_uint64, c_void_p)

__all__ = ["ComError", "Dispatch", "CreateObject", "DispatchObject", "Interface", "GUID", "Ref"]

HRESULT = c_int32


def _signed(code):
    return code - (1 << 32) if code >= 0x80000000 else code


S_OK, S_FALSE = 0, 1
E_NOINTERFACE = _signed(0x80004002)
DISP_E_MEMBERNOTFOUND = _signed(0x80020003)
DISP_E_UNKNOWNNAME = _signed(0x80020006)
DISP_E_EXCEPTION = _signed(0x80020009)
DISP_E_PARAMNOTFOUND = _signed(0x80020004)
DISP_E_OVERFLOW = _signed(0x8002000A)
DISP_E_BADVARTYPE = _signed(0x80020008)
DISPID_PROPERTYPUT = -3
DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF = 1, 2, 4, 8
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
CLSCTX_INPROC_SERVER = 1
CLSCTX_REMOTE_SERVER = 0x10
COINIT_APARTMENTTHREADED = 2
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FLCID, PARAMFLAG_FRETVAL = 1, 2, 4, 8
FUNCFLAG_FRESTRICTED = 1
VARFLAG_FREADONLY, VAR_DISPATCH = 1, 3
TKIND_ENUM, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_ALIAS = 0, 3, 4, 6
TYPEFLAG_FDUAL, TYPEFLAG_FDISPATCHABLE = 0x40, 0x1000

(VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
 VT_VARIANT, VT_UNKNOWN) = range(14)
VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_VOID, VT_HRESULT, VT_PTR = range(16, 27)
VT_USERDEFINED = 29
VT_BYREF = 0x4000


# ---- the standard's structures ----------------------------------------------------------------

class GUID(ctypes.Structure):
    _fields_ = [("Data1", c_uint32), ("Data2", c_uint16), ("Data3", c_uint16), ("Data4", c_uint8 * 8)]

    def __init__(self, text=None):
        super().__init__()
        if text:
            ctypes.memmove(byref(self), uuid.UUID(str(text).strip("{}")).bytes_le, 16)

    def __str__(self):
        return "{" + str(uuid.UUID(bytes_le=bytes(self))).upper() + "}"

    def __eq__(self, other):
        return isinstance(other, GUID) and bytes(self) == bytes(other)

    def __hash__(self):
        return hash(bytes(self))


class _Value(ctypes.Union):
    _fields_ = [("llVal", c_int64), ("lVal", c_int32), ("iVal", c_int16), ("bVal", c_uint8), ("cVal", c_int8),
                ("uiVal", c_uint16), ("ulVal", c_uint32), ("ullVal", c_uint64), ("fltVal", c_float),
                ("dblVal", c_double), ("boolVal", c_int16), ("scode", c_int32), ("bstrVal", c_void_p),
                ("punkVal", c_void_p), ("byref", c_void_p), ("record", c_void_p * 2)]


class VARIANT(ctypes.Structure):
    _anonymous_ = ("u",)
    _fields_ = [("vt", c_uint16), ("wReserved1", c_uint16), ("wReserved2", c_uint16), ("wReserved3", c_uint16),
                ("u", _Value)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)), ("cArgs", c_uint32),
                ("cNamedArgs", c_uint32)]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [("wCode", c_uint16), ("wReserved", c_uint16), ("bstrSource", c_void_p),
                ("bstrDescription", c_void_p), ("bstrHelpFile", c_void_p), ("dwHelpContext", c_uint32),
                ("pvReserved", c_void_p), ("pfnDeferredFillIn", c_void_p), ("scode", c_int32)]


class TYPEDESC(ctypes.Structure):
    _fields_ = [("u", c_void_p), ("vt", c_uint16)]  # u: TYPEDESC* (VT_PTR) or HREFTYPE (VT_USERDEFINED)


class ELEMDESC(ctypes.Structure):
    _fields_ = [("tdesc", TYPEDESC), ("pparamdescex", c_void_p), ("wParamFlags", c_uint16)]


class FUNCDESC(ctypes.Structure):
    _fields_ = [("memid", c_int32), ("lprgscode", c_void_p), ("lprgelemdescParam", POINTER(ELEMDESC)),
                ("funckind", c_int32), ("invkind", c_int32), ("callconv", c_int32), ("cParams", c_int16),
                ("cParamsOpt", c_int16), ("oVft", c_int16), ("cScodes", c_int16), ("elemdescFunc", ELEMDESC),
                ("wFuncFlags", c_uint16)]


class TYPEATTR(ctypes.Structure):
    _fields_ = [("guid", GUID), ("lcid", c_uint32), ("dwReserved", c_uint32), ("memidConstructor", c_int32),
                ("memidDestructor", c_int32), ("lpstrSchema", c_void_p), ("cbSizeInstance", c_uint32),
                ("typekind", c_int32), ("cFuncs", c_uint16), ("cVars", c_uint16), ("cImplTypes", c_uint16),
                ("cbSizeVft", c_uint16), ("cbAlignment", c_uint16), ("wTypeFlags", c_uint16),
                ("wMajorVerNum", c_uint16), ("wMinorVerNum", c_uint16), ("tdescAlias", TYPEDESC),
                ("idldescType", c_void_p * 2)]


class VARDESC(ctypes.Structure):
    _fields_ = [("memid", c_int32), ("lpstrSchema", c_void_p), ("u", c_void_p), ("elemdescVar", ELEMDESC),
                ("wVarFlags", c_uint16), ("varkind", c_int32)]


assert (ctypes.sizeof(VARIANT) == 24 and ctypes.sizeof(FUNCDESC) == 88 and ctypes.sizeof(TYPEATTR) == 96 and
        ctypes.sizeof(VARDESC) == 64)

IID_NULL = GUID()
IID_IUnknown = GUID("00000000-0000-0000-C000-000000000046")
IID_IDispatch = GUID("00020400-0000-0000-C000-000000000046")
IID_IProvideClassInfo = GUID("B196B283-BAB4-101A-B69C-00AA00341D07")


# ---- the runtime ------------------------------------------------------------------------------

def _runtime_path():
    if os.environ.get("KW_COM_LIBRARY"):
        return os.environ["KW_COM_LIBRARY"]
    here = os.path.dirname(os.path.abspath(__file__))
    # A build tree (build/python/kwcom beside build/bin), the source tree, and an installed tree
    # (P/lib/pythonX.Y/site-packages/kwcom beside P/lib/libkwcom.so).
    for candidate in (os.path.join(here, "..", "..", "bin", "libkwcom.so"),
                      os.path.join(here, "..", "..", "build", "bin", "libkwcom.so"),
                      os.path.join(here, "..", "..", "..", "libkwcom.so")):
        if os.path.exists(candidate):
            return os.path.normpath(candidate)
    return "libkwcom.so"


def _load_runtime():
    path = _runtime_path()
    if os.path.exists(path):
        with open(path, "rb") as f:
            sanitized = b"libasan.so" in f.read()
        with open("/proc/self/maps") as maps:
            preloaded = "libasan" in maps.read()
        if sanitized and not preloaded:
            raise ImportError(
                f"{path} is built with the address sanitizer, which must be loaded first: run python as\n"
                "  LD_PRELOAD=\"$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)\" "
                "ASAN_OPTIONS=detect_leaks=0 python3 ...\n"
                "or use a Release build (build-release/python).")
    try:
        lib = ctypes.CDLL(path)
    except OSError as e:
        raise ImportError(f"kwcom cannot load the COM runtime ({e}); set KW_COM_LIBRARY to the path of "
                          "libkwcom.so (build/bin/libkwcom.so in a build tree, P/lib/libkwcom.so once installed)") from e
    signatures = {
        "CoInitializeEx": (HRESULT, [c_void_p, c_uint32]),
        "CoCreateInstance": (HRESULT, [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID), POINTER(c_void_p)]),
        "CLSIDFromString": (HRESULT, [c_void_p, POINTER(GUID)]),
        "SysAllocStringLen": (c_void_p, [c_void_p, c_uint32]),
        "SysFreeString": (None, [c_void_p]),
        "SysStringLen": (c_uint32, [c_void_p]),
        "VariantInit": (None, [POINTER(VARIANT)]),
        "VariantClear": (HRESULT, [POINTER(VARIANT)]),
        "GetErrorInfo": (HRESULT, [c_uint32, POINTER(c_void_p)]),
        "SetErrorInfo": (HRESULT, [c_uint32, c_void_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, argtypes
    lib.CoInitializeEx(None, COINIT_APARTMENTTHREADED)
    return lib


_com = _load_runtime()


def _olestr(text):
    """A NUL-terminated 16-bit OLECHAR buffer (Python's wchar_t is 32-bit here)."""
    return ctypes.create_string_buffer(str(text).encode("utf-16-le") + b"\0\0")


def _bstr(text):
    data = str(text).encode("utf-16-le")
    b = _com.SysAllocStringLen(ctypes.cast(ctypes.c_char_p(data), c_void_p), len(data) // 2)
    if not b:
        raise MemoryError("SysAllocStringLen")
    return b


def _text(b):
    if not b:
        return ""
    return ctypes.string_at(b, 2 * _com.SysStringLen(b)).decode("utf-16-le", "replace")


# Function-table entries as ctypes functions, by entry address and prototype: making one is
# far dearer than the call itself, and objects of one class share their entries.
_FUNCTIONS = {}


def _method(ptr, slot, restype, *argtypes):
    """Slot `slot` of the function table of interface pointer `ptr`, callable as fn(ptr, ...)."""
    return _slot_function(ptr, slot, restype, (c_void_p,) + argtypes)


def _untyped_method(ptr, slot, restype):
    """The same without argument types: fn(c_void_p(ptr), ...) with every argument a ctypes
    object, a reference (byref) or a Python int, which ctypes passes as a C int. Dearer to get
    wrong, cheaper to call: ctypes converts nothing through Python."""
    return _slot_function(ptr, slot, restype, None)


def _slot_function(ptr, slot, restype, argtypes):
    if not isinstance(ptr, int):
        ptr = ptr.value  # a c_void_p
    address = c_void_p.from_address(c_void_p.from_address(ptr).value + slot * ctypes.sizeof(c_void_p)).value
    key = (address, restype, argtypes)
    fn = _FUNCTIONS.get(key)
    if fn is None:
        fn = _FUNCTIONS[key] = ctypes.CFUNCTYPE(restype, *(argtypes or ()))(address)
    return fn


def _release(ptr):
    if ptr:
        _method(ptr, 2, c_uint32)(ptr)


def _query(ptr, iid):
    out = c_void_p()
    hr = _method(ptr, 0, HRESULT, POINTER(GUID), POINTER(c_void_p))(ptr, byref(iid), byref(out))
    return hr, out.value


class ComError(Exception):
    """A failed COM call: hresult (the member's own code when it raised through Invoke), source
    and description from the error information, and the HRESULT Invoke itself returned."""

    def __init__(self, hresult, source="", description="", dispatch_hresult=None, argerr=None):
        self.hresult = _signed(hresult & 0xFFFFFFFF)
        self.source = source or ""
        self.description = description or ""
        self.dispatch_hresult = dispatch_hresult
        self.argerr = argerr
        text = f"{self.source}: " if self.source else ""
        text += self.description or "error"
        super().__init__(f"{text} (0x{self.hresult & 0xFFFFFFFF:08X})")


class _UnknownName(ComError, AttributeError):
    pass


class _Overflow(ComError, OverflowError):
    """A number that the parameter or VARIANT cannot hold: raised by kwcom before the call, or
    by the callee as DISP_E_OVERFLOW. Catch it as OverflowError or as ComError."""


def _overflow(value, what, argerr=None):
    return _Overflow(DISP_E_OVERFLOW, "kwcom", f"{value} does not fit {what}", None, argerr)


def _error_from_thread(hr):
    """ComError for a failed early-bound call, with the thread's error information if any."""
    info = c_void_p()
    source = description = ""
    if _com.GetErrorInfo(0, byref(info)) == S_OK and info:
        texts = []
        for slot in (4, 5):  # IErrorInfo::GetSource, GetDescription
            b = c_void_p()
            _method(info, slot, HRESULT, POINTER(c_void_p))(info, byref(b))
            texts.append(_text(b.value))
            _com.SysFreeString(b)
        _release(info)
        source, description = texts
    return ComError(hr, source, description)


def _guid(value):
    if isinstance(value, GUID):
        return value
    text = str(value)
    g = GUID()
    hr = _com.CLSIDFromString(ctypes.cast(_olestr(text), c_void_p), byref(g))
    if hr < 0:
        raise ComError(hr, "kwcom", f"no class or identifier {text!r}")
    return g


class _COSERVERINFO(ctypes.Structure):
    _fields_ = [("dwReserved1", c_uint32), ("pwszName", c_void_p), ("pAuthInfo", c_void_p), ("dwReserved2", c_uint32)]


class _MULTI_QI(ctypes.Structure):
    _fields_ = [("pIID", POINTER(GUID)), ("pItf", c_void_p), ("hr", HRESULT)]


def _create(clsid, iid, machine=None):
    ptr = c_void_p()
    if machine:
        # Another machine's activation service (KW_COM_CLIENT_* name the TLS files).
        name = _olestr(str(machine))
        server = _COSERVERINFO(0, ctypes.cast(name, c_void_p), None, 0)
        qi = _MULTI_QI(ctypes.pointer(iid), None, 0)
        hr = _com.CoCreateInstanceEx(byref(_guid(clsid)), None, CLSCTX_INPROC_SERVER | CLSCTX_REMOTE_SERVER,
                                     byref(server), 1, byref(qi))
        ptr.value = qi.pItf
    else:
        hr = _com.CoCreateInstance(byref(_guid(clsid)), None, CLSCTX_INPROC_SERVER, byref(iid), byref(ptr))
    if hr < 0:
        raise _error_from_thread(hr) if hr != E_NOINTERFACE else ComError(hr, "kwcom", f"{clsid} lacks {iid}")
    return ptr.value


# ---- values ---------------------------------------------------------------------------------

_EPOCH = datetime.datetime(1899, 12, 30)


class Ref:
    """An argument passed by reference to a late-bound call ([out] and [in, out] parameters):
    the member's value is in .value afterwards.  r = kwcom.Ref(); o.Divide(17, 5, r); r.value"""

    def __init__(self, value=None):
        self.value = value
        self._variant = None

    def __repr__(self):
        return f"kwcom.Ref({self.value!r})"


# Writers of one VARIANT into a ctypes buffer at a byte offset, by the Python value's type: the
# type's writer is found once and kept, and each writes tag and value in one struct call.
_VT_ONLY = struct.Struct("<H")
_VT_I2 = struct.Struct("<H6xh")
_VT_I4 = struct.Struct("<H6xi")
_VT_I8 = struct.Struct("<H6xq")
_VT_R8 = struct.Struct("<H6xd")
_VT_PTR = struct.Struct("<H6xQ")
_INT32_MIN, _INT32_MAX, _INT64_MIN, _INT64_MAX = -2**31, 2**31 - 1, -2**63, 2**63 - 1


def _write_empty(buf, offset, value, keep):
    _VT_ONLY.pack_into(buf, offset, VT_EMPTY)


def _write_bool(buf, offset, value, keep):
    _VT_I2.pack_into(buf, offset, VT_BOOL, -1 if value else 0)


def _write_int(buf, offset, value, keep):
    if _INT32_MIN <= value <= _INT32_MAX:
        _VT_I4.pack_into(buf, offset, VT_I4, value)
    elif _INT64_MIN <= value <= _INT64_MAX:
        _VT_I8.pack_into(buf, offset, VT_I8, value)
    else:
        raise _overflow(value, "a VARIANT (64-bit integers at most)")


def _write_float(buf, offset, value, keep):
    _VT_R8.pack_into(buf, offset, VT_R8, value)


def _write_currency(buf, offset, value, keep):
    scaled = int(value * 10000)
    if not _INT64_MIN <= scaled <= _INT64_MAX:
        raise _overflow(value, "a currency VARIANT")
    _VT_I8.pack_into(buf, offset, VT_CY, scaled)


def _write_date(buf, offset, value, keep):
    _VT_R8.pack_into(buf, offset, VT_DATE, (value - _EPOCH).total_seconds() / 86400.0)


def _write_dispatch(buf, offset, value, keep):
    _VT_PTR.pack_into(buf, offset, VT_DISPATCH, value._ptr)


def _write_unknown(buf, offset, value, keep):
    _VT_PTR.pack_into(buf, offset, VT_UNKNOWN, value._ptr)


def _write_text(buf, offset, value, keep):
    b = _bstr(value)
    keep.append(b)
    _VT_PTR.pack_into(buf, offset, VT_BSTR, b)


def _write_ref(buf, offset, value, keep):
    # The referenced variant is the callee's to change: it owns its value until read back.
    value._variant = VARIANT()
    _to_variant(value.value, value._variant, [])
    keep.append(value)
    _VT_PTR.pack_into(buf, offset, VT_BYREF | VT_VARIANT, ctypes.addressof(value._variant))


def _writer_for(value):
    """The writer of values of type(value), found by kind and kept for the type."""
    kinds = ((Ref, _write_ref), (type(None), _write_empty), (bool, _write_bool), (int, _write_int),
             (float, _write_float), (decimal.Decimal, _write_currency), (datetime.datetime, _write_date),
             (DispatchObject, _write_dispatch), (Interface, _write_unknown))
    writer = next((w for kind, w in kinds if isinstance(value, kind)), _write_text)
    _WRITERS[type(value)] = writer
    return writer


_WRITERS = {}


def _to_variant(value, v, keep):
    """Fills VARIANT v from a Python value; BSTRs made go into `keep` for freeing. Raises
    OverflowError (a ComError) for an integer beyond 64 bits."""
    (_WRITERS.get(type(value)) or _writer_for(value))(v, 0, value, keep)


_SIMPLE_FIELDS = {VT_I1: "cVal", VT_UI1: "bVal", VT_I2: "iVal", VT_UI2: "uiVal", VT_I4: "lVal", VT_INT: "lVal",
                  VT_UI4: "ulVal", VT_UINT: "ulVal", VT_I8: "llVal", VT_UI8: "ullVal", VT_R4: "fltVal",
                  VT_R8: "dblVal", VT_ERROR: "scode"}


def _from_variant(v):
    """The Python value of a VARIANT (which the caller still clears)."""
    vt = v.vt
    if vt & VT_BYREF:
        raise ComError(DISP_E_BADVARTYPE, "kwcom", f"by-reference result of type {vt:#x}")
    if vt in (VT_EMPTY, VT_NULL):
        return None
    field = _SIMPLE_FIELDS.get(vt)
    if field:
        return getattr(v, field)
    if vt == VT_BOOL:
        return v.boolVal != 0
    if vt == VT_BSTR:
        return _text(v.bstrVal)
    if vt == VT_CY:
        return decimal.Decimal(v.llVal) / 10000
    if vt == VT_DATE:
        return _EPOCH + datetime.timedelta(days=v.dblVal)
    if vt in (VT_DISPATCH, VT_UNKNOWN):
        if not v.punkVal:
            return None
        _method(v.punkVal, 1, c_uint32)(v.punkVal)  # our own reference
        return DispatchObject(v.punkVal) if vt == VT_DISPATCH else Interface(v.punkVal, IID_IUnknown)
    raise ComError(DISP_E_BADVARTYPE, "kwcom", f"result of type {vt}")


# ---- type information -----------------------------------------------------------------------

class _TypeInfo:
    """The members of an interface from its ITypeInfo (a counted reference)."""

    def __init__(self, ptr):
        self.ptr = ptr

    def __del__(self):
        _release(self.ptr)

    def attr(self):
        a = POINTER(TYPEATTR)()
        if _method(self.ptr, 3, HRESULT, POINTER(POINTER(TYPEATTR)))(self.ptr, byref(a)) < 0:
            return None
        copy = TYPEATTR.from_buffer_copy(a.contents)
        _method(self.ptr, 19, None, POINTER(TYPEATTR))(self.ptr, a)
        return copy

    def name(self, memid):
        b = c_void_p()
        _method(self.ptr, 12, HRESULT, c_int32, POINTER(c_void_p), c_void_p, c_void_p, c_void_p)(
            self.ptr, memid, byref(b), None, None, None)
        text = _text(b.value)
        _com.SysFreeString(b)
        return text

    def ref(self, href):
        out = c_void_p()
        if _method(self.ptr, 14, HRESULT, c_uint32, POINTER(c_void_p))(self.ptr, href, byref(out)) < 0:
            return None
        return _TypeInfo(out.value)

    def scalar(self, tdesc):
        """(vt, pointers) of a TYPEDESC, with aliases, enumerations and interfaces resolved."""
        vt, pointers = tdesc.vt, 0
        while vt == VT_PTR:
            tdesc = ctypes.cast(tdesc.u, POINTER(TYPEDESC)).contents
            vt, pointers = tdesc.vt, pointers + 1
        if vt == VT_USERDEFINED:
            target = self.ref((tdesc.u or 0) & 0xFFFFFFFF)
            a = target.attr() if target else None
            if a is None:
                return None, pointers
            if a.typekind == TKIND_ENUM:
                return VT_I4, pointers
            if a.typekind == TKIND_ALIAS:
                inner, more = target.scalar(a.tdescAlias)
                return inner, pointers + more
            if a.typekind == TKIND_DISPATCH or (a.typekind == TKIND_INTERFACE and a.wTypeFlags & TYPEFLAG_FDISPATCHABLE):
                return VT_DISPATCH, pointers - 1
            if a.typekind == TKIND_INTERFACE:
                return VT_UNKNOWN, pointers - 1
            return None, pointers
        return vt, pointers

    def functions(self):
        a = self.attr()
        for i in range(a.cFuncs if a else 0):
            fd = POINTER(FUNCDESC)()
            if _method(self.ptr, 5, HRESULT, c_uint32, POINTER(POINTER(FUNCDESC)))(self.ptr, i, byref(fd)) < 0:
                continue
            f = fd.contents
            params = [(self.scalar(f.lprgelemdescParam[p].tdesc), f.lprgelemdescParam[p].wParamFlags)
                      for p in range(f.cParams)]
            yield (self.name(f.memid), f.memid, f.invkind, f.oVft // ctypes.sizeof(c_void_p),
                   self.scalar(f.elemdescFunc.tdesc)[0], params, f.wFuncFlags)
            _method(self.ptr, 20, None, POINTER(FUNCDESC))(self.ptr, fd)

    def properties(self):
        """(name, memid, read-only) of each property that a dispinterface describes as a variable."""
        a = self.attr()
        for i in range(a.cVars if a else 0):
            vd = POINTER(VARDESC)()
            if _method(self.ptr, 6, HRESULT, c_uint32, POINTER(POINTER(VARDESC)))(self.ptr, i, byref(vd)) < 0:
                continue
            v = vd.contents
            if v.varkind == VAR_DISPATCH:
                yield self.name(v.memid), v.memid, bool(v.wVarFlags & VARFLAG_FREADONLY)
            _method(self.ptr, 21, None, POINTER(VARDESC))(self.ptr, vd)


# ---- late binding -----------------------------------------------------------------------------

_IID_NULL_POINTER = c_void_p(ctypes.addressof(IID_NULL))


class _Frame:
    """The memory of one Invoke call with n arguments: the argument VARIANTs, DISPPARAMS, the
    result, EXCEPINFO and the argument-error index. Frames are reused from a pool per shape;
    a call takes one for itself, so calls on other threads or from inside a callee's event
    never share one."""
    __slots__ = ("args", "tags", "longs", "params", "result", "result_tag", "excep", "argerr", "named", "addresses")

    def __init__(self, n, put):
        self.args = (VARIANT * max(n, 1))()
        # The arguments' tags and 32-bit values, written straight into the VARIANTs' memory
        # (argument i: tags[12 * i], longs[6 * i + 2]).
        raw = memoryview(self.args).cast("B")
        self.tags, self.longs = raw.cast("H"), raw.cast("i")
        self.named = (c_int32 * 1)(DISPID_PROPERTYPUT)
        self.params = DISPPARAMS(self.args, self.named if put else None, n, 1 if put else 0)
        self.result, self.excep, self.argerr = VARIANT(), EXCEPINFO(), c_uint32(0)
        self.result_tag = memoryview(self.result).cast("B").cast("H")
        self.addresses = tuple(c_void_p(ctypes.addressof(x))
                               for x in (self.params, self.result, self.excep, self.argerr))


_FRAMES, _PUT_FRAMES = {}, {}  # argument count -> free frames


class DispatchObject:
    """An object driven through IDispatch by member name.

    Objects with type information are made of a class per interface (kept by its GUID) on which
    every member is an attribute under its own spelling, so a call costs a plain method lookup;
    other spellings, and objects without type information, go through __getattr__. Names map to
    DISPIDs once per object, through the object's GetIDsOfNames."""
    _kinds = {}  # {dispid: (invoke kinds, inputs of the reader)} from the type information

    def __new__(cls, ptr):
        return object.__new__(_late_class(ptr) if cls is DispatchObject else cls)

    def __init__(self, ptr):
        object.__setattr__(self, "_ptr", ptr)  # a reference this object owns
        object.__setattr__(self, "_ids", {})
        object.__setattr__(self, "_pointer", c_void_p(ptr))
        object.__setattr__(self, "_call", _untyped_method(ptr, 6, HRESULT))  # Invoke

    def __del__(self):
        _release(self._ptr)

    def _dispid(self, name):
        key = name.lower()
        dispid = self._ids.get(key)
        if dispid is None:
            buf = _olestr(name)
            names = (c_void_p * 1)(ctypes.cast(buf, c_void_p))
            out = c_int32()
            hr = _method(self._ptr, 5, HRESULT, POINTER(GUID), c_void_p, c_uint32, c_uint32, POINTER(c_int32))(
                self._ptr, byref(IID_NULL), names, 1, 0, byref(out))
            if hr < 0:
                raise _UnknownName(hr, "kwcom", f"the object has no member {name!r}")
            dispid = self._ids[key] = out.value
        return dispid

    def _invoke(self, dispid, flags, args, put=False):
        """The member's result as a Python value; a failure raises ComError (OverflowError for
        DISP_E_OVERFLOW or an integer beyond 64 bits, with argerr the argument's position)."""
        n = len(args)
        pool = (_PUT_FRAMES if put else _FRAMES).get(n)
        if pool is None:
            pool = (_PUT_FRAMES if put else _FRAMES).setdefault(n, [])
        try:
            frame = pool.pop()
        except IndexError:
            frame = _Frame(n, put)
        keep = None
        try:
            try:
                index = n
                for a in args:  # DISPPARAMS holds the last argument first
                    index -= 1
                    if type(a) is int and -2147483648 <= a <= 2147483647:
                        frame.tags[12 * index] = VT_I4
                        frame.longs[6 * index + 2] = a
                        continue
                    if keep is None:
                        keep = []
                    try:
                        (_WRITERS.get(type(a)) or _writer_for(a))(frame.args, 24 * index, a, keep)
                    except _Overflow as e:
                        e.argerr = n - 1 - index
                        raise
                params, result, excep, argerr = frame.addresses
                hr = self._call(self._pointer, dispid, _IID_NULL_POINTER, 0, flags, params, result, excep, argerr)
            finally:
                if keep:
                    _release_arguments(keep)
            if hr < 0:
                raise self._failure(frame, hr, n)
            return None if frame.result_tag[0] == VT_EMPTY else _result(frame.result)
        finally:
            pool.append(frame)

    @staticmethod
    def _failure(frame, hr, n):
        """The ComError for a failed Invoke (the frame's error fields cleared for reuse)."""
        excep, argerr = frame.excep, frame.argerr.value
        frame.argerr.value = 0
        if frame.result.vt != VT_EMPTY:
            _com.VariantClear(byref(frame.result))
        if hr == DISP_E_EXCEPTION:
            code = excep.scode or hr
            error = (_Overflow if code == DISP_E_OVERFLOW else ComError)(
                code, _text(excep.bstrSource), _text(excep.bstrDescription), hr)
            for b in (excep.bstrSource, excep.bstrDescription, excep.bstrHelpFile):
                _com.SysFreeString(b)
            ctypes.memset(ctypes.addressof(excep), 0, ctypes.sizeof(excep))
            return error
        return (_Overflow if hr == DISP_E_OVERFLOW else ComError)(
            hr, "kwcom", _DISP_TEXTS.get(hr, "the call failed"), hr, n - 1 - argerr if argerr < n else None)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        dispid = self._dispid(name)
        kinds, inputs = self._kinds.get(dispid, (INVOKE_FUNC, 0))
        if kinds & INVOKE_FUNC or not kinds & INVOKE_PROPERTYGET:
            return _Member(self, dispid, DISPATCH_METHOD | DISPATCH_PROPERTYGET, name)
        if inputs:
            return _Member(self, dispid, DISPATCH_PROPERTYGET, name)  # an indexed property: o.Item(2)
        return self._invoke(dispid, DISPATCH_PROPERTYGET, ())

    def __setattr__(self, name, value):
        dispid = self._dispid(name)
        kinds, _ = self._kinds.get(dispid, (INVOKE_PROPERTYPUT, 0))
        byref_put = isinstance(value, (DispatchObject, Interface)) and kinds & INVOKE_PROPERTYPUTREF
        if not kinds & INVOKE_PROPERTYPUT and kinds & INVOKE_PROPERTYPUTREF:
            byref_put = True
        self._invoke(dispid, DISPATCH_PROPERTYPUTREF if byref_put else DISPATCH_PROPERTYPUT, (value,), put=True)

    def __repr__(self):
        return f"<kwcom.DispatchObject at {self._ptr:#x}>"


def _result(variant):
    """The Python value of a call's result VARIANT, which is cleared for the next call."""
    try:
        return _from_variant(variant)
    finally:
        _com.VariantClear(byref(variant))


def _release_arguments(keep):
    """Frees the BSTRs made for a call's arguments and reads its references back."""
    for b in keep:
        if isinstance(b, Ref):
            try:
                b.value = _from_variant(b._variant)
            finally:
                _com.VariantClear(byref(b._variant))
                b._variant = None
        else:
            _com.SysFreeString(b)


def _late_member(name, kinds, inputs):
    """The class attribute for member `name`: a method, an indexed property's reader or a
    property."""
    key = name.lower()

    def dispid(self):
        found = self._ids.get(key)
        return self._dispid(name) if found is None else found

    if kinds & INVOKE_FUNC or not kinds & INVOKE_PROPERTYGET:
        flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET

        def call(self, *args):
            dispid = self._ids.get(key)
            if dispid is None:
                dispid = self._dispid(name)
            # Arguments that are all 32-bit ints go straight into a free frame; anything else
            # takes the general way.
            n = len(args)
            pool = _FRAMES.get(n)
            try:
                frame = pool.pop()  # one step, which no other thread can split
            except (AttributeError, IndexError):  # no pool yet, or no free frame
                return self._invoke(dispid, flags, args)
            try:
                index = n
                for a in args:
                    index -= 1
                    if type(a) is not int or not -2147483648 <= a <= 2147483647:
                        break
                    frame.tags[12 * index] = VT_I4
                    frame.longs[6 * index + 2] = a
                else:
                    params, result, excep, argerr = frame.addresses
                    hr = self._call(self._pointer, dispid, _IID_NULL_POINTER, 0, flags, params, result, excep, argerr)
                    if hr < 0:
                        raise DispatchObject._failure(frame, hr, n)
                    return None if frame.result_tag[0] == VT_EMPTY else _result(frame.result)
            finally:
                pool.append(frame)
            return self._invoke(dispid, flags, args)
        call.__name__ = call.__qualname__ = name
        return call
    if inputs:
        return property(lambda self: _Member(self, dispid(self), DISPATCH_PROPERTYGET, name))
    return property(lambda self: self._invoke(dispid(self), DISPATCH_PROPERTYGET, ()))


_LATE_CLASSES = {}


def _late_class(ptr):
    """The DispatchObject class for the object's type information (DispatchObject itself when
    it has none)."""
    count, info = c_uint32(), c_void_p()
    if (_method(ptr, 3, HRESULT, POINTER(c_uint32))(ptr, byref(count)) != S_OK or not count.value or
            _method(ptr, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(ptr, 0, 0, byref(info)) != S_OK or
            not info.value):
        return DispatchObject
    typeinfo = _TypeInfo(info.value)
    a = typeinfo.attr()
    if a is None:
        return DispatchObject
    key = bytes(a.guid)
    cls = _LATE_CLASSES.get(key)
    if cls is None:
        kinds, names = {}, {}
        for name, memid, invkind, _slot, _res, params, _flags in typeinfo.functions():
            k, inputs = kinds.get(memid, (0, 0))
            if invkind == INVOKE_PROPERTYGET:
                inputs = sum(1 for _t, fl in params if not fl & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID))
            kinds[memid] = (k | invkind, inputs)
            names[memid] = name
        for name, memid, readonly in typeinfo.properties():
            kinds[memid] = (INVOKE_PROPERTYGET | (0 if readonly else INVOKE_PROPERTYPUT), 0)
            names[memid] = name
        namespace = {"_kinds": kinds, "__slots__": ()}
        for memid, name in names.items():
            if name.isidentifier() and not name.startswith("_"):
                namespace[name] = _late_member(name, *kinds[memid])
        cls = _LATE_CLASSES[key] = type("DispatchObject", (DispatchObject,), namespace)
    return cls


_DISP_TEXTS = {
    DISP_E_MEMBERNOTFOUND: "Member not found", DISP_E_UNKNOWNNAME: "Unknown name",
    _signed(0x80020005): "Type mismatch", _signed(0x8002000E): "Invalid number of parameters",
    _signed(0x8002000F): "Parameter not optional", DISP_E_OVERFLOW: "Overflow",
    DISP_E_BADVARTYPE: "Bad variable type", DISP_E_PARAMNOTFOUND: "Parameter not found",
}


class _Member:
    def __init__(self, obj, dispid, flags, name):
        self.obj, self.dispid, self.flags, self.name = obj, dispid, flags, name

    def __call__(self, *args):
        return self.obj._invoke(self.dispid, self.flags, args)

    def __setitem__(self, index, value):  # o.Item[2] = v for indexed properties
        args = index if isinstance(index, tuple) else (index,)
        self.obj._invoke(self.dispid, DISPATCH_PROPERTYPUT, tuple(args) + (value,), put=True)

    def __repr__(self):
        return f"<kwcom member {self.name} ({self.dispid})>"


def Dispatch(progid, machine=None):
    """A new object of the class (a ProgID or "{CLSID}"), driven late-bound through IDispatch;
    created on `machine` ("host" or "host:port") through its activation service when given."""
    return DispatchObject(_create(progid, IID_IDispatch, machine))


# ---- early binding ----------------------------------------------------------------------------

_CTYPES = {VT_I1: c_int8, VT_UI1: c_uint8, VT_I2: c_int16, VT_UI2: c_uint16, VT_I4: c_int32, VT_INT: c_int32,
           VT_ERROR: c_int32, VT_HRESULT: c_int32, VT_UI4: c_uint32, VT_UINT: c_uint32, VT_I8: c_int64,
           VT_CY: c_int64, VT_UI8: c_uint64, VT_R4: c_float, VT_R8: c_double, VT_DATE: c_double,
           VT_BOOL: c_int16, VT_BSTR: c_void_p, VT_UNKNOWN: c_void_p, VT_DISPATCH: c_void_p, VT_VARIANT: VARIANT}


_INT_RANGES = {  # vt: (lowest, highest, what the parameter is)
    VT_I1: (-2**7, 2**7 - 1, "an 8-bit signed integer"), VT_UI1: (0, 2**8 - 1, "an 8-bit unsigned integer"),
    VT_I2: (-2**15, 2**15 - 1, "a 16-bit signed integer"), VT_UI2: (0, 2**16 - 1, "a 16-bit unsigned integer"),
    VT_I4: (-2**31, 2**31 - 1, "a 32-bit signed integer"), VT_INT: (-2**31, 2**31 - 1, "a 32-bit signed integer"),
    VT_ERROR: (-2**31, 2**31 - 1, "a 32-bit status code"), VT_HRESULT: (-2**31, 2**31 - 1, "an HRESULT"),
    VT_UI4: (0, 2**32 - 1, "a 32-bit unsigned integer"), VT_UINT: (0, 2**32 - 1, "a 32-bit unsigned integer"),
    VT_I8: (-2**63, 2**63 - 1, "a 64-bit signed integer"), VT_CY: (-2**63, 2**63 - 1, "a currency value"),
    VT_UI8: (0, 2**64 - 1, "a 64-bit unsigned integer"),
}


_C_INT_VTS = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_INT, VT_UI4, VT_UINT, VT_ERROR, VT_HRESULT, VT_BOOL}


def _converter(vt, member, position):
    """The check and conversion of a Python value for a by-value parameter of type vt (None when
    the value needs storage of its own: texts, objects, variants)."""
    if vt in _INT_RANGES:
        lo, hi, kind = _INT_RANGES[vt]

        def integer(value):
            if type(value) is not int:
                if not isinstance(value, int):
                    raise TypeError(f"{member}: argument {position + 1} must be an integer, not {type(value).__name__}")
                value = int(value)
            if lo <= value <= hi:
                return value
            raise _overflow(value, f"argument {position + 1} of {member}, {kind}", position)
        return integer
    if vt == VT_BOOL:
        return lambda value: -1 if value else 0
    if vt in (VT_R4, VT_R8, VT_DATE):
        def number(value):
            if not isinstance(value, (int, float)):
                raise TypeError(f"{member}: argument {position + 1} must be a number, not {type(value).__name__}")
            return value
        return number
    return None


def _store(storage, vt, value, keep, convert):
    """Puts a Python value into ctypes storage of type vt; BSTRs and references made go into
    `keep` for _release_arguments."""
    if convert is not None:
        storage.value = convert(value)
    elif vt == VT_BSTR:
        storage.value = _bstr(value)
        keep.append(storage.value)
    elif vt in (VT_UNKNOWN, VT_DISPATCH):
        storage.value = value._ptr if value is not None else None
    elif vt == VT_VARIANT:
        _to_variant(value, storage, keep)
    else:
        storage.value = value


def _load(storage, vt):
    """The Python value of an [out] parameter's storage (which it then owns no longer)."""
    if vt == VT_BSTR:
        text = _text(storage.value)
        _com.SysFreeString(storage.value)
        return text
    if vt == VT_BOOL:
        return storage.value != 0
    if vt == VT_UNKNOWN:
        return Interface(storage.value, IID_IUnknown) if storage.value else None
    if vt == VT_DISPATCH:
        return DispatchObject(storage.value) if storage.value else None
    if vt == VT_VARIANT:
        try:
            return _from_variant(storage)
        finally:
            _com.VariantClear(byref(storage))
    return storage.value


class _EarlyMember:
    """One member of an interface as its function table calls it: the slot, the ctypes
    prototype and a converter per parameter, worked out once from the type information.
    call(obj, args) calls it on one object; members that take only numbers and booleans, or
    only give a [retval], take a shorter way than the general one."""

    def __init__(self, slot, result, params, name):
        self.slot, self.result, self.name = slot, result, name
        self.restype = _CTYPES.get(result, c_int32) if result not in (VT_VOID, None) else None
        self.steps, argtypes, self.unsupported, self.untyped = [], [], False, False
        for position, ((vt, pointers), flags) in enumerate(params):
            ctype = _CTYPES.get(vt)
            if ctype is None or pointers > 1:
                self.unsupported = True
                break
            by_reference = pointers == 1 or bool(flags & PARAMFLAG_FOUT)
            takes_input = not flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID) and (
                bool(flags & PARAMFLAG_FIN) or not flags & PARAMFLAG_FOUT)
            argtypes.append(POINTER(ctype) if by_reference else ctype)
            self.steps.append((vt, ctype, flags, by_reference, takes_input, _converter(vt, name, position)))
        self.argtypes = tuple(argtypes)
        self.wanted = sum(1 for step in self.steps if step[4])
        hresult = result == VT_HRESULT
        if self.unsupported:
            self.call = self._unsupported
        elif hresult and all(not by_ref and takes and convert for _vt, _c, _f, by_ref, takes, convert in self.steps):
            self.converts = [step[5] for step in self.steps]
            self.call = self._numbers
            # The range that an integer argument may take without its converter's checks.
            single = self.steps[0][0] if len(self.steps) == 1 else None
            self.fast_range = _INT_RANGES[single][:2] if single in _INT_RANGES else None
            # Parameters of 32 bits or less take Python ints as they are: ctypes passes an
            # untyped int as a C int, without a conversion call per argument.
            self.untyped = all(step[0] in _C_INT_VTS for step in self.steps)
        elif hresult and len(self.steps) == 1 and self.steps[0][2] & PARAMFLAG_FRETVAL:
            self.call = self._retval
            self.untyped = True  # the storage goes by reference, which needs no conversion either
        else:
            self.call = self._general

    def method(self):
        """The member as a method of the interface's class: method(obj, *args)."""
        call = self.call
        if call == self._numbers and len(self.converts) == 1:
            # One number in: the commonest shape (Inserta(4), a property put), in one frame.
            convert, fast, slot, name = self.converts[0], self.fast_range, self.slot, self.name
            bind = self.function

            def method(obj, *args):
                if len(args) != 1:
                    raise TypeError(f"{name} takes 1 argument(s), {len(args)} given")
                value = args[0]
                if fast is None or type(value) is not int or not fast[0] <= value <= fast[1]:
                    value = convert(value)
                hr = (obj._fns.get(slot) or bind(obj))(obj._pointer, value)
                if hr < 0:
                    raise _error_from_thread(hr)
        else:
            def method(obj, *args):
                return call(obj, args)
        method.__name__ = method.__qualname__ = self.name
        return method

    def function(self, obj):
        """The ctypes function of this member's slot in obj's function table."""
        fn = obj._fns.get(self.slot)
        if fn is None:
            fn = (_untyped_method(obj._ptr, self.slot, self.restype) if self.untyped else
                  _method(obj._ptr, self.slot, self.restype, *self.argtypes))
            obj._fns[self.slot] = fn
        return fn

    def _count(self, args):
        if len(args) != self.wanted:
            raise TypeError(f"{self.name} takes {self.wanted} argument(s), {len(args)} given")

    def _unsupported(self, obj, args):
        raise ComError(DISP_E_BADVARTYPE, "kwcom", f"{self.name}: a parameter type kwcom cannot pass")

    def _numbers(self, obj, args):
        if len(args) != self.wanted:
            self._count(args)
        fn = obj._fns.get(self.slot) or self.function(obj)
        if len(args) == 1:
            hr = fn(obj._pointer, self.converts[0](args[0]))
        else:
            hr = fn(obj._pointer, *[convert(a) for convert, a in zip(self.converts, args)])
        if hr < 0:
            raise _error_from_thread(hr)
        return None

    def _retval(self, obj, args):
        if args:
            self._count(args)
        fn = obj._fns.get(self.slot) or self.function(obj)
        vt, ctype = self.steps[0][:2]
        storage = ctype()
        hr = fn(obj._pointer, byref(storage))
        if hr < 0:
            raise _error_from_thread(hr)
        value = _load(storage, vt)
        return None if hr == S_FALSE else value

    def _general(self, obj, args):
        self._count(args)
        values, outs, keep, retval = [], [], [], None
        inputs = iter(args)
        try:
            for vt, ctype, flags, by_reference, takes_input, convert in self.steps:
                storage = ctype()
                if flags & PARAMFLAG_FLCID:
                    _store(storage, vt, 0, keep, convert)
                elif takes_input:
                    _store(storage, vt, next(inputs), keep, convert)
                if by_reference:
                    values.append(byref(storage))
                    if flags & PARAMFLAG_FRETVAL:
                        retval = (storage, vt)
                    elif flags & PARAMFLAG_FOUT:
                        outs.append((storage, vt))
                else:
                    values.append(storage)
            hr = self.function(obj)(obj._ptr, *values)
        finally:
            if keep:
                _release_arguments(keep)
        if self.result == VT_HRESULT and hr < 0:
            raise _error_from_thread(hr)
        got = [_load(s, vt) for s, vt in ([retval] if retval else []) + outs]
        if self.result == VT_HRESULT and hr == S_FALSE and retval:
            got[0] = None
        if self.result not in (VT_HRESULT, VT_VOID, None):
            got.insert(0, hr)
        return None if not got else got[0] if len(got) == 1 else tuple(got)


class Interface:
    """One interface of an object, called through its function table. With the interface's type
    information, its members are methods and attributes by name: [out, retval] values are
    returned (None when the member answers S_FALSE), other [out] values follow in a tuple, a
    failure code raises ComError with the thread's error information, and an integer that its
    parameter cannot hold raises OverflowError (a ComError) before the call.

    An interface with type information is made of a class per IID on which every member is an
    attribute under its own spelling; other spellings go through __getattr__."""
    _members = {}  # {lower-case name: {invoke kind: _EarlyMember}}

    def __new__(cls, ptr, iid, typeinfo=None):
        if cls is Interface and typeinfo is not None:
            cls = _early_class(iid, typeinfo)
        return object.__new__(cls)

    def __init__(self, ptr, iid, typeinfo=None):
        object.__setattr__(self, "_ptr", ptr)
        object.__setattr__(self, "iid", iid)
        object.__setattr__(self, "_pointer", c_void_p(ptr))  # the same, as ctypes passes it fastest
        object.__setattr__(self, "_fns", {})  # slot -> ctypes function of this object's table

    def __del__(self):
        _release(self._ptr)

    def QueryInterface(self, iid):
        iid = _guid(iid)
        hr, ptr = _query(self._ptr, iid)
        if hr < 0:
            raise ComError(hr, "kwcom", f"the object lacks {iid}")
        return Interface(ptr, iid, _typeinfo_of(ptr, iid))

    def vtcall(self, slot, restype, argtypes, *args):
        """Calls function-table slot `slot` directly (ctypes types, the interface pointer implied)."""
        return _method(self._ptr, slot, restype, *argtypes)(self._ptr, *args)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        entries = self._members.get(name.lower())
        if not entries:
            raise _UnknownName(DISP_E_UNKNOWNNAME, "kwcom", f"the interface has no member {name!r}")
        if INVOKE_FUNC in entries:
            member = entries[INVOKE_FUNC]
            return lambda *args: member.call(self, args)
        getter = entries.get(INVOKE_PROPERTYGET)
        if getter and not getter.wanted:
            return getter.call(self, ())
        if getter:
            return lambda *args: getter.call(self, args)
        raise AttributeError(f"{name} cannot be read")

    def __setattr__(self, name, value):
        entries = self._members.get(name.lower(), {})
        setter = entries.get(INVOKE_PROPERTYPUT) or entries.get(INVOKE_PROPERTYPUTREF)
        if isinstance(value, (Interface, DispatchObject)) and INVOKE_PROPERTYPUTREF in entries:
            setter = entries[INVOKE_PROPERTYPUTREF]
        if not setter:
            raise AttributeError(f"{name} cannot be written")
        setter.call(self, (value,))

    def __repr__(self):
        return f"<kwcom.Interface {self.iid} at {self._ptr:#x}>"


def _early_attribute(entries):
    """The class attribute for one member of an interface: a method, an indexed property's
    reader or a property (None for a member that cannot be read)."""
    member = entries.get(INVOKE_FUNC)
    if member is None:
        getter = entries.get(INVOKE_PROPERTYGET)
        if getter is None:
            return None
        if not getter.wanted:
            return property(lambda self: getter.call(self, ()))
        member = getter
    return member.method()


_EARLY_CLASSES = {}
_INTERFACE_NAMES = {"iid", "QueryInterface", "vtcall"}


def _early_class(iid, typeinfo):
    """The Interface class for interface `iid`, its members from `typeinfo` (made once per IID)."""
    key = bytes(iid)
    cls = _EARLY_CLASSES.get(key)
    if cls is None:
        members = {}
        for name, memid, invkind, slot, result, params, flags in typeinfo.functions():
            if not flags & FUNCFLAG_FRESTRICTED:
                members.setdefault(name.lower(), {})[invkind] = _EarlyMember(slot, result, params, name)
        namespace = {"_members": members, "__slots__": ()}
        for entries in members.values():
            name = next(iter(entries.values())).name
            if name.isidentifier() and not name.startswith("_") and name not in _INTERFACE_NAMES:
                attribute = _early_attribute(entries)
                if attribute is not None:
                    namespace[name] = attribute
        cls = _EARLY_CLASSES[key] = type("Interface", (Interface,), namespace)
    return cls


def _typeinfo_of(ptr, iid):
    """The type information of interface `iid` of the object: through its class information,
    else through IDispatch; None when the object offers neither."""
    hr, pci = _query(ptr, IID_IProvideClassInfo)
    if hr == S_OK:
        info = c_void_p()
        ok = _method(pci, 3, HRESULT, POINTER(c_void_p))(pci, byref(info)) == S_OK
        _release(pci)
        if ok:
            coclass = _TypeInfo(info.value)
            lib = c_void_p()
            if _method(coclass.ptr, 18, HRESULT, POINTER(c_void_p), c_void_p)(coclass.ptr, byref(lib), None) == S_OK:
                out = c_void_p()
                hr = _method(lib.value, 6, HRESULT, POINTER(GUID), POINTER(c_void_p))(lib.value, byref(iid), byref(out))
                _release(lib.value)
                if hr == S_OK:
                    return _function_table_half(_TypeInfo(out.value))
    hr, disp = _query(ptr, IID_IDispatch)
    if hr == S_OK:
        info = c_void_p()
        ok = _method(disp, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(disp, 0, 0, byref(info)) == S_OK
        _release(disp)
        if ok:
            t = _TypeInfo(info.value)
            a = t.attr()
            if a and a.guid == iid:
                return _function_table_half(t)
    return None


def _function_table_half(typeinfo):
    """The description of an interface's function table: a dual interface's dispinterface
    description leads to it through GetRefTypeOfImplType(-1); a pure dispinterface has none."""
    a = typeinfo.attr()
    if a is None or a.typekind != TKIND_DISPATCH:
        return typeinfo
    href = c_uint32()
    if a.wTypeFlags & TYPEFLAG_FDUAL and _method(typeinfo.ptr, 8, HRESULT, c_uint32, POINTER(c_uint32))(
            typeinfo.ptr, 0xFFFFFFFF, byref(href)) == S_OK:
        return typeinfo.ref(href.value)
    return None


def CreateObject(clsid, iid, machine=None):
    """A new object of the class (ProgID or "{CLSID}") as interface `iid` ("{IID}" or GUID),
    called early-bound through its function table; on `machine` when given."""
    iid = _guid(iid)
    ptr = _create(clsid, iid, machine)
    return Interface(ptr, iid, _typeinfo_of(ptr, iid))
