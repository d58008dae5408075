#include <algorithm>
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
    const uint8_t rank = IcuFastRank(table, in[i]);
    if (rank == 0) return false;
    out[i] = static_cast<char>(rank);
  }
  return true;
}

uint64_t CompareTextLocaleWord(WideStringView name) {
  // The fast path answers from the first differing rank among these characters, or from the
  // end of the shorter name, as long as each of them is fast where it stands.
  const uint8_t* const table = ProcessCollator().FastRankTable().data();
  const size_t n = std::min<size_t>(8, name.size());
  uint64_t word = 0;
  uint8_t all = 0xFF, any = 0;  // the ranks and-ed (0 when one is missing) and the flags or-ed
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = name[i];
    const uint8_t v = c < 128 ? table[c] : 0;
    all &= (v & kIcuRankMask) != 0 ? 0xFF : 0;
    any |= v;
    word = (word << 8) | (v & kIcuRankMask);
  }
  if (all == 0 || n == 0) return 0;
  if ((any & kIcuFollowedFlag) != 0) {
    // A character that starts a contraction with a non-ASCII one is fast only before ASCII:
    // within the word every next character is ASCII, so only the last one can fail.
    if ((table[name[n - 1]] & kIcuFollowedFlag) != 0 && n < name.size() && name[n] >= 128) return 0;
  }
  return n == 8 ? word : word << (8 * (8 - n));
}
