// String lists: TStrings, the abstract list of strings with attached objects that controls and
// producers expose (Lines, Items, HTMLDoc), and TStringList, the stored implementation. A
// string list streams as one defined property, Strings = ( 'line' … ).
#pragma once

#include <utility>
#include <vector>

#include "classes/Classes.h"

namespace classes {

class TStrings : public TPersistent {
  KW_CLASS(TStrings, TPersistent)
  ~TStrings() override;

  virtual int Count() const = 0;
  // Raise EStringListError "List index out of bounds (<i>)" for an index outside 0..Count-1.
  virtual AnsiString Get(int index) const = 0;
  virtual void Put(int index, const AnsiString& s);
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* object);
  virtual void Insert(int index, const AnsiString& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  AnsiString Strings(int index) const { return Get(index); }
  AnsiString operator[](int index) const { return Get(index); }
  virtual int Add(const AnsiString& s);
  int AddObject(const AnsiString& s, TObject* object);
  void AddStrings(const TStrings& other);
  virtual int IndexOf(const AnsiString& s) const;
  // Lines of the form NAME=VALUE.
  AnsiString Names(int index) const;
  AnsiString Values(const AnsiString& name) const;
  void SetValues(const AnsiString& name, const AnsiString& value);
  int IndexOfName(const AnsiString& name) const;

  // Every line followed by CR LF.
  AnsiString Text() const;
  // Splits on CR LF, LF or CR.
  void SetText(const AnsiString& text);
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);

  void BeginUpdate();
  void EndUpdate();
  bool Equals(const TStrings& other) const;
  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;

 protected:
  virtual void SetUpdateState(bool updating);
  int UpdateCount() const { return updateCount_; }

 private:
  int updateCount_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  KW_CLASS(TStringList, TStrings)
  TStringList();
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int Add(const AnsiString& s) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const AnsiString& s) const override;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v) { caseSensitive_ = v; }
  // In a sorted list: true and the index when found, else false and the insertion point.
  bool Find(const AnsiString& s, int& index) const;
  void Sort();

  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }
  const TNotifyEvent& OnChanging() const { return onChanging_; }
  void SetOnChanging(TNotifyEvent e) { onChanging_ = std::move(e); }

 protected:
  void SetUpdateState(bool updating) override;
  void Changing();
  void Changed();

 private:
  void CheckIndex(int index, bool allowEnd) const;
  int Compare(const AnsiString& a, const AnsiString& b) const;
  std::vector<std::pair<AnsiString, TObject*>> items_;
  bool sorted_ = false, caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
  TNotifyEvent onChange_, onChanging_;
};

}  // namespace classes
