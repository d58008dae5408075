// TrsTreeBuilder: the tree of a document read front to back, put in order once at the end.
#include "storage/core/rsTreeBuilder.h"

#include <algorithm>
#include <typeinfo>

#include "platform/locale/Compare.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsTableCapacity.h"

// ---- The hash of one table ------------------------------------------------------------------

int TrsTreeBuilder::Index::Find(int32_t owner, uint32_t hash, const std::string& ranks) const {
  if (Slots.empty()) return -1;
  const size_t mask = Slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = Slots[i];
    if (slot.Entry == 0) return -1;
    if (slot.Hash != hash) continue;
    const Entry& e = Entries[static_cast<size_t>(slot.Entry - 1)];
    if (e.Owner == owner && e.Ranks == ranks) return slot.Entry - 1;
  }
}

void TrsTreeBuilder::Index::Reserve() {
  if (Entries.size() == Entries.capacity()) Entries.reserve(std::max<size_t>(16, 2 * Entries.size()));
  if (2 * (Entries.size() + 1) <= Slots.size()) return;
  std::vector<Slot> grown(std::max<size_t>(32, 2 * Slots.size()), Slot{0, 0});
  const size_t mask = grown.size() - 1;
  for (size_t n = 0; n < Entries.size(); ++n) {
    size_t i = Entries[n].Hash & mask;
    while (grown[i].Entry != 0) i = (i + 1) & mask;
    grown[i] = Slot{Entries[n].Hash, static_cast<int32_t>(n + 1)};
  }
  Slots.swap(grown);
}

void TrsTreeBuilder::Index::Add(Entry&& entry) noexcept {
  const size_t mask = Slots.size() - 1;
  size_t i = entry.Hash & mask;
  while (Slots[i].Entry != 0) i = (i + 1) & mask;
  Slots[i] = Slot{entry.Hash, static_cast<int32_t>(Entries.size() + 1)};
  Entries.push_back(std::move(entry));  // within the capacity reserved
}

// ---- Construction and the end ---------------------------------------------------------------

TrsTreeBuilder::TrsTreeBuilder(TrsStorage& storage, bool allowed) : FStorage(storage) {
  const TrsStorage& s = storage;
  FActive = allowed && typeid(storage) == typeid(TrsStorage) && s.FBuilder == nullptr &&
            s.FSuspendCount > 0 && !s.FOnKeyAdd && s.FHoldDepth == 0 && s.FSectionList.empty() &&
            s.FKeyList.empty() && s.FRootSection.empty() && s.FSectionIdx < 0 &&
            CompareTextLocaleRanks(u"a", FRanks);
  if (!FActive) return;
  FChildCount.assign(1, 0);
  storage.FBuilder = this;
}

void TrsTreeBuilder::Finish() noexcept {
  if (!FActive) return;
  FActive = false;
  TrsStorage& s = FStorage;
  s.FBuilder = nullptr;

  // Both tables in (owner, name) order: the ranks order names as the comparison does.
  auto inOrder = [](const Entry& a, const Entry& b) {
    if (a.Owner != b.Owner) return a.Owner < b.Owner;
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
    return a.Ranks < b.Ranks;
  };
  auto& sections = FSections.Entries;
  auto& keys = FKeys.Entries;
  if (static_cast<size_t>(s.FSectionList.size()) == sections.size()) {
    if (!std::is_sorted(sections.begin(), sections.end(), inOrder)) {
      std::sort(sections.begin(), sections.end(), inOrder);
      s.FSectionList.Reorder(
          [&](int i) { return static_cast<TrsSectionItem*>(sections[static_cast<size_t>(i)].Record); });
    }
  }
  if (static_cast<size_t>(s.FKeyList.size()) == keys.size()) {
    if (!std::is_sorted(keys.begin(), keys.end(), inOrder)) {
      std::sort(keys.begin(), keys.end(), inOrder);
      s.FKeyList.Reorder(
          [&](int i) { return static_cast<TrsKeyItem*>(keys[static_cast<size_t>(i)].Record); });
    }
  }

  // The key cache holds the last key found, at its place in order.
  if (FLastKey != nullptr) {
    s.FCacheKeyIdx = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].Record != FLastKey) continue;
      try {
        s.FCacheKeyName = FLastKey->Name;
        s.FCacheKeySectionId = FLastKey->SectionId;
        s.FCacheKeyIdx = static_cast<int>(i);
      } catch (...) {
      }
      break;
    }
  }
  s.FLastKeyRun.Valid = false;

  // The current section at its place in order, with its runs.
  int current = -1;
  for (size_t i = 0; FCurrent != nullptr && i < sections.size(); ++i) {
    if (sections[i].Record == FCurrent) current = static_cast<int>(i);
  }
  s.MakeCurrent(current);

  std::vector<Entry>().swap(sections);
  std::vector<Entry>().swap(keys);
  std::vector<Index::Slot>().swap(FSections.Slots);
  std::vector<Index::Slot>().swap(FKeys.Slots);
  std::vector<int>().swap(FChildCount);
}

// ---- Names ----------------------------------------------------------------------------------

int32_t TrsTreeBuilder::CurrentId() const { return FCurrent == nullptr ? 0 : FCurrent->Id; }

