// TrsPropSaver: construction, published properties, loading and saving the list, path resolution,
// custom, user and variable values, encrypted keys. The property kinds are in
// rsPropSaverValues.cpp, the form hooks in rsPropSaverHooks.cpp, the placement text in
// rsFormPlacement.cpp.
#include "propsaver/rsPropSaver.h"

#include "framework/forms/DataModule.h"
#include "framework/forms/Form.h"
#include "framework/forms/Screen.h"
#include "framework/rtti/Properties.h"
#include "storage/core/rsEncryptor.h"
#include "storage/core/rsStorage.h"
#include "storage/rsStorageClasses.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {
constexpr char16_t kFormPlacementKey[] = u"FormPlacement";
}  // namespace

// ---- TrsAddInProperties -----------------------------------------------------------------------

Variant TrsAddInProperties::GetPropertyValue(TObject* sender, TObject* instance, const WideString& propName) {
  // The base class offers no values. GetCustomProperty takes the empty variant as "no value", so
  // saving a custom entry through this class deletes its key.
  return Variant();
}

// Ignores the value; SetCustomProperty still reports true, since the call was made.
void TrsAddInProperties::SetPropertyValue(TObject* sender, TObject* instance, const WideString& propName,
                                          const Variant& value) {}

// ---- Creation, destruction, published properties -----------------------------------------------

TrsPropSaver::TrsPropSaver(TComponent* owner)
    : TrsStorageClient(owner), FProps(std::make_unique<TStringList>()) {
  // The wrapper works on the KeyItem member through this pointer, so it must be set before any
  // value passes through the buffer.
  KeyWrapper.PKeyItem = &KeyItem;
  FindOwnerForm();
}

TrsPropSaver::~TrsPropSaver() {
  // Outside the designer both triggers go back to manual while the object is still whole.
  if (!InState(csDesigning)) {
    SetWhenLoad(wlManual);
    SetWhenSave(wsManual);
  }
}

// The two defaults belong together: the full placement set goes with poStoreFormPlacement being
// on, the same pairing the setters keep. Events are bound straight to their fields, without a
// setter.
void TrsPropSaver::Publish(TPublished<TrsPropSaver>& p) {
  p.Property(u"Active", &TrsPropSaver::Active, &TrsPropSaver::SetActive).Default(true);
  p.Property(u"CustomProperties", &TrsPropSaver::CustomProperties, &TrsPropSaver::SetCustomProperties);
  p.Property(u"FormPlacementOptions", &TrsPropSaver::FormPlacementOptions,
             &TrsPropSaver::SetFormPlacementOptions)
      .Default(TrsPropSaverFormPlacements{pfpPlacement, pfpSize, pfpState});
  p.Property(u"Storage", &TrsPropSaver::Storage, &TrsPropSaver::SetStorage);
  p.Property(u"Options", &TrsPropSaver::Options, &TrsPropSaver::SetOptions)
      .Default(TrsPropSaverOptions{poStoreFormPlacement, poStoreDefValues});
  p.Property(u"RootSection", &TrsPropSaver::RootSection, &TrsPropSaver::SetRootSection);
  p.Property(u"Properties", &TrsPropSaver::Properties, &TrsPropSaver::SetProperties);
  p.Property(u"WhenLoad", &TrsPropSaver::WhenLoad, &TrsPropSaver::SetWhenLoad).Default(wlManual);
  p.Property(u"WhenSave", &TrsPropSaver::WhenSave, &TrsPropSaver::SetWhenSave).Default(wsManual);
  p.Property(u"OnAfterLoad", &TrsPropSaver::FOnAfterLoad);
  p.Property(u"OnAfterSave", &TrsPropSaver::FOnAfterSave);
  p.Property(u"OnBeforeLoad", &TrsPropSaver::FOnBeforeLoad);
  p.Property(u"OnBeforeSave", &TrsPropSaver::FOnBeforeSave);
  p.Property(u"OnGetUserProperty", &TrsPropSaver::FOnGetUserProperty);
  p.Property(u"OnSetUserProperty", &TrsPropSaver::FOnSetUserProperty);
  p.Property(u"OnGetProperty", &TrsPropSaver::FOnGetProperty);
  p.Property(u"OnSetProperty", &TrsPropSaver::FOnSetProperty);
}

