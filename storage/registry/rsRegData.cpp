// TrsRegData: the component, the root key, loading, saving and the copy that a failed save puts
// back.
#include "storage/registry/rsRegData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "storage/core/rsStorage.h"

using namespace Registry;

namespace {

// ---- Handles ----------------------------------------------------------------------------------

// An open key, closed when it goes (predefined keys and none are left alone by RegCloseKey).
class TKey {
 public:
  TKey() = default;
  explicit TKey(HKEY key) : FKey(key) {}
  ~TKey() { Close(); }
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;

  HKEY Get() const { return FKey; }
  // Closes the key held so far before giving out the slot, so a reused TKey does not leak a
  // handle. The slot is meant to be filled by the open or create call that receives it.
  HKEY* Out() {
    Close();
    return &FKey;
  }
  void Close() {
    if (FKey != nullptr) RegCloseKey(FKey);
    // Cleared so that a later Close, or the destructor, does not close the same handle twice.
    FKey = nullptr;
  }

 private:
  HKEY FKey = nullptr;
};

// KEY_READ lets CopyContent and ClearKey list the content, KEY_CREATE_SUB_KEY lets
// WriteRegistryKey add subkeys, and KEY_SET_VALUE covers both writing and deleting values.
constexpr REGSAM kReadWrite = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// The operation text ends with an open bracket that is closed here: "Flush key. (" with code 5
// gives "Flush key. (5) " followed by the system's message.
[[noreturn]] void RaiseRegError(const char16_t* operation, LSTATUS code) {
  WideString detail(operation);
  detail += AsciiToWide(std::to_string(code));
  detail += u") ";
  detail += RegErrorMessage(code);
  rsRaiseError(eaRegData, detail);
}

// ---- The content below a key, copied before a save clears it ----------------------------------

struct TRegContent {
  // Type and raw bytes are kept as the registry gave them, so value types that the storage itself
  // does not use can go back unchanged too.
  struct TValue {
    WideString Name;
    DWORD Type = 0;
    RawBytes Data;
  };
  WideString Name;  // of a subkey; empty for the key the copy starts at
  std::vector<TValue> Values;
  std::vector<TRegContent> Keys;
};

// Copies the values of key into out, then calls itself for the subkeys, so the tree of TRegContent
// mirrors the tree of keys. It uses the wide calls whatever WideMode says, as PutContentBack does.
void CopyContent(HKEY key, TRegContent& out) {
  DWORD subKeys = 0, values = 0, maxSubKey = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                       &maxData, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // The reported maximum lengths leave out the terminator, hence the extra character. One buffer
  // serves value names and subkey names, so it takes the longer of the two.
  WideString name(std::max(maxName, maxSubKey) + 1, u'\0');
  for (DWORD i = 0; i < values; ++i) {
    TRegContent::TValue value;
    value.Data.resize(maxData);
    // Both lengths go in as capacity and come back as the actual size, so they are set anew on
    // each pass.
    DWORD nameLength = static_cast<DWORD>(name.size()), dataLength = maxData;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.Type,
                      reinterpret_cast<uint8_t*>(value.Data.data()), &dataLength) != ERROR_SUCCESS)
      break;
    value.Name.assign(name.data(), nameLength);
    // Cut from the key's largest data size down to this value's own size, which PutContentBack
    // later passes on as the byte count.
    value.Data.resize(dataLength);
    out.Values.push_back(std::move(value));
  }
  for (DWORD i = 0; i < subKeys; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    WideString subName(name.data(), nameLength);
    TKey sub;
    if (RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    // The element is added first and filled in place. The recursion appends to that element's own
    // Keys, not to this vector, so the reference stays valid.
    out.Keys.emplace_back();
    out.Keys.back().Name = std::move(subName);
    CopyContent(sub.Get(), out.Keys.back());
  }
}

// Best effort: the copy goes back as far as the registry lets it.
void PutContentBack(HKEY key, const TRegContent& content) {
  for (const TRegContent::TValue& value : content.Values)
    RegSetValueExW(key, value.Name.c_str(), 0, value.Type,
                   reinterpret_cast<const uint8_t*>(value.Data.data()),
                   static_cast<DWORD>(value.Data.size()));
  for (const TRegContent& sub : content.Keys) {
    TKey subKey;
    // KEY_WRITE is enough here: the recursion sets values and creates subkeys but reads nothing.
    if (RegCreateKeyExW(key, sub.Name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        subKey.Out(), nullptr) == ERROR_SUCCESS)
      PutContentBack(subKey.Get(), sub);
  }
}

}  // namespace

