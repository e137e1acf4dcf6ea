// Global memory blocks and the memory stream over them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "com/ObjIdl.h"
#include "com/RefObject.h"

namespace com {

namespace {

// Implements global memory handles as heap blocks listed in one process-wide set, and an IStream
// that reads and writes such a block. A handle is looked up in the set, under a single mutex,
// before it is followed. Streams reach the bytes through WithBlock; clones share the block and the
// data size through SharedBlock, but each has its own position. The mutex is not recursive, so the
// Global functions must not be called while it is held.
struct GlobalBlock {
  std::vector<unsigned char> bytes;
  unsigned locks = 0;
};

// The live blocks, so that a handle from a client in another language that is not (or no
// longer) a block is refused instead of followed.
std::mutex& BlocksLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_set<GlobalBlock*>& Blocks() {
  // Never deleted, so the set still exists for streams released while the program's static objects
  // are being destroyed.
  static auto* blocks = new std::unordered_set<GlobalBlock*>();
  return *blocks;
}

// The block behind a handle, or null; the caller holds BlocksLock.
GlobalBlock* Find(HGLOBAL handle) {
  // The pointer is only compared with the set's entries here, so a stale handle is not
  // dereferenced.
  auto* b = static_cast<GlobalBlock*>(handle);
  return b && Blocks().count(b) ? b : nullptr;
}

bool Resize(GlobalBlock& b, std::size_t bytes) {
  try {
    // Added bytes are zero. When the allocation fails the old contents stay as they were, and the
    // exception becomes a false result so that it does not cross the COM boundary.
    b.bytes.resize(bytes, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// What the clones of one stream share: the block, its data's size and who frees it.
struct SharedBlock {
  HGLOBAL block = nullptr;
  bool deleteOnRelease = false;
  // The data's size, which can be smaller than the block: SetSize(10) on a 100-byte block leaves
  // the block alone, but reads stop at 10.
  uint64_t size = 0;
  ~SharedBlock() {
    if (deleteOnRelease) GlobalFree(block);
  }
};

// Copies between the block and a caller's buffer under the blocks' lock. False when the block is
// gone (freed behind the stream's back).
template <class Copy>
bool WithBlock(HGLOBAL handle, Copy&& copy) {
  // Held during the whole copy, so no other thread can free or resize the block in the middle of
  // it.
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(handle);
  if (!b) return false;
  return copy(*b);
}

// Lets GetHGlobalFromStream recognise one of these streams without trusting a foreign object's
// C++ type information (a stream may have been made in any language).
struct IKwHGlobalStream : IUnknown {
  static constexpr GUID Iid = ParseGUID("{3D5F0C71-8A2E-4B96-A1C4-7E20D95B6F38}");
  using InterfaceBase = IUnknown;
  virtual HGLOBAL KW_STDCALL Block() = 0;

 protected:
  ~IKwHGlobalStream() = default;
};

class HGlobalStream final : public RefObject<IStream, IKwHGlobalStream> {
 public:
  explicit HGlobalStream(std::shared_ptr<SharedBlock> shared) : shared_(std::move(shared)) {}
  HGLOBAL KW_STDCALL Block() override { return shared_->block; }

  HRESULT KW_STDCALL Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDFUNCTION;
    ULONG n = 0;
    // At position 8 of 10 bytes, a request for 5 gives n = 2 and the result S_FALSE. A position at
    // or past the end gives 0 bytes, not an error.
    if (pos_ < shared_->size) n = static_cast<ULONG>(std::min<uint64_t>(count, shared_->size - pos_));
    if (n && !WithBlock(shared_->block, [&](GlobalBlock& b) {
          // The block may have been made smaller through GlobalReAlloc since the size was
          // recorded.
          if (pos_ + n > b.bytes.size()) return false;
          std::memcpy(buffer, b.bytes.data() + pos_, n);
          return true;
        }))
      return E_UNEXPECTED;
    pos_ += n;
    if (read) *read = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT KW_STDCALL Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDFUNCTION;
    if (!count) return S_OK;
    const uint64_t end = pos_ + count;
    // WithBlock returns false both for a missing block and for a failed resize; this flag tells
    // the two apart for the error code.
    bool grown = true;
    if (!WithBlock(shared_->block, [&](GlobalBlock& b) {
          // Writing past the end fills the gap with the zeros Resize adds: 5 bytes at position 20
          // of a 10-byte block make it 25 bytes, with 10 to 19 zero.
          if (end > b.bytes.size() && !Resize(b, end)) return grown = false;
          std::memcpy(b.bytes.data() + pos_, buffer, count);
          return true;
        }))
      return grown ? E_UNEXPECTED : STG_E_MEDIUMFULL;
    // Position and size change only once the copy has succeeded.
    pos_ = end;
    shared_->size = std::max(shared_->size, end);
    if (written) *written = count;
    return S_OK;
  }
  HRESULT KW_STDCALL Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    const int64_t base = origin == STREAM_SEEK_SET   ? 0
                         : origin == STREAM_SEEK_CUR ? int64_t(pos_)
                                                     : int64_t(shared_->size);
    // Refuses a result below zero or above INT64_MAX, testing before the addition so that it
    // cannot overflow. With 10 bytes, -3 from the end gives 7 and -11 is refused. Positions past
    // the end are allowed.
    if ((move.QuadPart < 0 && base + move.QuadPart < 0) || (move.QuadPart > 0 && base > INT64_MAX - move.QuadPart))
      return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(base + move.QuadPart);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }
  HRESULT KW_STDCALL SetSize(ULARGE_INTEGER size) override {
    bool grown = true;
    if (!WithBlock(shared_->block, [&](GlobalBlock& b) {
          // The block only ever grows here; a smaller size just lowers the recorded data size.
          if (size.QuadPart > b.bytes.size() && !Resize(b, size.QuadPart)) return grown = false;
          return true;
        }))
      return grown ? E_UNEXPECTED : STG_E_MEDIUMFULL;
    shared_->size = size.QuadPart;
    return S_OK;
  }
  HRESULT KW_STDCALL CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                            ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDFUNCTION;
    // Limited to what is left, so a huge count meaning "everything" does not ask for a huge
    // buffer.
    const uint64_t n = pos_ < shared_->size ? std::min<uint64_t>(count.QuadPart, shared_->size - pos_) : 0;
    std::vector<unsigned char> chunk;
    try {
      chunk.resize(static_cast<std::size_t>(n));
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    ULONG got = 0;
    if (HRESULT hr = Read(chunk.data(), static_cast<ULONG>(n), &got); FAILED(hr)) return hr;
    ULONG put = 0;
    // The data goes through a buffer of its own because the target may be another of these
    // streams, whose Write takes the same mutex.
    HRESULT hr = target->Write(chunk.data(), got, &put);
    if (read) read->QuadPart = got;
    if (written) written->QuadPart = put;
    return FAILED(hr) ? hr : S_OK;
  }
  // Writes go straight to the block, so nothing is waiting to be committed.
  HRESULT KW_STDCALL Commit(DWORD) override { return S_OK; }
  HRESULT KW_STDCALL Revert() override { return S_OK; }
  HRESULT KW_STDCALL LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT KW_STDCALL UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT KW_STDCALL Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDFUNCTION;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = shared_->size;
    return S_OK;
  }
  HRESULT KW_STDCALL Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDFUNCTION;
    auto* c = new (std::nothrow) HGlobalStream(shared_);
    *out = c;
    if (!c) return E_OUTOFMEMORY;
    // The clone starts at this stream's position and then moves independently.
    c->pos_ = pos_;
    c->AddRef();
    return S_OK;
  }

