// Wine's registry text format: the key index, the value parser and the writer.
#include "platform/registry/HiveText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"

namespace vlmx {

namespace Registry {

namespace {

constexpr int64_t kEpochDelta = 116444736000000000LL;  // FILETIME ticks from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;
constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// =============================================================================================
// Character classes

enum : uint8_t {
  ccSpace = 1,     // ' ' and TAB
  ccHex = 2,       // 0-9 a-f A-F
  ccOctal = 4,     // 0-7
  ccPlain = 8,     // copied as is inside a quoted text: printable ASCII but '"' and '\'
  ccKeyPlain = 16  // the same inside a key path: printable ASCII but '[', ']' and '\'
};

struct TCharTable {
  uint8_t c[256] = {};
  constexpr TCharTable() {
    c[static_cast<unsigned char>(' ')] |= ccSpace;
    c[static_cast<unsigned char>('\t')] |= ccSpace;
    for (int i = '0'; i <= '9'; ++i) c[i] |= ccHex;
    for (int i = 'a'; i <= 'f'; ++i) c[i] |= ccHex;
    for (int i = 'A'; i <= 'F'; ++i) c[i] |= ccHex;
    for (int i = '0'; i <= '7'; ++i) c[i] |= ccOctal;
    for (int i = 32; i < 128; ++i) {
      if (i != '"' && i != '\\') c[i] |= ccPlain;
      if (i != '[' && i != ']' && i != '\\') c[i] |= ccKeyPlain;
    }
  }
};
constexpr TCharTable kChars;

#define IS_CHAR(ch, cls) ((kChars.c[static_cast<unsigned char>(ch)] & (cls)) != 0)

int HexValue(char ch) { return HexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(ch))); }

// ASCII bytes widened onto out, in place (append of a byte range makes a temporary string).
void AppendAscii(WideString& out, const char* begin, const char* end) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(end - begin));
  std::copy(begin, end, out.begin() + static_cast<ptrdiff_t>(at));
}

// =============================================================================================
// Errors

// The number of the line holding at: lines are counted only when an error names one.
uint32_t LineOf(const char* base, const char* at) {
  uint32_t line = 1;
  for (const char* p = base; p < at; ++p) line += *p == '\n';
  return line;
}

[[noreturn]] void Fail(const WideString& file, uint32_t line, std::string_view what) {
  throw EHiveFormatError(file + u":" + AsciiToWide(std::to_string(line)) + u": " + Utf8ToWide(what));
}

// =============================================================================================
// The cursor: one forward position over a span of the text.

struct TCursor {
  const char* p;
  const char* end;
  const char* base;  // the whole text's start
  const WideString& file;

  [[noreturn]] void Error(std::string_view what) const { ErrorAt(p, what); }
  [[noreturn]] void ErrorAt(const char* at, std::string_view what) const {
    Fail(file, LineOf(base, at), what);
  }
  bool AtLineEnd() const { return p == end || *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] == '\n')); }
  void SkipSpaces() {
    while (p < end && IS_CHAR(*p, ccSpace)) ++p;
  }
  template <size_t N>
  bool Take(const char (&word)[N]) {  // a literal: the comparison is made inline
    constexpr size_t size = N - 1;
    if (static_cast<size_t>(end - p) < size || std::memcmp(p, word, size) != 0) return false;
    p += size;
    return true;
  }
  // Past the line end at p (AtLineEnd holds).
  void SkipLineEnd() {
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  // Past the line end (and its '\n').
  void NextLine() {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    p = nl ? static_cast<const char*>(nl) + 1 : end;
  }
};

// The parser either builds what it reads (Build) or only checks it: the checking form takes the
// same path through the text and raises the same errors, and allocates nothing.

// One UTF-8 sequence at c.p (a byte above 0x7F) as UTF-16; an invalid byte gives U+FFFD.
template <bool Build>
void AppendUtf8(TCursor& c, WideString& out) {
  const auto invalid = [&] {
    ++c.p;
    if constexpr (Build) out.push_back(u'\uFFFD');
  };
  const auto b0 = static_cast<unsigned char>(*c.p);
  int extra = b0 >= 0xF0 && b0 <= 0xF4 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : -1;
  if (b0 >= 0xF5) extra = -1;
  if (extra < 0 || c.end - c.p <= extra) return invalid();
  uint32_t cp = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(c.p[i]);
    if ((b & 0xC0) != 0x80) return invalid();
    cp = (cp << 6) | (b & 0x3F);
  }
  const uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid();
  c.p += extra + 1;
  if constexpr (Build) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<WideChar>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<WideChar>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<WideChar>(cp));
    }
  }
}

