"""ClockPane.ocx as a control container sees it, through the COM binary standard alone: its
registry keys, the interfaces it answers, IRelojX's accessors by function-table slot (what the
form's setters do and what is only stored), the event point's one sink, and the time shown in
the first second, read from the state the control saves.

usage: clock_client.py BIN_DIR
"""
import os
import re
import sys
from ctypes import POINTER, byref, c_int16, c_int32, c_uint32, c_void_p

import axclient
from axclient import (HRESULT, S_OK, Runtime, hr, check, check_control_keys, check_interfaces, check_misc_status,
                      check_sinks, method, release, report, saved_state)

CLSID = "{5FCADFD6-6281-11D2-ADB9-00C0DF803B5F}"
IID_IRelojX = "{5FCADFD2-6281-11D2-ADB9-00C0DF803B5F}"
DIID_EVENTS = "{5FCADFD4-6281-11D2-ADB9-00C0DF803B5F}"
LIBID = "{5FCADFD1-6281-11D2-ADB9-00C0DF803B5F}"

# Slots of IRelojX after IDispatch's seven.
VISIBLE, AUTOSCROLL, AUTOSIZE, AXBORDER, CAPTION, COLOR, FONT = 7, 9, 11, 13, 15, 17, 19
KEYPREVIEW, PPI, PRINTSCALE, SCALED, ACTIVE, DROPTARGET, HELPFILE = 22, 24, 26, 28, 30, 31, 33
DOUBLEBUFFERED, ENABLED, BIDIMODE, CURSOR = 35, 37, 39, 41


def get(obj, slot, ctype):
    v = ctype(12345)
    r = method(obj, slot, HRESULT, POINTER(ctype))(byref(v))
    return r, v.value


def put(obj, slot, ctype, value):
    return method(obj, slot + 1, HRESULT, ctype)(value)


def text_get(rt, obj, slot):
    out = c_void_p()
    r = method(obj, slot, HRESULT, POINTER(c_void_p))(byref(out))
    return r, rt.take_text(out.value)


def text_put(rt, obj, slot, text):
    b = rt.bstr(text)
    r = method(obj, slot + 1, HRESULT, c_void_p)(b)
    rt.com.SysFreeString(b)
    return r


def stored_time(state):
    m = re.search(r"object Hora: TLabel\n(?:  .*\n)*?    Caption = '([^']*)'", state)
    return m.group(1) if m else None


def accessors(rt, x):
    check("Caption of the stored form", text_get(rt, x, CAPTION), (S_OK, "RelojX"))
    check("put Caption", text_put(rt, x, CAPTION, "Reloj de la sala"), S_OK)
    check("get Caption", text_get(rt, x, CAPTION), (S_OK, "Reloj de la sala"))
    check("Caption does not touch the time", stored_time(saved_state(rt, x)), "00:00:00")
    check("Color of the stored form is clBtnFace", get(x, COLOR, c_uint32), (S_OK, 0x8000000F))
    check("PixelsPerInch", get(x, PPI, c_int32), (S_OK, 96))
    check("Active of an inactive form", get(x, ACTIVE, c_int16), (S_OK, 0))
    check("Active has no writer: the next slot is DropTarget's reader", get(x, DROPTARGET, c_int16), (S_OK, 0))
    cases = [
        ("AutoScroll 0", AUTOSCROLL, c_int16, 0, 0),
        ("AutoSize 1", AUTOSIZE, c_int16, 1, -1),
        ("AxBorderStyle afbSunken", AXBORDER, c_int32, 2, 2),
        ("Color clRed", COLOR, c_uint32, 0xFF, 0xFF),
        ("KeyPreview 5", KEYPREVIEW, c_int16, 5, -1),
        ("PrintScale poPrintToFit", PRINTSCALE, c_int32, 2, 2),
        ("Scaled 0", SCALED, c_int16, 0, 0),
        ("DropTarget 1", DROPTARGET, c_int16, 1, -1),
        ("DoubleBuffered 1", DOUBLEBUFFERED, c_int16, 1, -1),
        ("DoubleBuffered 0", DOUBLEBUFFERED, c_int16, 0, 0),
        ("Enabled 0", ENABLED, c_int16, 0, 0),
        ("Enabled -1", ENABLED, c_int16, -1, -1),
        ("BiDiMode bdRightToLeft", BIDIMODE, c_int32, 1, 1),
        ("Cursor -11", CURSOR, c_int16, -11, -11),
        ("Visible 0", VISIBLE, c_int16, 0, 0),
    ]
    for what, slot, ctype, value, expected in cases:
        check(f"put {what}", put(x, slot, ctype, value), S_OK)
        check(f"get {what}", get(x, slot, ctype), (S_OK, expected))
    check("put HelpFile", text_put(rt, x, HELPFILE, "reloj.hlp"), S_OK)
    check("get HelpFile", text_get(rt, x, HELPFILE), (S_OK, "reloj.hlp"))
    check("put Caption Canción", text_put(rt, x, CAPTION, "Canción"), S_OK)
    check("get Caption Canción", text_get(rt, x, CAPTION), (S_OK, "Canción"))


