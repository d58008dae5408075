#include <windows.h>

#include <vector>

#undef GetEnvironmentVariable
#undef SetEnvironmentVariable

#include "platform/core/Environment.h"

namespace vlmx {

WideString GetEnvironmentVariable(WideStringView name) {
  if (name.empty() || name.find(u'=') != WideStringView::npos || name.find(u'\0') != WideStringView::npos)
    return WideString();
  const std::wstring key(name.begin(), name.end());
  std::vector<wchar_t> buffer(256);
  // Repeats until the value fits, as it may grow between calls. A value of 300 units first returns
  // 301, terminator included; the buffer grows to 301 and the next call returns 300, which is
  // below the size.
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return WideString();  // not set, or empty
    if (length < buffer.size()) return WideString(reinterpret_cast<const char16_t*>(buffer.data()), length);
    buffer.resize(length);  // length counts the terminator when the buffer was too small
  }
}

bool SetEnvironmentVariable(WideStringView name, WideStringView value) {
  if (name.empty() || name.find(u'=') != WideStringView::npos || name.find(u'\0') != WideStringView::npos ||
      value.find(u'\0') != WideStringView::npos)
    return false;
  const std::wstring key(name.begin(), name.end());
  const std::wstring text(value.begin(), value.end());
  // A null value makes Windows delete the variable.
  return SetEnvironmentVariableW(key.c_str(), value.empty() ? nullptr : text.c_str()) != 0;
}

}  // namespace vlmx
