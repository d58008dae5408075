// The capacity policy shared by the section and key tables of a storage.
//
// A table grows only when it is full: by 8 entries while its capacity is at most 16, by 16 while
// it is at most 64, and by a quarter of the capacity beyond (0, 8, 16, 24, 40, 56, 72, 90, 112,
// ...). After every deletion the spare capacity is halved (capacity - (capacity - count) / 2),
// and a table that becomes empty releases its memory.
//
// The capacity counter follows the policy exactly; the table's allocation beneath it always holds
// the counter (TrsBlockTable: a table of one block grows it at least twofold, and cuts it to the
// power of two that holds the counter once the counter is at most half of it; a larger table
// adds and releases whole blocks).
#pragma once

#include <cstddef>

namespace rsTables {

constexpr int GrowCapacity(int capacity) {
  if (capacity <= 16) return capacity + 8;
  if (capacity <= 64) return capacity + 16;
  return capacity + capacity / 4;
}

constexpr int ShrinkCapacity(int capacity, int count) {
  if (count == 0) return 0;
  return capacity - (capacity - count) / 2;
}

// Call before inserting one entry.
template <class Table>
void BeforeInsertion(Table& table, int& capacity) {
  if (table.size() < capacity) return;
  const int grown = GrowCapacity(capacity);
  table.Reserve(static_cast<size_t>(grown));
  capacity = grown;  // after the allocation, which may fail
}

// One insertion under the policy: the counter grows as BeforeInsertion says when the guard is
// made; Done once the entry is in. Destroyed before Done (an allocation failed between the two),
// it puts the counter back, and an empty table gives back what was reserved for it, as if the
// insertion had never been tried.
template <class Table>
class TInsertion {
 public:
  TInsertion(Table& table, int& capacity) : FTable(table), FCapacity(capacity), FBefore(capacity) {
    BeforeInsertion(table, capacity);
  }
  ~TInsertion() {
    if (FDone) return;
    FCapacity = FBefore;
    if (FBefore == 0 && FTable.size() == 0) FTable.ShrinkTo(0);
  }
  TInsertion(const TInsertion&) = delete;
  TInsertion& operator=(const TInsertion&) = delete;
  void Done() { FDone = true; }

 private:
  Table& FTable;
  int& FCapacity;
  const int FBefore;
  bool FDone = false;
};

// Call after removing `removed` entries (each counts as one deletion).
template <class Table>
void AfterRemoval(Table& table, int& capacity, int removed) {
  const int count = table.size();
  for (int c = count + removed - 1; c >= count; --c) capacity = ShrinkCapacity(capacity, c);
  table.ShrinkTo(static_cast<size_t>(capacity));
}

}  // namespace rsTables
