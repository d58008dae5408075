// The registry calls: each goes to the current driver. The ANSI forms of the driver base class.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "platform/locale/CodePage.h"
#include "platform/registry/RegistryDriver.h"

namespace vlmx {

namespace Registry {

namespace {

// Each registry call below looks up the current driver here and passes its arguments on; null
// selects the platform's own driver. The W calls map straight to driver methods. The A calls go to
// methods whose base class forms convert text to UTF-16, call the W method of the same driver and
// convert the results back, so a driver that supplies the W methods gets the ANSI ones with them.
std::atomic<TRegistryDriver*> gInstalled{nullptr};

// The types whose data is text and so gets converted between the code page and UTF-16. Data of
// other types passes through the ANSI calls byte for byte.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// An ANSI name as UTF-16; none stays none.
std::optional<WideString> Widen(const char* text) {
  if (text == nullptr) return std::nullopt;
  return AnsiToWide(text);
}
// The pointer is good only while the optional lives, so callers keep the result of Widen in a
// local variable until the driver call returns. Null and an empty name stay distinct.
const WideChar* Ptr(const std::optional<WideString>& text) { return text ? text->c_str() : nullptr; }

template <class Char>
LSTATUS PutText(std::basic_string_view<Char> text, Char* buffer, DWORD* length) {
  if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
  if (text.size() + 1 > *length) return ERROR_MORE_DATA;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = Char{0};
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// Data as the ANSI calls give it: string types converted to the code page.
RawBytes AnsiData(DWORD type, const RawBytes& wide) {
  if (!IsStringType(type)) return wide;
  // Counts whole UTF-16 units, so an odd last byte is left out: 7 bytes give 3 units. Copying into
  // a string of units also avoids reading the bytes through a pointer that may not be aligned.
  WideString units(wide.size() / 2, u'\0');
  std::memcpy(units.data(), wide.data(), units.size() * 2);
  return WideToAnsi(units);
}

}  // namespace

// ---- What the query calls hand out -------------------------------------------------------------

LSTATUS PutName(WideStringView name, WideChar* buffer, DWORD* length) {
  return PutText(name, buffer, length);
}

LSTATUS PutName(std::string_view name, char* buffer, DWORD* length) { return PutText(name, buffer, length); }

// Hands out data the way the query calls do: the size always, the bytes when there is room.
LSTATUS PutData(const RawBytes& bytes, uint8_t* data, DWORD* dataLength) {
  // Without a buffer this is a size query and succeeds. With one that is too small nothing is
  // copied and the needed size is reported: 10 bytes into room for 4 give ERROR_MORE_DATA and a
  // *dataLength of 10.
  if (data != nullptr) {
    if (dataLength == nullptr) return ERROR_INVALID_PARAMETER;
    if (bytes.size() > *dataLength) {
      *dataLength = static_cast<DWORD>(bytes.size());
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
  }
  if (dataLength != nullptr) *dataLength = static_cast<DWORD>(bytes.size());
  return ERROR_SUCCESS;
}

// ---- Driver choice ----------------------------------------------------------------------------

TRegistryDriver& CurrentRegistryDriver() {
  // Loaded once into a local, so the pointer tested is the pointer used even if another thread
  // changes the driver in between.
  TRegistryDriver* installed = gInstalled.load();
  return installed != nullptr ? *installed : PlatformRegistryDriver();
}

// Swaps the new driver in and remembers the one before it in a single step. Overrides can nest,
// but must end in the reverse order of their start, and the driver must outlive its override
// because only its address is kept.
TRegistryDriverOverride::TRegistryDriverOverride(TRegistryDriver& driver)
    : FPrevious(gInstalled.exchange(&driver)) {}

// Puts back whatever was current before, which for the outermost override is null and so the
// platform's driver.
TRegistryDriverOverride::~TRegistryDriverOverride() { gInstalled.store(FPrevious); }

bool RegHasWideInterface() { return true; }

// ---- Transactions -----------------------------------------------------------------------------

TRegistryTransaction::TRegistryTransaction() : FDriver(CurrentRegistryDriver()) {
  FDriver.BeginTransaction();
}

TRegistryTransaction::~TRegistryTransaction() { FDriver.EndTransaction(FCommitted); }

void TRegistryTransaction::Commit() {
  if (FCommitted) return;
  FDriver.CommitTransaction();
  FCommitted = true;
}

// ---- The calls --------------------------------------------------------------------------------

LSTATUS RegConnectRegistryW(const WideChar* machineName, HKEY key, HKEY* result) {
  return CurrentRegistryDriver().ConnectRegistry(machineName, key, result);
}

LSTATUS RegOpenKeyExW(HKEY key, const WideChar* subKey, DWORD options, REGSAM samDesired, HKEY* result) {
  return CurrentRegistryDriver().OpenKey(key, subKey, options, samDesired, result);
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result) {
  return CurrentRegistryDriver().OpenKeyA(key, subKey, options, samDesired, result);
}

LSTATUS RegCreateKeyExW(HKEY key, const WideChar* subKey, DWORD reserved, WideChar* className, DWORD options,
                        REGSAM samDesired, const void* securityAttributes, HKEY* result, DWORD* disposition) {
  // The driver methods have no parameters for these two, so a caller who passes either gets an
  // error instead of having it silently ignored.
  if (reserved != 0 || securityAttributes != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().CreateKey(key, subKey, className, options, samDesired, result, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options,
                        REGSAM samDesired, const void* securityAttributes, HKEY* result, DWORD* disposition) {
  if (reserved != 0 || securityAttributes != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().CreateKeyA(key, subKey, className, options, samDesired, result, disposition);
}

LSTATUS RegQueryInfoKeyW(HKEY key, WideChar* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorLength,
                         FILETIME* lastWriteTime) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  // The driver is not asked for this, so the caller reads 0. It is set before the driver call and
  // holds 0 even when that call fails.
  if (securityDescriptorLength != nullptr) *securityDescriptorLength = 0;
  return CurrentRegistryDriver().QueryInfoKey(key, className, classLength, subKeys, maxSubKeyLength,
                                              maxClassLength, values, maxValueNameLength, maxValueLength,
                                              lastWriteTime);
}

LSTATUS RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorLength,
                         FILETIME* lastWriteTime) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (securityDescriptorLength != nullptr) *securityDescriptorLength = 0;
  return CurrentRegistryDriver().QueryInfoKeyA(key, className, classLength, subKeys, maxSubKeyLength,
                                               maxClassLength, values, maxValueNameLength, maxValueLength,
                                               lastWriteTime);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, DWORD* reserved,
                      WideChar* className, DWORD* classLength, FILETIME* lastWriteTime) {
  // As in the other calls with a reserved pointer, it must be null; this is checked before the
  // driver sees the call, so no output is touched.
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().EnumKey(key, index, name, nameLength, className, classLength, lastWriteTime);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* className,
                      DWORD* classLength, FILETIME* lastWriteTime) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().EnumKeyA(key, index, name, nameLength, className, classLength,
                                          lastWriteTime);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength, DWORD* reserved,
                      DWORD* type, uint8_t* data, DWORD* dataLength) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().EnumValue(key, index, valueName, valueNameLength, type, data, dataLength);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved,
                      DWORD* type, uint8_t* data, DWORD* dataLength) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().EnumValueA(key, index, valueName, valueNameLength, type, data, dataLength);
}

LSTATUS RegQueryValueExW(HKEY key, const WideChar* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                         DWORD* dataLength) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().QueryValue(key, valueName, type, data, dataLength);
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                         DWORD* dataLength) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().QueryValueA(key, valueName, type, data, dataLength);
}

