// The block table's search against std::partition_point over the same entries: every range and
// every threshold, on blocks of four slots whose rings have been turned by insertions at the
// front and in the middle, so that a search crosses blocks and wraps around inside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "storage/core/rsBlockTable.h"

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

}  // namespace
