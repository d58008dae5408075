// The command line and the console of a command-line program.
//
//   int main(int argc, char** argv) {
//     const std::vector<WideString> args = CommandLineArguments(argc, argv);
//     TConsoleStreamBuf outBuf(TConsoleStream::csOutput), errBuf(TConsoleStream::csError);
//     std::ostream out(&outBuf), err(&errBuf);
//     out << "text in UTF-8\n";
//   }
//
// Linux: the arguments are argv's bytes mapped by NativeToWide (a file name that is not UTF-8
// comes through unchanged; write names back with WideToNative); console text is written to the
// standard streams as it is. Windows: the arguments come from the process's UTF-16 command line
// (argv is not used); text for a console window is written as UTF-16, text for a file or a pipe
// as UTF-8. Standard input is read as bytes, unchanged. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

enum class TConsoleStream { csOutput, csError };

// The program's arguments, without the program's own name.
std::vector<WideString> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 text to the standard output or error stream: 0, or the OS's error code when the
// stream does not take it all (a full disk, a closed pipe).
uint32_t ConsoleWrite(TConsoleStream stream, std::string_view utf8);

// Reads at most size bytes of standard input: the number read, 0 at its end; -1 on an error,
// with the OS's code in error.
std::ptrdiff_t StandardInputRead(void* buffer, size_t size, uint32_t& error);

// A stream buffer over ConsoleWrite. Buffered; a UTF-8 sequence is never split between two writes.
// Flushed on std::flush / std::endl and when destroyed. After a failed write the stream that
// uses it goes bad (badbit) and Error() gives the OS's code of the first failure.
class TConsoleStreamBuf : public std::streambuf {
 public:
  explicit TConsoleStreamBuf(TConsoleStream stream) : FStream(stream) {}
  ~TConsoleStreamBuf() override;
  TConsoleStreamBuf(const TConsoleStreamBuf&) = delete;
  TConsoleStreamBuf& operator=(const TConsoleStreamBuf&) = delete;
  uint32_t Error() const { return FError; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Flush(bool all);
  TConsoleStream FStream;
  std::string FPending;
  uint32_t FError = 0;
};

// A stream buffer over standard input, unbuffered by the C library and untranslated (no line-end
// conversion on Windows). Error() gives the OS's code of a failed read.
class TStandardInputBuf : public std::streambuf {
 public:
  TStandardInputBuf() = default;
  TStandardInputBuf(const TStandardInputBuf&) = delete;
  TStandardInputBuf& operator=(const TStandardInputBuf&) = delete;
  uint32_t Error() const { return FError; }

 protected:
  int_type underflow() override;

 private:
  char FBuffer[8192];
  uint32_t FError = 0;
};

}  // namespace vlmx
