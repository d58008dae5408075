// Conversions between UTF-16 and the byte encodings used at the edges of the system.
//
//   WideToUtf8 / Utf8ToWide        text: documents, messages, console text. Unpaired
//                                  surrogates and invalid UTF-8 become U+FFFD; nothing is
//                                  dropped silently.
//   NativeToWide / WideToNative    what Linux hands over as bytes: file names, arguments, the
//                                  environment. UTF-8 where the bytes are UTF-8; every byte
//                                  0x80..0xFF that is not part of a valid sequence becomes the
//                                  lone surrogate U+DC80..U+DCFF and turns back into that byte,
//                                  so any byte string comes back exactly:
//                                    WideToNative(NativeToWide(b)) == b   for every b.
//                                  Valid UTF-8 never decodes to a lone surrogate. A lone
//                                  surrogate outside U+DC80..U+DCFF (which no byte string gives)
//                                  is written as U+FFFD.
//   WideToWin1252 / Win1252ToWide  the fixed 8-bit code page used on Linux. A character that
//                                  has no Windows-1252 byte becomes '?'. The five bytes that
//                                  Windows-1252 leaves undefined (81 8D 8F 90 9D) map to the
//                                  control characters of the same value, both ways.
//   The system's own 8-bit code page (which is Windows-1252 on Linux and CP_ACP on Windows) is
//   in platform/locale/CodePage.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Types.h"

namespace vlmx {

std::string WideToUtf8(WideStringView text);
// WideToUtf8(text) appended to out (for output gathered in one buffer).
void AppendWideToUtf8(std::string& out, WideStringView text);
WideString Utf8ToWide(std::string_view text);

WideString NativeToWide(std::string_view bytes);
std::string WideToNative(WideStringView text);
// The same into out, zero-terminated, needing no memory (for what must not fail for lack of it);
// false when the bytes and the zero don't fit in room.
bool WideToNative(WideStringView text, char* out, size_t room) noexcept;

std::string WideToWin1252(WideStringView text);
// The same; replaced tells whether a character had to become '?'.
std::string WideToWin1252(WideStringView text, bool& replaced);
WideString Win1252ToWide(std::string_view bytes);

// ASCII-only helpers for literals and tests: every char is taken as one code unit.
WideString AsciiToWide(std::string_view ascii);

// Value of the ASCII hex digit c (either case), or -1 for any other character.
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace vlmx
