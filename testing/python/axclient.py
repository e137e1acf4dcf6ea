"""A control container's view of an ActiveX server, written from the COM binary standard alone:
the runtime's C exports, function tables called by slot, the standard's VARIANT, DISPPARAMS and
GUID layouts (comguid), and objects of our own (an event sink, a stream) built as function tables in
ctypes. Shared by the tests of DiscPushHost, ClockPane and the COM runtime.
"""
import ctypes
import os
import re
import tempfile
from ctypes import POINTER, byref, c_int16, c_int32, c_int64, c_uint16, c_uint32, c_uint64, c_void_p

from comguid import GUID

HRESULT = c_int32


def hr(x):
    return x - (1 << 32) if x >= 0x80000000 else x


S_OK, S_FALSE = 0, 1
E_NOINTERFACE = hr(0x80004002)
E_NOTIMPL = hr(0x80004001)
CONNECT_E_CANNOTCONNECT = hr(0x80040202)
PERPROP_E_NOPAGEAVAILABLE = hr(0x80040200)
DISP_E_MEMBERNOTFOUND = hr(0x80020003)
VT_I2, VT_BOOL, VT_BSTR, VT_BYREF = 2, 11, 8, 0x4000
DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT = 2, 4
DISPID_PROPERTYPUT = -3

STANDARD_INTERFACES = {
    "IUnknown": "{00000000-0000-0000-C000-000000000046}",
    "IDispatch": "{00020400-0000-0000-C000-000000000046}",
    "IProvideClassInfo": "{B196B283-BAB4-101A-B69C-00AA00341D07}",
    "ISupportErrorInfo": "{DF0B3D60-548F-101B-8E65-08002B2BD119}",
    "IConnectionPointContainer": "{B196B284-BAB4-101A-B69C-00AA00341D07}",
    "IDataObject": "{0000010E-0000-0000-C000-000000000046}",
    "IObjectSafety": "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}",
    "IOleControl": "{B196B288-BAB4-101A-B69C-00AA00341D07}",
    "IOleInPlaceActiveObject": "{00000117-0000-0000-C000-000000000046}",
    "IOleInPlaceObject": "{00000113-0000-0000-C000-000000000046}",
    "IOleObject": "{00000112-0000-0000-C000-000000000046}",
    "IPerPropertyBrowsing": "{376BD3AA-3845-101B-84ED-08002B2EC713}",
    "IPersistPropertyBag": "{37D84F60-42CB-11CE-8135-00AA004BB851}",
    "IPersistStorage": "{0000010A-0000-0000-C000-000000000046}",
    "IPersistStreamInit": "{7FD52380-4E07-101B-AE2D-08002B2EC713}",
    "IQuickActivate": "{CF51ED10-62FE-11CF-BF86-00A0C9034836}",
    "ISpecifyPropertyPages": "{B196B28B-BAB4-101A-B69C-00AA00341D07}",
    "IViewObject": "{0000010D-0000-0000-C000-000000000046}",
    "IViewObject2": "{00000127-0000-0000-C000-000000000046}",
}
IID_IPropertyNotifySink = "{9BFBBC02-EFF1-101A-84ED-00AA00341D07}"
IID_IFont = "{BEF6E002-A874-101A-8BBA-00AA00300CAB}"
IID_IAdviseSink = "{0000010F-0000-0000-C000-000000000046}"

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


class VALUE(ctypes.Union):
    _fields_ = [("llVal", c_int64), ("lVal", c_int32), ("iVal", c_int16), ("bstrVal", c_void_p),
                ("byref", c_void_p), ("pad", c_void_p * 2)]


class VARIANT(ctypes.Structure):
    _anonymous_ = ("u",)
    _fields_ = [("vt", c_uint16), ("r1", c_uint16), ("r2", c_uint16), ("r3", c_uint16), ("u", VALUE)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)),
                ("cArgs", c_uint32), ("cNamedArgs", c_uint32)]


def method(obj, slot, restype, *argtypes):
    """The function in `slot` of the object's function table, bound to the object."""
    vtable = ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents
    fn = ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtable[slot])
    return lambda *args: fn(obj, *args)


def release(obj):
    return method(obj, 2, c_uint32)()


def query(obj, iid_text):
    out = c_void_p()
    r = method(obj, 0, HRESULT, POINTER(GUID), POINTER(c_void_p))(byref(GUID.parse(iid_text)), byref(out))
    return r, out


