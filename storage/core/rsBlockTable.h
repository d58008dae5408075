// TrsBlockTable: the sequence behind the section and key tables of a storage. It behaves as an
// array (entries by index, in order, inserted and erased at any position) but inserting or
// erasing one entry costs about the square root of the size instead of the whole tail.
//
// Example:
//   TrsBlockTable<TrsKeyItem> keys;
//   TrsKeyItem a, b;
//   a.Name = u"a";
//   b.Name = u"b";
//   keys.Insert(0, std::move(b));
//   keys.Insert(0, std::move(a));  // keys[0].Name == u"a", keys[1].Name == u"b"
//   keys.Erase(0, 1);                  // keys[0].Name == u"b"
//   if (keys.size() != 1 || keys[0].Name != u"b") throw std::logic_error("not as shown");
//
// Layout: every entry lives in its own slot, which never moves while the entry is in the
// table, so a pointer or reference to an entry stays valid until that entry is erased (or, when
// erased as held, until ReleaseHeld). Slots come from slabs of up to 4,096 entries that the
// table keeps (erased slots are reused) until no entry is left in it or held. The table
// holds the entries' addresses in blocks of B slots, each a ring; every block before the last
// used one is full, so entry i is slot i mod B of block i / B (constant time). Inserting at i
// shifts the slots of i's block towards its nearer end and passes one address from each later
// block to the next, erasing the reverse: O(B + n / B). B starts at 256 and doubles whenever the
// table outgrows B * B / 4 entries, so n / B stays below B / 4.
//
// Allocation: Capacity() is the number of slots allocated. While the table fits one block that
// block grows at least twofold (8, 16, 32, ... B) and comes down once the requested capacity is at
// most half of it; beyond one block, whole blocks are added and released. Reserve and ShrinkTo
// let the owner keep the allocation in step with its own capacity policy. All memory comes from
// Alloc (rebound to the table's own arrays). An operation whose allocation fails raises it and
// changes nothing (Insert, Reserve, Erase with hold); Erase without hold, ShrinkTo, Clear and
// ReleaseHeld never raise (a block that can't be cut stays as it is).
//
// Not thread-safe; the usual rules of a standard container.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/Cxx20.h"

namespace vlmx {

template <class T, class Alloc = std::allocator<T>>
class TrsBlockTable {
  template <class U>
  using Rebound = typename std::allocator_traits<Alloc>::template rebind_alloc<U>;

 public:
  TrsBlockTable() = default;
  TrsBlockTable(const TrsBlockTable&) = delete;
  TrsBlockTable& operator=(const TrsBlockTable&) = delete;
  ~TrsBlockTable() {
    Clear();
    ReleaseHeld();
  }

  int size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  T& operator[](int i) { return *Slot(i); }
  const T& operator[](int i) const { return *Slot(i); }
  // The number of slots allocated.
  size_t Capacity() const {
    if (FBlocks.size() <= 1) return FBlocks.empty() ? 0 : FBlocks[0].Cap;
    return FBlocks.size() << FShift;  // every block is whole once there are several
  }

  // The first index in [lo, hi) whose entry is not before (before(entry) false), or hi, where
  // every entry that is before comes first: a binary search that picks the block by the blocks'
  // first entries and then searches within that block's ring.
  template <class Before>
  int PartitionPoint(int lo, int hi, Before before) const {
    if (lo >= hi || !before(*Slot(lo))) return lo;
    // Entry lo is before: find the last block whose first entry in range is before too.
    int home = lo >> FShift;
    for (int bLo = home + 1, bHi = (hi - 1) >> FShift; bLo <= bHi;) {
      const int mid = bLo + (bHi - bLo) / 2;
      const Block& b = FBlocks[static_cast<size_t>(mid)];
      if (before(*b.Slots[b.Head])) {
        home = mid;
        bLo = mid + 1;
      } else {
        bHi = mid - 1;
      }
    }
    // The answer is after that entry and at most one past the block's end.
    const int base = home << FShift;
    const Block& b = FBlocks[static_cast<size_t>(home)];
    T* const* const ring = b.Slots.get();
    const uint32_t head = b.Head, wrap = b.Cap - 1;
    int first = std::max(lo, base) + 1 - base, last = std::min(hi, base + static_cast<int>(b.Count)) - base;
    while (first < last) {
      const int mid = first + (last - first) / 2;
      if (before(*ring[(head + static_cast<uint32_t>(mid)) & wrap])) {
        first = mid + 1;
      } else {
        last = mid;
      }
    }
    return base + first;
  }

