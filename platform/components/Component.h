// TPersistent and TComponent: the component framework's base classes.
//
// A component has an owner (or none) and a name. The owner owns it: components are created with
// `new TSomething(owner)` and freed by their owner, which first marks every owned component as
// being destroyed (csDestroying) and then frees them last-created first. A component that keeps
// a plain reference to another asks for FreeNotification and receives
// Notification(other, opRemove) before the other is freed; it must then drop the reference.
// Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Types.h"

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,     // design data are being read into the component's owner form
  csReading = 1u << 1,     // the component's own properties are being read
  csWriting = 1u << 2,
  csDestroying = 1u << 3,  // its owner (or itself) is being destroyed
  csDesigning = 1u << 4,   // edited in a form designer (never at run time in these programs)
  csAncestor = 1u << 5,
  csUpdating = 1u << 6,
  csFixups = 1u << 7,
};

enum class TOperation { opInsert, opRemove };

class TPersistent : public TObject {
 public:
  // Copies the state of source; raises EConvertError "Cannot assign a %s to a %s" by default.
  virtual void Assign(const TPersistent* source);
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const WideString& Name() const { return FName; }
  // Raises EComponentError on an invalid identifier or a name already used by a sibling
  // (case ignored); the empty name is always allowed.
  virtual void SetName(const WideString& name);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents[static_cast<size_t>(index)]; }
  int ComponentIndex() const;
  TComponent* FindComponent(const WideString& name) const;  // case ignored; none when absent

  uint32_t ComponentState() const { return FComponentState; }
  bool InState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
  void SetState(TComponentStateFlag flag, bool on);

  void FreeNotification(TComponent* component);        // component will hear of this one's removal
  void RemoveFreeNotification(TComponent* component);
  // Marks this component and all it owns as csDestroying (recursively).
  void Destroying();
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();  // frees owned components, last-created first

  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded();  // design data have been read

 private:
  TComponent* FOwner = nullptr;
  WideString FName;
  uint32_t FComponentState = 0;
  std::vector<TComponent*> FComponents;      // owned, in creation order
  std::vector<TComponent*> FFreeNotifies;    // both directions, as the platform does
};
