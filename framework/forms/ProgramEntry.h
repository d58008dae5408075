// The entry point of a program with forms: the program's main.cpp holds one line,
//
//   VLMX_PROGRAM_ENTRY(vlmx::RunUpdaterConsole, vlmx::RunUpdaterWindowed)
//
// naming two functions of the program:
//
//    int RunUpdaterConsole(const std::vector<WideString>& args, std::istream& in,
//                          std::ostream& out, std::ostream& err);
//    int RunUpdaterWindowed();
//
// Linux: a console program (main). The arguments and the standard streams (platform/core/
// CommandLine.h: UTF-8 text, names as the bytes they came as) go to the console function, which
// installs whatever user-interface driver it needs; its result is the exit status.
// Windows: a GUI program (wWinMain; link with -municode). It takes no arguments: the platform's
// real user interface (framework/forms/NativeUI.h: windows, the open dialog, message boxes) is
// installed as the user-interface driver and the windowed function runs; its result is the exit
// status.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

using TConsoleProgram = int (*)(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                                std::ostream& err);
using TWindowedProgram = int (*)();

// What the entry points below call.
int RunConsoleProgram(int argc, char** argv, TConsoleProgram program);
int RunWindowedProgram(TWindowedProgram program);

}  // namespace vlmx

// The macro expands at global scope, in the program's main.cpp.
#ifdef _WIN32
#define VLMX_PROGRAM_ENTRY(console, windowed)                                                  \
  extern "C" int __stdcall wWinMain(struct HINSTANCE__*, struct HINSTANCE__*, wchar_t*, int) { \
    return ::vlmx::RunWindowedProgram(windowed);                                               \
  }
#else
#define VLMX_PROGRAM_ENTRY(console, windowed) \
  int main(int argc, char** argv) { return ::vlmx::RunConsoleProgram(argc, argv, console); }
#endif