class ComObject:
    """An object of our own: a function table of Python callables. `methods` lists, after the
    three IUnknown slots, (restype, argtypes, function(*args)) per slot; QueryInterface answers
    IUnknown and the given IIDs."""

    def __init__(self, iids, methods):
        self.iids = {GUID.parse(i).text() for i in iids} | {STANDARD_INTERFACES["IUnknown"]}
        self.refs = 1
        proto = [ctypes.CFUNCTYPE(HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p)),
                 ctypes.CFUNCTYPE(c_uint32, c_void_p), ctypes.CFUNCTYPE(c_uint32, c_void_p)]
        impl = [self._qi, self._addref, self._release]
        for restype, argtypes, fn in methods:
            proto.append(ctypes.CFUNCTYPE(restype, c_void_p, *argtypes))
            impl.append(lambda this, *a, fn=fn: fn(*a))
        self._funcs = [p(f) for p, f in zip(proto, impl)]
        self._vtable = (c_void_p * len(self._funcs))(*[ctypes.cast(f, c_void_p) for f in self._funcs])
        self._obj = (c_void_p * 1)(ctypes.cast(self._vtable, c_void_p))
        self.ptr = ctypes.cast(self._obj, c_void_p)

    def _qi(self, this, iid, out):
        if iid.contents.text() in self.iids:
            out[0] = self.ptr.value
            self.refs += 1
            return S_OK
        out[0] = None
        return E_NOINTERFACE

    def _addref(self, this):
        self.refs += 1
        return self.refs

    def _release(self, this):
        self.refs -= 1
        return self.refs


class EventSink(ComObject):
    """A dispinterface sink that records (DISPID, arguments) and may answer a by-reference short."""

    def __init__(self, event_iid, key_answer=None):
        self.calls = []
        self.key_answer = key_answer
        super().__init__([event_iid, STANDARD_INTERFACES["IDispatch"]], [
            (HRESULT, [POINTER(c_uint32)], lambda n: self._count(n)),
            (HRESULT, [c_uint32, c_uint32, c_void_p], lambda *a: E_NOTIMPL),
            (HRESULT, [c_void_p, c_void_p, c_uint32, c_uint32, c_void_p], lambda *a: E_NOTIMPL),
            (HRESULT, [c_int32, c_void_p, c_uint32, c_uint16, POINTER(DISPPARAMS), c_void_p, c_void_p, c_void_p],
             self._invoke),
        ])

    def _count(self, n):
        n[0] = 0
        return S_OK

    def _invoke(self, dispid, iid, lcid, flags, params, result, excep, argerr):
        args = []
        p = params.contents
        for i in range(p.cArgs):
            v = p.rgvarg[i]
            if v.vt == VT_I2 | VT_BYREF:
                ref = ctypes.cast(v.byref, POINTER(c_int16))
                args.append(ref[0])
                if self.key_answer is not None:
                    ref[0] = self.key_answer(ref[0])
            else:
                args.append(v.vt)
        self.calls.append((dispid, args))
        return S_OK


class MemoryStream(ComObject):
    """IStream over a bytearray (Read, Write, Seek; the rest not needed by a control)."""

    def __init__(self, data=b""):
        self.data, self.pos = bytearray(data), 0
        notimpl = lambda *a: E_NOTIMPL
        super().__init__(["{0000000C-0000-0000-C000-000000000046}", "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}"], [
            (HRESULT, [c_void_p, c_uint32, POINTER(c_uint32)], self._read),
            (HRESULT, [c_void_p, c_uint32, POINTER(c_uint32)], self._write),
            (HRESULT, [c_int64, c_uint32, POINTER(c_uint64)], self._seek),
        ] + [(HRESULT, [c_void_p] * 4, notimpl)] * 8)

    def _read(self, buf, count, read):
        chunk = bytes(self.data[self.pos:self.pos + count])
        ctypes.memmove(buf, chunk, len(chunk))
        self.pos += len(chunk)
        if read:
            read[0] = len(chunk)
        return S_OK

    def _write(self, buf, count, written):
        self.data[self.pos:self.pos + count] = ctypes.string_at(buf, count)
        self.pos += count
        if written:
            written[0] = count
        return S_OK

    def _seek(self, move, origin, new):
        self.pos = [0, self.pos, len(self.data)][origin] + move
        if new:
            new[0] = self.pos
        return S_OK