HKEY rsRegRootKeyHandle(TrsRegRootKey rootKey) {
  switch (rootKey) {
    case rkClassesRoot:
      return HKEY_CLASSES_ROOT;
    case rkCurrentUser:
      return HKEY_CURRENT_USER;
    case rkUsers:
      return HKEY_USERS;
    case rkPerformanceData:
      return HKEY_PERFORMANCE_DATA;
    case rkCurrentConfig:
      return HKEY_CURRENT_CONFIG;
    case rkDynData:
      return HKEY_DYN_DATA;
    // Shares its result with default, so a code outside the enum also means the local machine.
    case rkLocalMachine:
    default:
      return HKEY_LOCAL_MACHINE;
  }
}

// ---- Component --------------------------------------------------------------------------------

TrsRegData::TrsRegData(TComponent* owner) : TrsStorageData(owner), isNT(RegHasWideInterface()) {}

TrsRegData::~TrsRegData() = default;

void TrsRegData::Publish(TPublished<TrsRegData>& p) {
  p.Property(u"RootKey", &TrsRegData::RootKey, &TrsRegData::SetRootKey).Default(rkLocalMachine);
  p.Property(u"RootPath", &TrsRegData::RootPath, &TrsRegData::SetRootPath);
  p.Property(u"Unicode", &TrsRegData::Unicode, &TrsRegData::SetUnicode).Default(false);
}

// Strips delimiters from both ends and keeps the inner ones, since the registry calls expect a
// subkey path without a leading backslash. A value made of delimiters alone becomes empty, and
// DoLoad and DoSave then do nothing.
void TrsRegData::SetRootPath(const WideString& value) {
  size_t begin = 0, end = value.size();
  while (begin < end && rsIsPathDelimiter(value[begin])) ++begin;
  while (end > begin && rsIsPathDelimiter(value[end - 1])) --end;
  FRootPath = value.substr(begin, end - begin);
}

// The reverse of rsRegRootKeyHandle: tries the enum values in order and takes the first that maps
// to key. A handle that is none of the predefined ones leaves FRootKey as it was.
void TrsRegData::RootKeyAssign(HKEY key) {
  for (int k = rkClassesRoot; k <= rkDynData; ++k)
    if (rsRegRootKeyHandle(static_cast<TrsRegRootKey>(k)) == key) {
      FRootKey = static_cast<TrsRegRootKey>(k);
      return;
    }
}

// Returns the key that RootPath is relative to. When remote comes back true the handle is a
// connection the caller must close; otherwise it is a predefined key, or nullptr when the
// connection is not possible.
HKEY TrsRegData::OpenRootKey(bool& remote) {
  remote = false;
  WideString computer = FRemoteComputerName;
  if (computer.empty()) return rsRegRootKeyHandle(FRootKey);
  // A bare name such as HOST becomes \\HOST; a name that already starts with a backslash is taken
  // as it is.
  if (computer[0] != u'\\') computer = u"\\\\" + computer;
  // For another computer only these two root keys are accepted here; a different one gives nullptr
  // without trying to connect.
  if (FRootKey != rkLocalMachine && FRootKey != rkUsers) return nullptr;
  HKEY key = nullptr;
  if (RegConnectRegistryW(computer.c_str(), rsRegRootKeyHandle(FRootKey), &key) != ERROR_SUCCESS)
    return nullptr;
  remote = true;
  return key;
}

// ---- Saving -----------------------------------------------------------------------------------

