// TCollection and TCollectionItem.
#include "classes/Collections.h"

#include <algorithm>

namespace classes {

using rtl::Format;

// Keeps a collection and its items linked in both directions. Joining, leaving and moving between
// collections go through SetCollection, which has RemoveItem and InsertItem update the list and
// the item's back pointer together. Changes to the list end in the virtual Update, held back while
// updateCount_ is above zero.
KW_IMPLEMENT_CLASS(TCollectionItem)

TCollectionItem::TCollectionItem(TCollection* collection) {
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
  // Leaving the list here is what lets Delete and Clear simply delete an item.
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  // RemoveItem must come first: it nulls collection_, which InsertItem then sets to the new
  // collection.
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& v = collection_->items_;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TCollectionItem::SetIndex(int index) {
  int current = Index();
  if (current < 0 || index == current) return;
  auto& v = collection_->items_;
  // Clamped to the last position the list has once the item is taken out: with three items, 9
  // becomes 2 and -4 becomes 0.
  index = std::clamp(index, 0, static_cast<int>(v.size()) - 1);
  v.erase(v.begin() + current);
  v.insert(v.begin() + index, this);
  Changed(true);
}

AnsiString TCollectionItem::DisplayName() const {
  return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const {
  return collection_;
}

AnsiString TCollectionItem::GetNamePath() const {
  if (!collection_) return ClassName();
  return Format("%s[%d]", collection_->GetNamePath(), Index());
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

KW_IMPLEMENT_CLASS(TCollection)

TCollection::TCollection(const TClassInfo& itemClass, TPersistent* owner) : itemClass_(&itemClass), owner_(owner) {}

TCollection::~TCollection() {
  // Clear then moves the count from 1 to 2 and back to 1, so EndUpdate never reaches zero.
  updateCount_ = 1;  // no change notifications while tearing down
  Clear();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  if (!itemClass_->CreateItem)
    throw rtl::EInvalidOperation(Format("Cannot create an item of class %s", AnsiString(itemClass_->ClassName)));
  return static_cast<TCollectionItem*>(itemClass_->CreateItem(this));
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  delete Items(index);
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // Each deleted item removes itself from items_, which ends the loop; the bracket merges their
  // notifications into one.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* i : items_)
    if (i->id_ == id) return i;
  return nullptr;
}

void TCollection::BeginUpdate() {
  ++updateCount_;
}

void TCollection::EndUpdate() {
  // Only the outermost EndUpdate notifies; one without a matching BeginUpdate does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed(nullptr);
}

void TCollection::Assign(const TPersistent* source) {
  if (auto* c = dynamic_cast<const TCollection*>(source)) {
    BeginUpdate();
    Clear();
    for (TCollectionItem* item : c->items_) Add()->Assign(item);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

AnsiString TCollection::GetNamePath() const {
  if (!owner_) return ClassName();
  // The owner's path and the property that holds us.
  AnsiString path = owner_->GetNamePath();
  // The property is found by identity: the one whose getter returns this very collection.
  for (const TPropInfo* p : owner_->ClassType().Properties())
    if (p->GetObj && p->GetObj(owner_) == this) return path + "." + p->Name;
  return path;
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // Ids are not reused, even after Clear: with 0, 1 and 2 given out, deleting 1 makes the next
  // item 3. An item that changes collection gets a new id.
  item->id_ = nextId_++;
  Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  item->collection_ = nullptr;
  // Null reports the whole list, since later items have shifted down.
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ == 0) Update(item);
}

}  // namespace classes
