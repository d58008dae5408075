/*
 * Raises an EOSError that carries the code and its system message.
 */
#include "platform/core/SysError.h"

#include "platform/core/Exceptions.h"
#include "platform/locale/Format.h"

void RaiseOSError(uint32_t code) {
  throw EOSError(code, u"System Error.  Code: " + IntToStr(code) + u".\n" + SysErrorMessage(code));
}
