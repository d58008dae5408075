#include "apps/regupdate/RegUpdateForm.h"

#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/forms/Application.h"
#include "platform/base/Unicode.h"
#include "storage/rsStorageClasses.h"

namespace vlmx {

namespace {

#include "apps/regupdate/RegUpdateFormBinary.inc"

constexpr const char kFormHead[] = R"dfm(object Form2: TForm2
  Left = 0
  Top = 0
  Caption = 'Vellumix Registry Converter'
  ClientHeight = 329
  ClientWidth = 774
  Font.Height = -11
  Font.Name = 'Tahoma'
  OldCreateOrder = False
  WindowState = wsMinimized
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
)dfm";

// Ends in an open Properties.Strings assignment: DesignText appends the path list and the "end"
// that closes rsPropSaver1. rsStorage3 lists no Options and so keeps its defaults, unlike the
// empty set of rsStorage1.
constexpr const char kStorages[] = R"dfm(  object rsStorage1: TrsStorage
    Active = True
    Encryptor = rsAesEncryptor1
    StorageData = rsRegData1
    RootSection = 'vellumix3'
    Options = []
  end
  object rsStorage3: TrsStorage
    Active = True
    StorageData = rsRegData1
    RootSection = 'vellumix3'
  end
  object rsPropSaver1: TrsPropSaver
    Storage = rsStorage1
    Options = []
    FormPlacementOptions = []
    RootSection = 'vellumix3'
    WhenLoad = wlOnCreate
    WhenSave = wsOnDestroy
    Properties.Strings = )dfm";

// The second "end" closes Form2, so this piece must stay last in DesignText.
constexpr const char kRegData[] = R"dfm(  object rsRegData1: TrsRegData
    RootKey = rkCurrentUser
    RootPath = 'vellumix3'
    Unicode = True
  end
end
)dfm";

}  // namespace

WideString TForm2::DesignText() {
  return AsciiToWide(kFormHead) + CatalogueDesignText(ImageFormatComboBoxText(u"NxComboBox2")) +
         SettingsEncryptorDesignText() + AsciiToWide(kStorages) + CataloguePathListText() + u"\n  end\n" +
         AsciiToWide(kRegData);
}

std::span<const uint8_t> TForm2::DesignBinary() { return kRegUpdateFormBinary; }

TForm2::TForm2(TComponent* owner) : TForm(owner) {
  RegisterCatalogueClasses();
  rsRegisterStorageClasses();
  rsRegisterPropSaverClasses();
  rsRegisterAesEncryptorClass();
  try {
    InitializeFormFromBinary(DesignBinary());
  } catch (...) {
    // The base part is complete by now, so its destructor runs once this constructor throws. The
    // options must therefore be cleared before the rethrow.
    KeepStoragesFromSaving();
    throw;
  }
}

void TForm2::Publish(TPublished<TForm2>& p) { p.Method(u"FormCreate", &TForm2::FormCreate); }

void TForm2::FormCreate(TObject*) {
  FSettingsFound = rsPropSaver1()->FoundKeyCount();
  rsPropSaver1()->SetStorage(rsStorage3());
  if (Application != nullptr) Application->Terminate();
}

// What a storage holds after a failed start is no settings tree to write back.
void TForm2::KeepStoragesFromSaving() {
  // Walks the components that exist instead of using the named accessors, since the read may have
  // failed before either storage was made.
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* storage = dynamic_cast<TrsStorage*>(Components(i))) storage->SetOptions({});
  }
}

}  // namespace vlmx
