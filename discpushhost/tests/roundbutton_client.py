"""DiscPushHost.ocx as a control container sees it, through the COM binary standard alone:
its registry keys, the interfaces it answers, IRoundButtonX's accessors by function-table slot,
the standard font object, the event point's one sink, and the saved state.

usage: roundbutton_client.py BIN_DIR
"""
import ctypes
import os
import sys
from ctypes import POINTER, byref, c_int16, c_int32, c_uint32, c_void_p

import axclient
from axclient import (HRESULT, S_OK, Runtime, hr, check, check_control_keys, check_interfaces, check_misc_status,
                      check_sinks, load_state, method, query, release, report, saved_state, IID_IFont)

CLSID = "{5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"
IID_IRoundButtonX = "{5E70E82B-9D3D-11D3-A0A9-0000B0DF8189}"
DIID_EVENTS = "{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}"
LIBID = "{5E70E82A-9D3D-11D3-A0A9-0000B0DF8189}"
E_UNEXPECTED = -2147418113

# Slots of IRoundButtonX after IDispatch's seven.
CANCEL, CAPTION, DEFAULT, DRAGCURSOR, DRAGMODE, ENABLED = 7, 9, 11, 13, 15, 17
FONT_GET, FONT_PUT, FONT_PUTREF, VISIBLE, DOUBLEBUFFERED, DOCKCOUNT, CURSOR, ABOUTBOX = 19, 20, 21, 22, 24, 26, 27, 29


def get(obj, slot, ctype):
    v = ctype(12345)
    r = method(obj, slot, HRESULT, POINTER(ctype))(byref(v))
    return r, v.value


def put(obj, slot, ctype, value):
    return method(obj, slot + 1, HRESULT, ctype)(value)


def accessors(rt, x):
    cases = [
        # (what, get slot, type, value put, value read back)
        ("Cancel 1", CANCEL, c_int16, 1, -1),
        ("Cancel -1", CANCEL, c_int16, -1, -1),
        ("Cancel 0", CANCEL, c_int16, 0, 0),
        ("Default 1", DEFAULT, c_int16, 1, -1),
        ("Default 0", DEFAULT, c_int16, 0, 0),
        ("Enabled 7", ENABLED, c_int16, 7, -1),
        ("Enabled 0", ENABLED, c_int16, 0, 0),
        ("Visible 0", VISIBLE, c_int16, 0, 0),
        ("Visible 1", VISIBLE, c_int16, 1, -1),
        ("DoubleBuffered 1", DOUBLEBUFFERED, c_int16, 1, -1),
        ("DragMode 1", DRAGMODE, c_int32, 1, 1),
        ("DragMode 257", DRAGMODE, c_int32, 257, 1),
        ("DragMode 256", DRAGMODE, c_int32, 256, 0),
        ("DragCursor -13", DRAGCURSOR, c_int16, -13, -13),
        ("Cursor -21", CURSOR, c_int16, -21, -21),
    ]
    for what, slot, ctype, value, expected in cases:
        check(f"put {what}", put(x, slot, ctype, value), S_OK)
        check(f"get {what}", get(x, slot, ctype), (S_OK, expected))
    check("VisibleDockClientCount", get(x, DOCKCOUNT, c_int32), (S_OK, 0))

    for text, expected in (("Canción", "Canción"), ("Precio: 5 €", "Precio: 5 €"), ("Ωmega", "?mega"), ("", "")):
        b = rt.bstr(text)
        check(f"put Caption {text!r}", method(x, CAPTION + 1, HRESULT, c_void_p)(b), S_OK)
        rt.com.SysFreeString(b)
        out = c_void_p()
        check(f"get Caption {text!r}", (method(x, CAPTION, HRESULT, POINTER(c_void_p))(byref(out)),
                                        rt.take_text(out.value)), (S_OK, expected))
    check("get with a null result", method(x, CANCEL, HRESULT, c_void_p)(None), -2147467261)  # E_POINTER


