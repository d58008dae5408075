/*
 * Compares identifiers with ASCII case folding and translates enumeration ordinals to member names
 * and back. FromList cuts a stringised member list into a vector whose index is the ordinal; Name
 * reads it by index, and Value searches it through SameIdent.
 */
#include "framework/rtti/TypeInfo.h"

#include <cstring>

#include "platform/base/Unicode.h"

namespace vlmx {

namespace {

constexpr char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool IsIdentStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsIdentChar(char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }

}  // namespace

bool SameIdent(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

int CompareIdent(WideStringView a, WideStringView b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Folding goes to upper case, so '_' (0x5F) sorts after every letter: "a_" follows "AZ".
    // Folding to lower case would change that order.
    const char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter name sorts first: "Item" before "item1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsValidIdent(WideStringView name) {
  if (name.empty() || !IsIdentStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsIdentChar(c)) return false;
  return true;
}

TEnumInfo::TEnumInfo(WideString typeName, std::vector<WideString> names)
    : FTypeName(std::move(typeName)), FNames(std::move(names)) {}

TEnumInfo TEnumInfo::FromList(const char* typeName, const char* memberList) {
  std::vector<WideString> names;
  const char* p = memberList;
  while (*p != '\0') {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    std::string_view item(p, static_cast<size_t>(end - p));
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t' || item.front() == '\n'))
      item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\n'))
      item.remove_suffix(1);
    // Cutting after the last colon turns "E::c" into "c".
    if (const size_t colon = item.rfind(':'); colon != std::string_view::npos) item.remove_prefix(colon + 1);
    names.push_back(AsciiToWide(item));
    // Stopping on the terminator means a trailing comma adds no empty member.
    p = *end == ',' ? end + 1 : end;
  }
  return TEnumInfo(AsciiToWide(typeName), std::move(names));
}

WideString TEnumInfo::Name(int64_t ordinal) const {
  // Checked before the cast, which would turn -1 into a huge index.
  if (ordinal < 0 || ordinal >= static_cast<int64_t>(FNames.size())) return {};
  return FNames[static_cast<size_t>(ordinal)];
}

int TEnumInfo::Value(WideStringView name) const {
  // If names differ only in case, the lowest ordinal wins.
  for (size_t i = 0; i < FNames.size(); ++i)
    if (SameIdent(FNames[i], name)) return static_cast<int>(i);
  return -1;
}

const TEnumInfo& BooleanEnumInfo() {
  // The order makes False 0 and True 1.
  static const TEnumInfo info(u"Boolean", {u"False", u"True"});
  return info;
}

}  // namespace vlmx
