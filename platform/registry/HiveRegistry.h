// THiveRegistry: the registry calls over hives held in memory (HiveTree.h), with Win32's
// handles, access rights, error codes and buffer rules. The hive-file driver (Linux) and the
// in-memory driver (tests) derive from it and say where hives come from and where they go.
//
// Predefined keys: HKEY_CURRENT_USER is the root of the user hive, HKEY_LOCAL_MACHINE the root
// of the machine hive, HKEY_CLASSES_ROOT its Software\Classes and HKEY_CURRENT_CONFIG its
// System\CurrentControlSet\Hardware Profiles\Current; HKEY_USERS, HKEY_PERFORMANCE_DATA and
// HKEY_DYN_DATA hold nothing (ERROR_FILE_NOT_FOUND). A call made on a predefined key itself
// takes its hive for the length of the call.
//
// A hive is taken (AcquireHive) when a handle on it is first made and given back
// (ReleaseHive) when the last one closes; a change first makes the hive check all of its keys
// (THive::PrepareChange), so a malformed hive raises before anything in it changes. From then on
// the hive counts as changed, also when the change itself then fails for lack of memory (it raises
// std::bad_alloc): a transaction that ends without Commit reads such a hive again, and one
// written after such a failure is written only when its text differs. Each change is recorded
// in the hive's journal (HiveJournal.h) unless the driver turns that off. While a
// transaction (Registry.h) lives, InTransaction() is true: the derived driver then holds its
// changes rather than writing them, until CommitHeldChanges or DropHeldChanges. Thread-safe:
// every call holds the driver's lock.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/registry/HiveText.h"
#include "platform/registry/HiveTree.h"
#include "platform/registry/RegistryDriver.h"

namespace vlmx {

namespace Registry {

class THiveRegistry : public TRegistryDriver {
 public:
  ~THiveRegistry() override;

  LSTATUS ConnectRegistry(const WideChar* machineName, HKEY key, HKEY* result) override;
  LSTATUS OpenKey(HKEY key, const WideChar* subKey, DWORD options, REGSAM samDesired, HKEY* result) override;
  LSTATUS CreateKey(HKEY key, const WideChar* subKey, WideChar* className, DWORD options, REGSAM samDesired,
                    HKEY* result, DWORD* disposition) override;
  LSTATUS QueryInfoKey(HKEY key, WideChar* className, DWORD* classLength, DWORD* subKeys,
                       DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                       DWORD* maxValueNameLength, DWORD* maxValueLength, FILETIME* lastWriteTime) override;
  LSTATUS EnumKey(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, WideChar* className,
                  DWORD* classLength, FILETIME* lastWriteTime) override;
  LSTATUS EnumValue(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength, DWORD* type,
                    uint8_t* data, DWORD* dataLength) override;
  LSTATUS QueryValue(HKEY key, const WideChar* valueName, DWORD* type, uint8_t* data,
                     DWORD* dataLength) override;
  LSTATUS SetValue(HKEY key, const WideChar* valueName, DWORD type, const uint8_t* data,
                   DWORD dataSize) override;
  LSTATUS DeleteKey(HKEY key, const WideChar* subKey) override;
  LSTATUS DeleteValue(HKEY key, const WideChar* valueName) override;
  LSTATUS FlushKey(HKEY key) override;
  LSTATUS CloseKey(HKEY key) override;

  void BeginTransaction() override;
  void CommitTransaction() override;
  void EndTransaction(bool committed) override;

  // Handles open now (tests check that none is left behind).
  int OpenHandleCount();

 protected:
  // The calls a derived driver may make fail: the key's path in its hive (names joined by '\'),
  // and for values the value's name.
  enum class TOperation { Connect, Open, Create, SetValue, DeleteKey, DeleteValue };

  // The hive of that kind, read when it is not held yet. May raise (the file's errors).
  virtual std::shared_ptr<THive> AcquireHive(THiveKind kind) = 0;
  // The last handle on the hive closed: write it when it changed. Never raises; a failure is
  // returned as a code and the hive stays held, changed.
  virtual LSTATUS ReleaseHive(const std::shared_ptr<THive>& hive) = 0;
  // Write the hive now when it changed. May raise.
  virtual void FlushHive(THive& hive) = 0;
  // Called before each change to the hive, before anything in it changes. May raise (the
  // change is refused, the hive left as it was).
  virtual void BeforeChange(THive& hive);
  // A code other than ERROR_SUCCESS makes the operation fail with it, changing nothing. Asked
  // only while InjectsFailures holds: a key's path costs its depth to build.
  virtual LSTATUS InjectedFailure(TOperation operation, THiveKind kind, const WideString& keyPath,
                                  WideStringView valueName);
  virtual bool InjectsFailures() { return false; }

  // Transactions: the outermost one began (nothing held yet); write every hive with held changes,
  // all or none (may raise; the changes stay held); forget every held change (never raises); the
  // outermost one ended.
  virtual void TransactionBegun() {}
  virtual void CommitHeldChanges() = 0;
  virtual void DropHeldChanges() = 0;
  virtual void TransactionEnded() {}
  bool InTransaction() const { return FTransactions > 0; }

  // Puts fresh's keys and text in the place of hive's, keeping hive itself (its handle count,
  // changed flag and journal): every open handle on hive moves to the key of the same path in the
  // new tree, or is marked deleted when there is none.
  void ReplaceHiveContent(THive& hive, THive&& fresh);

  std::recursive_mutex FLock;
  bool FKeepJournal = true;  // record the changes in THive::Journal

 private:
  struct THandle {
    std::shared_ptr<THive> Hive;
    std::shared_ptr<THiveKey> Key;
    THiveKind Kind = THiveKind::User;
    REGSAM Access = 0;
  };
  class TResolved;

  LSTATUS Resolve(HKEY key, bool createBase, TResolved& out);
  HKEY NewHandle(const TResolved& from, std::shared_ptr<THiveKey> key, REGSAM access);
  void Changed(THive& hive);

  std::unordered_map<uintptr_t, THandle> FHandles;
  uintptr_t FNextHandle = 0x1000;
  int FTransactions = 0;             // transactions living, the outer one and those within it
  bool FTransactionDropped = false;  // one within ended without Commit: the outer can't commit
};

}  // namespace Registry

}  // namespace vlmx