// The escape at c.p (just after a '\'), as one UTF-16 unit.
WideChar ReadEscape(TCursor& c) {
  if (c.p == c.end || *c.p == '\n' || *c.p == '\r') c.Error("a '\\' at the end of the line");
  const char ch = *c.p++;
  switch (ch) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'e':
      return u'\x1b';
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    case 'x': {
      unsigned value = 0;
      int digits = 0;
      while (digits < 4 && c.p < c.end && IS_CHAR(*c.p, ccHex)) {
        value = value * 16 + static_cast<unsigned>(HexValue(*c.p++));
        ++digits;
      }
      return digits == 0 ? u'x' : static_cast<WideChar>(value);
    }
    default:
      if (IS_CHAR(ch, ccOctal)) {
        unsigned value = static_cast<unsigned>(ch - '0');
        for (int digits = 1; digits < 3 && c.p < c.end && IS_CHAR(*c.p, ccOctal); ++digits)
          value = value * 8 + static_cast<unsigned>(*c.p++ - '0');
        return static_cast<WideChar>(value);
      }
      if (static_cast<unsigned char>(ch) >= 0x80) c.Error("a '\\' before a character that is not ASCII");
      return static_cast<WideChar>(ch);
  }
}

// The '"', '\\' and line feeds among the n bytes (at most 16) at p, as bits: bit i for p[i].
uint32_t QuotedStops(const char* p, size_t n) {
#if defined(__SSE2__)
  if (n == 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    return static_cast<uint32_t>(_mm_movemask_epi8(stops));
  }
#endif
  uint32_t bits = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '"' || p[i] == '\\' || p[i] == '\n') bits |= 1u << i;
  return bits;
}

// Checking a quoted text only: what ends the text or is an error is all that matters. Any byte
// but '"', '\\' and the line feed is taken as it is (an invalid UTF-8 byte reads as U+FFFD), and
// of an escape only its first character can be wrong: the digits of "\x41" or "\101" are
// ordinary characters of the text as well. Sixteen bytes are looked at together and their stops
// taken in turn; c.p is just after the opening '"', and ends just after the closing one.
void CheckQuoted(TCursor& c, const char* missingEnd) {
  const char* p = c.p;
  for (;;) {
    const size_t n = static_cast<size_t>(std::min<ptrdiff_t>(16, c.end - p));
    if (n == 0) {
      c.p = p;
      c.Error(missingEnd);
    }
    uint32_t stops = QuotedStops(p, n);
    const char* next = p + n;
    while (stops != 0) {
      const char* s = p + std::countr_zero(stops);
      if (*s == '"') {
        c.p = s + 1;
        return;
      }
      c.p = s;
      if (*s == '\n') c.Error(missingEnd);
      // A '\\': the byte after it is escaped, whatever it is.
      c.p = s + 1;
      if (c.p == c.end || *c.p == '\n' || *c.p == '\r') c.Error("a '\\' at the end of the line");
      if (static_cast<unsigned char>(*c.p) >= 0x80) c.Error("a '\\' before a character that is not ASCII");
      const size_t escaped = static_cast<size_t>(c.p - p);
      if (escaped >= n) {
        next = c.p + 1;
        break;
      }
      stops &= ~((2u << escaped) - 1);
    }
    p = next;
  }
}

// The length of the run of "hh," groups at p (a multiple of 3) that the byte-wise loop would take
// first, found fifteen bytes at a time; the rest of the run is left to that loop.
size_t HexGroupRun(const char* p, const char* end) {
  size_t run = 0;
#if defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(','), lower = _mm_set1_epi8(0x20);
  while (end - p - static_cast<ptrdiff_t>(run) >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    // Bytes above 0x7F are negative here and fall outside both ranges.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i folded = _mm_or_si128(v, lower);  // only 'A'-'F' and 'a'-'f' fold into 'a'-'f'
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
    const auto hex = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    const auto comma = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, commas)));
    constexpr uint32_t kHexAt = 0x36DB, kCommaAt = 0x4924;  // "hh,hh,hh,hh,hh," over 15 bytes
    if ((hex & kHexAt) != kHexAt || (comma & kCommaAt) != kCommaAt) break;
    run += 15;
  }
