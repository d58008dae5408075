#include "apps/programs/NamedPrograms.h"

#include <string>

#include "apps/common/ToolCommandLine.h"
#include "apps/regupdate/RegUpdater.h"
#include "apps/templateup/TemplateUpdater.h"
#include "apps/vlmxstore/VlmxStore.h"
#include "platform/core/CommandLine.h"

namespace vlmx {

namespace {

constexpr TNamedProgram kPrograms[] = {
    {"vlmxstore", RunVlmxStore},
    {"vlmxtemplateupdate", RunTemplateUpdaterConsole},
    {"vlmxregupdater", RunRegUpdaterConsole},
};

}  // namespace

std::span<const TNamedProgram> NamedPrograms() { return kPrograms; }

std::string_view ProgramNameOf(std::string_view argv0) {
  const size_t slash = argv0.rfind('/');
  return slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
}

const TNamedProgram* FindNamedProgram(std::string_view name) {
  for (const TNamedProgram& program : kPrograms)
    if (name == program.Name) return &program;
  return nullptr;
}

std::string UnknownProgramNameMessage(std::string_view name) {
  std::string names;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    if (i > 0) names += i + 1 == std::size(kPrograms) ? " or " : ", ";
    names += kPrograms[i].Name;
  }
  std::string message = std::string(kPrograms[0].Name) + ": ";
  if (name.empty())
    message += "started without a name";
  else
    message.append("started as '").append(name).append("'");
  return message + ": this executable runs as " + names + ", by that name or a link of that name to it\n";
}

int RunNamedProgram(int argc, char** argv) {
  const std::string_view name = argc > 0 && argv[0] != nullptr ? ProgramNameOf(argv[0]) : std::string_view();
  if (const TNamedProgram* program = FindNamedProgram(name))
    return RunConsoleProgram(argc, argv, program->Run);
  const std::string message = UnknownProgramNameMessage(name);
  ConsoleWrite(TConsoleStream::csError, message);
  return kToolUsage;
}

}  // namespace vlmx
