/*
 * Sends both comparison functions to CompareStringW, so the slow form answers as the normal one
 * does. No ranks are offered: false and 0 leave callers to the full comparison.
 */
#include <windows.h>

#include <climits>

#include "platform/base/SysError.h"
#include "platform/locale/Compare.h"

namespace vlmx {

namespace {

int CompareWin32(WideStringView a, WideStringView b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) RaiseOSError(ERROR_INVALID_PARAMETER);
  const int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                               reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                               reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()));
  if (r == 0) RaiseLastOSError();
  // CompareStringW returns 1, 2 or 3, and 0 on failure; subtracting CSTR_EQUAL (2) gives -1, 0 or
  // 1.
  return r - CSTR_EQUAL;
}

}  // namespace

int CompareTextLocale(WideStringView a, WideStringView b) { return CompareWin32(a, b); }

int CompareTextLocaleSlow(WideStringView a, WideStringView b) { return CompareWin32(a, b); }

bool CompareTextLocaleRanks(WideStringView, std::string&) { return false; }

uint64_t CompareTextLocaleWord(WideStringView) { return 0; }

}  // namespace vlmx
