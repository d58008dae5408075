#include "apps/regupdate/RegUpdater.h"

#include <functional>
#include <optional>
#include <ostream>

#include "apps/catalogue/RegistryBackup.h"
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
constexpr char kUsage[] = "usage: vlmxregupdater [--registry DIR] [--backup FILE] [--verbose]\n";

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "Turns the encrypted Vellumix 3 settings under HKEY_CURRENT_USER\\vellumix3 into plain\n"
         "registry values (the key vellumix3 below it), unattended.\n"
         "\n"
         "  --registry DIR  the registry directory (user.reg, system.reg), which must exist;\n"
         "                  default $VLMX_REGISTRY, else $WINEPREFIX, else\n"
         "                  $XDG_DATA_HOME/vellumix/registry (made when needed). A Wine prefix\n"
         "                  whose wineserver runs is refused: stop the server first with\n"
         "                  WINEPREFIX=DIR wineserver -k\n"
         "  --backup FILE   before changing anything, write a registry editor file that puts\n"
         "                  HKEY_CURRENT_USER\\vellumix3 back as it was (vlmxstore reg-import FILE);\n"
         "                  nothing is changed when it can't be written\n"
         "  --verbose       end with a line saying how many settings were written, and where\n"
         "  --help          this help\n"
         "  --version       the version\n"
         "\n"
         "Example: vlmxregupdater --backup before.reg --verbose\n";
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

struct TConversion {
  int Errors = 0;
  bool Saved = false;  // the form ran and its storages saved without an error
};

// One run: the form made and run, then freed (which saves).
TConversion Convert(const std::function<void(const Exception&)>& report) {
  TConversion result;
  int& errors = result.Errors;
  auto counted = [&](const Exception& e) {
    ++errors;
    report(e);
  };
  int saveErrors = 0;
  TDestroyErrorScope destroyErrors([&](const Exception& e) {
    ++saveErrors;
    counted(e);
  });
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
    return result;
  }
  application->Run();
  application.reset();
  result.Saved = saveErrors == 0;
  return result;
}

constexpr char16_t kSettingsKey[] = u"vellumix3\\vellumix3";

// The number of values in HKEY_CURRENT_USER\vellumix3\vellumix3 (0 when it can't be read).
uint32_t SettingsValueCount() {
  using namespace Registry;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    values = 0;
  RegCloseKey(key);
  return values;
}

}  // namespace

int RunRegUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                         std::ostream& err) {
  TRegistryOption registry;
  WideString backup;
  bool backupGiven = false, verbose = false;
  const TToolOption options[] = {registry.Option(),
                                 {u"--backup", "FILE", "write a registry editor file that undoes the run",
                                  [&](const WideString& v) {
                                    backup = v;
                                    backupGiven = true;
                                  }},
                                 {u"--verbose", nullptr, "say how many settings were written",
                                  [&](const WideString&) { verbose = true; }}};
  const TToolProgram tool{kName, kUsage, PrintHelp};
  return tool.Main(args, out, err, options, [&](const TToolArguments& arguments) {
    registry.Check();
    if (!arguments.Positional.empty())
      throw TToolUsageError{"unexpected argument '" + WideToNative(arguments.Positional.front()) + "'"};
    if (backupGiven && (backup.empty() || backup == u"-"))
      throw TToolUsageError{"option '--backup' needs a file"};
    TRegistryDirectoryScope registryScope(registry.Directory);
    TConsoleUIDriver console(in, out, err);
    TUIDriverScope driverScope(console);
    const WideString hive = RegistryMediumName(rkCurrentUser, u"vellumix3");
    if (backupGiven)
      WithFile(backup, [&] { WriteRegistryBackup(backup, {u"HKEY_CURRENT_USER\\vellumix3"}); });
    const TConversion run = Convert([&](const Exception& e) { tool.Report(err, hive, e.Message()); });
    if (verbose) {
      const WideString where = u"HKEY_CURRENT_USER\\" + WideString(kSettingsKey);
      const WideString file = RegistryMediumName(rkCurrentUser, kSettingsKey);
      const WideString in = file == where ? WideString() : u" in " + file;
      if (run.Saved)
        out << SettingsValueCount() << " settings written to " << WideToNative(where + in) << '\n';
      else
        out << "no settings written to " << WideToNative(where + in) << '\n';
    }
    return run.Errors != 0 ? kToolFailed : kToolOk;
  });
}

int RunRegUpdaterWindowed() {
  const TConversion run = Convert([](const Exception& e) {
    if (Application != nullptr)
      Application->ShowException(e);
    else
      ShowExceptionMessage(e, u"Vellumix Template Converter");
  });
  return run.Errors != 0 ? 1 : 0;
}