#else
  (void)p;
  (void)end;
#endif
  return run;
}

// A quoted text; c.p is just after the opening '"', and ends just after the closing one.
template <bool Build>
void ReadQuoted(TCursor& c, WideString& out, const char* missingEnd) {
  if constexpr (!Build) return CheckQuoted(c, missingEnd);
  if constexpr (Build) out.clear();
  for (;;) {
    const char* run = c.p;
    while (c.p < c.end && IS_CHAR(*c.p, ccPlain)) ++c.p;
    if constexpr (Build) AppendAscii(out, run, c.p);
    if (c.p == c.end || *c.p == '\n') c.Error(missingEnd);
    const char ch = *c.p;
    if (ch == '"') {
      ++c.p;
      return;
    }
    if (ch == '\\') {
      ++c.p;
      const WideChar unit = ReadEscape(c);
      if constexpr (Build) out.push_back(unit);
    } else if (static_cast<unsigned char>(ch) >= 0x80) {
      AppendUtf8<Build>(c, out);
    } else {
      if constexpr (Build) out.push_back(static_cast<WideChar>(static_cast<unsigned char>(ch)));  // control
      ++c.p;
    }
  }
}

DWORD ReadTypeNumber(TCursor& c) {
  // "(N):" after "hex" or "str"
  uint64_t value = 0;
  int digits = 0;
  while (c.p < c.end && IS_CHAR(*c.p, ccHex)) {
    value = value * 16 + static_cast<unsigned>(HexValue(*c.p++));
    if (++digits > 8) c.Error("a value type number longer than 8 hex digits");
  }
  if (digits == 0 || !c.Take("):")) c.Error("a value type that is not \"(N):\" with N in hex");
  return static_cast<DWORD>(value);
}

template <bool Build>
void ReadHexBytes(TCursor& c, RawBytes& out, const char* sourceEnd) {
  if constexpr (Build) out.clear();
  for (;;) {
    // The usual "hh," first (when only checking, most of them in steps of five), then everything
    // else one step at a time.
    if constexpr (!Build) c.p += HexGroupRun(c.p, c.end);
    while (c.end - c.p >= 3 && IS_CHAR(c.p[0], ccHex) && IS_CHAR(c.p[1], ccHex) && c.p[2] == ',') {
      if constexpr (Build) out.push_back(static_cast<char>(HexValue(c.p[0]) * 16 + HexValue(c.p[1])));
      c.p += 3;
    }
    c.SkipSpaces();
    if (c.p < c.end && *c.p == '\\') {
      // A continued line: '\' then the line end, then the next line's leading spaces.
      ++c.p;
      if (c.p < c.end && *c.p == '\r') ++c.p;
      if (c.p == c.end || *c.p != '\n') c.Error("text after the '\\' that continues hex data");
      ++c.p;
      if (c.p == sourceEnd) c.ErrorAt(c.p - 1, "hex data continued beyond the end of the key");
      continue;
    }
    if (c.AtLineEnd()) return;
    if (!IS_CHAR(*c.p, ccHex)) c.Error("hex data with a character that is not a hex digit");
    int value = HexValue(*c.p++);
    if (c.p < c.end && IS_CHAR(*c.p, ccHex)) value = value * 16 + HexValue(*c.p++);
    if constexpr (Build) out.push_back(static_cast<char>(value));
    c.SkipSpaces();
    if (c.p < c.end && *c.p == ',') {
      ++c.p;
      continue;
    }
    c.SkipSpaces();
    if (c.AtLineEnd() || *c.p == '\\') continue;
    c.Error("hex data with a character that is not a hex digit");
  }
}

// A string value's data: the text's UTF-16LE units and a terminating zero.
RawBytes TextData(WideStringView text) {
  RawBytes bytes;
  bytes.reserve(2 * text.size() + 2);
  PutUtf16LE(bytes, text);
  PutLE<uint16_t>(bytes, 0);
  return bytes;
}