bool TrsTreeBuilder::Plain(WideStringView name, bool allowEmpty) {
  if (!FActive) return false;
  const int32_t owner = CurrentId();
  if (owner == FProbeOwner && name == FProbeName && (allowEmpty || !name.empty())) return true;
  const bool plain = (allowEmpty || !name.empty()) &&
                     std::none_of(name.begin(), name.end(), rsIsPathDelimiter) &&
                     CompareTextLocaleRanks(name, FRanks);
  if (!plain) {
    Finish();
    return false;
  }
  // FNV-1a over the owner and the ranks.
  uint32_t h = 2166136261u;
  for (int shift = 0; shift < 32; shift += 8)
    h = (h ^ ((static_cast<uint32_t>(owner) >> shift) & 0xFF)) * 16777619u;
  for (const char c : FRanks) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  FHash = h;
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i)
    prefix = (prefix << 8) | (i < FRanks.size() ? static_cast<uint8_t>(FRanks[i]) : 0);
  FPrefix = prefix;
  FProbeName.assign(name);
  FProbeOwner = owner;
  FProbeChild = -2;
  return true;
}

int TrsTreeBuilder::FindChild() {
  if (FProbeChild == -2) FProbeChild = FSections.Find(CurrentId(), FHash, FRanks);
  return FProbeChild;
}

// ---- Sections -------------------------------------------------------------------------------

bool TrsTreeBuilder::SectionExist(WideStringView section) {
  if (Plain(section, false)) return FindChild() >= 0;
  return FStorage.SectionExist(section);
}

int TrsTreeBuilder::SectionCount() {
  if (FActive) return FChildCount[static_cast<size_t>(CurrentId())];
  return FStorage.SectionCount();
}

bool TrsTreeBuilder::SectionAdd(WideStringView section) {
  if (!Plain(section, false)) return FStorage.SectionAdd(section);
  if (FindChild() >= 0) return true;
  // Everything that can fail first, so that a failure leaves the table and the hash alike.
  TrsStorage& s = FStorage;
  const int32_t parentId = CurrentId();
  const int32_t id = s.FSectionMaxId + 1;
  Entry entry{parentId, FHash, FPrefix, FRanks, s.FSectionList.size(), nullptr};
  FSections.Reserve();
  FChildCount.resize(static_cast<size_t>(id) + 1, 0);
  const size_t ids = static_cast<size_t>(id) + 1;
  if (s.FSectionById.capacity() < ids) s.FSectionById.reserve(std::max(ids, 2 * s.FSectionById.capacity()));
  TrsSectionItem item{WideString(section), id, parentId};
  rsTables::BeforeInsertion(s.FSectionList, s.FSectionCapacity);
  TrsSectionItem* const added = s.FSectionList.Insert(s.FSectionList.size(), std::move(item));
  s.FSectionMaxId = id;
  s.FSectionById.resize(ids);
  s.FSectionById[static_cast<size_t>(id)] = added;
  ++FChildCount[static_cast<size_t>(parentId)];
  entry.Record = added;
  FSections.Add(std::move(entry));
  FProbeChild = static_cast<int>(FSections.Entries.size()) - 1;
  return true;
}

bool TrsTreeBuilder::ChangeDownRootSection(WideStringView section) {
  if (!Plain(section, false)) return FStorage.ChangeDownRootSection(section);
  const int found = FindChild();
  if (found < 0) return false;
  WideString& root = FStorage.FRootSection;
  const WideString copy(section);  // section may be a view of RootSection itself
  if (!root.empty()) root += u'\\';
  root += copy;
  FCurrent = static_cast<TrsSectionItem*>(FSections.Entries[static_cast<size_t>(found)].Record);
  return true;
}

bool TrsTreeBuilder::ChangeUpRootSection() {
  if (!FActive) return FStorage.ChangeUpRootSection();
  if (FCurrent == nullptr) return false;
  TrsSectionItem* const parent = const_cast<TrsSectionItem*>(FStorage.SectionById(FCurrent->ParentId));
  WideString& root = FStorage.FRootSection;
  if (parent == nullptr) {
    root.clear();
  } else {
    const size_t cut = root.find_last_of(u"\\/");
    root.erase(cut == WideString::npos ? 0 : cut);
  }
  FCurrent = parent;
  return true;
}

void TrsTreeBuilder::SetRootSection(WideStringView value) {
  if (FActive && value.empty()) {
    // The top level; the notification it sends reaches no one while the clients are suspended.
    FStorage.FRootSection.clear();
    FCurrent = nullptr;
    return;
  }
  Finish();
  FStorage.SetRootSection(value);
}

// ---- Keys -----------------------------------------------------------------------------------

bool TrsTreeBuilder::FindKey(WideStringView key, bool canCreate, int& index) {
  if (!canCreate) {
    Finish();
    return false;
  }
  if (!Plain(key, true)) return false;
  TrsStorage& s = FStorage;
  const int32_t sectionId = CurrentId();
  const int found = FKeys.Find(sectionId, FHash, FRanks);
  if (found >= 0) {
    index = FKeys.Entries[static_cast<size_t>(found)].Index;
  } else {
    Entry entry{sectionId, FHash, FPrefix, FRanks, s.FKeyList.size(), nullptr};
    FKeys.Reserve();
    TrsKeyItem item;
    item.Name.assign(key);
    item.SectionId = sectionId;
    rsTables::BeforeInsertion(s.FKeyList, s.FKeyCapacity);
    entry.Record = s.FKeyList.Insert(s.FKeyList.size(), std::move(item));
    index = entry.Index;
    FKeys.Add(std::move(entry));
    // No key-add hook: the builder runs only where it would reach no one.
    s.FKeyCreated = true;
  }
  FLastKey = &s.FKeyList[index];
  s.FKeyWrapper.PKeyItem = FLastKey;
  return true;
}
