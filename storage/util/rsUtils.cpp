// rsUtils: errors, component search, value classification, paths, comparison and string helpers.
// The hex and base64 codecs are in rsUtilsCodecs.cpp.
#include "storage/util/rsUtils.h"

#include <cmath>

#include "framework/components/Component.h"
#include "platform/core/Coding.h"
#include "platform/locale/Compare.h"
#include "platform/locale/Format.h"

namespace vlmx {

// ---- Errors ---------------------------------------------------------------------------------

const char16_t* rsErrorPrefix(uint8_t code) {
  switch (code) {
    case eaGetKeyValue:
      return SrsErrGetKeyValue;
    case eaXMLParser:
      return SrsErrXMLParser;
    case eaSetKeyValue:
      return SrsErrSetKeyValue;
    case eaSearchPrepare:
      return SrsErrSearchPrepare;
    case eaSearch:
      return SrsErrSearch;
    case eaRegData:
      return SrsErrRegData;
    default:
      return SrsErrLibrary;
  }
}

WideString rsErrorMessage(uint8_t code, WideStringView detail) {
  WideString message(rsErrorPrefix(code));
  message += u' ';
  message += detail;
  return message;
}

void rsRaiseError(uint8_t code, const WideString& detail) {
  throw TrsException(rsErrorMessage(code, detail));
}

WideString rsFormat(WideStringView pattern, std::initializer_list<WideStringView> args) {
  WideString result;
  size_t total = pattern.size();
  // Each "%s" takes two pattern units and each argument is inserted at most once, so this sum is
  // an upper bound and the appends below never outgrow the reservation.
  for (WideStringView a : args) total += a.size();
  result.reserve(total);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A '%' at the very end, or before any other character, falls through and is copied as it
    // stands: "50%" and "%d" come out unchanged. Inserted arguments are not scanned again, so a
    // "%s" inside one stays literal.
    if (pattern[i] == u'%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == u's') {
        if (next != args.end()) result += *next++;
        ++i;
        continue;
      }
      if (pattern[i + 1] == u'%') {
        result += u'%';
        ++i;
        continue;
      }
    }
    result += pattern[i];
  }
  return result;
}

// ---- Component search -----------------------------------------------------------------------

namespace {
// Process-wide and read anew by each search, so installing or clearing a provider affects the next
// rsFindComponent call.
TrsContainerProvider gContainerProvider = nullptr;

TComponent* SearchContainer(TComponent* container, const std::function<bool(TComponent*)>& isOfClass) {
  for (int i = container->ComponentCount() - 1; i >= 0; --i) {
    TComponent* c = container->Components(i);
    if (isOfClass(c)) return c;
  }
  return nullptr;
}
}  // namespace

void rsSetContainerProvider(TrsContainerProvider provider) { gContainerProvider = provider; }
TrsContainerProvider rsContainerProvider() { return gContainerProvider; }

TComponent* rsFindComponent(const std::function<bool(TComponent*)>& isOfClass, TComponent* owner,
                            const std::function<void(TComponent*)>& callback) {
  TComponent* found = nullptr;
  if (owner) found = SearchContainer(owner, isOfClass);
  if (!found && gContainerProvider) {
    for (TComponent* container : gContainerProvider()) {
      // The owner has already been searched without a match, so a second pass over it would be
      // wasted; null entries in the provider's list are tolerated.
      if (!container || container == owner) continue;
      found = SearchContainer(container, isOfClass);
      if (found) break;
    }
  }
  // Called only after the loops have ended, so a callback that adds or removes components cannot
  // upset a running index.
  if (found && callback) callback(found);
  return found;
}

// ---- Values ---------------------------------------------------------------------------------

bool rsSameDateTime(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.1574074074074074e-8; }

namespace {
// Digit strings of equal length compare in numeric order character by character.
int CompareDigits(const WideChar* digits, const char* limit, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] != static_cast<WideChar>(limit[i]))
      return digits[i] < static_cast<WideChar>(limit[i]) ? -1 : 1;
  }
  return 0;
}
}  // namespace

