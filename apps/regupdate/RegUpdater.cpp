#include "apps/regupdate/RegUpdater.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include "apps/catalogue/RegistryBackup.h"
#include "apps/catalogue/StorageMedium.h"
#include "apps/catalogue/TreeDump.h"
#include "apps/common/RegistryDirectoryScope.h"
#include "apps/common/ToolCommandLine.h"
#include "apps/regupdate/RegUpdateForm.h"
#include "framework/forms/Application.h"
#include "framework/forms/ConsoleDriver.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"
#include "platform/registry/HiveTree.h"
#include "platform/registry/RegEditFile.h"
#include "platform/registry/Registry.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"

namespace vlmx {

namespace {

constexpr char kName[] = "vlmxregupdater";
constexpr char kUsage[] =
    "usage: vlmxregupdater [--registry DIR] [--backup FILE | --dry-run] [--verbose] [--strict]\n";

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
         "  --dry-run       do the whole run but write nothing: print the settings it would write\n"
         "                  below HKEY_CURRENT_USER\\vellumix3\\vellumix3 (as vlmxstore reg-dump\n"
         "                  prints them), then each key and value it would delete\n"
         "  --verbose       end with a line saying how many settings were written, and where\n"
         "  --strict        a warning (no settings found below HKEY_CURRENT_USER\\vellumix3, so\n"
         "                  that only the initial values are written) makes the status 1\n"
         "  --help          this help\n"
         "  --version       the version\n"
         "\n"
         "Examples:\n"
         "  vlmxregupdater --dry-run\n"
         "  vlmxregupdater --backup before.reg --verbose\n";
}

struct TConversion {
  int Errors = 0;
  bool Saved = false;  // the form ran and its storages saved without an error
  int Found = -1;      // the settings the load found (-1: the form was not made)
  int Total = 0;       // the settings of the catalogue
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
  // The storages' errors while the form goes (the final save) count as the run's.
  TrsDestroyErrorScope destroyErrors([&](const std::exception& e) {
    ++saveErrors;
    if (const auto* library = dynamic_cast<const Exception*>(&e))
      counted(*library);
    else
      counted(Exception(std::string_view(e.what())));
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
  result.Found = form->SettingsFound();
  result.Total = form->rsPropSaver1()->Properties()->Count();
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

constexpr char16_t kRootKeyPath[] = u"HKEY_CURRENT_USER\\vellumix3";

// The keys and values below HKEY_CURRENT_USER\vellumix3 as they stand now, parents first (none
// when the key is missing).
std::vector<Registry::TRegFileKey> SettingsTree() {
  std::vector<Registry::TRegFileKey> keys;
  const Registry::LSTATUS rc = Registry::ExportRegistryTree(kRootKeyPath, keys);
  if (rc != Registry::ERROR_SUCCESS && rc != Registry::ERROR_FILE_NOT_FOUND)
    throw EOSError(static_cast<uint32_t>(rc), Registry::RegErrorMessage(rc));
  return keys;
}

WideString UpperPath(WideStringView path) {
  WideString upper(path);
  for (WideChar& c : upper) c = Registry::RegUpcase(c);
  return upper;
}

// The dry run's report: the settings key as reg-dump prints it, then what the run would delete
// of the tree that was there before it (a deleted key once, for everything below it).
void PrintDryRun(const std::vector<Registry::TRegFileKey>& before, std::ostream& out) {
  {
    TComponent owner(nullptr);
    auto* storage = new TrsStorage(&owner);
    storage->SetOptions({});
    auto* data = new TrsRegData(&owner);
    data->SetRootKey(rkCurrentUser);
    data->SetRootPath(kSettingsKey);
    data->SetUnicode(true);
    storage->SetStorageData(data);
    storage->Load();
    DumpTree(*storage, out);
  }
  const std::vector<Registry::TRegFileKey> after = SettingsTree();
  std::map<WideString, const Registry::TRegFileKey*> kept;
  for (const Registry::TRegFileKey& key : after) kept.emplace(UpperPath(key.Path), &key);
  WideString deleted;  // the last key reported deleted, upper case, with a '\\' after it
  for (const Registry::TRegFileKey& key : before) {
    const WideString upper = UpperPath(key.Path);
    if (!deleted.empty() && upper.compare(0, deleted.size(), deleted) == 0) continue;
    const auto now = kept.find(upper);
    if (now == kept.end()) {
      out << "would delete key " << WideToNative(key.Path) << '\n';
      deleted = upper + u"\\";
      continue;
    }
    for (const Registry::TRegFileValue& value : key.Values) {
      const auto& values = now->second->Values;
      const bool stays = std::any_of(values.begin(), values.end(), [&](const Registry::TRegFileValue& v) {
        return Registry::CompareRegNames(v.Name, value.Name) == 0;
      });
      if (stays) continue;
      if (value.Name.empty())
        out << "would delete the unnamed value of " << WideToNative(key.Path) << '\n';
      else
        out << "would delete value " << WideToNative(key.Path + u"\\" + value.Name) << '\n';
    }
  }
}

}  // namespace

int RunRegUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                         std::ostream& err) {
  TRegistryOption registry;
  WideString backup;
  bool backupGiven = false, verbose = false, dryRun = false, strict = false;
  const TToolOption options[] = {
      registry.Option(),
      {u"--backup", "FILE", "write a registry editor file that undoes the run",
       [&](const WideString& v) {
         backup = v;
         backupGiven = true;
       }},
      {u"--verbose", nullptr, "say how many settings were written",
       [&](const WideString&) { verbose = true; }},
      {u"--dry-run", nullptr, "write nothing; print what would be written",
       [&](const WideString&) { dryRun = true; }},
      {u"--strict", nullptr, "a warning makes the status 1", [&](const WideString&) { strict = true; }}};
  const TToolProgram tool{kName, kUsage, PrintHelp};
  return tool.Main(args, out, err, options, [&](const TToolArguments& arguments) {
    registry.Check();
    if (!arguments.Positional.empty())
      throw TToolUsageError{"unexpected argument '" + WideToNative(arguments.Positional.front()) + "'"};
    if (backupGiven && (backup.empty() || backup == u"-"))
      throw TToolUsageError{"option '--backup' needs a file"};
    if (backupGiven && dryRun) throw TToolUsageError{"a dry run writes nothing, not even a backup"};
    TRegistryDirectoryScope registryScope(registry.Directory);
    TConsoleUIDriver console(in, out, err);
    TUIDriverScope driverScope(console);
    const WideString hive = RegistryMediumName(rkCurrentUser, u"vellumix3");
    if (backupGiven) WithFile(backup, [&] { WriteRegistryBackup(backup, {kRootKeyPath}); });
    // A dry run holds every change in memory and drops it at the end.
    std::optional<Registry::TRegistryTransaction> transaction;
    std::vector<Registry::TRegFileKey> before;
    if (dryRun) {
      transaction.emplace();
      before = WithFile(hive, SettingsTree);
    }
    const int warningsBefore = ToolWarningsShown();
    const TConversion run = Convert([&](const Exception& e) { tool.Report(err, ToolErrorOf(hive, e)); });
    // A wrong folder or a machine whose settings are elsewhere gives initial values only: say so.
    if (run.Saved && run.Found == 0)
      ShowToolWarning(hive, u"0 of " + IntToStr(run.Total) + u" settings found below " + kRootKeyPath +
                                (dryRun ? u"; only the initial values would be written"
                                        : u"; only the initial values were written"));
    if (dryRun && run.Saved) WithFile(hive, [&] { PrintDryRun(before, out); });
    if (verbose) {
      const WideString where = u"HKEY_CURRENT_USER\\" + WideString(kSettingsKey);
      const WideString file = RegistryMediumName(rkCurrentUser, kSettingsKey);
      const WideString in = file == where ? WideString() : u" in " + file;
      if (run.Saved)
        out << SettingsValueCount() << (dryRun ? " settings would be written to " : " settings written to ")
            << WideToNative(where + in) << '\n';
      else
        out << "no settings written to " << WideToNative(where + in) << '\n';
    }
    const bool warned = ToolWarningsShown() != warningsBefore;
    return run.Errors != 0 || (strict && warned) ? kToolFailed : kToolOk;
  });
}

int RunRegUpdaterWindowed() {
  // Every error concerns the settings in the registry, which the message names as the console
  // program does.
  const WideString hive = RegistryMediumName(rkCurrentUser, u"vellumix3");
  const TConversion run = Convert([&](const Exception& e) {
    const Exception named(ToolErrorText(ToolErrorOf(hive, e)));
    if (Application != nullptr)
      Application->ShowException(named);
    else
      ShowExceptionMessage(named, u"Vellumix Template Converter");
  });
  return run.Errors != 0 ? 1 : 0;
}

}  // namespace vlmx
