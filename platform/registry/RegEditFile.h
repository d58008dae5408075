// The .reg files of the Windows registry editor, so settings move between a Windows machine and
// Linux: read, written, exported from the registry and imported into it.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\vellumix3]
//   @="unnamed"
//   "Title"="Report \"Q3\" in C:\\out"          REG_SZ ('\' and '"' escaped; any other text raw)
//   "Count"=dword:0000002a                      REG_DWORD
//   "Blob"=hex:00,ff,\                          REG_BINARY; hex(N): for any other type, the bytes
//     10                                        as stored (REG_EXPAND_SZ hex(2):, REG_MULTI_SZ
//   "Gone"=-                                    hex(7):, REG_QWORD hex(b):); "=-" deletes a value
//   [-HKEY_CURRENT_USER\old]                    deletes a key with everything below it
//
// Writing: UTF-16LE with a byte-order mark, CR LF, every key (empty ones too) in the order
// given, a string value as "..." only when its data is a zero-terminated UTF-16 text without
// zeros, CR or LF inside (otherwise hex(1):), hex data wrapped as the registry editor wraps it.
// Reading: UTF-16LE with a byte-order mark (UTF-16BE too), else UTF-8 (a byte-order mark
// skipped); the first line must be "Windows Registry Editor Version 5.00", or "REGEDIT4" for the
// older files: 8-bit text in the ANSI code page (platform/locale/CodePage.h) whose hex(1):,
// hex(2): and hex(7): data are that code page's bytes, read as the UTF-16 texts a version 5.00
// file would hold (the same syntax otherwise, the same keys and values); lines starting with
// ';' are comments; strings also take Wine's "\n", "\r" and "\0"; a malformed file raises
// ERegFileError "<file>:<line>: <what>" and nothing of it is applied. Paths start with a
// predefined key's name (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS,
// HKEY_CURRENT_CONFIG, or HKCU, HKLM, HKCR, HKU, HKCC).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace vlmx {

namespace Registry {

class ERegFileError : public EReadError {
 public:
  using EReadError::EReadError;
};

struct TRegFileValue {
  WideString Name;      // empty: the unnamed value
  bool Delete = false;  // "name"=-
  DWORD Type = REG_NONE;
  RawBytes Data;
};

struct TRegFileKey {
  WideString Path;      // full path, the predefined key's name first
  bool Delete = false;  // [-path]
  std::vector<TRegFileValue> Values;
};

std::vector<TRegFileKey> ParseRegFile(std::string_view bytes, const WideString& fileName);
RawBytes WriteRegFile(const std::vector<TRegFileKey>& keys);

// WriteRegFile's bytes made key by key: Add each key in order, then Finish. The sink gets them in
// pieces of about 64 KB as they are made (the byte-order mark in the first, the rest of the
// file from Finish), so a large file need not be held whole.
class TRegFileWriter {
 public:
  explicit TRegFileWriter(std::function<void(std::string_view)> sink);
  void Add(const TRegFileKey& key);
  void Finish();

 private:
  void Flush();
  static constexpr size_t kPiece = 64 * 1024;
  std::function<void(std::string_view)> FSink;
  WideString FText;  // the key being written
  RawBytes FBytes;   // made and not handed to the sink yet
};

// The predefined key a path starts with, and the rest of the path after its '\' (empty for the
// predefined key itself); none for a path that starts with no predefined key's name.
HKEY SplitRegPath(const WideString& path, WideString& subKey);
// The full name of one of those predefined keys ("HKEY_CURRENT_USER"); none for another handle.
const char16_t* RegRootName(HKEY root);

// A registry key as a user writes it, the way the Windows registry tools take it:
// "HKCU\vellumix3", "hkey_local_machine/Software/x". The first name may be a predefined key's,
// full or short (HKEY_CURRENT_USER HKCU, HKEY_LOCAL_MACHINE HKLM, HKEY_CLASSES_ROOT HKCR,
// HKEY_USERS HKU, HKEY_CURRENT_CONFIG HKCC; case ignored); a path that starts with another name
// is below HKEY_CURRENT_USER. Names are separated by '\' or '/'; empty ones (a leading, trailing
// or doubled separator) are no names.
struct TRegKeyPath {
  HKEY Root = nullptr;
  WideString RootName;  // the predefined key's full name, "HKEY_CURRENT_USER"
  WideString SubKey;    // the names below it joined by '\'; empty for the predefined key itself
  WideString Path() const { return SubKey.empty() ? RootName : RootName + u"\\" + SubKey; }
};
TRegKeyPath ParseRegKeyPath(WideStringView text);

// The key at path and every key below it, depth first, subkeys in enumeration order (walked with
// a stack of its own: any depth). The Win32 code of opening path when it can't be read
// (ERROR_FILE_NOT_FOUND for a missing key).
LSTATUS ExportRegistryTree(const WideString& path, std::vector<TRegFileKey>& keys);
// The same, each key handed to each as soon as it is read instead of all kept (what each raises
// ends the walk, every handle closed).
LSTATUS ExportRegistryTree(const WideString& path, const std::function<void(TRegFileKey&&)>& each);
// The key at path alone: its entry (path and values) and the names of its subkeys, each in
// enumeration order. The Win32 code as for ExportRegistryTree.
LSTATUS ReadRegistryKey(const WideString& path, TRegFileKey& entry, std::vector<WideString>& subKeys);
// Applies the keys, wholly or not at all. First every entry is checked against the registry as it
// is: its predefined key supported and openable by the driver in force, every key name and value
// name within the registry's limits, no deletion of a predefined key itself. Then, inside a
// TRegistryTransaction (Registry.h), the keys are applied in order (trees deleted, keys created,
// values set and deleted) and every changed hive is written at once. The first entry that fails
// either step raises EOSError "Cannot <action> "<path>": <system text>" (a hive file that can't
// be written raises its own error), and then no hive changes; nor does one when memory runs out
// (std::bad_alloc), and no handle stays open. On Windows, where the registry makes
// each change as it goes, the check is what keeps an import whole: a call that the registry
// refuses there in spite of it leaves what was applied before.
void ImportRegistryKeys(const std::vector<TRegFileKey>& keys, WideStringView action = u"import");

}  // namespace Registry

}  // namespace vlmx
