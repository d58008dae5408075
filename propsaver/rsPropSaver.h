// rsPropSaver: the property saver, a non-visual component that copies a list of values between
// the components of its owner form and the keys of one storage, and the base of custom value
// providers.
//
// Example:
//   TComponent form(nullptr);
//   auto* jpegquality = new TNxTextItem(&form);
//   jpegquality->SetName(u"jpegquality");
//   auto* storage = new TrsStorage(&form);
//   storage->WriteString(u"\\vellumix3\\jpegquality.Value", u"90");
//   auto* saver = new TrsPropSaver(&form);
//   saver->SetStorage(storage);
//   saver->SetRootSection(u"vellumix3");
//   saver->Properties()->Add(u"jpegquality.Value");  // one entry line each (rsProperty.h)
//   saver->LoadValues();  // key "\vellumix3\jpegquality.Value" -> jpegquality's Value, "90"
//   jpegquality->SetValue(u"75");
//   saver->SaveValues();  // and back, into the storage's tree only
//   if (storage->ReadString(u"\\vellumix3\\jpegquality.Value", u"") != u"75")
//     throw std::logic_error("not saved");
//   // saver->SetWhenLoad(wlOnCreate) lets the owner form's creation load the values instead.
//
// Entries. Each line of Properties is parsed into one TrsProperty (a parse starts from the fields
// the previous line left). An entry's value lives in the key NameInData() of the storage's
// section RootSection, which every load and save makes the storage's current section (creating
// it). ptPublished entries name a published property by path from the saver's owner
// ("component.property", further points walk sub-objects and owned components; a component alone
// names the whole component); ptCustom entries go to CustomProperties, ptUser entries to the
// OnGetUserProperty/OnSetUserProperty events; ptVariable entries are read and written through
// GetValue/SetValue only and a save leaves their key alone.
//
// Values by property kind: integers and characters as integer keys; enumerations (Boolean too)
// as their member name, read back with case ignored (an unknown name leaves the property as it
// was); floats as float keys; strings as string keys; sets as "[a,b]" (an integer key gives the
// bits; unknown names are skipped); component references as "Name" (owned by the saver's owner)
// or "Owner.Name"; string lists as their text; other persistent objects and whole components
// through the component stream; Variants and Int64 as such. Collections hold one quoted
// comma-separated field per item. A read that yields no value (a missing component or property,
// a nil reference, a kind without a text form) deletes the key on save and changes nothing on
// load.
//
// Form hooks. WhenLoad/WhenSave hook one event of the owner form (the first form or data module
// up the owner chain): the saver remembers the handler it replaces, calls it after its own load
// and before its own save, and puts it back when the value changes and when the saver goes. An
// exception inside a hook goes to the application's exception handling and the hook goes on;
// called directly, LoadValues and SaveValues let their exceptions reach the caller after their
// after-event fired and their state was cleared. A load stops at the first entry whose value is
// refused; the exception names that entry's property path as its item (Exception::Item).
//
// Form placement (rsFormPlacement.cpp): FormPlacement is the owner form's window placement as ten
// comma-separated numbers, stored in the key "FormPlacement" under poStoreFormPlacement.
//
// Ownership: Properties and the key buffer are owned; Storage and CustomProperties are not (both
// are dropped when they go). Single-threaded: runs on the thread that owns the form and takes no
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/components/Collection.h"
#include "framework/components/StringList.h"
#include "framework/rtti/ClassInfo.h"
#include "platform/core/Variant.h"
#include "propsaver/rsProperty.h"
#include "storage/core/rsKeyValue.h"
#include "storage/core/rsKeyWrapper.h"
#include "storage/core/rsStorageClient.h"

