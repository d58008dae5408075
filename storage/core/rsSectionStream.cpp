// The section stream: SectionSaveToStream, SectionLoadFromStream and SectionRename, which moves a
// section through it.
//
// A content record: SectionCount (4), KeyCount (4), each child section's name and record, each
// key's name, type code (2) and payload; integers little-endian; a name is a count byte and that
// many UTF-16LE units. The reader takes one forward pass over the stream, checks every count
// against the bytes left before it allocates, and walks the nesting with its own stack.
#include <algorithm>
#include <vector>

#include "platform/core/Coding.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

namespace {

constexpr size_t kMaxStreamName = 255;

void PutName(RawBytes& out, WideStringView name) {
  out.push_back(static_cast<char>(name.size()));
  PutUtf16LE(out, name);
}

// Payload size of a fixed-size type; 0 for types without a payload.
size_t FixedPayloadSize(uint16_t type) {
  switch (type) {
    case kvInteger:
    case kvBoolean:
      return 4;
    case kvFloat:
    case kvCurrency:
    case kvDateTime:
    case kvInt64:
    case kvPointer:
    case kvPoint:
      return 8;
    default:
      return 0;
  }
}

// Half-open run of the entries of a sorted table whose key equals id.
template <class List, class KeyOf>
std::pair<int, int> RunOf(const List& list, int32_t id, KeyOf keyOf) {
  auto bound = [&](int lo, int32_t limit) {
    int hi = list.size();
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (keyOf(list[mid]) < limit) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  const int lower = bound(0, id);
  return {lower, id == INT32_MAX ? list.size() : bound(lower, id + 1)};
}

}  // namespace

// ---- Writing --------------------------------------------------------------------------------

void TrsStorage::WriteSectionRecord(int32_t sectionId, RawBytes& out, WideStringView section) const {
  auto childrenOf = [this](int32_t id) {
    return RunOf(FSectionList, id, [](const TrsSectionItem& s) { return s.ParentId; });
  };
  auto keysOf = [this](int32_t id) {
    return RunOf(FKeyList, id, [](const TrsKeyItem& k) { return k.SectionId; });
  };
  auto checkName = [&](const WideString& name) {
    if (name.size() > kMaxStreamName) {
      rsRaiseError(
          eaLibrary,
          rsFormat(u"Can't save section \"%s\" to stream: name \"%s\" is longer than 255 characters.",
                   {section, name}));
    }
  };
  auto openRecord = [&](int32_t id) {
    const auto [cb, ce] = childrenOf(id);
    const auto [kb, ke] = keysOf(id);
    PutLE(out, static_cast<uint32_t>(ce - cb));
    PutLE(out, static_cast<uint32_t>(ke - kb));
  };
  auto writeKeys = [&](int32_t id) {
    const auto [kb, ke] = keysOf(id);
    for (int i = kb; i < ke; ++i) {
      const TrsKeyItem& key = FKeyList[i];
      checkName(key.Name);
      PutName(out, key.Name);
      const TrsKeyValue& v = key.Value;
      PutLE<uint16_t>(out, v.kvType);
      if (v.kvType == kvString) {
        const WideStringView text = v.VString();
        PutLE(out, static_cast<uint32_t>(text.size() * 2));
        PutUtf16LE(out, text);
      } else if (v.kvType == kvBuffer) {
        const std::string_view bytes = v.VBuffer();
        PutLE(out, static_cast<uint32_t>(bytes.size()));
        out += bytes;
      } else if (const size_t size = FixedPayloadSize(v.kvType)) {
        PutLE(out, v.Bits(), size);
      }
    }
  };

  struct Frame {
    int32_t Id;
    int Next, End;  // the child run still to write
  };
  std::vector<Frame> stack;
  openRecord(sectionId);
  const auto [b, e] = childrenOf(sectionId);
  stack.push_back({sectionId, b, e});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next < top.End) {
      const TrsSectionItem& child = FSectionList[top.Next++];
      checkName(child.Name);
      PutName(out, child.Name);
      openRecord(child.Id);
      const auto [cb, ce] = childrenOf(child.Id);
      stack.push_back({child.Id, cb, ce});  // top is not used after this
    } else {
      writeKeys(top.Id);
      stack.pop_back();
    }
  }
}

