// TrsRegData: the component, the root key, loading, saving and the copy that a failed save puts
// back.
#include "storage/registry/rsRegData.h"

#include <algorithm>
#include <cstring>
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
  HKEY* Out() {
    Close();
    return &FKey;
  }
  void Close() {
    if (FKey != nullptr) RegCloseKey(FKey);
    FKey = nullptr;
  }

 private:
  HKEY FKey = nullptr;
};

constexpr REGSAM kReadWrite = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

[[noreturn]] void RaiseRegError(const char16_t* operation, LSTATUS code) {
  WideString detail(operation);
  detail += AsciiToWide(std::to_string(code));
  detail += u") ";
  detail += RegErrorMessage(code);
  rsRaiseError(eaRegData, detail);
}

// Name buffers for the walks below: one pair serves every level of a walk and only grows, to the
// room the longest name needs (in bytes for the A calls: two per character at most).
struct TNameRoom {
  WideString Wide;
  std::string Ansi;
  DWORD Size() const { return static_cast<DWORD>(Wide.size()); }
  void Fit(DWORD longest) {
    const DWORD room = (std::max<DWORD>(longest, 259) + 1) * 2;
    if (room <= Size()) return;
    Wide.resize(room, u'\0');
    Ansi.resize(room, '\0');
  }
};

// ---- The content below a key, copied before a save clears it ----------------------------------

// The keys in the order they are visited: a key, then each of its subkeys with everything below
// it. Kept flat, so neither the copy nor its release goes through one call per level.
struct TRegContent {
  struct TValue {
    WideString Name;
    DWORD Type = 0;
    RawBytes Data;
  };
  struct TKeyCopy {
    WideString Name;   // of a subkey; empty for the key the copy starts at
    size_t Depth = 0;  // 0 for the key the copy starts at
    std::vector<TValue> Values;
  };
  std::vector<TKeyCopy> Keys;
};

// The values of key into copy; subKeys and name's room for its subkeys. False when the key
// can't be read.
bool CopyValues(HKEY key, TRegContent::TKeyCopy& copy, DWORD& subKeys, TNameRoom& name) {
  DWORD values = 0, maxSubKey = 0, maxName = 0, maxData = 0;
  subKeys = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                       &maxData, nullptr, nullptr) != ERROR_SUCCESS) {
    subKeys = 0;
    return false;
  }
  name.Fit(std::max(maxName, maxSubKey));
  for (DWORD i = 0; i < values; ++i) {
    TRegContent::TValue value;
    value.Data.resize(maxData);
    DWORD nameLength = name.Size(), dataLength = maxData;
    if (RegEnumValueW(key, i, name.Wide.data(), &nameLength, nullptr, &value.Type,
                      reinterpret_cast<uint8_t*>(value.Data.data()), &dataLength) != ERROR_SUCCESS)
      break;
    value.Name.assign(name.Wide.data(), nameLength);
    value.Data.resize(dataLength);
    copy.Values.push_back(std::move(value));
  }
  return true;
}

