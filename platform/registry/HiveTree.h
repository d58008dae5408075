// The registry as a tree held in memory: hives of keys with typed values. The hive-file driver
// (Linux) and the in-memory driver (tests) keep their registry in it; the hive text format
// (HiveText.h) reads and writes it.
//
// Example:
//   using namespace Registry;
//   THive hive;
//   THiveKey* k = hive.Root()->FindOrAddChild(u"Software");
//   k->SetValue(THiveValue{u"Name", REG_SZ, WideToUtf16LE(u"text")});
//   const THiveValue* v = hive.Root()->FindChild(u"SOFTWARE")->FindValue(u"name");  // case ignored
//   if (v == nullptr || v->Name != u"Name" || v->Type != REG_SZ) throw std::logic_error("not found");
//
// Names are kept as given and compare without regard to case (Win32's upper-casing, one UTF-16
// unit at a time); subkeys and values are kept in that order. A hive read from a file keeps its
// text and parses a key's values only when they are first used (EnsureParsed): keys read lazily
// cost one index entry each until then, and a key never parsed is written back as its file text.
//
// Ownership: a key owns its subkeys through shared pointers, so a handle may keep a deleted key
// alive (it is then marked Deleted and has no parent). Not synchronised: the drivers lock.
// Nothing here recurses per level of nesting: a key thousands of levels deep is found, walked,
// compared and freed with a loop, in time linear in the keys it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/HiveJournal.h"
#include "platform/registry/Registry.h"

