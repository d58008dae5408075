#include "apps/templateup/TemplateUpdater.h"

#include <deque>
#include <istream>
#include <ostream>
#include <string>

#include "apps/catalogue/StorageMedium.h"
#include "apps/common/RegistryDirectoryScope.h"
#include "apps/common/ToolCommandLine.h"
#include "apps/templateup/UpdateForm.h"
#include "platform/base/Unicode.h"
#include "platform/forms/Application.h"
#include "platform/forms/ConsoleDriver.h"
#include "platform/fs/Files.h"
#include "platform/registry/Registry.h"

namespace {

constexpr char kName[] = "vlmxtemplateupdate";
constexpr char kUsage[] = "usage: vlmxtemplateupdate [--registry DIR] [FILE...]\n";

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "Converts old Vellumix 3 settings templates (XML, plain or encrypted) into new template\n"
         "files: each FILE is written as the same name with the extension \".bts\". Values a\n"
         "template lacks are taken from the registry settings, or from the templates converted\n"
         "before it in the same run. Without FILE, asks for one template after another on\n"
         "standard input; an empty line or the end of the input ends.\n"
         "\n"
         "  --registry DIR  the registry directory (user.reg, system.reg; default $VLMX_REGISTRY,\n"
         "                  else $XDG_DATA_HOME/vellumix/registry)\n"
         "  --help          this help\n"
         "  --version       the version\n";
}

// The user at a command line: clicks the button once per template given, or until the dialog is
// cancelled when it asks on the console; notes the template each click concerns.
class TUpdaterConsoleDriver : public TUIDriver {
 public:
  TUpdaterConsoleDriver(std::istream& in, std::ostream& out, std::ostream& err, std::vector<WideString> files,
                        bool ask)
      : FConsole(in, out, err), FFiles(files.begin(), files.end()), FAsk(ask) {}

  void SetButton(TsBitBtn* button) { FButton = button; }
  const WideString& Subject() const { return FSubject; }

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
    FButton->Click();
    return true;
  }

 private:
  TConsoleUIDriver FConsole;
  std::deque<WideString> FFiles;
  bool FAsk;
  bool FCancelled = false;
  TsBitBtn* FButton = nullptr;
  WideString FSubject;
};

}  // namespace

int RunTemplateUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                              std::ostream& err) {
  TRegistryOption registry;
  const TToolOption options[] = {registry.Option()};
  const TToolProgram tool{kName, kUsage, PrintHelp};
  return tool.Main(args, out, err, options, [&](const TToolArguments& arguments) {
    registry.Check();
    for (const WideString& file : arguments.Positional) {
      if (file == u"-") throw TToolUsageError{"a template must be a file, not '-'"};
    }
    TRegistryDirectoryScope registryScope(registry.Directory);
    TUpdaterConsoleDriver driver(in, out, err, arguments.Positional, arguments.Positional.empty());
    TUIDriverScope driverScope(driver);
    int errors = 0;
    TApplication application(nullptr);
    application.Initialize();
    application.SetMainFormOnTaskBar(true);
    Tupdateform* form = nullptr;
    // While the form is made, its property saver loads the registry settings.
    application.SetOnException([&](TObject*, const Exception& e) {
      ++errors;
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
    driver.SetButton(form->sBitBtn1());
    application.Run();
    return errors != 0 ? kToolFailed : kToolOk;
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
  } catch (...) {
    application.HandleException(&application);
    return 1;
  }
  application.Run();
  return errors != 0 ? 1 : 0;
}
