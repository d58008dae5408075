// rsXmlEntities: the named character references of the XML storage format, in one table that the
// writer and the reader share.
//
//   rsXmlEntityFor(u'&', false, false)      "&amp;"
//   rsXmlEntityFor(u'\t', false, false)     ""        (TAB only with doEncodeTab)
//   rsXmlEntityFor(u'\0', false, false)     "&#0;"    (every other character below U+0020)
//   rsXmlNamedEntity(u"QUOT", 4)            u'"'      (names compare with ASCII case ignored)
//   rsXmlNamedEntity(u"nbsp", 4)            0         (not one of ours)
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/base/Types.h"

namespace vlmx {

struct TrsXmlEntity {
  WideChar Char;
  std::string_view Reference;  // "&name;"

  constexpr std::string_view Name() const { return Reference.substr(1, Reference.size() - 2); }
};

// The five markup characters, then the three the writer encodes only when asked (TAB with
// doEncodeTab, CR and LF with doEncodeCRLF).
inline constexpr TrsXmlEntity kXmlEntities[] = {
    {u'&', "&amp;"},   {u'<', "&lt;"},   {u'>', "&gt;"},  {u'"', "&quot;"},
    {u'\'', "&apos;"}, {u'\t', "&tab;"}, {u'\r', "&cr;"}, {u'\n', "&lf;"},
};

namespace rs_xml_detail {
// The highest character with a reference; everything above stays itself.
inline constexpr WideChar kLastEntityChar = u'>';

// The decimal character reference of each character below U+0020 ("&#0;" ... "&#31;"): the
// document can't hold these as themselves (U+0000 would end its text).
struct ControlReferences {
  char Text[0x20][6] = {};
  uint8_t Length[0x20] = {};
  constexpr ControlReferences() {
    for (int c = 0; c < 0x20; ++c) {
      int n = 0;
      Text[c][n++] = '&';
      Text[c][n++] = '#';
      if (c >= 10) Text[c][n++] = static_cast<char>('0' + c / 10);
      Text[c][n++] = static_cast<char>('0' + c % 10);
      Text[c][n++] = ';';
      Length[c] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr ControlReferences kControlReferences;

// The table's index for each character up to kLastEntityChar, -1 for the others.
struct EntityIndex {
  int8_t Of[kLastEntityChar + 1] = {};
  constexpr EntityIndex() {
    for (auto& i : Of) i = -1;
    for (size_t i = 0; i < std::size(kXmlEntities); ++i) Of[kXmlEntities[i].Char] = static_cast<int8_t>(i);
  }
};
inline constexpr EntityIndex kEntityIndex;

// A name of up to four ASCII characters packed into one number, letters in lower case; 0 when
// the name is longer or holds a character beyond ASCII.
template <class Ch>
constexpr uint32_t PackName(const Ch* name, size_t length) {
  if (length == 0 || length > 4) return 0;
  uint32_t key = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(name[i]);
    if (c == 0 || c >= 0x80) return 0;
    key = (key << 8) | (c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return key;
}

struct EntityKeys {
  uint32_t Key[std::size(kXmlEntities)] = {};
  constexpr EntityKeys() {
    for (size_t i = 0; i < std::size(kXmlEntities); ++i)
      Key[i] = PackName(kXmlEntities[i].Name().data(), kXmlEntities[i].Name().size());
  }
};
inline constexpr EntityKeys kEntityKeys;
}  // namespace rs_xml_detail

// The reference the writer puts in place of c, or an empty text when c stays itself: the
// table's entity, or the character reference of a character below U+0020 that has none.
constexpr std::string_view rsXmlEntityFor(WideChar c, bool encodeTab, bool encodeCRLF) {
  if (c > rs_xml_detail::kLastEntityChar) return {};
  const int i = rs_xml_detail::kEntityIndex.Of[c];
  if (i < 0) {
    if (c >= 0x20) return {};
    return {rs_xml_detail::kControlReferences.Text[c], rs_xml_detail::kControlReferences.Length[c]};
  }
  if ((c == u'\t' && !encodeTab) || ((c == u'\r' || c == u'\n') && !encodeCRLF)) return {};
  return kXmlEntities[i].Reference;
}

// The character a named reference (the text between '&' and ';') stands for, ASCII case
// ignored; 0 when it is none of the table's.
template <class Ch>
constexpr WideChar rsXmlNamedEntity(const Ch* name, size_t length) {
  const uint32_t key = rs_xml_detail::PackName(name, length);
  if (key == 0) return 0;
  for (size_t i = 0; i < std::size(kXmlEntities); ++i)
    if (rs_xml_detail::kEntityKeys.Key[i] == key) return kXmlEntities[i].Char;
  return 0;
}

}  // namespace vlmx