// The component is referenced, not owned. Asking for its free notification lets Notification clear
// the pointer when it is destroyed; the old component is released from that first.
void TrsPropSaver::SetCustomProperties(TrsAddInProperties* value) {
  if (value == FCustomProperties) return;
  if (FCustomProperties != nullptr) FCustomProperties->RemoveFreeNotification(this);
  FCustomProperties = value;
  if (value != nullptr) value->FreeNotification(this);
}

void TrsPropSaver::SetFormPlacementOptions(TrsPropSaverFormPlacements value) {
  if (value == FFormPlacementOptions) return;
  // The flag in FOptions follows the set: on while the set has members, off when it is empty.
  // FOptions is changed directly because SetOptions would replace a set such as {pfpSize} with all
  // three members when the flag turns on.
  FFormPlacementOptions = value;
  if (value.Empty())
    FOptions.Exclude(poStoreFormPlacement);
  else
    FOptions.Include(poStoreFormPlacement);
}

void TrsPropSaver::SetOptions(TrsPropSaverOptions value) {
  if (value == FOptions) return;
  // Only a change of the placement flag resets the set. Switching another option leaves a chosen
  // {pfpSize} alone, while turning the flag off empties the set and turning it on fills it.
  const bool placementChanged =
      value.Contains(poStoreFormPlacement) != FOptions.Contains(poStoreFormPlacement);
  FOptions = value;
  if (placementChanged)
    FFormPlacementOptions = value.Contains(poStoreFormPlacement)
                                ? TrsPropSaverFormPlacements{pfpPlacement, pfpSize, pfpState}
                                : TrsPropSaverFormPlacements{};
}

void TrsPropSaver::SetRootSection(const WideString& value) {
  // FSection keeps the text as given, for the storage and the published property; the prepared
  // form is used for joining full key paths.
  FSection = value;
  PrepareRootSection();
}

void TrsPropSaver::SetProperties(TStrings* value) {
  // The lines are copied into the saver's own list, so the caller keeps value. Null and the list
  // itself are ignored.
  if (value != nullptr && value != FProps.get()) FProps->Assign(*value);
}

void TrsPropSaver::PrepareRootSection() {
  // Built apart and moved in (GCC 12 mistakes an in-place rebuild for an overlapping copy).
  WideString prepared;
  prepared.reserve(FSection.size() + 2);
  // The result starts and ends with a delimiter, so a key name can be appended as it is: "App"
  // becomes "\App\", "\App\" stays the same, and an empty section becomes a single "\".
  if (FSection.empty() || !rsIsPathDelimiter(FSection.front())) prepared.push_back(u'\\');
  prepared.append(FSection);
  if (!FSection.empty() && !rsIsPathDelimiter(FSection.back())) prepared.push_back(u'\\');
  FPreparedSection = std::move(prepared);
}

void TrsPropSaver::Loaded() {
  TrsStorageClient::Loaded();
  // Run again here so that the prepared section exists even if RootSection was never set.
  PrepareRootSection();
}

void TrsPropSaver::Notification(TComponent* component, TOperation operation) {
  TrsStorageClient::Notification(component, operation);
  if (operation == opRemove && component != nullptr && component == FCustomProperties)
    FCustomProperties = nullptr;
}

// ---- Loading and saving -------------------------------------------------------------------------

void TrsPropSaver::ResetBuffer() {
  // A fresh value drops what the previous entry left. KeyItem.Name is not cleared, so callers set
  // it right after this.
  KeyItem.Value = TrsKeyValue();
  KeyWrapper.PKeyItem = &KeyItem;
}

// The state is taken before the before-event; an exception from that event gives it back.
void TrsPropSaver::BeginWork(TrsPropSaverState state, const TNotifyEvent& before) {
  FStates.Include(state);
  try {
    if (before) before(this);
  } catch (...) {
    FStates.Exclude(state);
    throw;
  }
}

