// The command line and the console of a command-line program.
//
//   int main(int argc, char** argv) {
//     const std::vector<WideString> args = CommandLineArguments(argc, argv);
//     TConsoleStreamBuf outBuf(TConsoleStream::csOutput), errBuf(TConsoleStream::csError);
//     std::ostream out(&outBuf), err(&errBuf);
//     out << "text in UTF-8\n";
//   }
//
// Linux: the arguments are argv taken as UTF-8; console text is written to the standard streams
// as it is (UTF-8). Windows: the arguments come from the process's UTF-16 command line (argv is
// not used); text for a console window is written as UTF-16, text for a file or a pipe as UTF-8.
// Single-threaded.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

enum class TConsoleStream { csOutput, csError };

// The program's arguments, without the program's own name.
std::vector<WideString> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 text to the standard output or error stream.
void ConsoleWrite(TConsoleStream stream, std::string_view utf8);

// A stream buffer over ConsoleWrite. Buffered; a UTF-8 sequence is never split between two writes.
// Flushed on std::flush / std::endl and when destroyed.
class TConsoleStreamBuf : public std::streambuf {
 public:
  explicit TConsoleStreamBuf(TConsoleStream stream) : FStream(stream) {}
  ~TConsoleStreamBuf() override;
  TConsoleStreamBuf(const TConsoleStreamBuf&) = delete;
  TConsoleStreamBuf& operator=(const TConsoleStreamBuf&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Flush(bool all);
  TConsoleStream FStream;
  std::string FPending;
};
