// TIcuNameCollator (Linux only): the ICU collator behind CompareTextLocale, with its ASCII
// fast path. Exposed for the tests and the benchmark, which also build collators for named
// locales; the rest of the system calls CompareTextLocale.
//
//   TIcuNameCollator c("de_DE");
//   c.Compare(u"Straße", u"STRASSE");   // collator at secondary strength
//
// The fast path reads both strings up to their first difference. It handles "fast" characters:
// ASCII characters that the collator maps to exactly one collation element with a non-zero
// primary weight and the common secondary weight, that start no contraction with another ASCII
// character and end no prefix context that starts at a fast character (the fast path stops
// before reaching the others). The first differing rank (the collator's order of these
// characters) decides, the shorter string first when one is a prefix of the other; any other
// character up to that point (and a non-ASCII character after one that starts a contraction
// with it, like "l\u00B7") sends the pair to the collator.
//
// The rank table comes from the table computed for the root collation when the program was
// built, adapted to the locale's tailoring and checked against its collator (cheap); it is
// computed from the collator itself (some 15 ms) only where that is not possible: see
// IcuRanks_posix.h. English locales collate as the root does: they take the root table as it
// is and open their collator only for the first comparison the fast path can't answer.
//
// One instance is not thread-safe; Clone() gives an independent copy for another thread and
// shares the (immutable) rank table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Types.h"
#include "platform/locale/IcuRanks_posix.h"

namespace vlmx {

class TIcuNameCollator {
 public:
  // Where the rank table comes from: the built-in root table adapted to the collator, or the
  // collator itself.
  enum TRankOrigin { roRootTable, roComputed };

  // Raises EOSError when ICU can't open a collator at all (an unknown locale falls back to
  // the root collation, as ICU does). roComputed computes the rank table even where the root
  // table would do (for tests and benchmarks).
  explicit TIcuNameCollator(const std::string& localeName, TRankOrigin wanted = roRootTable);
  ~TIcuNameCollator();
  TIcuNameCollator(const TIcuNameCollator&) = delete;
  TIcuNameCollator& operator=(const TIcuNameCollator&) = delete;

  // A collator for tailoring rules in ICU's syntax ("&h < ch"); for tests. Raises EOSError for
  // rules ICU rejects.
  static std::unique_ptr<TIcuNameCollator> FromRules(const WideString& rules,
                                                     TRankOrigin wanted = roRootTable);

  std::unique_ptr<TIcuNameCollator> Clone() const;

  int Compare(WideStringView a, WideStringView b) const;  // fast path, else collator
  // The fast path alone: -1, 0 or 1, or kNoFastAnswer when a string holds a character that
  // is not fast. Needs no collator, so it may be called from any thread.
  static constexpr int kNoFastAnswer = -2;
  int CompareFast(WideStringView a, WideStringView b) const;
  int CompareSlow(WideStringView a, WideStringView b) const;  // collator only
  // 1-based rank of an ASCII character in the collator's order, 0 when it is not fast.
  // Ranks need not be consecutive.
  uint8_t FastRank(char16_t c) const { return IcuFastRank(*FRanks, c); }
  // The table behind FastRank, for loops over many characters.
  const TIcuRankTable& FastRankTable() const { return *FRanks; }
  // True for a fast character that starts a contraction with a non-ASCII character.
  bool FastUnlessNonAsciiFollows(char16_t c) const {
    return c < 128 && ((*FRanks)[c] & kIcuFollowedFlag) != 0;
  }
  TRankOrigin RankOrigin() const { return FRankOrigin; }
  const std::string& LocaleName() const { return FLocaleName; }

 private:
  TIcuNameCollator(UCollator* collator, std::string localeName, std::shared_ptr<const TIcuRankTable> ranks,
                   TRankOrigin origin);
  static std::shared_ptr<const TIcuRankTable> MakeRanks(const UCollator* collator, TRankOrigin wanted,
                                                        TRankOrigin& origin);

  mutable UCollator* FCollator;  // opened on first use where the root table needs no check
  std::string FLocaleName;
  std::shared_ptr<const TIcuRankTable> FRanks;
  TRankOrigin FRankOrigin;
};

// The rank table of the root collation, computed when the program was built.
const TIcuRootRanks& BuiltInIcuRootRanks();

// The ICU locale name for the process environment: LC_ALL, LC_COLLATE, LANG (the first that
// is set and non-empty) without its encoding and modifier; "en_US" for none, "C" and "POSIX".
std::string CollationLocaleFromEnvironment();

}  // namespace vlmx