LSTATUS RegSetValueExW(HKEY key, const WideChar* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                       DWORD dataSize) {
  // Here the reserved argument is a number and not a pointer, so the test is for zero.
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().SetValue(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                       DWORD dataSize) {
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  return CurrentRegistryDriver().SetValueA(key, valueName, type, data, dataSize);
}

LSTATUS RegDeleteKeyW(HKEY key, const WideChar* subKey) {
  return CurrentRegistryDriver().DeleteKey(key, subKey);
}
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
  return CurrentRegistryDriver().DeleteKeyA(key, subKey);
}

LSTATUS RegDeleteValueW(HKEY key, const WideChar* valueName) {
  return CurrentRegistryDriver().DeleteValue(key, valueName);
}
LSTATUS RegDeleteValueA(HKEY key, const char* valueName) {
  return CurrentRegistryDriver().DeleteValueA(key, valueName);
}

LSTATUS RegFlushKey(HKEY key) { return CurrentRegistryDriver().FlushKey(key); }
// The driver is looked up again at each call, so a handle has to be closed while the driver that
// opened it is still current.
LSTATUS RegCloseKey(HKEY key) { return CurrentRegistryDriver().CloseKey(key); }

// ---- ANSI forms through the W forms -------------------------------------------------------------

LSTATUS TRegistryDriver::OpenKeyA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired,
                                  HKEY* result) {
  const auto wide = Widen(subKey);
  return OpenKey(key, Ptr(wide), options, samDesired, result);
}

LSTATUS TRegistryDriver::CreateKeyA(HKEY key, const char* subKey, char* className, DWORD options,
                                    REGSAM samDesired, HKEY* result, DWORD* disposition) {
  const auto wide = Widen(subKey);
  // Not const, because CreateKey takes the class name as a pointer to writable characters.
  auto wideClass = Widen(className);
  return CreateKey(key, Ptr(wide), wideClass ? wideClass->data() : nullptr, options, samDesired, result,
                   disposition);
}

