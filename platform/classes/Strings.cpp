// TStrings and TStringList.
#include "classes/Strings.h"

#include <algorithm>

#include "classes/Streaming.h"

namespace classes {

using rtl::Format;

namespace {
[[noreturn]] void IndexError(int index) {
  throw EStringListError(Format("List index out of bounds (%d)", index));
}
}  // namespace

KW_IMPLEMENT_CLASS(TStrings)
TStrings::~TStrings() = default;

// Fallback built from Delete and Insert. The object is read first because Delete would take it
// along with the string; it is put back once the new string is in place.
void TStrings::Put(int index, const AnsiString& s) {
  TObject* o = GetObject(index);
  Delete(index);
  Insert(index, s);
  PutObject(index, o);
}

// Base lists hold no objects: reads give null and PutObject drops what it is given. A descendant
// that stores objects replaces both.
TObject* TStrings::GetObject(int) const {
  return nullptr;
}
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const AnsiString& s) {
  int i = Count();
  Insert(i, s);
  return i;
}

// Uses the index Add returns, not the end of the list, since a sorted list may place the string
// elsewhere. When a sorted list ignores a duplicate, the object replaces that of the string
// already there.
int TStrings::AddObject(const AnsiString& s, TObject* object) {
  int i = Add(s);
  PutObject(i, object);
  return i;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

int TStrings::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (rtl::SameText(Get(i), s)) return i;
  return -1;
}

AnsiString TStrings::Names(int index) const {
  AnsiString s = Get(index);
  auto eq = s.find('=');
  return eq == AnsiString::npos ? AnsiString() : s.substr(0, eq);
}

// Entries without '=' or with nothing before it have an empty name and are never matched, so
// looking up an empty name gives -1.
int TStrings::IndexOfName(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (rtl::SameText(Names(i), name) && !Names(i).empty()) return i;
  return -1;
}

AnsiString TStrings::Values(const AnsiString& name) const {
  int i = IndexOfName(name);
  // A match has the length of `name`, so the value starts one past it: for "Key=a=b" and "key",
  // position 4 gives "a=b".
  return i < 0 ? AnsiString() : Get(i).substr(name.size() + 1);
}

// An empty value removes the entry, so a name is never stored by this method with nothing after
// '='.
void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(name + "=" + value);
  } else {
    Put(i, name + "=" + value);
  }
}

// The last line gets a break too, which keeps a list of one empty string ("\r\n") distinct from an
// empty list ("").
AnsiString TStrings::Text() const {
  AnsiString t;
  for (int i = 0; i < Count(); ++i) t += Get(i) + "\r\n";
  return t;
}

void TStrings::SetText(const AnsiString& text) {
  BeginUpdate();
  Clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    Add(text.substr(start, i - start));
    // CR LF counts as one break, while a lone CR or LF also ends a line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only unterminated text is left here; a final break adds no empty item. "a\r\n\r\nb" gives "a",
  // "" and "b".
  if (start < text.size()) Add(text.substr(start));
  EndUpdate();
}

// Items a, b c and d"e come out as a,"b c","d""e". Empty items are quoted so that they survive
// reading back.
AnsiString TStrings::CommaText() const {
  AnsiString out;
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Get(i);
    bool quote = s.empty() || s.find_first_of(" ,\"") != AnsiString::npos ||
                 std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (i) out += ',';
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) out += c == '"' ? AnsiString("\"\"") : AnsiString(1, c);
    out += '"';
  }
  return out;
}

// Blanks separate items as commas do, so "a b" gives two items and "a,,b" three, the middle one
// empty. A quoted item without a closing quote runs to the end of the text.
void TStrings::SetCommaText(const AnsiString& text) {
  BeginUpdate();
  Clear();
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    AnsiString item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipBlanks();
      // The loop stops at the end of the text, so the empty item after a trailing comma must be
      // added here: "a," gives "a" and "".
      if (i >= text.size()) Add("");
    }
  }
  EndUpdate();
}

