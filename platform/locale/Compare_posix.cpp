#include <algorithm>
#include <memory>

#include "platform/locale/Compare.h"
#include "platform/locale/IcuCollator_posix.h"

namespace vlmx {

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
  const size_t n = std::min<size_t>(8, name.size());
  if (n == 0) return 0;
  const char16_t* const s = name.data();
  char16_t any = 0;
  for (size_t i = 0; i < n; ++i) any |= s[i];
  if (any >= 128) return 0;
  const uint8_t* const table = ProcessCollator().FastRankTable().data();
  uint64_t entries = 0;  // the table's bytes, first character first
  for (size_t i = 0; i < n; ++i) entries = (entries << 8) | table[s[i]];
  const int unused = static_cast<int>(8 * (8 - n));  // low bits past the name
  entries <<= unused;
  const uint64_t word = entries & 0x7F7F7F7F7F7F7F7FULL;
  // Every character needs a rank: no zero byte among the first n (the others are set to 0xFF).
  const uint64_t probe = word | ((uint64_t{1} << unused) - 1);
  if (((probe - 0x0101010101010101ULL) & ~probe & 0x8080808080808080ULL) != 0) return 0;
  // A character that starts a contraction with a non-ASCII one is fast only before ASCII; all
  // of these are ASCII, so only the last can be followed by one.
  if ((table[s[n - 1]] & kIcuFollowedFlag) != 0 && n < name.size() && s[n] >= 128) return 0;
  return word;
}

}  // namespace vlmx
