// TrsTreeBuilder: the tree of a document read front to back, put in order once at the end.
#include "storage/core/rsTreeBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <utility>

#include "platform/core/MemoryAdvice.h"
#include "platform/locale/Compare.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsTableCapacity.h"

namespace {
// Eight ranks from at on (zeros past the end) as one number, the first in the highest byte, so
// that numbers order as the ranks do.
uint64_t RanksWord(std::string_view ranks, size_t at) {
  if (at + 8 <= ranks.size()) {
    uint64_t word;
    std::memcpy(&word, ranks.data() + at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  uint64_t word = 0;
  size_t i = 0;
  for (; at + i < ranks.size(); ++i) word = (word << 8) | static_cast<unsigned char>(ranks[at + i]);
  return i == 0 ? 0 : word << (8 * (8 - i));
}

// The hash of an owner and ranks, eight ranks at a time.
uint32_t HashRanks(int32_t owner, std::string_view ranks) {
  constexpr uint64_t kMul = 0xbf58476d1ce4e5b9ull;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<uint32_t>(owner) ^ (uint64_t{ranks.size()} << 32);
  size_t at = 0;
  for (; at + 8 <= ranks.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, ranks.data() + at, 8);
    h = (h ^ word) * kMul;
    h ^= h >> 31;
  }
  if (at < ranks.size()) {
    uint64_t word = 0;
    for (size_t i = at; i < ranks.size(); ++i) word = (word << 8) | static_cast<unsigned char>(ranks[i]);
    h = (h ^ word) * kMul;
    h ^= h >> 31;
  }
  h *= kMul;
  return static_cast<uint32_t>(h ^ (h >> 32));
}
}  // namespace

template <class T>
T* TrsTreeBuilder::Index::TLargeAllocator<T>::allocate(size_t n) {
  void* p = ::operator new(n * sizeof(T));
  AdviseLargeBlock(p, n * sizeof(T));
  return static_cast<T*>(p);
}

// ---- The hash of one table ------------------------------------------------------------------

int TrsTreeBuilder::Index::Find(int32_t owner, uint32_t hash, std::string_view ranks) const {
  if (Slots.empty()) return -1;
  const size_t mask = Slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = Slots[i];
    if (slot.Entry == 0) return -1;
    if (slot.Hash != hash) continue;
    const Entry& e = Entries[static_cast<size_t>(slot.Entry - 1)];
    if (e.Owner == owner && RanksOf(e) == ranks) return slot.Entry - 1;
  }
}

void TrsTreeBuilder::Index::Reserve(size_t ranks) {
  if (Entries.size() == Entries.capacity()) Entries.reserve(std::max<size_t>(16, 2 * Entries.size()));
  if (Pool.size() + ranks > Pool.capacity()) Pool.reserve(std::max<size_t>(256, 2 * (Pool.size() + ranks)));
}

