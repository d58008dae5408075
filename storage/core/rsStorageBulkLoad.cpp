// TrsStorage, the bulk load: the tree of a document read front to back, its items appended and
// found again by a hash of their names, put in order once at the end.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/MemoryAdvice.h"
#include "platform/locale/Compare.h"
#include "storage/core/rsStorage.h"
#include "storage/core/rsTableCapacity.h"

namespace vlmx {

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

struct TEntry {
  int32_t Owner;  // parent id of a section, section id of a key
  uint32_t Hash;
  uint64_t Prefix;              // the first eight ranks, the first in the highest byte
  uint32_t RanksAt, RanksSize;  // the ranks in the index's pool
  void* Record;                 // the table's record (records never move)
};

// Large tables advised for huge pages before they are filled (a document's worth of keys).
template <class T>
struct TLargeAllocator {
  using value_type = T;
  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* p = ::operator new(n * sizeof(T));
    AdviseLargeBlock(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { ::operator delete(p); }
  bool operator==(const TLargeAllocator&) const noexcept { return true; }
};

// The entries of one table by (Owner, Ranks): open addressing over entry numbers.
struct TIndex {
  std::vector<TEntry, TLargeAllocator<TEntry>> Entries;
  std::string Pool;  // the ranks of every entry, one after another
  struct Slot {
    uint32_t Hash;
    int32_t Entry;  // entry number + 1, 0 for a free slot
  };
  std::vector<Slot> Slots;
  size_t Hashed = 0;  // entries with a slot

  std::string_view RanksOf(const TEntry& e) const {
    return std::string_view(Pool).substr(e.RanksAt, e.RanksSize);
  }
  int Find(int32_t owner, uint32_t hash, std::string_view ranks) const;
  // Room for one more entry with ranks of that size: Append raises nothing after it.
  void Reserve(size_t ranks);
  // Room for more entries in the hash: Hash raises nothing after it.
  void ReserveSlots(size_t more);
  int Append(TEntry entry, std::string_view ranks) noexcept;  // the entry's number
  void Hash(int number) noexcept;
  // (Owner, ranks) order, the order the storage's tables keep.
  bool Before(const TEntry& a, const TEntry& b) const;
  // The entries' records in that order into records; when there is no memory for it, the
  // entries themselves are sorted instead and records is left empty. Raises nothing.
  void Order(std::vector<void*>& records) noexcept;
};

int TIndex::Find(int32_t owner, uint32_t hash, std::string_view ranks) const {
  if (Slots.empty()) return -1;
  const size_t mask = Slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = Slots[i];
    if (slot.Entry == 0) return -1;
    if (slot.Hash != hash) continue;
    const TEntry& e = Entries[static_cast<size_t>(slot.Entry - 1)];
    if (e.Owner == owner && RanksOf(e) == ranks) return slot.Entry - 1;
  }
}

void TIndex::Reserve(size_t ranks) {
  if (Entries.size() == Entries.capacity()) Entries.reserve(std::max<size_t>(16, 2 * Entries.size()));
  if (Pool.size() + ranks > Pool.capacity()) Pool.reserve(std::max<size_t>(256, 2 * (Pool.size() + ranks)));
}

void TIndex::ReserveSlots(size_t more) {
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

int TIndex::Append(TEntry entry, std::string_view ranks) noexcept {
  entry.RanksAt = static_cast<uint32_t>(Pool.size());
  entry.RanksSize = static_cast<uint32_t>(ranks.size());
  Pool.append(ranks);        // within the capacity reserved
  Entries.push_back(entry);  // likewise
  return static_cast<int>(Entries.size()) - 1;
}

void TIndex::Hash(int number) noexcept {
  const uint32_t hash = Entries[static_cast<size_t>(number)].Hash;
  const size_t mask = Slots.size() - 1;
  size_t i = hash & mask;
  while (Slots[i].Entry != 0) i = (i + 1) & mask;
  Slots[i] = Slot{hash, number + 1};
  ++Hashed;
}

bool TIndex::Before(const TEntry& a, const TEntry& b) const {
  if (a.Owner != b.Owner) return a.Owner < b.Owner;
  if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
  return RanksOf(a) < RanksOf(b);
}

void TIndex::Order(std::vector<void*>& records) noexcept {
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
      const auto nextOf = [this](const TEntry& e) { return RanksWord(RanksOf(e), 8); };
      const TEntry& first = Entries[0];
      const uint64_t firstNext = nextOf(first);
      uint32_t ownerBits = 0;
      uint64_t prefixBits = 0, nextBits = 0;
      for (const TEntry& e : Entries) {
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
        const TEntry& e = Entries[n];
        const uint64_t next = nextOf(e);
        uint64_t bits = 0;
        for (const Part& part : parts)
          bits = (bits << part.Width) |
                 part.Packed[byteOf(static_cast<uint32_t>(e.Owner), e.Prefix, next, part.Byte)];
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
          std::sort(items.begin() + static_cast<ptrdiff_t>(from), items.begin() + static_cast<ptrdiff_t>(to),
                    byWhole);
        from = to;
      }
    }
    records.resize(count);
    for (size_t n = 0; n < count; ++n) records[n] = items[n].Record;
  } catch (...) {
    // No memory for the small records: the entries themselves, which needs none.
    records.clear();
    std::sort(Entries.begin(), Entries.end(),
              [this](const TEntry& a, const TEntry& b) { return Before(a, b); });
  }
}
}  // namespace

