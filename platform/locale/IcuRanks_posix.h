// The rank table behind TIcuNameCollator's ASCII fast path, and the two ways to obtain it.
//
//   TIcuRankTable t = ComputeIcuRanks(collator);                 // any collator; slow (~15 ms)
//   auto d = DeriveIcuRanks(collator, builtInRoot);              // from the root table; cheap
//
// Per ASCII character the table holds its rank (1..127; 0 = not fast) in the collator's order,
// characters the collator finds equal ('a', 'A') sharing a rank, and kIcuFollowedFlag for a
// character that is fast only where no non-ASCII character follows it (it starts a contraction
// with one). A fast character maps to exactly one collation element with a non-zero primary
// weight and the common secondary weight, starts no contraction with another ASCII character
// and ends no prefix context that starts at a fast character (the fast path reads left to
// right and stops at the first character that is not fast, so it never reaches the end of any
// other context). A table that leaves out a fast character is still correct (the collator
// answers for it); one that claims too much is not.
//
// ComputeIcuRanks asks the collator about every ASCII character and enumerates all of its
// contractions and contexts, which for ICU means walking the whole root collation; it leaves
// out the last character of every context. DeriveIcuRanks starts from the table computed for
// the root collation when the program was built and adapts it to the collator: it leaves out
// the ASCII characters the collator maps anew and the first characters of its new contractions
// and contexts (ucol_getTailoredSet), and what its attributes change (numeric digits,
// ignorable punctuation), then checks the order of the remaining characters against the
// collator directly. It gives std::nullopt (compute instead) when the ICU in use is not the one
// the root table was made with, or when that check fails (a reordering that moves ASCII groups,
// for instance).
// Both need the collator at the strength it will compare at; neither changes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct UCollator;  // ICU's

namespace vlmx {

using TIcuRankTable = std::array<uint8_t, 128>;
constexpr uint8_t kIcuRankMask = 0x7F;
constexpr uint8_t kIcuFollowedFlag = 0x80;

// The rank of c in the table: 0 when it is not a fast character.
inline uint8_t IcuFastRank(const TIcuRankTable& table, char16_t c) {
  return c < 128 ? (table[c] & kIcuRankMask) : 0;
}

// The root table and the ICU it was computed with (ICU library version, UCA version).
struct TIcuRootRanks {
  TIcuRankTable Ranks;
  std::array<uint8_t, 4> IcuVersion;
  std::array<uint8_t, 4> UcaVersion;
};

TIcuRankTable ComputeIcuRanks(const UCollator* collator);
std::optional<TIcuRankTable> DeriveIcuRanks(const UCollator* collator, const TIcuRootRanks& root);

// The ICU versions of the running library, for recording beside a computed root table.
std::array<uint8_t, 4> IcuLibraryVersion();
std::array<uint8_t, 4> IcuUcaVersion(const UCollator* collator);

}  // namespace vlmx
