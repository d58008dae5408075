/*
 * Fetches Windows error codes and their texts as UTF-16, with trailing dots, spaces and line
 * breaks trimmed.
 */
#include <windows.h>

#include "platform/base/SysError.h"

namespace vlmx {

uint32_t GetLastOSError() { return GetLastError(); }

WideString SysErrorMessage(uint32_t code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own block in buffer, hence the
  // address passed and the LocalFree below. A failed lookup returns 0 and leaves the text empty.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  WideString text;
  if (length != 0 && buffer != nullptr) text.assign(reinterpret_cast<const char16_t*>(buffer), length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

WideString SharingViolationMessage() { return SysErrorMessage(ERROR_SHARING_VIOLATION); }

}  // namespace vlmx
