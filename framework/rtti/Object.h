// TObject and TPersistent: the roots of every class whose instances are created by class name,
// carry published properties or are streamed (framework/rtti, framework/components). Plain value
// types do not derive from them.
//
//   obj->ClassName()                      "TrsStorage"
//   obj->InheritsFrom(TComponent::StaticClassInfo())
//   Free(obj);                            BeforeDestruction(), then delete
//
// A class gets its own class information (name, parent, published properties) with the
// VLMX_CLASS macro of framework/rtti/ClassInfo.h; without it, it reports its nearest ancestor's.
// Objects are not copyable. Free() is the way to destroy a component or a form: it runs
// BeforeDestruction() (components mark themselves as being destroyed there) before any
// destructor, as the platform does; a plain delete skips that step.
#pragma once

#include <functional>

#include "platform/base/Types.h"

namespace vlmx {

class TClassInfo;
class TFiler;
class TObject;

// The event type of most events: the sender is the object that raises it.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassType() const { return StaticClassInfo(); }
  const WideString& ClassName() const;
  bool InheritsFrom(const TClassInfo& classInfo) const;

  // Runs before the destructor chain when the object is destroyed through Free().
  virtual void BeforeDestruction() {}
};

// BeforeDestruction(), then delete. Nothing for nullptr.
void Free(TObject* object);
template <class T>
void FreeAndNil(T*& object) {
  T* o = object;
  object = nullptr;
  Free(o);
}

// The base of everything that can be assigned from a like object and streamed.
class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // Copies the state of source. The default asks source->AssignTo(this), which raises
  // EConvertError "Cannot assign a %s to a %s" (source class or "nil", this class).
  virtual void Assign(const TPersistent* source);

  // Properties that are streamed but are not published (a string list's "Strings", binary
  // data); see TFiler::DefineProperty. The default defines none.
  virtual void DefineProperties(TFiler& /*filer*/) {}

  // The owner whose name qualifies this object's name in messages (a collection's owner).
  virtual TPersistent* GetOwner() const { return nullptr; }
  // "Owner.Name" style path used in messages; the default is the class name.
  virtual WideString GetNamePath() const;

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

}  // namespace vlmx
