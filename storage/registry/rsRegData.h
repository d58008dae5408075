// TrsRegData: the storage data that keeps a storage tree in the registry, below the key RootPath
// of the predefined key RootKey (platform/registry: the real registry on Windows, hive files in
// Wine's format on Linux).
//
// Example:
//   TComponent owner(nullptr);
//   auto* storage = new TrsStorage(&owner);
//   TrsRegData* data = new TrsRegData(&owner);
//   data->SetRootKey(rkCurrentUser);
//   data->SetRootPath(u"Software\\vlmx-example");
//   data->SetUnicode(true);
//   storage->SetStorageData(data);
//   storage->WriteInteger(u"\\view\\Zoom", 2);
//   storage->Save();  // the content below RootPath is replaced by the tree
//   storage->Load();  // subkeys become sections, values become typed keys
//   if (storage->ReadInteger(u"\\view\\Zoom", 0) != 2) throw std::logic_error("not read back");
//
// Layout: the top level of the tree is the key RootKey\RootPath itself; each section is a subkey
// of its parent's key, each storage key a value of its section's key (an empty name is the
// unnamed value). Sections without keys and child sections are written only under
// soSaveEmptySection. Types: kvString REG_SZ; kvBuffer REG_BINARY; kvInteger and kvBoolean
// REG_DWORD (4 bytes); kvPointer REG_DWORD with 8 bytes; kvFloat, kvCurrency, kvDateTime, kvPoint
// and kvInt64 a 10-byte REG_BINARY: the type code as 2 bytes, then the double, the 64-bit
// integer (currency: the amount times 10,000) or X and Y as two 32-bit integers; kvEmpty and
// unknown codes are not written. Read back: REG_SZ and REG_EXPAND_SZ kvString, REG_DWORD
// kvInteger (first 4 bytes), a 10-byte REG_BINARY tagged 4, 5, 6, 8 or 9 kvFloat (5: divided by
// 10,000), kvFloat, kvDateTime, kvPoint, kvInt64, any other REG_BINARY kvBuffer; other types are
// skipped. Values and subkeys are read from the last index down.
//
// Modes: wide (Unicode set) uses the W calls and UTF-16 names; otherwise the A calls with names
// and texts in the system's 8-bit code page. The root path is always opened through the W calls.
// RemoteComputerName connects to HKEY_LOCAL_MACHINE or HKEY_USERS of that computer; any other
// root key, or a failed connection, gives no key (saving fails, loading loads nothing).
//
// Failures raise TrsException "TrsRegData error: <operation>. (<code>) <system text>": saving
// "Open/Create key." (the root path), "Create key." (a section), "Set value." (a value),
// "Flush key." (writing the registry's medium); loading in wide mode "Open key." (a subkey).
// A save that fails part-way puts the content that was below the root path back (copied before
// it was cleared; a root key the save created is removed) and then raises: the registry is left
// as it was. A failed load leaves what was read in the storage. A missing root key loads nothing;
// unreadable values and unknown types are skipped. Errors of the registry's medium itself (a
// malformed or unwritable hive file on Linux) pass through as the platform raises them.
//
// Ownership: none beyond the component's; registry handles are closed on every path.
// Single-threaded. Every walk of the registry and of the tree keeps its own stack of the keys
// open on the way down: a tree of any depth costs no call stack, and time linear in its size.
#pragma once

#include <cstdint>

#include "platform/registry/Registry.h"
#include "storage/core/rsStorageData.h"

namespace vlmx {

enum TrsRegRootKey {
  rkClassesRoot,
  rkCurrentUser,
  rkLocalMachine,
  rkUsers,
  rkPerformanceData,
  rkCurrentConfig,
  rkDynData
};
VLMX_ENUM(TrsRegRootKey, rkClassesRoot, rkCurrentUser, rkLocalMachine, rkUsers, rkPerformanceData,
          rkCurrentConfig, rkDynData)

// The predefined registry key of a root key, and the root key of a predefined key (rkCurrentUser
// for a handle that is none of them).
Registry::HKEY rsRegRootKeyHandle(TrsRegRootKey rootKey);
TrsRegRootKey rsRegRootKeyOf(Registry::HKEY key);

class TrsRegData : public TrsStorageData {
  VLMX_CLASS(TrsRegData, TrsStorageData)

 public:
  // RootKey rkLocalMachine, Unicode off, no remote computer, isNT from the platform.
  explicit TrsRegData(TComponent* owner);
  ~TrsRegData() override;

  // Published: RootKey (default rkLocalMachine), RootPath, Unicode (default False).
  static void Publish(TPublished<TrsRegData>& p);

  TrsRegRootKey RootKey() const { return FRootKey; }
  void SetRootKey(TrsRegRootKey value) { FRootKey = value; }
  // Stored without its leading and trailing backslashes and slashes.
  const WideString& RootPath() const { return FRootPath; }
  void SetRootPath(const WideString& value);
  bool Unicode() const { return FUnicode; }
  void SetUnicode(bool value) { FUnicode = value; }
  const WideString& RemoteComputerName() const { return FRemoteComputerName; }
  void SetRemoteComputerName(const WideString& value) { FRemoteComputerName = value; }

  // RootKey from one of the seven predefined keys; any other handle changes nothing.
  void RootKeyAssign(Registry::HKEY key);

  // The number of values in the key and in every key below it (0 for a key that can't be read).
  int32_t CountRegistryValues(Registry::HKEY key);

 protected:
  void DoLoad() override;
  void DoSave() override;

  // The predefined key, or the remote connection; none when there is no key to start from.
  // remote tells whether the result is a connection to close.
  Registry::HKEY OpenRootKey(bool& remote);
  void WriteRegistryKey(Registry::HKEY key);
  void ClearRegistryKey(Registry::HKEY key);
  void ReadRegistryKey(Registry::HKEY key);

  bool WideMode() const { return FUnicode && isNT; }

  // The platform offers the wide registry calls and non-recursive key deletion.
  bool isNT;

 private:
  void ClearKey(Registry::HKEY key, bool wide);

  WideString FRootPath;
  TrsRegRootKey FRootKey = rkLocalMachine;
  WideString FRemoteComputerName;
  bool FUnicode = false;
};

}  // namespace vlmx