  // Inserts item before index pos (0 <= pos <= size); the new entry's address.
  T* Insert(int pos, T&& item) {
    if (pos == FSize && FSize < Threshold()) {
      // At the end, where the allocation has room (a table filled in order): nothing to
      // reserve and no block to move.
      const size_t home = static_cast<size_t>(FSize >> FShift);
      if (home < FBlocks.size() && FBlocks[home].Count < FBlocks[home].Cap) {
        T* const added = NewEntry(std::move(item));
        FBlocks[home].PushBack(added);
        ++FSize;
        return added;
      }
    }
    if (FSize >= Threshold()) Rechunk(FShift + 1);
    Reserve(static_cast<size_t>(FSize) + 1);
    T* const added = NewEntry(std::move(item));
    const int home = pos >> FShift;
    for (int j = FSize >> FShift; j > home; --j) FBlocks[j].PushFront(FBlocks[j - 1].PopBack());
    FBlocks[static_cast<size_t>(home)].InsertAt(static_cast<uint32_t>(pos & Mask()), added);
    ++FSize;
    return added;
  }

  // Erases the entries [begin, end) and releases them; with hold they stay readable (outside
  // the table) until ReleaseHeld.
  void Erase(int begin, int end, bool hold = false) {
    if (begin >= end) return;
    if (hold) FHeld.reserve(FHeld.size() + static_cast<size_t>(end - begin));
    for (int i = begin; i < end; ++i) {
      if (hold)
        FHeld.push_back(Slot(i));
      else
        DeleteEntry(Slot(i));
    }
    const int count = end - begin;
    if (count == 1) {
      const int home = begin >> FShift;
      const int last = (FSize - 1) >> FShift;
      FBlocks[home].RemoveAt(static_cast<uint32_t>(begin & Mask()));
      for (int j = home + 1; j <= last; ++j) FBlocks[j - 1].PushBack(FBlocks[j].PopFront());
      --FSize;
      return;
    }
    for (int i = begin; i + count < FSize; ++i) Slot(i) = Slot(i + count);
    for (int left = count; left > 0;) {
      Block& b = FBlocks[static_cast<size_t>((FSize - 1) >> FShift)];
      const int n = std::min(left, static_cast<int>(b.Count));
      b.Count -= static_cast<uint32_t>(n);
      FSize -= n;
      left -= n;
    }
  }

  // Puts the entries in another order: entry i becomes *addressOf(i), where addressOf gives
  // each current entry's address exactly once. Allocates nothing.
  template <class AddressOf>
  void Reorder(AddressOf addressOf) {
    for (int i = 0; i < FSize; ++i) Slot(i) = addressOf(i);
  }

  // Releases every entry and all allocation (but the entries held).
  void Clear() noexcept {
    for (int i = 0; i < FSize; ++i) DeleteEntry(Slot(i));
    FSize = 0;
    decltype(FBlocks)().swap(FBlocks);
    FShift = FMinShift;
  }

  // Releases the entries erased as held.
  void ReleaseHeld() noexcept {
    std::vector<T*, Rebound<T*>> held;
    held.swap(FHeld);
    for (T* entry : held) DeleteEntry(entry);
  }
  // Whether entry was erased as held and is not released yet.
  bool IsHeld(const T* entry) const { return std::find(FHeld.begin(), FHeld.end(), entry) != FHeld.end(); }

