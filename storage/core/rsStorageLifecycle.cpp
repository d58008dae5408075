// TrsStorage, the lifecycle: creation and destruction, Open/Close/Active with the lazy load,
// Load, Merge, Save, SaveChanges, ClearAll, the links to storage data and encryptor, the client
// notifications and the published properties.
#include <cstdio>

#include "platform/base/Unicode.h"
#include "storage/core/rsEncryptor.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageClient.h"
#include "storage/core/rsStorageData.h"

namespace vlmx {

namespace {

// Stands in when no handler is installed. Errors raised during destruction end here as text on
// stderr, since they can't be thrown on to a caller.
void DefaultDestroyErrorHandler(const std::exception& error) { std::fprintf(stderr, "%s\n", error.what()); }

TrsDestroyErrorHandler& DestroyErrorHandler() {
  static TrsDestroyErrorHandler handler = DefaultDestroyErrorHandler;
  return handler;
}

}  // namespace

TrsDestroyErrorHandler rsSetDestroyErrorHandler(TrsDestroyErrorHandler handler) {
  TrsDestroyErrorHandler previous = std::move(DestroyErrorHandler());
  DestroyErrorHandler() = handler ? std::move(handler) : TrsDestroyErrorHandler(DefaultDestroyErrorHandler);
  return previous;
}

void rsHandleDestroyError(const std::exception& error) { DestroyErrorHandler()(error); }

// Puts one state in force for the guard's lifetime (withdrawn on every exit).
class TrsStorage::StateGuard {
 public:
  // With active false the guard neither includes nor excludes the state, so a state an outer guard
  // put in force isn't withdrawn early.
  StateGuard(TrsStorage* storage, TrsStorageState state, bool active = true)
      : FStorage(storage), FState(state), FActive(active) {
    if (FActive) FStorage->FCurrentStates.Include(FState);
  }
  ~StateGuard() {
    if (FActive) FStorage->FCurrentStates.Exclude(FState);
  }
  // A copy's destructor would withdraw the state while the first guard still needs it.
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  TrsStorage* FStorage;
  TrsStorageState FState;
  bool FActive;
};

namespace {
// Resumes client notifications on every exit.
struct ResumeGuard {
  TrsStorage* Storage;
  void (TrsStorage::*Resume)();
  ~ResumeGuard() { (Storage->*Resume)(); }
};
}  // namespace

// ---- Creation and destruction ---------------------------------------------------------------

TrsStorage::TrsStorage(TComponent* owner) : TComponent(owner), FKeyWrapper(this), FSectionWrapper(this) {
  // Only a storage created in the designer links itself to components that have no storage yet.
  // FActive is set directly there, so nothing is loaded.
  if (!InState(csDesigning)) return;
  FActive = true;
  rsFindComponent(
      [](TComponent* c) {
        auto* data = dynamic_cast<TrsStorageData*>(c);
        return data != nullptr && data->Storage() == nullptr;
      },
      Owner(), [this](TComponent* c) { SetStorageData(static_cast<TrsStorageData*>(c)); });
  rsFindComponent(
      [](TComponent* c) {
        auto* client = dynamic_cast<TrsStorageClient*>(c);
        return client != nullptr && client->Storage() == nullptr;
      },
      Owner(), [this](TComponent* c) { static_cast<TrsStorageClient*>(c)->SetStorage(this); });
  rsFindComponent(
      [](TComponent* c) {
        auto* encryptor = dynamic_cast<TrsEncryptor*>(c);
        return encryptor != nullptr && encryptor->Storage() == nullptr;
      },
      Owner(), [this](TComponent* c) { SetEncryptor(static_cast<TrsEncryptor*>(c)); });
}

// Order matters: closing may save, which needs data and encryptor; emptying the tree still fires
// the key deletion events; only then are the links cut. The flag is set first, so a second call
// does nothing.
void TrsStorage::Shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  CloseForRemoval();
  try {
    ClearAll();
  } catch (const std::exception& e) {
    rsHandleDestroyError(e);
  }
  // A client that heard of this storage's removal already has dropped its link.
  while (FClientList.Count() > 0) {
    TrsStorageClient* client = FClientList.Items(FClientList.Count() - 1);
    if (client->Storage() == this)
      client->SetStorage(nullptr);
    else
      FClientList.Delete(FClientList.Count() - 1);
  }
  SetStorageData(nullptr);
  SetEncryptor(nullptr);
}

// Runs while the derived object is still whole, so its key events can fire. The destructor then
// finds FShutDown set and returns.
void TrsStorage::BeforeDestruction() {
  TComponent::BeforeDestruction();
  Shutdown();
}

// Without Free() (a storage on the stack, a plain delete) the parts of a derived class are gone
// here: the key events, which typically reach into them, don't fire while the tree is emptied.
TrsStorage::~TrsStorage() {
  if (FShutDown) return;
  FOnKeyAdd = nullptr;
  FOnKeyDeletion = nullptr;
  Shutdown();
}

