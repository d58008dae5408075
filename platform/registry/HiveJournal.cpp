/*
 * Records changes to a hive's keys and values and makes them again on another copy of that hive.
 * The recording methods go through Add, which stores a fixed-size entry and appends names and data
 * to shared arenas; ApplyTo takes the entries in order and finds each key again by its path. The
 * last key is remembered by address, so it has to be forgotten whenever keys may go away.
 */
#include "platform/registry/HiveJournal.h"

#include "platform/registry/HiveTree.h"

namespace vlmx {

namespace Registry {

uint32_t THiveJournal::PathOf(const THiveKey& key) {
  // The address alone decides whether the last path is used again, so a run of changes to one key
  // stores its path once.
  if (&key != FLastKey) {
    FPaths.push_back(key.Path());
    FLastKey = &key;
    FLastPath = static_cast<uint32_t>(FPaths.size() - 1);
  }
  return FLastPath;
}

void THiveJournal::Add(TKind kind, const THiveKey& key, WideStringView name, bool hasClass, DWORD type,
                       std::string_view data) {
  const uint32_t path = PathOf(key);
  // Both offsets are taken before the appends below: with 8 characters in FNames, the name Title
  // gets NameAt 8 and NameSize 5, and the arena then ends at 13.
  FChanges.push_back(TChange{kind, key.Volatile, hasClass, type, path, static_cast<uint32_t>(name.size()),
                             FNames.size(), FData.size(), static_cast<DWORD>(data.size())});
  FNames.append(name);
  FData.append(data);
}

void THiveJournal::CreateKey(const THiveKey& key, const WideChar* className) {
  Add(TKind::CreateKey, key, className ? WideStringView(className) : WideStringView(), className != nullptr,
      REG_NONE, {});
}

void THiveJournal::SetValue(const THiveKey& key, WideStringView name, DWORD type, const RawBytes& data) {
  Add(TKind::SetValue, key, name, false, type, data);
}

void THiveJournal::DeleteValue(const THiveKey& key, WideStringView name) {
  Add(TKind::DeleteValue, key, name, false, REG_NONE, {});
}

void THiveJournal::DeleteKey(const THiveKey& key) {
  Add(TKind::DeleteKey, key, {}, false, REG_NONE, {});
  ForgetKeys();  // the key goes, and another may take its place in memory
}

void THiveJournal::Clear() {
  // The room stays for the next changes: a hive is usually changed again the same way.
  FChanges.clear();
  FPaths.clear();
  FNames.clear();
  FData.clear();
  ForgetKeys();
}

void THiveJournal::Truncate(size_t size) {
  if (size == 0) return Clear();
  if (size < FChanges.size()) {
    // The arenas grow in the order of the changes, so the first change dropped marks where the
    // kept names and data end. Its path may stay in FPaths, as later changes add and index paths
    // of their own.
    const TChange& first = FChanges[size];
    FNames.resize(first.NameAt);
    FData.resize(first.DataAt);
    FChanges.resize(size);
  }
  ForgetKeys();
}

void THiveJournal::ApplyTo(THive& hive) const {
  hive.ValidateAll();
  const FILETIME now = FileTimeNow();
  for (const TChange& change : FChanges) {
    const WideStringView path = FPaths[change.Path];
    const bool make = change.Kind == TKind::CreateKey || change.Kind == TKind::SetValue;
    THiveKey* key = hive.Root();
    bool created = false;
    for (size_t pos = 0; key != nullptr && pos < path.size();) {
      size_t end = path.find(u'\\', pos);
      if (end == WideStringView::npos) end = path.size();
      THiveKey* child = key->FindChild(path.substr(pos, end - pos));
      if (child == nullptr && make) {
        hive.EnsureParsed(*key);
        key->LastWrite = now;
        child = key->FindOrAddChild(path.substr(pos, end - pos), now);
        child->Volatile = change.Volatile;
        // Whatever lies below a new key is new too, so this also tells that the last key of the
        // path was made here; a key that was there keeps its class.
        created = true;
      }
      pos = end + 1;
      key = child;
    }
    if (key == nullptr) continue;  // a value or key to delete that is gone already
    const WideStringView name = WideStringView(FNames).substr(change.NameAt, change.NameSize);
    switch (change.Kind) {
      case TKind::CreateKey:
        if (created && change.HasClass) key->Class = name;
        break;
      case TKind::SetValue:
        hive.EnsureParsed(*key);
        key->SetValue(
            THiveValue{WideString(name), change.Type, FData.substr(change.DataAt, change.DataSize)});
        key->LastWrite = now;
        break;
      case TKind::DeleteValue:
        hive.EnsureParsed(*key);
        if (key->RemoveValue(name)) key->LastWrite = now;
        break;
      case TKind::DeleteKey:
        // The root has no parent and is left alone.
        if (THiveKey* parent = key->Parent) {
          hive.EnsureParsed(*parent);
          parent->RemoveChild(key);
          parent->LastWrite = now;
        }
        break;
    }
  }
}

}  // namespace Registry

}  // namespace vlmx