namespace vlmx {

namespace Registry {

// The upper-case form of one UTF-16 unit, as Win32 compares registry names.
WideChar RegUpcaseBeyondAscii(WideChar c);  // the platform's, for units above U+007F
inline WideChar RegUpcase(WideChar c) {
  if (c >= 0x80) return RegUpcaseBeyondAscii(c);
  return c >= u'a' && c <= u'z' ? static_cast<WideChar>(c - 32) : c;
}
// Negative, zero or positive: the names compared unit by unit in upper case.
inline int CompareRegNames(WideStringView a, WideStringView b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const WideChar x = RegUpcase(a[i]), y = RegUpcase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The current time as a FILETIME.
FILETIME FileTimeNow();

struct THiveValue {
  WideString Name;  // empty: the unnamed (default) value
  DWORD Type = REG_NONE;
  RawBytes Data;
};

class THive;

class THiveKey {
 public:
  explicit THiveKey(WideString name) : Name(std::move(name)) {}
  // Frees the subkeys no one else holds, level after level in a loop; a subkey still held (by
  // a handle) is left without a parent.
  ~THiveKey();
  THiveKey(const THiveKey&) = delete;
  THiveKey& operator=(const THiveKey&) = delete;

  WideString Name;
  THiveKey* Parent = nullptr;  // none for a hive's root and for a deleted key
  bool Deleted = false;
  bool Volatile = false;  // never written to a file
  bool IsLink = false;    // a symbolic link (written "#link"); not followed
  WideString Class;
  FILETIME LastWrite = 0;
  std::vector<std::string> Options;  // other "#..." lines of the file, kept as read

  // Subkeys in name order.
  const std::vector<std::shared_ptr<THiveKey>>& Children() const { return FChildren; }
  THiveKey* FindChild(WideStringView name) const;
  // The child of that name, created (with the given time) when missing; created tells which.
  THiveKey* FindOrAddChild(WideStringView name, FILETIME time = 0, bool* created = nullptr);
  // Takes the child out of the tree: it and its subtree are marked Deleted.
  void RemoveChild(THiveKey* child);
  std::shared_ptr<THiveKey> SharedChild(const THiveKey* child) const;

  // Values in name order. Valid once parsed (THive::EnsureParsed).
  const std::vector<THiveValue>& Values() const { return FValues; }
  const THiveValue* FindValue(WideStringView name) const;
  void SetValue(THiveValue value);  // replaces one of the same name
  bool RemoveValue(WideStringView name);
  // Appends without a search when value sorts after the last one (the order files are in).
  void AddParsedValue(THiveValue value);

  // Lazily read hives: spans of the hive text that hold this key's value lines, not parsed yet
  // (a key listed twice in a file has two).
  struct TSource {
    size_t Begin = 0, End = 0;  // byte offsets into the hive text
  };
  bool HasSources() const { return FSource.End != 0; }
  void AddSource(const TSource& source) {
    if (HasSources())
      FMoreSources.push_back(source);
    else
      FSource = source;
  }
  template <class F>
  void ForEachSource(F&& f) const {
    if (!HasSources()) return;
    f(FSource);
    for (const TSource& s : FMoreSources) f(s);
  }
  void ClearSources() {
    FSource = TSource{};
    std::vector<TSource>().swap(FMoreSources);
  }
  bool HasHeader = false;  // the key had a header line of its own in the file

  // Key paths (for messages and tests): names joined by '\' from the hive's root.
  WideString Path() const;

 private:
  size_t LowerBound(WideStringView name) const;
  size_t ValueLowerBound(WideStringView name) const;

  std::vector<std::shared_ptr<THiveKey>> FChildren;
  std::vector<THiveValue> FValues;
  TSource FSource;  // the first span (most keys have one), then any others
  std::vector<TSource> FMoreSources;
};

class THive {
 public:
  THive();

  THiveKey* Root() const { return FRoot.get(); }
  std::shared_ptr<THiveKey> SharedRoot() const { return FRoot; }

  // The file the hive was read from (messages name it); empty for a hive held only in memory.
  WideString FileName;
  // The text before the first key ("WINE REGISTRY Version 2", the ";;" line, "#arch=..."),
  // written back unchanged; a new hive gets the default for its kind.
  std::string Preamble;
  // The file's whole text while keys of it wait to be parsed (and for comparing before a write):
  // a string of its own, or bytes kept alive by their owner.
  std::string_view Text() const { return FText; }
  void SetText(std::string text);
  void SetText(std::shared_ptr<const void> owner, std::string_view text);
  bool FromFile = false;  // Text holds a file's content

  // Parses the values of the key from its sources; raises EHiveFormatError.
  void EnsureParsed(THiveKey& key);
  // Parses every key.
  void ParseAll();
  bool FullyParsed() const { return FUnparsed == 0; }
  // Checks the keys not parsed yet, building nothing, and raises EHiveFormatError as ParseAll
  // would (the same first error); done once, before the first change, so a malformed file is
  // never written back and keys never parsed can be written as their file text.
  void ValidateAll();
  // Before a change to key: the hive validated and the key parsed.
  void PrepareChange(THiveKey& key) {
    ValidateAll();
    EnsureParsed(key);
  }

  // After the hive was written as text: that text is the hive's, and the keys written as their
  // file text (spans from WriteHiveText) read their values from it from now on.
  struct TKeySpan {
    THiveKey* Key;
    THiveKey::TSource Span;
  };
  void AdoptText(std::string text, const std::vector<TKeySpan>& spans);
  // The same with the text already held (needs no memory).
  void AdoptText(std::shared_ptr<const std::string> text, const std::vector<TKeySpan>& spans) noexcept;

  // Driver bookkeeping; the journal holds the changes since the hive was read or last written.
  int OpenHandles = 0;
  bool Dirty = false;
  THiveJournal Journal;

  void NoteUnparsed(size_t count) {
    FUnparsed += count;
    if (count != 0) FValidated = false;
  }

 private:
  std::shared_ptr<THiveKey> FRoot;
  std::shared_ptr<const void> FTextOwner;
  std::string_view FText;
  size_t FUnparsed = 0;     // keys with sources left
  bool FValidated = false;  // the keys with sources are known to parse
};

// Whether the two trees hold the same keys, classes, links, options and values (names compared
// exactly); times are not compared. Both must be parsed.
bool SameHiveContent(const THiveKey& a, const THiveKey& b);

}  // namespace Registry

}  // namespace vlmx
