// TrsEncryptor, the base: the link to its storage and its part in the storage's destruction.
#include "storage/rsEncryptor.h"

#include "storage/rsStorage.h"

TrsEncryptor::TrsEncryptor(TComponent* owner) : TComponent(owner) {
  if (!InState(csDesigning)) return;
  TrsStorage* storage = rsFindComponent<TrsStorage>(Owner());
  if (storage != nullptr && storage->Encryptor() == nullptr) storage->SetEncryptor(this);
}

void TrsEncryptor::BeforeDestruction() {
  TComponent::BeforeDestruction();
  ReleaseStorage();
}

// Without Free() the link is only dropped: a storage closing now would save through an encryptor
// whose algorithms are already gone.
TrsEncryptor::~TrsEncryptor() {
  if (FStorage != nullptr && FStorage->Encryptor() == this) FStorage->SetEncryptor(nullptr);
  FStorage = nullptr;
}

void TrsEncryptor::Publish(TPublished<TrsEncryptor>& p) {
  p.Property(u"Active", &TrsEncryptor::Active, &TrsEncryptor::SetActive).Default(true);
}

void TrsEncryptor::SetStorage(TrsStorage* storage) {
  FStorage = storage;
  if (storage != nullptr) storage->FreeNotification(this);
}

void TrsEncryptor::ReleaseStorage() {
  if (FStorage == nullptr || InState(csDesigning)) return;
  TrsStorage* storage = FStorage;
  if (storage->Encryptor() == this) {
    if (storage->InState(csDestroying)) storage->CloseForRemoval();
    storage->SetEncryptor(nullptr);
  }
  FStorage = nullptr;
}

void TrsEncryptor::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove || component == nullptr || component != FStorage) return;
  if (InState(csDestroying)) {
    ReleaseStorage();
  } else {
    FStorage = nullptr;
  }
}
