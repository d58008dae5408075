#include "apps/catalogue/TreeDump.h"

#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <ostream>
#include <string>
#include <vector>

#include "apps/catalogue/JsonWriter.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {
const char* TypeName(uint16_t code) {
  static const char* const names[] = {"kvEmpty", "kvString",   "kvBuffer",   "kvInteger",
                                      "kvFloat", "kvCurrency", "kvDateTime", "kvBoolean",
                                      "kvPoint", "kvInt64",    "kvPointer"};
  return code <= kvPointer ? names[code] : nullptr;
}

std::string TypeText(uint16_t code) {
  const char* name = TypeName(code);
  return name ? std::string(name) : "kv" + std::to_string(code);
}

// The text output gathered in one buffer and handed to the stream in pieces of about 64 KB
// (and what is left when the dump ends, also by an exception).
class TDumpText {
 public:
  explicit TDumpText(std::ostream& out) : FOut(out) { FText.reserve(kPiece + kPiece / 4); }
  ~TDumpText() { Flush(); }
  TDumpText(const TDumpText&) = delete;
  TDumpText& operator=(const TDumpText&) = delete;
  std::string& Text() { return FText; }
  // After each line.
  void LineDone() {
    if (FText.size() >= kPiece) Flush();
  }
  void Flush() {
    FOut.write(FText.data(), static_cast<std::streamsize>(FText.size()));
    FText.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  std::ostream& FOut;
  std::string FText;
};

// Printable ASCII but the backslash: a character that goes out as its one byte.
inline bool Plain(WideChar c) { return c >= 0x20 && c < 0x80 && c != u'\\'; }

// The length of the run of plain characters at p, found eight at a time.
size_t PlainRun(const WideChar* p, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi16(0x20 - 1), top = _mm_set1_epi16(0x80),
                backslash = _mm_set1_epi16(u'\\');
  for (; k + 8 <= n; k += 8) {
    // Units from 0x8000 up are negative here and fail the first test.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(v, space), _mm_cmplt_epi16(v, top));
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi16(v, backslash), inRange)) != 0xFFFF) break;
  }
#endif
  while (k < n && Plain(p[k])) ++k;
  return k;
}

// text in UTF-8 with backslashes and control characters escaped, appended to out.
void AppendEscaped(std::string& out, WideStringView text) {
  const WideChar* const p = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (const size_t plain = PlainRun(p + i, n - i)) {
      const size_t at = out.size();
      out.resize(at + plain);
      char* const to = out.data() + at;
      for (size_t k = 0; k < plain; ++k) to[k] = static_cast<char>(p[i + k]);
      i += plain;
      continue;
    }
    const WideChar c = p[i];
    if (c >= 0x80) {
      // Beyond ASCII, up to the next ASCII character: a surrogate pair is never cut.
      size_t end = i + 1;
      while (end < n && p[end] >= 0x80) ++end;
      AppendWideToUtf8(out, text.substr(i, end - i));
      i = end;
      continue;
    }
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\n':
        out += "\\n";
        break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
        out += hex;
      }
    }
    ++i;
  }
}

void DumpKeys(TrsStorage& storage, TDumpText& dump) {
  int b, e;
  if (!storage.KeyRange(b, e)) return;
  TrsKeyWrapper& key = storage.KeyWrapper();
  // Every key of the range is in the current section: their full names share what comes
  // before the first one's name.
  std::string prefix;
  for (int i = b; i < e; ++i) {
    key.PKeyItem = storage.KeyItemAt(i);
    if (i == b) {
      const WideString full = key.FullName();
      AppendWideToUtf8(prefix, WideStringView(full).substr(0, full.size() - key.PKeyItem->Name.size()));
    }
    std::string& out = dump.Text();
    out += prefix;
    AppendWideToUtf8(out, key.PKeyItem->Name);
    out += '\t';
    const uint16_t type = key.KeyType();
    if (const char* name = TypeName(type))
      out += name;
    else
      out += TypeText(type);
    out += '\t';
    AppendEscaped(out, key.AsString());
    out += '\n';
    dump.LineDone();
  }
}

