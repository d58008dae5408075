// Registries for tests: the in-memory one, and the platform's own (Linux: hive files in a
// temporary registry directory; Windows: the real registry), each with a fresh key
// HKEY_CURRENT_USER\Software\vlmx-test-<random> that is removed, with everything below it,
// afterwards.
//
//   TTestRegistry registry(TTestRegistryKind::Memory);
//   HKEY key = registry.Key();                         // KEY_ALL_ACCESS, closed by the registry
//   registry.Memory()->FailSetValue(...);              // the memory registry only
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry/MemoryRegistry.h"
#include "platform/registry/RegistryDriver.h"

namespace vlmx {

enum class TTestRegistryKind { Memory, Platform };
std::string TestRegistryName(TTestRegistryKind kind);  // "Memory", "Platform"

class TTestRegistry {
 public:
  explicit TTestRegistry(TTestRegistryKind kind);
  ~TTestRegistry();
  TTestRegistry(const TTestRegistry&) = delete;
  TTestRegistry& operator=(const TTestRegistry&) = delete;

  TTestRegistryKind Kind() const { return FKind; }
  // The test key's path below HKEY_CURRENT_USER and an open handle on it.
  const WideString& KeyPath() const { return FKeyPath; }
  Registry::HKEY Key() const { return FKey; }
  // The memory registry; none for the platform's.
  Registry::TMemoryRegistry* Memory() const { return FMemory.get(); }
  // Linux: the registry directory of the hive files; empty on Windows and for memory.
  const std::filesystem::path& Directory() const { return FDirectory; }

 private:
  TTestRegistryKind FKind;
  std::unique_ptr<Registry::TMemoryRegistry> FMemory;
  std::unique_ptr<Registry::TRegistryDriver> FFiles;
  std::optional<Registry::TRegistryDriverOverride> FOverride;
  std::filesystem::path FDirectory;
  WideString FKeyPath;
  Registry::HKEY FKey = nullptr;
};

// The platform's registry for tests: Linux, the hive files of dir; Windows, none (the real API).
std::unique_ptr<Registry::TRegistryDriver> NewPlatformTestRegistry(const std::filesystem::path& dir);

// Deletes subKey of key with everything below it, through the registry calls.
void DeleteRegistryTree(Registry::HKEY key, const WideString& subKey);

// A value's type and bytes; type REG_NONE and no bytes with found false when it is missing.
struct TTestValue {
  bool Found = false;
  Registry::DWORD Type = 0;
  RawBytes Data;
};
TTestValue ReadTestValue(Registry::HKEY key, const WideString& name);
// The UTF-16LE bytes of text and its terminating zero (REG_SZ data).
RawBytes SzBytes(WideStringView text);
// Sets a value from bytes; the call's code.
Registry::LSTATUS SetTestValue(Registry::HKEY key, const WideString& name, Registry::DWORD type,
                               const RawBytes& data);

// The system's message text for a Win32 error code as the registry calls report it (UTF-8):
// Windows's own wording on Linux, FormatMessageW's on Windows (whose wording Wine has its own of).
std::string SystemErrorText(Registry::LSTATUS code);

}  // namespace vlmx
