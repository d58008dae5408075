// The template updater form's design data: the form, the settings catalogue, the path list, the
// panel and the button, then the storages in their creation order and the open dialog.
#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "apps/templateup/UpdateForm.h"
#include "platform/base/Unicode.h"

namespace vlmx {

namespace {

// The form object opened here has no "end" in this piece. It stays open across the following
// pieces and is closed by the last line of kDialog, so a new component has to be added somewhere
// before that line.
constexpr const char kFormHead[] = R"dfm(object updateform: Tupdateform
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'updateform'
  ClientHeight = 176
  ClientWidth = 582
  Font.Height = -16
  Font.Name = 'Candara'
  OldCreateOrder = False
  Position = poDesktopCenter
  PixelsPerInch = 96
  TextHeight = 19
)dfm";

// OnClick names its handler as text, which must match the name that Tupdateform::Publish gives to
// p.Method; rename both together. The same holds for the object names and the Find calls in
// BindComponents. In the caption, #13#10 is a line break. The memo tempcheck is invisible because
// it serves as a text buffer for the click, not as something to show.
constexpr const char kPanelAndButton[] = R"dfm(  object sPanel1: TsPanel
    Left = 8
    Top = 16
    Width = 566
    Height = 65
    Caption = 'This application will update the Vellumix Template Files prior to v3.39'#13#10#13#10'Select the Template File and it will update to the new format. '
    Font.Height = -16
    Font.Name = 'Candara'
    ParentFont = False
    TabOrder = 1
  end
  object sBitBtn1: TsBitBtn
    Left = 160
    Top = 104
    Width = 241
    Height = 25
    Caption = 'Select Template File'
    Font.Height = -16
    Font.Name = 'Candara'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 2
    OnClick = sBitBtn1Click
  end
  object tempcheck: TMemo
    Left = 8
    Top = 136
    Width = 185
    Height = 33
    Visible = False
    TabOrder = 3
  end
  object rsXMLData1: TrsXMLData
    FileName = 'VLMX3Settings.XML'
    FileDir = fdCustom
    Options = []
    Unicode = True
  end
  object sSkinManager1: TsSkinManager
    AnimationsEnabled = False
    GlowEffectsEnabled = False
    SkinName = 'windows 10 (internal)'
  end
  object sSkinProvider1: TsSkinProvider
    AddedTitle.Font.Height = -16
    AddedTitle.Font.Name = 'Candara'
    AddedTitle.Font.Style = [fsBold, fsItalic]
    AddedTitle.Text = 'Vellumix Template Updater'
  end
  object rsRegData1: TrsRegData
    RootKey = rkCurrentUser
    RootPath = 'vellumix3'
    Unicode = True
  end
)dfm";

// rsStorage2 keeps no save-on-close option: its tree would otherwise be written at exit to the
// file rsXMLData1 names then (the settings file, or the chosen template after a failed click).
constexpr const char kStoragesAndSaver[] = R"dfm(  object rsStorage1: TrsStorage
    Active = True
    Encryptor = rsAesEncryptor1
    StorageData = rsRegData1
    RootSection = 'vellumix3'
    Options = []
  end
  object rsStorage2: TrsStorage
    Active = True
    StorageData = rsXMLData1
    RootSection = 'vellumix3'
    Options = []
  end
  object rsPropSaver1: TrsPropSaver
    Storage = rsStorage1
    Options = [poStoreDefValues]
    FormPlacementOptions = []
    RootSection = 'vellumix3'
    WhenLoad = wlOnCreate
    WhenSave = wsOnClose
    Properties.Strings = )dfm";

// The first "end" closes the dialog and the second closes the form that kFormHead opened, so this
// piece must stay last.
constexpr const char kDialog[] = R"dfm(  object loadprofiledlg: TOpenDialog
    DefaultExt = '.xml'
    FileName = 'VLMX3Settings.XML'
    Filter = '*.xml|*.xml'
    Title = 'Select a Vellumix Template File'
  end
end
)dfm";

}  // namespace

// The path list goes in twice, as the lines of setlist and as the saver's Properties. A click
// loads and counts by the saver's list but writes by setlist, so both are taken from the one
// string to keep them equal.
WideString Tupdateform::DesignText() {
  const WideString paths = CataloguePathListText();
  // The order of the pieces matters. kStoragesAndSaver breaks off after "Properties.Strings = ",
  // so the paths must follow it directly, and the "end" after them closes the saver. The encryptor
  // and both storage data objects come before the storages that refer to them by name.
  return AsciiToWide(kFormHead) + CatalogueDesignText() +
         u"  object setlist: TMemo\n"
         u"    Left = 8\n"
         u"    Top = 136\n"
         u"    Width = 185\n"
         u"    Height = 33\n"
         u"    Visible = False\n"
         u"    TabOrder = 0\n"
         u"    Lines.Strings = " +
         paths + u"\n  end\n" + AsciiToWide(kPanelAndButton) + SettingsEncryptorDesignText() +
         AsciiToWide(kStoragesAndSaver) + paths + u"\n  end\n" + AsciiToWide(kDialog);
}

}  // namespace vlmx
