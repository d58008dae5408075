#include "framework/components/Component.h"

#include <algorithm>

#include "framework/components/Filer.h"
#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

bool gCreatingLoading = false;  // the next component constructed starts csLoading

std::vector<TFindGlobalComponent>& GlobalFinders() {
  static std::vector<TFindGlobalComponent> finders;
  return finders;
}

void Erase(std::vector<TComponent*>& list, TComponent* c) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (gCreatingLoading) {
    gCreatingLoading = false;
    FComponentState |= csLoading;
  }
  if (owner == nullptr) return;
  try {
    owner->InsertComponent(this);
  } catch (...) {
    // A Notification(opInsert) that raised: no destructor runs for a constructor that fails,
    // so nothing may keep a pointer to this component.
    if (FOwner != nullptr) Erase(FOwner->FComponents, this);
    FOwner = nullptr;
    for (TComponent* other : FFreeNotifies) other->RemoveNotification(this);
    FFreeNotifies.clear();
    throw;
  }
}

TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::Publish(TPublished<TComponent>& p) {
  p.Property(u"Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  p.Property(u"Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent* TComponent::CreateLoading(const TClassInfo& classInfo, TComponent* owner) {
  gCreatingLoading = true;
  try {
    TComponent* c = classInfo.CreateComponent(owner);
    gCreatingLoading = false;
    c->FComponentState |= csLoading;
    return c;
  } catch (...) {
    gCreatingLoading = false;
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Names

void TComponent::SetName(const WideString& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError(u"Component name \"" + name + u"\" is not a valid identifier");
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, name);
  else
    ValidateRename(nullptr, FName, name);
  ChangeName(name);
}

void TComponent::ValidateRename(TComponent* component, const WideString& currentName,
                                const WideString& newName) {
  if (component != nullptr && !SameIdent(currentName, newName) && component->FOwner == this) {
    TComponent* other = FindComponent(newName);
    if (other != nullptr && other != component)
      throw EComponentError(u"A component named " + newName + u" already exists");
  }
}

TComponent* TComponent::FindComponent(const WideString& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameIdent(c->FName, name)) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The owned list

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (FOwner == nullptr) return -1;
  auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index) {
  if (FOwner == nullptr) return;
  auto& list = FOwner->FComponents;
  const int count = static_cast<int>(list.size());
  index = std::clamp(index, 0, count - 1);
  Erase(list, this);
  list.insert(list.begin() + index, this);
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr) return;
  if (component->FOwner == this) return;
  if (FindComponent(component->FName) != nullptr)
    throw EComponentError(u"A component named " + component->FName + u" already exists");
  if (component->FOwner != nullptr) component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  if (InState(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->FOwner != this) return;
  Notification(component, opRemove);
  Erase(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    if (c->InState(csFreeNotification)) {
      RemoveComponent(c);  // the siblings hear of it
    } else {
      FComponents.pop_back();
      c->FOwner = nullptr;
    }
    Free(c);
  }
}

// ---------------------------------------------------------------------------------------------
// State

void TComponent::SetState(TComponentStateFlag flag, bool on) {
  if (on)
    FComponentState |= flag;
  else
    FComponentState &= ~static_cast<uint32_t>(flag);
}

void TComponent::SetDesigning(bool on) {
  SetState(csDesigning, on);
  for (TComponent* c : FComponents) c->SetDesigning(on);
}

void TComponent::Destroying() {
  if (InState(csDestroying)) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Loaded() { SetState(csLoading, false); }

// ---------------------------------------------------------------------------------------------
// Free notification

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (FOwner == nullptr || component->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(component);
      component->FreeNotification(this);
    }
  }
  FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) { Erase(FFreeNotifies, component); }

void TComponent::RemoveFreeNotifications() {
  // Each link is dropped on both sides before the partner hears of the removal, so a partner
  // whose Notification does not call the inherited one can't make this loop forever.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
  int i = ComponentCount() - 1;
  while (i >= 0) {
    FComponents[static_cast<size_t>(i)]->Notification(component, operation);
    --i;
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Streaming hooks

void TComponent::ReadState(TReader& reader) { reader.ReadData(this); }

void TComponent::WriteState(TWriter& writer) { writer.WriteData(this); }

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {}

// ---------------------------------------------------------------------------------------------
// Global finders

void RegisterFindGlobalComponentProc(TFindGlobalComponent proc) {
  auto& f = GlobalFinders();
  if (std::find(f.begin(), f.end(), proc) == f.end()) f.push_back(proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent proc) {
  auto& f = GlobalFinders();
  f.erase(std::remove(f.begin(), f.end(), proc), f.end());
}

TComponent* FindGlobalComponent(const WideString& name) {
  for (TFindGlobalComponent proc : GlobalFinders())
    if (TComponent* c = proc(name)) return c;
  return nullptr;
}

}  // namespace vlmx
