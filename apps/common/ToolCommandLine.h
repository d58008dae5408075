// The conventions every command-line program of the project follows, kept in one place:
//
//   program [OPTION]... [ARG]...        options and arguments in any order; "--" ends the options
//   --name VALUE, --name=VALUE          an option that takes a value
//   -                                   an argument (standard input or output where a file goes)
//   --help, --version                   printed on standard output, status 0 (--version: name and
//                                       version, then the copyright and the licence)
//   a bad option or argument            "program: <what>" and the usage on standard error, status 2
//   a runtime error                     "program: FILE: <the library's message>", status 1; with
//                                       the place the exception knows, "program: FILE:LINE:COLUMN:
//                                       ITEM: <message>", and a hint after a failed decryption
//                                       (ToolErrorOf)
//   a write error on standard output    "program: standard output: <OS reason>", status 1
//   a notice of the platform            "program: <text>" (platform/core/Notice.h), run goes on
//   a warning about a file              "program: FILE: warning: <text>" (ShowToolWarning), the
//                                       run goes on and the status stays
//
//   WideString registry;
//   const TToolOption options[] = {
//       {u"--registry", "DIR", "the registry folder", [&](const WideString& v) { registry = v; }}};
//   TToolProgram tool{"vlmxregupdater", "usage: vlmxregupdater [--registry DIR]\n", PrintHelp};
//   return tool.Main(args, out, err, options, [&](const TToolArguments& a) {
//     if (!a.Positional.empty()) throw TToolUsageError{"no arguments expected"};
//     WithFile(registry, [&] { ... });        // a library error names the registry folder
//     return kToolOk;
//   });
//
// Text is written as UTF-8; names (files, arguments) go out as the bytes they came in as
// (WideToNative), so a file name that is not UTF-8 is printed as the OS gave it.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Types.h"

namespace vlmx {

// Exit statuses.
enum : int {
  kToolOk = 0,
  kToolFailed = 1,  // a runtime error (the message is on standard error)
  kToolUsage = 2,   // a bad option or argument (with the usage)
};

// One option: its name with the dashes, the name of its value (none for a switch), a line of
// help, what it does with its value, and the commands (bits chosen by the program) that take it.
struct TToolOption {
  const char16_t* Name;
  const char* ValueName;
  const char* Help;
  std::function<void(const WideString& value)> Apply;
  unsigned Commands = ~0u;
};

// Thrown by the parser and by a program's run for a usage error: status 2.
struct TToolUsageError {
  std::string Message;
};

// A runtime error concerning one file ("program: FILE: MESSAGE"): status 1. File may be empty
// ("program: MESSAGE").
struct TToolError {
  WideString File;
  WideString Message;
};

// The error a program reports for e, an exception about file: File is file followed by
// ":LINE:COLUMN" when e knows its position in the file; Message is e's message unchanged, after
// "ITEM: " when e names the item it concerns, and followed by the library's SrsDecryptHint when e is a failed
// decryption (TrsDecryptError).
TToolError ToolErrorOf(const WideString& file, const Exception& e);
// The error as one text, "FILE: MESSAGE" ("MESSAGE" for an empty file): what a program with
// windows shows in its message box where the console program prints a line.
WideString ToolErrorText(const TToolError& error);

// Runs f; a library or platform exception becomes the TToolError of ToolErrorOf(file, e).
template <class F>
auto WithFile(const WideString& file, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Exception& e) {
    throw ToolErrorOf(file, e);
  }
}

// Shows the warning "FILE: warning: text" ("warning: text" for an empty file) as a notice of the
// platform, which a program running under TToolProgram::Main prints as its own line.
void ShowToolWarning(const WideString& file, const WideString& text);
// How many warnings ShowToolWarning has shown in this process (for options such as --strict).
int ToolWarningsShown();

// The warning's text for a file written in the 8-bit code page whose characters it could not
// all hold: "characters that code page 1252 lacks were written as '?', the first in ITEM", or
// "... the first in the template or the root element's name" for an empty item.
WideString ReplacedCharactersWarning(const WideString& item);

// The arguments once the options are taken out.
struct TToolArguments {
  std::vector<WideString> Positional;
  std::vector<const TToolOption*> Given;  // in the order given, each time it was given
};

// Applies the options found in args (each option's Apply, in order) and returns the rest.
// Raises TToolUsageError for an unknown option, a missing value, a value given to a switch.
TToolArguments ParseToolArguments(const std::vector<WideString>& args, std::span<const TToolOption> options);

// The text a program prints for a file given as "-".
inline constexpr char16_t kToolStandardInput[] = u"standard input";
inline constexpr char16_t kToolStandardOutput[] = u"standard output";

// The project's version, as --version prints it after the program's name.
const char* ToolVersion();

// What --version prints below "program version": the copyright line, the licence (the LICENSE
// file's) and the absence of warranty, each line ended by '\n'.
inline constexpr char kToolLicenceNotice[] =
    "Copyright (c) the Vellumix settings migration authors\n"
    "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

class TToolProgram {
 public:
  std::string Name;   // "vlmxstore"
  std::string Usage;  // the usage lines, each ended by '\n'
  std::function<void(std::ostream& out)> PrintHelp;

  // The whole run: --help / --version (before any "--"), the parse, run (its status), the
  // reporting of errors, and the check that everything reached standard output.
  int Main(const std::vector<WideString>& args, std::ostream& out, std::ostream& err,
           std::span<const TToolOption> options, const std::function<int(const TToolArguments&)>& run) const;

  // "program: FILE: message" (or "program: message" for an empty file), one line.
  void Report(std::ostream& err, const WideString& file, const WideString& message) const;
  void Report(std::ostream& err, const TToolError& error) const { Report(err, error.File, error.Message); }
  // Flushes out: kToolOk, or kToolFailed after reporting the write error.
  int FinishOutput(std::ostream& out, std::ostream& err) const;
};

}  // namespace vlmx
