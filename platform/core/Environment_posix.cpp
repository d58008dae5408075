#include <cstdlib>
#include <string>

#include "platform/base/Unicode.h"
#include "platform/core/Environment.h"

namespace vlmx {

WideString GetEnvironmentVariable(WideStringView name) {
  if (name.empty() || name.find(u'=') != WideStringView::npos) return WideString();
  const std::string key = WideToNative(name);
  // c_str() would end at an embedded NUL and look up a different, shorter name.
  if (key.find('\0') != std::string::npos) return WideString();
  const char* value = std::getenv(key.c_str());
  return value != nullptr ? NativeToWide(value) : WideString();
}

bool SetEnvironmentVariable(WideStringView name, WideStringView value) {
  if (name.empty() || name.find(u'=') != WideStringView::npos) return false;
  const std::string key = WideToNative(name);
  const std::string text = WideToNative(value);
  if (key.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return false;
  return (value.empty() ? ::unsetenv(key.c_str()) : ::setenv(key.c_str(), text.c_str(), 1)) == 0;
}

}  // namespace vlmx
