// TObject, TPersistent, TComponent, TDataModule and the class registry.
#include "classes/Classes.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "classes/Streaming.h"
#include "rtl/Packages.h"

namespace classes {

using rtl::Format;

// TObject has no parent, so its class information is written out by hand.
const TClassInfo& TObject::ClassInfo() {
  // Built on the first call, so code that runs during static initialization can already ask for
  // it.
  static const TClassInfo info("TObject", nullptr, nullptr, nullptr, nullptr, nullptr);
  return info;
}
TObject::~TObject() = default;

// ---- TPersistent -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPersistent)
TPersistent::~TPersistent() {
  delete extras_;
}

TStreamedExtras& TPersistent::EnsureStreamedExtras() {
  if (!extras_) extras_ = new TStreamedExtras();
  return *extras_;
}

void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    // The base Assign knows no source types, so it hands the copy to the source's AssignTo. A
    // class that overrides Assign passes the sources it doesn't recognise here; if the source
    // doesn't know the target either, the base AssignTo raises.
    source->AssignTo(this);
    return;
  }
  throw rtl::EConvertError(Format("Cannot assign a nil to a %s", AnsiString(ClassName())));
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw rtl::EConvertError(
      Format("Cannot assign a %s to a %s", AnsiString(ClassName()), AnsiString(dest->ClassName())));
}

void TPersistent::DefineProperties(TFiler&) {}

AnsiString TPersistent::GetNamePath() const {
  return ClassName();
}

// ---- TComponent ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TComponent)

void TComponent::Publish(Published<TComponent>& p) {
  // A form file carries the name in the object's header, so it is not stored a second time as a
  // property.
  p.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  p.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

struct TComponent::DeferredInserts {
  std::vector<TComponent*> earlier;  // owned when the deferral began, and still owned
  // Starts at 1 because the BeginDeferredInserts call that creates the struct is itself the first
  // read.
  int depth = 1;                     // reads into this root that have not ended
};

TComponent::TComponent(TComponent* owner) {
  // The object is still only a TComponent during this call: virtual calls on it reach TComponent's
  // versions and no derived field exists yet. Its name is empty, so the owner's name check passes.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Must come first: with csDestroying set, UnindexName returns at once, so freeing the children
  // below does no work on the index that is cleared here in one go.
  SetDestroying();
  deferred_.reset();
  nameIndex_.clear();
  // Whoever asked to be told hears it now; they drop their references to us.
  while (!freeNotifies_.empty()) {
    // Both ends of the link are cut before the peer is told. The loop takes the last entry afresh
    // on each pass because a Notification handler may itself change the list.
    TComponent* peer = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = peer->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    peer->Notification(this, opRemove);
  }
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // Clears the child's owner_, so its destructor doesn't call RemoveComponent back on this
    // half-destroyed owner.
    Remove(child);
    delete child;
  }
  // The owner broadcasts opRemove from here, when the derived parts of this object are already
  // gone; receivers can compare the pointer but not use it as its former class.
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& v = owner_->components_;
  // The search can't miss, since Insert and Remove keep owner_ and the owner's list in step.
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  // Unnamed components are not indexed, and there may be many of them.
  if (name.empty()) return nullptr;
  auto it = nameIndex_.find(std::string_view(name));
  return it == nameIndex_.end() ? nullptr : it->second;
}

void TComponent::IndexName(TComponent* c) {
  if (c->name_.empty()) return;
  auto [it, added] = nameIndex_.try_emplace(c->name_, c);
  // An existing entry for another component means a duplicate name. A newly appended component
  // comes last, so the holder keeps the entry; a renamed one may stand earlier and take it over.
  if (!added && it->second != c) {
    duplicateNames_ = true;
    // The index holds the first of the name in list order.
    for (TComponent* x : components_)
      if (x == it->second)
        break;
      else if (x == c) {
        // Only the component changes; the key keeps the former holder's spelling, which doesn't
        // matter to a caseless index.
        it->second = c;
        break;
      }
  }
}

void TComponent::UnindexName(TComponent* c) {
  if (c->name_.empty() || state_.Contains(csDestroying)) return;
  auto it = nameIndex_.find(std::string_view(c->name_));
  // A later duplicate doesn't own the entry, so its leaving changes nothing.
  if (it == nameIndex_.end() || it->second != c) return;
  nameIndex_.erase(it);
  // With duplicates about, the next component of that name in list order inherits the entry. The
  // flag stays set once raised, so unique names are spared this scan only until the first
  // duplicate.
  if (duplicateNames_)
    for (TComponent* x : components_)
      if (x != c && rtl::SameText(x->name_, c->name_)) {
        nameIndex_.emplace(x->name_, x);
        break;
      }
}

void TComponent::Insert(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
  IndexName(c);
}

void TComponent::Remove(TComponent* c) {
  UnindexName(c);
  // Components mostly leave from the end (an owner frees its components last first).
  auto it = std::find(components_.rbegin(), components_.rend(), c);
  // A reverse iterator's base() is one past its element, hence the step: in a list of three, the
  // last element has base() 3, and next(it).base() gives its index 2.
  if (it != components_.rend()) components_.erase(std::next(it).base());
  c->owner_ = nullptr;
  // A component that leaves in the middle of a read must also leave this list, or
  // EndDeferredInserts would notify a dangling pointer.
  if (deferred_) {
    auto& e = deferred_->earlier;
    e.erase(std::remove(e.begin(), e.end(), c), e.end());
  }
}

