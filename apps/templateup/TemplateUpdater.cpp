#include "apps/templateup/TemplateUpdater.h"

#include <deque>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/catalogue/StorageMedium.h"
#include "apps/common/RegistryDirectoryScope.h"
#include "apps/common/ToolCommandLine.h"
#include "apps/templateup/UpdateForm.h"
#include "framework/forms/Application.h"
#include "framework/forms/ConsoleDriver.h"
#include "platform/base/Unicode.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "platform/locale/Format.h"
#include "platform/registry/Registry.h"

namespace vlmx {

namespace {

constexpr char kName[] = "vlmxtemplateupdate";
constexpr char kUsage[] =
    "usage: vlmxtemplateupdate [--registry DIR] [--each] [--output-dir DIR] [--strict]\n"
    "                          [FILE...]\n";

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "Converts old Vellumix 3 settings templates (XML, plain or encrypted) into new template\n"
         "files: each FILE is written as the same name with the extension \".bts\". Values a\n"
         "template lacks are taken from the registry settings, or from the templates converted\n"
         "before it in the same run. Without FILE, asks for one template after another on\n"
         "standard input; an empty line or the end of the input ends.\n"
         "\n"
         "  --registry DIR    the registry directory (user.reg, system.reg), which must exist;\n"
         "                    default $VLMX_REGISTRY, else $WINEPREFIX, else\n"
         "                    $XDG_DATA_HOME/vellumix/registry. While a Wine prefix's wineserver\n"
         "                    runs, its files may lack the newest values: stop the server first\n"
         "                    with WINEPREFIX=DIR wineserver -k\n"
         "  --each            convert every template from the registry settings alone, as if it\n"
         "                    were the only one (not from the templates before it)\n"
         "  --output-dir DIR  write the .bts files into DIR, an existing folder, under the same\n"
         "                    names; a second template giving one name is an error, not replaced\n"
         "  --strict          a warning (a template that gives none of the 61 settings, characters\n"
         "                    the code page lacks) makes the exit status 1; the .bts is still\n"
         "                    written\n"
         "  --help            this help\n"
         "  --version         the version\n"
         "\n"
         "A .bts written in a run is never replaced later in the same run. With two or more FILEs\n"
         "the last line says how many were converted. At the prompt, blanks around a path and one\n"
         "pair of quotes around it are removed.\n"
         "\n"
         "Examples:\n"
         "  vlmxtemplateupdate studio.xml archive.xml\n"
         "  vlmxtemplateupdate --each --output-dir converted --strict machines/*.xml\n";
}

// The options that shape a run of several templates.
struct TBatchOptions {
  bool Each = false;
  bool Strict = false;
  WideString OutputDir;  // empty: beside each template
  bool OutputDirGiven = false;
};

// The user at a command line: clicks the button once per template given, or until the dialog is
// cancelled when it asks on the console; notes the template each click concerns and how many
// clicks converted theirs.
class TUpdaterConsoleDriver : public TUIDriver {
 public:
  TUpdaterConsoleDriver(std::istream& in, std::ostream& out, std::ostream& err, std::vector<WideString> files,
                        bool ask)
      : FConsole(in, out, err), FFiles(files.begin(), files.end()), FAsk(ask) {}

  void SetButton(TsBitBtn* button) { FButton = button; }
  // Run before every click, and after each click that converted its template.
  void SetBeforeClick(std::function<void()> action) { FBeforeClick = std::move(action); }
  void SetAfterConversion(std::function<void()> action) { FAfterConversion = std::move(action); }
  const WideString& Subject() const { return FSubject; }
  int Converted() const { return FConverted; }

  bool OpenFile(const TOpenFileRequest& request, WideString& fileName) override {
    FSubject.clear();
    if (FAsk) {
      WideString chosen;
      if (!FConsole.OpenFile(request, chosen)) {
        FCancelled = true;
        return false;
      }
      FSubject = chosen;
      fileName = chosen;
      return true;
    }
    if (FFiles.empty()) return false;
    FSubject = FFiles.front();
    FFiles.pop_front();
    fileName = ExpandFileName(FSubject);
    return true;
  }
  int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override {
    return FConsole.MessageBox(text, caption, flags);
  }
  bool WaitForInput(TApplication&) override {
    if (FButton == nullptr || (FAsk ? FCancelled : FFiles.empty())) return false;
    if (FBeforeClick) FBeforeClick();
    FButton->Click();  // an error leaves through the application's exception handling
    if (!FSubject.empty()) {
      ++FConverted;
      if (FAfterConversion) FAfterConversion();
    }
    return true;
  }

 private:
  TConsoleUIDriver FConsole;
  std::deque<WideString> FFiles;
  bool FAsk;
  bool FCancelled = false;
  TsBitBtn* FButton = nullptr;
  std::function<void()> FBeforeClick, FAfterConversion;
  WideString FSubject;
  int FConverted = 0;
};

// The .bts files of one run: where each goes (--output-dir), and never one written twice.
class TNewTemplates {
 public:
  explicit TNewTemplates(const WideString& outputDir) : FOutputDir(outputDir) {}

