// rsUtils: the two text forms of binary data, the hex dump and base64 without padding.
// Every reader works on a counted buffer with one forward cursor and never looks past its end.
#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

AnsiString rsHexLineBreak = "\r\n";
int32_t rsHexStartColumn = 0;
bool rsHexCompact = false;

namespace {

// 1-based position of the first occurrence of c, 0 when absent.
int64_t PositionOf(const AnsiString& s, char c) {
  const size_t i = s.find(c);
  return i == AnsiString::npos ? 0 : static_cast<int64_t>(i) + 1;
}

// Collects the hex writer's output in pieces of up to 1 KiB before handing them to the sink.
class HexStage {
 public:
  explicit HexStage(TrsTextSink sink) : FSink(sink) {}

  void Pair(uint8_t b) {
    if (FUsed + 3 > sizeof FPiece) Flush();
    FPiece[FUsed++] = HexDigit(b >> 4, THexCase::Upper);
    FPiece[FUsed++] = HexDigit(b, THexCase::Upper);
  }
  void Comma() { FPiece[FUsed++] = ','; }  // only right after Pair, which left room for it
  void Text(const AnsiString& text) {
    if (FUsed + text.size() > sizeof FPiece) Flush();
    if (text.size() > sizeof FPiece) {
      FSink(text.data(), text.size());
      return;
    }
    for (char c : text) FPiece[FUsed++] = c;
  }
  void Flush() {
    if (FUsed > 0) FSink(FPiece, FUsed);
    FUsed = 0;
  }

 private:
  TrsTextSink FSink;
  char FPiece[1024];
  size_t FUsed = 0;
};
}  // namespace

// ---- Hex text -------------------------------------------------------------------------------

void rsBufferToHex(const void* buffer, size_t count, TrsTextSink sink) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  HexStage out(sink);
  if (rsHexCompact) {
    rsHexCompact = false;
    for (size_t i = 0; i < count; ++i) out.Pair(bytes[i]);
    out.Flush();
    return;
  }

  const AnsiString lineBreak = rsHexLineBreak;
  const int64_t L = static_cast<int64_t>(lineBreak.size());
  const int64_t P = PositionOf(lineBreak, '\r');
  const int64_t Q = PositionOf(lineBreak, '\n');
  int64_t column = static_cast<int64_t>(rsHexStartColumn) + 1;
  rsHexStartColumn = 0;
  if (count == 0) return;

  for (size_t i = 0; i + 1 < count; ++i) {
    out.Pair(bytes[i]);
    out.Comma();
    column += 3;
    if (column > 78 - P && count - i - 1 >= 2) {
      out.Text(lineBreak);
      column = L - Q + 1;
    }
  }
  out.Pair(bytes[count - 1]);
  out.Flush();
}

AnsiString rsBufferToHex(const void* buffer, size_t count) {
  AnsiString result;
  result.reserve(count * 3 + (count / 26 + 1) * rsHexLineBreak.size());
  rsBufferToHex(buffer, count, [&result](const char* text, size_t n) { result.append(text, n); });
  return result;
}

RawBytes rsHexToBuffer(const WideChar* text, size_t count) {
  RawBytes result;
  if (!text) return result;
  result.reserve(count / 2);
  size_t i = 0;
  while (i < count) {
    const WideChar c = text[i];
    if (c == u'\r' || c == u'\n' || c == u' ' || c == u',' || c == u'\\') {
      ++i;
      continue;
    }
    const int high = HexDigitValue(c);
    if (high < 0 || i + 1 >= count) return RawBytes();
    const int low = HexDigitValue(text[i + 1]);
    if (low < 0) return RawBytes();
    result += static_cast<char>((high << 4) | low);
    i += 2;
  }
  return result;
}