// One value line ("name"=data or @=data); c.p is at its first character. Leaves c at the line end.
// Built values go to key.
template <bool Build>
void ReadValueLine(TCursor& c, THiveKey* key, const char* sourceEnd) {
  THiveValue value;
  if (*c.p == '@') {
    ++c.p;
  } else {
    ++c.p;  // '"'
    ReadQuoted<Build>(c, value.Name, "a value name without its closing '\"'");
  }
  c.SkipSpaces();
  if (c.p == c.end || *c.p != '=') c.Error("a value name not followed by '='");
  ++c.p;
  c.SkipSpaces();
  WideString text;
  if (c.p < c.end && *c.p == '"') {
    ++c.p;
    ReadQuoted<Build>(c, text, "a string without its closing '\"'");
    value.Type = REG_SZ;
    if constexpr (Build) value.Data = TextData(text);
  } else if (c.Take("str:\"") || c.Take("str(")) {
    value.Type = REG_SZ;
    if (c.p[-1] == '(') {
      value.Type = ReadTypeNumber(c);
      if (c.p == c.end || *c.p != '"') c.Error("a str(N): value without its opening '\"'");
      ++c.p;
    }
    ReadQuoted<Build>(c, text, "a string without its closing '\"'");
    if constexpr (Build) value.Data = TextData(text);
  } else if (c.Take("dword:")) {
    uint32_t number = 0;
    int digits = 0;
    while (c.p < c.end && IS_CHAR(*c.p, ccHex)) {
      number = number * 16 + static_cast<uint32_t>(HexValue(*c.p++));
      if (++digits > 8) c.Error("a dword value longer than 8 hex digits");
    }
    if (digits == 0) c.Error("a dword value without hex digits");
    value.Type = REG_DWORD;
    if constexpr (Build) PutLE<uint32_t>(value.Data, number);
  } else if (c.Take("hex:") || c.Take("hex(")) {
    value.Type = c.p[-1] == '(' ? ReadTypeNumber(c) : REG_BINARY;
    ReadHexBytes<Build>(c, value.Data, sourceEnd);
  } else {
    c.Error("a value that is neither a string nor dword:, hex:, hex(N):, str(N):");
  }
  c.SkipSpaces();
  if (!c.AtLineEnd()) c.Error("text after the value");
  if constexpr (Build) key->AddParsedValue(std::move(value));
}

// "#time=", "#class=", "#link" and other options of a key (kept in key when built).
template <bool Build>
void ReadOptionLine(TCursor& c, THiveKey* key, const char* lineEnd) {
  if (c.Take("#time=")) {
    uint64_t time = 0;
    int digits = 0;
    while (c.p < lineEnd && IS_CHAR(*c.p, ccHex)) {
      time = time * 16 + static_cast<unsigned>(HexValue(*c.p++));
      if (++digits > 16) c.Error("a #time value longer than 16 hex digits");
    }
    c.SkipSpaces();
    if (digits == 0 || !c.AtLineEnd()) c.Error("a #time line that is not a hex number");
    if constexpr (Build) key->LastWrite = time;
    return;
  }
  if (c.Take("#class=\"")) {
    WideString unused;
    ReadQuoted<Build>(c, Build ? key->Class : unused, "a class name without its closing '\"'");
    c.SkipSpaces();
    if (!c.AtLineEnd()) c.Error("text after the class name");
    return;
  }
  if constexpr (Build) {
    std::string_view line(c.p, static_cast<size_t>(lineEnd - c.p));
    // Every carriage return at the end goes: one more than the line end would come back as part
    // of the line end when the line is written, and the text would shorten at each round trip.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "#link")
      key->IsLink = true;
    else
      key->Options.emplace_back(line);
  }
  c.p = lineEnd;
}

// The value lines of one span of the text; values and options go to into when built.
template <bool Build>
void ReadSourceLines(const char* base, size_t begin, size_t end, const WideString& file, THiveKey* into) {
  const char* const sourceEnd = base + end;
  TCursor c{base + begin, sourceEnd, base, file};
  while (c.p < sourceEnd) {
    c.SkipSpaces();
    if (!c.AtLineEnd()) {
      switch (*c.p) {
        case '"':
        case '@':
          ReadValueLine<Build>(c, into, sourceEnd);
          c.SkipLineEnd();  // a value leaves c at its line end
          continue;
        case ';':
          break;
        case '#': {
          const char* lineEnd =
              static_cast<const char*>(std::memchr(c.p, '\n', static_cast<size_t>(sourceEnd - c.p)));
          ReadOptionLine<Build>(c, into, lineEnd ? lineEnd : sourceEnd);
          break;
        }
        default:
          c.Error("a line that is neither a value, an option nor a comment");
      }
    }
    c.NextLine();
  }
}

