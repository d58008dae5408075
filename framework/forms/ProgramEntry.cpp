#include "framework/forms/ProgramEntry.h"

#include "framework/forms/NativeUI.h"
#include "framework/forms/UIDriver.h"
#include "platform/core/CommandLine.h"

namespace vlmx {

int RunConsoleProgram(int argc, char** argv, TConsoleProgram program) {
  TStandardInputBuf inBuf;
  TConsoleStreamBuf outBuf(TConsoleStream::csOutput), errBuf(TConsoleStream::csError);
  std::istream in(&inBuf);
  std::ostream out(&outBuf), err(&errBuf);
  return program(CommandLineArguments(argc, argv), in, out, err);
}

int RunWindowedProgram(TWindowedProgram program) {
  TUIDriverScope scope(NativeUIDriver());
  return program();
}

}  // namespace vlmx
