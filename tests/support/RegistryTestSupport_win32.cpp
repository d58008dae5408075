// Our registry declarations come before windows.h, whose macros would rewrite them.
#include "platform/base/Unicode.h"
#include "support/RegistryTestSupport.h"

// The API, after our declarations.
#include <windows.h>

namespace vlmx {

std::unique_ptr<Registry::TRegistryDriver> NewPlatformTestRegistry(const std::filesystem::path&) {
  return nullptr;
}

std::string SystemErrorText(Registry::LSTATUS code) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buffer, 512, nullptr);
  while (n > 0 && buffer[n - 1] <= L' ') --n;
  return WideToUtf8(WideStringView(reinterpret_cast<const char16_t*>(buffer), n));
}

}  // namespace vlmx