// The value lines of key's sources; values and options go to into when built.
template <bool Build>
void ReadSources(const THive& hive, const THiveKey& key, THiveKey* into) {
  const char* const base = hive.Text().data();
  key.ForEachSource([&](const THiveKey::TSource& source) {
    ReadSourceLines<Build>(base, source.Begin, source.End, hive.FileName, into);
  });
}

// The path of the header read last: its text (after the '[') and, for each separator in it,
// where the separator ends and the key named up to there. Files list keys in order, so a header
// usually repeats most of the one before: that part is not read again.
struct TLastPath {
  std::string_view Text;
  std::vector<std::pair<size_t, THiveKey*>> Cuts;
};

// A key header "[path] seconds"; c.p is at the '['. Returns the key (created with its path).
THiveKey* ReadKeyHeader(TCursor& c, THive& hive, WideString& name, TLastPath& last) {
  ++c.p;
  const char* const start = c.p;
  THiveKey* key = hive.Root();
  {
    const size_t most = std::min(last.Text.size(), static_cast<size_t>(c.end - start));
    size_t same = 0;
    while (same < most && start[same] == last.Text[same]) ++same;
    size_t kept = 0;
    while (kept < last.Cuts.size() && last.Cuts[kept].first <= same) ++kept;
    if (kept > 0) {
      c.p = start + last.Cuts[kept - 1].first;
      key = last.Cuts[kept - 1].second;
    }
    last.Cuts.resize(kept);
  }
  // Keys are made while the path is read; the time after it then goes to those made new.
  thread_local std::vector<THiveKey*> made;
  made.clear();
  const auto descend = [&] {
    if (name.empty()) c.Error("a key path with an empty key name");
    bool created = false;
    key = key->FindOrAddChild(name, 0, &created);
    if (created) made.push_back(key);
    name.clear();
  };
  name.clear();
  bool any = c.p != start;
  for (;;) {
    const char* run = c.p;
    while (c.p < c.end && IS_CHAR(*c.p, ccKeyPlain)) ++c.p;
    AppendAscii(name, run, c.p);
    if (c.p == c.end || *c.p == '\n' || *c.p == '\r') c.Error("a key path without its closing ']'");
    const char ch = *c.p;
    if (ch == ']') {
      ++c.p;
      break;
    }
    any = true;
    if (ch == '\\') {
      ++c.p;
      const WideChar unit = ReadEscape(c);
      if (unit == u'\\') {
        descend();
        last.Cuts.emplace_back(static_cast<size_t>(c.p - start), key);
      } else {
        name.push_back(unit);
      }
    } else if (static_cast<unsigned char>(ch) >= 0x80) {
      AppendUtf8<true>(c, name);
    } else {
      name.push_back(static_cast<WideChar>(static_cast<unsigned char>(ch)));  // '[' and control characters
      ++c.p;
    }
  }
  last.Text = std::string_view(start, static_cast<size_t>(c.p - 1 - start));
  if (!name.empty())
    descend();
  else if (any || key != hive.Root())
    c.Error("a key path with an empty key name");
  // Optional modification time in seconds since 1970; anything after it is ignored.
  c.SkipSpaces();
  FILETIME time = 0;
  if (c.p < c.end && *c.p >= '0' && *c.p <= '9') {
    int64_t seconds = 0;
    // Beyond the year 30000 the number is cut there (a FILETIME holds no more).
    while (c.p < c.end && *c.p >= '0' && *c.p <= '9') {
      seconds = seconds * 10 + (*c.p++ - '0');
      if (seconds > 900'000'000'000) seconds = 900'000'000'000;
    }
    time = static_cast<FILETIME>(seconds * kTicksPerSecond + kEpochDelta);
  }
  for (THiveKey* k : made) k->LastWrite = time;
  if (key != hive.Root() && !key->HasHeader) key->LastWrite = time;
  key->HasHeader = true;
  return key;
}

// The next line from p on (p at a line start) that starts with '[', or end.
const char* NextKeyHeader(const char* p, const char* end) {
  if (p < end && *p == '[') return p;
  while (p < end) {
    const char* q = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p)));
    if (q == nullptr) return end;
    if (q[-1] == '\n') return q;
    p = q + 1;
  }
  return end;
}

// =============================================================================================
// Writing