 private:
  ~HGlobalStream() = default;
  std::shared_ptr<SharedBlock> shared_;
  uint64_t pos_ = 0;
};

}  // namespace

// The flags are ignored: the bytes are zeroed in every case. The block is listed only once it has
// its size, so a failed allocation leaves nothing behind.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
  auto* b = new (std::nothrow) GlobalBlock();
  if (!b || !Resize(*b, bytes)) {
    delete b;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(BlocksLock());
  Blocks().insert(b);
  return b;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT) {
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(block);
  // The handle stays the same after a resize, but the bytes may move, so a pointer from an earlier
  // GlobalLock must be fetched again. On failure the old block remains valid.
  return b && Resize(*b, bytes) ? b : nullptr;
}

void* GlobalLock(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(block);
  // An empty block has no bytes to point at; it gives null and its lock count is unchanged.
  if (!b || b->bytes.empty()) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(block);
  if (!b || b->locks == 0) return 0;
  // Returns 1 while locks remain: after two GlobalLock calls, the first unlock gives 1 and the
  // second 0.
  return --b->locks > 0 ? 1 : 0;
}

std::size_t GlobalSize(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(block);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(BlocksLock());
  GlobalBlock* b = Find(block);
  // Failure is reported by returning the handle itself, success by null.
  if (!b) return block;
  Blocks().erase(b);
  delete b;
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const bool own = block == nullptr;
  if (own && !(block = GlobalAlloc(GMEM_MOVEABLE, 0))) return E_OUTOFMEMORY;
  {
    // The braces end this lock before GlobalSize below takes the same mutex.
    std::lock_guard<std::mutex> lock(BlocksLock());
    if (!Find(block)) return E_INVALIDARG;
  }
  auto shared = std::shared_ptr<SharedBlock>(new (std::nothrow) SharedBlock());
  auto* stream = shared ? new (std::nothrow) HGlobalStream(shared) : nullptr;
  if (!stream) {
    // Only a block made here is freed; a block passed in stays the caller's when creation fails.
    if (own) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  // Filled in only after the stream exists, so on the failure path above SharedBlock's destructor
  // has nothing to free.
  shared->block = block;
  shared->deleteOnRelease = deleteOnRelease != 0;
  shared->size = GlobalSize(block);
  stream->AddRef();
  *out = stream;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!block) return E_INVALIDARG;
  *block = nullptr;
  // Only our own streams answer: a foreign IStream has no block behind it.
  // The stream may have been made in any language: its QueryInterface is called through the
  // function table as the binary standard has it, not as a C++ object of known type.
  if (!stream) return E_INVALIDARG;
  using QueryInterfaceSlot = HRESULT(KW_STDCALL*)(void*, REFIID, void**);
  // The object's first word points at its function table, and QueryInterface is slot 0 of every
  // COM interface.
  auto queryInterface = (*reinterpret_cast<QueryInterfaceSlot* const*>(stream))[0];
  IKwHGlobalStream* ours = nullptr;
  if (FAILED(queryInterface(stream, IKwHGlobalStream::Iid, reinterpret_cast<void**>(&ours))) || !ours)
    return E_INVALIDARG;
  *block = ours->Block();
  // Drops the reference QueryInterface added; the handle still belongs to the stream.
  ours->Release();
  return S_OK;
}

}  // namespace com
