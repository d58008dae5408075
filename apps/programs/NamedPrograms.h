// The Linux programs as one executable. bin/ holds the file once, as vlmxstore, with
// vlmxtemplateupdate and vlmxregupdater as links to it, so ICU (its code and data) and the C++
// runtime that the programs carry linked in are on the disk once. Started, it runs the program
// named by the base name of argv[0] (what follows the last '/'), as that program's own
// executable would: the same options, output, messages and exit statuses.
//
//   int main(int argc, char** argv) { return vlmx::RunNamedProgram(argc, argv); }
//
// Started by another name (a copy or a link under a name of its own), it runs nothing: it says
// by which names it runs on standard error and ends with status 2.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "framework/forms/ProgramEntry.h"

namespace vlmx {

struct TNamedProgram {
  const char* Name;  // "vlmxstore"
  TConsoleProgram Run;
};

// The programs the executable holds, in the order their names are listed in messages.
std::span<const TNamedProgram> NamedPrograms();

// The base name of argv0: what follows its last '/' (all of it without one).
std::string_view ProgramNameOf(std::string_view argv0);

// The program of that exact name (case counts), or nullptr.
const TNamedProgram* FindNamedProgram(std::string_view name);

// The message for a start under a name that is none of the programs' (empty when argv[0] is
// missing), one line ended by '\n'.
std::string UnknownProgramNameMessage(std::string_view name);

// The whole run: the program argv[0] names, with the process's arguments and standard streams
// (RunConsoleProgram); for another name UnknownProgramNameMessage on standard error, status 2.
int RunNamedProgram(int argc, char** argv);

}  // namespace vlmx
