// TrsStorageData: the storage list, the current storage, LoadStorage/SaveStorage and progress.
#include "storage/core/rsStorageData.h"

#include <algorithm>

#include "storage/core/rsStorage.h"

namespace vlmx {

TrsStorageData::TrsStorageData(TComponent* owner) : TComponent(owner) {
  if (!InState(csDesigning)) return;
  rsFindComponent(
      [](TComponent* c) {
        auto* storage = dynamic_cast<TrsStorage*>(c);
        return storage != nullptr && storage->StorageData() == nullptr;
      },
      Owner(), [this](TComponent* c) { static_cast<TrsStorage*>(c)->SetStorageData(this); });
}

void TrsStorageData::BeforeDestruction() {
  // Runs while the object is still whole, so a storage that closes during removal reaches the back
  // end's own DoSave.
  TComponent::BeforeDestruction();
  RemoveStorages();
}

// Without Free() the storages are still removed here, but one that closes now saves only through
// this base class (the back end's part is already gone).
TrsStorageData::~TrsStorageData() { RemoveStorages(); }

void TrsStorageData::RemoveStorages() {
  if (FStoragesRemoved) return;
  // Set before the loop, so the destructor's later call, or one that leads back here during
  // removal, returns at once. The loop ends because RemoveStorage takes its storage off the list
  // in every case.
  FStoragesRemoved = true;
  if (InState(csDesigning)) return;
  while (!FStorageList.empty()) RemoveStorage(FStorageList.back());
}

void TrsStorageData::Publish(TPublished<TrsStorageData>& p) {
  p.Property(u"OnAfterLoad", &TrsStorageData::FOnAfterLoad);
  p.Property(u"OnAfterSave", &TrsStorageData::FOnAfterSave);
  p.Property(u"OnBeforeLoad", &TrsStorageData::FOnBeforeLoad);
  p.Property(u"OnBeforeSave", &TrsStorageData::FOnBeforeSave);
  p.Property(u"OnProgress", &TrsStorageData::FOnProgress);
}

// ---- The storage list -----------------------------------------------------------------------

TrsStorage* TrsStorageData::Storage() const {
  return FCurrentStorageIdx >= 0 && FCurrentStorageIdx < StorageCount()
             ? FStorageList[static_cast<size_t>(FCurrentStorageIdx)]
             : nullptr;
}

TrsStorage* TrsStorageData::Storages(int index) const {
  return index >= 0 && index < StorageCount() ? FStorageList[static_cast<size_t>(index)] : nullptr;
}

void TrsStorageData::SetCurrentStorage(TrsStorage* storage) {
  if (storage == nullptr) {
    FCurrentStorageIdx = -1;
    return;
  }
  auto it = std::find(FStorageList.begin(), FStorageList.end(), storage);
  if (it == FStorageList.end()) {
    // Asked for only when the storage is first listed; making a listed storage current again just
    // moves the index.
    storage->FreeNotification(this);
    FStorageList.push_back(storage);
    it = FStorageList.end() - 1;
  }
  FCurrentStorageIdx = static_cast<int32_t>(it - FStorageList.begin());
}

void TrsStorageData::ForgetStorage(TrsStorage* storage) {
  auto it = std::find(FStorageList.begin(), FStorageList.end(), storage);
  if (it == FStorageList.end()) return;
  const auto index = static_cast<int32_t>(it - FStorageList.begin());
  FStorageList.erase(it);
  // Erasing shifts later entries down by one. With three storages and index 2 current, forgetting
  // entry 0 makes the index 1, still the same storage; forgetting entry 2 itself leaves none
  // current.
  if (FCurrentStorageIdx == index)
    FCurrentStorageIdx = -1;
  else if (FCurrentStorageIdx > index)
    --FCurrentStorageIdx;
}

void TrsStorageData::RemoveStorage(TrsStorage* storage) {
  if (std::find(FStorageList.begin(), FStorageList.end(), storage) == FStorageList.end()) return;
  // A storage that is now linked to another data keeps that link and only leaves this list.
  if (storage->StorageData() == this) {
    // Closing comes before the unlinking below, because a save on close needs the link to this
    // data.
    if (storage->InState(csDestroying)) storage->CloseForRemoval();
    storage->SetStorageData(nullptr);
  }
  ForgetStorage(storage);
}

void TrsStorageData::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove || component == nullptr) return;
  auto* storage = static_cast<TrsStorage*>(nullptr);
  // Compares addresses rather than casting the component, which can be of any type here.
  for (TrsStorage* s : FStorageList) {
    if (s == component) storage = s;
  }
  if (storage == nullptr) return;
  // Storage() is the current storage, not necessarily the one going away. Without a current one,
  // or while this data lives on, the entry is just dropped, with no close or unlinking.
  if (InState(csDestroying) && !InState(csDesigning) && Storage() != nullptr)
    RemoveStorage(storage);
  else
    ForgetStorage(storage);
}

// ---- Loading and saving ---------------------------------------------------------------------

void TrsStorageData::DoProgress() {
  if (!FOnProgress || ProgressItemCount <= 0) return;
  // Widened to 64 bits because the product can pass the 32-bit limit: 30,000,000 * 100 is
  // 3,000,000,000. Division truncates, so 1 of 3 gives 33.
  const auto percent = static_cast<int32_t>(int64_t{ProgressItemCurrent} * 100 / ProgressItemCount);
  // With 1000 items, items 10 to 19 all give 1 and the handler hears it once. The starting value
  // of -1 lets 0 be reported too.
  if (percent > FPreviousPercent) {
    FPreviousPercent = percent;
    FOnProgress(this, percent);
  }
}

void TrsStorageData::LoadStorage() {
  if (FOnBeforeLoad) FOnBeforeLoad(this);
  // Read after OnBeforeLoad, so that handler can still choose the current storage. The pointer is
  // kept, so finish acts on this storage even if the current one changes during DoLoad.
  TrsStorage* storage = Storage();
  if (storage == nullptr) return;
  ProgressItemCount = 0;
  ProgressItemCurrent = 0;
  FPreviousPercent = -1;
  auto finish = [&] {
    storage->SetRootSection(u"");
    if (FOnAfterLoad) FOnAfterLoad(this);
  };
  try {
    DoLoad();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TrsStorageData::SaveStorage() {
  if (FOnBeforeSave) FOnBeforeSave(this);
  TrsStorage* storage = Storage();
  if (storage == nullptr) return;
  const WideString rootSection = storage->RootSection();
  storage->SetRootSection(u"");
  ProgressItemCount = 0;
  ProgressItemCurrent = 0;
  FPreviousPercent = -1;
  auto finish = [&] {
    // Restored before OnAfterSave, so the handler already sees the caller's root section.
    storage->SetRootSection(rootSection);
    if (FOnAfterSave) FOnAfterSave(this);
  };
  try {
    DoSave();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace vlmx
