// TrsTreeBuilder: fills an empty storage from a document read front to back, through the same
// operations a reader calls on the tree (SectionExist, SectionCount, SectionAdd,
// ChangeDownRootSection, ChangeUpRootSection, SetRootSection to the top level, FindKey with
// creation), at the cost of a hash lookup per item whatever order the names come in.
//
//   TrsTreeBuilder builder(storage);  // active when nothing can see the tables meanwhile
//   builder.SectionAdd(u"pdf");
//   builder.ChangeDownRootSection(u"pdf");
//   storage.FindKey(u"Title", true);  // answered by the builder while it is active
//   builder.Finish();                 // the tables in order; the destructor does it too
//
// While active, new sections and keys are appended to the tables and put in name order once, by
// Finish; until then the tables are out of order, so the builder is active only while no one can
// look at them: a TrsStorage itself (no derived class), its clients suspended, no OnKeyAdd
// handler, both tables empty at the start. A request it can't answer from its hash alone (a name
// with a separator, a name the comparison can't rank, a lookup without creation, a root section
// other than the top level) finishes it first and is passed to the storage; so is every request
// once it is finished. Finish leaves the tables, the current section and its runs, RootSection,
// the key cache, KeyWrapper and the capacity counters as the storage's own operations would have
// left them, also when reading stops half-way with an exception.
//
// Not thread-safe; the storage's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

class TrsStorage;
struct TrsKeyItem;
struct TrsSectionItem;

class TrsTreeBuilder {
 public:
  // Active when allowed and the storage is in the state described above.
  explicit TrsTreeBuilder(TrsStorage& storage, bool allowed = true);
  ~TrsTreeBuilder() { Finish(); }
  TrsTreeBuilder(const TrsTreeBuilder&) = delete;
  TrsTreeBuilder& operator=(const TrsTreeBuilder&) = delete;

  bool Active() const { return FActive; }
  // Puts the tables in order and hands the storage back; nothing once finished. Never raises.
  void Finish() noexcept;

  // The storage's operations of the same names.
  bool SectionExist(WideStringView section);
  int SectionCount();
  bool SectionAdd(WideStringView section);
  bool ChangeDownRootSection(WideStringView section);
  bool ChangeUpRootSection();
  void SetRootSection(WideStringView value);
  // A section name the reader is about to ask about: ranked now, so that the memory its lookup
  // reads is fetched while the reader does other work. Asks nothing of the storage.
  void Expect(WideStringView section) { Plain(section, false); }

 private:
  friend class TrsStorage;
  // FindKey while active: true with the result in index when answered here.
  bool FindKey(WideStringView key, bool canCreate, int& index);

  struct Entry {
    int32_t Owner;  // parent id of a section, section id of a key
    uint32_t Hash;
    uint64_t Prefix;              // the first eight ranks, the first in the highest byte
    uint32_t RanksAt, RanksSize;  // the ranks in the index's pool
    int Index;                    // position in the table (entries are only appended while active)
    void* Record;                 // the table's record (records never move)
  };
  // Entries of one table by (Owner, Ranks): open addressing over entry numbers.
  struct Index {
    // Large tables advised for huge pages before they are filled (a document's worth of keys).
    template <class T>
    struct TLargeAllocator {
      using value_type = T;
      TLargeAllocator() = default;
      template <class U>
      TLargeAllocator(const TLargeAllocator<U>&) noexcept {}
      T* allocate(size_t n);
      void deallocate(T* p, size_t) noexcept { ::operator delete(p); }
      bool operator==(const TLargeAllocator&) const noexcept { return true; }
    };
    std::vector<Entry, TLargeAllocator<Entry>> Entries;
    std::string Pool;  // the ranks of every entry, one after another
    struct Slot {
      uint32_t Hash;
      int32_t Entry;  // entry number + 1, 0 for a free slot
    };
    std::vector<Slot> Slots;
    size_t Hashed = 0;  // entries with a slot
    std::string_view RanksOf(const Entry& e) const {
      return std::string_view(Pool).substr(e.RanksAt, e.RanksSize);
    }
    int Find(int32_t owner, uint32_t hash, std::string_view ranks) const;
    // Room for one more entry with ranks of that size: Append raises nothing after it.
    void Reserve(size_t ranks);
    // Room for more entries in the hash: Hash raises nothing after it.
    void ReserveSlots(size_t more);
    int Append(Entry entry, std::string_view ranks) noexcept;  // the entry's number
    void Hash(int number) noexcept;
    // (Owner, ranks) order, the order the storage's tables keep.
    bool Before(const Entry& a, const Entry& b) const;
    // The entries' records in that order into records; when there is no memory for it, the
    // entries themselves are sorted instead and records is left empty. Raises nothing.
    void Order(std::vector<void*>& records) noexcept;
  };
  // A name the builder answers for alone: its ranks into FRanks and their hash with the current
  // section into FHash. Otherwise the builder finishes and it is false.
  bool Plain(WideStringView name, bool allowEmpty);
  int32_t CurrentId() const;
  // The current section's child of the plain name just ranked: entry number or -1.
  int FindChild();

  TrsStorage& FStorage;
  bool FActive = false;
  Index FSections, FKeys;
  // By section id, the keys that are in the builder's table but not in its hash yet: a run of
  // entries (From to To), each after the one before in name order, that are the section's only
  // keys. A key after the last of them can be none of them, and so a reader adding each
  // section's keys in order (as the writer writes them) never has them hashed. Any other key of
  // the section first puts the run into the hash and is then looked up there.
  struct TKeyRun {
    int32_t From = -1, To = -1;
    bool Hashed = false;  // the section has keys in the hash
  };
  // By section id (0 for the top level): the number of child sections and the key run.
  struct TSectionState {
    int Children = 0;
    TKeyRun Run;
  };
  std::vector<TSectionState> FSectionStates;
  void HashRun(TKeyRun& run);
  TrsSectionItem* FCurrent = nullptr;
  TrsKeyItem* FLastKey = nullptr;
  std::string FRanks;
  uint32_t FHash = 0;
  uint64_t FPrefix = 0;
  // The last section name ranked, with its owner (-1 when a key's name was ranked since) and the
  // child found for it (-1 none, -2 not looked up), as a reader asks about one section name
  // several times in a row.
  WideString FProbeName;
  int32_t FProbeOwner = -1;
  int FProbeChild = -2;
};

}  // namespace vlmx
