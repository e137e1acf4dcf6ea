// What the files of the control framework share and users of AxCtrls.h do not see: the
// enumerator over a snapshot that every IEnumXxx of the framework is made from, the sink entries
// the connection points and the advise sink hold, the font object bound to a control's font, and
// the guard that turns a control's exception into a failure code.
#pragma once

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "activex/AxCtrls.h"
#include "com/ComClient.h"

namespace activex {

using com::E_FAIL;
using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_POINTER;
using com::E_UNEXPECTED;
using com::S_FALSE;
using com::S_OK;
using rtl::AnsiString;

namespace detail {

// The standard enumerator over a snapshot: Next, Skip, Reset and Clone of any IEnumXxx whose
// items are made from the entries by MakeItem (which hands out what the item holds, AddRef'ed or
// copied, for the caller to free). Next and Skip answer S_OK when they gave or skipped all that
// was asked, S_FALSE when the end came first.
template <class Enum, class Item, class Entry, Item (*MakeItem)(const Entry&)>
class TSnapshotEnum : public TRefObject<Enum> {
 public:
  using TEntries = std::vector<Entry>;
  explicit TSnapshotEnum(TEntries entries) : entries_(std::move(entries)) {}
  HRESULT KW_STDCALL Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && pos_ < entries_.size(); ++n, ++pos_) out[n] = MakeItem(entries_[pos_]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT KW_STDCALL Skip(ULONG count) override {
    const std::size_t left = entries_.size() - pos_;
    pos_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT KW_STDCALL Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL Clone(Enum** out) override {
    if (!out) return E_POINTER;
    auto* c = new TSnapshotEnum(entries_);
    c->pos_ = pos_;
    *out = c;
    c->AddRef();
    return S_OK;
  }
  // A new enumerator with one reference, for an out parameter.
  static Enum* New(TEntries entries) {
    auto* e = new TSnapshotEnum(std::move(entries));
    e->AddRef();
    return e;
  }

 private:
  TEntries entries_;
  std::size_t pos_ = 0;
};

// A sink with its cookie, kept alive while an enumerator lives.
using TSinkEntry = std::pair<DWORD, ComPtr<IUnknown>>;

// A connection of a connection point, AddRef'ed for the caller.
inline CONNECTDATA MakeConnectData(const TSinkEntry& entry) {
  IUnknown* sink = entry.second.Get();
  if (sink) sink->AddRef();
  return CONNECTDATA{sink, entry.first};
}

// The control's advise sink as IOleObject::EnumAdvise reports it, AddRef'ed for the caller.
inline STATDATA MakeStatData(const TSinkEntry& entry) {
  IUnknown* sink = entry.second.Get();
  if (sink) sink->AddRef();
  // The object's advise sink is told of every aspect's changes, in no particular format.
  return STATDATA{FORMATETC{0, nullptr, DVASPECT_CONTENT, -1, 0}, 0, static_cast<IAdviseSink*>(sink), entry.first};
}

using TConnectionEnum = TSnapshotEnum<IEnumConnections, CONNECTDATA, TSinkEntry, MakeConnectData>;
using TStatDataEnum = TSnapshotEnum<IEnumSTATDATA, STATDATA, TSinkEntry, MakeStatData>;

// A class-library font as the font object shows it, and back (setting what differs only, so the
// font tells of one change per put).
com::FontAttributes AttributesOf(const vcl::TFont& font);
void ApplyAttributes(vcl::TFont& font, const com::FontAttributes& a);

// Turns an exception of the control into a failure code (as SafeCall would, without error
// information for the standard interfaces).
template <class Body>
HRESULT Guard(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const com::EOleSysError& e) {
    return e.ErrorCode();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace detail

// The standard font object bound to a control's font: reading it reads that font, changing it
// changes that font (in whole points, bold or not). Unbound, it keeps the font's last
// attributes itself.
class TOleFont : public com::StdFont {
 public:
  explicit TOleFont(vcl::TFont* font) : font_(font) {}
  // The bound font is going away: keep its attributes from now on.
  void Unbind() {
    if (!font_) return;
    com::StdFont::SetAttributes(detail::AttributesOf(*font_));
    font_ = nullptr;
  }

 protected:
  com::FontAttributes Attributes() const override {
    return font_ ? detail::AttributesOf(*font_) : com::StdFont::Attributes();
  }
  void SetAttributes(const com::FontAttributes& a) override {
    if (font_)
      detail::ApplyAttributes(*font_, a);
    else
      com::StdFont::SetAttributes(a);
  }
  HFONT FontHandle() override { return font_ ? static_cast<HFONT>(font_) : com::StdFont::FontHandle(); }

 private:
  vcl::TFont* font_;
};

}  // namespace activex