// The after-event, then the state is given back, also when the event raises.
void TrsPropSaver::EndWork(TrsPropSaverState state, const TNotifyEvent& after) {
  try {
    if (after) after(this);
  } catch (...) {
    FStates.Exclude(state);
    throw;
  }
  FStates.Exclude(state);
}

void TrsPropSaver::LoadValues() {
  // Stands outside the try: if the before-event raises, the state has already been given back and
  // neither the load nor the after-event runs.
  BeginWork(psLoadValues, FOnBeforeLoad);
  try {
    DoLoadValues();
  } catch (...) {
    // The after-event runs for a failed load too. If it raises as well, its exception replaces the
    // first one.
    EndWork(psLoadValues, FOnAfterLoad);
    throw;
  }
  EndWork(psLoadValues, FOnAfterLoad);
}

void TrsPropSaver::SaveValues() {
  BeginWork(psSaveValues, FOnBeforeSave);
  try {
    DoSaveValues();
  } catch (...) {
    EndWork(psSaveValues, FOnAfterSave);
    throw;
  }
  EndWork(psSaveValues, FOnAfterSave);
}

void TrsPropSaver::DoLoadValues() {
  TrsStorage* storage = Storage();
  // Without a storage nothing is loaded, though both events still fire.
  if (storage == nullptr) return;
  PrepareRootSection();
  // The entries are looked up by bare name, which relies on this root section being set first.
  storage->SetRootSection(FSection);
  // A handler may change the list: its length is read again at every step.
  for (int i = 0; i < FProps->Count(); ++i) {
    // FProperty and the key buffer are members shared with the single-value methods, so a handler
    // that calls one of those changes them in mid-loop. Whatever is needed after a handler has run
    // must be copied beforehand.
    FProperty.SetAsString(FProps->Get(i));
    if (!FProperty.Enabled || FProperty.State == psWrite) continue;
    const WideString& keyName = FProperty.NameInData();
    // The buffer takes a copy of the key: a handler or a property setter may change the tree.
    const int index = storage->FindKey(keyName, false);
    if (index >= 0) {
      const TrsKeyItem* key = storage->KeyItemAt(index);
      ResetBuffer();
      KeyItem.Name = key->Name;
      KeyItem.Value = key->Value;
    } else {
      // Neither a key nor a default: the property keeps its present value.
      if (FProperty.DefValue.empty()) continue;
      ResetBuffer();
      KeyItem.Name = keyName;
      // A default takes the same way as a stored value: as text in the buffer, then on to the
      // property, handler or custom component.
      KeyWrapper.SetAsString(FProperty.DefValue);
    }
    // Names are passed as copies: a handler may reparse the entry (GetValue does).
    const WideString entry = FProperty.Name;
    // The first entry that fails ends the load; later entries and the form placement are then not
    // applied.
    try {
      switch (FProperty.PropType) {
        case ptPublished:
          AssignPropertyFromKey();
          break;
        case ptCustom:
          // Custom entries are addressed by Name, the path to the property, while user entries go
          // by NameInData. The results are ignored, so an entry nobody handles is passed over
          // silently.
          SetCustomProperty(entry, KeyWrapper.AsVariant());
          break;
        case ptUser:
          SetUserProperty(WideString(FProperty.NameInData()), KeyWrapper.AsVariant());
          break;
        case ptVariable:
          break;
      }
    } catch (Exception& e) {
      // An item already set deeper down is kept. The plain rethrow preserves the exception's own
      // type.
      if (e.Item().empty()) e.SetItem(entry);  // the value refused is this entry's
      throw;
    }
  }
  // The placement comes last, so an entry that moves or resizes the form doesn't override it.
  // Without a stored key the form stays as it is.
  if (FOptions.Contains(poStoreFormPlacement) && storage->KeyExist(kFormPlacementKey)) {
    if (FOptions.Contains(poEncryptFormPlacement) && storage->Encryptor() != nullptr)
      storage->Encryptor()->DoDecryptKey(kFormPlacementKey);
    SetFormPlacement(storage->ReadString(kFormPlacementKey, u""));
  }
}