namespace {
// The classes of the characters a hex text may hold: a digit's value, a comma, a line break.
enum : uint8_t { hcComma = 16, hcLineBreak = 17, hcOther = 255 };
struct HexClassTable {
  uint8_t Class[128] = {};
  constexpr HexClassTable() {
    for (int c = 0; c < 128; ++c) Class[c] = hcOther;
    for (int c = 0; c < 128; ++c) {
      const int v = HexDigitValue(static_cast<char16_t>(c));
      if (v >= 0) Class[c] = static_cast<uint8_t>(v);
    }
    Class[static_cast<int>(',')] = hcComma;
    Class[static_cast<int>('\r')] = Class[static_cast<int>('\n')] = hcLineBreak;
  }
};
constexpr HexClassTable kHexClass;

inline uint8_t HexClassOf(WideChar ch) {
  return ch < 128 ? kHexClass.Class[ch] : static_cast<uint8_t>(hcOther);
}

// The hex-text test in one pass: the digits (h), the commas (c) and whether a run of digits has
// an odd length; with Decode the pairs into bytes as well (bytes holds at least count / 2).
// False at the first character the test does not admit.
template <bool Decode>
bool ScanHexText(const WideChar* p, const WideChar* const e, char* bytes, size_t& n, bool& odd,
                 bool& looksHex) {
  size_t h = 0, c = 0;
  n = 0;
  odd = false;
  while (p < e) {
    // The usual shape: two digits and a comma.
    while (e - p >= 3 && p[2] == u',') {
      const uint8_t hi = HexClassOf(p[0]), lo = HexClassOf(p[1]);
      if ((hi | lo) >= 16) break;
      if constexpr (Decode) bytes[n] = static_cast<char>((hi << 4) | lo);
      ++n;
      h += 2;
      ++c;
      p += 3;
    }
    if (p >= e) break;
    const uint8_t v = HexClassOf(*p);
    if (v < 16) {
      const uint8_t w = p + 1 < e ? HexClassOf(p[1]) : static_cast<uint8_t>(hcLineBreak);
      if (w < 16) {
        if constexpr (Decode) bytes[n] = static_cast<char>((v << 4) | w);
        ++n;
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
  looksHex = c == 0 ? h >= 2 : (h > c && h / c <= 4);
  return true;
}
}  // namespace

bool rsIsHexText(const WideChar* text, size_t count) {
  if (!text) return false;
  size_t n;
  bool odd, looksHex;
  return ScanHexText<false>(text, text + count, nullptr, n, odd, looksHex) && looksHex;
}

bool rsHexTextToBuffer(const WideChar* text, size_t count, RawBytes& bytes) {
  bytes.clear();
  if (!text) return false;
  bytes.resize(count / 2);
  size_t n;
  bool odd, looksHex;
  const bool admitted = ScanHexText<true>(text, text + count, bytes.data(), n, odd, looksHex);
  bytes.resize(admitted ? n : 0);
  return admitted && looksHex && !odd && n > 0;
}

// ---- Base64 ---------------------------------------------------------------------------------

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 256-entry table: the 6-bit value of an alphabet character, -1 for any other byte.
struct Base64Table {
  int8_t Value[256];
  constexpr Base64Table() : Value() {
    for (int i = 0; i < 256; ++i) Value[i] = -1;
    for (int i = 0; i < 64; ++i) Value[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr Base64Table kBase64Table;
}  // namespace

AnsiString rsBase64Encode(const void* buffer, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  AnsiString result;
  result.reserve(4 * (count / 3) + (count % 3 ? count % 3 + 1 : 0));
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    result += kBase64Alphabet[(v >> 18) & 63];
    result += kBase64Alphabet[(v >> 12) & 63];
    result += kBase64Alphabet[(v >> 6) & 63];
    result += kBase64Alphabet[v & 63];
  }
  const size_t rest = count - i;
  if (rest == 1) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    result += kBase64Alphabet[(v >> 18) & 63];
    result += kBase64Alphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    result += kBase64Alphabet[(v >> 18) & 63];
    result += kBase64Alphabet[(v >> 12) & 63];
    result += kBase64Alphabet[(v >> 6) & 63];
  }
  return result;
}

RawBytes rsBase64Decode(const char* text, size_t count) {
  RawBytes result;
  if (!text || count % 4 == 1) return result;
  result.reserve(count / 4 * 3 + 2);
  uint32_t acc = 0;
  int held = 0;
  for (size_t i = 0; i < count; ++i) {
    const int v = kBase64Table.Value[static_cast<uint8_t>(text[i])];
    if (v < 0) return RawBytes();
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++held == 4) {
      result += static_cast<char>(acc >> 16);
      result += static_cast<char>(acc >> 8);
      result += static_cast<char>(acc);
      acc = 0;
      held = 0;
    }
  }
  if (held == 2) {
    result += static_cast<char>(acc >> 4);  // high 8 of 12 bits
  } else if (held == 3) {
    result += static_cast<char>(acc >> 10);  // high 16 of 18 bits
    result += static_cast<char>(acc >> 2);
  }
  return result;
}

}  // namespace vlmx