// The units of UTF-16LE bytes (an even number of them), read where they are.
struct TUtf16LEUnits {
  std::string_view Bytes;
  size_t size() const { return Bytes.size() / 2; }
  WideChar operator[](size_t i) const {
    return static_cast<WideChar>(static_cast<uint8_t>(Bytes[2 * i]) |
                                 (static_cast<uint8_t>(Bytes[2 * i + 1]) << 8));
  }
};

// Units: WideStringView or TUtf16LEUnits.
template <class Units>
void AppendEscapedUnits(std::string& out, const Units& text, bool keyPath) {
  const int plain = keyPath ? ccKeyPlain : ccPlain;
  for (size_t i = 0; i < text.size(); ++i) {
    // The characters written as they are, up to the next one escaped, at once.
    size_t end = i;
    while (end < text.size() && text[end] < 0x80 && IS_CHAR(static_cast<char>(text[end]), plain)) ++end;
    if (end > i) {
      const size_t at = out.size();
      out.resize(at + (end - i));
      char* p = out.data() + at;
      for (; i < end; ++i) *p++ = static_cast<char>(text[i]);
      if (i == text.size()) break;
    }
    const WideChar ch = text[i];
    const WideChar next = i + 1 < text.size() ? text[i + 1] : 0;
    out.push_back('\\');
    switch (ch) {
      case u'\\':
      case u'"':
      case u'[':
      case u']':
        out.push_back(static_cast<char>(ch));
        continue;
      case u'\a':
        out.push_back('a');
        continue;
      case u'\b':
        out.push_back('b');
        continue;
      case u'\t':
        out.push_back('t');
        continue;
      case u'\n':
        out.push_back('n');
        continue;
      case u'\v':
        out.push_back('v');
        continue;
      case u'\f':
        out.push_back('f');
        continue;
      case u'\r':
        out.push_back('r');
        continue;
      case u'\x1b':
        out.push_back('e');
        continue;
      default:
        break;
    }
    if (ch < 0x20) {
      // Octal, three digits when an octal digit follows.
      const bool pad = next >= u'0' && next <= u'7';
      if (pad || ch >= 8) {
        if (pad) out.push_back('0');
        if (pad || ch >= 8) out.push_back(static_cast<char>('0' + (ch >> 3)));
      }
      out.push_back(static_cast<char>('0' + (ch & 7)));
      continue;
    }
    // Hex, four digits when a hex digit follows.
    out.push_back('x');
    const bool pad = next < 0x80 && IS_CHAR(static_cast<char>(next), ccHex);
    AppendHex(out, ch, pad ? 4 : 1, THexCase::Lower);
  }
}

void AppendEscaped(std::string& out, WideStringView text, bool keyPath) {
  AppendEscapedUnits(out, text, keyPath);
}

void WriteValue(std::string& out, const THiveValue& value) {
  const size_t lineStart = out.size();
  if (value.Name.empty()) {
    out.push_back('@');
  } else {
    out.push_back('"');
    AppendEscaped(out, value.Name, false);
    out.push_back('"');
  }
  out.push_back('=');
  const RawBytes& data = value.Data;
  const bool text = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ || value.Type == REG_MULTI_SZ;
  if (text && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
      data[data.size() - 2] == 0) {
    if (value.Type == REG_EXPAND_SZ) out += "str(2):";
    if (value.Type == REG_MULTI_SZ) out += "str(7):";
    out.push_back('"');
    AppendEscapedUnits(out, TUtf16LEUnits{std::string_view(data).substr(0, data.size() - 2)}, false);
    out.push_back('"');
  } else if (value.Type == REG_DWORD && data.size() == 4) {
    out += "dword:";
    AppendHex(out, LoadLE<uint32_t>(data.data()), 8, THexCase::Lower);
  } else {
    if (value.Type == REG_BINARY) {
      out += "hex:";
    } else {
      out += "hex(";
      AppendHex(out, value.Type, 1, THexCase::Lower);
      out += "):";
    }
    AppendWrappedHex(out, out.size() - lineStart, data, std::string_view("\n"));
  }
  out.push_back('\n');
}

bool NeedsHeader(const THiveKey& key) {
  return !key.Values().empty() || key.Children().empty() || !key.Class.empty() || key.IsLink ||
         !key.Options.empty();
}

void AppendHeaderLine(std::string& out, const THiveKey& key, const std::string& path) {
  out += "\n[";
  out += path;
  out += "] ";
  const int64_t seconds = (static_cast<int64_t>(key.LastWrite) - kEpochDelta) / kTicksPerSecond;
  out += std::to_string(seconds < 0 ? 0 : seconds);
  out.push_back('\n');
}

