// TrsRegData: the component, the root key, loading, saving and the copy that a failed save puts
// back.
#include "storage/registry/rsRegData.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

using namespace Registry;

namespace {

// ---- Handles ----------------------------------------------------------------------------------

// An open key, closed when it goes (predefined keys and none are left alone by RegCloseKey).
class TKey {
 public:
  TKey() = default;
  explicit TKey(HKEY key) : FKey(key) {}
  ~TKey() { Close(); }
  TKey(TKey&& other) noexcept : FKey(other.FKey) { other.FKey = nullptr; }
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

// ---- The registry calls of one mode ---------------------------------------------------------

// A name as the registry lists it: Text for the storage, and in the A calls' mode the bytes the
// registry gave, by which the key or value is opened and deleted again.
struct TRegName {
  WideString Text;
  std::string Ansi;
};

// The W calls with UTF-16 names, or the A calls with names in the system's 8-bit code page, so
// a walk of the registry is written once for both modes. One name buffer serves every level of
// a walk and only grows, to the room the longest name needs (in bytes for the A calls: two per
// character at most). Each call answers what the registry call answered.
class TRegCalls {
 public:
  explicit TRegCalls(bool wide) : FWide(wide) {}

  bool Wide() const { return FWide; }

  // The counts of the key's subkeys and values, and its longest data when asked for; all 0 when
  // the key can't be read.
  LSTATUS QueryInfo(HKEY key, DWORD& subKeys, DWORD& values, DWORD* maxData = nullptr) {
    DWORD maxSubKey = 0, maxName = 0;
    subKeys = values = 0;
    const LSTATUS rc = FWide ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                                &values, &maxName, maxData, nullptr, nullptr)
                             : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                                &values, &maxName, maxData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      subKeys = values = 0;
      if (maxData != nullptr) *maxData = 0;
      return rc;
    }
    Fit(std::max(maxName, maxSubKey));
    return rc;
  }

  LSTATUS EnumKey(HKEY key, DWORD index, TRegName& name) {
    DWORD length = Room();
    const LSTATUS rc =
        FWide ? RegEnumKeyExW(key, index, FWideRoom.data(), &length, nullptr, nullptr, nullptr, nullptr)
              : RegEnumKeyExA(key, index, FAnsiRoom.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) TakeName(name, length);
    return rc;
  }

  // A value's name, and its type and data where asked for (as RegEnumValue takes them).
  LSTATUS EnumValue(HKEY key, DWORD index, TRegName& name, DWORD* type = nullptr, uint8_t* data = nullptr,
                    DWORD* size = nullptr) {
    DWORD length = Room();
    const LSTATUS rc = FWide
                           ? RegEnumValueW(key, index, FWideRoom.data(), &length, nullptr, type, data, size)
                           : RegEnumValueA(key, index, FAnsiRoom.data(), &length, nullptr, type, data, size);
    if (rc == ERROR_SUCCESS) TakeName(name, length);
    return rc;
  }

  // By a name the registry listed.
  LSTATUS OpenKey(HKEY key, const TRegName& name, REGSAM sam, TKey& result) {
    return FWide ? RegOpenKeyExW(key, name.Text.c_str(), 0, sam, result.Out())
                 : RegOpenKeyExA(key, name.Ansi.c_str(), 0, sam, result.Out());
  }
  LSTATUS DeleteKey(HKEY key, const TRegName& name) {
    return FWide ? RegDeleteKeyW(key, name.Text.c_str()) : RegDeleteKeyA(key, name.Ansi.c_str());
  }
  LSTATUS DeleteValue(HKEY key, const TRegName& name) {
    return FWide ? RegDeleteValueW(key, name.Text.c_str()) : RegDeleteValueA(key, name.Ansi.c_str());
  }

  // By a name of the storage.
  LSTATUS CreateKey(HKEY parent, const WideString& name, TKey& result) {
    return FWide ? RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, result.Out(), nullptr)
                 : RegCreateKeyExA(parent, WideToAnsi(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_WRITE, nullptr, result.Out(), nullptr);
  }
  LSTATUS SetValue(HKEY key, const WideString& name, DWORD type, std::string_view data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const DWORD size = static_cast<DWORD>(data.size());
    return FWide ? RegSetValueExW(key, name.c_str(), 0, type, bytes, size)
                 : RegSetValueExA(key, WideToAnsi(name).c_str(), 0, type, bytes, size);
  }