// Whether the current entry has a value; the value is then in the key buffer.
bool TrsPropSaver::ProduceValue() {
  // A disabled entry counts as having no value, so DoSaveValues deletes its key rather than
  // leaving it.
  if (!FProperty.Enabled) return false;
  Variant value;
  switch (FProperty.PropType) {
    case ptPublished:
      return AssignKeyFromProperty();
    case ptCustom:
      // The name is passed as a copy because the component may call back into the saver and have
      // FProperty parsed anew.
      if (!GetCustomProperty(WideString(FProperty.Name), value)) return false;
      KeyWrapper.SetAsVariant(value);
      return true;
    case ptUser:
      if (!GetUserProperty(WideString(FProperty.NameInData()), value)) return false;
      KeyWrapper.SetAsVariant(value);
      return true;
    case ptVariable:
      break;
  }
  return false;
}

int TrsPropSaver::FoundKeyCount() {
  TrsStorage* storage = Storage();
  if (storage == nullptr) return 0;
  PrepareRootSection();
  // A local entry is used, so counting disturbs neither FProperty nor the key buffer, and full
  // paths leave the storage's root section alone. Entries that would load only from their default
  // are not counted: of three readable entries with one key missing, the result is 2.
  TrsProperty entry;  // each line parsed from the fields the one before left, as the load does
  int found = 0;
  for (int i = 0; i < FProps->Count(); ++i) {
    entry.SetAsString(FProps->Get(i));
    if (!entry.Enabled || entry.State == psWrite) continue;
    if (storage->KeyExist(FPreparedSection + entry.NameInData())) ++found;
  }
  return found;
}

void TrsPropSaver::DoSaveValues() {
  TrsStorage* storage = Storage();
  if (storage == nullptr) return;
  PrepareRootSection();
  storage->SetRootSection(FSection);
  for (int i = 0; i < FProps->Count(); ++i) {
    // Each entry is parsed, its value produced into the key buffer, and the buffer then copied
    // into the storage or the key deleted. The list length is read at every step, as in the load.
    FProperty.SetAsString(FProps->Get(i));
    // A read-only entry leaves its key alone; so does a variable, whose key GetValue and SetValue
    // own.
    if (FProperty.State == psRead || FProperty.PropType == ptVariable) continue;
    // A handler may reparse the entry (GetValue does): what the loop needs is taken first.
    const WideString keyName = FProperty.NameInData();
    const WideString defValue = FProperty.DefValue;
    const bool storeEncrypted = FProperty.StoreEncrypted;
    ResetBuffer();  // no entry sees the value of the one before
    KeyItem.Name = keyName;
    bool hasValue = ProduceValue();
    // Without poStoreDefValues a value equal to its default isn't stored: with the default "10", a
    // property holding 10 loses its key, and the next load takes 10 from the entry again. The
    // comparison is made on the text form, whatever the value's type.
    if (hasValue && !FOptions.Contains(poStoreDefValues) &&
        rsCompareText(KeyWrapper.AsString(), defValue) == 0)
      hasValue = false;
    if (!hasValue) {
      // Deleting, not just skipping, keeps a later load from finding the value of an earlier save.
      storage->KeyDelete(keyName);
      continue;
    }
    if (storage->FindKey(keyName, true) < 0) continue;  // a name no key can have
    // AssignValue names no key: it relies on the FindKey call just above, so no other storage call
    // may come between the two.
    storage->KeyWrapper().AssignValue(&KeyItem.Value);
    // This only puts the key on the encryptor's list. The flag was copied before the value was
    // produced, as FProperty may hold another entry by now.
    if (storeEncrypted) AddEncryptKey(keyName);
  }
  if (FOptions.Contains(poStoreFormPlacement)) {
    // Written on every save with the option on. Without an owner form the text is empty, and
    // SetFormPlacement ignores such a text.
    storage->WriteString(kFormPlacementKey, FormPlacement());
    if (FOptions.Contains(poEncryptFormPlacement)) AddEncryptKey(kFormPlacementKey);
  }
}

