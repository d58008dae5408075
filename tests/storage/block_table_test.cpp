// The block table's search against std::partition_point over the same entries: every range and
// every threshold, on blocks of four slots whose rings have been turned by insertions at the
// front and in the middle, so that a search crosses blocks and wraps around inside one. And
// insertions and erasures with each allocation failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "storage/core/rsBlockTable.h"
#include "support/AllocationFailure.h"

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
