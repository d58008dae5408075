/*
 * Converts a chosen settings file to a new template by passing its values through the form's own
 * catalogue. The constructor registers the component classes and builds the form from its binary
 * design data; Loaded binds the component pointers on the way, and DesignDataRead ends the
 * start-up phase. A click later points a storage at the chosen file, has the property saver fill
 * the catalogue from it, rebinds the components and writes the catalogue out. The click uses the
 * bound pointers without testing them, so it needs a form whose creation succeeded.
 */
#include "apps/templateup/UpdateForm.h"

#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/NewTemplate.h"
#include "apps/catalogue/StorageMedium.h"
#include "apps/common/ToolCommandLine.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/rtti/TypeInfo.h"
#include "platform/fs/FileNames.h"
#include "propsaver/rsPropSaver.h"
#include "storage/rsStorageClasses.h"

namespace vlmx {

namespace {

#include "apps/templateup/UpdateFormBinary.inc"

// Kept outside the class so that StartupMedium() can still answer when the constructor has thrown
// and there is no form object to ask.
WideString gStartupMedium;

}  // namespace

Tupdateform::Tupdateform(TComponent* owner) : TForm(owner) {
  // The design data names its components by class, so the classes are registered before
  // InitializeFormFromBinary creates them.
  RegisterCatalogueClasses();
  rsRegisterStorageClasses();
  rsRegisterPropSaverClasses();
  rsRegisterAesEncryptorClass();
  gStartupMedium.clear();
  InitializeFormFromBinary(DesignBinary());
}

std::span<const uint8_t> Tupdateform::DesignBinary() { return kUpdateFormBinary; }

void Tupdateform::Publish(TPublished<Tupdateform>& p) {
  p.Method(u"sBitBtn1Click", &Tupdateform::sBitBtn1Click);
}

const WideString& Tupdateform::StartupMedium() { return gStartupMedium; }

void Tupdateform::BindComponents() {
  FBitBtn1 = Find<TsBitBtn>(u"sBitBtn1");
  FPanel1 = Find<TsPanel>(u"sPanel1");
  FSetList = Find<TMemo>(u"setlist");
  FTempCheck = Find<TMemo>(u"tempcheck");
  FLoadProfileDlg = Find<TOpenDialog>(u"loadprofiledlg");
  FXMLData1 = Find<TrsXMLData>(u"rsXMLData1");
  FRegData1 = Find<TrsRegData>(u"rsRegData1");
  FAesEncryptor1 = Find<TrsAesEncryptor>(u"rsAesEncryptor1");
  FStorage1 = Find<TrsStorage>(u"rsStorage1");
  FStorage2 = Find<TrsStorage>(u"rsStorage2");
  FPropSaver1 = Find<TrsPropSaver>(u"rsPropSaver1");
}

// The form's own Loaded runs before its components' (the storages load there): it notes which
// medium each load reads, so a failed creation can name it.
void Tupdateform::Loaded() {
  TForm::Loaded();
  BindComponents();
  for (TrsStorageData* data :
       {static_cast<TrsStorageData*>(FXMLData1), static_cast<TrsStorageData*>(FRegData1)}) {
    // The name is worked out when a load begins, so the storage data that began last is the one
    // named.
    if (data != nullptr)
      data->SetOnBeforeLoad([data](TObject*) { gStartupMedium = StorageMediumName(data); });
  }
}

// With the hooks removed, loads made by later clicks no longer touch gStartupMedium.
void Tupdateform::DesignDataRead() {
  for (TrsStorageData* data :
       {static_cast<TrsStorageData*>(FXMLData1), static_cast<TrsStorageData*>(FRegData1)}) {
    if (data != nullptr) data->SetOnBeforeLoad(nullptr);
  }
  gStartupMedium.clear();
}

// rsStorage2 needs no step here: the design data already has it on rsXMLData1, where a click binds
// it too.
void Tupdateform::RestoreBindings(const WideString& defaultExtension) {
  FXMLData1->SetFileDir(fdUserProfile);
  FStorage1->SetStorageData(FRegData1);
  FPropSaver1->SetStorage(FStorage1);
  FXMLData1->SetFileName(u"VLMX3Settings.XML");
  FXMLData1->SetDefaultExtension(defaultExtension);
}

void Tupdateform::sBitBtn1Click(TObject*) {
  if (!FLoadProfileDlg->Execute()) return;
  const WideString fileName = FLoadProfileDlg->FileName();
  FTempCheck->Lines()->Clear();
  // A file that can't be read throws here, before any binding has changed.
  FTempCheck->Lines()->LoadFromFile(fileName);
  const bool plain = FTempCheck->Lines()->Text().find(u"<vellumix3>") != WideString::npos;
  TrsStorage* storage = plain ? FStorage2 : FStorage1;
  // The file loaded is the one tested above: a chosen name without extension gets no ".xml".
  const WideString defaultExtension = FXMLData1->DefaultExtension();
  try {
    storage->Clear();
    storage->SetStorageData(FXMLData1);
    FPropSaver1->SetStorage(storage);
    FXMLData1->SetFileName(fileName);
    FXMLData1->SetFileDir(fdCustom);
    FXMLData1->SetDefaultExtension(WideString());
    storage->Load();
    FPropSaver1->LoadValues();
  } catch (...) {
    RestoreBindings(defaultExtension);
    throw;
  }
  // The counts are taken while the saver is still on the template's storage. A file set.xml
  // holding 40 of 61 paths gives {set.xml, 40, 61, set.bts}.
  TTemplateConversion conversion{fileName, FPropSaver1->FoundKeyCount(), FPropSaver1->Properties()->Count(),
                                 ChangeFileExt(fileName, u".bts")};
  RestoreBindings(defaultExtension);
  // A template already named ".bts" would be replaced by its own conversion.
  if (SameIdent(ExtractFileExt(fileName), u".bts"))
    throw EFCreateError(u"Cannot create file \"" + conversion.NewFileName + u"\". It is the chosen template");
  if (FOnTemplateLoaded) FOnTemplateLoaded(this, conversion);
  WriteNewTemplate(conversion.NewFileName);
  ShowMessage(kNewTemplateSavedMessage + ExtractFileName(conversion.NewFileName));
  const WideString replaced = FirstReplacedSetting(this, *FSetList->Lines());
  if (!replaced.empty()) ShowToolWarning(conversion.NewFileName, ReplacedCharactersWarning(replaced));
}

// The vlmx:: is needed: without it the name would find this member and not the free function.
void Tupdateform::WriteNewTemplate(const WideString& fileName) {
  vlmx::WriteNewTemplate(this, *FSetList->Lines(), fileName, FLoadProfileDlg->FileName());
}

}  // namespace vlmx