bool IsBlankLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IS_CHAR(line[i], ccSpace)) ++i;
  return i == line.size() || (i + 1 == line.size() && line[i] == '\r');
}

// A key's lines from the file as they are, ending with a line end, without the blank lines at
// their end (the header before the next key brings its own). A line continued by '\' keeps the
// blank line after it: that line ends the continued data.
void AppendSourceLines(std::string& out, std::string_view lines) {
  size_t keep = lines.size();
  size_t blankEnd = keep;  // the end of the first of the blank lines dropped
  while (keep > 0) {
    const size_t lineEnd = lines[keep - 1] == '\n' ? keep - 1 : keep;
    const size_t nl = lineEnd == 0 ? std::string_view::npos : lines.rfind('\n', lineEnd - 1);
    const size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = lines.substr(lineStart, lineEnd - lineStart);
    if (!IsBlankLine(line)) {
      if (blankEnd != keep) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\\') keep = blankEnd;
      }
      break;
    }
    blankEnd = keep;
    keep = lineStart;
  }
  out.append(lines.data(), keep);
  if (keep > 0 && lines[keep - 1] != '\n') out.push_back('\n');
}

// One key's own lines (none for a volatile key), without its subkeys.
void WriteKeyLines(std::string& out, const THive& hive, THiveKey& key, const std::string& path,
                   std::vector<THive::TKeySpan>* spans) {
  if (key.HasSources()) {
    // Never parsed: its lines as the file has them.
    AppendHeaderLine(out, key, path);
    const size_t begin = out.size();
    key.ForEachSource([&](const THiveKey::TSource& s) {
      AppendSourceLines(out, hive.Text().substr(s.Begin, s.End - s.Begin));
    });
    if (spans != nullptr) spans->push_back(THive::TKeySpan{&key, THiveKey::TSource{begin, out.size()}});
  } else if (NeedsHeader(key) && (key.Parent != nullptr || !key.Values().empty() || !key.Class.empty() ||
                                  !key.Options.empty() || key.IsLink)) {
    AppendHeaderLine(out, key, path);
    out += "#time=";
    AppendHex(out, key.LastWrite, 1, THexCase::Lower);
    out.push_back('\n');
    if (!key.Class.empty()) {
      out += "#class=\"";
      AppendEscaped(out, key.Class, false);
      out += "\"\n";
    }
    if (key.IsLink) out += "#link\n";
    for (const std::string& option : key.Options) {
      out += option;
      out.push_back('\n');
    }
    for (const THiveValue& value : key.Values()) WriteValue(out, value);
  }
}

// The key and the keys below it, depth first, subkeys in order. One path text serves every
// level: a subkey's path is its parent's with the subkey's name appended, cut back afterwards.
void WriteKey(std::string& out, const THive& hive, THiveKey& root, std::vector<THive::TKeySpan>* spans) {
  struct TFrame {
    THiveKey* Key;
    size_t Next;        // the subkey to write next
    size_t PathLength;  // the length of the key's path
  };
  std::string path;
  std::vector<TFrame> stack;
  if (root.Volatile) return;
  WriteKeyLines(out, hive, root, path, spans);
  stack.push_back(TFrame{&root, 0, 0});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Key->Children().size()) {
      stack.pop_back();
      continue;
    }
    THiveKey& child = *top.Key->Children()[top.Next++];
    if (child.Volatile) continue;
    path.resize(top.PathLength);
    if (!path.empty()) path += "\\\\";
    AppendEscaped(path, child.Name, true);
    WriteKeyLines(out, hive, child, path, spans);
    stack.push_back(TFrame{&child, 0, path.size()});  // top is not used after this
  }
}

// =============================================================================================
// Comparing

// The length of the common start of a and b.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  constexpr size_t kBlock = 256;
  size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// A key header line without the seconds at its end.
std::string_view WithoutSeconds(std::string_view line) {
  while (!line.empty() && line.back() >= '0' && line.back() <= '9') line.remove_suffix(1);
  return line;
}

}  // namespace

// =============================================================================================
// Entry points

std::string DefaultHivePreamble(THiveKind kind) {
  std::string text(kSignature);
  text += kind == THiveKind::User ? "\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                                  : "\n;; All keys relative to REGISTRY\\\\Machine\n";
  text += "\n#arch=win64\n";
  return text;
}

