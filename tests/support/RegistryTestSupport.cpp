/*
 * Gives a test its own registry key and helpers that reach it through the ordinary registry calls,
 * whichever kind is behind them. The constructor sets up the override before it creates the key.
 * The destructor goes backwards: it closes and deletes the key while the override still stands,
 * then drops the override, the driver and the directory.
 */
#include "support/RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>

#include "platform/base/Unicode.h"

using namespace Registry;

std::string TestRegistryName(TTestRegistryKind kind) {
  return kind == TTestRegistryKind::Memory ? "Memory" : "Platform";
}

TTestRegistry::TTestRegistry(TTestRegistryKind kind) : FKind(kind) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  // The seed is drawn once per process and the counter grows with each object: seed 7 gives "7-0",
  // then "7-1".
  const std::string stamp = std::to_string(seed) + "-" + std::to_string(counter++);
  if (kind == TTestRegistryKind::Memory) {
    FMemory = std::make_unique<TMemoryRegistry>();
    FOverride.emplace(*FMemory);
  } else {
    FDirectory = std::filesystem::temp_directory_path() /
                 ("vlmx-registry-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + stamp);
    FFiles = NewPlatformTestRegistry(FDirectory);
    // With a null driver no override is set, and the cleared path makes the destructor skip
    // remove_all.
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
  HKEY sub = nullptr;
  if (RegOpenKeyExW(key, subKey.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) return;
  // Names are collected before anything is deleted, since deleting during the enumeration would
  // shift the indexes and skip subkeys. Children go first because RegDeleteKeyW refuses a key that
  // still has subkeys.
  std::vector<WideString> names;
  WideChar name[512];
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the name's length, so the full capacity is set again each
    // round.
    DWORD length = 512;
    if (RegEnumKeyExW(sub, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  for (const WideString& n : names) DeleteRegistryTree(sub, n);
  RegCloseKey(sub);
  RegDeleteKeyW(key, subKey.c_str());
}

TTestValue ReadTestValue(HKEY key, const WideString& name) {
  TTestValue value;
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, nullptr, &size) != ERROR_SUCCESS)
    return value;
  value.Data.resize(size);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, reinterpret_cast<uint8_t*>(value.Data.data()),
                       &size) != ERROR_SUCCESS)
    return TTestValue{};
  // The second call reports the bytes it really wrote, so the buffer is cut to that.
  value.Data.resize(size);
  value.Found = true;
  return value;
}

RawBytes SzBytes(WideStringView text) {
  RawBytes bytes;
  for (WideChar c : text) {
    // Low byte first: 0x0416 becomes 16 04.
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
