// The storage tree beside its anchor, a std::map keyed by the full key path with the same name
// comparison (rsCompareText), doing the same work: building through WriteString in name order,
// in reverse name order and in random order, ReadString of every key (random order), KeyExist on
// missing keys. 10,000 and 100,000 keys spread over 1,000 sections; the random-order build also
// with 1,000,000 keys, to show how its cost grows.
//
// Each build runs once in a process of its own (FreshProcess.h), as a program builds its tree:
// built again and again in one process, the tree found its slabs faulted in and the map its
// nodes scattered over the free lists of the map before it, which made the tree look faster than
// the map at 100,000 random keys where a program sees it slower.
//
//   build/<release dir>/bench/bench_storage_tree --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "FreshProcess.h"
#include "storage/core/rsStorage.h"

using namespace vlmx;

namespace {

constexpr int kSections = 1000;
const WideString kValue = u"a value of some length";

WideString Number(int n, int digits) {
  WideString s(static_cast<size_t>(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, n /= 10)
    s[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + n % 10);
  return s;
}

struct Paths {
  std::vector<WideString> inOrder;   // name order
  std::vector<WideString> shuffled;  // the same paths in random order
  std::vector<WideString> reversed;  // the same paths in reverse name order
  std::vector<WideString> missing;   // keys of existing sections that do not exist
};

const Paths& PathsFor(int keys) {
  static std::map<int, Paths> cache;
  auto [it, fresh] = cache.try_emplace(keys);
  if (fresh) {
    const int perSection = keys / kSections;
    for (int s = 0; s < kSections; ++s) {
      for (int k = 0; k < perSection; ++k) {
        it->second.inOrder.push_back(u"\\sec" + Number(s, 4) + u"\\key" + Number(k, 4));
        it->second.missing.push_back(u"\\sec" + Number(s, 4) + u"\\nokey" + Number(k, 4));
      }
    }
    it->second.shuffled = it->second.inOrder;
    it->second.reversed.assign(it->second.inOrder.rbegin(), it->second.inOrder.rend());
    std::mt19937 rng(42);
    std::shuffle(it->second.shuffled.begin(), it->second.shuffled.end(), rng);
    std::shuffle(it->second.missing.begin(), it->second.missing.end(), rng);
  }
  return it->second;
}

struct NameLess {
  bool operator()(const WideString& a, const WideString& b) const { return rsCompareText(a, b) < 0; }
};
using AnchorMap = std::map<WideString, WideString, NameLess>;

// ---- Building -------------------------------------------------------------------------------

enum class Order { Name, Reverse, Random };

const std::vector<WideString>& InOrder(const Paths& p, Order order) {
  return order == Order::Random ? p.shuffled : order == Order::Reverse ? p.reversed : p.inOrder;
}

void BuildTree(benchmark::State& state, Order how) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  const auto& order = InOrder(p, how);
  for (auto _ : state) {
    state.SetIterationTime(SecondsInFreshProcess([&] {
      auto* s = new TrsStorage(nullptr);
      for (const WideString& path : order) s->WriteString(path, kValue);
      benchmark::DoNotOptimize(s->TotalKeyCount());
    }));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}

void BuildMap(benchmark::State& state, Order how) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  const auto& order = InOrder(p, how);
  for (auto _ : state) {
    state.SetIterationTime(SecondsInFreshProcess([&] {
      auto* m = new AnchorMap;
      for (const WideString& path : order) (*m)[path] = kValue;
      benchmark::DoNotOptimize(m->size());
    }));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}

void BM_TreeBuildNameOrder(benchmark::State& state) { BuildTree(state, Order::Name); }
void BM_MapBuildNameOrder(benchmark::State& state) { BuildMap(state, Order::Name); }
void BM_TreeBuildReverseOrder(benchmark::State& state) { BuildTree(state, Order::Reverse); }
void BM_MapBuildReverseOrder(benchmark::State& state) { BuildMap(state, Order::Reverse); }
void BM_TreeBuildRandomOrder(benchmark::State& state) { BuildTree(state, Order::Random); }
void BM_MapBuildRandomOrder(benchmark::State& state) { BuildMap(state, Order::Random); }

// ---- Lookups --------------------------------------------------------------------------------

void BM_TreeReadString(benchmark::State& state) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  TrsStorage s(nullptr);
  for (const WideString& path : p.inOrder) s.WriteString(path, kValue);
  size_t total = 0;
  for (auto _ : state) {
    for (const WideString& path : p.shuffled) total += s.ReadString(path, u"").size();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.shuffled.size()));
}

void BM_MapReadString(benchmark::State& state) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  AnchorMap m;
  for (const WideString& path : p.inOrder) m[path] = kValue;
  size_t total = 0;
  for (auto _ : state) {
    for (const WideString& path : p.shuffled) {
      const auto it = m.find(path);
      const WideString value = it == m.end() ? WideString() : it->second;
      total += value.size();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.shuffled.size()));
}

void BM_TreeKeyExistMissing(benchmark::State& state) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  TrsStorage s(nullptr);
  for (const WideString& path : p.inOrder) s.WriteString(path, kValue);
  size_t found = 0;
  for (auto _ : state) {
    for (const WideString& path : p.missing) found += s.KeyExist(path);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.missing.size()));
}

void BM_MapKeyExistMissing(benchmark::State& state) {
  const Paths& p = PathsFor(static_cast<int>(state.range(0)));
  AnchorMap m;
  for (const WideString& path : p.inOrder) m[path] = kValue;
  size_t found = 0;
  for (auto _ : state) {
    for (const WideString& path : p.missing) found += m.find(path) != m.end();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.missing.size()));
}

}  // namespace

BENCHMARK(BM_TreeBuildNameOrder)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBuildNameOrder)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildReverseOrder)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBuildReverseOrder)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildRandomOrder)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBuildRandomOrder)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeReadString)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapReadString)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeKeyExistMissing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapKeyExistMissing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The allocator as a program has it: the builds are timed in processes of their own, and the
// lookups' trees and maps are built before their timing. The builds are registered first, so
// their processes start from a heap in which nothing was built yet.
BENCHMARK_MAIN();
