/*
 * Forwards every conversion to the fixed Windows-1252 routines, whatever the user's locale, and
 * reports the matching number, 1252.
 */
#include "platform/base/Unicode.h"
#include "platform/locale/CodePage.h"

namespace vlmx {

AnsiString WideToAnsi(WideStringView text) { return WideToWin1252(text); }

AnsiString WideToAnsi(WideStringView text, bool& replaced) { return WideToWin1252(text, replaced); }

WideString AnsiToWide(std::string_view bytes) { return Win1252ToWide(bytes); }

uint32_t AnsiCodePage() { return 1252; }

}  // namespace vlmx