// ---- The state of an open load --------------------------------------------------------------

struct TrsStorage::TBulkState {
  TIndex Sections, Keys;
  // By section id, the keys that are in the key table but not in its hash yet: a run of entries
  // (From to To), each after the one before in name order, that are the section's only keys. A
  // key after the last of them can be none of them, and so a reader adding each section's keys
  // in order (as the writer writes them) never has them hashed. Any other key of the section
  // first puts the run into the hash and is then looked up there.
  struct TKeyRun {
    int32_t From = -1, To = -1;
    bool Hashed = false;  // the section has keys in the hash
  };
  // By section id (0 for the top level): the number of child sections and the key run.
  struct TSectionState {
    int Children = 0;
    TKeyRun Run;
  };
  std::vector<TSectionState> SectionStates = std::vector<TSectionState>(1);
  TrsSectionItem* Current = nullptr;  // the current section, none for the top level
  TrsKeyItem* LastKey = nullptr;      // the last key added or found
  // The name last ranked: its ranks, their hash with the current section and its first eight
  // ranks as a word.
  std::string Ranks;
  uint32_t Hash = 0;
  uint64_t Prefix = 0;
  // The last section name ranked, with its owner (-1 when a key's name was ranked since) and the
  // child found for it (-1 none, -2 not looked up), as a reader asks about one section name
  // several times in a row.
  WideString ProbeName;
  int32_t ProbeOwner = -1;
  int ProbeChild = -2;

  int32_t CurrentId() const { return Current == nullptr ? 0 : Current->Id; }
  void HashRun(TKeyRun& run) {
    if (run.From >= 0) {
      Keys.ReserveSlots(static_cast<size_t>(run.To - run.From + 1));
      for (int n = run.From; n <= run.To; ++n) Keys.Hash(n);
      run.From = run.To = -1;
    }
    run.Hashed = true;
  }
};

void TrsStorage::TBulkStateDelete::operator()(TBulkState* state) const noexcept { delete state; }

// ---- Opening and the end --------------------------------------------------------------------

bool TrsStorage::BeginBulkLoad() {
  if (FBulk != nullptr || typeid(*this) != typeid(TrsStorage) || FSuspendCount == 0 || FOnKeyAdd ||
      FHoldDepth != 0 || !FSectionList.empty() || !FKeyList.empty() || !FRootSection.empty() ||
      FSectionIdx >= 0)
    return false;
  auto state = std::unique_ptr<TBulkState, TBulkStateDelete>(new TBulkState);
  if (!CompareTextLocaleRanks(u"a", state->Ranks)) return false;
  FBulk = std::move(state);
  return true;
}

void TrsStorage::EndBulkLoad() noexcept {
  if (FBulk == nullptr) return;
  const std::unique_ptr<TBulkState, TBulkStateDelete> state = std::move(FBulk);
  TBulkState& b = *state;

  // Both tables in (owner, name) order: the ranks order names as the comparison does. Each
  // table is put in order only when it holds the load's entries alone.
  auto& sections = b.Sections.Entries;
  auto& keys = b.Keys.Entries;
  // Each table's records in order, or none when the entries are (or were put) in order.
  std::vector<void*> sectionRecords, keyRecords;
  bool sectionsMoved = false, keysMoved = false;
  const auto order = [](TIndex& index, int tableSize, std::vector<void*>& records, bool& moved) {
    if (static_cast<size_t>(tableSize) != index.Entries.size()) return;
    const bool wasSorted =
        std::is_sorted(index.Entries.begin(), index.Entries.end(),
                       [&index](const TEntry& x, const TEntry& y) { return index.Before(x, y); });
    if (wasSorted) return;
    index.Order(records);
    moved = true;
  };
  order(b.Sections, FSectionList.size(), sectionRecords, sectionsMoved);
  order(b.Keys, FKeyList.size(), keyRecords, keysMoved);
  const auto sectionAt = [&](size_t i) {
    return sectionRecords.empty() ? sections[i].Record : sectionRecords[i];
  };
  const auto keyAt = [&](size_t i) { return keyRecords.empty() ? keys[i].Record : keyRecords[i]; };
  if (sectionsMoved)
    FSectionList.Reorder(
        [&](int i) { return static_cast<TrsSectionItem*>(sectionAt(static_cast<size_t>(i))); });
  if (keysMoved)
    FKeyList.Reorder([&](int i) { return static_cast<TrsKeyItem*>(keyAt(static_cast<size_t>(i))); });

  // The key cache holds the last key found, at its place in order.
  if (b.LastKey != nullptr) {
    FCacheKeyIdx = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keyAt(i) != b.LastKey) continue;
      try {
        FCacheKeyName = b.LastKey->Name;
        FCacheKeySectionId = b.LastKey->SectionId;
        FCacheKeyIdx = static_cast<int>(i);
      } catch (...) {
      }
      break;
    }
  }
  FLastKeyRun.Valid = false;

  // The current section at its place in order, with its runs.
  int current = -1;
  for (size_t i = 0; b.Current != nullptr && i < sections.size(); ++i) {
    if (sectionAt(i) == b.Current) {
      current = static_cast<int>(i);
      break;
    }
  }
  MakeCurrent(current);
}

