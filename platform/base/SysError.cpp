/*
 * Throws an EOSError that carries the numeric code and a message joining it with the system's
 * text.
 */
#include "platform/base/SysError.h"

#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

namespace vlmx {

void RaiseOSError(uint32_t code) {
  throw EOSError(
      code, u"System Error.  Code: " + AsciiToWide(std::to_string(code)) + u".\n" + SysErrorMessage(code));
}

}  // namespace vlmx