// ---- Paths --------------------------------------------------------------------------------------

bool TrsPropSaver::FindInstance(TObject*& instance, WideString& propName) const {
  // Walks the path from the given object and leaves the last object in instance and the remaining
  // name in propName. From a form, "Panel1.Font.Size" goes to the component Panel1, then to its
  // class property Font, and leaves "Size". The path is copied first because propName is
  // overwritten.
  const WideString path = propName;
  size_t segment = 0;  // start of the segment being walked
  size_t rest = 0;     // start of what is left for the property name
  bool passedPoint = false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != u'.') continue;
    passedPoint = true;
    const WideString name = path.substr(segment, i - segment);
    const TPropInfo* prop = GetPropInfo(instance, name);
    // A class property is tried before an owned component, so it wins when both have the name. One
    // that can't be read gives null, which ends the walk without success.
    if (prop != nullptr && prop->Kind == TTypeKind::tkClass) {
      instance = prop->Readable() ? GetObjectProp(instance, *prop) : nullptr;
    } else if (auto* component = dynamic_cast<TComponent*>(instance)) {
      instance = component->FindComponent(name);
    } else {
      // A collection takes the segment as the start of its items' path.
      rest = prop == nullptr && dynamic_cast<TCollection*>(instance) != nullptr ? segment : i + 1;
      // The rest may still contain points: in "Columns.0.Width", once Columns is a collection, "0"
      // is no property of it, so "0.Width" is left for the caller.
      break;
    }
    // Both starts move past the point together, so after a full walk the rest is the text behind
    // the last point.
    segment = rest = i + 1;
    if (instance == nullptr) break;
  }
  // A single name is taken as a property first. Only if there is none is it looked up as an owned
  // component, and the emptied propName then tells the caller that the component itself is meant.
  if (!passedPoint && GetPropInfo(instance, path) == nullptr) {
    if (auto* component = dynamic_cast<TComponent*>(instance)) {
      if (TComponent* owned = component->FindComponent(path)) {
        instance = owned;
        propName.clear();
        return true;
      }
    }
  }
  // propName is changed on failure too, which is why the custom-value methods pass a local copy.
  propName = path.substr(rest);
  return instance != nullptr;
}

TComponent* TrsPropSaver::rsFindGlobalComponent(const WideString& value) const {
  const size_t point = value.find(u'.');
  // A name without a point is looked up in the owner; "Form2.Edit1" is looked up in the form or
  // data module named Form2. Only the first point splits the text.
  if (point == WideString::npos) return Owner() != nullptr ? Owner()->FindComponent(value) : nullptr;
  const WideString rootName = value.substr(0, point);
  const WideString name = value.substr(point + 1);
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* form = Screen->Forms(i);
    // The first root with the name decides: if it lacks the component the result is null, and
    // neither later forms nor data modules are tried.
    if (form->Name() == rootName) return form->FindComponent(name);
  }
  for (int i = 0; i < Screen->DataModuleCount(); ++i) {
    TDataModule* dataModule = Screen->DataModules(i);
    if (dataModule->Name() == rootName) return dataModule->FindComponent(name);
  }
  return nullptr;
}

// ---- Single values ------------------------------------------------------------------------------

bool TrsPropSaver::GetPublishProperty(const WideString& propName, Variant& value) {
  // Replaces the name in the shared entry and refills the key buffer, so whatever entry was being
  // worked on is lost. SubstName is cleared so that none of the previous entry's naming remains.
  FProperty.Name = propName;
  FProperty.SubstName.clear();
  ResetBuffer();
  KeyItem.Name = propName;
  const bool result = AssignKeyFromProperty();
  // Assigned on failure as well, so callers must go by the result.
  value = KeyWrapper.AsVariant();
  return result;
}

