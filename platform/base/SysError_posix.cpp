#include <errno.h>
#include <string.h>

#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"

namespace vlmx {

uint32_t GetLastOSError() { return static_cast<uint32_t>(errno); }

WideString SysErrorMessage(uint32_t code) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return Utf8ToWide(text);
}

WideString SharingViolationMessage() {
  return u"The process cannot access the file because it is being used by another process";
}

}  // namespace vlmx