  // At least n slots allocated (a single block grows at least twofold).
  void Reserve(size_t n) {
    const size_t full = size_t{1} << FShift;
    if (FBlocks.size() <= 1) {
      const size_t cap = FBlocks.empty() ? 0 : FBlocks[0].Cap;
      if (n <= cap) return;
      if (cap < full) {
        size_t grown = std::max<size_t>(8, cap * 2);
        while (grown < n && grown < full) grown *= 2;
        grown = std::min(grown, full);
        if (FBlocks.empty()) FBlocks.emplace_back();
        FBlocks[0].Resize(static_cast<uint32_t>(grown));
      }
    }
    while (Capacity() < n) {
      Block block;  // whole before it joins, so that a failure adds none
      block.Resize(static_cast<uint32_t>(full));
      FBlocks.push_back(std::move(block));
    }
  }

  // Lets the allocation come down towards n (at least the entries): no slot is released while
  // the allocation is below twice n; then blocks beyond what n needs go, and a single block is
  // cut to the power of two that holds n. n == 0 on an empty table releases everything.
  void ShrinkTo(size_t n) noexcept {
    if (FSize == 0 && n == 0) {
      Clear();
      return;
    }
    n = std::max(n, static_cast<size_t>(FSize));
    if (Capacity() < 2 * n) return;
    const size_t full = size_t{1} << FShift;
    size_t used = std::max<size_t>(1, (n + full - 1) / full);
    while (FBlocks.size() > used) FBlocks.pop_back();
    if (FBlocks.size() == 1) {
      size_t cap = 1;
      while (cap < n) cap *= 2;
      try {
        if (cap < FBlocks[0].Cap) FBlocks[0].Resize(static_cast<uint32_t>(cap));
      } catch (...) {
        // No memory for the smaller block: the larger one stays.
      }
    }
  }

  // Blocks of 1 << shift slots at the least (tests use small blocks to reach every path of the
  // table with few entries). Only on an empty table.
  void SetMinBlockShift(int shift) {
    Clear();
    FMinShift = FShift = shift;
  }

  class const_iterator {
   public:
    const_iterator(const TrsBlockTable* table, int index) : FTable(table), FIndex(index) {}
    const T& operator*() const { return (*FTable)[FIndex]; }
    const T* operator->() const { return &(*FTable)[FIndex]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return FIndex != other.FIndex; }
    bool operator==(const const_iterator& other) const { return FIndex == other.FIndex; }

   private:
    const TrsBlockTable* FTable;
    int FIndex;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, FSize); }

 private:
  // A ring of Cap slots (a power of two); Count of them are used, from Head on.
  struct Block {
    struct Free {
      uint32_t Cap = 0;
      void operator()(T** slots) const noexcept { Rebound<T*>().deallocate(slots, Cap); }
    };
    std::unique_ptr<T*[], Free> Slots;
    uint32_t Cap = 0, Head = 0, Count = 0;

    T*& At(uint32_t i) { return Slots[(Head + i) & (Cap - 1)]; }
    void Resize(uint32_t cap) {
      std::unique_ptr<T*[], Free> fresh(Rebound<T*>().allocate(cap), Free{cap});
      for (uint32_t i = 0; i < Count; ++i) fresh[i] = At(i);
      Slots = std::move(fresh);
      Cap = cap;
      Head = 0;
    }
    void PushFront(T* p) {
      Head = (Head - 1) & (Cap - 1);
      Slots[Head] = p;
      ++Count;
    }
    void PushBack(T* p) {
      At(Count) = p;
      ++Count;
    }
    T* PopBack() { return At(--Count); }
    T* PopFront() {
      T* p = Slots[Head];
      Head = (Head + 1) & (Cap - 1);
      --Count;
      return p;
    }
    // Room at i by moving the nearer side outwards (Count < Cap).
    void InsertAt(uint32_t i, T* p) {
      if (i < Count / 2) {
        Head = (Head - 1) & (Cap - 1);
        MoveDown(0, i);
      } else {
        MoveUp(i, Count - i);
      }
      At(i) = p;
      ++Count;
    }
    // Closes the gap at i from the nearer side.
    void RemoveAt(uint32_t i) {
      if (i < Count / 2) {
        MoveUp(0, i);
        Head = (Head + 1) & (Cap - 1);
      } else {
        MoveDown(i, Count - 1 - i);
      }
      --Count;
    }
    // The count slots after to, one place down to to..., in the ring's contiguous pieces.
    void MoveDown(uint32_t to, uint32_t count) {
      while (count > 0) {
        const uint32_t d = (Head + to) & (Cap - 1), s = (d + 1) & (Cap - 1);
        const uint32_t n = std::min({count, Cap - d, Cap - s});
        std::memmove(&Slots[d], &Slots[s], n * sizeof(T*));
        to += n;
        count -= n;
      }
    }
    // The count slots from `from` on, one place up, the last first.
    void MoveUp(uint32_t from, uint32_t count) {
      while (count > 0) {
        const uint32_t s = ((Head + from + count - 1) & (Cap - 1)) + 1, d = (s & (Cap - 1)) + 1;  // ends
        const uint32_t n = std::min({count, s, d});
        std::memmove(&Slots[d - n], &Slots[s - n], n * sizeof(T*));
        count -= n;
      }
    }
  };