class PropertyBag(ComObject):
    """IPropertyBag over a dict of texts."""

    def __init__(self, rt):
        self.rt, self.values = rt, {}
        super().__init__(["{55272A00-42CB-11CE-8135-00AA004BB851}"], [
            (HRESULT, [c_void_p, POINTER(VARIANT), c_void_p], self._read),
            (HRESULT, [c_void_p, POINTER(VARIANT)], self._write),
        ])

    def _name(self, p):
        n = 0
        while ctypes.cast(p, POINTER(c_uint16))[n]:
            n += 1
        return ctypes.string_at(p, 2 * n).decode("utf-16-le")

    def _read(self, name, v, log):
        text = self.values.get(self._name(name))
        if text is None:
            return hr(0x80070057)
        v.contents.vt, v.contents.bstrVal = VT_BSTR, self.rt.bstr(text)
        return S_OK

    def _write(self, name, v):
        self.values[self._name(name)] = self.rt.text(v.contents.bstrVal) if v.contents.vt == VT_BSTR else None
        return S_OK


def bag_round_trip(rt, source, target):
    """Saves `source` into a property bag and loads the bag into `target`; returns the bag."""
    bag = PropertyBag(rt)
    iid = STANDARD_INTERFACES["IPersistPropertyBag"]
    _, p = query(source, iid)
    check("IPersistPropertyBag::Save", method(p, 6, HRESULT, c_void_p, c_int32, c_int32)(bag.ptr, 1, 1), S_OK)
    release(p)
    _, p = query(target, iid)
    check("IPersistPropertyBag::Load", method(p, 5, HRESULT, c_void_p, c_void_p)(bag.ptr, None), S_OK)
    release(p)
    return bag