 private:
  DWORD Room() const { return static_cast<DWORD>(FWideRoom.size()); }
  void Fit(DWORD longest) {
    const DWORD room = (std::max<DWORD>(longest, 259) + 1) * 2;
    if (room <= Room()) return;
    FWideRoom.resize(room, u'\0');
    FAnsiRoom.resize(room, '\0');
  }
  void TakeName(TRegName& name, DWORD length) {
    if (FWide) {
      name.Text.assign(FWideRoom.data(), length);
    } else {
      name.Ansi.assign(FAnsiRoom.data(), length);
      name.Text = AnsiToWide(name.Ansi);
    }
  }

  bool FWide;
  WideString FWideRoom;
  std::string FAnsiRoom;
};

// The next subkey of a walk that takes a key's subkeys from the last index down, next being
// the number left; false when there is none left or the rest can't be listed.
bool NextSubKey(TRegCalls& calls, HKEY key, DWORD& next, TRegName& name) {
  if (next == 0) return false;
  if (calls.EnumKey(key, --next, name) == ERROR_SUCCESS) return true;
  next = 0;
  return false;
}

// ---- Values: a storage key in its registry form and back ----------------------------------

// The registry type and data of a key's value; false for kvEmpty and unknown codes, which are
// not written.
bool EncodeValue(const TrsKeyValue& v, bool wide, DWORD& type, RawBytes& data) {
  data.clear();
  type = REG_BINARY;
  switch (v.kvType) {
    case kvString:
      type = REG_SZ;
      if (wide) {
        PutUtf16LE(data, v.VString());
        PutLE<uint16_t>(data, 0);
      } else {
        data = WideToAnsi(v.VString());
        data.push_back('\0');
      }
      return true;
    case kvBuffer:
      data.assign(v.VBuffer());
      return true;
    case kvInteger:
    case kvBoolean:
      type = REG_DWORD;
      PutLE<int32_t>(data, v.VInteger());
      return true;
    case kvPointer:
      type = REG_DWORD;
      PutLE<uint64_t>(data, v.VPointer());
      return true;
    case kvFloat:
    case kvCurrency:
    case kvDateTime:
    case kvPoint:
    case kvInt64:
      PutLE<uint16_t>(data, v.kvType);
      PutLE<uint64_t>(data, v.Bits());  // the double, the integer, or X then Y
      return true;
    default:
      return false;
  }
}

// A value read from the registry as a key of the current section; other types are not storage
// keys. REQUIRES: at least 10 bytes at data (zeros past size).
void DecodeValue(TrsStorage& storage, const WideString& name, DWORD type, const uint8_t* data, DWORD size,
                 bool wide) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      if (wide) {
        WideString text;
        for (DWORD k = 0; k + 1 < size; k += 2) {
          const auto unit = LoadLE<uint16_t>(data + k);
          if (unit == 0) break;
          text.push_back(unit);
        }
        storage.WriteString(name, text);
      } else {
        const auto* bytes = reinterpret_cast<const char*>(data);
        storage.WriteString(name, AnsiToWide(std::string_view(bytes, strnlen(bytes, size))));
      }
      break;
    case REG_DWORD:
      storage.WriteInteger(name, LoadLE<int32_t>(data));
      break;
    case REG_BINARY:
      switch (size == 10 ? LoadLE<uint16_t>(data) : 0) {
        case kvFloat:
          storage.WriteFloat(name, LoadLE<double>(data + 2));
          break;
        case kvCurrency:
          storage.WriteFloat(name, static_cast<double>(LoadLE<int64_t>(data + 2)) / 10000.0);
          break;
        case kvDateTime:
          storage.WriteDateTime(name, LoadLE<double>(data + 2));
          break;
        case kvPoint:
          storage.WritePoint(name, TPoint{LoadLE<int32_t>(data + 2), LoadLE<int32_t>(data + 6)});
          break;
        case kvInt64:
          storage.WriteInt64(name, LoadLE<int64_t>(data + 2));
          break;
        default:
          storage.WriteBuffer(name, data, static_cast<int>(size));
      }
      break;
    default:
      break;
  }
}

// ---- The content below a key, copied before a save clears it ----------------------------------

// The keys in the order they are visited: a key, then each of its subkeys with everything below
// it. Kept flat, so neither the copy nor its release goes through one call per level.
struct TRegContent {
  struct TValue {
    WideString Name;
    DWORD Type = 0;
    size_t DataAt = 0;  // into Data
    DWORD DataSize = 0;
  };
  struct TKeyCopy {
    WideString Name;   // of a subkey; empty for the key the copy starts at
    size_t Depth = 0;  // 0 for the key the copy starts at
    std::vector<TValue> Values;
  };
  std::vector<TKeyCopy> Keys;
  RawBytes Data;  // every value's data, one after the other
};

