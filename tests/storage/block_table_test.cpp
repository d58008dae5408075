// The block table's search against std::partition_point over the same entries: every range and
// every threshold, on blocks of four slots whose rings have been turned by insertions at the
// front and in the middle, so that a search crosses blocks and wraps around inside one. And its
// operations when an allocation fails: through an allocator that fails the n-th one, and with
// each allocation of the process failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "storage/core/rsBlockTable.h"
#include "storage/core/rsTableCapacity.h"
#include "support/AllocationFailure.h"

using namespace vlmx;

namespace {

struct Entry {
  int64_t Value;
};

TEST(TrsBlockTable, PartitionPointAgreesWithTheStandardOneOnEveryRange) {
  std::mt19937 rng(5);
  for (int shift : {2, 3, 8}) {
    SCOPED_TRACE(shift);
    TrsBlockTable<Entry> table;
    table.SetMinBlockShift(shift);
    std::vector<int64_t> model;
    // Even values in order, inserted in random order at their sorted place: every block's ring
    // starts somewhere else.
    std::vector<int64_t> values;
    for (int i = 0; i < 37; ++i) values.push_back(2 * i);
    std::shuffle(values.begin(), values.end(), rng);
    for (int64_t v : values) {
      const auto at = std::lower_bound(model.begin(), model.end(), v);
      table.Insert(static_cast<int>(at - model.begin()), Entry{v});
      model.insert(at, v);
    }
    const int n = table.size();
    ASSERT_EQ(static_cast<int>(model.size()), n);
    for (int lo = 0; lo <= n; ++lo) {
      for (int hi = lo; hi <= n; ++hi) {
        for (int64_t t = -1; t <= 2 * n; ++t) {
          const auto expected =
              std::partition_point(model.begin() + lo, model.begin() + hi, [t](int64_t v) { return v < t; });
          ASSERT_EQ(static_cast<int>(expected - model.begin()),
                    table.PartitionPoint(lo, hi, [t](const Entry& e) { return e.Value < t; }))
              << "range [" << lo << "," << hi << ") threshold " << t;
        }
      }
    }
  }
}

TEST(TrsBlockTable, InsertionsAndErasuresAnywhereKeepTheOrderOfAnArray) {
  // Random positions on small blocks: the rings wrap inside a block at every place, entries
  // pass from block to block, and the blocks grow.
  std::mt19937 rng(11);
  for (int shift : {2, 3, 5}) {
    SCOPED_TRACE(shift);
    TrsBlockTable<Entry> table;
    table.SetMinBlockShift(shift);
    std::vector<int64_t> model;
    for (int64_t step = 0; step < 3000; ++step) {
      const bool erase = !model.empty() && rng() % 3 == 0;
      const int at = static_cast<int>(rng() % (model.size() + (erase ? 0 : 1)));
      if (erase) {
        table.Erase(at, at + 1);
        model.erase(model.begin() + at);
      } else {
        table.Insert(at, Entry{step});
        model.insert(model.begin() + at, step);
      }
      ASSERT_EQ(static_cast<int>(model.size()), table.size());
      for (int i = 0; i < table.size(); ++i)
        ASSERT_EQ(model[static_cast<size_t>(i)], table[i].Value) << "step " << step << ", entry " << i;
    }
  }
}

// The allocations of every FailingAllocator: those not returned yet, and the number of
// allocations to let through before one fails (-1: none fails).
struct Allocations {
  static inline long Live = 0;
  static inline long FailAfter = -1;
};

template <class T>
struct FailingAllocator {
  using value_type = T;
  FailingAllocator() = default;
  template <class U>
  FailingAllocator(const FailingAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (Allocations::FailAfter == 0) throw std::bad_alloc();
    if (Allocations::FailAfter > 0) --Allocations::FailAfter;
    T* const p = std::allocator<T>().allocate(n);
    ++Allocations::Live;
    return p;
  }
  void deallocate(T* p, size_t n) noexcept {
    --Allocations::Live;
    std::allocator<T>().deallocate(p, n);
  }
  bool operator==(const FailingAllocator&) const noexcept { return true; }
};

using FailingTable = TrsBlockTable<Entry, FailingAllocator<Entry>>;

// The table holds the model's values in order, and the slots for them.
void ExpectHolds(const FailingTable& table, const std::vector<int64_t>& model) {
  ASSERT_EQ(static_cast<int>(model.size()), table.size());
  ASSERT_GE(table.Capacity(), model.size());
  for (int i = 0; i < table.size(); ++i) ASSERT_EQ(model[static_cast<size_t>(i)], table[i].Value) << i;
}

// Runs op with its first allocation failing, then its second, ... until it succeeds, and check
// after each failure (until check fails). The number of failures.
template <class Op, class Check>
long FailEachAllocation(Op op, Check check) {
  for (long n = 0;; ++n) {
    Allocations::FailAfter = n;
    try {
      op();
    } catch (const std::bad_alloc&) {
      Allocations::FailAfter = -1;
      check();
      if (testing::Test::HasFatalFailure()) return n;
      continue;
    }
    Allocations::FailAfter = -1;
    return n;
  }
}

// Every insertion is tried with its first allocation failing, then its second, ... until it
// succeeds: each failure raises and leaves the table as it was, through slab growth, the first
// block's growth, new blocks and the change to larger blocks. Erasing as held fails the same way.
// Every allocation is returned in the end.
TEST(TrsBlockTable, AFailedAllocationChangesNothingAndLeaksNothing) {
  std::mt19937 rng(9);
  for (int shift : {2, 8}) {
    SCOPED_TRACE(shift);
    {
      FailingTable table;
      table.SetMinBlockShift(shift);
      std::vector<int64_t> model;
      for (int64_t v = 0; v < 600; ++v) {
        const int at = static_cast<int>(rng() % (model.size() + 1));
        const size_t capacity = table.Capacity();
        const long failures =
            FailEachAllocation([&] { table.Insert(at, Entry{v}); }, [&] { ExpectHolds(table, model); });
        ASSERT_FALSE(HasFatalFailure());
        model.insert(model.begin() + at, v);
        // New slots come through the allocator: the first try of this insertion failed.
        EXPECT_TRUE(table.Capacity() == capacity || failures > 0) << v;
        if (v % 50 == 0) {
          table.Reserve(model.size() + 40);
          table.ShrinkTo(model.size());
        }
      }
      ExpectHolds(table, model);
      FailEachAllocation([&] { table.Erase(10, 400, true); }, [&] { ExpectHolds(table, model); });
      ASSERT_FALSE(HasFatalFailure());
      model.erase(model.begin() + 10, model.begin() + 400);
      table.ReleaseHeld();
      ExpectHolds(table, model);
    }
    EXPECT_EQ(0, Allocations::Live);
  }
}

// The storage's insertion under its capacity policy: when the insertion fails, the counter is
// as before it (so that it never claims slots the table lacks, nor keeps any for an empty table)
// and an empty table holds no memory.
TEST(TrsBlockTable, AFailedInsertionKeepsTheCapacityCounter) {
  {
    FailingTable table;
    table.SetMinBlockShift(2);
    std::vector<int64_t> model;
    int capacity = 0;
    for (int64_t v = 0; v < 100; ++v) {
      const int before = capacity;
      FailEachAllocation([&] { rsTables::Insert(table, capacity, 0, Entry{v}); },
                         [&] {
                           ASSERT_EQ(before, capacity) << v;
                           ExpectHolds(table, model);
                           EXPECT_TRUE(!model.empty() || table.Capacity() == 0);
                         });
      ASSERT_FALSE(HasFatalFailure());
      model.insert(model.begin(), v);
      ASSERT_LE(static_cast<size_t>(capacity), table.Capacity());
      ASSERT_GE(capacity, table.size());
    }
  }
  EXPECT_EQ(0, Allocations::Live);
}

// Insertions anywhere (blocks filling, passing entries on, the table growing into larger blocks)
// and erasures of runs of entries, held, released and shrunk: each allocation that fails leaves
// the table as the operations before it left it, and nothing leaks.
TEST(TrsBlockTable, AnOperationThatFindsNoMemoryLeavesTheTableAsItWas) {
  for (int shift : {2, 3}) {
    SCOPED_TRACE(shift);
    TAllocationFailureLoop loop;
    while (loop.Next()) {
      SCOPED_TRACE("allocation " + std::to_string(loop.FailAt()));
      {
        TrsBlockTable<Entry> table;
        table.SetMinBlockShift(shift);
        std::vector<int64_t> model;
        model.reserve(100);  // no allocation of its own while the table's fail
        std::minstd_rand rng(11);
        const auto run = loop.Run([&] {
          for (int64_t v = 0; v < 90; ++v) {
            const int at = static_cast<int>(rng() % (model.size() + 1));
            table.Insert(at, Entry{v});
            model.insert(model.begin() + at, v);
            if (v % 10 == 9) {
              const int begin = static_cast<int>(rng() % model.size());
              const int end = std::min<int>(static_cast<int>(model.size()), begin + 1 + v % 4);
              table.Erase(begin, end, true);
              model.erase(model.begin() + begin, model.begin() + end);
              table.ReleaseHeld();
              table.ShrinkTo(model.size());  // needs no memory: keeps the larger block without
            }
          }
        });
        if (run.Raised) {
          EXPECT_EQ(run.Message, std::bad_alloc().what());
        }
        ASSERT_EQ(table.size(), static_cast<int>(model.size()));
        for (int i = 0; i < table.size(); ++i) ASSERT_EQ(table[i].Value, model[static_cast<size_t>(i)]) << i;
      }
      EXPECT_TRUE(TAllocationFailureLoop::NoLeaks());
      if (HasFailure()) return;
    }
  }
}

}  // namespace
