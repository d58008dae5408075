/*
 * Asks Windows for the process's handle count; -1 on failure.
 */
#include <windows.h>

#include "support/OpenFiles.h"

int OpenFileCount() {
  DWORD count = 0;
  return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}
