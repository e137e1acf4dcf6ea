// The component model: TObject with class information, TPersistent (Assign, defined
// properties for streaming), TComponent (owner and owned components, Name, Tag, state,
// notifications, Loaded), TDataModule, and the class registry that maps class names to
// classes for streaming.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "classes/TypInfo.h"

namespace classes {

KW_DECLARE_EXCEPTION(EComponentError, rtl::Exception);
KW_DECLARE_EXCEPTION(EFilerError, rtl::Exception);
KW_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
KW_DECLARE_EXCEPTION(EListError, rtl::Exception);
KW_DECLARE_EXCEPTION(EStringListError, rtl::Exception);

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
  static const TClassInfo& ClassInfo();
  virtual const TClassInfo& ClassType() const { return ClassInfo(); }
  const char* ClassName() const { return ClassType().ClassName; }
  bool InheritsFrom(const TClassInfo& c) const { return ClassType().InheritsFrom(c); }
};

class TDfmValue;
struct TStreamedExtras;

// What a persistent object offers the streaming system besides its published properties:
// extra named values (a string list's lines, a component's design position, binary data).
class TFiler {
 public:
  virtual ~TFiler() = default;
  // `read` receives the value from a form file; `write` produces it; `hasData` says whether
  // the writer writes it at all.
  virtual void DefineProperty(const AnsiString& name, std::function<void(const TDfmValue&)> read,
                              std::function<TDfmValue()> write, bool hasData) = 0;
};

class TPersistent : public TObject {
  KW_CLASS(TPersistent, TObject)
  ~TPersistent() override;
  // Copies `source` into this object; raises EConvertError "Cannot assign a <source class>
  // to a <class>" when neither side knows how.
  virtual void Assign(const TPersistent* source);
  virtual void DefineProperties(TFiler& filer);
  // The object this one belongs to, for name paths ("Form1.Odometro1.Font").
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual AnsiString GetNamePath() const;
  // What a form file said of this object that its published properties do not hold (see
  // Streaming.h); null for an object read from nothing of the kind.
  TStreamedExtras* StreamedExtras() const { return extras_; }
  TStreamedExtras& EnsureStreamedExtras();

 protected:
  virtual void AssignTo(TPersistent* dest) const;

