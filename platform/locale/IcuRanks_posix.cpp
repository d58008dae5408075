#include "platform/locale/IcuRanks_posix.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <vector>

namespace vlmx {

namespace {

constexpr uint32_t kCommonSecondary = 0x05;

// True when c maps to one collation element with a non-zero primary weight and the common
// secondary weight; primary receives the full 32-bit primary weight. The 32-bit elements
// that ICU hands out split a long primary into a first element and a continuation.
bool SinglePrimary(const UCollator* collator, char16_t c, uint32_t& primary) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* it = ucol_openElements(collator, &c, 1, &status);
  if (U_FAILURE(status)) return false;
  std::vector<int32_t> ces;
  for (;;) {
    status = U_ZERO_ERROR;
    const int32_t ce = ucol_next(it, &status);
    if (U_FAILURE(status) || ce == UCOL_NULLORDER) break;
    ces.push_back(ce);
  }
  ucol_closeElements(it);
  if (ces.empty()) return false;
  const auto first = static_cast<uint32_t>(ces[0]);
  if ((first >> 16) == 0 || ((first >> 8) & 0xFF) != kCommonSecondary || (first & 0xC0) == 0xC0) return false;
  primary = first & 0xFFFF0000u;
  if (ces.size() == 1) return true;
  if (ces.size() > 2) return false;
  const auto second = static_cast<uint32_t>(ces[1]);
  const bool continuation = (second & 0xC0) == 0xC0;
  if (!continuation || ((second >> 8) & 0xFF) != 0) return false;
  primary |= second >> 16;
  return true;
}

UCollationResult CollateChars(const UCollator* collator, char16_t x, char16_t y) {
  return ucol_strcoll(collator, &x, 1, &y, 1);
}

// Calls f(text, length) for each string of at least two code units in set; false when an item
// can't be read.
template <typename F>
bool ForEachString(const USet* set, F&& f) {
  const int32_t items = uset_getItemCount(set);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start = 0, end = 0;
    UChar text[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
    if (U_FAILURE(status)) return false;
    if (length >= 2) f(text, length);
  }
  return true;
}

}  // namespace

std::array<uint8_t, 4> IcuLibraryVersion() {
  UVersionInfo v;
  u_getVersion(v);
  return {v[0], v[1], v[2], v[3]};
}

std::array<uint8_t, 4> IcuUcaVersion(const UCollator* collator) {
  UVersionInfo v;
  ucol_getUCAVersion(collator, v);
  return {v[0], v[1], v[2], v[3]};
}

TIcuRankTable ComputeIcuRanks(const UCollator* collator) {
  TIcuRankTable ranks{};
  UErrorCode status = U_ZERO_ERROR;
  // A case level makes case significant at this strength: no character is fast then.
  if (ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_ON || U_FAILURE(status)) return ranks;
  const bool shifted = ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED;
  const bool numeric = ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
  const uint32_t variableTop = shifted ? ucol_getVariableTop(collator, &status) : 0;
  if (U_FAILURE(status)) return ranks;

  bool fast[128] = {};
  for (char16_t c = 0; c < 128; ++c) {
    uint32_t primary = 0;
    if (!SinglePrimary(collator, c, primary)) continue;
    if (shifted && primary <= variableTop) continue;  // ignorable at this strength
    if (numeric && c >= u'0' && c <= u'9') continue;  // digit runs compare as numbers
    fast[c] = true;
  }

  // Contractions starting with an ASCII character: when the second character is ASCII too
  // ("ch" in Czech) the first is left to the collator; when it is not ("l\u00B7" in the root
  // collation) the first is fast only where no non-ASCII character follows it.
  bool followed[128] = {};
  USet* contractions = uset_openEmpty();
  USet* withPrefixes = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
  ucol_getContractionsAndExpansions(collator, withPrefixes, nullptr, true, &status);
  bool read = U_SUCCESS(status);
  if (read) {
    read = ForEachString(contractions, [&](const UChar* text, int32_t) {
      if (text[0] >= 128) return;
      if (text[1] < 128)
        fast[text[0]] = false;
      else
        followed[text[0]] = true;
    });
    // A prefix context changes the mapping of its last character after certain characters.
    read = read && ForEachString(withPrefixes, [&](const UChar* text, int32_t length) {
             const UChar last = text[length - 1];
             if (last < 128 && !uset_containsString(contractions, text, length)) fast[last] = false;
           });
  }
  if (!read) std::fill(std::begin(fast), std::end(fast), false);
  uset_close(contractions);
  uset_close(withPrefixes);

  // Rank the fast characters by the collator itself; characters it finds equal ('a' and 'A')
  // share a rank.
  std::vector<char16_t> chars;
  for (char16_t c = 0; c < 128; ++c)
    if (fast[c]) chars.push_back(c);
  std::stable_sort(chars.begin(), chars.end(),
                   [&](char16_t x, char16_t y) { return CollateChars(collator, x, y) == UCOL_LESS; });
  uint8_t rank = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || CollateChars(collator, chars[i - 1], chars[i]) != UCOL_EQUAL) ++rank;
    ranks[chars[i]] = static_cast<uint8_t>(rank | (followed[chars[i]] ? kIcuFollowedFlag : 0));
  }
  return ranks;
}

