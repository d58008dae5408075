// TrsXMLData: the component, its properties, the entity codecs and the typing of value texts.
// The parser is in rsXmlDataReader.cpp, the writer in rsXmlDataWriter.cpp.
#include "storage/xml/rsXmlData.h"

#include <charconv>
#include <cmath>

#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlEntities.h"

namespace vlmx {

TrsXMLData::TrsXMLData(TComponent* owner)
    : TrsStreamData(owner), FTemplate(std::make_unique<TStringList>()), FRootName(u"DOCUMENT") {
  FExtension = u".xml";
  FTemplate->SetText(SrsXmlDefaultTemplate);
}

TrsXMLData::~TrsXMLData() = default;

void TrsXMLData::Publish(TPublished<TrsXMLData>& p) {
  p.Property(u"CompactOptions", &TrsXMLData::CompactOptions, &TrsXMLData::SetCompactOptions)
      .Default(TrsXMLCompactOptions{});
  p.Property(u"Template", &TrsXMLData::Template, &TrsXMLData::SetTemplate)
      .Stored(&TrsXMLData::IsTemplateStored);
  p.Property(u"Unicode", &TrsXMLData::Unicode, &TrsXMLData::SetUnicode).Default(false);
  p.Property(u"XMLOptions", &TrsXMLData::XMLOptions, &TrsXMLData::SetXMLOptions).Default(TrsXMLDataOptions{});
}

void TrsXMLData::SetTemplate(TStrings* value) {
  if (value == FTemplate.get()) return;
  if (value)
    FTemplate->Assign(*value);
  else
    FTemplate->Clear();
}

bool TrsXMLData::IsTemplateStored() const { return FTemplate->Text() != SrsXmlDefaultTemplate; }

// ---- Entities -------------------------------------------------------------------------------

WideString TrsXMLData::EncodeEntities(WideStringView text) const {
  const bool tab = FXMLDataOptions.Contains(doEncodeTab);
  const bool crlf = FXMLDataOptions.Contains(doEncodeCRLF);
  WideString out;
  out.reserve(text.size());
  for (WideChar c : text) {
    const std::string_view entity = rsXmlEntityFor(c, tab, crlf);
    if (entity.empty())
      out += c;
    else
      out.append(entity.begin(), entity.end());
  }
  return out;
}

// The character an entity reference (the text between '&' and ';') stands for, in one or two
// units (a code above U+FFFF is a surrogate pair); the count of units.
size_t TrsXMLData::DecodeReference(WideStringView ref, WideChar (&units)[2]) {
  if (!ref.empty() && ref[0] == u'#') {
    WideString number;
    if (ref.size() >= 2 && ref[1] == u'x') {
      number = u"$";
      number += ref.substr(2);
    } else {
      number = ref.substr(1);
    }
    int32_t code = 0;
    if (!TryStrToInt(number, code) || code < 0 || code > 0x10FFFF)
      throw EConvertError(u"'" + number + u"' is not a valid integer value");
    if (code <= 0xFFFF) {
      units[0] = static_cast<WideChar>(code);
      return 1;
    }
    code -= 0x10000;
    units[0] = static_cast<WideChar>(0xD800 + (code >> 10));
    units[1] = static_cast<WideChar>(0xDC00 + (code & 0x3FF));
    return 2;
  }
  units[0] = rsXmlNamedEntity(ref.data(), ref.size());
  if (units[0] == 0) rsRaiseError(eaXMLParser, SrsXmlUnknownEntity);
  return 1;
}

void TrsXMLData::DecodeEntities(WideStringView text, WideString& out) {
  size_t amp = text.find(u'&');
  if (amp == WideStringView::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  out.reserve(text.size());
  size_t pos = 0;
  while (amp != WideStringView::npos) {
    out.append(text.substr(pos, amp - pos));
    const size_t semi = text.find(u';', amp + 1);
    if (semi == WideStringView::npos) rsRaiseError(eaXMLParser, SrsXmlNoEntityEnd);
    WideChar units[2];
    out.append(units, DecodeReference(text.substr(amp + 1, semi - amp - 1), units));
    pos = semi + 1;
    amp = text.find(u'&', pos);
  }
  out.append(text.substr(pos));
}

WideString TrsXMLData::DecodeEntities(WideStringView text) {
  WideString out;
  DecodeEntities(text, out);
  return out;
}

// ---- Typing of value texts ------------------------------------------------------------------

namespace {
// A text of an optional sign and digits that rsNumberKind classified as a 32-bit integer.
int32_t ParseInteger(WideStringView text) {
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    i = 1;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) v = v * 10 + (text[i] - u'0');
  return static_cast<int32_t>(negative ? -v : v);
}

// Length of the decimal text of v.
size_t DecimalLength(int32_t v) {
  size_t n = v < 0 ? 2 : 1;
  uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  while (m >= 10) {
    m /= 10;
    ++n;
  }
  return n;
}

// A text that rsNumberKind classified as a decimal fraction ([sign] digits, one locale
// separator), as StrToFloat reads it: the correctly rounded double. Long texts and texts out of
// range go to StrToFloat itself (and its conversion error).
double ParseFloat(WideStringView text) {
  char buf[64];
  if (text.size() < sizeof buf) {
    const WideChar separator = FormatSettings().DecimalSeparator;
    size_t i = text[0] == u'+' ? 1 : 0, n = 0;
    for (; i < text.size(); ++i) buf[n++] = text[i] == separator ? '.' : static_cast<char>(text[i]);
    double value = 0;
    const auto r = std::from_chars(buf, buf + n, value);
    if (r.ec == std::errc() && r.ptr == buf + n && std::isfinite(value)) return value;
  }
  return StrToFloat(text);
}

// Whether every character is printable ASCII (U+0020..U+007E).
bool IsPrintableAscii(WideStringView text) {
  unsigned outside = 0;  // branch-free, so the loop vectorises
  for (const WideChar c : text) outside |= static_cast<uint16_t>(c - 0x20) > 0x5E;
  return outside == 0;
}

// rsCompareText(text, word) == 0 for an ASCII word. A text of printable ASCII characters is
// decided here (the locale's comparison ignores only case among them); any other text is left
// to the locale.
bool SameWord(WideStringView text, bool printable, const char16_t* word, size_t length) {
  if (!printable) return rsCompareText(text, WideStringView(word, length)) == 0;
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    WideChar a = text[i], b = word[i];
    if (a >= u'a' && a <= u'z') a = static_cast<WideChar>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<WideChar>(b - 32);
    if (a != b) return false;
  }
  return true;
}
}  // namespace