  // The conversion of subject is about to be written: chooses its file; raises when an earlier
  // template of the run wrote that file.
  void Place(const WideString& subject, TTemplateConversion& conversion) {
    if (!FOutputDir.empty())
      conversion.NewFileName =
          IncludeTrailingPathDelimiter(FOutputDir) + ExtractFileName(conversion.NewFileName);
    FPending = ExpandFileName(conversion.NewFileName);
    for (const auto& [file, from] : FWritten) {
      if (file == FPending)
        throw Exception(u"would replace " + conversion.NewFileName + u", just written from " + from);
    }
    FPendingSubject = subject;
  }
  // The click that placed a file wrote it / ended in an error.
  void Written() {
    if (!FPending.empty()) FWritten.emplace_back(FPending, FPendingSubject);
    FPending.clear();
  }
  void Failed() { FPending.clear(); }

 private:
  WideString FOutputDir;
  std::vector<std::pair<WideString, WideString>> FWritten;  // full name, the template it came from
  WideString FPending, FPendingSubject;
};

}  // namespace

int RunTemplateUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                              std::ostream& err) {
  TRegistryOption registry;
  TBatchOptions batch;
  const TToolOption options[] = {
      registry.Option(),
      {u"--each", nullptr, "every template from the start-up settings alone",
       [&](const WideString&) { batch.Each = true; }},
      {u"--output-dir", "DIR", "the folder of the .bts files",
       [&](const WideString& v) {
         batch.OutputDir = v;
         batch.OutputDirGiven = true;
       }},
      {u"--strict", nullptr, "a warning makes the status 1", [&](const WideString&) { batch.Strict = true; }},
  };
  const TToolProgram tool{kName, kUsage, PrintHelp};
  return tool.Main(args, out, err, options, [&](const TToolArguments& arguments) {
    registry.Check();
    if (batch.OutputDirGiven && batch.OutputDir.empty())
      throw TToolUsageError{"option '--output-dir' needs a directory"};
    for (const WideString& file : arguments.Positional) {
      if (file == u"-") throw TToolUsageError{"a template must be a file, not '-'"};
    }
    if (!batch.OutputDir.empty() && !DirectoryExists(batch.OutputDir))
      throw TToolError{batch.OutputDir, FileExists(batch.OutputDir) ? u"not a folder" : u"no such folder"};
    TRegistryDirectoryScope registryScope(registry.Directory);
    TUpdaterConsoleDriver driver(in, out, err, arguments.Positional, arguments.Positional.empty());
    TUIDriverScope driverScope(driver);
    TNewTemplates newTemplates(batch.OutputDir);
    int errors = 0;
    const int warningsBefore = ToolWarningsShown();
    // The settings at start-up, for --each; outlives the form.
    TrsStorage startValues(nullptr);
    TApplication application(nullptr);
    application.Initialize();
    application.SetMainFormOnTaskBar(true);
    Tupdateform* form = nullptr;
    // While the form is made, its property saver loads the registry settings.
    application.SetOnException([&](TObject*, const Exception& e) {
      ++errors;
      newTemplates.Failed();
      const WideString& subject = driver.Subject();
      const WideString medium =
          form == nullptr && subject.empty() ? RegistryMediumName(rkCurrentUser, u"vellumix3") : subject;
      tool.Report(err, ToolErrorOf(medium, e));
    });
    try {
      application.CreateForm(form);
    } catch (const Exception& e) {
      tool.Report(err, ToolErrorOf(Tupdateform::StartupMedium(), e));
      return kToolFailed;
    }
    form->SetOnTemplateLoaded([&](TObject*, TTemplateConversion& conversion) {
      newTemplates.Place(driver.Subject(), conversion);
      if (conversion.SettingsFound == 0)
        ShowToolWarning(driver.Subject(), u"0 of " + IntToStr(conversion.SettingsTotal) +
                                              u" settings found; the others keep their earlier values");
    });
    driver.SetAfterConversion([&] { newTemplates.Written(); });
    // --each: the catalogue's values after start-up, saved by the property saver into a storage
    // of their own and loaded back before every click.
    TrsPropSaver* saver = form->rsPropSaver1();
    const auto throughStartValues = [&](void (TrsPropSaver::*work)()) {
      saver->SetStorage(&startValues);
      try {
        (saver->*work)();
      } catch (...) {
        saver->SetStorage(form->rsStorage1());
        throw;
      }
      saver->SetStorage(form->rsStorage1());
    };
    if (batch.Each) {
      throughStartValues(&TrsPropSaver::SaveValues);
      driver.SetBeforeClick([&] { throughStartValues(&TrsPropSaver::LoadValues); });
    }
    driver.SetButton(form->sBitBtn1());
    application.Run();
    if (arguments.Positional.size() >= 2)
      out << driver.Converted() << " of " << arguments.Positional.size() << " templates converted\n";
    const bool warned = ToolWarningsShown() != warningsBefore;
    return errors != 0 || (batch.Strict && warned) ? kToolFailed : kToolOk;
  });
}

int RunTemplateUpdaterWindowed() {
  TApplication application(nullptr);
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  int errors = 0;
  application.SetOnException([&](TObject*, const Exception& e) {
    ++errors;
    application.ShowException(e);
  });
  Tupdateform* form = nullptr;
  try {
    application.CreateForm(form);
  } catch (const Exception& e) {
    // The settings file or registry key the start failed on, as the console program names it.
    application.ShowException(Exception(ToolErrorText(ToolErrorOf(Tupdateform::StartupMedium(), e))));
    return 1;
  } catch (...) {
    application.HandleException(&application);
    return 1;
  }
  application.Run();
  return errors != 0 ? 1 : 0;
}

}  // namespace vlmx
