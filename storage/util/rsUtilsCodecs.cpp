// rsUtils: the two text forms of binary data, the hex dump and base64 without padding.
// Every reader works on a counted buffer with one forward cursor and never looks past its end.
#include "storage/util/rsUtils.h"

#include "platform/base/Unicode.h"

AnsiString rsHexLineBreak = "\r\n";
int32_t rsHexStartColumn = 0;
bool rsHexCompact = false;

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

// 1-based position of the first occurrence of c, 0 when absent.
int64_t PositionOf(const AnsiString& s, char c) {
  const size_t i = s.find(c);
  return i == AnsiString::npos ? 0 : static_cast<int64_t>(i) + 1;
}
}  // namespace

// ---- Hex text -------------------------------------------------------------------------------

AnsiString rsBufferToHex(const void* buffer, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  AnsiString result;
  if (rsHexCompact) {
    rsHexCompact = false;
    result.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
      result[2 * i] = kHexDigits[bytes[i] >> 4];
      result[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return result;
  }

  const AnsiString lineBreak = rsHexLineBreak;
  const int64_t L = static_cast<int64_t>(lineBreak.size());
  const int64_t P = PositionOf(lineBreak, '\r');
  const int64_t Q = PositionOf(lineBreak, '\n');
  int64_t column = static_cast<int64_t>(rsHexStartColumn) + 1;
  rsHexStartColumn = 0;
  if (count == 0) return result;

  result.reserve(count * 3 + (count / 26 + 1) * lineBreak.size());
  for (size_t i = 0; i + 1 < count; ++i) {
    result += kHexDigits[bytes[i] >> 4];
    result += kHexDigits[bytes[i] & 0x0F];
    result += ',';
    column += 3;
    if (column > 78 - P && count - i - 1 >= 2) {
      result += lineBreak;
      column = L - Q + 1;
    }
  }
  result += kHexDigits[bytes[count - 1] >> 4];
  result += kHexDigits[bytes[count - 1] & 0x0F];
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

bool rsIsHexText(const WideChar* text, size_t count) {
  if (!text) return false;
  size_t h = 0, c = 0;
  for (size_t i = 0; i < count; ++i) {
    const WideChar ch = text[i];
    if (HexDigitValue(ch) >= 0) {
      ++h;
    } else if (ch == u',') {
      ++c;
    } else if (ch != u'\r' && ch != u'\n') {
      return false;
    }
  }
  if (c == 0) return h >= 2;
  return h > c && h / c <= 4;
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