LSTATUS TRegistryDriver::QueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* subKeys,
                                       DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                       DWORD* maxValueNameLength, DWORD* maxValueLength,
                                       FILETIME* lastWriteTime) {
  DWORD classChars = 0;
  LSTATUS rc = QueryInfoKey(key, nullptr, nullptr, subKeys, maxSubKeyLength, &classChars, values,
                            maxValueNameLength, maxValueLength, lastWriteTime);
  if (rc != ERROR_SUCCESS) return rc;
  if (maxClassLength != nullptr) *maxClassLength = classChars;
  if (className == nullptr) return ERROR_SUCCESS;
  WideString wide(classChars + 1, u'\0');
  DWORD length = classChars + 1;
  rc = QueryInfoKey(key, wide.data(), &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  wide.resize(length);
  return PutName(WideToAnsi(wide), className, classLength);
}

LSTATUS TRegistryDriver::EnumKeyA(HKEY key, DWORD index, char* name, DWORD* nameLength, char* className,
                                  DWORD* classLength, FILETIME* lastWriteTime) {
  WideString wide(MaxValueNameLength + 1, u'\0');
  DWORD length = static_cast<DWORD>(wide.size());
  WideString wideClass;
  DWORD classChars = 0;
  if (className != nullptr) {
    wideClass.assign(MaxValueNameLength + 1, u'\0');
    classChars = static_cast<DWORD>(wideClass.size());
  }
  const LSTATUS rc = EnumKey(key, index, wide.data(), &length, className ? wideClass.data() : nullptr,
                             className ? &classChars : nullptr, lastWriteTime);
  if (rc != ERROR_SUCCESS) return rc;
  wide.resize(length);
  const LSTATUS put = PutName(WideToAnsi(wide), name, nameLength);
  if (put != ERROR_SUCCESS || className == nullptr) return put;
  wideClass.resize(classChars);
  return PutName(WideToAnsi(wideClass), className, classLength);
}

LSTATUS TRegistryDriver::EnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                                    DWORD* type, uint8_t* data, DWORD* dataLength) {
  WideString wide(MaxValueNameLength + 1, u'\0');
  DWORD length = static_cast<DWORD>(wide.size());
  DWORD valueType = 0, size = 0;
  LSTATUS rc = EnumValue(key, index, wide.data(), &length, &valueType, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  RawBytes bytes(size, '\0');
  length = static_cast<DWORD>(wide.size());
  rc = EnumValue(key, index, wide.data(), &length, &valueType, reinterpret_cast<uint8_t*>(bytes.data()),
                 &size);
  if (rc != ERROR_SUCCESS) return rc;
  bytes.resize(size);
  wide.resize(length);
  rc = PutName(WideToAnsi(wide), valueName, valueNameLength);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != nullptr) *type = valueType;
  return PutData(AnsiData(valueType, bytes), data, dataLength);
}

// Two calls as in EnumValueA: one for the size, one for the bytes. If the value changes in
// between, the second call's type and size are the ones used, and an error from it goes to the
// caller.
LSTATUS TRegistryDriver::QueryValueA(HKEY key, const char* valueName, DWORD* type, uint8_t* data,
                                     DWORD* dataLength) {
  const auto wide = Widen(valueName);
  DWORD valueType = 0, size = 0;
  LSTATUS rc = QueryValue(key, Ptr(wide), &valueType, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  RawBytes bytes(size, '\0');
  rc = QueryValue(key, Ptr(wide), &valueType, reinterpret_cast<uint8_t*>(bytes.data()), &size);
  if (rc != ERROR_SUCCESS) return rc;
  // The second call may return fewer bytes than the first announced, and the rest of the buffer
  // must not reach the conversion.
  bytes.resize(size);
  if (type != nullptr) *type = valueType;
  return PutData(AnsiData(valueType, bytes), data, dataLength);
}

LSTATUS TRegistryDriver::SetValueA(HKEY key, const char* valueName, DWORD type, const uint8_t* data,
                                   DWORD dataSize) {
  const auto wide = Widen(valueName);
  // Without data there is nothing to convert, so null goes on to SetValue together with the size
  // given, and the driver decides what that means.
  if (!IsStringType(type) || data == nullptr) return SetValue(key, Ptr(wide), type, data, dataSize);
  // The view is made with dataSize and not by looking for a zero, so the zeros between the strings
  // of a REG_MULTI_SZ don't cut it short, and a terminator is converted if dataSize counts it.
  const WideString text = AnsiToWide(std::string_view(reinterpret_cast<const char*>(data), dataSize));
  return SetValue(key, Ptr(wide), type, reinterpret_cast<const uint8_t*>(text.data()),
                  static_cast<DWORD>(text.size() * 2));
}

LSTATUS TRegistryDriver::DeleteKeyA(HKEY key, const char* subKey) {
  const auto wide = Widen(subKey);
  return DeleteKey(key, Ptr(wide));
}

// As in DeleteKeyA, just the name needs converting. A null name reaches DeleteValue as null, not
// as an empty string.
LSTATUS TRegistryDriver::DeleteValueA(HKEY key, const char* valueName) {
  const auto wide = Widen(valueName);
  return DeleteValue(key, Ptr(wide));
}

}  // namespace Registry

}  // namespace vlmx