// The values of key into copy (their data onto data), and the number of its subkeys. False when
// the key can't be read.
bool CopyValues(TRegCalls& calls, HKEY key, TRegContent::TKeyCopy& copy, RawBytes& data, DWORD& subKeys) {
  DWORD values = 0, maxData = 0;
  if (calls.QueryInfo(key, subKeys, values, &maxData) != ERROR_SUCCESS) return false;
  TRegName name;
  copy.Values.reserve(values);
  for (DWORD i = 0; i < values; ++i) {
    const size_t at = data.size();
    data.resize(at + maxData);  // room for the longest, cut to the value's size
    DWORD type = 0, dataLength = maxData;
    const LSTATUS rc =
        calls.EnumValue(key, i, name, &type, reinterpret_cast<uint8_t*>(data.data() + at), &dataLength);
    data.resize(rc == ERROR_SUCCESS ? at + dataLength : at);
    if (rc != ERROR_SUCCESS) break;
    copy.Values.push_back(TRegContent::TValue{name.Text, type, at, dataLength});
  }
  return true;
}

void CopyContent(HKEY key, TRegContent& out) {
  struct TFrame {
    TKey Key;
    DWORD Next, SubKeys;
  };
  TRegCalls calls(true);
  out.Keys.emplace_back();
  DWORD subKeys = 0;
  if (!CopyValues(calls, key, out.Keys.back(), out.Data, subKeys)) return;
  std::vector<TFrame> stack;
  stack.push_back(TFrame{TKey(), 0, subKeys});
  const auto keyOf = [key](const TFrame& f) { return f.Key.Get() != nullptr ? f.Key.Get() : key; };
  TRegName name;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.SubKeys) {
      stack.pop_back();
      continue;
    }
    if (calls.EnumKey(keyOf(top), top.Next++, name) != ERROR_SUCCESS) {
      top.Next = top.SubKeys;
      continue;
    }
    TKey sub;
    if (calls.OpenKey(keyOf(top), name, KEY_READ, sub) != ERROR_SUCCESS) continue;
    TRegContent::TKeyCopy copy;
    copy.Name = name.Text;
    copy.Depth = stack.size();
    out.Keys.push_back(std::move(copy));
    if (CopyValues(calls, sub.Get(), out.Keys.back(), out.Data, subKeys))
      stack.push_back(TFrame{std::move(sub), 0, subKeys});  // top is not used after this
  }
}

