/*
 * Cuts the program's path at its last delimiter, keeping a root: "/app" gives "/".
 */
#include "platform/fs/Files.h"

namespace vlmx {

WideString ExecutableDir() {
  const WideString path = ExecutablePath();
  const size_t slash = path.find_last_of(u"/\\");
  if (slash == WideString::npos) return WideString();
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace vlmx