void JsonKeyValue(TrsKeyWrapper& key, vlmx::TJsonWriter& json) {
  switch (key.KeyType()) {
    case kvEmpty:
      return json.Null();
    case kvString:
      return json.String(key.AsString());
    case kvBuffer: {
      RawBytes bytes(static_cast<size_t>(key.GetAsBuffer(nullptr, 0)), '\0');
      if (!bytes.empty()) key.GetAsBuffer(bytes.data(), static_cast<int>(bytes.size()));
      const TrsHexSettingsGuard keep;
      rsHexCompact = true;
      return json.AsciiString(rsBufferToHex(bytes));
    }
    case kvInteger:
      return json.Integer(key.AsInteger());
    case kvInt64:
      return json.Integer(key.AsInt64());
    case kvPointer:
      return json.Integer(static_cast<int64_t>(reinterpret_cast<uintptr_t>(key.AsPointer())));
    case kvFloat:
      return json.Float(key.AsFloat());
    case kvBoolean:
      return json.Boolean(key.AsBoolean());
    case kvPoint: {
      const TPoint point = key.AsPoint();
      json.BeginObject();
      json.Key(u"x");
      json.Integer(point.X);
      json.Key(u"y");
      json.Integer(point.Y);
      return json.EndObject();
    }
    default:  // kvCurrency, kvDateTime, codes above kvPointer
      return json.String(key.AsString());
  }
}

// The "keys" member of the current section.
void JsonKeys(TrsStorage& storage, vlmx::TJsonWriter& json) {
  json.Key(u"keys");
  json.BeginObject();
  int b, e;
  if (storage.KeyRange(b, e)) {
    TrsKeyWrapper& key = storage.KeyWrapper();
    for (int i = b; i < e; ++i) {
      key.PKeyItem = storage.KeyItemAt(i);
      json.Key(key.Name());
      json.BeginObject();
      json.Key(u"type");
      json.AsciiString(TypeText(key.KeyType()));
      json.Key(u"value");
      JsonKeyValue(key, json);
      json.EndObject();
    }
  }
  json.EndObject();
}
}  // namespace

void DumpTree(TrsStorage& storage, std::ostream& out) {
  storage.SetRootSection(u"");
  struct Level {
    int Next, End;
  };
  std::vector<Level> levels;
  TDumpText dump(out);
  DumpKeys(storage, dump);
  int b = 0, e = 0;
  storage.SectionRange(b, e);
  levels.push_back({b, e});
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.Next >= top.End) {
      levels.pop_back();
      if (!levels.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const int index = top.Next++;
    const WideString name = storage.SectionItemAt(index)->Name;
    AppendWideToUtf8(dump.Text(), storage.SectionFullNameOf(index));
    dump.Text() += "\\\tsection\n";
    dump.LineDone();
    if (!storage.ChangeDownRootSection(name)) continue;
    DumpKeys(storage, dump);
    b = e = 0;
    storage.SectionRange(b, e);
    levels.push_back({b, e});
  }
  dump.Flush();
  storage.SetRootSection(u"");
}

void DumpTreeJson(TrsStorage& storage, std::ostream& out) {
  storage.SetRootSection(u"");
  TJsonWriter json(out);
  struct Level {
    int Next, End;
  };
  std::vector<Level> levels;
  // Each level is an open object whose "keys" are written and whose "sections" object is open.
  const auto open = [&] {
    json.BeginObject();
    JsonKeys(storage, json);
    json.Key(u"sections");
    json.BeginObject();
    int b = 0, e = 0;
    storage.SectionRange(b, e);
    levels.push_back({b, e});
  };
  open();
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.Next >= top.End) {
      levels.pop_back();
      json.EndObject();  // sections
      json.EndObject();
      if (!levels.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const int index = top.Next++;
    const WideString name = storage.SectionItemAt(index)->Name;
    if (!storage.ChangeDownRootSection(name)) continue;
    json.Key(name);
    open();
  }
  json.Finish();
  storage.SetRootSection(u"");
}

}  // namespace vlmx