void CopyContent(HKEY key, TRegContent& out) {
  struct TFrame {
    TKey Key;
    DWORD Next, SubKeys;
  };
  TNameRoom name;
  out.Keys.emplace_back();
  DWORD subKeys = 0;
  if (!CopyValues(key, out.Keys.back(), subKeys, name)) return;
  std::vector<TFrame> stack;
  stack.push_back(TFrame{TKey(), 0, subKeys});
  const auto keyOf = [key](const TFrame& f) { return f.Key.Get() != nullptr ? f.Key.Get() : key; };
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.SubKeys) {
      stack.pop_back();
      continue;
    }
    DWORD nameLength = name.Size();
    if (RegEnumKeyExW(keyOf(top), top.Next++, name.Wide.data(), &nameLength, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      top.Next = top.SubKeys;
      continue;
    }
    WideString subName(name.Wide.data(), nameLength);
    TKey sub;
    if (RegOpenKeyExW(keyOf(top), subName.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    TRegContent::TKeyCopy copy;
    copy.Name = std::move(subName);
    copy.Depth = stack.size();
    out.Keys.push_back(std::move(copy));
    if (CopyValues(sub.Get(), out.Keys.back(), subKeys, name))
      stack.push_back(TFrame{std::move(sub), 0, subKeys});  // top is not used after this
  }
}

// Best effort: the copy goes back as far as the registry lets it (below a key that can't be
// created, nothing).
void PutContentBack(HKEY key, const TRegContent& content) {
  std::vector<TKey> open;  // the keys made on the way to the current one, below key
  for (const TRegContent::TKeyCopy& copy : content.Keys) {
    if (copy.Depth > open.size() + 1) continue;  // below a key that could not be made
    open.resize(copy.Depth == 0 ? 0 : copy.Depth - 1);
    HKEY target = key;
    if (copy.Depth > 0) {
      const HKEY parent = open.empty() ? key : open.back().Get();
      TKey made;
      if (RegCreateKeyExW(parent, copy.Name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                          made.Out(), nullptr) != ERROR_SUCCESS)
        continue;
      open.push_back(std::move(made));
      target = open.back().Get();
    }
    for (const TRegContent::TValue& value : copy.Values)
      RegSetValueExW(target, value.Name.c_str(), 0, value.Type,
                     reinterpret_cast<const uint8_t*>(value.Data.data()),
                     static_cast<DWORD>(value.Data.size()));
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

HKEY TrsRegData::OpenRootKey(bool& remote) {
  remote = false;
  WideString computer = FRemoteComputerName;
  if (computer.empty()) return rsRegRootKeyHandle(FRootKey);
  if (computer[0] != u'\\') computer = u"\\\\" + computer;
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
  const bool wide = WideMode();
  // The keys of the current section as values of target.
  const auto writeValues = [&](HKEY target) {
    int keyBegin, keyEnd;
    if (storage.KeyRange(keyBegin, keyEnd)) {
      RawBytes data;
      for (int i = keyBegin; i < keyEnd; ++i) {
        const TrsKeyItem& item = *storage.KeyItemAt(i);
        const TrsKeyValue& v = item.Value;
        data.clear();
        DWORD type = REG_BINARY;
        bool write = true;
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
            break;
          case kvBuffer:
            data.assign(v.VBuffer());
            break;
          case kvInteger:
          case kvBoolean:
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
            PutLE<uint16_t>(data, v.kvType);
            PutLE<uint64_t>(data, v.Bits());  // the double, the integer, or X then Y
            break;
          default:
            write = false;  // kvEmpty and unknown codes
        }
        if (write) {
          const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
          const DWORD size = static_cast<DWORD>(data.size());
          const LSTATUS rc =
              wide ? RegSetValueExW(target, item.Name.c_str(), 0, type, bytes, size)
                   : RegSetValueExA(target, WideToAnsi(item.Name).c_str(), 0, type, bytes, size);
          if (rc != ERROR_SUCCESS) RaiseRegError(u"Set value. (", rc);
        }
        ++ProgressItemCurrent;
        DoProgress();
      }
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
      const LSTATUS rc =
          wide ? RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, sub.Out(), nullptr)
               : RegCreateKeyExA(parent, WideToAnsi(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, sub.Out(), nullptr);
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
  // through a stack of the keys open on the way down; then the key's values, the last first.
  struct TFrame {
    TKey Key;
    DWORD Next = 0, Values = 0;  // subkeys left (taken from the last index down), values
    WideString Name;             // its name in its parent (wide calls)
    std::string AnsiName;        // its name in its parent (A calls)
  };
  TNameRoom room;
  std::vector<TFrame> stack;
  const auto keyOf = [key](const TFrame& f) { return f.Key.Get() != nullptr ? f.Key.Get() : key; };
  const auto open = [&](TFrame frame, HKEY handle) {
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0;
    const LSTATUS info = wide ? RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, &maxName, nullptr, nullptr, nullptr)
                              : RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, &maxName, nullptr, nullptr, nullptr);
    if (info == ERROR_SUCCESS) {
      room.Fit(std::max(maxSubKey, maxName));
      frame.Next = subKeys;
      frame.Values = values;
    }
    stack.push_back(std::move(frame));
  };
  open(TFrame{}, key);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const HKEY handle = keyOf(top);
    if (top.Next > 0) {
      const DWORD i = --top.Next;
      DWORD length = room.Size();
      TFrame sub;
      if (wide) {
        if (RegEnumKeyExW(handle, i, room.Wide.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
          continue;
        sub.Name.assign(room.Wide.data(), length);
      } else {
        if (RegEnumKeyExA(handle, i, room.Ansi.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
          continue;
        sub.AnsiName.assign(room.Ansi.data(), length);
      }
      const LSTATUS rc = wide ? RegOpenKeyExW(handle, sub.Name.c_str(), 0, kReadWrite, sub.Key.Out())
                              : RegOpenKeyExA(handle, sub.AnsiName.c_str(), 0, kReadWrite, sub.Key.Out());
      if (rc != ERROR_SUCCESS) continue;
      if (isNT) {
        const HKEY opened = sub.Key.Get();
        open(std::move(sub), opened);  // top is not used after this
        continue;
      }
      if (wide)
        RegDeleteKeyW(handle, sub.Name.c_str());
      else
        RegDeleteKeyA(handle, sub.AnsiName.c_str());
      continue;
    }
    for (DWORD i = top.Values; i-- > 0;) {
      DWORD length = room.Size();
      if (wide) {
        if (RegEnumValueW(handle, i, room.Wide.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          RegDeleteValueW(handle, room.Wide.c_str());
      } else {
        if (RegEnumValueA(handle, i, room.Ansi.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          RegDeleteValueA(handle, room.Ansi.c_str());
      }
    }
    if (stack.size() == 1) break;
    // Emptied: deleted from its parent while still open, then closed.
    TFrame done = std::move(top);
    stack.pop_back();
    const HKEY parent = keyOf(stack.back());
    if (wide)
      RegDeleteKeyW(parent, done.Name.c_str());
    else
      RegDeleteKeyA(parent, done.AnsiName.c_str());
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
  if (RegOpenKeyExW(start, FRootPath.c_str(), 0, KEY_READ, root.Out()) != ERROR_SUCCESS) return;
  if (OnProgress()) ProgressItemCount = CountRegistryValues(root.Get());
  ReadRegistryKey(root.Get());
}

void TrsRegData::ReadRegistryKey(HKEY key) {
  TrsStorage& storage = *Storage();
  const bool wide = WideMode();
  TNameRoom room;
  std::vector<uint8_t> buffer(10);
  // The values of the key into the current section, the last first; the number of its subkeys
  // (none when it can't be read).
  const auto readValues = [&](HKEY handle) -> DWORD {
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    const LSTATUS info = wide ? RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, &maxName, &maxData, nullptr, nullptr)
                              : RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, &maxName, &maxData, nullptr, nullptr);
    if (info != ERROR_SUCCESS) return 0;
    if (buffer.size() < maxData) buffer.resize(maxData);
    // Names of any length are read.
    room.Fit(std::max(maxName, maxSubKey));
    for (DWORD i = values; i-- > 0;) {
      DWORD length = room.Size(), type = 0, size = static_cast<DWORD>(buffer.size());
      std::fill(buffer.begin(), buffer.begin() + 10, 0);  // a value with no data reads as zeros
      const LSTATUS rc =
          wide ? RegEnumValueW(handle, i, room.Wide.data(), &length, nullptr, &type, buffer.data(), &size)
               : RegEnumValueA(handle, i, room.Ansi.data(), &length, nullptr, &type, buffer.data(), &size);
      if (rc != ERROR_SUCCESS) break;
      const WideString name = wide ? WideString(room.Wide.data(), length)
                                   : AnsiToWide(std::string_view(room.Ansi.data(), length));
      const uint8_t* data = buffer.data();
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
        case REG_BINARY: {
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
        }
        default:
          break;  // other types are not storage keys
      }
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
    if (top.Next == 0) {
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
    const HKEY handle = top.Key.Get() != nullptr ? top.Key.Get() : key;
    const DWORD i = --top.Next;
    DWORD length = room.Size();
    WideString name;
    if (wide) {
      if (RegEnumKeyExW(handle, i, room.Wide.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        top.Next = 0;
        continue;
      }
      name.assign(room.Wide.data(), length);
    } else {
      if (RegEnumKeyExA(handle, i, room.Ansi.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        top.Next = 0;
        continue;
      }
      name = AnsiToWide(std::string_view(room.Ansi.data(), length));
    }
    storage.SectionAdd(name);
    TKey sub;
    if (wide) {
      const LSTATUS rc = RegOpenKeyExW(handle, name.c_str(), 0, KEY_READ, sub.Out());
      if (rc != ERROR_SUCCESS) RaiseRegError(u"Open key. (", rc);
    } else if (RegOpenKeyExA(handle, room.Ansi.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) {
      continue;
    }
    // A foreign name holding '/' is a path to the storage: come back to this section by name.
    const bool path = name.find(u'/') != WideString::npos;
    WideString here = path ? storage.RootSection() : WideString();
    if (!storage.ChangeDownRootSection(name)) continue;
    const DWORD subKeys = readValues(sub.Get());
    stack.push_back(TFrame{std::move(sub), subKeys, path, std::move(here)});  // top is not used after this
  }
}

int32_t TrsRegData::CountRegistryValues(HKEY key) {
  const bool wide = WideMode();
  TNameRoom room;
  // The values of a key (none when it can't be read) and its subkeys.
  const auto count = [&](HKEY handle, DWORD& subKeys) -> int32_t {
    DWORD maxSubKey = 0, values = 0;
    subKeys = 0;
    const LSTATUS info = wide ? RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, nullptr, nullptr, nullptr, nullptr)
                              : RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                                 nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    if (info != ERROR_SUCCESS) {
      subKeys = 0;
      return 0;
    }
    room.Fit(maxSubKey);
    return static_cast<int32_t>(values);
  };
  struct TFrame {
    TKey Key;
    DWORD Next;  // subkeys left, taken from the last index down
  };
  DWORD subKeys = 0;
  int32_t total = count(key, subKeys);
  std::vector<TFrame> stack;
  stack.push_back(TFrame{TKey(), subKeys});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == 0) {
      stack.pop_back();
      continue;
    }
    const HKEY handle = top.Key.Get() != nullptr ? top.Key.Get() : key;
    const DWORD i = --top.Next;
    DWORD length = room.Size();
    TKey sub;
    if (wide) {
      if (RegEnumKeyExW(handle, i, room.Wide.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        top.Next = 0;
        continue;
      }
      if (RegOpenKeyExW(handle, room.Wide.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    } else {
      if (RegEnumKeyExA(handle, i, room.Ansi.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        top.Next = 0;
        continue;
      }
      if (RegOpenKeyExA(handle, room.Ansi.c_str(), 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    }
    total += count(sub.Get(), subKeys);
    stack.push_back(TFrame{std::move(sub), subKeys});  // top is not used after this
  }
  return total;
}

}  // namespace vlmx
