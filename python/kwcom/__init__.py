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
its HRESULT, source and description.

The runtime is found through KW_COM_LIBRARY, else next to the package in a build tree
(build/python/kwcom -> build/bin/libkwcom.so, or python/kwcom -> build/bin/libkwcom.so), else by
the system's library search. The registry is the runtime's (KW_REGISTRY).
"""
import ctypes
import datetime
import decimal
import os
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
DISPID_PROPERTYPUT = -3
DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF = 1, 2, 4, 8
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
CLSCTX_INPROC_SERVER = 1
CLSCTX_REMOTE_SERVER = 0x10
COINIT_APARTMENTTHREADED = 2
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FLCID, PARAMFLAG_FRETVAL = 1, 2, 4, 8
FUNCFLAG_FRESTRICTED = 1
TKIND_ENUM, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_ALIAS = 0, 3, 4, 6
TYPEFLAG_FDISPATCHABLE = 0x1000
TYPEFLAG_FDUAL = 0x40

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


assert ctypes.sizeof(VARIANT) == 24 and ctypes.sizeof(FUNCDESC) == 88 and ctypes.sizeof(TYPEATTR) == 96

IID_NULL = GUID()
IID_IUnknown = GUID("00000000-0000-0000-C000-000000000046")
IID_IDispatch = GUID("00020400-0000-0000-C000-000000000046")
IID_IProvideClassInfo = GUID("B196B283-BAB4-101A-B69C-00AA00341D07")


# ---- the runtime ------------------------------------------------------------------------------

def _runtime_path():
    if os.environ.get("KW_COM_LIBRARY"):
        return os.environ["KW_COM_LIBRARY"]
    here = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.path.join(here, "..", "..", "bin", "libkwcom.so"),
                      os.path.join(here, "..", "..", "build", "bin", "libkwcom.so")):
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
    lib = ctypes.CDLL(path)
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


def _method(ptr, slot, restype, *argtypes):
    vtable = ctypes.cast(ptr, POINTER(POINTER(c_void_p))).contents
    return ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtable[slot])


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


def _to_variant(value, v, keep):
    """Fills VARIANT v from a Python value; BSTRs made go into `keep` for freeing."""
    if isinstance(value, Ref):
        # The referenced variant is the callee's to change: it owns its value until read back.
        value._variant = VARIANT()
        _to_variant(value.value, value._variant, [])
        v.vt, v.byref = VT_BYREF | VT_VARIANT, ctypes.addressof(value._variant)
        keep.append(value)
    elif value is None:
        v.vt = VT_EMPTY
    elif isinstance(value, bool):
        v.vt, v.boolVal = VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if -2**31 <= value < 2**31:
            v.vt, v.lVal = VT_I4, value
        else:
            v.vt, v.llVal = VT_I8, value
    elif isinstance(value, float):
        v.vt, v.dblVal = VT_R8, value
    elif isinstance(value, decimal.Decimal):
        v.vt, v.llVal = VT_CY, int(value * 10000)
    elif isinstance(value, datetime.datetime):
        v.vt, v.dblVal = VT_DATE, (value - _EPOCH).total_seconds() / 86400.0
    elif isinstance(value, (DispatchObject, Interface)):
        v.vt = VT_DISPATCH if isinstance(value, DispatchObject) else VT_UNKNOWN
        v.punkVal = value._ptr
    else:
        v.vt = VT_BSTR
        v.bstrVal = _bstr(value)
        keep.append(v.bstrVal)


def _from_variant(v):
    """The Python value of a VARIANT (which the caller still clears)."""
    vt = v.vt
    if vt & VT_BYREF:
        raise ComError(_signed(0x80020008), "kwcom", f"by-reference result of type {vt:#x}")
    if vt in (VT_EMPTY, VT_NULL):
        return None
    simple = {VT_I1: "cVal", VT_UI1: "bVal", VT_I2: "iVal", VT_UI2: "uiVal", VT_I4: "lVal", VT_INT: "lVal",
              VT_UI4: "ulVal", VT_UINT: "ulVal", VT_I8: "llVal", VT_UI8: "ullVal", VT_R4: "fltVal",
              VT_R8: "dblVal", VT_ERROR: "scode"}
    if vt in simple:
        return getattr(v, simple[vt])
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
    raise ComError(_signed(0x80020008), "kwcom", f"result of type {vt}")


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


# ---- late binding -----------------------------------------------------------------------------

class DispatchObject:
    """An object driven through IDispatch by member name."""

    def __init__(self, ptr):
        object.__setattr__(self, "_ptr", ptr)  # a reference this object owns
        object.__setattr__(self, "_ids", {})
        object.__setattr__(self, "_kinds", None)

    def __del__(self):
        _release(self._ptr)

    def _dispid(self, name):
        key = name.lower()
        if key not in self._ids:
            buf = _olestr(name)
            names = (c_void_p * 1)(ctypes.cast(buf, c_void_p))
            out = c_int32()
            hr = _method(self._ptr, 5, HRESULT, POINTER(GUID), c_void_p, c_uint32, c_uint32, POINTER(c_int32))(
                self._ptr, byref(IID_NULL), names, 1, 0, byref(out))
            if hr < 0:
                raise _UnknownName(hr, "kwcom", f"the object has no member {name!r}")
            self._ids[key] = out.value
        return self._ids[key]

    def _member_kinds(self):
        """{dispid: (invoke kinds, inputs of the reader)} from the type information, if any."""
        if self._kinds is None:
            kinds = {}
            count = c_uint32()
            info = c_void_p()
            if (_method(self._ptr, 3, HRESULT, POINTER(c_uint32))(self._ptr, byref(count)) == S_OK and count.value and
                    _method(self._ptr, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(
                        self._ptr, 0, 0, byref(info)) == S_OK):
                for _name, memid, invkind, _slot, _res, params, _flags in _TypeInfo(info.value).functions():
                    k, inputs = kinds.get(memid, (0, 0))
                    if invkind == INVOKE_PROPERTYGET:
                        inputs = sum(1 for _t, fl in params if not fl & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID))
                    kinds[memid] = (k | invkind, inputs)
            object.__setattr__(self, "_kinds", kinds)
        return self._kinds

    def _invoke(self, dispid, flags, args, put=False):
        keep = []
        n = len(args)
        array = (VARIANT * max(n, 1))()
        for i, a in enumerate(reversed(args)):
            _to_variant(a, array[i], keep)
        named = (c_int32 * 1)(DISPID_PROPERTYPUT)
        params = DISPPARAMS(array, named if put else None, n, 1 if put else 0)
        result, excep, argerr = VARIANT(), EXCEPINFO(), c_uint32(0)
        try:
            hr = _method(self._ptr, 6, HRESULT, c_int32, POINTER(GUID), c_uint32, c_uint16, POINTER(DISPPARAMS),
                         POINTER(VARIANT), POINTER(EXCEPINFO), POINTER(c_uint32))(
                self._ptr, dispid, byref(IID_NULL), 0, flags, byref(params), byref(result), byref(excep),
                byref(argerr))
        finally:
            for b in keep:
                if isinstance(b, Ref):
                    try:
                        b.value = _from_variant(b._variant)
                    finally:
                        _com.VariantClear(byref(b._variant))
                        b._variant = None
                else:
                    _com.SysFreeString(b)
        if hr < 0:
            if hr == DISP_E_EXCEPTION:
                error = ComError(excep.scode or hr, _text(excep.bstrSource), _text(excep.bstrDescription), hr)
                for b in (excep.bstrSource, excep.bstrDescription, excep.bstrHelpFile):
                    _com.SysFreeString(b)
                raise error
            raise ComError(hr, "kwcom", _DISP_TEXTS.get(hr, "the call failed"), hr,
                           n - 1 - argerr.value if argerr.value < n else None)
        try:
            return _from_variant(result)
        finally:
            _com.VariantClear(byref(result))

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        dispid = self._dispid(name)
        kinds, inputs = self._member_kinds().get(dispid, (INVOKE_FUNC, 0))
        if kinds & INVOKE_FUNC or not kinds & INVOKE_PROPERTYGET:
            return _Member(self, dispid, DISPATCH_METHOD | DISPATCH_PROPERTYGET, name)
        if inputs:
            return _Member(self, dispid, DISPATCH_PROPERTYGET, name)  # an indexed property: o.Item(2)
        return self._invoke(dispid, DISPATCH_PROPERTYGET, ())

    def __setattr__(self, name, value):
        dispid = self._dispid(name)
        kinds, _ = self._member_kinds().get(dispid, (INVOKE_PROPERTYPUT, 0))
        byref_put = isinstance(value, (DispatchObject, Interface)) and kinds & INVOKE_PROPERTYPUTREF
        if not kinds & INVOKE_PROPERTYPUT and kinds & INVOKE_PROPERTYPUTREF:
            byref_put = True
        self._invoke(dispid, DISPATCH_PROPERTYPUTREF if byref_put else DISPATCH_PROPERTYPUT, (value,), put=True)

    def __repr__(self):
        return f"<kwcom.DispatchObject at {self._ptr:#x}>"


_DISP_TEXTS = {
    DISP_E_MEMBERNOTFOUND: "Member not found", DISP_E_UNKNOWNNAME: "Unknown name",
    _signed(0x80020005): "Type mismatch", _signed(0x8002000E): "Invalid number of parameters",
    _signed(0x8002000F): "Parameter not optional", _signed(0x8002000A): "Overflow",
    _signed(0x80020008): "Bad variable type", DISP_E_PARAMNOTFOUND: "Parameter not found",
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


class Interface:
    """One interface of an object, called through its function table. With the interface's type
    information, its members are methods and attributes by name: [out, retval] values are
    returned (None when the member answers S_FALSE), other [out] values follow in a tuple, a
    failure code raises ComError with the thread's error information."""

    def __init__(self, ptr, iid, typeinfo=None):
        object.__setattr__(self, "_ptr", ptr)
        object.__setattr__(self, "iid", iid)
        object.__setattr__(self, "_members", {})
        if typeinfo is not None:
            for name, memid, invkind, slot, result, params, flags in typeinfo.functions():
                if flags & FUNCFLAG_FRESTRICTED:
                    continue
                self._members.setdefault(name.lower(), {})[invkind] = (slot, result, params, name)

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

    def _call(self, entry, args):
        slot, result, params, name = entry
        argtypes, values, outs, keep, retval = [], [], [], [], None
        wanted = sum(1 for _t, fl in params if not fl & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID) and
                     (fl & PARAMFLAG_FIN or not fl & PARAMFLAG_FOUT))
        if len(args) != wanted:
            raise TypeError(f"{name} takes {wanted} argument(s), {len(args)} given")
        inputs = iter(args)
        for (vt, pointers), flags in params:
            ctype = _CTYPES.get(vt)
            if ctype is None or pointers > 1:
                raise ComError(_signed(0x80020008), "kwcom", f"{name}: a parameter type kwcom cannot pass")
            if pointers == 1 or flags & PARAMFLAG_FOUT:
                storage = ctype()
                if flags & PARAMFLAG_FIN and not flags & PARAMFLAG_FRETVAL:
                    self._store(storage, vt, next(inputs), keep)
                argtypes.append(POINTER(ctype))
                values.append(byref(storage))
                if flags & PARAMFLAG_FRETVAL:
                    retval = (storage, vt)
                elif flags & PARAMFLAG_FOUT:
                    outs.append((storage, vt))
            else:
                argtypes.append(ctype)
                storage = ctype()
                self._store(storage, vt, next(inputs) if not flags & PARAMFLAG_FLCID else 0, keep)
                values.append(storage)
        restype = _CTYPES.get(result, c_int32) if result not in (VT_VOID, None) else None
        try:
            hr = self.vtcall(slot, restype, argtypes, *values)
        finally:
            for b in keep:
                _com.SysFreeString(b)
        if result == VT_HRESULT and hr < 0:
            raise _error_from_thread(hr)
        got = [self._load(s, vt) for s, vt in ([retval] if retval else []) + outs]
        if result == VT_HRESULT and hr == S_FALSE and retval:
            got[0] = None
        if result not in (VT_HRESULT, VT_VOID, None):
            got.insert(0, hr)
        return None if not got else got[0] if len(got) == 1 else tuple(got)

    @staticmethod
    def _store(storage, vt, value, keep):
        if vt == VT_BSTR:
            storage.value = _bstr(value)
            keep.append(storage.value)
        elif vt == VT_BOOL:
            storage.value = -1 if value else 0
        elif vt in (VT_UNKNOWN, VT_DISPATCH):
            storage.value = value._ptr if value is not None else None
        elif vt == VT_VARIANT:
            _to_variant(value, storage, keep)
        else:
            storage.value = value

    @staticmethod
    def _load(storage, vt):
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

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        entries = self._members.get(name.lower())
        if not entries:
            raise _UnknownName(DISP_E_UNKNOWNNAME, "kwcom", f"the interface has no member {name!r}")
        if INVOKE_FUNC in entries:
            return lambda *args: self._call(entries[INVOKE_FUNC], args)
        getter = entries.get(INVOKE_PROPERTYGET)
        if getter and all(fl & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID) for _t, fl in getter[2]):
            return self._call(getter, ())
        if getter:
            return lambda *args: self._call(getter, args)
        raise AttributeError(f"{name} cannot be read")

    def __setattr__(self, name, value):
        entries = self._members.get(name.lower(), {})
        setter = entries.get(INVOKE_PROPERTYPUT) or entries.get(INVOKE_PROPERTYPUTREF)
        if isinstance(value, (Interface, DispatchObject)) and INVOKE_PROPERTYPUTREF in entries:
            setter = entries[INVOKE_PROPERTYPUTREF]
        if not setter:
            raise AttributeError(f"{name} cannot be written")
        self._call(setter, (value,))

    def __repr__(self):
        return f"<kwcom.Interface {self.iid} at {self._ptr:#x}>"


def _vtable_half(t):
    """A dual interface by its GUID is its dispatch half: the function-table half is its
    implemented type -1."""
    a = t.attr()
    if a and a.typekind == TKIND_DISPATCH and a.wTypeFlags & TYPEFLAG_FDUAL:
        href = c_uint32()
        if _method(t.ptr, 8, HRESULT, c_uint32, POINTER(c_uint32))(t.ptr, 0xFFFFFFFF, byref(href)) == S_OK:
            return t.ref(href.value) or t
    return t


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
                    return _vtable_half(_TypeInfo(out.value))
    hr, disp = _query(ptr, IID_IDispatch)
    if hr == S_OK:
        info = c_void_p()
        ok = _method(disp, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(disp, 0, 0, byref(info)) == S_OK
        _release(disp)
        if ok:
            t = _TypeInfo(info.value)
            a = t.attr()
            if a and a.guid == iid:
                return t
    return None


def CreateObject(clsid, iid, machine=None):
    """A new object of the class (ProgID or "{CLSID}") as interface `iid` ("{IID}" or GUID),
    called early-bound through its function table; on `machine` when given."""
    iid = _guid(iid)
    ptr = _create(clsid, iid, machine)
    return Interface(ptr, iid, _typeinfo_of(ptr, iid))