void TrsStorage::CloseForRemoval() {
  try {
    Close();
  } catch (const std::exception& e) {
    // Close threw before it reached its own reset. Without this one, a later Close would try the
    // failed save again.
    FActive = false;
    rsHandleDestroyError(e);
  }
}

// ---- Notifications --------------------------------------------------------------------------

void TrsStorage::DoNotification(TrsClientNotification code, const WideString* wparam) {
  // The name travels as an address and belongs to the caller's local variable, so a client that
  // wants to keep it must copy it.
  FClientList.DoNotification(code, reinterpret_cast<uintptr_t>(wparam), 0);
}

void TrsStorage::SuspendNotifications() {
  // Calls nest, and only the outermost pair switches the list. A Clear during Merge takes the
  // count 1, 2, 1, and clients stay silent until Merge resumes.
  if (FSuspendCount++ == 0) FClientList.SetActive(false);
}

void TrsStorage::ResumeNotifications() {
  // A surplus call at zero is ignored, so the count can't go negative.
  if (FSuspendCount > 0 && --FSuspendCount == 0) FClientList.SetActive(true);
}

bool TrsStorage::NotificationWanted(TrsClientNotification code) const {
  return FSuspendCount == 0 && FClientList.Active() && FClientList.NotificationExist(code);
}

void TrsStorage::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove || component == nullptr) return;
  if (component == FStorageData) {
    // When this storage is being destroyed too, it closes before the link is lost, so that a save
    // on close can still use it. Otherwise the link is simply dropped, without a save.
    if (InState(csDestroying)) CloseForRemoval();
    FStorageData = nullptr;
  }
  if (component == FEncryptor) {
    if (InState(csDestroying)) CloseForRemoval();
    FEncryptor = nullptr;
  }
  if (auto* client = dynamic_cast<TrsStorageClient*>(component)) FClientList.Remove(client);
}

// ---- Links ----------------------------------------------------------------------------------

void TrsStorage::SetStorageData(TrsStorageData* value) {
  if (value == FStorageData) return;
  TrsStorageData* old = FStorageData;
  // Stored before either component is told: if one calls back into this setter with the same
  // value, the first test ends the recursion.
  FStorageData = value;
  // The old data may serve another storage by now; then its link is left alone.
  if (old != nullptr && old->Storage() == this) old->SetCurrentStorage(nullptr);
  if (value != nullptr) {
    // Has Notification called when the data is freed, which clears the pointer here.
    value->FreeNotification(this);
    value->SetCurrentStorage(this);
  }
}

void TrsStorage::SetEncryptor(TrsEncryptor* value) {
  if (value == FEncryptor) return;
  TrsEncryptor* old = FEncryptor;
  // Same order as in SetStorageData, for the same reason: a call back with this value returns at
  // once.
  FEncryptor = value;
  if (old != nullptr && old->Storage() == this) old->SetStorage(nullptr);
  if (value != nullptr) {
    value->FreeNotification(this);
    value->SetStorage(this);
  }
}

// ---- Activation -----------------------------------------------------------------------------

void TrsStorage::SetActive(bool value) {
  if (value == FActive) return;
  if (value)
    Open();
  else
    Close();
}

void TrsStorage::Open() {
  if (FActive) return;
  if (!InState(csDesigning)) {
    if (InState(csLoading))
      FLazyActive = true;
    else
      Load();
  }
  // Reached only when Load didn't throw; a failed load leaves the storage inactive.
  FActive = true;
}

void TrsStorage::Close() {
  // The destructor releases the wrapper's stream on every way out: already inactive, closed, or
  // left by an exception from Save.
  struct Release {
    TrsKeyWrapper& Wrapper;
    ~Release() { Wrapper.ReleaseMemStream(); }
  } release{FKeyWrapper};
  if (!FActive) return;
  if (FOptions.Contains(soSaveOnClose) && !InState(csDesigning)) Save();
  FActive = false;
}

void TrsStorage::Loaded() {
  TComponent::Loaded();
  if (FLazyActive) {
    // Reset before loading, so a load that throws isn't repeated by another call of Loaded.
    FLazyActive = false;
    Load();
  }
}

// ---- Loading and saving ---------------------------------------------------------------------

void TrsStorage::EncryptStep() {
  if (FEncryptor == nullptr || !FEncryptor->Active()) return;
  FEncryptor->SetStorage(this);
  FEncryptor->DoEncrypt();
}

void TrsStorage::DecryptStep() {
  if (FEncryptor == nullptr || !FEncryptor->Active()) return;
  FEncryptor->SetStorage(this);
  FEncryptor->DoDecrypt();
}

void TrsStorage::ClearAll() {
  StateGuard state(this, ssClearing);
  SuspendNotifications();
  {
    ResumeGuard resume{this, &TrsStorage::ResumeNotifications};
    ReleaseTree();
  }
  DoNotification(scnClear, nullptr);
}

