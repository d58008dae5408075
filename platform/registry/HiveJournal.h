// THiveJournal: the changes one process made to a hive it holds since the hive was read or last
// written, so they can be made again on the hive as another process left it on disk.
//
// Example:
//   using namespace Registry;
//   THive hive;
//   THiveKey* key = hive.Root()->FindOrAddChild(u"Software");
//   hive.Journal.CreateKey(*key, nullptr);  // the driver's calls record each change
//   key->SetValue(THiveValue{u"Title", REG_SZ, WideToUtf16LE(u"Report")});
//   hive.Journal.SetValue(*key, u"Title", REG_SZ, WideToUtf16LE(u"Report"));
//   THive fresh;  // the file as another process left it
//   ReadHiveText(fresh, DefaultHivePreamble(THiveKind::User), u"user.reg");  // an empty hive file
//   hive.Journal.ApplyTo(fresh);  // this process's changes on top
//   const THiveKey* software = fresh.Root()->FindChild(u"Software");
//   if (software == nullptr || software->FindValue(u"Title") == nullptr)
//     throw std::logic_error("not applied");
//
// Changes are kept in the order they were made, by key path (names from the hive's root joined by
// '\'), and are made again as absolute operations, so applying a journal twice gives what applying
// it once gives: a created key is made with its missing parents; a value set makes its key again
// when another process deleted it; a deleted value or key goes when it is there (a key with
// whatever is below it by then); of two writes of one value the later wins.
//
// Not synchronised: the drivers lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace vlmx {

namespace Registry {

class THive;
class THiveKey;

class THiveJournal {
 public:
  // Each records a change just made to key (for DeleteKey: about to be made, while the key is
  // still in its tree). A volatile key that is missing is made again volatile.
  void CreateKey(const THiveKey& key, const WideChar* className);
  void SetValue(const THiveKey& key, WideStringView name, DWORD type, const RawBytes& data);
  void DeleteValue(const THiveKey& key, WideStringView name);
  void DeleteKey(const THiveKey& key);

  bool Empty() const { return FChanges.empty(); }
  size_t Size() const { return FChanges.size(); }
  void Clear();
  // Forgets the changes after the first size ones.
  void Truncate(size_t size);
  // The keys given before may no longer exist (the hive's tree was replaced).
  void ForgetKeys() { FLastKey = nullptr; }

  // Makes the changes on hive. Raises EHiveFormatError for a malformed hive before it changes
  // anything.
  void ApplyTo(THive& hive) const;

 private:
  enum class TKind : uint8_t { CreateKey, SetValue, DeleteValue, DeleteKey };
  // A change; its value name (for CreateKey its class) and data are spans of the arenas below, so
  // recording one allocates nothing of its own.
  struct TChange {
    TKind Kind;
    bool Volatile;
    bool HasClass;
    DWORD Type;
    uint32_t Path;  // into FPaths
    uint32_t NameSize;
    size_t NameAt;
    size_t DataAt;
    DWORD DataSize;
  };
  void Add(TKind kind, const THiveKey& key, WideStringView name, bool hasClass, DWORD type,
           std::string_view data);
  uint32_t PathOf(const THiveKey& key);

  std::vector<TChange> FChanges;
  std::vector<WideString> FPaths;
  WideString FNames;
  RawBytes FData;
  // The key of the last change and its path: most changes come in runs on one key.
  const THiveKey* FLastKey = nullptr;
  uint32_t FLastPath = 0;
};

}  // namespace Registry

}  // namespace vlmx
