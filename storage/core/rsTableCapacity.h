// The capacity policy shared by the section and key tables of a storage.
//
// A table grows only when it is full: by 8 entries while its capacity is at most 16, by 16 while
// it is at most 64, and by a quarter of the capacity beyond (0, 8, 16, 24, 40, 56, 72, 90, 112,
// ...). After every deletion the spare capacity is halved (capacity - (capacity - count) / 2),
// and a table that becomes empty releases its memory.
//
// The capacity counter follows the policy exactly. The vector's allocation beneath it always
// holds the counter but grows at least twofold: a vector moves every entry when it grows, and
// steps of a quarter would move each entry of a large table about four times while it is built,
// the largest cost of building a big tree in name order (a document being read). When the
// table shrinks, the allocation comes down to the counter once the counter is at most half of it,
// so the allocation stays below twice the counter and a run of single deletions does not
// reallocate at every step.
#pragma once

#include <algorithm>
#include <iterator>
#include <vector>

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
template <class T>
void BeforeInsertion(std::vector<T>& list, int& capacity) {
  if (static_cast<int>(list.size()) < capacity) return;
  const int grown = GrowCapacity(capacity);
  if (list.capacity() < static_cast<size_t>(grown))
    list.reserve(std::max(static_cast<size_t>(grown), list.capacity() * 2));
  capacity = grown;  // after the allocation, which may fail
}

// Call after removing `removed` entries (each counts as one deletion).
template <class T>
void AfterRemoval(std::vector<T>& list, int& capacity, int removed) {
  const int count = static_cast<int>(list.size());
  for (int c = count + removed - 1; c >= count; --c) capacity = ShrinkCapacity(capacity, c);
  if (capacity == 0) {
    std::vector<T>().swap(list);
  } else if (static_cast<size_t>(capacity) * 2 <= list.capacity()) {
    std::vector<T> fresh;
    fresh.reserve(static_cast<size_t>(capacity));
    fresh.insert(fresh.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list.swap(fresh);
  }
}

}  // namespace rsTables
