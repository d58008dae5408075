#include <memory>

#include "platform/locale/Compare.h"
#include "platform/locale/IcuCollator_posix.h"

namespace {

// Created on first use; its rank table is immutable and shared by every thread's clone.
const TIcuNameCollator& ProcessCollator() {
  static const TIcuNameCollator collator(CollationLocaleFromEnvironment());
  return collator;
}

const TIcuNameCollator& ThreadCollator() {
  thread_local const std::unique_ptr<TIcuNameCollator> collator = ProcessCollator().Clone();
  return *collator;
}

}  // namespace

int CompareTextLocale(WideStringView a, WideStringView b) {
  const int fast = ProcessCollator().CompareFast(a, b);
  if (fast != TIcuNameCollator::kNoFastAnswer) return fast;
  return ThreadCollator().CompareSlow(a, b);
}

int CompareTextLocaleSlow(WideStringView a, WideStringView b) { return ThreadCollator().CompareSlow(a, b); }

bool CompareTextLocaleRanks(WideStringView name, std::string& ranks) {
  // A name of fast characters only: the fast path answers every comparison of two such names
  // from the first differing rank (or the shorter length), so the rank strings order alike.
  const TIcuRankTable& table = ProcessCollator().FastRankTable();
  ranks.resize(name.size());
  char* const out = ranks.data();
  const char16_t* const in = name.data();
  for (size_t i = 0, n = name.size(); i < n; ++i) {
    const uint8_t rank = in[i] < 128 ? (table[in[i]] & kIcuRankMask) : 0;  // as FastRank
    if (rank == 0) return false;
    out[i] = static_cast<char>(rank);
  }
  return true;
}
