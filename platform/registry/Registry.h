// The Win32 registry calls the system uses, with Win32's names, numbers and error codes.
//
// Example:
//   using namespace Registry;
//   HKEY key = nullptr;
//   char16_t read[16] = {};
//   DWORD type = 0, size = sizeof read;
//   LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-example", 0, nullptr,
//                                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
//   if (status == ERROR_SUCCESS) {
//     const char16_t text[] = u"Report";
//     RegSetValueExW(key, u"Title", 0, REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof text);
//     status = RegQueryValueExW(key, u"Title", nullptr, &type, reinterpret_cast<uint8_t*>(read), &size);
//     RegCloseKey(key);
//     RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\vlmx-example");
//   }
//   if (status != ERROR_SUCCESS || type != REG_SZ || WideString(read) != u"Report")
//     throw std::logic_error("not read");
//
// Every call goes to the installed driver (platform/registry/RegistryDriver.h):
//   - Windows: the real registry API, unchanged (W and A forms, FormatMessageW texts).
//   - Linux: hive files in Wine's registry text format inside the registry directory, exactly as
//     in a Wine prefix: "user.reg" is HKEY_CURRENT_USER, "system.reg" HKEY_LOCAL_MACHINE
//     (HKEY_CLASSES_ROOT is its Software\Classes, HKEY_CURRENT_CONFIG its
//     System\CurrentControlSet\Hardware Profiles\Current). A hive file is read when a key of it
//     is first opened and written back (to a temporary file renamed over it, under the lock file
//     "<hive>.lock") when the last handle on it that changed something closes, or on
//     RegFlushKey; a hive nothing changed is never written, nor created. As on Windows, changes
//     that processes make to different keys or values all persist, and of two writes of one
//     value the later one wins: a writer makes its changes again on the hive as it is on disk
//     when it writes. The hives of a folder a running wineserver serves are read (with a notice)
//     but never written: a change raises EFCreateError saying how to stop the server
//     (HiveFileRegistry.h). Remote connections fail with ERROR_BAD_NETPATH.
//   - Tests: the in-memory registry (platform/registry/MemoryRegistry.h), with injected failures.
//
// The calls keep Win32's contracts: lengths of names in characters (without the terminating zero
// on output), of data in bytes; ERROR_MORE_DATA with the needed size when a buffer is too small;
// subkeys and values enumerate in name order (case ignored); RegDeleteKey refuses a key that has
// subkeys (ERROR_ACCESS_DENIED); a handle on a deleted key answers ERROR_KEY_DELETED; a handle's
// access rights are checked (KEY_QUERY_VALUE, KEY_SET_VALUE, KEY_CREATE_SUB_KEY,
// KEY_ENUMERATE_SUB_KEYS). The ANSI forms convert names and string data with the system's 8-bit
// code page (platform/locale/CodePage.h).
//
// Hive files on Linux. Failures of the file itself are exceptions, not codes, so the file is
// named: a hive that can't be read raises EFOpenError; a malformed hive raises
// EHiveFormatError ("<file>:<line>: <what is wrong>") from the call that reads the malformed part
// (keys are indexed when the hive is opened, values parsed when a key's values are first used,
// the whole file checked before the first change) and is never overwritten; a hive that can't be
// written raises EFCreateError from RegFlushKey, while RegCloseKey returns ERROR_REGISTRY_IO_FAILED
// and keeps the changes for a later flush or close. Running out of memory raises std::bad_alloc
// from the call that needed it (there is no code for it): the call makes no handle, the hive's
// file is left as it was, and a change made in part is dropped with the transaction around it.
// The calls are synchronised (one lock per driver); handles may be used from any thread.
#pragma once

#include <cstdint>

#include "platform/base/Exceptions.h"
#include "platform/base/Types.h"

namespace vlmx {

namespace Registry {

struct TKeyHandle;  // opaque
using HKEY = TKeyHandle*;
using DWORD = uint32_t;
using LSTATUS = int32_t;
using REGSAM = uint32_t;
using FILETIME = uint64_t;  // 100-nanosecond intervals since 1601-01-01 (UTC)

// The predefined keys, with Win32's handle values.
constexpr uintptr_t PredefinedKeyValue(uint32_t code) {
  return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(code)));
}
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000003u));
inline const HKEY HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000004u));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000005u));
inline const HKEY HKEY_DYN_DATA = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000006u));