// Best effort: the copy goes back as far as the registry lets it (below a key that can't be
// created, nothing).
void PutContentBack(HKEY key, const TRegContent& content) {
  TRegCalls calls(true);
  std::vector<TKey> open;  // the keys made on the way to the current one, below key
  for (const TRegContent::TKeyCopy& copy : content.Keys) {
    if (copy.Depth > open.size() + 1) continue;  // below a key that could not be made
    open.resize(copy.Depth == 0 ? 0 : copy.Depth - 1);
    HKEY target = key;
    if (copy.Depth > 0) {
      const HKEY parent = open.empty() ? key : open.back().Get();
      TKey made;
      if (calls.CreateKey(parent, copy.Name, made) != ERROR_SUCCESS) continue;
      open.push_back(std::move(made));
      target = open.back().Get();
    }
    for (const TRegContent::TValue& value : copy.Values)
      calls.SetValue(target, value.Name, value.Type,
                     std::string_view(content.Data).substr(value.DataAt, value.DataSize));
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

TrsRegRootKey rsRegRootKeyOf(HKEY key) {
  for (int k = rkClassesRoot; k <= rkDynData; ++k)
    if (rsRegRootKeyHandle(static_cast<TrsRegRootKey>(k)) == key) return static_cast<TrsRegRootKey>(k);
  return rkCurrentUser;
}

void TrsRegData::RootKeyAssign(HKEY key) {
  const TrsRegRootKey rootKey = rsRegRootKeyOf(key);
  if (rsRegRootKeyHandle(rootKey) == key) FRootKey = rootKey;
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
  TrsStorage* storage = Storage();
  if (storage == nullptr || FRootPath.empty()) return;
  bool remote = false;
  TKey base(nullptr);
  const HKEY start = OpenRootKey(remote);
  if (remote) *base.Out() = start;

  TKey root;
  TRegContent before;
  bool existed = RegOpenKeyExW(start, FRootPath.c_str(), 0, kReadWrite, root.Out()) == ERROR_SUCCESS;
  if (existed) {
    CopyContent(root.Get(), before);
  } else {
    const LSTATUS rc = TRegCalls(WideMode()).CreateKey(start, FRootPath, root);
    if (rc != ERROR_SUCCESS) RaiseRegError(u"Open/Create key. (", rc);
  }

  try {
    if (existed) ClearRegistryKey(root.Get());
    ProgressItemCount = storage->TotalKeyCount();
    DoProgress();
    WriteRegistryKey(root.Get());
    const LSTATUS rc = RegFlushKey(root.Get());
    if (rc != ERROR_SUCCESS) RaiseRegError(u"Flush key. (", rc);
  } catch (...) {
    // Put the registry back as it was, then let the failure go on.
    root.Close();
    TKey again;
    if (RegOpenKeyExW(start, FRootPath.c_str(), 0, kReadWrite, again.Out()) == ERROR_SUCCESS) {
      ClearKey(again.Get(), true);
      if (existed) {
        PutContentBack(again.Get(), before);
      } else {
        again.Close();
        RegDeleteKeyW(start, FRootPath.c_str());
      }
    }
    throw;
  }
}

void TrsRegData::WriteRegistryKey(HKEY key) {
  TrsStorage& storage = *Storage();
  TRegCalls calls(WideMode());
  // The keys of the current section as values of target.
  const auto writeValues = [&](HKEY target) {
    int keyBegin, keyEnd;
    if (!storage.KeyRange(keyBegin, keyEnd)) return;
    RawBytes data;
    for (int i = keyBegin; i < keyEnd; ++i) {
      const TrsKeyItem& item = *storage.KeyItemAt(i);
      DWORD type = 0;
      if (EncodeValue(item.Value, calls.Wide(), type, data)) {
        const LSTATUS rc = calls.SetValue(target, item.Name, type, data);
        if (rc != ERROR_SUCCESS) RaiseRegError(u"Set value. (", rc);
      }
      ++ProgressItemCurrent;
      DoProgress();
    }
  };

  // The sections below, depth first, through a stack of the keys made on the way down (key, the
  // caller's, stays open); the current section follows the walk.
  struct TFrame {
    TKey Key;
    int Next, End;  // the child run still to write
  };
  const auto childRun = [&storage](TKey sub) {
    int b = 0, e = 0;
    if (!storage.SectionRange(b, e)) b = e = 0;
    return TFrame{std::move(sub), b, e};
  };
  const bool saveEmpty = storage.Options().Contains(soSaveEmptySection);
  writeValues(key);
  std::vector<TFrame> stack;
  stack.push_back(childRun(TKey()));
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.End) {
      stack.pop_back();
      if (!stack.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const WideString name = storage.SectionItemAt(top.Next++)->Name;
    if (!storage.ChangeDownRootSection(name)) continue;
    if (storage.KeyCount() > 0 || storage.SectionCount() > 0 || saveEmpty) {
      const HKEY parent = stack.size() == 1 ? key : top.Key.Get();
      TKey sub;
      const LSTATUS rc = calls.CreateKey(parent, name, sub);
      if (rc != ERROR_SUCCESS) RaiseRegError(u"Create key. (", rc);
      writeValues(sub.Get());
      stack.push_back(childRun(std::move(sub)));  // top is not used after this
      continue;
    }
    storage.ChangeUpRootSection();
  }
}

void TrsRegData::ClearRegistryKey(HKEY key) { ClearKey(key, WideMode()); }

void TrsRegData::ClearKey(HKEY key, bool wide) {
  // Subkeys, the last first; each one's own subkeys before it (key deletion is not recursive),
  // through a stack of the keys open on the way down; then the key's values, the last first. A
  // subkey's values go with it: they are deleted one by one only when the subkey stays.
  struct TFrame {
    TKey Key;
    DWORD Next = 0, Values = 0;  // subkeys left (taken from the last index down), values
    TRegName Name;               // its name in its parent
  };
  TRegCalls calls(wide);
  std::vector<TFrame> stack;
  const auto keyOf = [key](const TFrame& f) { return f.Key.Get() != nullptr ? f.Key.Get() : key; };
  const auto open = [&](TFrame frame, HKEY handle) {
    calls.QueryInfo(handle, frame.Next, frame.Values);
    stack.push_back(std::move(frame));
  };
  open(TFrame{}, key);
  TRegName value;
  const auto deleteValues = [&](HKEY handle, DWORD values) {
    for (DWORD i = values; i-- > 0;)
      if (calls.EnumValue(handle, i, value) == ERROR_SUCCESS) calls.DeleteValue(handle, value);
  };
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const HKEY handle = keyOf(top);
    if (top.Next > 0) {
      TFrame sub;
      if (calls.EnumKey(handle, --top.Next, sub.Name) != ERROR_SUCCESS) continue;
      if (calls.OpenKey(handle, sub.Name, kReadWrite, sub.Key) != ERROR_SUCCESS) continue;
      if (isNT) {
        const HKEY opened = sub.Key.Get();
        open(std::move(sub), opened);  // top is not used after this
        continue;
      }
      calls.DeleteKey(handle, sub.Name);
      continue;
    }
    if (stack.size() == 1) {
      deleteValues(handle, top.Values);
      break;
    }
    // Without subkeys: deleted from its parent while still open, then closed.
    TFrame done = std::move(top);
    stack.pop_back();
    if (calls.DeleteKey(keyOf(stack.back()), done.Name) != ERROR_SUCCESS) deleteValues(handle, done.Values);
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

void TrsRegData::ReadRegistryKey(HKEY key) {
  TrsStorage& storage = *Storage();
  TRegCalls calls(WideMode());
  TRegName name;
  std::vector<uint8_t> buffer(10);
  // The values of the key into the current section, the last first; the number of its subkeys
  // (none when it can't be read).
  const auto readValues = [&](HKEY handle) -> DWORD {
    DWORD subKeys = 0, values = 0, maxData = 0;
    if (calls.QueryInfo(handle, subKeys, values, &maxData) != ERROR_SUCCESS) return 0;
    if (buffer.size() < maxData) buffer.resize(maxData);
    for (DWORD i = values; i-- > 0;) {
      DWORD type = 0, size = static_cast<DWORD>(buffer.size());
      std::fill(buffer.begin(), buffer.begin() + 10, 0);  // a value with no data reads as zeros
      if (calls.EnumValue(handle, i, name, &type, buffer.data(), &size) != ERROR_SUCCESS) break;
      DecodeValue(storage, name.Text, type, buffer.data(), size, calls.Wide());
      ++ProgressItemCurrent;
      DoProgress();
    }
    return subKeys;
  };

  // Subkeys, the last first, each read whole before the next, through a stack of the keys open
  // on the way down (key, the caller's, stays open); the current section follows the walk.
  struct TFrame {
    TKey Key;
    DWORD Next;       // subkeys left, taken from the last index down
    bool Path;        // its name holds '/': the way back up is by the text Here
    WideString Here;  // RootSection before it was entered, when Path
  };
  std::vector<TFrame> stack;
  stack.push_back(TFrame{TKey(), readValues(key), false, WideString()});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const HKEY handle = top.Key.Get() != nullptr ? top.Key.Get() : key;
    if (!NextSubKey(calls, handle, top.Next, name)) {
      const TFrame done = std::move(top);
      stack.pop_back();
      if (!stack.empty()) {
        if (done.Path)
          storage.SetRootSection(done.Here);
        else
          storage.ChangeUpRootSection();
      }
      continue;
    }
    storage.SectionAdd(name.Text);
    TKey sub;
    const LSTATUS rc = calls.OpenKey(handle, name, KEY_READ, sub);
    if (rc != ERROR_SUCCESS) {
      if (calls.Wide()) RaiseRegError(u"Open key. (", rc);
      continue;  // the A calls skip it
    }
    // A foreign name holding '/' is a path to the storage: come back to this section by name.
    const bool path = name.Text.find(u'/') != WideString::npos;
    WideString here = path ? storage.RootSection() : WideString();
    if (!storage.ChangeDownRootSection(name.Text)) continue;
    const DWORD subKeys = readValues(sub.Get());
    stack.push_back(TFrame{std::move(sub), subKeys, path, std::move(here)});  // top is not used after this
  }
}

int32_t TrsRegData::CountRegistryValues(HKEY key) {
  TRegCalls calls(WideMode());
  TRegName name;
  struct TFrame {
    TKey Key;
    DWORD Next;  // subkeys left, taken from the last index down
  };
  DWORD subKeys = 0, values = 0;
  calls.QueryInfo(key, subKeys, values);
  int32_t total = static_cast<int32_t>(values);
  std::vector<TFrame> stack;
  stack.push_back(TFrame{TKey(), subKeys});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const HKEY handle = top.Key.Get() != nullptr ? top.Key.Get() : key;
    if (!NextSubKey(calls, handle, top.Next, name)) {
      stack.pop_back();
      continue;
    }
    TKey sub;
    if (calls.OpenKey(handle, name, KEY_READ, sub) != ERROR_SUCCESS) continue;
    calls.QueryInfo(sub.Get(), subKeys, values);
    total += static_cast<int32_t>(values);
    stack.push_back(TFrame{std::move(sub), subKeys});  // top is not used after this
  }
  return total;
}

}  // namespace vlmx
