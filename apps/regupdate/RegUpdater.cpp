#include "apps/regupdate/RegUpdater.h"

#include <functional>
#include <optional>
#include <ostream>

#include "apps/catalogue/StorageMedium.h"
#include "apps/common/RegistryDirectoryScope.h"
#include "apps/common/ToolCommandLine.h"
#include "apps/regupdate/RegUpdateForm.h"
#include "platform/base/Unicode.h"
#include "platform/forms/Application.h"
#include "platform/forms/ConsoleDriver.h"
#include "platform/registry/Registry.h"

namespace {

constexpr char kName[] = "vlmxregupdater";
constexpr char kUsage[] = "usage: vlmxregupdater [--registry DIR]\n";

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "Turns the encrypted Vellumix 3 settings under HKEY_CURRENT_USER\\vellumix3 into plain\n"
         "registry values (the key vellumix3 below it), unattended.\n"
         "\n"
         "  --registry DIR  the registry directory (user.reg, system.reg; default $VLMX_REGISTRY,\n"
         "                  else $XDG_DATA_HOME/vellumix/registry)\n"
         "  --help          this help\n"
         "  --version       the version\n";
}

// Routes the storages' errors while the form goes (the final save) to report for the scope.
class TDestroyErrorScope {
 public:
  explicit TDestroyErrorScope(std::function<void(const Exception&)> report) {
    Report() = std::move(report);
    rsSetDestroyErrorHandler([](const std::exception& e) {
      if (const auto* library = dynamic_cast<const Exception*>(&e))
        Report()(*library);
      else
        Report()(Exception(std::string_view(e.what())));
    });
  }
  ~TDestroyErrorScope() {
    rsSetDestroyErrorHandler(nullptr);
    Report() = nullptr;
  }

 private:
  static std::function<void(const Exception&)>& Report() {
    static std::function<void(const Exception&)> report;
    return report;
  }
};

// One run: the form made and run, then freed (which saves); the number of errors reported.
int Convert(const std::function<void(const Exception&)>& report) {
  int errors = 0;
  auto counted = [&](const Exception& e) {
    ++errors;
    report(e);
  };
  TDestroyErrorScope destroyErrors(counted);
  std::optional<TApplication> application(std::in_place, nullptr);
  application->Initialize();
  application->SetMainFormOnTaskBar(true);
  application->SetTitle(u"Vellumix Template Converter");
  application->SetOnException([&](TObject*, const Exception& e) { counted(e); });
  TForm2* form = nullptr;
  try {
    application->CreateForm(form);
  } catch (const Exception& e) {
    counted(e);
    return errors;
  }
  application->Run();
  application.reset();
  return errors;
}

}  // namespace

int RunRegUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                         std::ostream& err) {
  TRegistryOption registry;
  const TToolOption options[] = {registry.Option()};
  const TToolProgram tool{kName, kUsage, PrintHelp};
  return tool.Main(args, out, err, options, [&](const TToolArguments& arguments) {
    registry.Check();
    if (!arguments.Positional.empty())
      throw TToolUsageError{"unexpected argument '" + WideToNative(arguments.Positional.front()) + "'"};
    TRegistryDirectoryScope registryScope(registry.Directory);
    TConsoleUIDriver console(in, out, err);
    TUIDriverScope driverScope(console);
    const WideString hive = RegistryMediumName(rkCurrentUser, u"vellumix3");
    const int errors = Convert([&](const Exception& e) { tool.Report(err, ToolErrorOf(hive, e)); });
    return errors != 0 ? kToolFailed : kToolOk;
  });
}

int RunRegUpdaterWindowed() {
  const int errors = Convert([](const Exception& e) {
    if (Application != nullptr)
      Application->ShowException(e);
    else
      ShowExceptionMessage(e, u"Vellumix Template Converter");
  });
  return errors != 0 ? 1 : 0;
}