class Runtime:
    """The COM runtime's C exports, with a registry file of our own."""

    def __init__(self, bin_dir, server_file):
        self.tmp = tempfile.TemporaryDirectory()
        self.registry_file = os.path.join(self.tmp.name, "registry.reg")
        os.environ["KW_REGISTRY"] = self.registry_file
        self.server_path = os.path.abspath(os.path.join(bin_dir, server_file))
        self.server = ctypes.CDLL(self.server_path)
        self.server.DllRegisterServer.restype = HRESULT
        self.server.DllUnregisterServer.restype = HRESULT
        check("DllRegisterServer", self.server.DllRegisterServer(), S_OK)
        c = self.com = ctypes.CDLL(os.path.join(bin_dir, "libkwcom.so"))
        c.CoInitializeEx.restype = HRESULT
        c.CoCreateInstance.restype = HRESULT
        c.CoCreateInstance.argtypes = [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID), POINTER(c_void_p)]
        c.SysAllocString.restype = c_void_p
        c.SysAllocString.argtypes = [c_void_p]
        c.SysFreeString.argtypes = [c_void_p]
        c.SysStringLen.restype = c_uint32
        c.SysStringLen.argtypes = [c_void_p]
        c.GetErrorInfo.restype = HRESULT
        c.GetErrorInfo.argtypes = [c_uint32, POINTER(c_void_p)]
        c.CoTaskMemFree.argtypes = [c_void_p]
        c.CoInitializeEx(None, 2)

    def registry(self):
        """{key path: {value name ('' for the default): text}} from the REGEDIT4 file."""
        keys, current = {}, None
        with open(self.registry_file, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                m = re.match(r"^\[(.*)\]$", line)
                if m:
                    current = keys.setdefault(m.group(1), {})
                    continue
                m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")="((?:[^"\\]|\\.)*)"$', line)
                if m and current is not None:
                    name = "" if m.group(1) == "@" else m.group(2)
                    current[name] = m.group(3).replace('\\"', '"').replace("\\\\", "\\")
        return keys

    def bstr(self, text):
        data = ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")
        return self.com.SysAllocString(ctypes.cast(data, c_void_p))

    def text(self, b):
        if not b:
            return None
        return ctypes.string_at(b, 2 * self.com.SysStringLen(b)).decode("utf-16-le")

    def take_text(self, b):
        t = self.text(b)
        self.com.SysFreeString(b)
        return t

    def create(self, clsid_text, iid_text):
        obj = c_void_p()
        r = self.com.CoCreateInstance(byref(GUID.parse(clsid_text)), None, 1, byref(GUID.parse(iid_text)), byref(obj))
        check(f"CoCreateInstance {clsid_text}", r, S_OK)
        return obj

    def error_info(self):
        info = c_void_p()
        if self.com.GetErrorInfo(0, byref(info)) != S_OK:
            return None
        texts = []
        for slot in (4, 5):  # GetSource, GetDescription
            b = c_void_p()
            method(info, slot, HRESULT, POINTER(c_void_p))(byref(b))
            texts.append(self.take_text(b.value))
        g = GUID()
        method(info, 3, HRESULT, POINTER(GUID))(byref(g))  # GetGUID
        release(info)
        return (g.text(), texts[0], texts[1])

    def finish(self):
        check("DllUnregisterServer", self.server.DllUnregisterServer(), S_OK)
        keys = self.registry()
        return keys


def check_control_keys(rt, clsid, progid, description, status, libid):
    keys = rt.registry()
    k = "HKEY_CLASSES_ROOT\\CLSID\\" + clsid
    expected = {
        k: {"": description},
        k + "\\InprocServer32": {"": rt.server_path, "ThreadingModel": "Apartment"},
        k + "\\ProgID": {"": progid},
        k + "\\Version": {"": "1.0"},
        k + "\\TypeLib": {"": libid},
        k + "\\MiscStatus": {"": "0"},
        k + "\\MiscStatus\\1": {"": str(status)},
        k + "\\ToolboxBitmap32": {"": rt.server_path + ",1"},
        k + "\\Control": {"": ""},
        k + "\\Verb": {"": ""},
        k + "\\Verb\\0": {"": "Properties,0,2"},
        "HKEY_CLASSES_ROOT\\" + progid: {"": description},
        "HKEY_CLASSES_ROOT\\" + progid + "\\Clsid": {"": clsid},
    }
    for key, values in expected.items():
        check(f"registry {key}", keys.get(key), values)
    check("no other keys under the class", sorted(x for x in keys if x.startswith(k)), sorted(x for x in expected
                                                                                            if x.startswith(k)))


def check_interfaces(obj, extra):
    _, identity = query(obj, STANDARD_INTERFACES["IUnknown"])
    for name, iid in list(STANDARD_INTERFACES.items()) + list(extra.items()):
        r, p = query(obj, iid)
        check(f"QueryInterface {name}", r, S_OK)
        if p:
            _, unk = query(p, STANDARD_INTERFACES["IUnknown"])
            check(f"{name} has the object's identity", unk.value, identity.value)
            release(unk)
            release(p)
    release(identity)


def check_misc_status(obj, status):
    _, ole = query(obj, STANDARD_INTERFACES["IOleObject"])
    s = c_uint32()
    check("IOleObject::GetMiscStatus", (method(ole, 22, HRESULT, c_uint32, POINTER(c_uint32))(1, byref(s)),
                                        s.value), (S_OK, status))
    clsid = GUID()
    method(ole, 15, HRESULT, POINTER(GUID))(byref(clsid))
    release(ole)
    return clsid.text()


def check_sinks(obj, event_iid):
    """The event point takes one sink; a second Advise is refused until the first leaves."""
    _, cpc = query(obj, STANDARD_INTERFACES["IConnectionPointContainer"])
    point = c_void_p()
    check("FindConnectionPoint events", method(cpc, 4, HRESULT, POINTER(GUID), POINTER(c_void_p))(
        byref(GUID.parse(event_iid)), byref(point)), S_OK)
    notify = c_void_p()
    check("FindConnectionPoint IPropertyNotifySink", method(cpc, 4, HRESULT, POINTER(GUID), POINTER(c_void_p))(
        byref(GUID.parse(IID_IPropertyNotifySink)), byref(notify)), S_OK)
    if notify:
        release(notify)
    advise = method(point, 5, HRESULT, c_void_p, POINTER(c_uint32))
    unadvise = method(point, 6, HRESULT, c_uint32)
    first, second = EventSink(event_iid), EventSink(event_iid)
    c1, c2 = c_uint32(), c_uint32()
    check("first Advise", advise(first.ptr, byref(c1)), S_OK)
    check("second Advise", (advise(second.ptr, byref(c2)), c2.value), (CONNECT_E_CANNOTCONNECT, 0))
    check("Unadvise", unadvise(c1.value), S_OK)
    check("Advise after Unadvise", advise(second.ptr, byref(c2)), S_OK)
    check("Unadvise again", unadvise(c2.value), S_OK)
    release(point)
    release(cpc)


def check_failure_and_pages(rt, obj, font_put_slot, progid, dual_iid):
    """A failing accessor (a font put with no font) answers the failure's own code with the
    thread's error information; the control defines no property page."""
    check("put Font with no font", method(obj, font_put_slot, HRESULT, c_void_p)(None), hr(0x80004003))
    info = rt.error_info()
    check("its error information: interface and source", info and info[:2], (dual_iid, progid))
    _, pages = query(obj, STANDARD_INTERFACES["ISpecifyPropertyPages"])
    cauuid = (c_uint32 * 4)(7, 0, 0, 0)
    check("ISpecifyPropertyPages::GetPages", (method(pages, 3, HRESULT, c_void_p)(cauuid), cauuid[0]), (S_OK, 0))
    release(pages)


class CONNECTDATA(ctypes.Structure):
    _fields_ = [("pUnk", c_void_p), ("dwCookie", c_uint32)]


class FORMATETC(ctypes.Structure):
    _fields_ = [("cfFormat", c_uint16), ("ptd", c_void_p), ("dwAspect", c_uint32), ("lindex", c_int32),
                ("tymed", c_uint32)]


class STATDATA(ctypes.Structure):
    _fields_ = [("formatetc", FORMATETC), ("advf", c_uint32), ("pAdvSink", c_void_p), ("dwConnection", c_uint32)]


def enumerated(enum, item_type):
    """Every item an enumerator (Next, Skip, Reset, Clone at slots 3-6) gives, asked two at a
    time, as (HRESULT of each Next, items); the sinks handed out are released."""
    nexts, items = [], []
    while True:
        buf, fetched = (item_type * 2)(), c_uint32()
        r = method(enum, 3, HRESULT, c_uint32, c_void_p, POINTER(c_uint32))(2, buf, byref(fetched))
        nexts.append(r)
        items += [buf[i] for i in range(fetched.value)]
        if r != S_OK:
            return nexts, items


def check_enumerations(obj, event_iid):
    """The event point enumerates its sink, and IOleObject its advise sink: each the object that
    was connected, with its cookie; Skip, Reset and Clone work; nothing once disconnected."""
    _, cpc = query(obj, STANDARD_INTERFACES["IConnectionPointContainer"])
    point = c_void_p()
    method(cpc, 4, HRESULT, POINTER(GUID), POINTER(c_void_p))(byref(GUID.parse(event_iid)), byref(point))
    release(cpc)
    sink, cookie = EventSink(event_iid), c_uint32()
    check("Advise for EnumConnections", method(point, 5, HRESULT, c_void_p, POINTER(c_uint32))(sink.ptr, byref(cookie)),
          S_OK)
    connections = c_void_p()
    check("EnumConnections", method(point, 7, HRESULT, POINTER(c_void_p))(byref(connections)), S_OK)
    refs = sink.refs
    nexts, items = enumerated(connections, CONNECTDATA)
    check("EnumConnections gives the sink and its cookie", (nexts, [(c.pUnk, c.dwCookie) for c in items]),
          ([S_FALSE], [(sink.ptr.value, cookie.value)]))
    for c in items:
        release(c.pUnk)
    check("the sinks handed out were AddRef'ed once each", sink.refs, refs)
    check("Reset", method(connections, 5, HRESULT)(), S_OK)
    check("Skip 1 of 1", method(connections, 4, HRESULT, c_uint32)(1), S_OK)
    check("Skip past the end", method(connections, 4, HRESULT, c_uint32)(1), S_FALSE)
    method(connections, 5, HRESULT)()
    clone = c_void_p()
    check("Clone", method(connections, 6, HRESULT, POINTER(c_void_p))(byref(clone)), S_OK)
    _, cloned = enumerated(clone, CONNECTDATA)
    check("the clone enumerates the same", [c.dwCookie for c in cloned], [cookie.value])
    for c in cloned:
        release(c.pUnk)
    release(clone)
    release(connections)
    method(point, 6, HRESULT, c_uint32)(cookie.value)
    method(point, 7, HRESULT, POINTER(c_void_p))(byref(connections))
    check("no connection after Unadvise", enumerated(connections, CONNECTDATA), ([S_FALSE], []))
    release(connections)
    release(point)

    _, ole = query(obj, STANDARD_INTERFACES["IOleObject"])
    enum_advise = method(ole, 21, HRESULT, POINTER(c_void_p))
    advises = c_void_p()
    check("EnumAdvise with no advise sink", enum_advise(byref(advises)), S_OK)
    check("it enumerates nothing", enumerated(advises, STATDATA), ([S_FALSE], []))
    release(advises)
    void = lambda *a: None
    advise_sink = ComObject([IID_IAdviseSink], [(None, [c_void_p] * 2, void), (None, [c_uint32, c_int32], void),
                                                (None, [c_void_p], void), (None, [], void), (None, [], void)])
    connection = c_uint32()
    check("IOleObject::Advise", method(ole, 19, HRESULT, c_void_p, POINTER(c_uint32))(advise_sink.ptr,
                                                                                       byref(connection)), S_OK)
    enum_advise(byref(advises))
    nexts, items = enumerated(advises, STATDATA)
    check("EnumAdvise gives the advise sink and its connection",
          (nexts, [(d.pAdvSink, d.dwConnection, d.formatetc.dwAspect) for d in items]),
          ([S_FALSE], [(advise_sink.ptr.value, connection.value, 1)]))
    for d in items:
        release(d.pAdvSink)
    release(advises)
    check("IOleObject::Unadvise", method(ole, 20, HRESULT, c_uint32)(connection.value), S_OK)
    check("EnumAdvise with a null result", enum_advise(None), hr(0x80004003))
    verbs = c_void_p()
    check("EnumVerbs", method(ole, 12, HRESULT, POINTER(c_void_p))(byref(verbs)), S_OK)
    check("Skip the one verb", method(verbs, 4, HRESULT, c_uint32)(1), S_OK)
    check("Skip past the last verb", method(verbs, 4, HRESULT, c_uint32)(1), S_FALSE)
    release(verbs)
    release(ole)

    _, cpc = query(obj, STANDARD_INTERFACES["IConnectionPointContainer"])
    points = c_void_p()
    check("EnumConnectionPoints", method(cpc, 3, HRESULT, POINTER(c_void_p))(byref(points)), S_OK)
    skip = method(points, 4, HRESULT, c_uint32)
    check("Skip both points", skip(2), S_OK)
    check("Skip past the points", skip(1), S_FALSE)
    method(points, 5, HRESULT)()
    check("Skip one point of two", skip(1), S_OK)
    check("Skip two with one left", skip(2), S_FALSE)
    release(points)
    release(cpc)


def watch_property_notifications(obj):
    """Connects a property-notification sink that records what it is told; returns a function
    that disconnects it and gives the calls as (OnChanged / OnRequestEdit, DISPID)."""
    calls = []
    sink = ComObject([IID_IPropertyNotifySink], [
        (HRESULT, [c_int32], lambda d: calls.append(("OnChanged", d)) or S_OK),
        (HRESULT, [c_int32], lambda d: calls.append(("OnRequestEdit", d)) or S_OK)])
    _, cpc = query(obj, STANDARD_INTERFACES["IConnectionPointContainer"])
    point, cookie = c_void_p(), c_uint32()
    method(cpc, 4, HRESULT, POINTER(GUID), POINTER(c_void_p))(byref(GUID.parse(IID_IPropertyNotifySink)), byref(point))
    release(cpc)
    check("Advise a property-notification sink",
          method(point, 5, HRESULT, c_void_p, POINTER(c_uint32))(sink.ptr, byref(cookie)), S_OK)

    def finish(sink=sink):  # the sink lives as long as the connection
        method(point, 6, HRESULT, c_uint32)(cookie.value)
        release(point)
        return calls
    return finish


def check_property_browsing(rt, obj, enum_dispid, members, value, texts):
    """IPerPropertyBrowsing: an enumerated property (whose value is `value` now) shows the
    member's name and offers its members, their values as cookies; other properties show their
    value as text ({DISPID: text}) and offer none; no property has a page of its own; an
    unknown DISPID is refused."""
    text_dispid = next(iter(texts))
    _, b = query(obj, STANDARD_INTERFACES["IPerPropertyBrowsing"])
    display = method(b, 3, HRESULT, c_int32, POINTER(c_void_p))
    page = method(b, 4, HRESULT, c_int32, POINTER(GUID))
    strings = method(b, 5, HRESULT, c_int32, POINTER(c_uint32 * 4), POINTER(c_uint32 * 4))
    predefined = method(b, 6, HRESULT, c_int32, c_uint32, POINTER(VARIANT))

    def shown(dispid):
        out = c_void_p()
        r = display(dispid, byref(out))
        return r, rt.take_text(out.value) if out.value else None

    names = {v: k for k, v in members.items()}
    check("GetDisplayString of the enumerated property", shown(enum_dispid), (S_OK, names[value]))
    for dispid, text in texts.items():
        check(f"GetDisplayString of {dispid}", shown(dispid), (S_OK, text))
    check("GetDisplayString of no property", shown(0x7777)[0], DISP_E_MEMBERNOTFOUND)
    g = GUID.parse("{11111111-1111-1111-1111-111111111111}")
    check("MapPropertyToPage", (page(enum_dispid, byref(g)), g.text()),
          (PERPROP_E_NOPAGEAVAILABLE, "{00000000-0000-0000-0000-000000000000}"))

    ca_strings, ca_cookies = (c_uint32 * 4)(), (c_uint32 * 4)()
    check("GetPredefinedStrings", strings(enum_dispid, byref(ca_strings), byref(ca_cookies)), S_OK)
    count = ca_strings[0]
    texts = ctypes.cast(ctypes.c_void_p.from_buffer(ca_strings, 8).value, POINTER(c_void_p))
    cookies = ctypes.cast(ctypes.c_void_p.from_buffer(ca_cookies, 8).value, POINTER(c_uint32))
    offered = {}
    for i in range(count):
        n = 0
        while ctypes.cast(texts[i], POINTER(c_uint16))[n]:
            n += 1
        offered[ctypes.string_at(texts[i], 2 * n).decode("utf-16-le")] = cookies[i]
        rt.com.CoTaskMemFree(texts[i])
    rt.com.CoTaskMemFree(texts)
    rt.com.CoTaskMemFree(cookies)
    check("the predefined strings and cookies", (ca_cookies[0], offered), (count, members))
    for name, cookie in members.items():
        v = VARIANT()
        check(f"GetPredefinedValue {name}", (predefined(enum_dispid, cookie, byref(v)), v.vt, v.lVal),
              (S_OK, 3, cookie))  # VT_I4
    v = VARIANT()
    check("GetPredefinedValue of no member", predefined(enum_dispid, 0x7777, byref(v)), hr(0x80070057))
    check("GetPredefinedStrings of the text property",
          strings(text_dispid, byref(ca_strings), byref(ca_cookies)), E_NOTIMPL)
    check("GetPredefinedValue of the text property", predefined(text_dispid, 0, byref(v)), E_NOTIMPL)
    release(b)


def saved_state(rt, obj):
    """The control's state as IPersistStreamInit::Save writes it: a 32-bit length, then text."""
    _, persist = query(obj, STANDARD_INTERFACES["IPersistStreamInit"])
    stream = MemoryStream()
    check("IPersistStreamInit::Save", method(persist, 6, HRESULT, c_void_p, c_int32)(stream.ptr, 1), S_OK)
    release(persist)
    data = bytes(stream.data)
    size = int.from_bytes(data[:4], "little")
    check("saved state length", size, len(data) - 4)
    return data[4:].decode("cp1252")


def is_dirty(obj):
    _, persist = query(obj, STANDARD_INTERFACES["IPersistStreamInit"])
    r = method(persist, 4, HRESULT)()
    release(persist)
    return r


def check_dirty_tracking(rt, obj, change, same):
    """IsDirty: clean when new, dirty after `change` (a put that changes a stored property) until
    a save that clears it; `same` (a put of the value it has) leaves it clean."""
    check("a new control is clean", is_dirty(obj), S_FALSE)
    change()
    check("dirty after a put that changes a stored property", is_dirty(obj), S_OK)
    _, persist = query(obj, STANDARD_INTERFACES["IPersistStreamInit"])
    check("a save that keeps it dirty", method(persist, 6, HRESULT, c_void_p, c_int32)(MemoryStream().ptr, 0), S_OK)
    check("still dirty", is_dirty(obj), S_OK)
    check("a save that clears it", method(persist, 6, HRESULT, c_void_p, c_int32)(MemoryStream().ptr, 1), S_OK)
    release(persist)
    check("clean after the save", is_dirty(obj), S_FALSE)
    same()
    check("a put of the same value leaves it clean", is_dirty(obj), S_FALSE)


def load_state(obj, text):
    _, persist = query(obj, STANDARD_INTERFACES["IPersistStreamInit"])
    body = text.encode("cp1252")
    stream = MemoryStream(len(body).to_bytes(4, "little") + body)
    r = method(persist, 5, HRESULT, c_void_p)(stream.ptr)
    release(persist)
    return r


class TYPEDESC(ctypes.Structure):
    _fields_ = [("u", c_void_p), ("vt", c_uint16)]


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


class TLIBATTR(ctypes.Structure):
    _fields_ = [("guid", GUID), ("lcid", c_uint32), ("syskind", c_int32), ("wMajorVerNum", c_uint16),
                ("wMinorVerNum", c_uint16), ("wLibFlags", c_uint16)]


assert ctypes.sizeof(FUNCDESC) == 88 and ctypes.sizeof(TYPEATTR) == 96
LIBFLAG_FCONTROL, FUNCFLAG_FHIDDEN, TYPEFLAG_FCONTROL = 2, 0x40, 0x20
INVOKE_KINDS = {1: "", 2: "get ", 4: "put ", 8: "putref "}


def type_library(rt, libid):
    """The registered library's flags, its enumerations {name: (GUID, {member: value})} and, per
    interface, its functions in function-table order as "get Name" / "put Name" / "Name" with
    the hidden ones marked "(hidden)"."""
    lib = c_void_p()
    fn = ctypes.CFUNCTYPE(HRESULT, POINTER(GUID), c_uint16, c_uint16, c_uint32, POINTER(c_void_p))(
        ("LoadRegTypeLib", rt.com))
    check("LoadRegTypeLib", fn(byref(GUID.parse(libid)), 1, 0, 0, byref(lib)), S_OK)
    attr = POINTER(TLIBATTR)()
    method(lib, 7, HRESULT, POINTER(POINTER(TLIBATTR)))(byref(attr))
    flags, version = attr.contents.wLibFlags, (attr.contents.wMajorVerNum, attr.contents.wMinorVerNum)
    method(lib, 12, None, POINTER(TLIBATTR))(attr)
    enums, funcs, coclass_flags = {}, {}, {}
    for i in range(method(lib, 3, c_uint32)()):
        info = c_void_p()
        method(lib, 4, HRESULT, c_uint32, POINTER(c_void_p))(i, byref(info))
        ta = POINTER(TYPEATTR)()
        method(info, 3, HRESULT, POINTER(POINTER(TYPEATTR)))(byref(ta))
        a = ta.contents
        name = c_void_p()
        method(info, 12, HRESULT, c_int32, POINTER(c_void_p), c_void_p, c_void_p, c_void_p)(-1, byref(name), None,
                                                                                           None, None)
        tname = rt.take_text(name.value)
        if a.typekind == 0:  # TKIND_ENUM
            members = {}
            for v in range(a.cVars):
                vd = c_void_p()
                method(info, 6, HRESULT, c_uint32, POINTER(c_void_p))(v, byref(vd))
                memid = ctypes.cast(vd, POINTER(c_int32))[0]
                value = ctypes.cast(ctypes.cast(vd, POINTER(c_void_p))[2], POINTER(VARIANT)).contents.lVal
                method(info, 12, HRESULT, c_int32, POINTER(c_void_p), c_void_p, c_void_p, c_void_p)(
                    memid, byref(name), None, None, None)
                members[rt.take_text(name.value)] = value
                method(info, 21, None, c_void_p)(vd)
            enums[tname] = (a.guid.text(), members)
        elif a.typekind == 3:  # TKIND_INTERFACE
            names = []
            for f in range(a.cFuncs):
                fd = POINTER(FUNCDESC)()
                method(info, 5, HRESULT, c_uint32, POINTER(POINTER(FUNCDESC)))(f, byref(fd))
                d = fd.contents
                method(info, 12, HRESULT, c_int32, POINTER(c_void_p), c_void_p, c_void_p, c_void_p)(
                    d.memid, byref(name), None, None, None)
                text = INVOKE_KINDS[d.invkind] + rt.take_text(name.value)
                names.append(text + (" (hidden)" if d.wFuncFlags & FUNCFLAG_FHIDDEN else ""))
                method(info, 20, None, POINTER(FUNCDESC))(fd)
            funcs[tname] = names
        elif a.typekind == 5:  # TKIND_COCLASS
            coclass_flags[tname] = a.wTypeFlags
        method(info, 19, None, POINTER(TYPEATTR))(ta)
        release(info)
    release(lib)
    return flags, version, enums, funcs, coclass_flags


def report():
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0
