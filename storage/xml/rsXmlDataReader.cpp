// TrsXMLData, reading: the encoding by byte-order mark and the parser of the document.
//
// The parser walks the document held whole in memory with one forward cursor; every scan is
// bounded by the end of the text (the first zero character, or the end of the content), so no
// input makes it read outside the buffer. It is one flat loop: sections nest through the
// storage's current section, not through recursion, so nesting depth costs no stack.
#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"
#include "storage/xml/rsXmlEntities.h"

namespace vlmx {

// ---- Character classes ----------------------------------------------------------------------

namespace {
enum : uint8_t {
  ctSpace = 1,        // TAB, LF, CR, space
  ctNameEnd = 2,      // ends an element name: whitespace, '/', '>'
  ctAttrNameEnd = 4,  // ends an attribute name: whitespace, '='
  ctEndNameEnd = 8,   // ends an end tag's name: whitespace, '>'
};

struct CharTable {
  uint8_t Class[256] = {};
  constexpr CharTable() {
    for (unsigned char c : {'\t', '\n', '\r', ' '})
      Class[c] = ctSpace | ctNameEnd | ctAttrNameEnd | ctEndNameEnd;
    Class[static_cast<unsigned char>('/')] = ctNameEnd;
    Class[static_cast<unsigned char>('>')] = ctNameEnd | ctEndNameEnd;
    Class[static_cast<unsigned char>('=')] = ctAttrNameEnd;
  }
};
constexpr CharTable kChars;

inline uint8_t ClassOf(uint8_t c) { return kChars.Class[c]; }
inline uint8_t ClassOf(char16_t c) { return c < 256 ? kChars.Class[c] : 0; }

inline const uint8_t* FindChar(const uint8_t* from, const uint8_t* end, uint8_t c) {
  if (from >= end) return end;
  const void* p = std::memchr(from, c, static_cast<size_t>(end - from));
  return p ? static_cast<const uint8_t*>(p) : end;
}
inline const char16_t* FindChar(const char16_t* from, const char16_t* end, char16_t c) {
  while (from < end && *from != c) ++from;
  return from;
}

inline int FoldAZ(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
}  // namespace

// ---- The parser -----------------------------------------------------------------------------

template <class Ch>
class TrsXMLParser {
 public:
  TrsXMLParser(TrsXMLData& data, TrsStorage& storage, TrsStorage::TBulkLoad& tree, const Ch* begin,
               const Ch* end, size_t byteBase)
      : FData(data),
        FStorage(storage),
        FTree(tree),
        FBegin(begin),
        FCur(begin),
        FEnd(end),
        FByteBase(byteBase) {}

  void ParseDocument();

  // Where the root element's start tag begins ("<") and where its end tag ends (after ">"), or
  // none. A self-closing root element ends after its own "/>".
  const Ch* BodyStart = nullptr;
  const Ch* BodyStop = nullptr;

  // The text between two positions, in the document's encoding.
  void Widen(const Ch* b, const Ch* e, WideString& out);
  // The same with its entity references replaced (TrsXMLData::DecodeEntities); a view of out,
  // which only grows.
  WideStringView Decoded(const Ch* b, const Ch* e, WideString& out);

  // Gives e, raised while ParseDocument ran, the place where the parser stands, unless it has
  // one already (a reference that doesn't decode has the place of its "&"). Positions are the
  // line (ended by LF, CR LF or a lone CR) and the column in characters, both from 1, as a text
  // editor counts them (Exception::SetPosition).
  void LocateFailure(Exception& e);

 private:
  struct Attribute {
    const Ch *Name, *NameEnd, *Value, *ValueEnd;
  };

  [[noreturn]] static void Fail(const char16_t* detail) { rsRaiseError(eaXMLParser, detail); }

