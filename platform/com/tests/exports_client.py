"""The runtime's C exports for containers in other languages, called through ctypes from the COM
binary standard alone: a stream on global memory (CreateStreamOnHGlobal, GetHGlobalFromStream and
the Global* functions) and the standard font object (OleCreateFontIndirect), whose type
information shows its members as properties.

usage: exports_client.py BIN_DIR
"""
import ctypes
import os
import sys
from ctypes import POINTER, byref, c_int16, c_int32, c_int64, c_size_t, c_uint16, c_uint32, c_void_p

from axclient import (GUID, HRESULT, S_FALSE, S_OK, TYPEATTR, VARIANT, ComObject, DISPPARAMS, check, hr,
                      method, query, release, report)

E_INVALIDARG = hr(0x80070057)
IID_IFontDisp = "{BEF6E003-A874-101A-8BBA-00AA00300CAB}"
IID_IFont = "{BEF6E002-A874-101A-8BBA-00AA00300CAB}"
IID_IStream = "{0000000C-0000-0000-C000-000000000046}"
TKIND_DISPATCH, VT_BOOL = 4, 11


class FONTDESC(ctypes.Structure):
    _fields_ = [("cbSizeofstruct", c_uint32), ("lpstrName", c_void_p),
                ("cySize", c_int64), ("sWeight", c_int16), ("sCharset", c_int16), ("fItalic", c_int32),
                ("fUnderline", c_int32), ("fStrikethrough", c_int32)]


def olestr(text):
    return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")


def bstr_text(c, b):
    return ctypes.string_at(b, 2 * c.SysStringLen(b)).decode("utf-16-le") if b else None


def streams(c):
    stream = c_void_p()
    check("CreateStreamOnHGlobal of no block", c.CreateStreamOnHGlobal(None, 1, byref(stream)), S_OK)
    write = method(stream, 4, HRESULT, c_void_p, c_uint32, POINTER(c_uint32))
    read = method(stream, 3, HRESULT, c_void_p, c_uint32, POINTER(c_uint32))
    seek = method(stream, 5, HRESULT, c_int64, c_uint32, POINTER(ctypes.c_uint64))
    n = c_uint32()
    check("Write", (write(b"hola mundo", 10, byref(n)), n.value), (S_OK, 10))
    check("Seek to the start", seek(0, 0, None), S_OK)
    buf = ctypes.create_string_buffer(16)
    check("Read past the end", (read(buf, 16, byref(n)), n.value, buf.raw[:10]), (S_FALSE, 10, b"hola mundo"))
    block = c_void_p()
    check("GetHGlobalFromStream", c.GetHGlobalFromStream(stream, byref(block)), S_OK)
    check("the block holds what was written", (c.GlobalSize(block) >= 10,
                                               ctypes.string_at(c.GlobalLock(block), 10)), (True, b"hola mundo"))
    c.GlobalUnlock(block)
    check("the stream frees its own block with its last reference", release(stream), 0)

    # A block of the caller's, read through a stream that leaves it to the caller.
    mine = c.GlobalAlloc(0x42, 3)
    ctypes.memmove(c.GlobalLock(mine), b"abc", 3)
    c.GlobalUnlock(mine)
    check("CreateStreamOnHGlobal of a block", c.CreateStreamOnHGlobal(mine, 0, byref(stream)), S_OK)
    read = method(stream, 3, HRESULT, c_void_p, c_uint32, POINTER(c_uint32))
    check("the stream reads the block", (read(buf, 3, byref(n)), buf.raw[:3]), (S_OK, b"abc"))
    release(stream)
    check("the caller's block outlives the stream", c.GlobalSize(mine), 3)
    check("GlobalFree", c.GlobalFree(mine), None)
    check("a freed block is no block", (c.GlobalSize(mine), c.GlobalFree(mine) == mine), (0, True))
    check("no stream on a freed block", c.CreateStreamOnHGlobal(mine, 0, byref(stream)), E_INVALIDARG)

    foreign = ComObject([IID_IStream], [])
    check("a stream of the caller's has no block", c.GetHGlobalFromStream(foreign.ptr, byref(block)), E_INVALIDARG)


