// TrsStorageClient: the base of components that bind to a storage and hear of changes to its tree
// (the property saver).
//
// Example:
//   class TMyClient : public TrsStorageClient {
//    public:
//     explicit TMyClient(TComponent* owner) : TrsStorageClient(owner) {
//       FNotifications = {scnKeyAdd, scnClear};  // read when the client joins a storage
//     }
//     std::vector<WideString> Added;
//     void StorageNotification(TrsClientNotification code, uintptr_t wparam, intptr_t) override {
//       if (code == scnKeyAdd) Added.push_back(*reinterpret_cast<const WideString*>(wparam));
//     }
//   };
//   TComponent owner(nullptr);
//   auto* storage = new TrsStorage(&owner);
//   auto* client = new TMyClient(&owner);
//   client->SetStorage(storage);
//   storage->WriteString(u"\\a\\k", u"v");  // client->Added: u"k"
//   if (client->Added != std::vector<WideString>{u"k"}) throw std::logic_error("not heard");
//
// WParam is a reference to a wide string valid only during the call, or 0; LParam is always 0.
// The storage link is not owned: the client leaves the old storage's client list and joins the new
// one's (with a free notification), and drops the link when the storage goes. SetActive and
// SetStorage are virtual so that a descendant can take part in them. Active() itself is not: it is
// the flag the storage's client list reads, so a descendant that overrides SetActive to keep a flag
// of its own (the property saver does) leaves the delivery of notifications untouched. The
// destructor unbinds with this class's SetStorage. Single-threaded.
#pragma once

#include <cstdint>

#include "framework/components/Component.h"
#include "storage/util/rsConst.h"

namespace vlmx {

class TrsStorage;

using TrsClientNotifications = TSet<TrsClientNotification>;

class TrsStorageClient : public TComponent {
  VLMX_CLASS(TrsStorageClient, TComponent)

 public:
  explicit TrsStorageClient(TComponent* owner);
  ~TrsStorageClient() override;  // leaves its storage's client list

  // An inactive client receives no notifications but stays subscribed.
  bool Active() const { return FActive; }
  virtual void SetActive(bool value) { FActive = value; }

  TrsStorage* Storage() const { return FStorage; }
  // Nothing when unchanged; otherwise leaves the old storage's client list, then joins the new
  // one's (subscribing to Notifications() as they are at that moment).
  virtual void SetStorage(TrsStorage* value);

  // The codes this client wants.
  TrsClientNotifications Notifications() const { return FNotifications; }

  // Called by the storage's client list; does nothing in the base.
  virtual void StorageNotification(TrsClientNotification /*code*/, uintptr_t /*wparam*/,
                                   intptr_t /*lparam*/) {}

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  TrsClientNotifications FNotifications;

 private:
  bool FActive = true;
  TrsStorage* FStorage = nullptr;
};

}  // namespace vlmx