  // ---- Slots ----
  T* NewEntry(T&& item) {
    void* slot = AllocSlot();
    try {
      return new (slot) T(std::move(item));
    } catch (...) {
      FreeSlot(slot);
      throw;
    }
  }
  void DeleteEntry(T* entry) noexcept {
    entry->~T();
    FreeSlot(entry);
  }
  void* AllocSlot() {
    void* slot;
    if (FFree != nullptr) {
      slot = FFree;
      std::memcpy(&FFree, slot, sizeof FFree);
    } else {
      if (FSlabs.empty() || FSlabUsed == FSlabs.back().Count) {
        const size_t count = FSlabs.empty() ? 16 : std::min<size_t>(4096, 2 * FSlabs.back().Count);
        if (FSlabs.size() == FSlabs.capacity()) FSlabs.reserve(std::max<size_t>(4, 2 * FSlabs.size()));
        FSlabs.push_back({Alloc().allocate(count), count});  // within the capacity
        FSlabUsed = 0;
      }
      slot = FSlabs.back().Slots + FSlabUsed++;
    }
    ++FLive;
    return slot;
  }
  void FreeSlot(void* slot) noexcept {
    std::memcpy(slot, &FFree, sizeof FFree);
    FFree = slot;
    if (--FLive > 0) return;
    for (const Slab& slab : FSlabs) Alloc().deallocate(slab.Slots, slab.Count);
    FSlabs.clear();
    FSlabUsed = 0;
    FFree = nullptr;
  }
  static_assert(sizeof(T) >= sizeof(void*), "a free slot holds the next free slot's address");

  int Mask() const { return (1 << FShift) - 1; }
  int Threshold() const {
    return static_cast<int>(std::min<int64_t>(INT32_MAX, (int64_t{1} << (2 * FShift)) / 4));
  }
  T*& Slot(int i) { return FBlocks[static_cast<size_t>(i >> FShift)].At(static_cast<uint32_t>(i & Mask())); }
  T* Slot(int i) const { return const_cast<TrsBlockTable*>(this)->Slot(i); }

  // Blocks of 1 << shift slots, the entries packed from the first, at least the capacity there was.
  // The new blocks are whole before the old ones go, so that a failure changes nothing.
  void Rechunk(int shift) {
    const size_t full = size_t{1} << shift;
    const size_t count = std::max(static_cast<size_t>(FSize), Capacity());
    std::vector<Block, Rebound<Block>> blocks((count + full - 1) / full);
    for (Block& b : blocks) b.Resize(static_cast<uint32_t>(full));
    for (int i = 0; i < FSize; ++i) {
      Block& b = blocks[static_cast<size_t>(i) >> shift];
      b.Slots[b.Count++] = Slot(i);
    }
    FBlocks.swap(blocks);
    FShift = shift;
  }

  struct Slab {
    T* Slots;
    size_t Count;
  };
  std::vector<Slab, Rebound<Slab>> FSlabs;
  size_t FSlabUsed = 0;                // slots of the last slab handed out
  void* FFree = nullptr;               // the first free slot; each holds the next one's address
  size_t FLive = 0;                    // slots handed out and not freed
  std::vector<T*, Rebound<T*>> FHeld;  // erased, released by ReleaseHeld

  std::vector<Block, Rebound<Block>> FBlocks;
  int FSize = 0;
  int FMinShift = 8;
  int FShift = 8;
};

}  // namespace vlmx
