// TrsEncryptor: the component a storage lets encrypt its tree right before the storage data
// writes it, and decrypt it right after a load and after every save. The base decides nothing and
// changes nothing: DoEncrypt and DoDecrypt do nothing here; the algorithms live in descendants.
//
//   storage->SetEncryptor(encryptor);   // binds: encryptor->Storage() == storage
//   storage->Save();                    // DoEncrypt, the back end writes, DoDecrypt
//
// The storage calls DoEncrypt/DoDecrypt only while Active is set, and each time first binds the
// encryptor to itself with SetStorage. The Storage link is not owned; the encryptor forgets it
// when the storage goes. Destroy an encryptor through Free() or its owner: a storage that is being
// destroyed too then closes (and saves under save-on-close) through the whole encryptor before the
// link is dropped. Single-threaded: runs inside the storage's load and save.
#pragma once

#include "platform/components/Component.h"

class TrsStorage;

class TrsEncryptor : public TComponent {
  VLMX_CLASS(TrsEncryptor, TComponent)

 public:
  // In design mode makes itself the Encryptor of the last storage found (owner, open forms, data
  // modules) when that storage has none.
  explicit TrsEncryptor(TComponent* owner);
  ~TrsEncryptor() override;
  // Outside design mode, when bound: lets the storage close first if it is being destroyed, then
  // sets the storage's Encryptor to none.
  void BeforeDestruction() override;

  static void Publish(TPublished<TrsEncryptor>& p);

  // The storage encrypts and decrypts only through an active encryptor. Default true.
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }

  // The storage this encryptor is bound to, or none.
  TrsStorage* Storage() const { return FStorage; }
  // Called by the storage: remembers it and asks to hear when it is freed.
  void SetStorage(TrsStorage* storage);

  // Rewrite the bound storage's tree in place. Nothing in the base.
  virtual void DoDecrypt() {}
  virtual void DoEncrypt() {}

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ReleaseStorage();  // closes a storage that is being destroyed, then unlinks

  bool FActive = true;
  TrsStorage* FStorage = nullptr;
};
