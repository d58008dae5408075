/*
 * Converts between UTF-16 and the ANSI code page in two passes: the first call measures, the
 * second fills a string of exactly that length. Empty input returns early, because the API treats
 * a zero length as an error. Other failures are raised as OS errors.
 */
#include <windows.h>

#include <climits>

#include "platform/base/SysError.h"
#include "platform/locale/CodePage.h"

namespace vlmx {

AnsiString WideToAnsi(WideStringView text, bool& replaced) {
  replaced = false;
  if (text.empty()) return AnsiString();
  // Leaves room for four bytes per UTF-16 unit, so the byte count still fits in an int.
  if (text.size() > INT_MAX / 4) RaiseOSError(ERROR_INVALID_PARAMETER);
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int srcLength = static_cast<int>(text.size());
  // No best-fit substitutes: a character without its own byte becomes '?' as on Linux.
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(CP_ACP, flags, src, srcLength, nullptr, 0, "?", nullptr);
  if (length <= 0) RaiseLastOSError();
  AnsiString out(static_cast<size_t>(length), '\0');
  BOOL usedDefault = FALSE;
  // A length that differs from the measured one counts as failure, so no partly filled string is
  // returned.
  if (WideCharToMultiByte(CP_ACP, flags, src, srcLength, out.data(), length, "?", &usedDefault) != length)
    RaiseLastOSError();
  replaced = usedDefault != FALSE;
  return out;
}

AnsiString WideToAnsi(WideStringView text) {
  bool replaced;
  return WideToAnsi(text, replaced);
}

WideString AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return WideString();
  if (bytes.size() > INT_MAX) RaiseOSError(ERROR_INVALID_PARAMETER);
  const int srcLength = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), srcLength, nullptr, 0);
  if (length <= 0) RaiseLastOSError();
  WideString out(static_cast<size_t>(length), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), srcLength, reinterpret_cast<wchar_t*>(out.data()),
                          length) != length)
    RaiseLastOSError();
  return out;
}

uint32_t AnsiCodePage() { return GetACP(); }

}  // namespace vlmx