namespace {

// The hive's text (set) checked and indexed.
void IndexHiveText(THive& hive, const WideString& fileName) {
  hive.FileName = fileName;
  hive.FromFile = true;
  const char* const base = hive.Text().data();
  TCursor c{base, base + hive.Text().size(), base, hive.FileName};

  // The signature line, then comments and options up to the first key.
  const char* lineEnd = static_cast<const char*>(std::memchr(c.p, '\n', hive.Text().size()));
  std::string_view first(c.p, static_cast<size_t>((lineEnd ? lineEnd : c.end) - c.p));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first != kSignature) c.Error("not a registry file: the first line is not \"WINE REGISTRY Version 2\"");
  c.NextLine();
  while (c.p < c.end && *c.p != '[') {
    const char* line = c.p;
    c.SkipSpaces();
    if (!c.AtLineEnd() && *c.p != ';' && *c.p != '#')
      c.Error(*c.p == '"' || *c.p == '@' ? "a value before the first key" : "text before the first key");
    c.p = line;
    c.NextLine();
  }
  size_t preambleEnd = static_cast<size_t>(c.p - base);
  while (preambleEnd > 0 && (base[preambleEnd - 1] == '\n' || base[preambleEnd - 1] == '\r' ||
                             base[preambleEnd - 1] == ' ' || base[preambleEnd - 1] == '\t'))
    --preambleEnd;
  hive.Preamble.assign(base, preambleEnd);
  hive.Preamble.push_back('\n');

  // Each key header, and the lines up to the next one as the key's unparsed values.
  WideString name;
  TLastPath last;
  while (c.p < c.end) {
    THiveKey* key = ReadKeyHeader(c, hive, name, last);
    c.NextLine();
    const char* begin = c.p;
    c.p = NextKeyHeader(c.p, c.end);
    if (c.p != begin) {
      if (!key->HasSources()) hive.NoteUnparsed(1);
      key->AddSource(THiveKey::TSource{static_cast<size_t>(begin - base), static_cast<size_t>(c.p - base)});
    }
  }
}

}  // namespace

void ReadHiveText(THive& hive, std::string text, const WideString& fileName) {
  hive.SetText(std::move(text));
  IndexHiveText(hive, fileName);
}

void ReadHiveText(THive& hive, std::shared_ptr<const void> owner, std::string_view text,
                  const WideString& fileName) {
  hive.SetText(std::move(owner), text);
  IndexHiveText(hive, fileName);
}

void ParseHiveSources(THive& hive, THiveKey& key) { ReadSources<true>(hive, key, &key); }

void ValidateHiveSources(const THive& hive, const THiveKey& key) { ReadSources<false>(hive, key, nullptr); }

std::string WriteHiveText(const THive& hive, std::vector<THive::TKeySpan>* spans) {
  std::string out;
  out.reserve(hive.Text().size() + 4096);
  AppendHiveText(out, hive, spans);
  return out;
}

void AppendHiveText(std::string& out, const THive& hive, std::vector<THive::TKeySpan>* spans) {
  out += hive.Preamble;
  WriteKey(out, hive, *hive.Root(), spans);
}

bool SameHiveTextApartFromTimes(std::string_view a, std::string_view b) {
  // Equal runs are skipped at memcmp's speed; where the texts differ, the line in each is
  // compared without its time.
  for (;;) {
    const size_t same = CommonPrefix(a, b);
    if (same == a.size() && same == b.size()) return true;
    const size_t nl = same == 0 ? std::string_view::npos : a.rfind('\n', same - 1);
    const size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
    const size_t endA = std::min(a.find('\n', same), a.size());
    const size_t endB = std::min(b.find('\n', same), b.size());
    const std::string_view lineA = a.substr(lineStart, endA - lineStart);
    const std::string_view lineB = b.substr(lineStart, endB - lineStart);
    constexpr std::string_view kTime = "#time=";
    if (lineA.starts_with('[') && lineB.starts_with('[')) {
      if (WithoutSeconds(lineA) != WithoutSeconds(lineB)) return false;
    } else if (!(lineA.starts_with(kTime) && lineB.starts_with(kTime))) {
      return false;
    }
    a.remove_prefix(endA);
    b.remove_prefix(endB);
  }
}

#undef IS_CHAR

}  // namespace Registry

}  // namespace vlmx
