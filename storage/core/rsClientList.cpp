// TrsClientList: the bound clients and their subscriber arrays; TrsStorageClient: the client's
// link to its storage.
#include "storage/core/rsClientList.h"

#include <algorithm>

#include "storage/core/rsStorage.h"
#include "storage/core/rsStorageClient.h"

namespace vlmx {

// ---- TrsClientList --------------------------------------------------------------------------

int TrsClientList::Add(TrsStorageClient* instance) {
  if (instance == nullptr) return -1;
  const int existing = IndexOf(instance);
  if (existing >= 0) return existing;
  FList.push_back(instance);
  const TrsClientNotifications wanted = instance->Notifications();
  for (int code = 0; code < rsClientNotificationCount; ++code) {
    if (!wanted.Contains(static_cast<TrsClientNotification>(code))) continue;
    TrsNotifyItem& item = FItems[code];
    if (item.Clients.size() == item.Clients.capacity())
      item.Clients.reserve(std::max<size_t>(2, item.Clients.capacity() * 2));
    item.Clients.push_back(instance);
    item.Exists = true;
  }
  return Count() - 1;
}

int TrsClientList::IndexOf(const TrsStorageClient* instance) const {
  const auto it = std::find(FList.begin(), FList.end(), instance);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

TrsStorageClient* TrsClientList::Items(int index) const {
  return index >= 0 && index < Count() ? FList[static_cast<size_t>(index)] : nullptr;
}

void TrsClientList::Remove(TrsStorageClient* instance) {
  const int index = IndexOf(instance);
  if (index >= 0) Delete(index);
}

void TrsClientList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The pointer is read before the erase, because afterwards the same index names the next client
  // or nothing.
  TrsStorageClient* client = FList[static_cast<size_t>(index)];
  FList.erase(FList.begin() + index);
  for (TrsNotifyItem& item : FItems) {
    std::erase(item.Clients, client);
    // Exists has to be kept in step with Clients, since NotificationExist looks at the flag alone.
    item.Exists = !item.Clients.empty();
  }
}

void TrsClientList::Clear() {
  FList.clear();
  for (TrsNotifyItem& item : FItems) {
    item.Clients.clear();
    item.Exists = false;
  }
}

bool TrsClientList::NotificationExist(TrsClientNotification value) const {
  // ValidCode must come first: it keeps a code outside the range from indexing FItems.
  return ValidCode(value) && FItems[value].Exists;
}

void TrsClientList::DoNotification(TrsClientNotification value, uintptr_t wparam, intptr_t lparam) {
  if (!FActive || !NotificationExist(value)) return;
  // A reference, not a copy, so that a client removed by a handler is gone from the loop as well.
  // With A, B, C listed, if A removes itself at i = 0, B moves to 0 and the next step, i = 1,
  // reaches C.
  const std::vector<TrsStorageClient*>& clients = FItems[value].Clients;
  // A handler may remove clients: the size is read again at every step.
  for (size_t i = 0; i < clients.size(); ++i) {
    TrsStorageClient* client = clients[i];
    if (client->Active()) client->StorageNotification(value, wparam, lparam);
  }
}

// ---- TrsStorageClient -----------------------------------------------------------------------

TrsStorageClient::TrsStorageClient(TComponent* owner) : TComponent(owner) {}

// Leaves the storage's list before the object goes, so that the list keeps no pointer to a
// destroyed client.
TrsStorageClient::~TrsStorageClient() { TrsStorageClient::SetStorage(nullptr); }

void TrsStorageClient::SetStorage(TrsStorage* value) {
  // Setting the same storage again keeps the client's place in the list and its subscriptions.
  if (value == FStorage) return;
  if (FStorage != nullptr) FStorage->ClientList().Remove(this);
  // Set before Add, which calls back into Notifications(): the client already sees its new storage
  // there.
  FStorage = value;
  if (value != nullptr) {
    value->FreeNotification(this);
    value->ClientList().Add(this);
  }
}

void TrsStorageClient::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only the pointer is dropped. The storage itself is being removed, so its client list is not
  // called.
  if (operation == opRemove && component != nullptr && component == FStorage) FStorage = nullptr;
}

}  // namespace vlmx
