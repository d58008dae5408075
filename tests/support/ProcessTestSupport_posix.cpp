/*
 * Spawns the program with the test's own environment and looks every 10 ms whether it has ended.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include "ProcessTestSupport.h"
#include "platform/base/Unicode.h"

namespace vlmx {

extern char** environ;

int RunProcess(const WideString& program, int timeoutMs) {
  const std::string path = WideToNative(program);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -2;
  for (int waited = 0;; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A program that a signal ended has no exit status and gives -1, as a timeout does.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (waited >= timeoutMs) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    const timespec tenMs{0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
  }
}

}  // namespace vlmx
