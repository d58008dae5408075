// The capacity policy shared by the section and key tables of a storage.
//
// A table grows only when it is full: by 8 entries while its capacity is at most 16, by 16 while
// it is at most 64, and by a quarter of the capacity beyond (0, 8, 16, 24, 40, 56, 72, 90, 112,
// ...). After every deletion the spare capacity is halved (capacity - (capacity - count) / 2),
// and a table that becomes empty releases its memory. An insertion that fails (no memory) leaves
// the capacity as it was.
//
// The capacity counter follows the policy exactly; the table's allocation beneath it always holds
// the counter (TrsBlockTable: a table of one block grows it at least twofold, and cuts it to the
// power of two that holds the counter once the counter is at most half of it; a larger table
// adds and releases whole blocks).
#pragma once

#include <cstddef>
#include <utility>

#include "platform/base/Cxx20.h"

namespace vlmx {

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

// Inserts item before position, the capacity grown first when the table is full; the new
// entry's address. When the insertion fails (no memory) the capacity is as before it, and a table
// left empty holds no memory.
template <class Table, class Item>
auto* Insert(Table& table, int& capacity, int position, Item&& item) {
  const int before = capacity;
  try {
    if (table.size() >= capacity) {
      const int grown = GrowCapacity(capacity);
      table.Reserve(static_cast<size_t>(grown));
      capacity = grown;
    }
    return table.Insert(position, std::move(item));
  } catch (...) {
    capacity = before;
    table.ShrinkTo(static_cast<size_t>(before));
    throw;
  }
}

// Call after removing `removed` entries (each counts as one deletion).
template <class Table>
void AfterRemoval(Table& table, int& capacity, int removed) {
  const int count = table.size();
  for (int c = count + removed - 1; c >= count; --c) capacity = ShrinkCapacity(capacity, c);
  table.ShrinkTo(static_cast<size_t>(capacity));
}

}  // namespace rsTables

}  // namespace vlmx