def out_of_range(rt, x):
    """The setters of AxBorderStyle and BiDiMode take their enumeration's members only; PrintScale
    is only stored, so any value is kept, saved and loaded again."""
    for what, slot, value, kept in (("AxBorderStyle", AXBORDER, 7, 2), ("BiDiMode", BIDIMODE, 9, 1)):
        rt.error_info()
        check(f"put {what} {value} is refused", put(x, slot, c_int32, value), hr(0x80070057))
        info = rt.error_info()
        check(f"{what}: its error information", info and (info[1], what in info[2]), ("ClockPane.RelojX", True))
        check(f"{what} keeps its value", get(x, slot, c_int32), (S_OK, kept))
    check("put PrintScale 5", put(x, PRINTSCALE, c_int32, 5), S_OK)
    state = saved_state(rt, x)
    other = rt.create(CLSID, IID_IRelojX)
    check("the saved state loads", axclient.load_state(other, state), S_OK)
    check("PrintScale 5 loaded", get(other, PRINTSCALE, c_int32), (S_OK, 5))
    axclient.bag_round_trip(rt, x, other)
    check("PrintScale 5 from the bag", get(other, PRINTSCALE, c_int32), (S_OK, 5))
    check("last Release of the loaded clock", release(other), 0)


def type_information(rt):
    flags, version, enums, funcs, coclasses = axclient.type_library(rt, LIBID)
    check("library flags: control", flags & axclient.LIBFLAG_FCONTROL, axclient.LIBFLAG_FCONTROL)
    check("library version", version, (1, 0))
    check("enumerations", enums, {
        "TxActiveFormBorderStyle": ("{5FCADFD8-6281-11D2-ADB9-00C0DF803B5F}",
                                    {"afbNone": 0, "afbSingle": 1, "afbSunken": 2, "afbRaised": 3}),
        "TxPrintScale": ("{5FCADFD9-6281-11D2-ADB9-00C0DF803B5F}",
                         {"poNone": 0, "poProportional": 1, "poPrintToFit": 2}),
        "TxMouseButton": ("{5FCADFDA-6281-11D2-ADB9-00C0DF803B5F}", {"mbLeft": 0, "mbRight": 1, "mbMiddle": 2}),
        "TxBiDiMode": ("{5FCADFDB-6281-11D2-ADB9-00C0DF803B5F}",
                       {"bdLeftToRight": 0, "bdRightToLeft": 1, "bdRightToLeftNoAlign": 2,
                        "bdRightToLeftReadingOnly": 3})})
    check("IRelojX's function table", funcs.get("IRelojX"), [
        "get Visible (hidden)", "put Visible (hidden)", "get AutoScroll", "put AutoScroll", "get AutoSize",
        "put AutoSize", "get AxBorderStyle", "put AxBorderStyle", "get Caption", "put Caption", "get Color",
        "put Color", "get Font", "put Font", "putref Font", "get KeyPreview", "put KeyPreview",
        "get PixelsPerInch", "put PixelsPerInch", "get PrintScale", "put PrintScale", "get Scaled", "put Scaled",
        "get Active (hidden)", "get DropTarget (hidden)", "put DropTarget (hidden)", "get HelpFile (hidden)",
        "put HelpFile (hidden)", "get DoubleBuffered (hidden)", "put DoubleBuffered (hidden)",
        "get Enabled (hidden)", "put Enabled (hidden)", "get BiDiMode (hidden)", "put BiDiMode (hidden)",
        "get Cursor", "put Cursor"])
    check("the coclass is a control", coclasses["RelojX"] & axclient.TYPEFLAG_FCONTROL, axclient.TYPEFLAG_FCONTROL)


def main():
    rt = Runtime(sys.argv[1], "ClockPane.ocx")
    check_control_keys(rt, CLSID, "ClockPane.RelojX", "RelojX Control", 205201, LIBID)
    x = rt.create(CLSID, IID_IRelojX)
    state = saved_state(rt, x)
    check("the time in the first second", stored_time(state), "00:00:00")
    for line in ("Caption = 'RelojX'", "ClientHeight = 109", "ClientWidth = 306", "TextHeight = 13",
                 "Align = alClient", "Font.Height = -75", "Font.Name = 'Arial'", "ParentFont = False"):
        check(f"the stored form has {line}", f"\n  {line}\n" in state or f"\n    {line}\n" in state, True)
    check_interfaces(x, {"IRelojX": IID_IRelojX})
    check("GetUserClassID", check_misc_status(x, 205201), CLSID)
    check_sinks(x, DIID_EVENTS)
    axclient.check_enumerations(x, DIID_EVENTS)
    type_information(rt)
    axclient.check_failure_and_pages(rt, x, FONT + 1, "ClockPane.RelojX", IID_IRelojX)
    notifications = axclient.watch_property_notifications(x)
    accessors(rt, x)
    check("no accessor sends property-change notifications", notifications(), [])
    out_of_range(rt, x)
    axclient.check_property_browsing(rt, x, 4, {"afbNone": 0, "afbSingle": 1, "afbSunken": 2, "afbRaised": 3}, 2,
                                     {-518: "Canción"})
    dirty = rt.create(CLSID, IID_IRelojX)
    axclient.check_dirty_tracking(rt, dirty, lambda: text_put(rt, dirty, CAPTION, "Otra"),
                                  lambda: text_put(rt, dirty, CAPTION, "Otra"))
    check("last Release of the dirty-tracked clock", release(dirty), 0)
    check("last Release", release(x), 0)
    keys = rt.finish()
    check("DllUnregisterServer removes the class", [k for k in keys if CLSID in k], [])
    return report()


if __name__ == "__main__":
    sys.exit(main())