// ---- Records --------------------------------------------------------------------------------

TrsSectionItem* TrsStorage::AppendSectionRecord(int32_t parentId, WideStringView name, uint64_t word) {
  const int32_t id = FSectionMaxId + 1;
  const size_t ids = static_cast<size_t>(id) + 1;
  if (FSectionById.capacity() < ids) FSectionById.reserve(std::max(ids, 2 * FSectionById.capacity()));
  TrsSectionItem item{WideString(name), id, parentId, word};
  TrsSectionItem* const added =
      rsTables::Insert(FSectionList, FSectionCapacity, FSectionList.size(), std::move(item));
  FSectionMaxId = id;
  if (FSectionById.size() + 1 == ids) {
    FSectionById.push_back(added);  // within the capacity reserved
  } else {
    FSectionById.resize(ids);
    FSectionById[static_cast<size_t>(id)] = added;
  }
  return added;
}

TrsKeyItem* TrsStorage::AppendKeyRecord(int32_t sectionId, WideStringView name, uint64_t word) {
  TrsKeyItem item;
  item.Name.assign(name);
  item.SectionId = sectionId;
  item.NameWord = word;
  return rsTables::Insert(FKeyList, FKeyCapacity, FKeyList.size(), std::move(item));
}

// ---- Names ----------------------------------------------------------------------------------

bool TrsStorage::BulkPlain(WideStringView name, bool allowEmpty) {
  if (FBulk == nullptr) return false;
  TBulkState& b = *FBulk;
  const int32_t owner = b.CurrentId();
  // The name just ranked again (a reader asks about one name several times): equal code units.
  if (owner == b.ProbeOwner && name.size() == b.ProbeName.size() &&
      std::memcmp(name.data(), b.ProbeName.data(), name.size() * sizeof(WideChar)) == 0 &&
      (allowEmpty || !name.empty()))
    return true;
  b.ProbeOwner = -1;  // until the name is ranked and kept whole
  const bool plain = (allowEmpty || !name.empty()) &&
                     std::none_of(name.begin(), name.end(), rsIsPathDelimiter) &&
                     CompareTextLocaleRanks(name, b.Ranks);
  if (!plain) {
    EndBulkLoad();
    return false;
  }
  b.Hash = HashRanks(owner, b.Ranks);
  // A section's name is looked up next: its slot is fetched while the rest is done here.
  if (!allowEmpty && !b.Sections.Slots.empty())
    __builtin_prefetch(&b.Sections.Slots[b.Hash & (b.Sections.Slots.size() - 1)]);
  b.Prefix = RanksWord(b.Ranks, 0);
  b.ProbeChild = -2;
  if (allowEmpty) return true;  // a key's name: asked about once, not kept
  b.ProbeName.assign(name);
  b.ProbeOwner = owner;
  return true;
}

int TrsStorage::BulkFindChild() {
  TBulkState& b = *FBulk;
  if (b.ProbeChild == -2) b.ProbeChild = b.Sections.Find(b.CurrentId(), b.Hash, b.Ranks);
  return b.ProbeChild;
}

// ---- Sections -------------------------------------------------------------------------------

bool TrsStorage::BulkSectionExist(WideStringView section) {
  if (BulkPlain(section, false)) return BulkFindChild() >= 0;
  return SectionExist(section);
}

int TrsStorage::BulkSectionCount() {
  if (FBulk != nullptr) return FBulk->SectionStates[static_cast<size_t>(FBulk->CurrentId())].Children;
  return SectionCount();
}

