#include "platform/locale/IcuCollator_posix.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

namespace vlmx {

namespace {

[[noreturn]] void RaiseIcuError(const std::string& what, UErrorCode status) {
  throw EOSError(static_cast<uint32_t>(status), Utf8ToWide(what + " failed: " + u_errorName(status)));
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

// kIcuRootRanks, written at build time by MakeIcuRootRanks.
#include "platform/locale/IcuRootRanks.inc"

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

const TIcuRootRanks& BuiltInIcuRootRanks() { return kIcuRootRanks; }

namespace {

// English collates as the root collation does (no tailoring); en_US_POSIX is the exception (code
// point order for ASCII). For these the built-in root table is exact without asking ICU.
bool CollatesAsRoot(const std::string& locale) {
  if (locale == "root") return true;
  if (locale.compare(0, 2, "en") != 0 || (locale.size() > 2 && locale[2] != '_')) return false;
  return locale.find_first_of("@.") == std::string::npos && locale.find("POSIX") == std::string::npos;
}

UCollator* OpenCollator(const std::string& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(localeName.c_str(), &status);
  if (U_FAILURE(status)) RaiseIcuError("Opening the collator for \"" + localeName + "\"", status);
  ucol_setStrength(collator, UCOL_SECONDARY);
  return collator;
}

}  // namespace

TIcuNameCollator::TIcuNameCollator(const std::string& localeName, TRankOrigin wanted)
    : FCollator(nullptr), FLocaleName(localeName), FRankOrigin(roComputed) {
  if (wanted == roRootTable && CollatesAsRoot(localeName)) {
    // Opening a collator costs more than a short program's whole run: it waits for the first
    // comparison the fast path can't answer.
    FRanks = std::make_shared<const TIcuRankTable>(BuiltInIcuRootRanks().Ranks);
    FRankOrigin = roRootTable;
    return;
  }
  FCollator = OpenCollator(localeName);
  FRanks = MakeRanks(FCollator, wanted, FRankOrigin);
}

TIcuNameCollator::TIcuNameCollator(UCollator* collator, std::string localeName,
                                   std::shared_ptr<const TIcuRankTable> ranks, TRankOrigin origin)
    : FCollator(collator),
      FLocaleName(std::move(localeName)),
      FRanks(std::move(ranks)),
      FRankOrigin(origin) {}

std::unique_ptr<TIcuNameCollator> TIcuNameCollator::FromRules(const WideString& rules, TRankOrigin wanted) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_openRules(rules.data(), static_cast<int32_t>(rules.size()), UCOL_DEFAULT,
                                       UCOL_SECONDARY, nullptr, &status);
  if (U_FAILURE(status)) RaiseIcuError("Opening a collator for rules \"" + WideToUtf8(rules) + "\"", status);
  std::unique_ptr<TIcuNameCollator> result(
      new TIcuNameCollator(collator, "rules " + WideToUtf8(rules), nullptr, roComputed));
  result->FRanks = MakeRanks(collator, wanted, result->FRankOrigin);
  return result;
}

std::shared_ptr<const TIcuRankTable> TIcuNameCollator::MakeRanks(const UCollator* collator,
                                                                 TRankOrigin wanted, TRankOrigin& origin) {
  std::optional<TIcuRankTable> ranks;
  if (wanted == roRootTable) ranks = DeriveIcuRanks(collator, BuiltInIcuRootRanks());
  origin = ranks ? roRootTable : roComputed;
  if (!ranks) ranks = ComputeIcuRanks(collator);
  return std::make_shared<const TIcuRankTable>(*ranks);
}

TIcuNameCollator::~TIcuNameCollator() {
  if (FCollator != nullptr) ucol_close(FCollator);
}

std::unique_ptr<TIcuNameCollator> TIcuNameCollator::Clone() const {
  // Not opened yet: the copy opens its own when it needs one, and this one stays untouched (the
  // process-wide instance is cloned from several threads).
  if (FCollator == nullptr)
    return std::unique_ptr<TIcuNameCollator>(new TIcuNameCollator(nullptr, FLocaleName, FRanks, FRankOrigin));
  UErrorCode status = U_ZERO_ERROR;
  UCollator* copy = ucol_clone(FCollator, &status);
  if (U_FAILURE(status)) RaiseIcuError("Cloning the collator for \"" + FLocaleName + "\"", status);
  return std::unique_ptr<TIcuNameCollator>(new TIcuNameCollator(copy, FLocaleName, FRanks, FRankOrigin));
}

int TIcuNameCollator::CompareFast(WideStringView a, WideStringView b) const {
  // The first differing rank decides: the characters before it each gave one collation element
  // of their own (no contraction starts at a fast character, no prefix context that starts at
  // one ends at one), so the primary weights first differ there, and nothing after it can
  // change that.
  const uint8_t* table = FRanks->data();
  auto nextIsAscii = [](WideStringView s, size_t i) { return i + 1 >= s.size() || s[i + 1] < 128; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t ca = a[i], cb = b[i];
    if (ca == cb) {  // the common case of a shared prefix: one lookup
      const uint8_t v = ca < 128 ? table[ca] : 0;
      if (v == 0 || ((v & kIcuFollowedFlag) != 0 && (!nextIsAscii(a, i) || !nextIsAscii(b, i))))
        return kNoFastAnswer;
      continue;
    }
    if ((ca | cb) >= 128) return kNoFastAnswer;
    const uint8_t va = table[ca], vb = table[cb];
    if (va == 0 || vb == 0) return kNoFastAnswer;
    if (((va | vb) & kIcuFollowedFlag) != 0 && (((va & kIcuFollowedFlag) != 0 && !nextIsAscii(a, i)) ||
                                                ((vb & kIcuFollowedFlag) != 0 && !nextIsAscii(b, i))))
      return kNoFastAnswer;
    if (va != vb) {
      const uint8_t ra = va & kIcuRankMask, rb = vb & kIcuRankMask;
      if (ra != rb) return ra < rb ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  // One is a prefix of the other: the longer has one more primary weight if its next character
  // is fast.
  const WideStringView longer = a.size() > b.size() ? a : b;
  const char16_t c = longer[n];
  if (c >= 128 || table[c] == 0 || ((table[c] & kIcuFollowedFlag) != 0 && !nextIsAscii(longer, n)))
    return kNoFastAnswer;
  return a.size() < b.size() ? -1 : 1;
}

int TIcuNameCollator::Compare(WideStringView a, WideStringView b) const {
  const int fast = CompareFast(a, b);
  return fast != kNoFastAnswer ? fast : CompareSlow(a, b);
}

int TIcuNameCollator::CompareSlow(WideStringView a, WideStringView b) const {
  if (FCollator == nullptr) FCollator = OpenCollator(FLocaleName);
  return Sign(ucol_strcoll(FCollator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                           static_cast<int32_t>(b.size())));
}

}  // namespace vlmx
