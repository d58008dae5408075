/*
 * Runs the body on a Windows thread with a small stack, waits for it and raises its exception
 * again in the caller.
 */
#include <windows.h>

#include <exception>
#include <stdexcept>

#include "support/SmallStack.h"

namespace vlmx {

namespace {
struct TWork {
  const std::function<void()>* Body;
  std::exception_ptr Error;
};

DWORD WINAPI Run(LPVOID arg) {
  auto* work = static_cast<TWork*>(arg);
  try {
    (*work->Body)();
  } catch (...) {
    work->Error = std::current_exception();
  }
  return 0;
}
}  // namespace

void RunOnSmallStack(const std::function<void()>& body) {
  TWork work{&body, nullptr};
  // Without the flag the size would be only the initial commit, and the reserve would come from
  // the executable's header.
  HANDLE thread =
      CreateThread(nullptr, kSmallStackBytes, Run, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) throw std::runtime_error("RunOnSmallStack: no thread could be started");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (work.Error) std::rethrow_exception(work.Error);
}

}  // namespace vlmx
