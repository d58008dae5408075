// Linux: arguments and console text are UTF-8.
#include <cstdio>

#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"

std::vector<WideString> CommandLineArguments(int argc, char** argv) {
  std::vector<WideString> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  return args;
}

void ConsoleWrite(TConsoleStream stream, std::string_view utf8) {
  std::FILE* f = stream == TConsoleStream::csError ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fflush(f);
}