void TrsStorage::SectionSaveToStream(WideStringView section, TStream& stream) {
  int32_t id = 0;
  if (!section.empty()) {  // only the empty name stands for the top level
    const int idx = FindSection(section, false);
    if (idx < 0) return;
    id = FSectionList[idx].Id;
  }
  RawBytes out;
  WriteSectionRecord(id, out, section);
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// ---- Reading --------------------------------------------------------------------------------

// Reads whole fields from the stream; false when fewer bytes are left than a field needs.
struct TrsStorage::SectionStreamReader {
  TStream& Stream;
  int64_t Left;
  RawBytes Bytes;  // scratch for texts

  bool Read(void* buffer, int64_t count) {
    if (count > Left) return false;
    if (count > 0 && Stream.Read(buffer, count) != count) return false;
    Left -= count;
    return true;
  }
  bool Get(uint64_t& value, int size) {
    uint8_t bytes[8];
    if (!Read(bytes, size)) return false;
    value = LoadLE(bytes, static_cast<size_t>(size));
    return true;
  }
  bool Count(int32_t& count) {
    uint64_t word;
    if (!Get(word, 4)) return false;
    count = std::max(static_cast<int32_t>(static_cast<uint32_t>(word)), 0);
    return true;
  }
  bool Units(WideString& text, size_t units) {
    if (static_cast<int64_t>(units) * 2 > Left) return false;
    Bytes.resize(units * 2);
    if (!Read(Bytes.data(), static_cast<int64_t>(Bytes.size()))) return false;
    text.resize(units);
    LoadUtf16LE(Bytes.data(), units, text.data());
    return true;
  }
  bool Name(WideString& name) {
    uint64_t length;
    return Get(length, 1) && Units(name, static_cast<size_t>(length));
  }
};

namespace {
struct BadRecord {};  // the record is truncated or malformed
}  // namespace

// One content record into the current section, nested records through an explicit stack: the
// depth of a stream is bounded by its length, not by the call stack.
void TrsStorage::ReadSectionRecord(SectionStreamReader& in) {
  struct Frame {
    int32_t SectionsLeft, KeysLeft;
  };
  auto openRecord = [&]() {
    Frame f{};
    if (!in.Count(f.SectionsLeft) || !in.Count(f.KeysLeft)) throw BadRecord{};
    // A child takes at least 11 bytes (a name of one unit and two counts), a key 3.
    if (f.SectionsLeft > in.Left / 11 || f.KeysLeft > in.Left / 3) throw BadRecord{};
    return f;
  };
  auto validName = [](const WideString& name) {
    return std::none_of(name.begin(), name.end(), rsIsPathDelimiter);
  };
  std::vector<Frame> stack;
  stack.push_back(openRecord());
  WideString name;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.SectionsLeft > 0) {
      --top.SectionsLeft;
      if (!in.Name(name) || name.empty() || !validName(name)) throw BadRecord{};
      int position = 0;
      if (FindChild(CurrentSectionId(), name, position) >= 0) throw BadRecord{};  // twice in one record
      if (!SectionAdd(name) || !ChangeDownRootSection(name)) throw BadRecord{};
      stack.push_back(openRecord());  // top is not used after this
      continue;
    }
    if (top.KeysLeft > 0) {
      --top.KeysLeft;
      uint64_t type = 0;
      if (!in.Name(name) || !validName(name)) throw BadRecord{};
      if (FindKeyEntry(CurrentSectionId(), name) >= 0) throw BadRecord{};  // twice in one record
      if (!in.Get(type, 2)) throw BadRecord{};
      const auto code = static_cast<uint16_t>(type);
      TrsKeyValue value;
      if (code == kvString || code == kvBuffer) {
        uint64_t size = 0;
        if (!in.Get(size, 4) || static_cast<int64_t>(size) > in.Left) throw BadRecord{};
        if (code == kvString) {
          if (size % 2 != 0) throw BadRecord{};
          WideString text;
          if (!in.Units(text, static_cast<size_t>(size / 2))) throw BadRecord{};
          value.SetString(text);
        } else {
          RawBytes bytes(static_cast<size_t>(size), '\0');
          if (!in.Read(bytes.data(), static_cast<int64_t>(size))) throw BadRecord{};
          value.SetBuffer(bytes);
        }
      } else {
        uint64_t bits = 0;
        const size_t size = FixedPayloadSize(code);
        if (size > 0 && !in.Get(bits, static_cast<int>(size))) throw BadRecord{};
        value.SetPlain(code, bits);
      }
      const int idx = KeyInsert(name);
      if (idx >= 0) {
        value.Options = 0;
        FKeyList[idx].Value = std::move(value);
      }
      continue;
    }
    stack.pop_back();
    if (!stack.empty()) ChangeUpRootSection();
  }
}