void TrsRegData::DoSave() {
  // Replaces the whole content below RootPath: copy what is there, clear it, write the storage,
  // flush. The copy has to come before the clearing, because the catch block restores from it.
  // Unlike DoLoad, which returns quietly when the key cannot be opened, a key that can be neither
  // opened nor created raises.
  TrsStorage* storage = Storage();
  // An empty path would open the root key itself, and the clearing below would then empty that.
  if (storage == nullptr || FRootPath.empty()) return;
  bool remote = false;
  TKey base(nullptr);
  const HKEY start = OpenRootKey(remote);
  // Hands a remote connection to base. Being declared before root, base is destroyed after it, so
  // the connection outlives the keys opened through it.
  if (remote) *base.Out() = start;

  TKey root;
  TRegContent before;
  bool existed = RegOpenKeyExW(start, FRootPath.c_str(), 0, kReadWrite, root.Out()) == ERROR_SUCCESS;
  if (existed) {
    CopyContent(root.Get(), before);
  } else {
    LSTATUS rc;
    if (WideMode())
      rc = RegCreateKeyExW(start, FRootPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           root.Out(), nullptr);
    else
      rc = RegCreateKeyExA(start, WideToAnsi(FRootPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_WRITE, nullptr, root.Out(), nullptr);
    if (rc != ERROR_SUCCESS) RaiseRegError(u"Open/Create key. (", rc);
  }

  try {
    // Clearing first removes values and subkeys that the storage no longer holds; writing alone
    // would leave them in place.
    if (existed) ClearRegistryKey(root.Get());
    ProgressItemCount = storage->TotalKeyCount();
    DoProgress();
    WriteRegistryKey(root.Get());
    // Waits until the changes are on disk. It stands inside the try block, so a failed flush is
    // rolled back like a failed write.
    const LSTATUS rc = RegFlushKey(root.Get());
    if (rc != ERROR_SUCCESS) RaiseRegError(u"Flush key. (", rc);
  } catch (...) {
    // Put the registry back as it was, then let the failure go on.
    root.Close();
    TKey again;
    // Opened anew because a key made by the create calls above has KEY_WRITE only, while ClearKey
    // must also list the content.
    if (RegOpenKeyExW(start, FRootPath.c_str(), 0, kReadWrite, again.Out()) == ERROR_SUCCESS) {
      // Removes what the broken save had written so far. The wide calls are used in any mode, in
      // line with CopyContent and PutContentBack.
      ClearKey(again.Get(), true);
      if (existed) {
        PutContentBack(again.Get(), before);
      } else {
        // A deleted key goes away only when its last handle is closed, so this one is closed
        // first.
        again.Close();
        RegDeleteKeyW(start, FRootPath.c_str());
      }
    }
    throw;
  }
}

// Writes the storage's current root section into key, then moves the storage down into each child
// section and calls itself with the matching subkey. The section and the key must correspond on
// entry, and the section is moved back up after each child.
void TrsRegData::WriteRegistryKey(HKEY key) {
  TrsStorage& storage = *Storage();
  const bool wide = WideMode();
  int keyBegin, keyEnd;
  if (storage.KeyRange(keyBegin, keyEnd)) {
    RawBytes data;
    for (int i = keyBegin; i < keyEnd; ++i) {
      const TrsKeyItem& item = *storage.KeyItemAt(i);
      const TrsKeyValue& v = item.Value;
      data.clear();
      // REG_BINARY is the starting type; the cases for text and 32-bit numbers change it.
      DWORD type = REG_BINARY;
      bool write = true;
      switch (v.kvType) {
        case kvString:
          type = REG_SZ;
          if (wide) {
            // The terminator belongs to REG_SZ data and counts in its size: "ab" becomes 61 00 62
            // 00 00 00, six bytes.
            PutUtf16LE(data, v.VString());
            PutLE<uint16_t>(data, 0);
          } else {
            // The A call expects text in the ANSI code page, so the same "ab" is three bytes here,
            // terminator included.
            data = WideToAnsi(v.VString());
            data.push_back('\0');
          }
          break;
        case kvBuffer:
          data.assign(v.VBuffer());
          break;
        case kvInteger:
        case kvBoolean:
          // REG_DWORD does not tell the two kinds apart, so ReadRegistryKey brings a boolean back
          // as an integer.
          type = REG_DWORD;
          PutLE<int32_t>(data, v.VInteger());
          break;
        case kvPointer:
          type = REG_DWORD;
          PutLE<uint64_t>(data, v.VPointer());
          break;
        case kvFloat:
        case kvCurrency:
        case kvDateTime:
        case kvPoint:
        case kvInt64:
          // The registry has no type for these, so the value is ten bytes: the kind in two, then
          // its eight bytes. ReadRegistryKey relies on this size and layout, so both methods must
          // change together.
          PutLE<uint16_t>(data, v.kvType);
          PutLE<uint64_t>(data, v.Bits());  // the double, the integer, or X then Y
          break;
        default:
          write = false;  // kvEmpty and unknown codes
      }
      if (write) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        const DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS rc = wide ? RegSetValueExW(key, item.Name.c_str(), 0, type, bytes, size)
                                : RegSetValueExA(key, WideToAnsi(item.Name).c_str(), 0, type, bytes, size);
        if (rc != ERROR_SUCCESS) RaiseRegError(u"Set value. (", rc);
      }
      // Counted even when nothing was written, so that skipped keys move the progress on as well.
      ++ProgressItemCurrent;
      DoProgress();
    }
  }

  int childBegin, childEnd;
  if (!storage.SectionRange(childBegin, childEnd)) return;
  const bool saveEmpty = storage.Options().Contains(soSaveEmptySection);
  for (int i = childBegin; i < childEnd; ++i) {
    const WideString name = storage.SectionItemAt(i)->Name;
    // Needed before the counts below, which refer to the current root section; the move up at the
    // end of the pass undoes it, or the next child's name would be looked up in the wrong section.
    if (!storage.ChangeDownRootSection(name)) continue;
    // Only direct content is looked at. Without soSaveEmptySection, a section that holds just one
    // empty subsection still gets a key, while the subsection gets none.
    if (storage.KeyCount() > 0 || storage.SectionCount() > 0 || saveEmpty) {
      TKey sub;
      const LSTATUS rc =
          wide ? RegCreateKeyExW(key, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                 sub.Out(), nullptr)
               : RegCreateKeyExA(key, WideToAnsi(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, sub.Out(), nullptr);
      if (rc != ERROR_SUCCESS) RaiseRegError(u"Create key. (", rc);
      WriteRegistryKey(sub.Get());
    }
    storage.ChangeUpRootSection();
  }
}

void TrsRegData::ClearRegistryKey(HKEY key) { ClearKey(key, WideMode()); }

// Empties key but does not delete it. Each subkey is emptied by a recursive call and then deleted,
// and the key's own values go last. The wide flag picks the call family and is passed down,
// because the rollback in DoSave sets it regardless of WideMode.
void TrsRegData::ClearKey(HKEY key, bool wide) {
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0;
  const LSTATUS info = wide ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, &maxName, nullptr, nullptr, nullptr)
                            : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, &maxName, nullptr, nullptr, nullptr);
  if (info != ERROR_SUCCESS) return;
  // Room for the longest name (in bytes for the A calls: two per character at most).
  const DWORD room = (std::max<DWORD>(std::max(maxSubKey, maxName), 259) + 1) * 2;
  WideString wideName(room, u'\0');
  std::string ansiName(room, '\0');

  // Subkeys, the last first; each one's own subkeys before it (key deletion is not recursive).
  for (DWORD i = subKeys; i-- > 0;) {
    // The enumeration call overwrites this with the name's real length, so the full capacity is
    // given again on each pass.
    DWORD length = room;
    WideString name;
    if (wide) {
      if (RegEnumKeyExW(key, i, wideName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        continue;
      name.assign(wideName.data(), length);
    } else {
      if (RegEnumKeyExA(key, i, ansiName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        continue;
    }
    TKey sub;
    const LSTATUS rc = wide ? RegOpenKeyExW(key, name.c_str(), 0, kReadWrite, sub.Out())
                            : RegOpenKeyExA(key, ansiName.c_str(), 0, kReadWrite, sub.Out());
    if (rc != ERROR_SUCCESS) continue;
    // Needed where deleting a key that still has subkeys fails; when isNT is false the deletion is
    // left to do the whole job.
    if (isNT) ClearKey(sub.Get(), wide);
    if (wide)
      RegDeleteKeyW(key, name.c_str());
    else
      RegDeleteKeyA(key, ansiName.c_str());
  }

  // Backwards as well: deleting a value shifts the indexes after it, while the lower ones still to
  // come stay valid. With three values the order is 2, 1, 0.
  for (DWORD i = values; i-- > 0;) {
    DWORD length = room;
    if (wide) {
      if (RegEnumValueW(key, i, wideName.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
          ERROR_SUCCESS)
        RegDeleteValueW(key, wideName.c_str());
    } else {
      if (RegEnumValueA(key, i, ansiName.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
          ERROR_SUCCESS)
        RegDeleteValueA(key, ansiName.c_str());
    }
  }
}

// ---- Loading ----------------------------------------------------------------------------------

void TrsRegData::DoLoad() {
  if (Storage() == nullptr || FRootPath.empty()) return;
  bool remote = false;
  TKey base;
  const HKEY start = OpenRootKey(remote);
  if (remote) *base.Out() = start;
  TKey root;
  // A key that does not exist yet is no error: the load ends with the storage as it was.
  if (RegOpenKeyExW(start, FRootPath.c_str(), 0, KEY_READ, root.Out()) != ERROR_SUCCESS) return;
  // Counting walks the whole tree once more, so it is done only when a progress handler is there
  // to use the total.
  if (OnProgress()) ProgressItemCount = CountRegistryValues(root.Get());
  ReadRegistryKey(root.Get());
}

// Reads key into the storage's current root section: values become keys, subkeys become sections,
// each read by a recursive call. As in WriteRegistryKey, key and section must correspond on entry
// and the section is restored after each child.
void TrsRegData::ReadRegistryKey(HKEY key) {
  TrsStorage& storage = *Storage();
  const bool wide = WideMode();
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  const LSTATUS info = wide ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, &maxName, &maxData, nullptr, nullptr)
                            : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, &maxName, &maxData, nullptr, nullptr);
  if (info != ERROR_SUCCESS) return;
  // At least ten bytes, even if the key has no data at all, so that the fill below and the
  // fixed-size reads of up to ten bytes stay inside the buffer.
  std::vector<uint8_t> buffer(std::max<DWORD>(maxData, 10));
  // Names of any length are read (two bytes per character at most for the A calls).
  const DWORD room = (std::max<DWORD>(std::max(maxName, maxSubKey), 259) + 1) * 2;
  WideString wideName(room, u'\0');
  std::string ansiName(room, '\0');

  // Values, the last first.
  for (DWORD i = values; i-- > 0;) {
    // In and out parameters again: name capacity and buffer size go in, the value's own lengths
    // come out.
    DWORD length = room, type = 0, size = static_cast<DWORD>(buffer.size());
    std::fill(buffer.begin(), buffer.begin() + 10, 0);  // a value with no data reads as zeros
    const LSTATUS rc =
        wide ? RegEnumValueW(key, i, wideName.data(), &length, nullptr, &type, buffer.data(), &size)
             : RegEnumValueA(key, i, ansiName.data(), &length, nullptr, &type, buffer.data(), &size);
    if (rc != ERROR_SUCCESS) break;
    const WideString name =
        wide ? WideString(wideName.data(), length) : AnsiToWide(std::string_view(ansiName.data(), length));
    const uint8_t* data = buffer.data();
    switch (type) {
      case REG_SZ:
      // Nothing is expanded here, so a %NAME% reference reaches the storage as plain text.
      case REG_EXPAND_SZ:
        if (wide) {
          WideString text;
          // Stops at the first null unit or at the end of the data, so text stored without a
          // terminator is read too. For 61 00 62 00 00 00 it takes two characters and stops at k =
          // 4; an odd last byte is ignored.
          for (DWORD k = 0; k + 1 < size; k += 2) {
            const auto unit = LoadLE<uint16_t>(data + k);
            if (unit == 0) break;
            text.push_back(unit);
          }
          storage.WriteString(name, text);
        } else {
          const auto* bytes = reinterpret_cast<const char*>(data);
          // Bounded by size, as registry text need not end with a null.
          storage.WriteString(name, AnsiToWide(std::string_view(bytes, strnlen(bytes, size))));
        }
        break;
      case REG_DWORD:
        storage.WriteInteger(name, LoadLE<int32_t>(data));
        break;
      case REG_BINARY: {
        // Only a ten-byte value can carry a kind in its first two bytes; other sizes give 0 here.
        switch (size == 10 ? LoadLE<uint16_t>(data) : 0) {
          case kvFloat:
            storage.WriteFloat(name, LoadLE<double>(data + 2));
            break;
          case kvCurrency:
            // Currency is an integer count of ten-thousandths: 123400 is read as 12.34 and stored
            // as a float.
            storage.WriteFloat(name, static_cast<double>(LoadLE<int64_t>(data + 2)) / 10000.0);
            break;
          case kvDateTime:
            storage.WriteDateTime(name, LoadLE<double>(data + 2));
            break;
          case kvPoint:
            // X lies at offset 2 and Y at offset 6, four bytes each, after the two bytes of the
            // kind.
            storage.WritePoint(name, TPoint{LoadLE<int32_t>(data + 2), LoadLE<int32_t>(data + 6)});
            break;
          case kvInt64:
            storage.WriteInt64(name, LoadLE<int64_t>(data + 2));
            break;
          default:
            // Plain binary data goes in whole, including its first two bytes.
            storage.WriteBuffer(name, data, static_cast<int>(size));
        }
        break;
      }
      default:
        break;  // other types are not storage keys
    }
    // Values of skipped types count as well, which matches CountRegistryValues.
    ++ProgressItemCurrent;
    DoProgress();
  }

  // Subkeys, the last first.
  for (DWORD i = subKeys; i-- > 0;) {
    DWORD length = room;
    WideString name;
    if (wide) {
      if (RegEnumKeyExW(key, i, wideName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      name.assign(wideName.data(), length);
    } else {
      if (RegEnumKeyExA(key, i, ansiName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      // The storage gets the converted name, while ansiName keeps the original bytes for the open
      // call below.
      name = AnsiToWide(std::string_view(ansiName.data(), length));
    }
    // The section is added before going down into it, so a subkey without any content still
    // appears in the storage.
    storage.SectionAdd(name);
    TKey sub;
    if (wide) {
      const LSTATUS rc = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, sub.Out());
      if (rc != ERROR_SUCCESS) RaiseRegError(u"Open key. (", rc);
    } else if (RegOpenKeyExA(key, ansiName.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) {
      continue;
    }
    // A foreign name holding '/' is a path to the storage: come back to this section by name.
    const bool path = name.find(u'/') != WideString::npos;
    // For a subkey named a/b the way down covers two levels, and one step up would end in a. The
    // full section name is therefore noted before descending and set again afterwards.
    const WideString here = path ? storage.RootSection() : WideString();
    // If the storage does not enter the section, the subkey's content is skipped; reading it
    // anyway would put its values into the parent section.
    if (storage.ChangeDownRootSection(name)) {
      ReadRegistryKey(sub.Get());
      if (path)
        storage.SetRootSection(here);
      else
        storage.ChangeUpRootSection();
    }
  }
}

// Adds up the values of key and of the keys below it, whatever their type: three values here plus
// subkeys with two and none give 5. A key that cannot be queried counts as 0.
int32_t TrsRegData::CountRegistryValues(HKEY key) {
  const bool wide = WideMode();
  DWORD subKeys = 0, maxSubKey = 0, values = 0;
  const LSTATUS info = wide ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, nullptr, nullptr, nullptr, nullptr)
                            : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                               &values, nullptr, nullptr, nullptr, nullptr);
  if (info != ERROR_SUCCESS) return 0;
  int32_t count = static_cast<int32_t>(values);
  // Only subkey names are fetched here, so unlike in ReadRegistryKey the length of value names
  // does not matter.
  const DWORD room = (std::max<DWORD>(maxSubKey, 259) + 1) * 2;
  WideString wideName(room, u'\0');
  std::string ansiName(room, '\0');
  for (DWORD i = subKeys; i-- > 0;) {
    DWORD length = room;
    TKey sub;
    if (wide) {
      if (RegEnumKeyExW(key, i, wideName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      if (RegOpenKeyExW(key, wideName.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    } else {
      if (RegEnumKeyExA(key, i, ansiName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      if (RegOpenKeyExA(key, ansiName.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    }
    count += CountRegistryValues(sub.Get());
  }
  return count;
}
