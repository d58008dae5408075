// Linux: arguments are bytes (NativeToWide), console text is UTF-8.
#include <errno.h>
#include <unistd.h>

#include <cstdio>

#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"

namespace vlmx {

std::vector<WideString> CommandLineArguments(int argc, char** argv) {
  std::vector<WideString> args;
  for (int i = 1; i < argc; ++i) args.push_back(NativeToWide(argv[i]));
  return args;
}

uint32_t ConsoleWrite(TConsoleStream stream, std::string_view utf8) {
  std::FILE* f = stream == TConsoleStream::csError ? stderr : stdout;
  // Cleared so that a code left by an earlier call is not reported for this write; if the failure
  // sets none, EIO stands in, since 0 would mean success.
  errno = 0;
  const bool written = std::fwrite(utf8.data(), 1, utf8.size(), f) == utf8.size();
  if (std::fflush(f) == 0 && written) return 0;
  const uint32_t error = errno != 0 ? static_cast<uint32_t>(errno) : static_cast<uint32_t>(EIO);
  // The stream's error flag is sticky; clearing it keeps this failure from marking later writes.
  std::clearerr(f);
  return error;
}

std::ptrdiff_t StandardInputRead(void* buffer, size_t size, uint32_t& error) {
  for (;;) {
    const ssize_t n = ::read(0, buffer, size);
    if (n >= 0) return n;
    // A signal interrupted the read before any byte arrived, so it is retried.
    if (errno == EINTR) continue;
    error = static_cast<uint32_t>(errno);
    return -1;
  }
}

}  // namespace vlmx
