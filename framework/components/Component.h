// TComponent: the component framework's base class (TPersistent is in framework/rtti/Object.h).
//
// A component has an owner (or none) and a name. The owner owns it: components are created with
// `new TSomething(owner)` and freed by their owner, which first marks every owned component as
// being destroyed (csDestroying) and then frees them last-created first. A component that keeps
// a plain reference to another asks for FreeNotification and receives
// Notification(other, opRemove) before the other is freed; it must then drop the reference.
// Components with the same owner need no list for that: when one that asked for (or was asked
// for) free notification leaves its owner, the owner's Notification passes the removal on to all
// its components. Single-threaded.
//
// Destroy a component through Free() (framework/rtti/Object.h) or its owner: Free() marks it and
// everything it owns as csDestroying before any destructor runs. The owned components are freed
// by ~TComponent, that is after the destructors of derived classes; a class whose owned
// components touch its members while they go (events they hooked, lists they are in) calls
// DestroyComponents() first in its own destructor.
//
// Names are identifiers (ASCII letters, digits, '_'; not starting with a digit) compared with
// case ignored. Published: Name (not stored: the stream carries it in the component header) and
// Tag (default 0).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/rtti/ClassInfo.h"
#include "framework/rtti/Object.h"
#include "platform/base/Types.h"

namespace vlmx {

class TReader;
class TWriter;

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,  // design data are being read into the component's owner form
  csReading = 1u << 1,  // the component's own properties are being read
  csWriting = 1u << 2,
  csDestroying = 1u << 3,  // its owner (or itself) is being destroyed
  csDesigning = 1u << 4,   // edited in a form designer (never at run time in these programs)
  csAncestor = 1u << 5,
  csUpdating = 1u << 6,
  csFixups = 1u << 7,            // references of its properties wait to be resolved
  csFreeNotification = 1u << 8,  // it asked for, or was asked for, free notification
  csInline = 1u << 9,            // read as an inline (frame) component
};

enum class TOperation { opInsert, opRemove };
using enum TOperation;

class TComponent : public TPersistent {
  VLMX_CLASS(TComponent, TPersistent)

 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  static void Publish(TPublished<TComponent>& p);

  TComponent* Owner() const { return FOwner; }
  const WideString& Name() const { return FName; }
  // Raises EComponentError "Component name \"%s\" is not a valid identifier" or "A component
  // named %s already exists" (a sibling of the same name, case ignored); the empty name is
  // always allowed, and renaming to the same name in other letter case is too.
  virtual void SetName(const WideString& name);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t tag) { FTag = tag; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;                  // EListError outside the list
  int ComponentIndex() const;                               // -1 without owner
  void SetComponentIndex(int index);                        // moves it within its owner's list
  TComponent* FindComponent(const WideString& name) const;  // case ignored; none when absent

  uint32_t ComponentState() const { return FComponentState; }
  bool InState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
  void SetState(TComponentStateFlag flag, bool on);
  void SetDesigning(bool on);  // this component and all it owns

  void FreeNotification(TComponent* component);  // component will hear of this one's removal
  void RemoveFreeNotification(TComponent* component);
  // Marks this component and all it owns as csDestroying (recursively).
  void Destroying();
  void BeforeDestruction() override { Destroying(); }
  // Takes component over (from its previous owner, if any): validates its name among this
  // one's components, appends it and sends Notification(component, opInsert).
  void InsertComponent(TComponent* component);
  // Sends Notification(component, opRemove), then takes it out of the list (it has no owner).
  void RemoveComponent(TComponent* component);
  void DestroyComponents();  // frees owned components, last-created first

  // The default drops a free-notification link with a removed component and passes the
  // notification on to every owned component, the last one first.
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded();  // design data have been read; clears csLoading

  // Streaming (framework/components/Filer.h). ReadState reads the properties and the children
  // from the reader; GetChildren names the components written nested in this one (none by
  // default; forms give their owned components). A component read nested in another gets it
  // through SetParentComponent (controls use it; the default ignores it).
  virtual void ReadState(TReader& reader);
  virtual void WriteState(TWriter& writer);
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* /*parent*/) {}
  virtual void SetChildOrder(TComponent* /*child*/, int /*order*/) {}
  // Where the components read nested in this one go: their parent (this one by default) and
  // their owner (nullptr: the root being read).
  virtual TComponent* GetChildParent() { return this; }
  virtual TComponent* GetChildOwner() { return nullptr; }

  TPersistent* GetOwner() const override { return FOwner; }
  WideString GetNamePath() const override { return FName; }

 protected:
  // Raises EComponentError when component (owned by this one) can't be renamed to newName.
  virtual void ValidateRename(TComponent* component, const WideString& currentName,
                              const WideString& newName);
  virtual void ChangeName(const WideString& newName) { FName = newName; }

 private:
  friend class TReader;
  // The reader creates components through this so that they are csLoading from their base
  // constructor on, as the platform's reader does.
  static TComponent* CreateLoading(const TClassInfo& classInfo, TComponent* owner);
  void RemoveNotification(TComponent* component);
  void RemoveFreeNotifications();

  TComponent* FOwner = nullptr;
  WideString FName;
  int32_t FTag = 0;
  uint32_t FComponentState = 0;
  std::vector<TComponent*> FComponents;    // owned, in creation order
  std::vector<TComponent*> FFreeNotifies;  // both directions, as the platform does
};

// Finding components of other roots ("Form2.Button1" references, property paths): the forms
// layer registers a finder that looks up forms and data modules by name.
using TFindGlobalComponent = TComponent* (*)(const WideString& name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent proc);
// Asks the registered finders in registration order; nullptr when none knows the name.
TComponent* FindGlobalComponent(const WideString& name);

}  // namespace vlmx
