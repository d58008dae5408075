// TrsPropSaver: the owner form and the hooks in its events (WhenLoad, WhenSave). The events are
// read and replaced by name through the published event properties, so a form and a data module
// are served alike.
#include "framework/forms/Application.h"
#include "framework/forms/DataModule.h"
#include "framework/forms/Form.h"
#include "framework/rtti/Properties.h"
#include "propsaver/rsPropSaver.h"

namespace vlmx {

namespace {

// The event a value hooks; none for manual.
const char16_t* LoadEventName(int value) {
  // Manual, like an unlisted number, gives a null name, and on a null name Hook and Unhook return
  // without touching the form.
  switch (value) {
    case wlOnActivate:
      return u"OnActivate";
    case wlOnCreate:
      return u"OnCreate";
    case wlOnShow:
      return u"OnShow";
    default:
      return nullptr;
  }
}

// OnCloseQuery is the one event here whose handler takes a second argument, so Hook and Unhook
// treat wsOnClose apart from the other values.
const char16_t* SaveEventName(int value) {
  switch (value) {
    case wsOnClose:
      return u"OnCloseQuery";
    case wsOnDeactivate:
      return u"OnDeactivate";
    case wsOnDestroy:
      return u"OnDestroy";
    case wsOnHide:
      return u"OnHide";
    default:
      return nullptr;
  }
}

// Returns a copy, so the remembered handler survives the replacement of the event it came from. An
// event without a handler of this signature gives an empty function, which the hook methods test
// before calling.
template <class Sig>
std::function<Sig> HandlerOf(const TMethod& method) {
  const std::function<Sig>* f = method.template As<Sig>();
  return f != nullptr ? *f : std::function<Sig>();
}

}  // namespace

// The walk starts at the direct owner, so the nearest form or data module wins. FOwnerIsForm is
// set only after the cast to TCustomForm succeeded, and OwnerWindowReady relies on that for its
// unchecked cast.
void TrsPropSaver::FindOwnerForm() {
  FOwnerForm = nullptr;
  FOwnerIsForm = false;
  for (TComponent* c = Owner(); c != nullptr; c = c->Owner()) {
    if (dynamic_cast<TCustomForm*>(c) != nullptr) {
      FOwnerForm = c;
      FOwnerIsForm = true;
      return;
    }
    if (dynamic_cast<TDataModule*>(c) != nullptr) {
      FOwnerForm = c;
      return;
    }
  }
}

// The same number means different things in the two enumerations (1 is wlOnActivate or wsOnClose),
// so isLoad has to select the right one.
bool TrsPropSaver::AcceptsHook(bool isLoad, int value) const {
  if (FOwnerForm == nullptr || FOwnerIsForm) return true;
  return isLoad ? value == wlManual || value == wlOnCreate : value == wsManual || value == wsOnDestroy;
}

void TrsPropSaver::SetWhenLoad(TrsPropSaverLoad value) {
  if (value == FWhenLoad) return;
  if (InState(csDesigning)) {
    FWhenLoad = value;
    return;
  }
  if (!AcceptsHook(true, value)) return;
  // The old value must be unhooked first, because both steps share FSafeFormLoad. Going from
  // wlOnCreate to wlOnShow, OnCreate gets its handler back before the slot takes the one of
  // OnShow.
  Unhook(true, FWhenLoad);
  FWhenLoad = value;
  Hook(true, value);
}

void TrsPropSaver::SetWhenSave(TrsPropSaverSave value) {
  if (value == FWhenSave) return;
  if (InState(csDesigning)) {
    FWhenSave = value;
    return;
  }
  if (!AcceptsHook(false, value)) return;
  // The same order as in SetWhenLoad. From wsOnDeactivate to wsOnHide both steps use
  // FSafeFormSave, and hooking first would overwrite the handler that still has to go back.
  Unhook(false, FWhenSave);
  FWhenSave = value;
  Hook(false, value);
}

void TrsPropSaver::Hook(bool isLoad, int value) {
  const char16_t* name = isLoad ? LoadEventName(value) : SaveEventName(value);
  const TPropInfo* prop = name != nullptr ? GetPropInfo(FOwnerForm, name) : nullptr;
  if (prop == nullptr || prop->Kind != TTypeKind::tkMethod) return;
  const TMethod previous = GetMethodProp(FOwnerForm, *prop);
  if (isLoad) {
    FSafeFormLoad = HandlerOf<void(TObject*)>(previous);
    SetMethodProp(FOwnerForm, *prop,
                  TMethod(TNotifyEvent([this](TObject* sender) { HookFormLoad(sender); })));
  } else if (value == wsOnClose) {
    FSafeFormCloseQuery = HandlerOf<void(TObject*, bool&)>(previous);
    SetMethodProp(FOwnerForm, *prop, TMethod(TCloseQueryEvent([this](TObject* sender, bool& canClose) {
                    HookFormCloseQuery(sender, canClose);
                  })));
  } else {
    FSafeFormSave = HandlerOf<void(TObject*)>(previous);
    SetMethodProp(FOwnerForm, *prop,
                  TMethod(TNotifyEvent([this](TObject* sender) { HookFormSave(sender); })));
  }
}

// Puts the remembered handler back into the event of value (whatever the event holds by now).
void TrsPropSaver::Unhook(bool isLoad, int value) {
  const char16_t* name = isLoad ? LoadEventName(value) : SaveEventName(value);
  const TPropInfo* prop = name != nullptr ? GetPropInfo(FOwnerForm, name) : nullptr;
  if (prop == nullptr || prop->Kind != TTypeKind::tkMethod) return;
  if (isLoad) {
    // Clearing the slot afterwards releases the saver's copy of the handler and whatever it
    // captured.
    SetMethodProp(FOwnerForm, *prop, TMethod(FSafeFormLoad));
    FSafeFormLoad = nullptr;
  } else if (value == wsOnClose) {
    SetMethodProp(FOwnerForm, *prop, TMethod(FSafeFormCloseQuery));
    FSafeFormCloseQuery = nullptr;
  } else {
    SetMethodProp(FOwnerForm, *prop, TMethod(FSafeFormSave));
    FSafeFormSave = nullptr;
  }
}

// The owner exists and, for a form, has its window (created when needed).
bool TrsPropSaver::OwnerWindowReady() const {
  if (FOwnerForm == nullptr) return false;
  if (!FOwnerIsForm) return true;
  return static_cast<TCustomForm*>(FOwnerForm)->Handle() != 0;
}

void TrsPropSaver::HookFormLoad(TObject* sender) {
  if (FActive) {
    try {
      LoadValues();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
  // Called outside the try block, so the form's handler also runs after a failed load or while the
  // saver is inactive, and its own exceptions reach the form. Coming last, it sees the loaded
  // values.
  if (FSafeFormLoad) FSafeFormLoad(sender);
}

void TrsPropSaver::HookFormSave(TObject* sender) {
  // Running the form's handler first lets the save pick up what that handler changes.
  if (FSafeFormSave) FSafeFormSave(sender);
  // FActive is tested first, so an inactive saver does not cause a window to be created.
  if (FActive && OwnerWindowReady()) {
    try {
      SaveValues();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
}

void TrsPropSaver::HookFormCloseQuery(TObject* sender, bool& canClose) {
  if (FSafeFormCloseQuery) FSafeFormCloseQuery(sender, canClose);
  // The form's handler may have cleared canClose, and a refused close saves nothing. A failing
  // save leaves canClose as it is, so it does not keep the form open.
  if (canClose && FActive && FOwnerIsForm && OwnerWindowReady()) {
    try {
      SaveValues();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
}

}  // namespace vlmx
