/*
 * Starts the program, waits on its process handle up to the timeout and returns its exit code.
 */
#include <windows.h>

#include <string>

#include "ProcessTestSupport.h"

namespace vlmx {

int RunProcess(const WideString& program, int timeoutMs) {
  const std::wstring exe(program.begin(), program.end());
  // Quoted so that a path with spaces stays one argument; a writable string because CreateProcessW
  // may change it.
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -2;
  // Stays -1 after a timeout, as the 99 given to TerminateProcess isn't read back.
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace vlmx
