// The operating system's error codes and texts, in one place per platform.
//
// Example:
//   try {
//     RaiseOSError(2);  // ENOENT on Linux, ERROR_FILE_NOT_FOUND on Windows
//   } catch (const EOSError& e) {
//     // e.ErrorCode 2; e.Message(): "System Error.  Code: 2.\n" and the OS's text for it
//     if (e.ErrorCode != 2 || e.Message() != u"System Error.  Code: 2.\n" + SysErrorMessage(2)) throw;
//   }
//
// Codes are errno values on Linux and GetLastError() codes on Windows. Texts are the OS's own,
// without trailing dots and line breaks ("No such file or directory", "The system cannot find
// the file specified").
#pragma once

#include <cstdint>

#include "platform/base/Types.h"

namespace vlmx {

uint32_t GetLastOSError();
WideString SysErrorMessage(uint32_t code);
// EOSError "System Error.  Code: %d.\n%s" for the code.
[[noreturn]] void RaiseOSError(uint32_t code);
[[noreturn]] inline void RaiseLastOSError() { RaiseOSError(GetLastOSError()); }

// The text for a file that another open has locked against this access: the OS's text for a
// sharing violation on Windows, Windows's wording on Linux (where TFileStream's share-mode
// locks give it).
WideString SharingViolationMessage();

}  // namespace vlmx
