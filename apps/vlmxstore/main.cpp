// vlmxstore's entry point on Windows: the command line and the console come from the platform layer
// (on Linux the programs' one executable, apps/programs, runs RunVlmxStore).
#include <istream>
#include <ostream>

#include "apps/vlmxstore/VlmxStore.h"
#include "platform/core/CommandLine.h"

using namespace vlmx;

int main(int argc, char** argv) {
  TStandardInputBuf inBuf;
  TConsoleStreamBuf outBuf(TConsoleStream::csOutput), errBuf(TConsoleStream::csError);
  std::istream in(&inBuf);
  std::ostream out(&outBuf), err(&errBuf);
  return RunVlmxStore(CommandLineArguments(argc, argv), in, out, err);
}
