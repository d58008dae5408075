// vlmxstore's entry point: the command line and the console come from the platform layer.
#include <ostream>

#include "apps/vlmxstore/VlmxStore.h"
#include "platform/core/CommandLine.h"

int main(int argc, char** argv) {
  TConsoleStreamBuf outBuf(TConsoleStream::csOutput), errBuf(TConsoleStream::csError);
  std::ostream out(&outBuf), err(&errBuf);
  const int status = RunVlmxStore(CommandLineArguments(argc, argv), out, err);
  out.flush();
  err.flush();
  return status;
}