namespace vlmx {

enum TrsPropSaverOption {
  poStoreFormPlacement,
  poStoreDefValues,
  poEncryptFormPlacement,
  poNotRestoreCollectionItemsCount,
  poNotRestoreMinimizedFormPlacement
};
VLMX_ENUM(TrsPropSaverOption, poStoreFormPlacement, poStoreDefValues, poEncryptFormPlacement,
          poNotRestoreCollectionItemsCount, poNotRestoreMinimizedFormPlacement)
using TrsPropSaverOptions = TSet<TrsPropSaverOption>;

// What a restore of the form placement applies: the left and top, the width and height, the
// window state.
enum TrsPropSaverFormPlacement { pfpPlacement, pfpSize, pfpState };
VLMX_ENUM(TrsPropSaverFormPlacement, pfpPlacement, pfpSize, pfpState)
using TrsPropSaverFormPlacements = TSet<TrsPropSaverFormPlacement>;

enum TrsPropSaverState { psLoadValues, psSaveValues };
VLMX_ENUM(TrsPropSaverState, psLoadValues, psSaveValues)
using TrsPropSaverStates = TSet<TrsPropSaverState>;

// The owner form's event that loads (WhenLoad) and the one that saves (WhenSave); wsOnClose hooks
// OnCloseQuery.
enum TrsPropSaverLoad { wlManual, wlOnActivate, wlOnCreate, wlOnShow };
VLMX_ENUM(TrsPropSaverLoad, wlManual, wlOnActivate, wlOnCreate, wlOnShow)
enum TrsPropSaverSave { wsManual, wsOnClose, wsOnDeactivate, wsOnDestroy, wsOnHide };
VLMX_ENUM(TrsPropSaverSave, wsManual, wsOnClose, wsOnDeactivate, wsOnDestroy, wsOnHide)

// OnGetProperty / OnSetProperty: the saver, the object the path resolved to, the rest of the
// path (the property name), the value, and Allow (true on entry).
using TrsPropertyEvent = std::function<void(TObject* sender, TObject* instance, const WideString& propName,
                                            Variant& value, bool& allow)>;
// OnGetUserProperty / OnSetUserProperty: the saver, the entry's key name, the value.
using TrsUserPropertyEvent = std::function<void(TObject* sender, const WideString& propName, Variant& value)>;

// The base of custom value providers (ptCustom entries): a program derives from it to supply
// values that are not published properties.
class TrsAddInProperties : public TComponent {
  VLMX_CLASS(TrsAddInProperties, TComponent)

 public:
  explicit TrsAddInProperties(TComponent* owner) : TComponent(owner) {}
  // The value of propName of instance; the empty Variant (no value) in the base.
  virtual Variant GetPropertyValue(TObject* sender, TObject* instance, const WideString& propName);
  // Takes a value for propName of instance; does nothing in the base.
  virtual void SetPropertyValue(TObject* sender, TObject* instance, const WideString& propName,
                                const Variant& value);
};

class TrsPropSaver : public TrsStorageClient {
  VLMX_CLASS(TrsPropSaver, TrsStorageClient)

 public:
  // Active, Options [poStoreFormPlacement, poStoreDefValues], all placement options, manual load
  // and save, no entries, empty RootSection; then finds its owner form.
  explicit TrsPropSaver(TComponent* owner);
  // Outside a designer: WhenLoad and WhenSave back to manual, which restores the form's handlers.
  ~TrsPropSaver() override;
  static void Publish(TPublished<TrsPropSaver>& p);

  // ---- Published ---------------------------------------------------------------------------
  // The saver's own flag: the form hooks do nothing while it is false. It overrides the storage
  // client's SetActive and leaves the client flag the storage reads (TrsStorageClient::Active)
  // as it is.
  bool Active() const { return FActive; }
  void SetActive(bool value) override { FActive = value; }
  TrsAddInProperties* CustomProperties() const { return FCustomProperties; }
  void SetCustomProperties(TrsAddInProperties* value);
  // A non-empty set adds poStoreFormPlacement to Options, the empty set removes it.
  TrsPropSaverFormPlacements FormPlacementOptions() const { return FFormPlacementOptions; }
  void SetFormPlacementOptions(TrsPropSaverFormPlacements value);
  // A change of poStoreFormPlacement sets FormPlacementOptions to all three or to none.
  TrsPropSaverOptions Options() const { return FOptions; }
  void SetOptions(TrsPropSaverOptions value);
  const WideString& RootSection() const { return FSection; }
  void SetRootSection(const WideString& value);
  // The entry lines. Assigning copies the lines.
  TStrings* Properties() const { return FProps.get(); }
  void SetProperties(TStrings* value);
  // Setting another value first restores the handler of the old value's event, then hooks the
  // new one (not in a designer, where the value is only stored). Under a data module only
  // wlManual, wlOnCreate, wsManual and wsOnDestroy are taken; other values are ignored.
  TrsPropSaverLoad WhenLoad() const { return FWhenLoad; }
  void SetWhenLoad(TrsPropSaverLoad value);
  TrsPropSaverSave WhenSave() const { return FWhenSave; }
  void SetWhenSave(TrsPropSaverSave value);

