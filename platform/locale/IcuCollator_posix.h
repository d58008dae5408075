// TIcuNameCollator (Linux only): the ICU collator behind CompareTextLocale, with its ASCII
// fast path. Exposed for the tests and the benchmark, which also build collators for named
// locales; the rest of the system calls CompareTextLocale.
//
//   TIcuNameCollator c("de_DE");
//   c.Compare(u"Straße", u"STRASSE");   // collator at secondary strength
//
// The fast path handles two strings made only of "fast" characters: ASCII characters that the
// collator maps to exactly one collation element with a non-zero primary weight and the common
// secondary weight, and that take part in no contraction of the locale. Such strings compare
// by the collator's rank of their first differing character, the shorter first when one is a
// prefix of the other; any other string goes to the collator.
//
// One instance is not thread-safe; Clone() gives an independent copy for another thread and
// shares the (immutable) rank table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

struct UCollator;

class TIcuNameCollator {
 public:
  // Raises EOSError when ICU can't open a collator at all (an unknown locale falls back to
  // the root collation, as ICU does).
  explicit TIcuNameCollator(const std::string& localeName);
  ~TIcuNameCollator();
  TIcuNameCollator(const TIcuNameCollator&) = delete;
  TIcuNameCollator& operator=(const TIcuNameCollator&) = delete;

  std::unique_ptr<TIcuNameCollator> Clone() const;

  int Compare(WideStringView a, WideStringView b) const;  // fast path, else collator
  // The fast path alone: -1, 0 or 1, or kNoFastAnswer when a string holds a character that
  // is not fast. Needs no collator, so it may be called from any thread.
  static constexpr int kNoFastAnswer = -2;
  int CompareFast(WideStringView a, WideStringView b) const;
  int CompareSlow(WideStringView a, WideStringView b) const;  // collator only
  // 1-based rank of an ASCII character in the collator's order, 0 when it is not fast.
  uint8_t FastRank(char16_t c) const { return c < 128 ? (*FRanks)[c] : 0; }
  const std::string& LocaleName() const { return FLocaleName; }

 private:
  using RankTable = std::array<uint8_t, 128>;
  TIcuNameCollator(UCollator* collator, std::string localeName, std::shared_ptr<const RankTable> ranks);
  static std::shared_ptr<const RankTable> BuildRanks(UCollator* collator);

  UCollator* FCollator;
  std::string FLocaleName;
  std::shared_ptr<const RankTable> FRanks;
};

// The ICU locale name for the process environment: LC_ALL, LC_COLLATE, LANG (the first that
// is set and non-empty) without its encoding and modifier; "en_US" for none, "C" and "POSIX".
std::string CollationLocaleFromEnvironment();
