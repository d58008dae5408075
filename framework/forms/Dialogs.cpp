#include "framework/forms/Dialogs.h"

#include "framework/forms/Application.h"
#include "framework/forms/DataModule.h"
#include "framework/forms/Form.h"
#include "framework/forms/UIDriver.h"

namespace vlmx {

void TOpenDialog::Publish(TPublished<TOpenDialog>& p) {
  p.Property(u"DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  p.Property(u"FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  p.Property(u"Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  p.Property(u"FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.Property(u"InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  p.Property(u"Options", &TOpenDialog::Options, &TOpenDialog::SetOptions)
      .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
  p.Property(u"Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

bool TOpenDialog::Execute() {
  const TOpenFileRequest request{FTitle, FFilter, FDefaultExt, FInitialDir, FFileName};
  WideString chosen;
  if (!UIDriver().OpenFile(request, chosen)) return false;
  FFileName = chosen;
  return true;
}

void ShowMessage(const WideString& text) {
  if (Application != nullptr)
    Application->MessageBox(text, Application->Title(), mfOk);
  else
    UIDriver().MessageBox(text, WideString(), mfOk);
}

void RegisterFormClasses() { RegisterClasses<TForm, TDataModule, TOpenDialog>(); }

}  // namespace vlmx