  const TNotifyEvent& OnAfterLoad() const { return FOnAfterLoad; }
  void SetOnAfterLoad(TNotifyEvent handler) { FOnAfterLoad = std::move(handler); }
  const TNotifyEvent& OnAfterSave() const { return FOnAfterSave; }
  void SetOnAfterSave(TNotifyEvent handler) { FOnAfterSave = std::move(handler); }
  const TNotifyEvent& OnBeforeLoad() const { return FOnBeforeLoad; }
  void SetOnBeforeLoad(TNotifyEvent handler) { FOnBeforeLoad = std::move(handler); }
  const TNotifyEvent& OnBeforeSave() const { return FOnBeforeSave; }
  void SetOnBeforeSave(TNotifyEvent handler) { FOnBeforeSave = std::move(handler); }
  const TrsUserPropertyEvent& OnGetUserProperty() const { return FOnGetUserProperty; }
  void SetOnGetUserProperty(TrsUserPropertyEvent handler) { FOnGetUserProperty = std::move(handler); }
  const TrsUserPropertyEvent& OnSetUserProperty() const { return FOnSetUserProperty; }
  void SetOnSetUserProperty(TrsUserPropertyEvent handler) { FOnSetUserProperty = std::move(handler); }
  // OnGetProperty: the value it leaves goes into the key buffer; clearing Allow makes it the
  // stored value without reading the property. OnSetProperty: clearing Allow skips the
  // assignment; changes to the value are not applied.
  const TrsPropertyEvent& OnGetProperty() const { return FOnGetProperty; }
  void SetOnGetProperty(TrsPropertyEvent handler) { FOnGetProperty = std::move(handler); }
  const TrsPropertyEvent& OnSetProperty() const { return FOnSetProperty; }
  void SetOnSetProperty(TrsPropertyEvent handler) { FOnSetProperty = std::move(handler); }

  // ---- Public --------------------------------------------------------------------------------
  // RootSection with a leading and a trailing backslash ("\" when empty); a separator already
  // there (either kind) is kept.
  const WideString& PreparedRootSection() const { return FPreparedSection; }
  // psLoadValues during LoadValues, psSaveValues during SaveValues.
  TrsPropSaverStates States() const { return FStates; }
  // The owner form's placement as ten numbers; empty when the owner is not a form. Writing
  // applies such a text as FormPlacementOptions say (nothing unless the owner is a form and the
  // text has exactly ten fields; a field that is no integer raises EConvertError before anything
  // changes).
  WideString FormPlacement();
  void SetFormPlacement(const WideString& value);

  // Loads (keys to properties) or saves (properties to keys) every entry. Both fire their
  // before-event, then, however the work ends, their after-event, and hold their state in between.
  // Without a storage only the events fire. A failing entry ends the work at that line.
  void LoadValues();
  void SaveValues();

  // How many entries LoadValues would take from a key: the enabled entries that are not save-only
  // whose key (NameInData) exists in RootSection; a default text is no key. 0 without a storage.
  // Reads the tree only: no event fires and the storage's current section stays as it is.
  int FoundKeyCount();

  // Resolves a dotted path from instance: instance becomes the object the path leads to and
  // propName the rest (the property name; empty when the path names a component alone). False
  // when the walk ends at no object.
  bool FindInstance(TObject*& instance, WideString& propName) const;
  // A component by name: without a point the saver's owner's component (case ignored); with one,
  // "Form.Name" looks for a form, then a data module, named exactly so (case sensitive) and gives
  // its component of that name (case ignored). None when nothing matches.
  TComponent* rsFindGlobalComponent(const WideString& value) const;