void TComponent::InsertComponent(TComponent* component) {
  // A name taken here leaves the component where it was.
  ValidateRename(component, "", component->name_);
  // Reinserting a component into its present owner passes the check above, then moves it to the
  // end of the list.
  if (component->owner_) component->owner_->RemoveComponent(component);
  Insert(component);
  // Design mode is only switched on here; an owner not in design mode leaves the component's flag
  // as it is.
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // Told before the removal, while the component is still in the list with its owner set, so it
  // hears of its own departure too.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::ValidateRename(TComponent* component, const AnsiString&, const AnsiString& newName) {
  if (newName.empty()) return;
  TComponent* c = FindComponent(newName);
  // Finding the component itself is allowed, so a change of case alone, "button1" to "Button1",
  // goes through.
  if (c && c != component) throw EComponentError(Format("A component named %s already exists", newName));
}

void TComponent::SetName(const AnsiString& name) {
  if (name == name_) return;
  if (!name.empty() && !rtl::IsValidIdent(name))
    throw EComponentError(Format("'%s' is not a valid component name", name));
  if (owner_) {
    // May raise, so it comes before any change. The index is keyed by name_: the old entry has to
    // go while name_ still holds the old name, and the new one is added after it changes.
    owner_->ValidateRename(this, name_, name);
    owner_->UnindexName(this);
    name_ = name;
    owner_->IndexName(this);
  } else {
    name_ = name;
  }
}

// The link is recorded on both sides, so whichever component goes first tells the other, and
// checking one list for duplicates is enough.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->freeNotifies_.push_back(this);
  }
  state_.Include(csFreeNotification);
}

// Cuts the link in both directions. `component` must not be null.
void TComponent::RemoveFreeNotification(TComponent* component) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
  auto& theirs = component->freeNotifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

// Overrides should call this base version: it cuts the link to a component being removed and
// passes the news down to owned components. During a deferred read only insertions directly into
// this root are held back; removals still go out at once.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  if (deferred_ && operation == opInsert && component && component->owner_ == this) return;
  // Every owned component hears of insertions and removals in its owner.
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->Notification(component, operation);
}

void TComponent::BeginDeferredInserts() {
  if (deferred_) {
    ++deferred_->depth;  // a read inside a read: the outer one tells
    return;
  }
  deferred_ = std::make_unique<DeferredInserts>();
  deferred_->earlier = components_;
}

void TComponent::EndDeferredInserts() {
  if (!deferred_ || --deferred_->depth > 0) return;
  // Taken out of the member first, so that deferral is over by the time the listeners run.
  std::unique_ptr<DeferredInserts> d = std::move(deferred_);
  if (d->earlier.empty()) return;
  std::unordered_set<TComponent*> earlier(d->earlier.begin(), d->earlier.end());
  std::vector<TComponent*> inserted;
  for (TComponent* c : components_)
    if (!earlier.count(c)) inserted.push_back(c);
  // Costs listeners times components read: 3 earlier and 100 read make 300 calls, where
  // broadcasting each insertion would make 5350, as those read would hear it too. A component read
  // and removed again is no longer in the list and isn't reported.
  for (TComponent* listener : d->earlier)
    for (TComponent* c : inserted) listener->Notification(c, opInsert);
}

void TComponent::Loaded() {
  state_.Exclude(csLoading);
}

void TComponent::SetDesigning(bool designing, bool setChildren) {
  if (designing)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(designing);
}

// Ending the read clears csReading alone; csLoading stays until Loaded, so overrides of Loaded
// must call the base.
void TComponent::SetLoading(bool loading) {
  if (loading)
    state_.Include(csLoading).Include(csReading);
  else
    state_.Exclude(csReading);
}

