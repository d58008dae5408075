// Opening the name collator (Linux): what the first name comparison of a process costs on top
// of loading ICU's data, microseconds per collator.
//
//   RootTable  TIcuNameCollator(locale): the fast path's rank table from the built-in root
//              table, adapted to the locale and checked against its collator.
//   Computed   TIcuNameCollator(locale, roComputed): the table computed from the collator.
//   IcuOpen    ucol_open and ucol_close alone: the floor, a collator without a table.
//
// Locales: en_US (tailors nothing), cs_CZ (contractions, "ch"), tr_TR (a letter mapped anew).
// ICU keeps what it loaded for a locale, so these are the costs after the first open; the whole
// start of a program is timed by bench/startup.sh.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include "platform/locale/IcuCollator_posix.h"

using namespace vlmx;

namespace {

const char* const kLocales[] = {"en_US", "cs_CZ", "tr_TR"};

template <TIcuNameCollator::TRankOrigin Origin>
void BM_NameCollator(benchmark::State& state) {
  const char* locale = kLocales[state.range(0)];
  state.SetLabel(locale);
  for (auto _ : state) {
    TIcuNameCollator collator(locale, Origin);
    benchmark::DoNotOptimize(collator.FastRank(u'a'));
  }
}

void BM_IcuOpen(benchmark::State& state) {
  const char* locale = kLocales[state.range(0)];
  state.SetLabel(locale);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    ucol_setStrength(collator, UCOL_SECONDARY);
    benchmark::DoNotOptimize(collator);
    ucol_close(collator);
  }
}

}  // namespace

BENCHMARK_TEMPLATE(BM_NameCollator, TIcuNameCollator::roRootTable)
    ->Name("RootTable")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_NameCollator, TIcuNameCollator::roComputed)
    ->Name("Computed")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IcuOpen)->Name("IcuOpen")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
