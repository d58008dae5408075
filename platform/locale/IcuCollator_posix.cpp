#include "platform/locale/IcuCollator_posix.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

namespace {

constexpr uint32_t kCommonSecondary = 0x05;

[[noreturn]] void RaiseIcuError(const std::string& what, UErrorCode status) {
  throw EOSError(static_cast<uint32_t>(status), Utf8ToWide(what + " failed: " + u_errorName(status)));
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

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

}  // namespace

std::string CollationLocaleFromEnvironment() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      value = v;
      break;
    }
  }
  std::string locale = value != nullptr ? value : "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
  return locale;
}

TIcuNameCollator::TIcuNameCollator(const std::string& localeName)
    : FCollator(nullptr), FLocaleName(localeName) {
  UErrorCode status = U_ZERO_ERROR;
  FCollator = ucol_open(localeName.c_str(), &status);
  if (U_FAILURE(status)) RaiseIcuError("Opening the collator for \"" + localeName + "\"", status);
  ucol_setStrength(FCollator, UCOL_SECONDARY);
  FRanks = BuildRanks(FCollator);
}

TIcuNameCollator::TIcuNameCollator(UCollator* collator, std::string localeName,
                                   std::shared_ptr<const RankTable> ranks)
    : FCollator(collator), FLocaleName(std::move(localeName)), FRanks(std::move(ranks)) {}

TIcuNameCollator::~TIcuNameCollator() { ucol_close(FCollator); }

std::unique_ptr<TIcuNameCollator> TIcuNameCollator::Clone() const {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* copy = ucol_clone(FCollator, &status);
  if (U_FAILURE(status)) RaiseIcuError("Cloning the collator for \"" + FLocaleName + "\"", status);
  return std::unique_ptr<TIcuNameCollator>(new TIcuNameCollator(copy, FLocaleName, FRanks));
}

std::shared_ptr<const TIcuNameCollator::RankTable> TIcuNameCollator::BuildRanks(UCollator* collator) {
  auto ranks = std::make_shared<RankTable>();
  ranks->fill(0);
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
  auto forEachString = [](const USet* set, auto&& f) {
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items; ++i) {
      UChar32 start = 0, end = 0;
      UChar text[64];
      UErrorCode itemStatus = U_ZERO_ERROR;
      const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &itemStatus);
      if (U_SUCCESS(itemStatus) && length >= 2 && length <= 64) f(text, length);
    }
  };
  if (U_SUCCESS(status)) {
    forEachString(contractions, [&](const UChar* text, int32_t) {
      if (text[0] >= 128) return;
      if (text[1] < 128)
        fast[text[0]] = false;
      else
        followed[text[0]] = true;
    });
    // A prefix context changes the mapping of its last character after certain characters.
    forEachString(withPrefixes, [&](const UChar* text, int32_t length) {
      const UChar last = text[length - 1];
      if (last < 128 && !uset_containsString(contractions, text, length)) fast[last] = false;
    });
  } else {
    std::fill(std::begin(fast), std::end(fast), false);
  }
  uset_close(contractions);
  uset_close(withPrefixes);

  // Rank the fast characters by the collator itself; characters it finds equal ('a' and 'A')
  // share a rank.
  std::vector<char16_t> chars;
  for (char16_t c = 0; c < 128; ++c)
    if (fast[c]) chars.push_back(c);
  auto coll = [collator](char16_t x, char16_t y) { return Sign(ucol_strcoll(collator, &x, 1, &y, 1)); };
  std::stable_sort(chars.begin(), chars.end(), [&](char16_t x, char16_t y) { return coll(x, y) < 0; });
  uint8_t rank = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || coll(chars[i - 1], chars[i]) != 0) ++rank;
    (*ranks)[chars[i]] = static_cast<uint8_t>(rank | (followed[chars[i]] ? kFollowedFlag : 0));
  }
  return ranks;
}

int TIcuNameCollator::CompareFast(WideStringView a, WideStringView b) const {
  // The first differing rank decides: the characters before it each gave one collation element
  // of their own (no contraction starts at a fast character, no prefix context ends at one), so
  // the primary weights first differ there, and nothing after it can change that.
  const uint8_t* table = FRanks->data();
  auto nextIsAscii = [](WideStringView s, size_t i) { return i + 1 >= s.size() || s[i + 1] < 128; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t ca = a[i], cb = b[i];
    if (ca == cb) {  // the common case of a shared prefix: one lookup
      const uint8_t v = ca < 128 ? table[ca] : 0;
      if (v == 0 || ((v & kFollowedFlag) != 0 && (!nextIsAscii(a, i) || !nextIsAscii(b, i))))
        return kNoFastAnswer;
      continue;
    }
    if ((ca | cb) >= 128) return kNoFastAnswer;
    const uint8_t va = table[ca], vb = table[cb];
    if (va == 0 || vb == 0) return kNoFastAnswer;
    if (((va | vb) & kFollowedFlag) != 0 && (((va & kFollowedFlag) != 0 && !nextIsAscii(a, i)) ||
                                             ((vb & kFollowedFlag) != 0 && !nextIsAscii(b, i))))
      return kNoFastAnswer;
    if (va != vb) {
      const uint8_t ra = va & kRankMask, rb = vb & kRankMask;
      if (ra != rb) return ra < rb ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  // One is a prefix of the other: the longer has one more primary weight if its next character
  // is fast.
  const WideStringView longer = a.size() > b.size() ? a : b;
  const char16_t c = longer[n];
  if (c >= 128 || table[c] == 0 || ((table[c] & kFollowedFlag) != 0 && !nextIsAscii(longer, n)))
    return kNoFastAnswer;
  return a.size() < b.size() ? -1 : 1;
}

int TIcuNameCollator::Compare(WideStringView a, WideStringView b) const {
  const int fast = CompareFast(a, b);
  return fast != kNoFastAnswer ? fast : CompareSlow(a, b);
}

int TIcuNameCollator::CompareSlow(WideStringView a, WideStringView b) const {
  return Sign(ucol_strcoll(FCollator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                           static_cast<int32_t>(b.size())));
}