def fonts(c):
    name = olestr("Arial")
    desc = FONTDESC(ctypes.sizeof(FONTDESC), ctypes.cast(name, c_void_p), 120000, 700, 0, 1, 0, 0)
    font = c_void_p()
    check("OleCreateFontIndirect", c.OleCreateFontIndirect(byref(desc), byref(GUID.parse(IID_IFontDisp)),
                                                           byref(font)), S_OK)
    r, ifont = query(font, IID_IFont)
    out = c_void_p()
    method(ifont, 3, HRESULT, POINTER(c_void_p))(byref(out))
    size, flag = c_int64(), c_int32()
    method(ifont, 5, HRESULT, POINTER(c_int64))(byref(size))
    method(ifont, 9, HRESULT, POINTER(c_int32))(byref(flag))
    check("the font has the description's attributes", (r, bstr_text(c, out.value), size.value, flag.value),
          (S_OK, "Arial", 120000, 1))
    c.SysFreeString(out)
    release(ifont)

    count = c_uint32()
    check("GetTypeInfoCount", (method(font, 3, HRESULT, POINTER(c_uint32))(byref(count)), count.value), (S_OK, 1))
    info = c_void_p()
    check("GetTypeInfo 0", method(font, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(0, 0, byref(info)), S_OK)
    check("GetTypeInfo 1", method(font, 4, HRESULT, c_uint32, c_uint32, POINTER(c_void_p))(1, 0, byref(out)),
          hr(0x8002000B))
    ta = POINTER(TYPEATTR)()
    method(info, 3, HRESULT, POINTER(POINTER(TYPEATTR)))(byref(ta))
    check("it describes IFontDisp", (ta.contents.guid.text(), ta.contents.typekind), (IID_IFontDisp, TKIND_DISPATCH))
    properties = {}
    for i in range(ta.contents.cVars):
        vd = c_void_p()
        method(info, 6, HRESULT, c_uint32, POINTER(c_void_p))(i, byref(vd))
        memid = ctypes.cast(vd, POINTER(c_int32))[0]
        bname = c_void_p()
        method(info, 12, HRESULT, c_int32, POINTER(c_void_p), c_void_p, c_void_p, c_void_p)(memid, byref(bname), None,
                                                                                           None, None)
        properties[bstr_text(c, bname.value)] = memid
        c.SysFreeString(bname)
        method(info, 21, None, c_void_p)(vd)
    method(info, 19, None, POINTER(TYPEATTR))(ta)
    release(info)
    check("its members are the properties of the standard", properties,
          {"Name": 0, "Size": 2, "Bold": 3, "Italic": 4, "Underline": 5, "Strikethrough": 6, "Weight": 7,
           "Charset": 8})
    result = VARIANT()
    none = DISPPARAMS(None, None, 0, 0)
    check("Bold through Invoke", (method(font, 6, HRESULT, c_int32, c_void_p, c_uint32, c_uint16, POINTER(DISPPARAMS),
                                         POINTER(VARIANT), c_void_p, c_void_p)(3, None, 0, 2, byref(none),
                                                                               byref(result), None, None),
                                  result.vt, result.iVal), (S_OK, VT_BOOL, -1))
    check("the last Release", release(font), 0)
    check("no description", c.OleCreateFontIndirect(None, byref(GUID.parse(IID_IFontDisp)), byref(font)), E_INVALIDARG)


def main():
    c = ctypes.CDLL(os.path.join(sys.argv[1], "libkwcom.so"))
    c.CreateStreamOnHGlobal.restype = HRESULT
    c.CreateStreamOnHGlobal.argtypes = [c_void_p, c_int32, POINTER(c_void_p)]
    c.GetHGlobalFromStream.restype = HRESULT
    c.GetHGlobalFromStream.argtypes = [c_void_p, POINTER(c_void_p)]
    c.GlobalAlloc.restype = c_void_p
    c.GlobalAlloc.argtypes = [c_uint32, c_size_t]
    c.GlobalLock.restype = c_void_p
    c.GlobalLock.argtypes = [c_void_p]
    c.GlobalUnlock.argtypes = [c_void_p]
    c.GlobalSize.restype = c_size_t
    c.GlobalSize.argtypes = [c_void_p]
    c.GlobalFree.restype = c_void_p
    c.GlobalFree.argtypes = [c_void_p]
    c.OleCreateFontIndirect.restype = HRESULT
    c.OleCreateFontIndirect.argtypes = [c_void_p, POINTER(GUID), POINTER(c_void_p)]
    c.SysStringLen.restype = c_uint32
    c.SysStringLen.argtypes = [c_void_p]
    c.SysFreeString.argtypes = [c_void_p]
    streams(c)
    fonts(c)
    return report()


if __name__ == "__main__":
    sys.exit(main())