def fonts(rt, x):
    """A font got is bound to the button; one put (or putref) is copied, so later changes of
    the caller's object leave the button alone."""
    font = c_void_p()
    check("get Font", method(x, FONT_GET, HRESULT, POINTER(c_void_p))(byref(font)), S_OK)
    r, ifont = query(font, IID_IFont)
    check("the font answers IFont", r, S_OK)
    count, info = c_uint32(), c_void_p()
    check("the font has its type information", (method(font, 3, HRESULT, POINTER(c_uint32))(byref(count)), count.value,
                                                method(font, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(
                                                    0, 0, byref(info))), (S_OK, 1, S_OK))
    release(info)
    bold = method(ifont, 7, HRESULT, POINTER(c_int32))
    put_bold = method(ifont, 8, HRESULT, c_int32)
    italic = method(ifont, 9, HRESULT, POINTER(c_int32))
    v = c_int32(9)
    check("a new button's font is not bold", (bold(byref(v)), v.value), (S_OK, 0))
    check("make the got font bold", put_bold(1), S_OK)
    again = c_void_p()
    method(x, FONT_GET, HRESULT, POINTER(c_void_p))(byref(again))
    _, ifont2 = query(again, IID_IFont)
    check("the button's font is bold now", (method(ifont2, 7, HRESULT, POINTER(c_int32))(byref(v)), v.value), (S_OK, 1))
    release(ifont2)
    release(again)
    state = saved_state(rt, x)
    check("the saved state has the bold font", "Font.Style = [fsBold]" in state, True)

    clone = c_void_p()
    check("IFont::Clone", method(ifont, 20, HRESULT, POINTER(c_void_p))(byref(clone)), S_OK)
    for slot, name in ((FONT_PUT, "put"), (FONT_PUTREF, "putref")):
        method(clone, 10, HRESULT, c_int32)(1)  # italic on the copy
        if slot == FONT_PUT:
            check(f"{name} Font", method(x, slot, HRESULT, c_void_p)(clone), S_OK)
        else:
            ref = c_void_p(clone.value)
            check(f"{name} Font", method(x, slot, HRESULT, POINTER(c_void_p))(byref(ref)), S_OK)
        check(f"{name}: the button is italic", (italic(byref(v)), v.value), (S_OK, 1))
        method(clone, 10, HRESULT, c_int32)(0)  # the caller changes its font afterwards
        check(f"{name}: a later change of the caller's font does not reach the button",
              (italic(byref(v)), v.value), (S_OK, 1))
        method(ifont, 10, HRESULT, c_int32)(0)
    release(clone)
    release(ifont)
    release(font)


def persistence(rt, x):
    b = rt.bstr("Guardado")
    method(x, CAPTION + 1, HRESULT, c_void_p)(b)
    rt.com.SysFreeString(b)
    state = saved_state(rt, x)
    check("the state names the caption", "Caption = 'Guardado'" in state, True)
    other = rt.create(CLSID, IID_IRoundButtonX)
    check("IPersistStreamInit::Load", load_state(other, state), S_OK)
    out = c_void_p()
    method(other, CAPTION, HRESULT, POINTER(c_void_p))(byref(out))
    check("a loaded button has the saved caption", rt.take_text(out.value), "Guardado")
    b = rt.bstr("En bolsa")
    method(x, CAPTION + 1, HRESULT, c_void_p)(b)
    rt.com.SysFreeString(b)
    bag = axclient.bag_round_trip(rt, x, other)
    check("the bag holds the caption as form-file text", bag.values.get("Caption"), "'En bolsa'")
    method(other, CAPTION, HRESULT, POINTER(c_void_p))(byref(out))
    check("a button loaded from the bag has its caption", rt.take_text(out.value), "En bolsa")
    check("a broken state is refused", load_state(other, "object X: Y\n  Caption = \n") < 0, True)

    # DragMode passes any low byte on: what the button saves with it, it loads.
    check("put DragMode 2", put(x, DRAGMODE, c_int32, 2), S_OK)
    state = saved_state(rt, x)
    check("the state holds DragMode 2", "DragMode = 2" in state, True)
    check("a state with DragMode 2 loads", load_state(other, state), S_OK)
    check("DragMode 2 loaded", get(other, DRAGMODE, c_int32), (S_OK, 2))
    axclient.bag_round_trip(rt, x, other)
    check("DragMode 2 from the bag", get(other, DRAGMODE, c_int32), (S_OK, 2))
    put(x, DRAGMODE, c_int32, 0)
    # A state that fails part way leaves the button as it was, and says which property failed.
    rt.error_info()
    bad = "object RoundButtonX: TRoundButton\n  Caption = 'Cambiado'\n  Cursor = 7\n  DragMode = dmNada\nend\n"
    check("a state with a bad value is refused", load_state(other, bad), hr(0x80004005))
    info = rt.error_info()
    check("its error information names the property", info is not None and "DragMode" in info[2], True)
    out = c_void_p()
    method(other, CAPTION, HRESULT, POINTER(c_void_p))(byref(out))
    check("the refused state changed nothing", (rt.take_text(out.value), get(other, DRAGMODE, c_int32)),
          ("En bolsa", (S_OK, 2)))
    check("last Release of the loaded button", release(other), 0)


def type_information(rt):
    flags, version, enums, funcs, coclasses = axclient.type_library(rt, LIBID)
    check("library flags: control", flags & axclient.LIBFLAG_FCONTROL, axclient.LIBFLAG_FCONTROL)
    check("library version", version, (1, 0))
    check("enumerations", enums, {
        "TxDragMode": ("{5E70E831-9D3D-11D3-A0A9-0000B0DF8189}", {"dmManual": 0, "dmAutomatic": 1}),
        "TxMouseButton": ("{5E70E832-9D3D-11D3-A0A9-0000B0DF8189}", {"mbLeft": 0, "mbRight": 1, "mbMiddle": 2})})
    check("IRoundButtonX's function table", funcs.get("IRoundButtonX"), [
        "get Cancel", "put Cancel", "get Caption", "put Caption", "get Default", "put Default", "get DragCursor",
        "put DragCursor", "get DragMode", "put DragMode", "get Enabled", "put Enabled", "get Font", "put Font",
        "putref Font", "get Visible", "put Visible", "get DoubleBuffered (hidden)", "put DoubleBuffered (hidden)",
        "get VisibleDockClientCount (hidden)", "get Cursor", "put Cursor", "AboutBox"])
    check("the coclass is a control", coclasses["RoundButtonX"] & axclient.TYPEFLAG_FCONTROL, axclient.TYPEFLAG_FCONTROL)


def main():
    rt = Runtime(sys.argv[1], "DiscPushHost.ocx")
    check_control_keys(rt, CLSID, "DiscPushHost.RoundButtonX", "RoundButtonX Control", 131473, LIBID)
    # Its private copy of the round button is exported by nobody.
    for symbol in ("_ZN11RoundButton12TRoundButton9ClassInfoEv", "_ZN11RoundButton12TRoundButton8DispatchERN3vcl8TMessageE"):
        check(f"the server does not export {symbol}", hasattr(rt.server, symbol), False)
    x = rt.create(CLSID, IID_IRoundButtonX)
    check_interfaces(x, {"IRoundButtonX": IID_IRoundButtonX})
    check("GetUserClassID", check_misc_status(x, 131473), CLSID)
    check_sinks(x, DIID_EVENTS)
    axclient.check_enumerations(x, DIID_EVENTS)
    type_information(rt)
    axclient.check_failure_and_pages(rt, x, FONT_PUT, "DiscPushHost.RoundButtonX", IID_IRoundButtonX)
    notifications = axclient.watch_property_notifications(x)
    accessors(rt, x)
    check("no accessor sends property-change notifications", notifications(), [])
    b = rt.bstr("Canción")
    method(x, CAPTION + 1, HRESULT, c_void_p)(b)
    rt.com.SysFreeString(b)
    axclient.check_property_browsing(rt, x, 5, {"dmManual": 0, "dmAutomatic": 1}, 0,
                                     {-518: "Canción", 2: "False", 6: "True", 17: "-21", -512: "MS Sans Serif"})
    fonts(rt, x)
    persistence(rt, x)
    dirty = rt.create(CLSID, IID_IRoundButtonX)
    axclient.check_dirty_tracking(rt, dirty, lambda: put(dirty, DEFAULT, c_int16, -1),
                                  lambda: put(dirty, DEFAULT, c_int16, 1))
    check("last Release of the dirty-tracked button", release(dirty), 0)
    check("last Release", release(x), 0)
    keys = rt.finish()
    check("DllUnregisterServer removes the class", [k for k in keys if CLSID in k], [])
    return report()


if __name__ == "__main__":
    sys.exit(main())
