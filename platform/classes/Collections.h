// Collections: TCollection owns a list of TCollectionItem objects of one item class (web
// actions, table columns…). Form files write a collection property as < item … end >, each
// item with its own published properties.
#pragma once

#include <vector>

#include "classes/Classes.h"

namespace classes {

class TCollection;

class TCollectionItem : public TPersistent {
  KW_CLASS(TCollectionItem, TPersistent)
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;  // leaves its collection

  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* collection);
  int Index() const;
  void SetIndex(int index);
  int ID() const { return id_; }
  virtual AnsiString DisplayName() const;
  TPersistent* GetOwner() const override;
  AnsiString GetNamePath() const override;

 protected:
  // Tells the collection that this item (or, with allItems, the whole list) changed.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  KW_CLASS(TCollection, TPersistent)
  // `owner` is the persistent object whose property this collection is (for name paths).
  explicit TCollection(const TClassInfo& itemClass, TPersistent* owner = nullptr);
  ~TCollection() override;

  const TClassInfo& ItemClass() const { return *itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (<i>)".
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  void BeginUpdate();
  void EndUpdate();
  void Assign(const TPersistent* source) override;
  TPersistent* GetOwner() const override { return owner_; }
  AnsiString GetNamePath() const override;

 protected:
  // Called after a change: for one item, or for all (null) once updates end.
  virtual void Update(TCollectionItem* item);

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  void Changed(TCollectionItem* item);
  const TClassInfo* itemClass_;
  TPersistent* owner_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0, updateCount_ = 0;
};

}  // namespace classes
