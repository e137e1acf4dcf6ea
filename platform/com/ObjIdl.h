// Streams and global memory: ISequentialStream and IStream in the standard's function-table
// order with its structures, the global memory blocks behind HGLOBAL handles, and the memory
// stream over such a block (CreateStreamOnHGlobal, GetHGlobalFromStream) that persistence and
// containers in any language use to hold a saved state.
//
// A global memory block here is always movable: its handle is not its address, GlobalLock
// gives the address (valid until the block is resized or freed) and GlobalUnlock ends the use.
// GMEM_ZEROINIT zero-fills new bytes; other flags are accepted and have no effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/Bstr.h"
#include "com/Unknown.h"

namespace com {

struct LARGE_INTEGER {
  int64_t QuadPart;
};
struct ULARGE_INTEGER {
  uint64_t QuadPart;
};
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  uint64_t mtime, ctime, atime;
  DWORD grfMode, grfLocksSupported;
  GUID clsid;
  DWORD grfStateBits, reserved;
};

inline constexpr DWORD STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);

struct ISequentialStream : IUnknown {
  static constexpr GUID Iid = ParseGUID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT KW_STDCALL Write(const void* buffer, ULONG count, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  static constexpr GUID Iid = ParseGUID("{0000000C-0000-0000-C000-000000000046}");
  using InterfaceBase = ISequentialStream;
  virtual HRESULT KW_STDCALL Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT KW_STDCALL SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT KW_STDCALL CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                    ULARGE_INTEGER* written) = 0;
  virtual HRESULT KW_STDCALL Commit(DWORD flags) = 0;
  virtual HRESULT KW_STDCALL Revert() = 0;
  virtual HRESULT KW_STDCALL LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) = 0;
  virtual HRESULT KW_STDCALL UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) = 0;
  virtual HRESULT KW_STDCALL Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT KW_STDCALL Clone(IStream** out) = 0;

 protected:
  ~IStream() = default;
};

// A global memory block's handle (null: none).
using HGLOBAL = void*;
inline constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040;

// A new block of `bytes` bytes, or null when there is no memory.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block resized (its handle stays the same); null, with the block unchanged, when there is
// no memory or the handle is null.
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags);
// The block's address (null for a null handle or an empty block); counts a lock.
void* GlobalLock(HGLOBAL block);
// Ends one lock: TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Frees the block: null on success, the handle itself when it could not be freed.
HGLOBAL GlobalFree(HGLOBAL block);

// A stream over the bytes of `block` (a new empty block when null), positioned at its start, its
// size the block's size. Writing past the end grows the block. When `deleteOnRelease` is TRUE the
// stream frees the block with its last reference. E_INVALIDARG for a null `out`, E_OUTOFMEMORY.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out);
// The block behind a stream made by CreateStreamOnHGlobal (its bytes past the stream's size are
// not part of the data); E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);

}  // namespace com