  // One published property by path from the owner, outside the list; whether it was resolved.
  bool GetPublishProperty(const WideString& propName, Variant& value);
  bool SetPublishProperty(const WideString& propName, const Variant& value);
  // Through CustomProperties (false without one, or when the path does not resolve; a get is
  // also false when the provider gives the empty Variant).
  bool GetCustomProperty(const WideString& propName, Variant& value);
  bool SetCustomProperty(const WideString& propName, const Variant& value);
  // Through OnGetUserProperty / OnSetUserProperty: whether the event is assigned.
  bool GetUserProperty(const WideString& propName, Variant& value);
  bool SetUserProperty(const WideString& propName, const Variant& value);

  // Variables: the key PreparedRootSection + key. GetValue gives its value, or else the default
  // text of the first entry whose NameInData is key (case ignored), or else the empty Variant.
  // SetValue creates the key; both need a storage.
  Variant GetValue(const WideString& key);
  void SetValue(const WideString& key, const Variant& value);

  // Lists PreparedRootSection + keyName for encryption with the storage's encryptor (unless it
  // is listed already, with or without its leading backslash). Nothing without an encryptor.
  void AddEncryptKey(const WideString& keyName);

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  void PrepareRootSection();

  // ---- Property kinds (rsPropSaverValues.cpp) ----------------------------------------------
  // The current entry's property from the key buffer (load) and into it (save); the save side
  // tells whether it produced a value.
  bool AssignPropertyFromKey();
  bool AssignKeyFromProperty();
  // One property of instance by kind; a missing property does nothing (and gives no value).
  bool GetPropValueToKey(TObject* instance, const WideString& name);
  void SetPropValueFromKey(TObject* instance, const WideString& name);
  bool GetCollectionToKey(TCollection* collection, const WideString& name);
  void SetCollectionFromKey(TCollection* collection, const WideString& name);
  static WideString SetToText(const TPropInfo& prop, uint32_t bits);
  static uint32_t TextToSet(const TPropInfo& prop, WideStringView text);

  TrsProperty FProperty;     // the entry being processed
  TrsKeyItem KeyItem;        // the key buffer
  TrsKeyWrapper KeyWrapper;  // typed access to the key buffer (no storage)

 private:
  void ResetBuffer();
  void BeginWork(TrsPropSaverState state, const TNotifyEvent& before);
  void EndWork(TrsPropSaverState state, const TNotifyEvent& after);
  void DoLoadValues();
  void DoSaveValues();
  bool ProduceValue();

  // Form hooks (rsPropSaverHooks.cpp)
  void FindOwnerForm();
  bool AcceptsHook(bool isLoad, int value) const;
  void Hook(bool isLoad, int value);
  void Unhook(bool isLoad, int value);
  void HookFormLoad(TObject* sender);
  void HookFormSave(TObject* sender);
  void HookFormCloseQuery(TObject* sender, bool& canClose);
  bool OwnerWindowReady() const;

  bool FActive = true;
  TrsAddInProperties* FCustomProperties = nullptr;
  TrsPropSaverOptions FOptions{poStoreFormPlacement, poStoreDefValues};
  std::unique_ptr<TStringList> FProps;
  WideString FSection;
  WideString FPreparedSection = u"\\";
  TrsPropSaverStates FStates;
  TNotifyEvent FSafeFormLoad;
  TNotifyEvent FSafeFormSave;
  std::function<void(TObject*, bool&)> FSafeFormCloseQuery;
  TNotifyEvent FOnAfterLoad, FOnAfterSave, FOnBeforeSave, FOnBeforeLoad;
  TrsPropertyEvent FOnGetProperty, FOnSetProperty;
  TrsUserPropertyEvent FOnGetUserProperty, FOnSetUserProperty;
  TComponent* FOwnerForm = nullptr;
  bool FOwnerIsForm = false;
  TrsPropSaverLoad FWhenLoad = wlManual;
  TrsPropSaverSave FWhenSave = wsManual;
  TrsPropSaverFormPlacements FFormPlacementOptions{pfpPlacement, pfpSize, pfpState};
};

// Registers TrsPropSaver and TrsAddInProperties (and the storage classes) for design data.
// Idempotent.
void rsRegisterPropSaverClasses();

}  // namespace vlmx
