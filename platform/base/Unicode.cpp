/*
 * Converts between UTF-16 and UTF-8 or Windows-1252 bytes. Encoding to UTF-8 runs through one
 * template that takes the output type and a rule for lone surrogates: the text functions always
 * answer -1 and get U+FFFD, the native ones get the stray byte back. Decoding has two loops: the
 * text one turns a malformed sequence into U+FFFD and so loses its bytes, the native one keeps
 * each such byte as a low surrogate. Malformed input raises no error; a substitute goes to the
 * output.
 */
#include "platform/base/Unicode.h"

#include <type_traits>

namespace vlmx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F. The five undefined positions map to the C1 control of the same
// value so that every byte round-trips.
// clang-format off
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

template <class Out>
void AppendUtf8(Out& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top four bits are 2, the middle six 02, the low six 2C.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(WideString& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves F600, giving
    // D83D DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

constexpr char16_t kEscapeBase = 0xDC00;  // a stray byte b (0x80..0xFF) is U+DC00 + b

// One code point from valid UTF-8 at p[i]: its length in bytes, or 0 when the bytes there are no
// valid shortest-form sequence of a scalar value.
size_t DecodeUtf8(const unsigned char* p, size_t n, size_t i, char32_t& cp) {
  const unsigned char b = p[i];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t extra;
  // The smallest code point that needs this many bytes; a lower result is an overlong form, such
  // as C0 80 for zero.
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (size_t j = 1; j <= extra; ++j) {
    // The bounds test comes first, so a sequence cut off by the end of the input is refused
    // without reading past it.
    if (i + j >= n || (p[i + j] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i + j] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

// UTF-16 to UTF-8 into out (a std::string or a TFixedOut); a lone surrogate goes through
// escapedByte (the byte, or -1 for U+FFFD).
template <class Out, class LoneSurrogate>
void EncodeUtf8(WideStringView text, Out& out, LoneSurrogate escapedByte) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    // Only std::string offers resize and data; TFixedOut has to count byte by byte through its
    // operator.
    if constexpr (std::is_same_v<Out, std::string>) {
      if (u < 0x80) {
        // A run of ASCII in one step: most text is all of it.
        size_t end = i + 1;
        while (end < text.size() && text[end] < 0x80) ++end;
        const size_t at = out.size();
        out.resize(at + (end - i));
        char* const to = out.data() + at;
        for (size_t k = i; k < end; ++k) to[k - i] = static_cast<char>(text[k]);
        // The loop's own increment then moves to the first unit after the run.
        i = end - 1;
        continue;
      }
    }
    // A high surrogate counts as half of a pair only when a low one follows; at the end of the
    // text it falls through to the lone case.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      const int byte = escapedByte(static_cast<char16_t>(u));
      if (byte >= 0) {
        // The raw byte goes out as it is; passing it through AppendUtf8 would turn E9 into the two
        // bytes C3 A9.
        out += static_cast<char>(byte);
        continue;
      }
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
}

template <class LoneSurrogate>
std::string EncodeUtf8(WideStringView text, LoneSurrogate escapedByte) {
  std::string out;
  out.reserve(text.size());
  EncodeUtf8(text, out, escapedByte);
  return out;
}

// Bytes into a buffer of fixed room; what does not fit is counted, not written.
struct TFixedOut {
  char* Data;
  size_t Room, Size = 0;
  TFixedOut& operator+=(char c) {
    // Size keeps growing past Room, which is how the caller learns that the output was too long.
    if (Size < Room) Data[Size] = c;
    ++Size;
    return *this;
  }
};

int NativeEscape(char16_t u) {
  // U+DCE9 gives E9. U+DC00..U+DC7F give -1, since NativeToWide never escapes an ASCII byte.
  return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF ? u - kEscapeBase : -1;
}

}  // namespace

std::string WideToUtf8(WideStringView text) {
  return EncodeUtf8(text, [](char16_t) { return -1; });
}

void AppendWideToUtf8(std::string& out, WideStringView text) {
  EncodeUtf8(text, out, [](char16_t) { return -1; });
}

std::string WideToNative(WideStringView text) { return EncodeUtf8(text, NativeEscape); }

bool WideToNative(WideStringView text, char* out, size_t room) noexcept {
  if (room == 0) return false;
  // One byte is held back for the terminating zero: with room 4, three bytes fit and a fourth
  // makes Size reach room, which returns false and leaves out unterminated.
  TFixedOut fixed{out, room - 1};
  EncodeUtf8(text, fixed, NativeEscape);
  if (fixed.Size >= room) return false;
  out[fixed.Size] = '\0';
  return true;
}

WideString Utf8ToWide(std::string_view text) {
  WideString out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= n || (p[i + j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    // The first test catches a sequence that broke off early; the others refuse overlong forms,
    // values above U+10FFFF and encoded surrogates.
    if (j <= static_cast<size_t>(extra) || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += static_cast<char16_t>(kReplacement);
      // For E2 82 41, j stops at 2: the first two bytes give one U+FFFD and 41 is then decoded as
      // "A".
      i += j;  // skip the lead byte and the continuation bytes that were consumed
      continue;
    }
    AppendUtf16(out, cp);
    i += j;
  }
  return out;
}

WideString NativeToWide(std::string_view bytes) {
  WideString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(p, n, i, cp);
    if (length > 0) {
      AppendUtf16(out, cp);
      i += length;
    } else {
      // Only one byte is escaped before decoding resumes at the next, so E2 82 at the end gives
      // U+DCE2 U+DC82. The byte is at least 0x80 here, because ASCII always decodes.
      out += static_cast<char16_t>(kEscapeBase + p[i]);
      ++i;
    }
  }
  return out;
}

std::string WideToWin1252(WideStringView text, bool& replaced) {
  replaced = false;
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kWin1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    replaced |= mapped == '?';
    out += mapped;
  }
  return out;
}

std::string WideToWin1252(WideStringView text) {
  bool replaced;
  return WideToWin1252(text, replaced);
}

WideString Win1252ToWide(std::string_view bytes) {
  WideString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += (b >= 0x80 && b < 0xA0) ? kWin1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

WideString AsciiToWide(std::string_view ascii) {
  WideString out;
  out.reserve(ascii.size());
  // Going through unsigned char prevents sign extension where char is signed: E9 would otherwise
  // become U+FFE9.
  for (char ch : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
  return out;
}

}  // namespace vlmx
