/*
 * Gives a test a registry of its own and helpers that work on it through the ordinary registry
 * calls. The constructor picks the driver, installs it as the override and only then creates the
 * test key, so that the key is made in that driver. When NewPlatformTestRegistry gives no driver,
 * no override is set. The destructor undoes these steps.
 */
#include "support/RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <vector>

#include "platform/base/Unicode.h"

namespace vlmx {

using namespace Registry;

std::string TestRegistryName(TTestRegistryKind kind) {
  return kind == TTestRegistryKind::Memory ? "Memory" : "Platform";
}

TTestRegistry::TTestRegistry(TTestRegistryKind kind) : FKind(kind) {
  // The seed tells processes apart, the counter the registries of one process: "123-0", then
  // "123-1".
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const std::string stamp = std::to_string(seed) + "-" + std::to_string(counter++);
  if (kind == TTestRegistryKind::Memory) {
    FMemory = std::make_unique<TMemoryRegistry>();
    FOverride.emplace(*FMemory);
  } else {
    FDirectory = std::filesystem::temp_directory_path() /
                 ("vlmx-registry-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + stamp);
    FFiles = NewPlatformTestRegistry(FDirectory);
    // Without a driver the path is emptied, which tells the destructor that there is no directory
    // to remove.
    if (FFiles)
      FOverride.emplace(*FFiles);
    else
      FDirectory.clear();
  }
  FKeyPath = u"Software\\vlmx-test-" + AsciiToWide(stamp);
  const LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, FKeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &FKey, nullptr);
  EXPECT_EQ(rc, ERROR_SUCCESS) << "the test key can't be created";
}

TTestRegistry::~TTestRegistry() {
  // The tree must go while the override still stands. The override goes before the driver it was
  // built on, the directory after that driver.
  if (FKey != nullptr) RegCloseKey(FKey);
  DeleteRegistryTree(HKEY_CURRENT_USER, FKeyPath);
  FOverride.reset();
  FFiles.reset();
  if (!FDirectory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDirectory, ignored);
  }
}

void DeleteRegistryTree(HKEY key, const WideString& subKey) {
  // The keys open on the way down (a test's tree may be deeper than the stack would take one call
  // per level); each is deleted once it has no subkeys left, and one that can't be is skipped.
  struct TLevel {
    // Borrowed from the level beneath, or from the caller for the first one; Key is owned and
    // closed when its level ends.
    HKEY Parent;
    WideString Name;
    HKEY Key;
    DWORD Skipped = 0;  // subkeys left in place
  };
  std::vector<TLevel> stack;
  HKEY sub = nullptr;
  if (RegOpenKeyExW(key, subKey.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) return;
  stack.push_back(TLevel{key, subKey, sub});
  WideChar name[512];
  while (!stack.empty()) {
    TLevel& top = stack.back();
    DWORD length = 512;
    // Skipped is also the index to read: deleting a child moves the next one into its place, so
    // index 0 is read again until a child has to stay, then index 1.
    if (RegEnumKeyExW(top.Key, top.Skipped, name, &length, nullptr, nullptr, nullptr, nullptr) ==
        ERROR_SUCCESS) {
      HKEY child = nullptr;
      if (RegOpenKeyExW(top.Key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
        stack.push_back(TLevel{top.Key, WideString(name, length), child});  // top is not used after this
        continue;
      }
      ++top.Skipped;
      continue;
    }
    RegCloseKey(top.Key);
    // A key that stays is counted in its parent's level; otherwise the loop would find the same
    // subkey again without end.
    const bool deleted = RegDeleteKeyW(top.Parent, top.Name.c_str()) == ERROR_SUCCESS;
    stack.pop_back();
    if (!deleted && !stack.empty()) ++stack.back().Skipped;
  }
}

TTestValue ReadTestValue(HKEY key, const WideString& name) {
  TTestValue value;
  DWORD size = 0;
  // Called without a buffer, this gives just the type and the size to allocate.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, nullptr, &size) != ERROR_SUCCESS)
    return value;
  value.Data.resize(size);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, reinterpret_cast<uint8_t*>(value.Data.data()),
                       &size) != ERROR_SUCCESS)
    return TTestValue{};
  value.Data.resize(size);
  value.Found = true;
  return value;
}

RawBytes SzBytes(WideStringView text) {
  RawBytes bytes;
  for (WideChar c : text) {
    // Low byte first, so U+20AC becomes AC 20.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

LSTATUS SetTestValue(HKEY key, const WideString& name, DWORD type, const RawBytes& data) {
  return RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const uint8_t*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

}  // namespace vlmx