int rsNumberKind(const WideChar* text, size_t count) {
  const WideChar separator = FormatSettings().DecimalSeparator;
  size_t digits = 0;
  bool fraction = false;
  for (size_t i = 0; i < count; ++i) {
    const WideChar c = text[i];
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if ((c == u'+' || c == u'-') && i == 0) {
      // sign
    } else if (c == separator && !fraction) {
      // Only the first separator is accepted; a second one, as in "1.2.3" with '.' as separator,
      // ends in nkNone. It may lead or trail: ".5" and "5." are both fractions.
      fraction = true;
    } else {
      return nkNone;
    }
  }
  // Rejects a lone sign or separator as well as an empty text, so text[0] can be read below.
  if (digits == 0) return nkNone;
  if (fraction) return nkFloat;
  // Leading zeros count as digits: "0000000001" still goes through the comparison and gives
  // nkInteger, but with one more zero the same value is nkInt64, and twenty zeros give nkNone.
  if (digits < 10) return nkInteger;
  if (digits > 19) return nkNone;
  const bool negative = text[0] == u'-';
  // Skips the sign so that the digits line up with the limit strings.
  const WideChar* d = (text[0] == u'-' || text[0] == u'+') ? text + 1 : text;
  // The negative range reaches one further: "-2147483648" is nkInteger, "2147483648" is nkInt64.
  if (digits == 10)
    return CompareDigits(d, negative ? "2147483648" : "2147483647", 10) > 0 ? nkInt64 : nkInteger;
  // 11 to 18 digits always fit 64 bits; only 19 need the comparison.
  if (digits < 19) return nkInt64;
  return CompareDigits(d, negative ? "9223372036854775808" : "9223372036854775807", 19) > 0 ? nkNone
                                                                                            : nkInt64;
}

// ---- Paths ----------------------------------------------------------------------------------

WideStringView rsNextPathTokenView(WideStringView path, size_t& pos) {
  if (pos >= path.size()) {
    pos = path.size();
    return {};
  }
  // For "a/b", pos 0 gives "a" and leaves pos at 1; the caller moves to 2, gets "b", and pos ends
  // at 3.
  size_t end = pos;
  while (end < path.size() && !rsIsPathDelimiter(path[end])) ++end;
  WideStringView token = path.substr(pos, end - pos);
  pos = end;
  return token;
}

WideString rsNextPathToken(WideStringView path, size_t& pos) {
  return WideString(rsNextPathTokenView(path, pos));
}

// ---- Comparison, search and byte order --------------------------------------------------------

int rsCompareText(WideStringView a, WideStringView b) { return CompareTextLocale(a, b); }

uint64_t rsNameWord(WideStringView name) { return CompareTextLocaleWord(name); }

namespace {
// Returns int so that the difference of two units keeps its sign instead of wrapping at 16 bits.
inline int FoldAZ(WideChar c) { return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c; }
}  // namespace

int rsStrLIComp(WideStringView a, WideStringView b, size_t maxLen) {
  for (size_t i = 0; i < maxLen; ++i) {
    // "ab" against "abc" compares 0 with 'C' at the third unit and gives -67. A NUL inside a view
    // also ends the comparison when both have it there.
    const int ca = FoldAZ(i < a.size() ? a[i] : 0);
    const int cb = FoldAZ(i < b.size() ? b[i] : 0);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int rsStrLIComp(const WideChar* a, const WideChar* b, size_t maxLen) {
  for (size_t i = 0; i < maxLen; ++i) {
    // Neither text is read past its NUL: a terminator either differs from the other unit or
    // matches it, and both cases return.
    const int ca = FoldAZ(a[i]);
    const int cb = FoldAZ(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

size_t rsStrPos(WideStringView text, WideStringView pattern) {
  if (pattern.empty() || pattern[0] == 0 || pattern[0] > 0xFF) return WideStringView::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != pattern[0]) continue;
    // i is below text.size(), so the subtraction cannot wrap. The match is exact, with no case
    // folding.
    if (text.size() - i >= pattern.size() && text.compare(i, pattern.size(), pattern) == 0) return i;
  }
  return WideStringView::npos;
}

const WideChar* rsStrPos(const WideChar* text, const WideChar* pattern) {
  if (!text || !pattern) return nullptr;
  const WideStringView t(text), p(pattern);
  const size_t i = rsStrPos(t, p);
  return i == WideStringView::npos ? nullptr : text + i;
}

bool rsHasWideChars(WideStringView text) {
  for (WideChar c : text) {
    if (c > 0xFF) return true;
  }
  return false;
}

void rsSwapByteOrder(WideChar* text, size_t count) {
  for (size_t i = 0; i < count && text[i] != 0; ++i) {
    text[i] = SwapUtf16Bytes(text[i]);
  }
}

void rsSwapByteOrder(WideChar* text) {
  if (!text) return;
  for (; *text != 0; ++text) *text = SwapUtf16Bytes(*text);
}

}  // namespace vlmx
