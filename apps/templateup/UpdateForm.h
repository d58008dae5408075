// Tupdateform: the template updater's main form. It converts an old settings template (an XML
// storage file, plain or with the whole tree AES-encrypted) into the new template file (".bts",
// apps/catalogue/NewTemplate.h) through the settings catalogue.
//
//   Application->CreateForm(updateform);   // loads the registry settings into the catalogue
//   updateform->sBitBtn1()->Click();        // asks for a template and converts it
//
// Creation reads the design data (UpdateFormDesign.cpp): the catalogue, the memos setlist and
// tempcheck, the panel and the button, the XML and registry storage data, the settings encryptor,
// rsStorage1 (registry, encrypted) and rsStorage2 (XML), both active, and the property saver
// rsPropSaver1 on rsStorage1, which loads the catalogue when the form is created and saves into
// rsStorage1's tree (memory only) when the form is asked to close. A storage that can't load
// makes the creation fail; nothing is written then.
//
// A click (sBitBtn1Click): the open dialog; the chosen file read as text; "<vellumix3>" in it
// selects rsStorage2 (plain), else rsStorage1 (encrypted); that storage is cleared, bound to
// rsXMLData1 naming exactly that file (a name without extension gets no ".xml") and loaded, and
// the saver loads the catalogue from it; the bindings are restored (also when the load failed),
// rsXMLData1's default extension too; the catalogue is written as the file's name with the
// extension ".bts", and a message names it. Values the template lacks keep what the catalogue
// held, so conversions within one run accumulate. OnTemplateLoaded learns, before the write, how
// many of the paths the template held and may choose another new file. An error ends the click
// before the ".bts" is written and goes to the application's exception handling.
//
// Nothing is ever saved: neither storage saves when it closes, so no template and no settings
// file is replaced, and the registry is only read.
#pragma once

#include <functional>

#include "framework/controls/SkinControls.h"
#include "framework/controls/StdControls.h"
#include "framework/forms/Dialogs.h"
#include "framework/forms/Form.h"
#include "propsaver/rsPropSaver.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"

namespace vlmx {

class TrsAesEncryptor;

// The message shown after a conversion, before the new file's name.
inline constexpr char16_t kNewTemplateSavedMessage[] = u"New Profile Template File Saved as ";

// What a click found, told to OnTemplateLoaded before the new file is written.
struct TTemplateConversion {
  WideString TemplateFile;  // the chosen file
  int SettingsFound = 0;    // the paths whose key the template holds (the others kept their value)
  int SettingsTotal = 0;    // the paths of the list (61)
  WideString NewFileName;   // the file about to be written; a handler may change it
};
using TTemplateConversionEvent = std::function<void(TObject* sender, TTemplateConversion& conversion)>;

class Tupdateform : public TForm {
  VLMX_CLASS(Tupdateform, TForm)

 public:
  explicit Tupdateform(TComponent* owner);
  static void Publish(TPublished<Tupdateform>& p);

  // The design data (the form-file text), and the same in binary form as the form reads it
  // (made from the text at build time: apps/buildtools/MakeFormBinary.cpp).
  static WideString DesignText();
  static std::span<const uint8_t> DesignBinary();

  // The button's click: the conversion of one template.
  void sBitBtn1Click(TObject* sender);
  // Writes the catalogue's values as a new template file, creating or replacing fileName.
  void WriteNewTemplate(const WideString& fileName);

  // Called by a click once the template is in the catalogue and the bindings are restored, just
  // before the new file is written (none by default). An exception from it ends the click as a
  // failed write does: no file is written and no message shown.
  const TTemplateConversionEvent& OnTemplateLoaded() const { return FOnTemplateLoaded; }
  void SetOnTemplateLoaded(TTemplateConversionEvent handler) { FOnTemplateLoaded = std::move(handler); }

  TsBitBtn* sBitBtn1() const { return FBitBtn1; }
  TsPanel* sPanel1() const { return FPanel1; }
  TMemo* setlist() const { return FSetList; }
  TMemo* tempcheck() const { return FTempCheck; }
  TOpenDialog* loadprofiledlg() const { return FLoadProfileDlg; }
  TrsXMLData* rsXMLData1() const { return FXMLData1; }
  TrsRegData* rsRegData1() const { return FRegData1; }
  TrsAesEncryptor* rsAesEncryptor1() const { return FAesEncryptor1; }
  TrsStorage* rsStorage1() const { return FStorage1; }
  TrsStorage* rsStorage2() const { return FStorage2; }
  TrsPropSaver* rsPropSaver1() const { return FPropSaver1; }

  // The medium a failed creation concerns: the settings file or the registry, as the storage
  // being loaded when the failure came names it (empty when no storage was loading).
  static const WideString& StartupMedium();

 protected:
  void Loaded() override;
  void DesignDataRead() override;

 private:
  void BindComponents();
  void RestoreBindings(const WideString& defaultExtension);

  TsBitBtn* FBitBtn1 = nullptr;
  TsPanel* FPanel1 = nullptr;
  TMemo* FSetList = nullptr;
  TMemo* FTempCheck = nullptr;
  TOpenDialog* FLoadProfileDlg = nullptr;
  TrsXMLData* FXMLData1 = nullptr;
  TrsRegData* FRegData1 = nullptr;
  TrsAesEncryptor* FAesEncryptor1 = nullptr;
  TrsStorage* FStorage1 = nullptr;
  TrsStorage* FStorage2 = nullptr;
  TrsPropSaver* FPropSaver1 = nullptr;
  TTemplateConversionEvent FOnTemplateLoaded;
};

}  // namespace vlmx
