// Windows: the registry calls passed to the real API, the system's message texts and the
// upper-casing of names.
//
// Our declarations come before windows.h: its macros (HKEY_CURRENT_USER, REG_SZ, ERROR_SUCCESS
// and the others) would otherwise rewrite them. Below, Registry::HKEY and Registry::DWORD are
// ours; the API's are named with "::".
#include "platform/registry/HiveTree.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryDriver.h"

// The API, after our declarations (see above).
#include <windows.h>

namespace vlmx {

namespace Registry {

namespace {

::HKEY Api(HKEY key) { return reinterpret_cast<::HKEY>(key); }
// On Windows both character types are 16 bits wide, so the pointer is only recast: no text is
// copied, none stays none, and the API writes straight into the caller's buffer.
const wchar_t* W(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* W(WideChar* text) { return reinterpret_cast<wchar_t*>(text); }

// A DWORD out-parameter of the API for one of ours (none stays none); copied back when it ends.
class TDword {
 public:
  // The caller's value is loaded first because lengths go both ways: the API reads the room in the
  // buffer from the same variable in which it returns the size.
  explicit TDword(uint32_t* ours) : FOurs(ours), FValue(ours ? *ours : 0) {}
  ~TDword() {
    // This runs whether the call succeeded or not, which is how the needed size reaches the caller
    // along with ERROR_MORE_DATA.
    if (FOurs) *FOurs = static_cast<uint32_t>(FValue);
  }
  // A copy would write to the caller's variable a second time when it ends.
  TDword(const TDword&) = delete;
  TDword& operator=(const TDword&) = delete;
  ::DWORD* Ptr() { return FOurs ? &FValue : nullptr; }

 private:
  uint32_t* FOurs;
  ::DWORD FValue;
};

// Does for a time what TDword does for a number, but only outwards: it starts at zero and reads
// nothing from the caller, so a call that fills in no time yields 0.
class TFileTime {
 public:
  explicit TFileTime(FILETIME* ours) : FOurs(ours) {}
  ~TFileTime() {
    // Joins the two 32-bit halves: high 1 and low 2 give 0x100000002. The high half is widened
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    if (FOurs) *FOurs = (static_cast<uint64_t>(FValue.dwHighDateTime) << 32) | FValue.dwLowDateTime;
  }
  TFileTime(const TFileTime&) = delete;
  TFileTime& operator=(const TFileTime&) = delete;
  ::FILETIME* Ptr() { return FOurs ? &FValue : nullptr; }

 private:
  FILETIME* FOurs;
  ::FILETIME FValue{};
};

class TWin32Registry : public TRegistryDriver {
 public:
  LSTATUS ConnectRegistry(const WideChar* machineName, HKEY key, HKEY* result) override {
    ::HKEY out = nullptr;
    const LSTATUS rc = ::RegConnectRegistryW(W(machineName), Api(key), &out);
    // The local handle starts as null, so a call that fails without setting it gives the caller
    // null and not an undefined handle.
    if (result) *result = reinterpret_cast<HKEY>(out);
    return rc;
  }
  LSTATUS OpenKey(HKEY key, const WideChar* subKey, DWORD options, REGSAM samDesired, HKEY* result) override {
    ::HKEY out = nullptr;
    // A missing result is passed on as null, so that the API judges it and its own error code
    // comes back.
    const LSTATUS rc = ::RegOpenKeyExW(Api(key), W(subKey), options, samDesired, result ? &out : nullptr);
    if (result) *result = reinterpret_cast<HKEY>(out);
    return rc;
  }
  LSTATUS CreateKey(HKEY key, const WideChar* subKey, WideChar* className, DWORD options, REGSAM samDesired,
                    HKEY* result, DWORD* disposition) override {
    ::HKEY out = nullptr;
    // The wrapper must outlive the call: it writes the disposition back when it goes out of scope,
    // after the return value has been taken.
    TDword d(disposition);
    const LSTATUS rc = ::RegCreateKeyExW(Api(key), W(subKey), 0, W(className), options, samDesired, nullptr,
                                         result ? &out : nullptr, d.Ptr());
    if (result) *result = reinterpret_cast<HKEY>(out);
    return rc;
  }
  LSTATUS QueryInfoKey(HKEY key, WideChar* className, DWORD* classLength, DWORD* subKeys,
                       DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                       DWORD* maxValueNameLength, DWORD* maxValueLength, FILETIME* lastWriteTime) override {
    // One wrapper for each optional count; those the caller left out reach the API as null and are
    // not reported.
    TDword cl(classLength), sk(subKeys), msk(maxSubKeyLength), mcl(maxClassLength), v(values),
        mvn(maxValueNameLength), mvl(maxValueLength);
    TFileTime t(lastWriteTime);
    // The two nulls are the reserved parameter and the security descriptor's length, which the
    // driver interface does not carry. The wrappers write back only after this call has returned.
    return ::RegQueryInfoKeyW(Api(key), W(className), cl.Ptr(), nullptr, sk.Ptr(), msk.Ptr(), mcl.Ptr(),
                              v.Ptr(), mvn.Ptr(), mvl.Ptr(), nullptr, t.Ptr());
  }
  LSTATUS EnumKey(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, WideChar* className,
                  DWORD* classLength, FILETIME* lastWriteTime) override {
    // nameLength is room on entry and length on return, so a caller that enumerates in a loop must
    // set it again before each call.
    TDword nl(nameLength), cl(classLength);
    TFileTime t(lastWriteTime);
    return ::RegEnumKeyExW(Api(key), index, W(name), nl.Ptr(), nullptr, W(className), cl.Ptr(), t.Ptr());
  }
  LSTATUS EnumValue(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength, DWORD* type,
                    uint8_t* data, DWORD* dataLength) override {
    // The name's length counts characters and the data's length counts bytes; both pass through
    // unconverted.
    TDword nl(valueNameLength), ty(type), dl(dataLength);
    return ::RegEnumValueW(Api(key), index, W(valueName), nl.Ptr(), nullptr, ty.Ptr(), data, dl.Ptr());
  }
  LSTATUS QueryValue(HKEY key, const WideChar* valueName, DWORD* type, uint8_t* data,
                     DWORD* dataLength) override {
    TDword ty(type), dl(dataLength);
    // With data none and dataLength given, the API reports just the size, so a caller can ask
    // first and allocate afterwards.
    return ::RegQueryValueExW(Api(key), W(valueName), nullptr, ty.Ptr(), data, dl.Ptr());
  }
  LSTATUS SetValue(HKEY key, const WideChar* valueName, DWORD type, const uint8_t* data,
                   DWORD dataSize) override {
    // dataSize is in bytes and for string types should include the terminating zero: u"Report" is
    // 7 units, so 14 bytes.
    return ::RegSetValueExW(Api(key), W(valueName), 0, type, data, dataSize);
  }
  LSTATUS DeleteKey(HKEY key, const WideChar* subKey) override {
    return ::RegDeleteKeyW(Api(key), W(subKey));
  }
  LSTATUS DeleteValue(HKEY key, const WideChar* valueName) override {
    return ::RegDeleteValueW(Api(key), W(valueName));
  }
  LSTATUS FlushKey(HKEY key) override { return ::RegFlushKey(Api(key)); }
  LSTATUS CloseKey(HKEY key) override { return ::RegCloseKey(Api(key)); }

  // The ANSI forms go to the API's own.
  LSTATUS OpenKeyA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result) override {
    ::HKEY out = nullptr;
    // Names go over as 8-bit text and the API converts them, so the base class's conversion
    // through the W form is bypassed.
    const LSTATUS rc = ::RegOpenKeyExA(Api(key), subKey, options, samDesired, result ? &out : nullptr);
    if (result) *result = reinterpret_cast<HKEY>(out);
    return rc;
  }
  LSTATUS CreateKeyA(HKEY key, const char* subKey, char* className, DWORD options, REGSAM samDesired,
                     HKEY* result, DWORD* disposition) override {
    ::HKEY out = nullptr;
    TDword d(disposition);
    const LSTATUS rc = ::RegCreateKeyExA(Api(key), subKey, 0, className, options, samDesired, nullptr,
                                         result ? &out : nullptr, d.Ptr());
    if (result) *result = reinterpret_cast<HKEY>(out);
    return rc;
  }
  LSTATUS QueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* subKeys, DWORD* maxSubKeyLength,
                        DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                        DWORD* maxValueLength, FILETIME* lastWriteTime) override {
    TDword cl(classLength), sk(subKeys), msk(maxSubKeyLength), mcl(maxClassLength), v(values),
        mvn(maxValueNameLength), mvl(maxValueLength);
    TFileTime t(lastWriteTime);
    // Here the API counts the longest names and the class in ANSI characters, so the results can't
    // be used to size buffers for the W form.
    return ::RegQueryInfoKeyA(Api(key), className, cl.Ptr(), nullptr, sk.Ptr(), msk.Ptr(), mcl.Ptr(), v.Ptr(),
                              mvn.Ptr(), mvl.Ptr(), nullptr, t.Ptr());
  }
  LSTATUS EnumKeyA(HKEY key, DWORD index, char* name, DWORD* nameLength, char* className, DWORD* classLength,
                   FILETIME* lastWriteTime) override {
    TDword nl(nameLength), cl(classLength);
    TFileTime t(lastWriteTime);
    return ::RegEnumKeyExA(Api(key), index, name, nl.Ptr(), nullptr, className, cl.Ptr(), t.Ptr());
  }
  LSTATUS EnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* type,
                     uint8_t* data, DWORD* dataLength) override {
    TDword nl(valueNameLength), ty(type), dl(dataLength);
    return ::RegEnumValueA(Api(key), index, valueName, nl.Ptr(), nullptr, ty.Ptr(), data, dl.Ptr());
  }
  LSTATUS QueryValueA(HKEY key, const char* valueName, DWORD* type, uint8_t* data,
                      DWORD* dataLength) override {
    TDword ty(type), dl(dataLength);
    // String data comes back converted to 8-bit text, so its size in bytes can differ from what
    // QueryValue reports for the same value.
    return ::RegQueryValueExA(Api(key), valueName, nullptr, ty.Ptr(), data, dl.Ptr());
  }
  LSTATUS SetValueA(HKEY key, const char* valueName, DWORD type, const uint8_t* data,
                    DWORD dataSize) override {
    // For string types the API takes data as 8-bit text and converts it; other types are stored
    // byte for byte.
    return ::RegSetValueExA(Api(key), valueName, 0, type, data, dataSize);
  }
  LSTATUS DeleteKeyA(HKEY key, const char* subKey) override { return ::RegDeleteKeyA(Api(key), subKey); }
  LSTATUS DeleteValueA(HKEY key, const char* valueName) override {
    return ::RegDeleteValueA(Api(key), valueName);
  }
};

}  // namespace