  void SkipSpace() {
    while (FCur < FEnd && (ClassOf(*FCur) & ctSpace)) ++FCur;
  }
  // Moves to the first character of the class; the text must not end before it.
  void ScanTo(uint8_t charClass) {
    while (true) {
      if (FCur >= FEnd) Fail(SrsXmlUnexpectedEnd);
      if (ClassOf(*FCur) & charClass) return;
      ++FCur;
    }
  }
  // Whether the text at the cursor starts with the ASCII word, only 'a'..'z' folded; fewer
  // characters left never match.
  bool LookingAt(const char* word, size_t n) const {
    if (static_cast<size_t>(FEnd - FCur) < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (FoldAZ(FCur[i]) != FoldAZ(static_cast<unsigned char>(word[i]))) return false;
    }
    return true;
  }
  // Moves past the next occurrence of the ASCII sequence at or after the cursor.
  void SkipPast(const char* seq, size_t n) {
    const Ch first = static_cast<Ch>(seq[0]);
    for (const Ch* p = FindChar(FCur, FEnd, first); p < FEnd; p = FindChar(p + 1, FEnd, first)) {
      if (static_cast<size_t>(FEnd - p) < n) break;
      size_t i = 1;
      while (i < n && p[i] == static_cast<Ch>(seq[i])) ++i;
      if (i == n) {
        FCur = p + n;
        return;
      }
    }
    FCur = FEnd;
    Fail(SrsXmlUnexpectedEnd);
  }
  void SkipDocType();
  // Decoded, a failure located at the "&" of the reference that doesn't decode.
  WideStringView Value(const Ch* b, const Ch* e, WideString& out) {
    try {
      return Decoded(b, e, out);
    } catch (Exception& x) {
      Locate(FailingReference(b, e), x);
      throw;
    }
  }
  const Ch* FailingReference(const Ch* b, const Ch* e);
  void Locate(const Ch* at, Exception& e);
  void ParseStartTag();
  void ParseEndTag();
  void StartSection(bool selfClosing);  // the section named FName
  // TrsXMLData::StoreKeyText, the key found or created through the bulk load.
  void StoreKey(WideStringView name, WideStringView text, uint16_t optionBit) {
    if (FTree.KeyAdd(name)) FData.StoreKeyValue(FStorage.KeyWrapper(), text, optionBit);
  }
  void Progress() {
    const size_t consumed = FByteBase + static_cast<size_t>(FCur - FBegin) * sizeof(Ch);
    FData.ProgressItemCurrent = static_cast<int32_t>(std::min<size_t>(consumed, INT32_MAX));
    FData.DoProgress();
  }
  static bool Same(const Ch* b, const Ch* e, const Ch* b2, const Ch* e2) {
    return e - b == e2 - b2 && std::equal(b, e, b2);
  }

  TrsXMLData& FData;
  TrsStorage& FStorage;
  TrsStorage::TBulkLoad& FTree;  // the storage's section and key operations, through its bulk load
  const Ch* FBegin;
  const Ch* FCur;
  const Ch* FEnd;
  size_t FByteBase;  // bytes before FBegin (the byte-order mark)

  std::vector<Attribute> FAttrs;
  WideString FName, FAttrName, FRaw, FText, FRef;
};

template <>
void TrsXMLParser<char16_t>::Widen(const char16_t* b, const char16_t* e, WideString& out) {
  out.assign(b, e);
}

template <>
void TrsXMLParser<uint8_t>::Widen(const uint8_t* b, const uint8_t* e, WideString& out) {
  const size_t n = static_cast<size_t>(e - b);
  out.resize(n);
  uint8_t high = 0;
  for (size_t i = 0; i < n; ++i) {
    high |= b[i];
    out[i] = b[i];
  }
  if (high >= 0x80) out = AnsiToWide(std::string_view(reinterpret_cast<const char*>(b), n));
}

template <>
WideStringView TrsXMLParser<char16_t>::Decoded(const char16_t* b, const char16_t* e, WideString& out) {
  TrsXMLData::DecodeEntities(WideStringView(b, static_cast<size_t>(e - b)), out);
  return out;
}

template <>
WideStringView TrsXMLParser<uint8_t>::Decoded(const uint8_t* b, const uint8_t* e, WideString& out) {
  if (out.size() < static_cast<size_t>(e - b)) out.resize(static_cast<size_t>(e - b));
  char16_t* d = out.data();
  const uint8_t* p = b;
  while (p < e) {
    // The run up to the next '&' or character beyond ASCII: found eight characters at a time,
    // then widened in one loop.
    const uint8_t* q = p;
    while (e - q >= 8) {
      uint64_t v;
      std::memcpy(&v, q, 8);
      const uint64_t amp = v ^ 0x2626262626262626ull;
      if ((((amp - 0x0101010101010101ull) & ~amp) | v) & 0x8080808080808080ull) break;
      q += 8;
    }
    while (q < e && *q != '&' && *q < 0x80) ++q;
    const size_t n = static_cast<size_t>(q - p);
    for (size_t i = 0; i < n; ++i) d[i] = p[i];
    d += n;
    p = q;
    if (p >= e) break;
    const uint8_t c = *p;
    if (c >= 0x80) {
      // Beyond ASCII: the whole text through the code page first.
      Widen(b, e, FRaw);
      TrsXMLData::DecodeEntities(FRaw, out);
      return out;
    }
    const uint8_t* semi = p + 1;
    while (semi < e && *semi != ';') ++semi;
    if (semi >= e) rsRaiseError(eaXMLParser, SrsXmlNoEntityEnd);
    const WideChar named = rsXmlNamedEntity(p + 1, static_cast<size_t>(semi - p - 1));
    if (named != 0) {
      *d++ = named;
    } else {
      Widen(p + 1, semi, FRef);
      WideChar units[2];
      const size_t n = TrsXMLData::DecodeReference(FRef, units);
      for (size_t i = 0; i < n; ++i) *d++ = units[i];
    }
    p = semi + 1;
  }
  return WideStringView(out.data(), static_cast<size_t>(d - out.data()));
}

template <class Ch>
void TrsXMLParser<Ch>::Locate(const Ch* at, Exception& e) {
  int64_t line = 1;
  const Ch* lineStart = FBegin;
  for (const Ch* p = FBegin; p < at; ++p) {
    if (*p == Ch('\n') || (*p == Ch('\r') && (p + 1 >= FEnd || p[1] != Ch('\n')))) {
      ++line;
      lineStart = p + 1;
    }
  }
  // The characters before at on its line; the CR of a CR LF whose LF is at belongs to the break.
  const Ch* lineEnd = at > lineStart && at < FEnd && *at == Ch('\n') && at[-1] == Ch('\r') ? at - 1 : at;
  WideString units;
  Widen(lineStart, lineEnd, units);
  int64_t column = 1;
  for (size_t i = 0; i < units.size(); ++i) {
    const bool trail =
        units[i] >= 0xDC00 && units[i] <= 0xDFFF && i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
    if (!trail) ++column;
  }
  e.SetPosition(static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX)));
}

