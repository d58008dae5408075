// TForm2: the registry converter's main form. Made from its design data (RegUpdateForm.cpp), it
// turns the encrypted settings under HKEY_CURRENT_USER\vellumix3 into plain registry values in
// one unattended run:
//
//   Application->CreateForm(Form2);   // loads the registry; FormCreate rebinds and terminates
//   Application->Run();               // shows the minimized form, meets the quit message
//   // freeing the form: the saver saves into rsStorage3, which writes the registry
//
// Components in creation order: the settings catalogue (with the combo box NxComboBox2), the
// settings encryptor, rsStorage1 (encrypted, no save on close) and rsStorage3 (plain, save on
// close), both active and both on rsRegData1, which comes last; the property saver rsPropSaver1
// loads the catalogue from rsStorage1 when the form is created and saves it into its storage when
// the form is destroyed. FormCreate binds the saver to rsStorage3 and asks the application to
// terminate. When the form goes, rsRegData1 goes first and closes rsStorage3, which saves.
//
// A failed creation (the registry can't be read, the settings can't be decrypted) writes
// nothing: the storages are kept from saving before the components go, so the registry keeps
// what it held.
#pragma once

#include "framework/forms/Form.h"
#include "propsaver/rsPropSaver.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"

namespace vlmx {

class TForm2 : public TForm {
  VLMX_CLASS(TForm2, TForm)

 public:
  explicit TForm2(TComponent* owner);
  static void Publish(TPublished<TForm2>& p);

  // The design data (the form-file text), and the same in binary form as the form reads it
  // (made from the text at build time: apps/buildtools/MakeFormBinary.cpp).
  static WideString DesignText();
  static std::span<const uint8_t> DesignBinary();

  // The creation handler: the saver goes to rsStorage3, and the application is asked to end.
  void FormCreate(TObject* sender);
  // How many of the saver's entries the load found a key for in the decrypted settings (counted
  // by FormCreate before it rebinds the saver; -1 before it ran).
  int SettingsFound() const { return FSettingsFound; }

  TrsStorage* rsStorage1() const { return Find<TrsStorage>(u"rsStorage1"); }
  TrsStorage* rsStorage3() const { return Find<TrsStorage>(u"rsStorage3"); }
  TrsPropSaver* rsPropSaver1() const { return Find<TrsPropSaver>(u"rsPropSaver1"); }
  TrsRegData* rsRegData1() const { return Find<TrsRegData>(u"rsRegData1"); }

 private:
  void KeepStoragesFromSaving();
  int FSettingsFound = -1;
};

}  // namespace vlmx
