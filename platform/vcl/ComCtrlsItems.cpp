// The stored items of tree views and list views: the binary properties form files keep them
// in. A tree's nodes go out as `Items.Data` (Windows-1252 texts, older designers) or
// `Items.NodeData` (UTF-16 texts, a version byte first); a list's rows as `Items.Data` or
// `Items.ItemData`. Each record starts with its fields as little-endian 32-bit integers:
//
//   tree node: size, ImageIndex, SelectedIndex, StateIndex, OverlayIndex, Data, Count (of
//              children, which follow it), then (NodeData) ExpandedImageIndex and flags, then
//              the text with a one-byte length;
//   list row:  ImageIndex, StateIndex, OverlayIndex, SubItemCount, (ItemData) GroupID, Data,
//              then the caption and each sub-item text with a one-byte length.
//
// Later versions add fields before the text; the reader finds the text from the record's size
// and shows what it can. What was read is written back byte for byte as long as the items
// are as they were read, so fields this platform does not model are not lost; items changed
// since (or made in code) are written in the Unicode form.
#include <algorithm>
#include <functional>
#include <string_view>

#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"

namespace vcl {

namespace {

// Reads little-endian fields from stored bytes; every read fails (returns false) past the end.
class Bytes {
 public:
  explicit Bytes(std::string_view b) : b_(b) {}
  bool Int(int32_t& v) {
    if (b_.size() - pos_ < 4 || pos_ > b_.size()) return false;
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b_[pos_ + static_cast<std::size_t>(i)]);
    v = static_cast<int32_t>(u);
    pos_ += 4;
    return true;
  }
  bool Byte(unsigned& v) {
    if (pos_ >= b_.size()) return false;
    v = static_cast<unsigned char>(b_[pos_++]);
    return true;
  }
  // A text with a one-byte length: UTF-16 units or Windows-1252 bytes; `units`, when given,
  // gets the UTF-16 text (characters Windows-1252 lacks included).
  bool Text(bool wide, AnsiString& out, std::u16string* units = nullptr) {
    unsigned n = 0;
    if (!Byte(n)) return false;
    std::size_t len = wide ? 2 * n : n;
    if (b_.size() - pos_ < len) return false;
    std::u16string w = wide ? Wide(b_.substr(pos_, len)) : rtl::AnsiToWide(b_.substr(pos_, len));
    out = wide ? rtl::WideToAnsi(w) : AnsiString(b_.substr(pos_, len));
    if (units) *units = std::move(w);
    pos_ += len;
    return true;
  }
  static std::u16string Wide(std::string_view bytes) {
    std::u16string w(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < w.size(); ++i)
      w[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return w;
  }
  std::string_view Take(std::size_t n) {
    if (b_.size() - pos_ < n) n = b_.size() - pos_;
    std::string_view r = b_.substr(pos_, n);
    pos_ += n;
    return r;
  }
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return b_.size() - pos_; }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

void PutInt(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
// A text as the Unicode forms keep it: a one-byte length in UTF-16 units (at most 255), the units.
void PutWideText(std::string& out, std::u16string w) {
  if (w.size() > 255) w.resize(255);
  out += static_cast<char>(w.size());
  for (char16_t c : w) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

const classes::TDfmValue& BinaryOf(const classes::TDfmValue& v) {
  if (v.kind != classes::TDfmValue::vaBinary) throw rtl::EConvertError("Invalid property value");
  return v;
}

// Defines both stored forms of a list of items: the older `Data` and the Unicode `newName`.
// `decode` reads the items from either (wide: the Unicode form), `encode` writes the Unicode
// form; what was read goes back under its own name, byte for byte, while `shape` is as it was.
void DefineStoredForms(classes::TFiler& filer, TStoredItems& streamed, const std::function<std::string()>& shape,
                       bool empty, const char* newName, std::function<void(std::string_view, bool)> decode,
                       std::function<std::string()> encode) {
  bool asRead = !streamed.Bytes.empty() && shape() == streamed.Shape;
  bool oldForm = asRead && rtl::SameText(streamed.Name, "Data");
  for (const char* name : {"Data", newName}) {
    bool wide = name == newName;
    filer.DefineProperty(
        name,
        [=, &streamed](const classes::TDfmValue& value) {
          const std::string& bytes = BinaryOf(value).Bytes;
          decode(bytes, wide);
          streamed = {name, bytes, shape()};
        },
        [=, &streamed] {
          return classes::TDfmValue::Binary(asRead && rtl::SameText(name, streamed.Name) ? streamed.Bytes : encode());
        },
        wide ? (asRead ? !oldForm : !empty) : oldForm);
  }
}

}  // namespace

// ---- tree nodes ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTreeNodes)

// What the nodes look like, as far as a form file shows it: level, text and image of each.
std::string TTreeNodes::Shape() const {
  std::string s;
  std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&, int)> walk = [&](const auto& nodes, int level) {
    for (const auto& n : nodes) {
      s += std::to_string(level) + ':' + std::to_string(n->imageIndex_) + ':' + std::to_string(n->stateIndex_) + ':' +
           n->text_ + '\n';
      walk(n->children_, level + 1);
    }
  };
  walk(roots_, 0);
  return s;
}

void TTreeNodes::Assign(const classes::TPersistent* source) {
  auto* other = dynamic_cast<const TTreeNodes*>(source);
  if (!other) return TPersistent::Assign(source);
  BeginUpdate();
  Clear();
  std::function<void(const TTreeNode*, TTreeNode*)> copy = [&](const TTreeNode* from, TTreeNode* parent) {
    TTreeNode* n = AddChild(parent, from->text_);
    n->wideText_ = from->wideText_;
    n->imageIndex_ = from->imageIndex_;
    n->stateIndex_ = from->stateIndex_;
    for (const auto& c : from->children_) copy(c.get(), n);
  };
  for (const auto& r : other->roots_) copy(r.get(), nullptr);
  streamed_ = other->streamed_;
  EndUpdate();
}

void TTreeNodes::DefineProperties(classes::TFiler& filer) {
  // Nodes that the bytes do not describe completely are dropped; the bytes are kept all the same.
  auto decode = [this](std::string_view bytes, bool wide) {
    BeginUpdate();
    Clear();
    Bytes in(bytes);
    unsigned version = 0;
    int32_t roots = 0;
    bool ok = (!wide || in.Byte(version)) && in.Int(roots);
    // The newest form names the nodes' class once, before the first node, and puts two bytes
    // between one node and the next.
    AnsiString nodeClass;
    if (ok && version >= 7) ok = in.Text(true, nodeClass);
    auto separator = [&] {
      if (version >= 7 && in.Left() > 2 && bytes.substr(in.Pos(), 2) == std::string_view("\0\0", 2)) in.Take(2);
    };
    std::function<bool(TTreeNode*)> node = [&](TTreeNode* parent) {
      int32_t size = 0;
      if (!in.Int(size) || size < 25 || static_cast<std::size_t>(size) > in.Left()) return false;
      std::string_view record = in.Take(static_cast<std::size_t>(size));
      Bytes r(record);
      int32_t image = 0, selected, state, overlay, data, count = 0;
      r.Int(image), r.Int(selected), r.Int(state), r.Int(overlay), r.Int(data), r.Int(count);
      // The text ends the record, after fields that depend on the version: the first place of
      // its length byte (known places first) that makes the record end with the text.
      AnsiString text;
      std::u16string units;
      bool found = false;
      for (std::size_t at : {24, 29, 30, 28, 25, 26, 27, 31, 32, 33, 34, 35, 36}) {
        if (at >= record.size()) continue;
        std::size_t n = static_cast<unsigned char>(record[at]);
        if (at + 1 + (wide ? 2 * n : n) != record.size()) continue;
        found = true;
        units = wide ? Bytes::Wide(record.substr(at + 1)) : std::u16string();
        text = wide ? rtl::WideToAnsi(units) : AnsiString(record.substr(at + 1));
        break;
      }
      if (!found || count < 0) return false;
      TTreeNode* n = AddChild(parent, text);
      if (units != rtl::AnsiToWide(text)) n->wideText_ = std::move(units);
      n->imageIndex_ = image;
      n->stateIndex_ = state;
      for (int32_t i = 0; i < count; ++i) {
        separator();
        if (!node(n)) return false;
      }
      return true;
    };
    for (int32_t i = 0; ok && i < roots; ++i) {
      if (i > 0) separator();
      ok = node(nullptr);
    }
    EndUpdate();
  };
  auto encode = [this] {
    std::string out(1, '\3');
    PutInt(out, RootCount());
    std::function<void(const TTreeNode&)> put = [&](const TTreeNode& n) {
      std::string record;
      for (int32_t v : {n.imageIndex_, n.imageIndex_, n.stateIndex_, -1, 0, n.Count(), 0}) PutInt(record, v);
      record += '\1';  // enabled
      PutWideText(record, n.ShownText());
      PutInt(out, static_cast<int32_t>(record.size()));
      out += record;
      for (const auto& c : n.children_) put(*c);
    };
    for (const auto& r : roots_) put(*r);
    return out;
  };
  DefineStoredForms(
      filer, streamed_, [this] { return Shape(); }, roots_.empty(), "NodeData", decode, encode);
}

// ---- list items ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TListItems)

std::string TListItems::Shape() const {
  std::string s;
  for (const auto& item : items_) {
    s += std::to_string(item->imageIndex_) + ':' + std::to_string(item->stateIndex_) + ':' + item->caption_;
    for (int i = 0; i < item->subItems_.Count(); ++i) s += '\t' + item->subItems_.Strings(i);
    s += '\n';
  }
  return s;
}

void TListItems::Assign(const classes::TPersistent* source) {
  auto* other = dynamic_cast<const TListItems*>(source);
  if (!other) return TPersistent::Assign(source);
  BeginUpdate();
  Clear();
  for (const auto& from : other->items_) {
    TListItem* item = Add();
    item->caption_ = from->caption_;
    item->wideCaption_ = from->wideCaption_;
    item->wideSubItems_ = from->wideSubItems_;
    item->imageIndex_ = from->imageIndex_;
    item->stateIndex_ = from->stateIndex_;
    item->subItems_.Assign(&from->subItems_);
  }
  streamed_ = other->streamed_;
  EndUpdate();
}

void TListItems::DefineProperties(classes::TFiler& filer) {
  auto decode = [this](std::string_view bytes, bool wide) {
    BeginUpdate();
    Clear();
    Bytes in(bytes);
    unsigned version = 0;
    int32_t total = 0, count = 0;
    bool ok = (!wide || in.Byte(version)) && in.Int(total) && in.Int(count) && count >= 0;
    for (int32_t i = 0; ok && i < count; ++i) {
      int32_t image = 0, state, overlay, subCount = 0, group, data;
      ok = in.Int(image) && in.Int(state) && in.Int(overlay) && in.Int(subCount) && (!wide || in.Int(group)) &&
           in.Int(data) && subCount >= 0;
      AnsiString caption;
      std::u16string wideCaption;
      ok = ok && in.Text(wide, caption, &wideCaption);
      std::vector<AnsiString> subs;
      std::vector<std::u16string> wideSubs;
      for (int32_t j = 0; ok && j < subCount; ++j) {
        AnsiString sub;
        std::u16string wideSub;
        ok = in.Text(wide, sub, &wideSub);
        subs.push_back(sub);
        wideSubs.push_back(wideSub == rtl::AnsiToWide(sub) ? std::u16string() : std::move(wideSub));
      }
      if (!ok) break;
      TListItem* item = Add();
      item->caption_ = caption;
      if (wideCaption != rtl::AnsiToWide(caption)) item->wideCaption_ = std::move(wideCaption);
      item->imageIndex_ = image;
      item->stateIndex_ = state;
      for (const AnsiString& sub : subs) item->subItems_.Add(sub);
      if (std::any_of(wideSubs.begin(), wideSubs.end(), [](const std::u16string& w) { return !w.empty(); }))
        item->wideSubItems_ = std::move(wideSubs);
    }
    EndUpdate();
  };
  auto encode = [this] {
    std::string body;
    PutInt(body, Count());
    for (const auto& item : items_) {
      for (int32_t v : {item->imageIndex_, item->stateIndex_, -1, item->subItems_.Count(), -1, 0}) PutInt(body, v);
      PutWideText(body, item->ShownCaption());
      for (int i = 0; i < item->subItems_.Count(); ++i) PutWideText(body, item->ShownSubItem(i));
    }
    std::string out(1, '\3');
    PutInt(out, static_cast<int32_t>(body.size()));
    return out + body;
  };
  DefineStoredForms(
      filer, streamed_, [this] { return Shape(); }, items_.empty(), "ItemData", decode, encode);
}

// ---- what items show ----------------------------------------------------------------------

namespace {
// `wide` while `image` is still its Windows-1252 image, else `image` itself.
std::u16string AsWritten(const std::u16string& wide, const AnsiString& image) {
  if (!wide.empty() && rtl::WideToAnsi(wide) == image) return wide;
  return rtl::AnsiToWide(image);
}
}  // namespace

std::u16string TTreeNode::ShownText() const {
  return AsWritten(wideText_, text_);
}

std::u16string TListItem::ShownCaption() const {
  return AsWritten(wideCaption_, caption_);
}

std::u16string TListItem::ShownSubItem(int index) const {
  AnsiString sub = subItems_.Get(index);
  if (index < 0 || std::size_t(index) >= wideSubItems_.size()) return rtl::AnsiToWide(sub);
  return AsWritten(wideSubItems_[std::size_t(index)], sub);
}

}  // namespace vcl