template <class Ch>
void TrsXMLParser<Ch>::LocateFailure(Exception& e) {
  if (e.Line() == 0) Locate(FCur, e);
}

// The "&" of the first reference in [b, e) that doesn't decode, as DecodeEntities meets them.
template <class Ch>
const Ch* TrsXMLParser<Ch>::FailingReference(const Ch* b, const Ch* e) {
  for (const Ch* amp = FindChar(b, e, Ch('&')); amp < e; amp = FindChar(amp + 1, e, Ch('&'))) {
    const Ch* const semi = FindChar(amp + 1, e, Ch(';'));
    if (semi >= e) return amp;
    Widen(amp + 1, semi, FRef);
    WideChar units[2];
    try {
      TrsXMLData::DecodeReference(FRef, units);
    } catch (const Exception&) {
      return amp;
    }
    amp = semi;
  }
  return b;
}

template <class Ch>
void TrsXMLParser<Ch>::ParseDocument() {
  FData.DoProgress();
  while (true) {
    SkipSpace();
    if (FCur >= FEnd) break;
    if (*FCur != Ch('<')) Fail(SrsXmlMissingBeginTag);
    ++FCur;
    const Ch c = FCur < FEnd ? *FCur : Ch(0);
    if (c == Ch('/')) {
      ParseEndTag();
    } else if (c == Ch('?')) {
      SkipPast("?>", 2);
    } else if (c == Ch('!')) {
      if (LookingAt("!--", 3))
        SkipPast("-->", 3);
      else if (LookingAt("![CDATA[", 8))
        SkipPast("]]>", 3);
      else if (LookingAt("!DOCTYPE", 8))
        SkipDocType();
      else
        SkipPast(">", 1);
    } else {
      ParseStartTag();
      Progress();
    }
  }
  Progress();
}

template <class Ch>
void TrsXMLParser<Ch>::SkipDocType() {
  FCur += 8;
  int level = 0;
  for (; FCur < FEnd; ++FCur) {
    if (*FCur == Ch('<')) {
      ++level;
    } else if (*FCur == Ch('>')) {
      if (level == 0) {
        ++FCur;
        return;
      }
      --level;
    }
  }
  Fail(SrsXmlUnexpectedEnd);
}