bool TrsStorage::BulkSectionAdd(WideStringView section) {
  if (!BulkPlain(section, false)) return SectionAdd(section);
  if (BulkFindChild() >= 0) return true;
  // Everything that can fail first, so that a failure leaves the tables and the hash alike.
  TBulkState& b = *FBulk;
  const int32_t parentId = b.CurrentId();
  TEntry entry{parentId, b.Hash, b.Prefix, 0, 0, nullptr};
  b.Sections.Reserve(b.Ranks.size());
  b.Sections.ReserveSlots(1);
  const size_t ids = static_cast<size_t>(FSectionMaxId) + 2;
  if (b.SectionStates.size() < ids) b.SectionStates.resize(std::max(ids, 2 * b.SectionStates.size()));
  entry.Record = AppendSectionRecord(parentId, section, b.Prefix);
  ++b.SectionStates[static_cast<size_t>(parentId)].Children;
  b.ProbeChild = b.Sections.Append(entry, b.Ranks);
  b.Sections.Hash(b.ProbeChild);
  return true;
}

bool TrsStorage::BulkChangeDownRootSection(WideStringView section) {
  if (!BulkPlain(section, false)) return ChangeDownRootSection(section);
  const int found = BulkFindChild();
  if (found < 0) return false;
  // Room for the whole text first, so that a failure leaves RootSection as it was.
  WideString copy;
  if (std::less_equal<>()(FRootSection.data(), section.data()) &&
      std::less_equal<>()(section.data(), FRootSection.data() + FRootSection.size())) {
    copy.assign(section);  // a view of RootSection itself
    section = copy;
  }
  FRootSection.reserve(FRootSection.size() + 1 + section.size());
  if (!FRootSection.empty()) FRootSection += u'\\';
  FRootSection += section;
  FBulk->Current = static_cast<TrsSectionItem*>(FBulk->Sections.Entries[static_cast<size_t>(found)].Record);
  return true;
}

bool TrsStorage::BulkChangeUpRootSection() {
  if (FBulk == nullptr) return ChangeUpRootSection();
  TBulkState& b = *FBulk;
  if (b.Current == nullptr) return false;
  TrsSectionItem* const parent = const_cast<TrsSectionItem*>(SectionById(b.Current->ParentId));
  if (parent == nullptr) {
    FRootSection.clear();
  } else {
    const size_t cut = FRootSection.find_last_of(u"\\/");
    FRootSection.erase(cut == WideString::npos ? 0 : cut);
  }
  b.Current = parent;
  return true;
}

void TrsStorage::BulkSetRootSection(WideStringView value) {
  if (FBulk != nullptr && value.empty()) {
    // The top level; the notification it sends reaches no one while the clients are suspended.
    FRootSection.clear();
    FBulk->Current = nullptr;
    return;
  }
  EndBulkLoad();
  SetRootSection(value);
}

// ---- Keys -----------------------------------------------------------------------------------

bool TrsStorage::BulkKeyAdd(WideStringView key) {
  if (!BulkPlain(key, true)) return FindKey(key, true) >= 0;
  TBulkState& b = *FBulk;
  FKeyCreated = false;
  const int32_t sectionId = b.CurrentId();
  TBulkState::TKeyRun& run = b.SectionStates[static_cast<size_t>(sectionId)].Run;
  const int last = static_cast<int>(b.Keys.Entries.size()) - 1;
  // A section's first key, or one after every key it has, is new without a search.
  const bool extendsRun =
      !run.Hashed &&
      (run.From < 0 || (run.To == last && b.Keys.RanksOf(b.Keys.Entries[static_cast<size_t>(last)]) <
                                              std::string_view(b.Ranks)));
  int found = -1;
  if (!extendsRun) {
    b.HashRun(run);
    found = b.Keys.Find(sectionId, b.Hash, b.Ranks);
  }
  TrsKeyItem* item;
  if (found >= 0) {
    item = static_cast<TrsKeyItem*>(b.Keys.Entries[static_cast<size_t>(found)].Record);
  } else {
    TEntry entry{sectionId, b.Hash, b.Prefix, 0, 0, nullptr};
    b.Keys.Reserve(b.Ranks.size());
    if (!extendsRun) b.Keys.ReserveSlots(1);
    item = AppendKeyRecord(sectionId, key, b.Prefix);
    entry.Record = item;
    const int number = b.Keys.Append(entry, b.Ranks);
    if (extendsRun) {
      if (run.From < 0) run.From = number;
      run.To = number;
    } else {
      b.Keys.Hash(number);
    }
    // No DoKeyAdd: the load is open only where it would reach no one.
    FKeyCreated = true;
  }
  b.LastKey = item;
  FKeyWrapper.PKeyItem = item;
  return true;
}

}  // namespace vlmx