bool TrsPropSaver::SetPublishProperty(const WideString& propName, const Variant& value) {
  FProperty.Name = propName;
  FProperty.SubstName.clear();
  ResetBuffer();
  KeyItem.Name = propName;
  // The value must go in after the reset, which would wipe it, and before AssignPropertyFromKey,
  // which takes it from the buffer.
  KeyWrapper.SetAsVariant(value);
  return AssignPropertyFromKey();
}

bool TrsPropSaver::GetCustomProperty(const WideString& propName, Variant& value) {
  // Emptied first, so a caller never sees an old value after a failure.
  value = Variant();
  if (FCustomProperties == nullptr) return false;
  TObject* instance = Owner();
  WideString rest = propName;
  if (!FindInstance(instance, rest)) return false;
  value = FCustomProperties->GetPropertyValue(this, instance, rest);
  // An empty variant is how the component says it has no value for this property.
  return !value.IsEmpty();
}

bool TrsPropSaver::SetCustomProperty(const WideString& propName, const Variant& value) {
  if (FCustomProperties == nullptr) return false;
  TObject* instance = Owner();
  WideString rest = propName;
  if (!FindInstance(instance, rest)) return false;
  FCustomProperties->SetPropertyValue(this, instance, rest, value);
  // True means the value was handed over, not that the component accepted it.
  return true;
}

bool TrsPropSaver::GetUserProperty(const WideString& propName, Variant& value) {
  value = Variant();
  if (!FOnGetUserProperty) return false;
  FOnGetUserProperty(this, propName, value);
  // Having a handler is enough for success: a variant it leaves empty still counts as a value and
  // is saved, unlike with custom properties.
  return true;
}

bool TrsPropSaver::SetUserProperty(const WideString& propName, const Variant& value) {
  if (!FOnSetUserProperty) return false;
  // The handler gets its own copy, so whatever it does to the argument doesn't reach the caller's
  // value.
  Variant copy = value;
  FOnSetUserProperty(this, propName, copy);
  return true;
}

Variant TrsPropSaver::GetValue(const WideString& key) {
  TrsStorage* storage = Storage();
  const WideString path = FPreparedSection + key;
  // A stored key wins over the default in the list. The path is complete, so this works whatever
  // root section the storage has at the moment.
  if (storage != nullptr && storage->KeyExist(path)) return storage->GetValue(path);
  Variant result;
  for (int i = 0; i < FProps->Count(); ++i) {
    // Searching the list overwrites FProperty, which is why the load and save loops copy their
    // fields before calling handlers.
    FProperty.SetAsString(FProps->Get(i));
    if (rsCompareText(FProperty.NameInData(), key) != 0) continue;
    // The default is returned as text, not converted: "5" comes back as a string. The first
    // matching entry ends the search even if it has no default, and the result is then empty.
    if (!FProperty.DefValue.empty()) result = Variant(FProperty.DefValue);
    break;
  }
  return result;
}

void TrsPropSaver::SetValue(const WideString& key, const Variant& value) {
  // Goes straight to the storage; the property list and the default stay as they are. Without a
  // storage the value is dropped.
  if (TrsStorage* storage = Storage()) storage->SetValue(FPreparedSection + key, value);
}

void TrsPropSaver::AddEncryptKey(const WideString& keyName) {
  TrsStorage* storage = Storage();
  if (storage == nullptr || storage->Encryptor() == nullptr) return;
  TStrings* keys = storage->Encryptor()->EncryptKeys();
  const WideString text = FPreparedSection + keyName;
  // Repeated saves add a key only once. An entry written without the leading delimiter counts as
  // the same key, so "App\Key" in the list keeps "\App\Key" from being added.
  if (keys->IndexOf(text) >= 0) return;
  if (!text.empty() && rsIsPathDelimiter(text.front()) && keys->IndexOf(text.substr(1)) >= 0) return;
  keys->Add(text);
}

// ---- Registration -------------------------------------------------------------------------------

void rsRegisterPropSaverClasses() {
  // The storage classes are registered along with the saver's, so a caller needs no separate call
  // for them.
  rsRegisterStorageClasses();
  RegisterClasses<TrsPropSaver, TrsAddInProperties>();
}

}  // namespace vlmx
