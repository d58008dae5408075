// rsClientList: the bound clients of one storage and their subscriptions by notification code.
//
// Example:
//   TComponent owner(nullptr);
//   auto* storage = new TrsStorage(&owner);
//   auto* client = new TrsStorageClient(&owner);
//   client->SetStorage(storage);  // the storage's list adds it
//   TrsClientList& list = storage->ClientList();
//   // list.Add subscribes a client to its Notifications() as they are then; a storage sends
//   // through its list: list.DoNotification(scnKeyAdd, reinterpret_cast<uintptr_t>(&name), 0)
//   list.SetActive(false);  // suspended: notifications are lost, not queued
//   list.SetActive(true);
//   if (list.Count() != 1 || list.Items(0) != client) throw std::logic_error("not listed");
//
// A client appears once in the list, in binding order; for every code it is subscribed to, it
// appears once in that code's subscriber array, in subscription order. The subscriptions are taken
// when the client is added: a client that changes its Notifications() later must be removed and
// added again. Delivery skips inactive clients (TrsStorageClient::Active) without unsubscribing
// them.
//
// Ownership: the list is owned by its storage; the clients are not owned. A client removes itself
// (through its storage's free notification) before it goes. A client's StorageNotification may
// remove clients; delivery then never reads a removed entry (a client that moved down may be
// skipped for that one notification). Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Cxx20.h"
#include "storage/util/rsConst.h"

namespace vlmx {

class TrsStorageClient;

class TrsClientList {
 public:
  TrsClientList() = default;
  ~TrsClientList() { Clear(); }
  TrsClientList(const TrsClientList&) = delete;
  TrsClientList& operator=(const TrsClientList&) = delete;

  // The client's index; a client already listed keeps its place and subscriptions.
  int Add(TrsStorageClient* instance);
  int IndexOf(const TrsStorageClient* instance) const;  // -1 when absent
  int Count() const { return static_cast<int>(FList.size()); }
  TrsStorageClient* Items(int index) const;  // none outside the list
  void Remove(TrsStorageClient* instance);   // Delete(IndexOf(instance)) when present
  // Takes the client out of the list and of every subscriber array; an index outside the list
  // is ignored.
  void Delete(int index);
  void Clear();

  bool NotificationExist(TrsClientNotification value) const;
  // Nothing while suspended or without subscribers; otherwise StorageNotification on each active
  // subscriber of the code, in subscription order.
  void DoNotification(TrsClientNotification value, uintptr_t wparam, intptr_t lparam);

  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }

 private:
  // One code's subscribers. The array starts with room for two and doubles when full.
  struct TrsNotifyItem {
    bool Exists = false;  // any subscriber
    std::vector<TrsStorageClient*> Clients;
  };
  static bool ValidCode(int code) { return code >= 0 && code < rsClientNotificationCount; }

  std::vector<TrsStorageClient*> FList;
  TrsNotifyItem FItems[rsClientNotificationCount];
  bool FActive = true;
};

}  // namespace vlmx
