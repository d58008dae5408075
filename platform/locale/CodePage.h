// The system's 8-bit code page: Windows-1252 on Linux, CP_ACP on Windows. A character without a
// representation becomes the code page's default character ('?'); no "best fit" substitutes
// (such as 'a' for U+0101) are made on either target, so both targets write the same bytes.
//
//   WideToAnsi(u"caf\u00e9 \u0416")   "caf\xE9 ?"
//   AnsiToWide("\x80")                u"\u20AC"
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/Types.h"

namespace vlmx {

AnsiString WideToAnsi(WideStringView text);
// The same; replaced tells whether a character had to become the default character.
AnsiString WideToAnsi(WideStringView text, bool& replaced);
WideString AnsiToWide(std::string_view bytes);

// The code page's number: 1252 on Linux, GetACP() on Windows.
uint32_t AnsiCodePage();

}  // namespace vlmx