TRegistryDriver& PlatformRegistryDriver() {
  // Created at the first call; the language guarantees that threads arriving together get the same
  // single object.
  static TWin32Registry driver;
  return driver;
}

WideChar RegUpcaseBeyondAscii(WideChar c) {
  // CharUpperBuffW works in place on a counted buffer, so one unit needs no terminating zero.
  wchar_t unit = static_cast<wchar_t>(c);
  ::CharUpperBuffW(&unit, 1);
  return static_cast<WideChar>(unit);
}

// The directory means nothing to the real registry. Returning an empty text lets
// TRegistryDirectoryScope run unchanged, since putting that back does nothing either.
WideString SetRegistryDirectory(const WideString&) { return WideString(); }
WideString RegistryDirectory() { return WideString(); }
TRegistryDirectoryChoice ChooseRegistryDirectory() { return {}; }

WideString RegErrorMessage(LSTATUS code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the API allocates the text and stores its address through the buffer
  // argument, hence the cast of &buffer. IGNORE_INSERTS leaves placeholders such as %1 as they
  // are, because no arguments are supplied for them.
  const ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<::DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  WideString text;
  // A length of 0 means the system has no text for the code, and the result stays empty.
  if (length != 0 && buffer != nullptr) text.assign(reinterpret_cast<const char16_t*>(buffer), length);
  // The API's buffer belongs to the caller and must go back through LocalFree, after the text has
  // been copied out. The loop below then strips the line break that system messages end with:
  // "Access is denied.\r\n" becomes "Access is denied."
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && text.back() <= u' ') text.pop_back();
  return text;
}

}  // namespace Registry

}  // namespace vlmx
