// TrsXMLData: the component, its properties, the entity codecs and the typing of value texts.
// The parser is in rsXmlDataReader.cpp, the writer in rsXmlDataWriter.cpp.
#include "storage/rsXmlData.h"

#include "platform/locale/Format.h"
#include "storage/rsStorage.h"

// The template starts from the same constant that IsTemplateStored compares against, so the two
// must change together.
TrsXMLData::TrsXMLData(TComponent* owner)
    : TrsStreamData(owner), FTemplate(std::make_unique<TStringList>()), FRootName(u"DOCUMENT") {
  FExtension = u".xml";
  FTemplate->SetText(SrsXmlDefaultTemplate);
}

TrsXMLData::~TrsXMLData() = default;

void TrsXMLData::Publish(TPublished<TrsXMLData>& p) {
  p.Property(u"CompactOptions", &TrsXMLData::CompactOptions, &TrsXMLData::SetCompactOptions)
      .Default(TrsXMLCompactOptions{});
  // Uses a predicate instead of a fixed default because the value is a list of lines, compared as
  // one text.
  p.Property(u"Template", &TrsXMLData::Template, &TrsXMLData::SetTemplate)
      .Stored(&TrsXMLData::IsTemplateStored);
  p.Property(u"Unicode", &TrsXMLData::Unicode, &TrsXMLData::SetUnicode).Default(false);
  p.Property(u"XMLOptions", &TrsXMLData::XMLOptions, &TrsXMLData::SetXMLOptions).Default(TrsXMLDataOptions{});
}

void rsRegisterXMLDataClass() { RegisterClasses<TrsXMLData>(); }

// The component keeps its own list and takes only the lines, so the caller still owns value. Null
// empties the template. Passing the component's own list back returns early, before it can be
// assigned to itself.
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
  // A lower bound only: each escaped character grows, so the string may still reallocate.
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
        // The names tab, cr and lf are not among XML's five predefined entities, but
        // DecodeReference knows them. Without the options these characters pass through raw.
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

namespace {
// Only text is folded to lower case, so word must already be lower case. "AMP" matches "amp"; "am"
// fails inside the loop and "ampx" at the final length test.
bool SameAsciiText(WideStringView text, const char* word) {
  size_t i = 0;
  for (; word[i] != 0; ++i) {
    if (i >= text.size()) return false;
    WideChar c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WideChar>(c + (u'a' - u'A'));
    if (c != static_cast<WideChar>(word[i])) return false;
  }
  return i == text.size();
}

// The character an entity reference (the text between '&' and ';') stands for.
WideChar DecodeReference(WideStringView ref) {
  // Numeric form: "#65" parses "65", while "#x41" becomes "$41", the hex notation StrToInt reads,
  // and both give 'A'.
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
  static constexpr struct {
    const char* Name;
    WideChar Char;
  } kNamed[] = {{"amp", u'&'},  {"apos", u'\''}, {"gt", u'>'},  {"lt", u'<'},
                {"quot", u'"'}, {"cr", u'\r'},   {"lf", u'\n'}, {"tab", u'\t'}};
  for (const auto& named : kNamed) {
    if (SameAsciiText(ref, named.Name)) return named.Char;
  }
  // An empty reference, as in "&;", also matches no name and ends here.
  rsRaiseError(eaXMLParser, SrsXmlUnknownEntity);
}
}  // namespace

// The text must not be a view into out, since out is cleared before text is read.
void TrsXMLData::DecodeEntities(WideStringView text, WideString& out) {
  size_t amp = text.find(u'&');
  if (amp == WideStringView::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  out.reserve(text.size());
  size_t pos = 0;
  // Each pass copies the plain run before '&', then one decoded character. For "a&lt;b", amp is 1
  // and semi 4, so "a" and '<' are appended and pos becomes 5; the tail "b" follows after the
  // loop. Decoded output is not scanned again, so "&amp;lt;" yields "&lt;".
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
  // 64 bits hold the magnitude of -2147483648, which does not fit a positive int32_t.
  int64_t v = 0;
  for (; i < text.size(); ++i) v = v * 10 + (text[i] - u'0');
  return static_cast<int32_t>(negative ? -v : v);
}

// Length of the decimal text of v.
size_t DecimalLength(int32_t v) {
  size_t n = v < 0 ? 2 : 1;
  // Negating as unsigned keeps the lowest int32_t well defined. For -120, n starts at 2 for sign
  // and first digit, and two divisions make it 4.
  uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  while (m >= 10) {
    m /= 10;
    ++n;
  }
  return n;
}

bool IsHexDigit(WideChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
}  // namespace

void TrsXMLData::StoreKeyText(WideStringView name, WideStringView text, uint16_t optionBit) {
  TrsStorage* storage = Storage();
  if (storage == nullptr || storage->FindKey(name, true) < 0) return;
  TrsKeyWrapper& key = storage->KeyWrapper();
  // Set before the empty-text return, so a key with no text still records where it came from. Bits
  // already present are kept.
  key.SetKeyOptions(static_cast<uint16_t>(key.KeyOptions() | optionBit));
  if (text.empty()) return;

  switch (rsNumberKind(text)) {
    case nkInteger: {
      const int32_t v = ParseInteger(text);
      // Only text that the integer would reproduce at the same length becomes an integer. "42"
      // qualifies; "07" gives 7, length 1 against 2, and is tried as a hex byte; "007" stays a
      // string and keeps its zeros.
      if (DecimalLength(v) == text.size()) {
        key.SetAsInteger(v);
      } else if (text.size() == 2 && rsIsHexText(text)) {
        const RawBytes bytes = rsHexToBuffer(text);
        key.SetAsBuffer(bytes.data(), static_cast<int>(bytes.size()));
      } else {
        key.SetAsString(text);
      }
      return;
    }
    case nkFloat:
      key.SetAsFloat(StrToFloat(text));
      return;
    case nkInt64:
      key.SetAsInt64(StrToInt64(text));
      return;
    default:
      break;
  }

  if (rsCompareText(text, u"True") == 0) {
    key.SetAsBoolean(true);
    return;
  }
  if (rsCompareText(text, u"False") == 0) {
    key.SetAsBoolean(false);
    return;
  }

  // Text is not empty here, so front and back are valid. For "(10,20)" the comma is at 3, x is
  // "10" and y takes 7 - 3 - 2 = 2 characters, "20". If either half is not a 32-bit integer, the
  // later cases are tried.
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
  // With the option set, only text starting with "0x" and having more after it can be binary, so a
  // word such as "face" stays a string. Without it, the whole text is the candidate.
  if (FXMLDataOptions.Contains(doPrefixInHexStr)) {
    if (text.size() > 2 && text[0] == u'0' && text[1] == u'x') hex = text.substr(2);
  } else if (IsHexDigit(text[0])) {
    hex = text;
  }
  if (!hex.empty() && rsIsHexText(hex)) {
    const RawBytes bytes = rsHexToBuffer(hex);
    if (!bytes.empty()) {
      key.SetAsBuffer(bytes.data(), static_cast<int>(bytes.size()));
      return;
    }
  }
  // The fallback takes the original text, including any "0x" or parentheses that the failed
  // attempts looked past.
  key.SetAsString(text);
}