void TrsTreeBuilder::Index::ReserveSlots(size_t more) {
  if (2 * (Hashed + more) <= Slots.size()) return;
  size_t size = std::max<size_t>(32, Slots.size());
  while (size < 2 * (Hashed + more)) size *= 2;
  // The slots are moved by their own hashes: the entries themselves are not read again.
  std::vector<Slot> grown(size, Slot{0, 0});
  const size_t mask = grown.size() - 1;
  for (const Slot& slot : Slots) {
    if (slot.Entry == 0) continue;
    size_t i = slot.Hash & mask;
    while (grown[i].Entry != 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  Slots.swap(grown);
}

int TrsTreeBuilder::Index::Append(Entry entry, std::string_view ranks) noexcept {
  entry.RanksAt = static_cast<uint32_t>(Pool.size());
  entry.RanksSize = static_cast<uint32_t>(ranks.size());
  Pool.append(ranks);        // within the capacity reserved
  Entries.push_back(entry);  // likewise
  return static_cast<int>(Entries.size()) - 1;
}

void TrsTreeBuilder::Index::Hash(int number) noexcept {
  const uint32_t hash = Entries[static_cast<size_t>(number)].Hash;
  const size_t mask = Slots.size() - 1;
  size_t i = hash & mask;
  while (Slots[i].Entry != 0) i = (i + 1) & mask;
  Slots[i] = Slot{hash, number + 1};
  ++Hashed;
}

bool TrsTreeBuilder::Index::Before(const Entry& a, const Entry& b) const {
  if (a.Owner != b.Owner) return a.Owner < b.Owner;
  if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
  return RanksOf(a) < RanksOf(b);
}

void TrsTreeBuilder::Index::Order(std::vector<void*>& records) noexcept {
  records.clear();
  try {
    // Each entry becomes a small record: a 64-bit key and its table record, so that the table
    // is then filled in order without going back to the entries. The key's low bits are the
    // entry's number; above them come the bits of (owner, first eight ranks, next eight ranks)
    // in which some entries differ, from the most significant on, as many as fit. Records
    // are sorted by those bits, a byte at a time from the last (a radix sort), and records
    // whose bits are equal by the whole comparison: names that share their first sixteen
    // ranks, or that differ only in bits that did not fit (names of few characters in common,
    // whose first few ranks tell nearly all of them apart).
    struct Item {
      uint64_t Key;
      void* Record;
    };
    const size_t count = Entries.size();
    if (count < 2) return;  // in order as they are
    const int numberBits = std::max(1, static_cast<int>(std::bit_width(count - 1)));
    const uint64_t numberMask = (uint64_t{1} << numberBits) - 1;
    std::vector<Item> items(count);
    const auto byWhole = [this, numberMask](const Item& a, const Item& b) {
      return Before(Entries[a.Key & numberMask], Entries[b.Key & numberMask]);
    };
    if (count < 256) {
      for (size_t n = 0; n < count; ++n) items[n] = Item{n, Entries[n].Record};
      std::sort(items.begin(), items.end(), byWhole);
    } else {
      // Byte d of 20 is byte d of the 160-bit number (owner, prefix, next).
      const auto byteOf = [](uint32_t owner, uint64_t prefix, uint64_t next, int d) -> unsigned {
        if (d < 8) return static_cast<unsigned>(next >> (8 * d)) & 0xFF;
        if (d < 16) return static_cast<unsigned>(prefix >> (8 * (d - 8))) & 0xFF;
        return (owner >> (8 * (d - 16))) & 0xFF;
      };
      const auto nextOf = [this](const Entry& e) { return RanksWord(RanksOf(e), 8); };
      const Entry& first = Entries[0];
      const uint64_t firstNext = nextOf(first);
      uint32_t ownerBits = 0;
      uint64_t prefixBits = 0, nextBits = 0;
      for (const Entry& e : Entries) {
        ownerBits |= static_cast<uint32_t>(e.Owner ^ first.Owner);  // ids, never negative
        prefixBits |= e.Prefix ^ first.Prefix;
        nextBits |= nextOf(e) ^ firstNext;
      }
      // The bytes with varying bits, most significant first, each with its bits packed.
      struct Part {
        int Byte, Width;
        uint8_t Packed[256];
      };
      std::vector<Part> parts;
      int width = 0;
      for (int d = 19; d >= 0 && width < 64 - numberBits; --d) {
        unsigned mask = byteOf(ownerBits, prefixBits, nextBits, d);
        while (std::popcount(mask) > 64 - numberBits - width) mask &= mask - 1;  // the highest that fit
        if (mask == 0) continue;
        Part& part = parts.emplace_back();
        part.Byte = d;
        part.Width = std::popcount(mask);
        for (unsigned v = 0; v < 256; ++v) {
          unsigned packed = 0;
          for (int bit = 7; bit >= 0; --bit)
            if ((mask >> bit) & 1) packed = (packed << 1) | ((v >> bit) & 1);
          part.Packed[v] = static_cast<uint8_t>(packed);
        }
        width += part.Width;
      }
      const int digits = (width + 7) / 8;
      std::vector<std::array<uint32_t, 256>> at(static_cast<size_t>(digits), std::array<uint32_t, 256>{});
      for (size_t n = 0; n < count; ++n) {
        const Entry& e = Entries[n];
        const uint64_t next = nextOf(e);
        uint64_t bits = 0;
        for (const Part& part : parts)
          bits = (bits << part.Width) | part.Packed[byteOf(static_cast<uint32_t>(e.Owner), e.Prefix, next, part.Byte)];
        items[n] = Item{(bits << numberBits) | n, e.Record};
        for (int k = 0; k < digits; ++k) ++at[static_cast<size_t>(k)][(bits >> (8 * k)) & 0xFF];
      }
      std::vector<Item> other(count);
      for (int k = 0; k < digits; ++k) {
        std::array<uint32_t, 256>& starts = at[static_cast<size_t>(k)];
        uint32_t sum = 0;
        for (uint32_t& c : starts) sum += std::exchange(c, sum);
        const int shift = numberBits + 8 * k;
        for (const Item& item : items) other[starts[(item.Key >> shift) & 0xFF]++] = item;
        items.swap(other);
      }
      // Runs of equal bits by the whole comparison.
      for (size_t from = 0; from < count;) {
        size_t to = from + 1;
        while (to < count && (items[to].Key >> numberBits) == (items[from].Key >> numberBits)) ++to;
        if (to - from > 1)
          std::sort(items.begin() + static_cast<ptrdiff_t>(from), items.begin() + static_cast<ptrdiff_t>(to), byWhole);
        from = to;
      }
    }
    records.resize(count);
    for (size_t n = 0; n < count; ++n) records[n] = items[n].Record;
  } catch (...) {
    // No memory for the small records: the entries themselves, which needs none.
    records.clear();
    std::sort(Entries.begin(), Entries.end(), [this](const Entry& a, const Entry& b) { return Before(a, b); });
  }
}

// ---- Construction and the end ---------------------------------------------------------------

TrsTreeBuilder::TrsTreeBuilder(TrsStorage& storage, bool allowed) : FStorage(storage) {
  const TrsStorage& s = storage;
  FActive = allowed && typeid(storage) == typeid(TrsStorage) && s.FBuilder == nullptr &&
            s.FSuspendCount > 0 && !s.FOnKeyAdd && s.FHoldDepth == 0 && s.FSectionList.empty() &&
            s.FKeyList.empty() && s.FRootSection.empty() && s.FSectionIdx < 0 &&
            CompareTextLocaleRanks(u"a", FRanks);
  if (!FActive) return;
  FSectionStates.assign(1, TSectionState{});
  storage.FBuilder = this;
}

void TrsTreeBuilder::Finish() noexcept {
  if (!FActive) return;
  FActive = false;
  TrsStorage& s = FStorage;
  s.FBuilder = nullptr;

  // Both tables in (owner, name) order: the ranks order names as the comparison does. Each
  // table is put in order only when it holds the builder's entries alone (it may have been
  // changed through the storage after a failure half-way).
  auto& sections = FSections.Entries;
  auto& keys = FKeys.Entries;
  // Each table's records in order, or none when the entries are (or were put) in order.
  std::vector<void*> sectionRecords, keyRecords;
  bool sectionsMoved = false, keysMoved = false;
  const auto order = [](Index& index, int tableSize, std::vector<void*>& records, bool& moved) {
    if (static_cast<size_t>(tableSize) != index.Entries.size()) return;
    const bool wasSorted =
        std::is_sorted(index.Entries.begin(), index.Entries.end(),
                       [&index](const Entry& a, const Entry& b) { return index.Before(a, b); });
    if (wasSorted) return;
    index.Order(records);
    moved = true;
  };
  order(FSections, s.FSectionList.size(), sectionRecords, sectionsMoved);
  order(FKeys, s.FKeyList.size(), keyRecords, keysMoved);
  const auto sectionAt = [&](size_t i) { return sectionRecords.empty() ? sections[i].Record : sectionRecords[i]; };
  const auto keyAt = [&](size_t i) { return keyRecords.empty() ? keys[i].Record : keyRecords[i]; };
  if (sectionsMoved)
    s.FSectionList.Reorder([&](int i) { return static_cast<TrsSectionItem*>(sectionAt(static_cast<size_t>(i))); });
  if (keysMoved)
    s.FKeyList.Reorder([&](int i) { return static_cast<TrsKeyItem*>(keyAt(static_cast<size_t>(i))); });

  // The key cache holds the last key found, at its place in order.
  if (FLastKey != nullptr) {
    s.FCacheKeyIdx = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keyAt(i) != FLastKey) continue;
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
    if (sectionAt(i) == FCurrent) {
      current = static_cast<int>(i);
      break;
    }
  }
  s.MakeCurrent(current);

  decltype(FSections.Entries)().swap(sections);
  decltype(FKeys.Entries)().swap(keys);
  std::string().swap(FSections.Pool);
  std::string().swap(FKeys.Pool);
  std::vector<Index::Slot>().swap(FSections.Slots);
  std::vector<Index::Slot>().swap(FKeys.Slots);
  std::vector<TSectionState>().swap(FSectionStates);
}

// ---- Names ----------------------------------------------------------------------------------

int32_t TrsTreeBuilder::CurrentId() const { return FCurrent == nullptr ? 0 : FCurrent->Id; }

bool TrsTreeBuilder::Plain(WideStringView name, bool allowEmpty) {
  if (!FActive) return false;
  const int32_t owner = CurrentId();
  // The name just ranked again (a reader asks about one name several times): equal code units.
  if (owner == FProbeOwner && name.size() == FProbeName.size() &&
      std::memcmp(name.data(), FProbeName.data(), name.size() * sizeof(WideChar)) == 0 && (allowEmpty || !name.empty()))
    return true;
  const bool plain = (allowEmpty || !name.empty()) &&
                     std::none_of(name.begin(), name.end(), rsIsPathDelimiter) &&
                     CompareTextLocaleRanks(name, FRanks);
  if (!plain) {
    Finish();
    return false;
  }
  FHash = HashRanks(owner, FRanks);
  // A section's name is looked up next: its slot is fetched while the rest is done here.
  if (!allowEmpty && !FSections.Slots.empty())
    __builtin_prefetch(&FSections.Slots[FHash & (FSections.Slots.size() - 1)]);
  FPrefix = RanksWord(FRanks, 0);
  FProbeChild = -2;
  if (allowEmpty) {
    FProbeOwner = -1;  // a key's name: asked about once
    return true;
  }
  FProbeName.assign(name);
  FProbeOwner = owner;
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
  if (FActive) return FSectionStates[static_cast<size_t>(CurrentId())].Children;
  return FStorage.SectionCount();
}

bool TrsTreeBuilder::SectionAdd(WideStringView section) {
  if (!Plain(section, false)) return FStorage.SectionAdd(section);
  if (FindChild() >= 0) return true;
  // Everything that can fail first, so that a failure leaves the table and the hash alike.
  TrsStorage& s = FStorage;
  const int32_t parentId = CurrentId();
  const int32_t id = s.FSectionMaxId + 1;
  Entry entry{parentId, FHash, FPrefix, 0, 0, s.FSectionList.size(), nullptr};
  FSections.Reserve(FRanks.size());
  FSections.ReserveSlots(1);
  const size_t ids = static_cast<size_t>(id) + 1;
  if (FSectionStates.size() < ids) FSectionStates.resize(std::max(ids, 2 * FSectionStates.size()));
  if (s.FSectionById.capacity() < ids) s.FSectionById.reserve(std::max(ids, 2 * s.FSectionById.capacity()));
  TrsSectionItem item{WideString(section), id, parentId, FPrefix};
  rsTables::TInsertion insertion(s.FSectionList, s.FSectionCapacity);
  TrsSectionItem* const added = s.FSectionList.Insert(s.FSectionList.size(), std::move(item));
  insertion.Done();
  s.FSectionMaxId = id;
  if (s.FSectionById.size() + 1 == ids) {
    s.FSectionById.push_back(added);  // within the capacity reserved
  } else {
    s.FSectionById.resize(ids);
    s.FSectionById[static_cast<size_t>(id)] = added;
  }
  ++FSectionStates[static_cast<size_t>(parentId)].Children;
  entry.Record = added;
  FProbeChild = FSections.Append(entry, FRanks);
  FSections.Hash(FProbeChild);
  return true;
}

bool TrsTreeBuilder::ChangeDownRootSection(WideStringView section) {
  if (!Plain(section, false)) return FStorage.ChangeDownRootSection(section);
  const int found = FindChild();
  if (found < 0) return false;
  WideString& root = FStorage.FRootSection;
  if (std::less_equal<>()(root.data(), section.data()) &&
      std::less_equal<>()(section.data(), root.data() + root.size())) {
    const WideString copy(section);  // a view of RootSection itself
    if (!root.empty()) root += u'\\';
    root += copy;
  } else {
    if (!root.empty()) root += u'\\';
    root += section;
  }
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

void TrsTreeBuilder::HashRun(TKeyRun& run) {
  if (run.From >= 0) {
    FKeys.ReserveSlots(static_cast<size_t>(run.To - run.From + 1));
    for (int n = run.From; n <= run.To; ++n) FKeys.Hash(n);
    run.From = run.To = -1;
  }
  run.Hashed = true;
}

bool TrsTreeBuilder::FindKey(WideStringView key, bool canCreate, int& index) {
  if (!canCreate) {
    Finish();
    return false;
  }
  if (!Plain(key, true)) return false;
  TrsStorage& s = FStorage;
  const int32_t sectionId = CurrentId();
  TKeyRun& run = FSectionStates[static_cast<size_t>(sectionId)].Run;
  const int last = static_cast<int>(FKeys.Entries.size()) - 1;
  // A section's first key, or one after every key it has, is new without a search.
  const bool extendsRun =
      !run.Hashed && (run.From < 0 || (run.To == last && FKeys.RanksOf(FKeys.Entries[static_cast<size_t>(last)]) <
                                                            std::string_view(FRanks)));
  int found = -1;
  if (!extendsRun) {
    HashRun(run);
    found = FKeys.Find(sectionId, FHash, FRanks);
  }
  if (found >= 0) {
    index = FKeys.Entries[static_cast<size_t>(found)].Index;
  } else {
    Entry entry{sectionId, FHash, FPrefix, 0, 0, s.FKeyList.size(), nullptr};
    FKeys.Reserve(FRanks.size());
    if (!extendsRun) FKeys.ReserveSlots(1);
    TrsKeyItem item;
    item.Name.assign(key);
    item.SectionId = sectionId;
    item.NameWord = FPrefix;
    rsTables::TInsertion insertion(s.FKeyList, s.FKeyCapacity);
    entry.Record = s.FKeyList.Insert(s.FKeyList.size(), std::move(item));
    insertion.Done();
    index = entry.Index;
    const int number = FKeys.Append(entry, FRanks);
    if (extendsRun) {
      if (run.From < 0) run.From = number;
      run.To = number;
    } else {
      FKeys.Hash(number);
    }
    // No key-add hook: the builder runs only where it would reach no one.
    s.FKeyCreated = true;
  }
  FLastKey = &s.FKeyList[index];
  s.FKeyWrapper.PKeyItem = FLastKey;
  return true;
}