void TrsXMLData::StoreKeyText(WideStringView name, WideStringView text, uint16_t optionBit) {
  TrsStorage* storage = Storage();
  if (storage == nullptr || storage->FindKey(name, true) < 0) return;
  StoreKeyValue(storage->KeyWrapper(), text, optionBit);
}

void TrsXMLData::StoreKeyValue(TrsKeyWrapper& key, WideStringView text, uint16_t optionBit) {
  if (optionBit != 0) key.SetKeyOptions(static_cast<uint16_t>(key.KeyOptions() | optionBit));
  if (text.empty()) return;

  switch (rsNumberKind(text)) {
    case nkInteger: {
      const int32_t v = ParseInteger(text);
      if (DecimalLength(v) == text.size()) {
        key.SetAsInteger(v);
      } else if (text.size() == 2 && rsHexTextToBuffer(text, FBytes)) {
        key.SetAsBuffer(FBytes.data(), static_cast<int>(FBytes.size()));
      } else {
        key.SetAsString(text);
      }
      return;
    }
    case nkFloat:
      key.SetAsFloat(ParseFloat(text));
      return;
    case nkInt64:
      key.SetAsInt64(StrToInt64(text));
      return;
    default:
      break;
  }

  const bool printable = IsPrintableAscii(text);
  if (SameWord(text, printable, u"True", 4)) {
    key.SetAsBoolean(true);
    return;
  }
  if (SameWord(text, printable, u"False", 5)) {
    key.SetAsBoolean(false);
    return;
  }

  if (text.front() == u'(' && text.back() == u')') {
    const size_t comma = text.find(u',');
    if (comma != WideStringView::npos) {
      const WideStringView x = text.substr(1, comma - 1);
      const WideStringView y = text.substr(comma + 1, text.size() - comma - 2);
      if (rsNumberKind(x) == nkInteger && rsNumberKind(y) == nkInteger) {
        key.SetAsPoint(TPoint{ParseInteger(x), ParseInteger(y)});
        return;
      }
    }
  }

  WideStringView hex;
  if (FXMLDataOptions.Contains(doPrefixInHexStr)) {
    if (text.size() > 2 && text[0] == u'0' && text[1] == u'x') hex = text.substr(2);
  } else if (HexDigitValue(text[0]) >= 0) {
    hex = text;
  }
  if (!hex.empty() && rsHexTextToBuffer(hex, FBytes)) {
    key.SetAsBuffer(FBytes.data(), static_cast<int>(FBytes.size()));
    return;
  }
  key.SetAsString(text);
}

}  // namespace vlmx