void TComponent::SetDestroying() {
  state_.Include(csDestroying);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const {
  // Only the root lists its components, and those with a parent are left out because the parent
  // writes them.
  if (root != this) return;
  for (TComponent* c : components_)
    if (!c->HasParent()) proc(c);
}

void TComponent::SetParentComponent(TComponent*) {}

AnsiString TComponent::StreamedClassName() const {
  return designClassName_.empty() ? AnsiString(ClassName()) : designClassName_;
}

void TComponent::DefineProperties(TFiler& filer) {
  // Each coordinate is written only when it isn't zero: a position of 0, 5 stores just Top.
  filer.DefineProperty(
      "Left", [this](const TDfmValue& v) { designLeft_ = v.AsInt32(); },
      [this] { return TDfmValue::Integer(designLeft_); }, designLeft_ != 0);
  filer.DefineProperty(
      "Top", [this](const TDfmValue& v) { designTop_ = v.AsInt32(); },
      [this] { return TDfmValue::Integer(designTop_); }, designTop_ != 0);
}

// ---- TDataModule -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDataModule)

void TDataModule::Publish(Published<TDataModule>& p) {
  p.Property("OldCreateOrder", &TDataModule::OldCreateOrder, &TDataModule::SetOldCreateOrder);
  p.Property("OnCreate", &TDataModule::OnCreate, &TDataModule::SetOnCreate);
  p.Property("OnDestroy", &TDataModule::OnDestroy, &TDataModule::SetOnDestroy);
}

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

TDataModule::~TDataModule() {
  // Runs before ~TComponent, so the handler still finds the module's owned components alive.
  if (onDestroy_) {
    try {
      onDestroy_(this);
    } catch (...) {
      // A destructor cannot report; the module goes away regardless.
    }
  }
}

void TDataModule::DoCreate() {
  if (onCreate_) onCreate_(this);
}

// Doesn't call the inherited method, which would define Left and Top a second time on other
// fields.
void TDataModule::DefineProperties(TFiler& filer) {
  // The module's place and size in the designer, always written.
  auto define = [&filer](const char* name, int32_t& field) {
    filer.DefineProperty(
        name, [&field](const TDfmValue& v) { field = v.AsInt32(); }, [&field] { return TDfmValue::Integer(field); },
        true);
  };
  define("Left", left_);
  define("Top", top_);
  define("Height", height_);
  define("Width", width_);
  // Newer designers store the module's resolution too; it is kept when given.
  filer.DefineProperty(
      "PixelsPerInch", [this](const TDfmValue& v) { pixelsPerInch_ = v.AsInt32(); },
      [this] { return TDfmValue::Integer(pixelsPerInch_); }, pixelsPerInch_ != 0);
}

// ---- TUnknownComponent -----------------------------------------------------------------

KW_IMPLEMENT_CLASS(TUnknownComponent)

TUnknownComponent::TUnknownComponent(TComponent* owner) : TComponent(owner) {}

TUnknownComponent::~TUnknownComponent() {
  // Takes this object out of the parent's StandInChildren, which would otherwise keep a dangling
  // pointer.
  SetParentComponent(nullptr);
}

void TUnknownComponent::SetParentComponent(TComponent* parent) {
  // Inside the root it stands among the root's components, as any non-visual one.
  if (parent && parent == Owner()) parent = nullptr;
  if (parent == parent_) return;
  if (parent_) {
    if (TStreamedExtras* e = parent_->StreamedExtras()) std::erase(e->StandInChildren, this);
    RemoveFreeNotification(parent_);
  }
  parent_ = parent;
  if (parent_) {
    parent_->EnsureStreamedExtras().StandInChildren.push_back(this);
    // Brings the opRemove that clears parent_ if the parent is destroyed first.
    FreeNotification(parent_);
  }
}

void TUnknownComponent::Notification(TComponent* component, TOperation operation) {
  // The parent may be inside its destructor, so its extras are left alone.
  if (operation == opRemove && component == parent_) parent_ = nullptr;
  TComponent::Notification(component, operation);
}

// ---- class registry --------------------------------------------------------------------

namespace {
std::mutex gRegistryLock;
// A local static, so the map exists as soon as the first class registers, even during static
// initialization. Callers hold gRegistryLock.
std::map<AnsiString, const TClassInfo*>& Registry() {
  static std::map<AnsiString, const TClassInfo*> m;
  return m;
}

// Class information lives in the module that defines it, so entries whose address lies in a module
// being unloaded are dropped before they dangle.
void ForgetModuleClasses(rtl::HMODULE module) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& m = Registry();
  for (auto it = m.begin(); it != m.end();)
    it = rtl::ModuleOfAddress(it->second) == module ? m.erase(it) : std::next(it);
}
}  // namespace

void RegisterClass(const TClassInfo& cls) {
  // Called before the lock is taken, because the notifier locks the same non-recursive mutex.
  rtl::AddModuleUnloadNotifier(&ForgetModuleClasses);
  std::lock_guard<std::mutex> lock(gRegistryLock);
  // Keys are upper case, so "TFoo" and "tfoo" collide. The same address again is a repeated
  // registration and passes.
  auto [it, inserted] = Registry().emplace(rtl::UpperCase(cls.ClassName), &cls);
  if (!inserted && it->second != &cls)
    throw EFilerError(Format("A class named %s already exists", AnsiString(cls.ClassName)));
}

void RegisterClasses(std::initializer_list<const TClassInfo*> classes) {
  // If one class raises, those before it stay registered.
  for (const TClassInfo* c : classes) RegisterClass(*c);
}

void UnRegisterClass(const TClassInfo& cls) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto it = Registry().find(rtl::UpperCase(cls.ClassName));
  // A different class registered under the same name is left in place.
  if (it != Registry().end() && it->second == &cls) Registry().erase(it);
}

const TClassInfo* GetClass(const AnsiString& name) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto it = Registry().find(rtl::UpperCase(name));
  return it == Registry().end() ? nullptr : it->second;
}

const TClassInfo& FindClass(const AnsiString& name) {
  if (const TClassInfo* c = GetClass(name)) return *c;
  throw EClassNotFound(Format("Class %s not found", name));
}

}  // namespace classes
