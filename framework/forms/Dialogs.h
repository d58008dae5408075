// The open-file dialog component and the simple message functions. Both go through the
// user-interface driver (framework/forms/UIDriver.h).
//
// Example:
//   std::istringstream in;
//   std::ostringstream out, err;
//   TConsoleUIDriver console(in, out, err);
//   console.SetFileAnswers({u"old.xml"});
//   TUIDriverScope scope(console);
//   TComponent owner(nullptr);
//   auto* loadprofiledlg = new TOpenDialog(&owner);
//   WideString chosen;
//   if (loadprofiledlg->Execute()) chosen = loadprofiledlg->FileName();  // old.xml, made absolute
//   ShowMessage(u"New Profile Template File Saved as old.bts");           // here on the output
//   if (chosen != ExpandFileName(u"old.xml") || out.str() != "New Profile Template File Saved as old.bts\n")
//     throw std::logic_error("not as shown");
//
// Single-threaded.
#pragma once

#include <cstdint>

#include "framework/components/Component.h"
#include "framework/rtti/TypeInfo.h"

namespace vlmx {

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
VLMX_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
          ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
          ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
          ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent,
          ofForceShowHidden)
using TOpenOptions = TSet<TOpenOption>;

// Execute asks the driver for a file: true with FileName set to the full name chosen, false
// (FileName unchanged) when the user cancels.
class TOpenDialog : public TComponent {
  VLMX_CLASS(TOpenDialog, TComponent)

 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TOpenDialog>& p);

  bool Execute();

  const WideString& Title() const { return FTitle; }
  void SetTitle(const WideString& v) { FTitle = v; }
  const WideString& Filter() const { return FFilter; }
  void SetFilter(const WideString& v) { FFilter = v; }
  int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t v) { FFilterIndex = v; }
  const WideString& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const WideString& v) { FDefaultExt = v; }
  const WideString& FileName() const { return FFileName; }
  void SetFileName(const WideString& v) { FFileName = v; }
  const WideString& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const WideString& v) { FInitialDir = v; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions v) { FOptions = v; }

 private:
  WideString FTitle, FFilter, FDefaultExt, FFileName, FInitialDir;
  int32_t FFilterIndex = 1;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

// A message box with the application's title and an OK button.
void ShowMessage(const WideString& text);

// Registers the classes of this layer that design data create: TForm, TDataModule, TOpenDialog.
void RegisterFormClasses();

}  // namespace vlmx