// Value types.
enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
  REG_RESOURCE_LIST = 8,
  REG_FULL_RESOURCE_DESCRIPTOR = 9,
  REG_RESOURCE_REQUIREMENTS_LIST = 10,
  REG_QWORD = 11,
};

// Win32 error codes the registry returns.
enum : LSTATUS {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_OUTOFMEMORY = 14,
  ERROR_WRITE_PROTECT = 19,
  ERROR_WRITE_FAULT = 29,
  ERROR_BAD_NETPATH = 53,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_CALL_NOT_IMPLEMENTED = 120,
  ERROR_BAD_PATHNAME = 161,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_NOACCESS = 998,
  ERROR_BADDB = 1009,
  ERROR_BADKEY = 1010,
  ERROR_CANTOPEN = 1011,
  ERROR_CANTREAD = 1012,
  ERROR_CANTWRITE = 1013,
  ERROR_REGISTRY_IO_FAILED = 1016,
  ERROR_KEY_DELETED = 1018,
  ERROR_CHILD_MUST_BE_VOLATILE = 1021,
};

// Access rights.
enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_CREATE_LINK = 0x0020,
  KEY_WOW64_64KEY = 0x0100,
  KEY_WOW64_32KEY = 0x0200,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_EXECUTE = 0x20019,
  KEY_ALL_ACCESS = 0xF003F,
};

enum : DWORD {
  REG_OPTION_NON_VOLATILE = 0,
  REG_OPTION_VOLATILE = 1,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
};

// Limits of names, in characters.
inline constexpr DWORD MaxKeyNameLength = 255;
inline constexpr DWORD MaxValueNameLength = 16383;

// A hive file that does not follow the format; the message names the file and the line.
class EHiveFormatError : public EReadError {
 public:
  using EReadError::EReadError;
};

// ---- The calls --------------------------------------------------------------------------------
// Parameters as Win32 has them; "reserved" parameters must be 0 or none, security attributes
// none. Names are zero-terminated; a none or empty subKey designates the key itself, a none or
// empty value name the unnamed (default) value.

// The predefined key on another computer ("\\name" or "name"); a none or empty name gives the
// local predefined key itself.
LSTATUS RegConnectRegistryW(const WideChar* machineName, HKEY key, HKEY* result);

LSTATUS RegOpenKeyExW(HKEY key, const WideChar* subKey, DWORD options, REGSAM samDesired, HKEY* result);
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result);

LSTATUS RegCreateKeyExW(HKEY key, const WideChar* subKey, DWORD reserved, WideChar* className, DWORD options,
                        REGSAM samDesired, const void* securityAttributes, HKEY* result, DWORD* disposition);
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options,
                        REGSAM samDesired, const void* securityAttributes, HKEY* result, DWORD* disposition);

// The A form reports the longest names and class in characters, as Windows does.
LSTATUS RegQueryInfoKeyW(HKEY key, WideChar* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorLength,
                         FILETIME* lastWriteTime);
LSTATUS RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorLength,
                         FILETIME* lastWriteTime);

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, WideChar* name, DWORD* nameLength, DWORD* reserved,
                      WideChar* className, DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* className,
                      DWORD* classLength, FILETIME* lastWriteTime);

LSTATUS RegEnumValueW(HKEY key, DWORD index, WideChar* valueName, DWORD* valueNameLength, DWORD* reserved,
                      DWORD* type, uint8_t* data, DWORD* dataLength);
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved,
                      DWORD* type, uint8_t* data, DWORD* dataLength);

LSTATUS RegQueryValueExW(HKEY key, const WideChar* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                         DWORD* dataLength);
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                         DWORD* dataLength);

LSTATUS RegSetValueExW(HKEY key, const WideChar* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                       DWORD dataSize);
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                       DWORD dataSize);

// Deletes a subkey that has no subkeys of its own.
LSTATUS RegDeleteKeyW(HKEY key, const WideChar* subKey);
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);

LSTATUS RegDeleteValueW(HKEY key, const WideChar* valueName);
LSTATUS RegDeleteValueA(HKEY key, const char* valueName);

// Writes the changes of the key's hive to its medium now.
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegCloseKey(HKEY key);

// ---- Around the calls -------------------------------------------------------------------------

// The system's message text for a Win32 error code, ending with its full stop ("Access is
// denied."): FormatMessageW on Windows, Windows's own wording on Linux; empty for a code the
// system has no text for.
WideString RegErrorMessage(LSTATUS code);