// Calls nest; only the outermost pair reaches SetUpdateState.
void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// Order and case matter; attached objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* s = dynamic_cast<const TStrings*>(source)) {
    BeginUpdate();
    Clear();
    AddStrings(*s);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Strings",
      [this](const TDfmValue& v) {
        // Checked before Clear, so a value of the wrong kind leaves the list as it was.
        if (v.kind != TDfmValue::vaList) throw rtl::EConvertError("Invalid property value");
        BeginUpdate();
        Clear();
        for (const TDfmValue& item : v.Items) {
          if (item.kind != TDfmValue::vaString) {
            // Balances BeginUpdate before leaving; otherwise change events would stay suppressed.
            // Items already added remain.
            EndUpdate();
            throw rtl::EConvertError("Invalid property value");
          }
          Add(item.Text);
        }
        EndUpdate();
      },
      [this] {
        std::vector<TDfmValue> items;
        for (int i = 0; i < Count(); ++i) items.push_back(TDfmValue::String(Get(i)));
        return TDfmValue::List(std::move(items));
      },
      Count() > 0);
}

// ---- TStringList -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TStringList)
TStringList::TStringList() = default;
TStringList::~TStringList() = default;

// `allowEnd` admits Count() itself, a valid place to insert but not to read: with three items, 3
// passes only for Insert.
void TStringList::CheckIndex(int index, bool allowEnd) const {
  if (index < 0 || index > Count() || (!allowEnd && index == Count())) IndexError(index);
}

// The one ordering shared by Sort, Find and IndexOf; binary search works only while they agree.
int TStringList::Compare(const AnsiString& a, const AnsiString& b) const {
  return caseSensitive_ ? a.compare(b) : rtl::CompareText(a, b);
}

AnsiString TStringList::Get(int index) const {
  CheckIndex(index, false);
  return items_[static_cast<std::size_t>(index)].first;
}

void TStringList::Put(int index, const AnsiString& s) {
  // Replacing a string in place could break the order Find depends on.
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index, false);
  Changing();
  items_[static_cast<std::size_t>(index)].first = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, false);
  return items_[static_cast<std::size_t>(index)].second;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, false);
  Changing();
  items_[static_cast<std::size_t>(index)].second = object;
  Changed();
}

// `duplicates_` is consulted only when the list is sorted. An ignored duplicate returns the
// existing index and fires no events.
int TStringList::Add(const AnsiString& s) {
  if (!sorted_) {
    Insert(Count(), s);
    return Count() - 1;
  }
  int index;
  if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  Changing();
  // Inserts directly because Insert refuses sorted lists. Find's index keeps the order; an
  // accepted duplicate goes before its equals.
  items_.insert(items_.begin() + index, {s, nullptr});
  Changed();
  return index;
}

void TStringList::Insert(int index, const AnsiString& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index, true);
  Changing();
  items_.insert(items_.begin() + index, {s, nullptr});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, false);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

int TStringList::IndexOf(const AnsiString& s) const {
  if (!sorted_) {
    for (int i = 0; i < Count(); ++i)
      if (Compare(items_[static_cast<std::size_t>(i)].first, s) == 0) return i;
    return -1;
  }
  int index;
  return Find(s, index) ? index : -1;
}

// Binary search that needs items in Compare order. On a miss, `index` is where the string belongs:
// "d" in a, c, e gives 2.
bool TStringList::Find(const AnsiString& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(items_[static_cast<std::size_t>(mid)].first, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough, and lo = mid ends the loop as hi is
        // already below it. With them the search goes on left to the first equal item.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  Changing();
  // Stable, so equal strings keep their relative order; each object moves with its string.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorts before the flag is set, so the flag never covers unordered items. Switching it off
  // leaves the order as it is.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && onChanging_) onChanging_(this);
}

// Silent inside an update batch. EndUpdate lowers the count to zero before SetUpdateState calls
// this, so the batch ends with one event.
void TStringList::Changed() {
  if (UpdateCount() == 0 && onChange_) onChange_(this);
}

}  // namespace classes
