// The one interface behind the registry calls of Registry.h, and the choice of the driver.
//
// Example:
//   using namespace Registry;
//   HKEY key = nullptr;
//   {
//     TMemoryRegistry memory;               // platform/registry/MemoryRegistry.h
//     TRegistryDriverOverride use(memory);  // every Reg... call goes to it until 'use' ends
//     RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-in-memory", 0, nullptr, REG_OPTION_NON_VOLATILE,
//                     KEY_WRITE, nullptr, &key, nullptr);
//     RegCloseKey(key);
//   }
//   const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-in-memory", 0, KEY_READ, &key);
//   if (status != ERROR_FILE_NOT_FOUND) throw std::logic_error("the target's registry has it");
//
// Drivers: the target's own (Linux: the hive files; Windows: the real API), chosen by the build,
// and the in-memory registry of the tests, installable on both targets. A driver implements the W
// calls; the A calls have a default form that converts names and string data with the system's
// 8-bit code page and calls the W form (the Windows driver passes them to the API instead).
//
// Thread: installing a driver is not synchronised with calls in flight; tests install one before
// they make calls and remove it after.
#pragma once

#include "platform/registry/Registry.h"

namespace vlmx {

namespace Registry {

class TRegistryDriver {
 public:
  virtual ~TRegistryDriver() = default;

  virtual LSTATUS ConnectRegistry(const WideChar* machineName, HKEY key, HKEY* result) = 0;
  virtual LSTATUS OpenKey(HKEY key, const WideChar* subKey, DWORD options, REGSAM samDesired,
                          HKEY* result) = 0;
  virtual LSTATUS CreateKey(HKEY key, const WideChar* subKey, WideChar* className, DWORD options,
                            REGSAM samDesired, HKEY* result, DWORD* disposition) = 0;
  virtual LSTATUS QueryInfoKey(HKEY key, WideChar* className, DWORD* classLength, DWORD* subKeys,
                               DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                               DWORD* maxValueNameLength, DWORD* maxValueLength, FILETIME* lastWriteTime) = 0;
  virtual LSTATUS EnumKey(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, WideChar* className,
                          DWORD* classLength, FILETIME* lastWriteTime) = 0;
  virtual LSTATUS EnumValue(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength, DWORD* type,
                            uint8_t* data, DWORD* dataLength) = 0;
  virtual LSTATUS QueryValue(HKEY key, const WideChar* valueName, DWORD* type, uint8_t* data,
                             DWORD* dataLength) = 0;
  virtual LSTATUS SetValue(HKEY key, const WideChar* valueName, DWORD type, const uint8_t* data,
                           DWORD dataSize) = 0;
  virtual LSTATUS DeleteKey(HKEY key, const WideChar* subKey) = 0;
  virtual LSTATUS DeleteValue(HKEY key, const WideChar* valueName) = 0;
  virtual LSTATUS FlushKey(HKEY key) = 0;
  virtual LSTATUS CloseKey(HKEY key) = 0;

  // TRegistryTransaction (Registry.h). By default changes are made as they go: there is nothing
  // to commit and nothing to drop.
  virtual void BeginTransaction() {}
  virtual void CommitTransaction() {}
  virtual void EndTransaction(bool committed) { (void)committed; }

  // ANSI forms; by default through the W forms.
  virtual LSTATUS OpenKeyA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result);
  virtual LSTATUS CreateKeyA(HKEY key, const char* subKey, char* className, DWORD options, REGSAM samDesired,
                             HKEY* result, DWORD* disposition);
  virtual LSTATUS QueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* subKeys,
                                DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                DWORD* maxValueNameLength, DWORD* maxValueLength, FILETIME* lastWriteTime);
  virtual LSTATUS EnumKeyA(HKEY key, DWORD index, char* name, DWORD* nameLength, char* className,
                           DWORD* classLength, FILETIME* lastWriteTime);
  virtual LSTATUS EnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* type,
                             uint8_t* data, DWORD* dataLength);
  virtual LSTATUS QueryValueA(HKEY key, const char* valueName, DWORD* type, uint8_t* data, DWORD* dataLength);
  virtual LSTATUS SetValueA(HKEY key, const char* valueName, DWORD type, const uint8_t* data, DWORD dataSize);
  virtual LSTATUS DeleteKeyA(HKEY key, const char* subKey);
  virtual LSTATUS DeleteValueA(HKEY key, const char* valueName);
};

// How the query calls hand out what they found, for drivers to share.
//
// PutName copies a name and its terminating zero into buffer, whose room (in characters, the
// terminator included) is *length, and sets *length to the name's length. Without buffer or
// length ERROR_INVALID_PARAMETER; when it does not fit ERROR_MORE_DATA, and nothing changes.
LSTATUS PutName(WideStringView name, WideChar* buffer, DWORD* length);
LSTATUS PutName(std::string_view name, char* buffer, DWORD* length);
// PutData sets *dataLength (when given) to the size of bytes and copies them to data (when given)
// if they fit in the *dataLength bytes it had; else ERROR_MORE_DATA and nothing is copied. data
// without dataLength is ERROR_INVALID_PARAMETER.
LSTATUS PutData(const RawBytes& bytes, uint8_t* data, DWORD* dataLength);

// The driver the calls go to: the installed one, else the target's own.
TRegistryDriver& CurrentRegistryDriver();
// The target's own driver (created on first use, lives as long as the process).
TRegistryDriver& PlatformRegistryDriver();

// Installs a driver for its lifetime and puts the previous one back afterwards. Not owned.
class TRegistryDriverOverride {
 public:
  explicit TRegistryDriverOverride(TRegistryDriver& driver);
  ~TRegistryDriverOverride();
  TRegistryDriverOverride(const TRegistryDriverOverride&) = delete;
  TRegistryDriverOverride& operator=(const TRegistryDriverOverride&) = delete;

 private:
  TRegistryDriver* FPrevious;
};

}  // namespace Registry

}  // namespace vlmx