 private:
  TStreamedExtras* extras_ = nullptr;  // owned
};

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
KW_ENUM_TYPE(TComponentStateFlag, "csLoading", "csReading", "csWriting", "csDestroying", "csDesigning", "csAncestor",
             "csUpdating", "csFixups", "csFreeNotification", "csInline", "csDesignInstance")
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  KW_CLASS(TComponent, TPersistent)
  explicit TComponent(TComponent* owner);
  // Notifies the components that asked for it, frees the owned components (last first) and
  // leaves the owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // An owned component by name (case-insensitive), or null.
  TComponent* FindComponent(const AnsiString& name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  const AnsiString& Name() const { return name_; }
  // Raises EComponentError for a name that is not an identifier or is taken in the owner.
  virtual void SetName(const AnsiString& name);
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  TComponentState ComponentState() const { return state_; }

  // While a form file is read into this root, the insertion of each component read is not
  // broadcast to the other owned components one by one (which would make reading quadratic):
  // the components owned before the read hear of every component read, once, when
  // EndDeferredInserts ends the read. The components read learn of each other through the
  // references the form file sets. The owner's own Notification still hears each insertion.
  void BeginDeferredInserts();
  void EndDeferredInserts();

  // Asks `component` to tell this one (Notification opRemove) when it goes away.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  virtual void Notification(TComponent* component, TOperation operation);
  // Called once a form file has been read and its references fixed up.
  virtual void Loaded();
  void SetDesigning(bool designing, bool setChildren = true);
  void SetLoading(bool loading);  // csLoading and csReading, for the form reader
  void SetDestroying();

  // The components a form file writes inside this one. The root's default: the components it
  // owns that have no parent component; windowed controls give their child controls.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const;
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* parent);

  // Position of a non-visual component on its form in the designer (form files: Left, Top).
  int32_t DesignLeft() const { return designLeft_; }
  int32_t DesignTop() const { return designTop_; }
  void SetDesignPosition(int32_t left, int32_t top) {
    designLeft_ = left;
    designTop_ = top;
  }

  // A designer edits forms whose own class is not compiled in: it builds the form on a stand-in
  // class and keeps the declared class name, and binds handlers by name without code.
  const AnsiString& DesignClassName() const { return designClassName_; }
  void SetDesignClassName(const AnsiString& name) { designClassName_ = name; }
  // The class name a form file shows for this component.
  AnsiString StreamedClassName() const;

  TPersistent* GetOwner() const override { return owner_; }
  AnsiString GetNamePath() const override { return name_; }
  void DefineProperties(TFiler& filer) override;

  static void Publish(Published<TComponent>& p);

 protected:
  virtual void ValidateRename(TComponent* component, const AnsiString& oldName, const AnsiString& newName);

 private:
  void Insert(TComponent* c);
  void Remove(TComponent* c);
  void IndexName(TComponent* c);
  void UnindexName(TComponent* c);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  // Owned components by name, without case: the first of each name in list order. Names are unique
  // unless a descendant's ValidateRename lets a second one in, which duplicateNames_ records.
  std::unordered_map<AnsiString, TComponent*, detail::CaselessHash, detail::CaselessEqual> nameIndex_;
  bool duplicateNames_ = false;
  struct DeferredInserts;
  std::unique_ptr<DeferredInserts> deferred_;
  std::vector<TComponent*> freeNotifies_;
  AnsiString name_;
  int32_t tag_ = 0;
  TComponentState state_;
  int32_t designLeft_ = 0, designTop_ = 0;
  AnsiString designClassName_;
};

// A non-visual container form: the root of data modules and web modules.
class TDataModule : public TComponent {
  KW_CLASS(TDataModule, TComponent)
  explicit TDataModule(TComponent* owner);
  ~TDataModule() override;

  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool v) { oldCreateOrder_ = v; }
  const TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(TNotifyEvent e) { onCreate_ = std::move(e); }
  const TNotifyEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(TNotifyEvent e) { onDestroy_ = std::move(e); }
  void DefineProperties(TFiler& filer) override;
  // Runs OnCreate; module classes call it once their stored module has been read.
  void DoCreate();

  static void Publish(Published<TDataModule>& p);

 private:
  bool oldCreateOrder_ = false;
  TNotifyEvent onCreate_, onDestroy_;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int32_t pixelsPerInch_ = 0;  // as a form file gave it (0: none given)
};

// The stand-in for a non-visual component whose class no loaded package registers: it keeps
// its name, its class name and every property as the form file wrote them (in its streamed
// extras), and the place the file gives it inside another component.
class TUnknownComponent : public TComponent {
  KW_CLASS(TUnknownComponent, TComponent)
  explicit TUnknownComponent(TComponent* owner);
  ~TUnknownComponent() override;
  bool HasParent() const override { return parent_ != nullptr; }
  TComponent* GetParentComponent() const override { return parent_; }
  void SetParentComponent(TComponent* parent) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TComponent* parent_ = nullptr;
};

// ---- class registry --------------------------------------------------------------------

// Registers a class for streaming. Registering the same class again is harmless; another class
// of the same name raises EFilerError "A class named <name> already exists".
void RegisterClass(const TClassInfo& cls);
void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
void UnRegisterClass(const TClassInfo& cls);
// The registered class of that name (case-insensitive), or null.
const TClassInfo* GetClass(const AnsiString& name);
// As GetClass, raising EClassNotFound "Class <name> not found".
const TClassInfo& FindClass(const AnsiString& name);

}  // namespace classes