template <class Ch>
void TrsXMLParser<Ch>::ParseStartTag() {
  const Ch* const tagBegin = FCur - 1;
  const Ch* const nameBegin = FCur;
  ScanTo(ctNameEnd);
  const Ch* const nameEnd = FCur;

  FAttrs.clear();
  bool nameWidened = false;  // FName holds the name
  SkipSpace();
  while (FCur >= FEnd || (*FCur != Ch('/') && *FCur != Ch('>'))) {
    Attribute a;
    a.Name = FCur;
    ScanTo(ctAttrNameEnd);
    a.NameEnd = FCur;
    if (FAttrs.empty() && !FData.FCurrentRootName.empty() &&
        !(a.NameEnd - a.Name == 5 && std::equal(a.Name, a.NameEnd, "value"))) {
      // A section (only a lone "value" attribute makes a key): its name is looked up while the
      // attributes are read.
      Widen(nameBegin, nameEnd, FName);
      FTree.Expect(FName);
      nameWidened = true;
    }
    SkipSpace();
    if (FCur >= FEnd || *FCur != Ch('=')) Fail(SrsXmlMissingEquality);
    ++FCur;
    SkipSpace();
    if (FCur >= FEnd || (*FCur != Ch('"') && *FCur != Ch('\''))) Fail(SrsXmlMissingQuotation);
    const Ch quote = *FCur++;
    a.Value = FCur;
    FCur = FindChar(FCur, FEnd, quote);
    if (FCur >= FEnd) Fail(SrsXmlUnexpectedEnd);
    a.ValueEnd = FCur++;
    FAttrs.push_back(a);
    SkipSpace();
  }

  const bool selfClosing = *FCur == Ch('/');
  if (selfClosing) ++FCur;
  if (FCur >= FEnd || *FCur != Ch('>')) Fail(SrsXmlMissingEndTag);
  ++FCur;

  // Look ahead: the name of an end tag that directly follows the content, if any.
  const Ch* const contentEnd = FindChar(FCur, FEnd, Ch('<'));
  bool ownEndTagFollows = false;
  if (FEnd - contentEnd >= 2 && contentEnd[1] == Ch('/')) {
    const Ch* const n = contentEnd + 2;
    const Ch* ne = n;
    while (ne < FEnd && !(ClassOf(*ne) & ctEndNameEnd)) ++ne;
    ownEndTagFollows = Same(n, ne, nameBegin, nameEnd);
  }

  static constexpr char kValue[] = "value";
  const bool valueAttributeKey = selfClosing && FAttrs.size() == 1 &&
                                 FAttrs[0].NameEnd - FAttrs[0].Name == 5 &&
                                 std::equal(FAttrs[0].Name, FAttrs[0].NameEnd, kValue);
  const bool textKey = FAttrs.empty() && ownEndTagFollows;
  const bool insideRoot = !FData.FCurrentRootName.empty();

  if (insideRoot && (valueAttributeKey || textKey)) {
    Widen(nameBegin, nameEnd, FName);
    if (valueAttributeKey) {
      StoreKey(FName, Value(FAttrs[0].Value, FAttrs[0].ValueEnd, FText), koValueAttribute);
    } else {
      StoreKey(FName, Value(FCur, contentEnd, FText), 0);
      FCur = contentEnd;  // the end tag, consumed whole
      while (FCur < FEnd && *FCur != Ch('>')) ++FCur;
      if (FCur >= FEnd) Fail(SrsXmlUnexpectedEnd);
      ++FCur;
    }
    return;
  }

  if (insideRoot) {
    if (!nameWidened) Widen(nameBegin, nameEnd, FName);
    StartSection(selfClosing);
    return;
  }

  // Before the root element: only the root element itself counts; its attributes are ignored.
  Widen(nameBegin, nameEnd, FName);
  if (rsCompareText(FName, FData.FRootName) == 0) {
    FData.FCurrentRootName = FName;
    BodyStart = tagBegin;
    if (selfClosing) BodyStop = FCur;
  }
}

template <class Ch>
void TrsXMLParser<Ch>::StartSection(bool selfClosing) {
  if (!FStorage.CurrentStates().Contains(ssMerging) && FTree.SectionExist(FName)) {
    // A second sibling of the same name: name_N, N the number of siblings so far. A name that is
    // taken too (by an element of that name) moves on to the next free number, so two elements
    // are never read into one section.
    const WideString base = FName;
    for (int n = FTree.SectionCount();; ++n) {
      FName = base;
      FName += u'_';
      FName += IntToStr(n);
      if (!FTree.SectionExist(FName)) break;
    }
  }
  FTree.SectionAdd(FName);
  const bool entered = FTree.ChangeDownRootSection(FName);
  for (const Attribute& a : FAttrs) {
    Widen(a.Name, a.NameEnd, FAttrName);
    StoreKey(FAttrName, Value(a.Value, a.ValueEnd, FText), koSectionAttribute);
  }
  if (selfClosing && entered) FTree.ChangeUpRootSection();
}