void TrsStorage::SectionLoadFromStream(WideStringView section, TStream& stream) {
  const WideString sectionName(section);
  const bool topLevel = std::all_of(sectionName.begin(), sectionName.end(), rsIsPathDelimiter);
  const int idx = topLevel ? -1 : FindSection(sectionName, true);
  if (!topLevel && idx < 0) return;  // a path that can't be created: nothing is loaded
  WideString previous = FRootSection;
  // RootSection back on every way out, as SetRootSection sets it. When that fails (no memory to
  // make the sections on its path again, or a client failing on the notification), the text
  // goes back as it was with its section current when it still exists, the top level otherwise,
  // as for a path that can't be resolved: that needs no memory.
  struct Restore {
    TrsStorage* Self;
    WideString& Text;
    bool Tried = false, Done = false;
    void Now() {
      Tried = true;
      Self->SetRootSection(Text);
      Done = true;
    }
    ~Restore() {
      if (Done) return;
      try {
        if (!Tried) {
          Self->SetRootSection(Text);
          return;
        }
      } catch (...) {
      }
      Self->FRootSection.swap(Text);
      Self->MakeCurrent(Self->ResolveSection(Self->FRootSection, false, psTop));
    }
  } restore{this, previous};
  SetRootSection(SectionFullNameOf(idx));
  Clear();
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  bool failed = false;
  if (position >= 0 && position < size) {
    SectionStreamReader reader{stream, size - position, {}};
    try {
      ReadSectionRecord(reader);
    } catch (const BadRecord&) {
      failed = true;
    } catch (const EStreamError&) {
      failed = true;
    }
  }
  if (failed) rsRaiseError(eaLibrary, rsFormat(u"Can't load section \"%s\" from stream.", {sectionName}));
  restore.Now();
}

// ---- Renaming -------------------------------------------------------------------------------

bool TrsStorage::IsInsideSection(int index, int32_t ancestorId) const {
  if (index < 0 || index >= FSectionList.size()) return false;
  for (const TrsSectionItem* s = &FSectionList[index]; s; s = SectionById(s->ParentId)) {
    if (s->Id == ancestorId) return true;
  }
  return false;
}

// The deepest section that exists on path (resolved as FindSection does), -1 for the top level.
int TrsStorage::DeepestExistingSection(WideStringView path) {
  int idx = (!path.empty() && rsIsPathDelimiter(path[0])) ? -1 : FSectionIdx;
  size_t pos = 0;
  while (pos < path.size() && rsIsPathDelimiter(path[pos])) ++pos;
  while (pos < path.size()) {
    const WideStringView token = rsNextPathTokenView(path, pos);
    int position = 0;
    const int found = FindChild(idx < 0 ? 0 : FSectionList[idx].Id, token, position);
    if (found < 0) break;
    idx = found;
    ++pos;
  }
  return idx;
}

void TrsStorage::SectionRename(WideStringView oldName, WideStringView newName) {
  const WideString oldPath(oldName), newPath(newName);
  SuspendNotifications();
  struct Resume {
    TrsStorage* Self;
    ~Resume() { Self->ResumeNotifications(); }
  } resume{this};

  const int oldIdx =
      std::all_of(oldPath.begin(), oldPath.end(), rsIsPathDelimiter) ? -1 : FindSection(oldPath, false);
  if (oldIdx < 0) return;
  const int32_t oldId = FSectionList[oldIdx].Id;
  WideString oldFullName(1, u'\\');
  oldFullName += SectionFullNameOf(oldIdx);

  // The target must not be the section itself or lie inside it: its content would be lost.
  if (IsInsideSection(DeepestExistingSection(newPath), oldId)) return;
  const int newIdx = FindSection(newPath, true);
  if (newIdx < 0) return;
  // Loading into an ancestor of the old section clears the old section already.
  const int32_t newId = FSectionList[newIdx].Id;
  const bool oldInsideTarget = IsInsideSection(SectionIndexOfId(oldId, -1), newId);
  WideString targetFullName(1, u'\\');
  targetFullName += SectionFullNameOf(newIdx);

  TMemoryStream scratch;
  SectionSaveToStream(oldFullName, scratch);
  scratch.SetPosition(0);
  SectionLoadFromStream(targetFullName, scratch);
  if (!oldInsideTarget) SectionDelete(oldFullName);
}

}  // namespace vlmx