std::optional<TIcuRankTable> DeriveIcuRanks(const UCollator* collator, const TIcuRootRanks& root) {
  // The root table describes the root collation of one ICU release: its contractions and the
  // collation elements of the untailored characters, which the order check below can't see.
  if (IcuLibraryVersion() != root.IcuVersion || IcuUcaVersion(collator) != root.UcaVersion)
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  TIcuRankTable ranks{};
  if (ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_ON) return ranks;
  const bool numeric = ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
  USet* tailored = ucol_getTailoredSet(collator, &status);
  if (U_FAILURE(status)) return std::nullopt;
  ranks = root.Ranks;
  if (numeric)
    for (char16_t c = u'0'; c <= u'9'; ++c) ranks[c] = 0;

  // What the tailoring maps differently from the root collation: single characters, which
  // are left to the collator, and strings, contractions or prefix contexts (the set does not
  // say which). A string's first character is treated like the start of a contraction of the
  // root collation (see ComputeIcuRanks). That covers a prefix context too: the fast path reads
  // left to right and stops at the first character it can't vouch for, so it never reaches a
  // character whose mapping a string changes without reading that string's first character
  // and, for a flagged one, the non-ASCII character after it.
  const int32_t items = uset_getItemCount(tailored);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start = 0, end = 0;
    UErrorCode itemStatus = U_ZERO_ERROR;
    if (uset_getItem(tailored, i, &start, &end, nullptr, 0, &itemStatus) == 0 && U_SUCCESS(itemStatus))
      for (UChar32 c = start; c <= end && c < 128; ++c) ranks[c] = 0;
  }
  const bool read = ForEachString(tailored, [&](const UChar* text, int32_t) {
    if (text[0] >= 128) return;
    if (text[1] < 128)
      ranks[text[0]] = 0;
    else if (ranks[text[0]] != 0)
      ranks[text[0]] |= kIcuFollowedFlag;
  });
  uset_close(tailored);
  if (!read) return std::nullopt;

  // A character the collator ignores at this strength (alternate handling "shifted" makes
  // spaces and punctuation ignorable) is no fast character.
  for (char16_t c = 0; c < 128; ++c)
    if (ranks[c] != 0 && ucol_strcoll(collator, &c, 1, u"", 0) == UCOL_EQUAL) ranks[c] = 0;

  // The collator must order the remaining characters as their ranks say: each against the
  // next in rank order, equal within a rank and less across ranks. Script reordering, for one,
  // can move digits or punctuation against letters.
  std::vector<char16_t> chars;
  for (char16_t c = 0; c < 128; ++c)
    if (ranks[c] != 0) chars.push_back(c);
  auto rankOf = [&](char16_t c) { return ranks[c] & kIcuRankMask; };
  std::stable_sort(chars.begin(), chars.end(), [&](char16_t x, char16_t y) { return rankOf(x) < rankOf(y); });
  for (size_t i = 1; i < chars.size(); ++i) {
    const UCollationResult expected = rankOf(chars[i - 1]) == rankOf(chars[i]) ? UCOL_EQUAL : UCOL_LESS;
    if (CollateChars(collator, chars[i - 1], chars[i]) != expected) return std::nullopt;
  }
  return ranks;
}

}  // namespace vlmx