void TrsStorage::Load() {
  // Covers Merge as well, which sees ssLoading and doesn't add ssMerging. Handlers can so tell a
  // full load from a merge into existing content.
  StateGuard state(this, ssLoading);
  ClearAll();
  Merge();
}

void TrsStorage::Merge() {
  StateGuard state(this, ssMerging, !FCurrentStates.Contains(ssLoading));
  if (FOnBeforeLoad) FOnBeforeLoad(this);
  if (FStorageData != nullptr) {
    SuspendNotifications();
    {
      ResumeGuard resume{this, &TrsStorage::ResumeNotifications};
      // SaveChanges lends the data to a temporary storage, so it is pointed back here before use.
      FStorageData->SetCurrentStorage(this);
      FStorageData->LoadStorage();
      // Done while clients are still suspended: when scnLoad arrives, the values are already
      // decrypted.
      DecryptStep();
    }
    DoNotification(scnLoad, nullptr);
  }
  if (FOnAfterLoad) FOnAfterLoad(this);
}

void TrsStorage::Save() {
  StateGuard state(this, ssSaving);
  if (FOnBeforeSave) FOnBeforeSave(this);
  if (FStorageData != nullptr) {
    // Encrypts the tree in memory, not a copy. That is why decryption follows both a successful
    // and a failed save.
    EncryptStep();
    try {
      FStorageData->SetCurrentStorage(this);
      FStorageData->SaveStorage();
    } catch (...) {
      DecryptStep();
      throw;
    }
    DecryptStep();
  }
  if (FOnAfterSave) FOnAfterSave(this);
}

void TrsStorage::SaveChanges(TrsStorageData* defaultData) {
  StateGuard state(this, ssSavingChanges);
  struct Temporary {
    TrsStorage* Storage;
    // Frees the temporary storage even when loading or saving throws.
    ~Temporary() { Free(Storage); }
  } temp{new TrsStorage(Owner())};
  TrsStorage& changes = *temp.Storage;
  changes.SetStorageData(defaultData);
  // Load instead of Open: FActive isn't set, so freeing the copy doesn't save it a second time.
  changes.Load();

  // Every key that is missing in the defaults or differs from them goes into the copy, marked.
  for (int i = 0; i < TotalKeyCount(); ++i) {
    const TrsKeyItem& key = FKeyList[i];
    FKeyWrapper.PKeyItem = &FKeyList[i];
    const WideString fullName = FKeyWrapper.FullName();
    // FindKey leaves the copy's wrapper on the key it found, which EqualValue then compares. With
    // a default of 80, a key holding 80 is skipped, and one holding 100 is copied and marked.
    if (changes.FindKey(fullName, false) >= 0 && changes.FKeyWrapper.EqualValue(&key.Value)) continue;
    if (changes.FindKey(fullName, true) < 0) continue;
    changes.FKeyWrapper.AssignValue(&key.Value);
    // Options are part of the value, so the mark is set after the assignment, which could
    // otherwise overwrite it.
    changes.FKeyWrapper.SetKeyOptions(changes.FKeyWrapper.KeyOptions() | koChanged);
  }
  // Everything else goes.
  for (int i = 0; i < changes.TotalKeyCount();) {
    if (changes.FKeyList[i].Value.Options & koChanged) {
      ++i;
    } else {
      changes.KeyDeleteAt(i);
    }
  }
  // Redirects the copy from the defaults to this storage's own data, which then receives only the
  // marked keys.
  changes.SetStorageData(FStorageData);
  changes.Save();
}

// ---- Published properties -------------------------------------------------------------------

void TrsStorage::Publish(TPublished<TrsStorage>& p) {
  p.Property(u"Active", &TrsStorage::Active, &TrsStorage::SetActive).Default(false);
  p.Property(u"Encryptor", &TrsStorage::Encryptor, &TrsStorage::SetEncryptor);
  p.Property(u"Options", &TrsStorage::Options, &TrsStorage::SetOptions)
      .Default(TrsStorageOptions{soSaveOnClose});
  // Setting this creates the sections on the path that don't exist yet.
  p.Property(u"RootSection", &TrsStorage::RootSection, &TrsStorage::SetRootSection);
  p.Property(u"StorageData", &TrsStorage::StorageData, &TrsStorage::SetStorageData);
  p.Property(u"Version", &TrsStorage::Version);
  p.Property(u"OnAfterLoad", &TrsStorage::FOnAfterLoad);
  p.Property(u"OnAfterSave", &TrsStorage::FOnAfterSave);
  p.Property(u"OnBeforeLoad", &TrsStorage::FOnBeforeLoad);
  p.Property(u"OnBeforeSave", &TrsStorage::FOnBeforeSave);
  p.Property(u"OnKeyAdd", &TrsStorage::FOnKeyAdd);
  p.Property(u"OnKeyDeletion", &TrsStorage::FOnKeyDeletion);
}

}  // namespace vlmx
