#include "apps/catalogue/RegistryBackup.h"

#include <algorithm>

#include "platform/fs/Files.h"
#include "platform/registry/HiveTree.h"
#include "platform/registry/Registry.h"

namespace vlmx {

using namespace Registry;

namespace {

[[noreturn]] void RaiseBackup(const WideString& path, LSTATUS code) {
  throw EOSError(static_cast<uint32_t>(code), u"Cannot back up \"" + path + u"\": " + RegErrorMessage(code));
}

// The predefined key and the names below it; nothing for a path without a predefined key.
struct TSplitPath {
  HKEY Root = nullptr;
  WideString RootName;
  std::vector<WideString> Names;
};

TSplitPath Split(const WideString& path) {
  TSplitPath split;
  WideString subKey;
  split.Root = SplitRegPath(path, subKey);
  if (split.Root == nullptr) return split;
  // The full name, as every registry editor reads it (HKCU is the command line's short form).
  split.RootName = RegRootName(split.Root);
  size_t begin = 0;
  while (begin < subKey.size()) {
    size_t end = subKey.find(u'\\', begin);
    if (end == WideString::npos) end = subKey.size();
    if (end > begin) split.Names.push_back(subKey.substr(begin, end - begin));
    begin = end + 1;
  }
  return split;
}

WideString Join(const TSplitPath& split, size_t count) {
  WideString path = split.RootName;
  for (size_t i = 0; i < count; ++i) path += u"\\" + split.Names[i];
  return path;
}

}  // namespace

RawBytes RegistryBackup(const std::vector<WideString>& keyPaths) {
  std::vector<TRegFileKey> entries;
  for (const WideString& path : keyPaths) {
    const TSplitPath split = Split(path);
    if (split.Root == nullptr || split.Names.empty()) RaiseBackup(path, ERROR_BAD_PATHNAME);
    // The deepest existing key on the way; the backup deletes the first one below it that is missing.
    size_t existing = 0;
    for (; existing < split.Names.size(); ++existing) {
      HKEY key = nullptr;
      const WideString sub = Join(split, existing + 1).substr(split.RootName.size() + 1);
      const LSTATUS rc = RegOpenKeyExW(split.Root, sub.c_str(), 0, KEY_READ, &key);
      if (rc == ERROR_FILE_NOT_FOUND) break;
      if (rc != ERROR_SUCCESS) RaiseBackup(path, rc);
      RegCloseKey(key);
    }
    const WideString target = Join(split, existing < split.Names.size() ? existing + 1 : existing);
    TRegFileKey deletion;
    deletion.Path = target;
    deletion.Delete = true;
    entries.push_back(std::move(deletion));
    if (existing < split.Names.size()) continue;
    const LSTATUS rc = ExportRegistryTree(target, entries);
    if (rc != ERROR_SUCCESS) RaiseBackup(path, rc);
  }
  return WriteRegFile(entries);
}

void WriteRegistryBackup(const WideString& file, const std::vector<WideString>& keyPaths) {
  const RawBytes bytes = RegistryBackup(keyPaths);
  WriteFileAtomic(file, bytes.data(), bytes.size());
}

std::vector<WideString> OutermostRegFileKeys(const std::vector<TRegFileKey>& keys) {
  // Each path as one text that sorts a key's descendants right after it: the predefined key's
  // handle, then the names in upper case, each after a separator below every character.
  struct TSortKey {
    WideString Text;
    size_t Index;
  };
  std::vector<TSortKey> sorted;
  std::vector<TSplitPath> splits;
  for (const TRegFileKey& key : keys) {
    TSplitPath split = Split(key.Path);
    if (split.Root == nullptr) continue;
    TSortKey k{WideString(1, static_cast<WideChar>(reinterpret_cast<uintptr_t>(split.Root) & 0xFFFF)),
               splits.size()};
    for (const WideString& name : split.Names) {
      k.Text.push_back(u'\0');
      for (WideChar c : name) k.Text.push_back(RegUpcase(c));
    }
    sorted.push_back(std::move(k));
    splits.push_back(std::move(split));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TSortKey& a, const TSortKey& b) { return a.Text < b.Text; });
  std::vector<bool> outermost(splits.size(), false);
  const WideString* last = nullptr;
  for (const TSortKey& k : sorted) {
    const bool below = last != nullptr && k.Text.size() >= last->size() &&
                       k.Text.compare(0, last->size(), *last) == 0 &&
                       (k.Text.size() == last->size() || k.Text[last->size()] == u'\0');
    if (below) continue;
    outermost[k.Index] = true;
    last = &k.Text;
  }
  std::vector<WideString> result;
  for (size_t i = 0; i < splits.size(); ++i)
    if (outermost[i]) result.push_back(Join(splits[i], splits[i].Names.size()));
  return result;
}

}  // namespace vlmx
