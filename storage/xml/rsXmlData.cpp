// TrsXMLData: the component, its properties, the entity codecs and the typing of value texts.
// The parser is in rsXmlDataReader.cpp, the writer in rsXmlDataWriter.cpp.
#include "storage/xml/rsXmlData.h"

#include <charconv>
#include <cmath>

#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"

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
    switch (c) {
      case u'"':
        out += u"&quot;";
        break;
      case u'&':
        out += u"&amp;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'\t':
        out += tab ? u"&tab;" : u"\t";
        break;
      case u'\r':
        out += crlf ? u"&cr;" : u"\r";
        break;
      case u'\n':
        out += crlf ? u"&lf;" : u"\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The character an entity reference (the text between '&' and ';') stands for.
WideChar TrsXMLData::DecodeReference(WideStringView ref) {
  if (!ref.empty() && ref[0] == u'#') {
    int32_t code;
    if (ref.size() >= 2 && ref[1] == u'x') {
      WideString hex(u"$");
      hex += ref.substr(2);
      code = StrToInt(hex);
    } else {
      code = StrToInt(ref.substr(1));
    }
    return static_cast<WideChar>(code);
  }
  // amp, apos, gt, lt, quot, cr, lf, tab with case ignored.
  char folded[5] = {};
  if (ref.size() >= 2 && ref.size() <= 4) {
    for (size_t i = 0; i < ref.size(); ++i) {
      const WideChar c = ref[i];
      folded[i] = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : (c < 128 ? c : 0));
    }
    const std::string_view name(folded, ref.size());
    if (name == "amp") return u'&';
    if (name == "lt") return u'<';
    if (name == "gt") return u'>';
    if (name == "quot") return u'"';
    if (name == "apos") return u'\'';
    if (name == "cr") return u'\r';
    if (name == "lf") return u'\n';
    if (name == "tab") return u'\t';
  }
  rsRaiseError(eaXMLParser, SrsXmlUnknownEntity);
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
    out += DecodeReference(text.substr(amp + 1, semi - amp - 1));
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

bool IsHexDigit(WideChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The classes of the characters a hex text may hold: a digit's value, a comma, a line break.
enum : uint8_t { hcComma = 16, hcLineBreak = 17, hcOther = 255 };
struct HexClassTable {
  uint8_t Class[128] = {};
  constexpr HexClassTable() {
    for (int c = 0; c < 128; ++c) Class[c] = hcOther;
    for (int c = 0; c < 10; ++c) Class['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) Class['A' + c] = Class['a' + c] = static_cast<uint8_t>(10 + c);
    Class[static_cast<int>(',')] = hcComma;
    Class[static_cast<int>('\r')] = Class[static_cast<int>('\n')] = hcLineBreak;
  }
};
constexpr HexClassTable kHexClass;

// rsIsHexText(text) && !(bytes = rsHexToBuffer(text)).empty(), in one pass. The characters the
// test admits are digits, commas and line breaks, so the decoding fails exactly when a run of
// digits has an odd length.
bool ReadHexText(WideStringView text, RawBytes& bytes) {
  bytes.resize(text.size() / 2);
  size_t h = 0, c = 0, n = 0;
  bool odd = false;
  const WideChar* p = text.data();
  const WideChar* const e = p + text.size();
  auto classOf = [](WideChar ch) { return ch < 128 ? kHexClass.Class[ch] : static_cast<uint8_t>(hcOther); };
  while (p < e) {
    // The usual shape: two digits and a comma.
    while (e - p >= 3 && p[2] == u',') {
      const uint8_t hi = classOf(p[0]), lo = classOf(p[1]);
      if ((hi | lo) >= 16) break;
      bytes[n++] = static_cast<char>((hi << 4) | lo);
      h += 2;
      ++c;
      p += 3;
    }
    if (p >= e) break;
    const uint8_t v = classOf(*p);
    if (v < 16) {
      const uint8_t w = p + 1 < e ? classOf(p[1]) : static_cast<uint8_t>(hcLineBreak);
      if (w < 16) {
        bytes[n++] = static_cast<char>((v << 4) | w);
        h += 2;
        p += 2;
        continue;
      }
      ++h;  // a digit without its partner: not decodable
      odd = true;
    } else if (v == hcComma) {
      ++c;
    } else if (v != hcLineBreak) {
      return false;
    }
    ++p;
  }
  bytes.resize(n);
  const bool looksHex = c == 0 ? h >= 2 : (h > c && h / c <= 4);
  return looksHex && !odd && n > 0;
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
  TrsKeyWrapper& key = storage->KeyWrapper();
  if (optionBit != 0) key.SetKeyOptions(static_cast<uint16_t>(key.KeyOptions() | optionBit));
  if (text.empty()) return;

  switch (rsNumberKind(text)) {
    case nkInteger: {
      const int32_t v = ParseInteger(text);
      if (DecimalLength(v) == text.size()) {
        key.SetAsInteger(v);
      } else if (text.size() == 2 && ReadHexText(text, FBytes)) {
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
  } else if (IsHexDigit(text[0])) {
    hex = text;
  }
  if (!hex.empty() && ReadHexText(hex, FBytes)) {
    key.SetAsBuffer(FBytes.data(), static_cast<int>(FBytes.size()));
    return;
  }
  key.SetAsString(text);
}