// The registry directory of the hive files (Linux), the first of: the one set here (a program's
// --registry DIR), the environment variable VLMX_REGISTRY, WINEPREFIX (as Wine's own tools take
// it), else the default folder $XDG_DATA_HOME/vellumix/registry (~/.local/share/vellumix/registry).
// A variable set to the empty text counts as unset. A folder named by one of the first three must
// exist (a WINEPREFIX must also be absolute, as for Wine): reading or writing a hive of one that
// does not raises the file's error with "The registry folder "<dir>" named by <what> does not
// exist."; only the default folder is created, with its parents, when a hive must be written.
// Setting an empty text goes back to the environment's choice; the previous setting is returned.
// Keys already open keep their hive. No effect on Windows.
struct TRegistryDirectoryChoice {
  WideString Directory;  // empty on Windows
  WideString NamedBy;    // "--registry", "VLMX_REGISTRY", "WINEPREFIX"; empty for the default folder
};
TRegistryDirectoryChoice ChooseRegistryDirectory();
WideString SetRegistryDirectory(const WideString& directory);
WideString RegistryDirectory();  // ChooseRegistryDirectory().Directory

// The registry directory set for a scope (when dir is not empty), then put back as it was.
//
// Example (Linux):
//   using namespace Registry;
//   const WideString before = RegistryDirectory();
//   CreateDir(u"registry");
//   {
//     TRegistryDirectoryScope registry(ExpandFileName(u"registry"));  // a program's --registry DIR
//     if (RegistryDirectory() != ExpandFileName(u"registry")) throw std::logic_error("not set");
//   }
//   if (RegistryDirectory() != before) throw std::logic_error("not put back");
class TRegistryDirectoryScope {
 public:
  explicit TRegistryDirectoryScope(const WideString& dir)
      : FSet(!dir.empty()), FPrevious(FSet ? SetRegistryDirectory(dir) : WideString()) {}
  ~TRegistryDirectoryScope() {
    if (FSet) SetRegistryDirectory(FPrevious);
  }
  TRegistryDirectoryScope(const TRegistryDirectoryScope&) = delete;
  TRegistryDirectoryScope& operator=(const TRegistryDirectoryScope&) = delete;

 private:
  bool FSet;
  WideString FPrevious;
};

// Whether the wide (UTF-16) calls are available; true on both targets.
bool RegHasWideInterface();

// ---- Transactions -----------------------------------------------------------------------------
// All-or-nothing changes, on the driver in force when the transaction begins (which must outlive
// it):
//
// Example:
//   using namespace Registry;
//   HKEY key = nullptr;
//   {
//     TRegistryTransaction transaction;
//     // RegCreateKeyExW, RegSetValueExW, RegDeleteKeyW, storages saving through rsRegData:
//     RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-transaction", 0, nullptr, REG_OPTION_NON_VOLATILE,
//                     KEY_WRITE, nullptr, &key, nullptr);
//     RegCloseKey(key);
//     transaction.Commit();  // every changed hive written, or none; raises on failure
//   }
//   if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-transaction", 0, KEY_READ, &key) != ERROR_SUCCESS)
//     throw std::logic_error("not kept");
//   RegCloseKey(key);
//   RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\vlmx-transaction");
//
// While it lives the hive-file and memory drivers hold every change in memory: closing the last
// handle and RegFlushKey write nothing, and every call reads the held state. Commit writes each
// changed hive, all of them staged as temporary files before the first is renamed over its hive,
// so a failure before the renames changes no hive; it raises the hive file's error (EFCreateError)
// and keeps the changes held. Destroyed without a successful Commit, the transaction drops what
// it holds: the hives are read again at their next use, and handles still open move to the keys
// of the same paths as the files have them (ERROR_KEY_DELETED where a key is gone).
// A transaction begun while another lives on the same driver joins it: its Commit leaves the
// writing to the outer one, and ending it without Commit drops every held change at once and
// makes the outer Commit raise. The transaction is the driver's, not the thread's.
// Windows, the real registry: a pass-through. Changes are made as they go and nothing is dropped,
// so there a caller keeps a change whole by checking everything before it changes anything.
class TRegistryDriver;

class TRegistryTransaction {
 public:
  TRegistryTransaction();
  ~TRegistryTransaction();
  TRegistryTransaction(const TRegistryTransaction&) = delete;
  TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

  void Commit();

 private:
  TRegistryDriver& FDriver;
  bool FCommitted = false;
};

}  // namespace Registry

}  // namespace vlmx