template <class Ch>
void TrsXMLParser<Ch>::ParseEndTag() {
  ++FCur;
  const Ch* const nameBegin = FCur;
  ScanTo(ctEndNameEnd);
  const Ch* const nameEnd = FCur;
  SkipSpace();
  if (FCur >= FEnd || *FCur != Ch('>')) Fail(SrsXmlMissingEndTag);
  ++FCur;
  Widen(nameBegin, nameEnd, FName);
  if (FName == FData.FCurrentRootName) {
    FTree.SetRootSection(u"");
    if (BodyStart) BodyStop = FCur;
  } else {
    FTree.ChangeUpRootSection();
  }
}

// ---- LoadFromStream -------------------------------------------------------------------------

namespace {
// The whole content of a stream that is not a memory stream.
std::vector<uint8_t> ReadWhole(TStream& stream) {
  std::vector<uint8_t> bytes;
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  uint8_t chunk[65536];
  while (true) {
    const int64_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}
}  // namespace

void TrsXMLData::DoLoad() {
  FLoadedEncoding = deNone;
  TrsStreamData::DoLoad();
}

void TrsXMLData::LoadFromStream(TStream& stream) {
  TrsStreamData::LoadFromStream(stream);
  TrsStorage* storage = Storage();
  if (storage == nullptr) return;

  std::vector<uint8_t> owned;
  const uint8_t* bytes;
  size_t size;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    bytes = memory->Memory();
    size = static_cast<size_t>(memory->Size());
  } else {
    owned = ReadWhole(stream);
    bytes = owned.data();
    size = owned.size();
  }
  ProgressItemCount = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  FCurrentRootName.clear();

  const bool littleEndian = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool bigEndian = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  IsUnicode = littleEndian || bigEndian;
  FLoadedEncoding = IsUnicode ? deUnicode : deAnsi;
  CharSize = IsUnicode ? 2 : 1;

  // The tree is built in one go when nothing can watch it grow: a progress handler (or a class
  // that reports progress its own way) could look at the storage half-way.
  TrsStorage::TBulkLoad tree(*storage, !OnProgress() && typeid(*this) == typeid(TrsXMLData));

  const bool wantFrame = FXMLDataOptions.Contains(doGetTemplateOnLoad);
  WideString frame;  // the document's own template, when asked for
  bool haveFrame = false;
  if (IsUnicode) {
    // The units after the mark, in native order; an odd last byte is a unit of its own (as if
    // a zero byte followed it).
    const size_t count = (size - 2 + 1) / 2;
    std::u16string text(count, u'\0');
    for (size_t i = 0; i < count; ++i) {
      const uint8_t lo = bytes[2 + 2 * i];
      const uint8_t hi = 3 + 2 * i < size ? bytes[3 + 2 * i] : 0;
      text[i] = bigEndian ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>(lo | (hi << 8));
    }
    const char16_t* begin = text.data();
    const char16_t* end = FindChar(begin, begin + count, u'\0');
    TrsXMLParser<char16_t> parser(*this, *storage, tree, begin, end, 2);
    try {
      parser.ParseDocument();
    } catch (Exception& e) {
      parser.LocateFailure(e);
      throw;
    }
    tree.Finish();
    if (wantFrame && parser.BodyStart && parser.BodyStop) {
      frame.assign(begin, parser.BodyStart);
      frame += u"%BODY%";
      frame.append(parser.BodyStop, end);
      haveFrame = true;
    }
  } else {
    const uint8_t* end = FindChar(bytes, bytes + size, 0);
    TrsXMLParser<uint8_t> parser(*this, *storage, tree, bytes, end, 0);
    try {
      parser.ParseDocument();
    } catch (Exception& e) {
      parser.LocateFailure(e);
      throw;
    }
    tree.Finish();
    if (wantFrame && parser.BodyStart && parser.BodyStop) {
      WideString part;
      parser.Widen(bytes, parser.BodyStart, frame);
      frame += u"%BODY%";
      parser.Widen(parser.BodyStop, end, part);
      frame += part;
      haveFrame = true;
    }
  }
  if (haveFrame) {
    TStringList lines;  // made whole first: a failure leaves the template as it was
    lines.SetText(frame);
    FTemplate->Swap(lines);
  }
}

template class TrsXMLParser<uint8_t>;
template class TrsXMLParser<char16_t>;

}  // namespace vlmx
