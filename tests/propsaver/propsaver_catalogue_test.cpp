// The property saver on the settings catalogue: a save and a load of all 61 paths with the key
// types of the catalogue, and a form made from design text with the catalogue fragment, an XML
// storage and a saver hooked into the form's creation and destruction, as the programs make it.
#include <gtest/gtest.h>

#include "PropSaverTestSupport.h"
#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/CatalogueForm.h"
#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "platform/FileTestSupport.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

namespace {

// A stored value: a text (kvString) or, where Int is set, an integer (kvInteger).
struct Stored {
  // UTF-8 text. Integer entries hold their digits here too, so one comparison serves both key
  // types. A null pointer and an empty text differ: the first means no key, the second a key that
  // is there with nothing in it.
  const char* Text;
  // False by default, so a one-element entry such as {"75"} is a text key and only the integer
  // ones need the second element. ExpectKeys turns the flag into kvInteger or kvString.
  bool Int = false;
};

// What a save stores for every path with the catalogue's initial values (nullptr: no key).
const Stored kInitial[kCataloguePathCount] = {
    {""},                                                 // copyrighttag.Value
    {"75"},                                               // jpegquality.Value
    {"cbUnchecked"},                                      // keepratioaspect.State
    {"0"},                                                // maxheight.Value
    {"0"},                                                // maxwidth.Value
    {"300"},                                              // percentage.Value
    {"cbUnchecked"},                                      // progressivejpeg.State
    {""},                                                 // savein.Text
    {"{Filename} Page {PageNo}"},                         // singlepagetiffnameformat.Value
    {"4"},                                                // zeropadding.Value
    {""},                                                 // textcaption.Value
    {"#000000"},                                          // textcolor.Value
    {"New Times Roman"},                                  // textfont.Value
    {"7", true},                                          // textsize.ItemIndex
    {"0"},                                                // textxpad.Value
    {"0"},                                                // textypad.Value
    {"0", true},                                          // textat.ItemIndex
    {"merged.tif"},                                       // multitifffilename.Text
    {"1 Bit"},                                            // colordepth.Value
    {"Merge All Documents to a Single Multipages TIFF"},  // imageformat.Text
    {"As Is"},                                            // ImageOrientation.Value
    {"As Is"},                                            // resizingmethod.Value
    {"None"},                                             // samplingmethod.Value
    {"None"},                                             // textalignment.Value
    {"As Is"},                                            // tiffcompression.Value
    {"As Is"},                                            // tiffcolorspace.Value
    {"Letter"},                                           // papersize.Value
    {""},                                                 // pdfauthorname.Value
    {"Normal"},                                           // PDFCompression.Value
    {"40 Bit"},                                           // pdfencryptionlevel.Value
    {""},                                                 // pdfimageformat.Value
    {"80"},                                               // pdfjpegquality.Value
    {"Portrait"},                                         // pdforientation.Value
    {""},                                                 // pdfownerpassword.Value
    {""},                                                 // pdfuserpassword.Value
    {"False"},                                            // keep_structure.Checked
    {"cbUnchecked"},                                      // keepiptcheader.State
    {"cbUnchecked"},                                      // pdfallowcopy.State
    {"cbUnchecked"},                                      // pdfallowediting.State
    {"cbUnchecked"},                                      // pdfallowprinting.State
    {"cbUnchecked"},                                      // textbold.State
    {"cbUnchecked"},                                      // textdropshadow.State
    {"cbUnchecked"},                                      // textitalic.State
    {"cbUnchecked"},                                      // texttrimspacing.State
    {"Pages"},                                            // Pagestextname.Value
    {"Page"},                                             // Pagetextname.Value
    {".jpg"},                                             // jpgext.Value
    {".tif"},                                             // tiffext.Value
    {"cbChecked"},                                        // useorgfileext.State
    {"cbUnchecked"},                                      // grayscale.State
    {"72"},                                               // dotsperinch.Value
    {"As Is"},                                            // sharpen.Value
    {"cbUnchecked"},                                      // pdfflattenform.State
    {"cbUnchecked"},                                      // savetoorginalfolder.State
    {nullptr},                                            // saveinfolder.Text
    {"YCbCr"},                                            // tiffjpegcolorspace.Value
    {"As Is"},                                            // tiffcompressionbw.Value
    {"As Is"},                                            // tiffcompressioncolor.Value
    {"Normal"},                                           // tiffzip.Value
    {"As Is"},                                            // tiffbwcolordepth.Value
    {"As Is"},                                            // tiffcolorcolordepth.Value
};

// A value to load for every path, and what a save stores afterwards.
struct Loaded {
  // What Write puts in the storage before the load; its Int flag picks the type of the key
  // written.
  Stored In;
  // What the key must hold after the save. It differs from In where the control changes what it
  // was given: "150" comes back as "100", "CBCHECKED" as "cbChecked". A null pointer means that
  // the save must leave no key, as for saveinfolder, where "ignored" goes in and nothing comes
  // out.
  const char* Out;
};
// Row i belongs to path i of CataloguePropertyPaths() and to row i of kInitial, so the three must
// change together. A row too many doesn't compile, but a row too few does: the missing tail is
// filled with null pointers, and Write has no check for a null text.
const Loaded kLoaded[kCataloguePathCount] = {
    {{"(c) me"}, "(c) me"},                                                            // copyrighttag
    {{"150"}, "100"},                                                                  // jpegquality: clamped
    {{"CBCHECKED"}, "cbChecked"},                                                      // keepratioaspect
    {{"600"}, "600"},                                                                  // maxheight
    {{"800"}, "800"},                                                                  // maxwidth
    {{"50"}, "50"},                                                                    // percentage
    {{"cbGrayed"}, "cbGrayed"},                                                        // progressivejpeg
    {{"/out"}, "/out"},                                                                // savein
    {{"{Filename}-{PageNo}"}, "{Filename}-{PageNo}"},                                  // singlepage...
    {{"6"}, "6"},                                                                      // zeropadding
    {{"{Date}"}, "{Date}"},                                                            // textcaption
    {{"#FF0000"}, "#FF0000"},                                                          // textcolor
    {{"Arial"}, "Arial"},                                                              // textfont
    {{"11", true}, "11"},                                                              // textsize
    {{"5"}, "5"},                                                                      // textxpad
    {{"6"}, "6"},                                                                      // textypad
    {{"5", true}, "5"},                                                                // textat
    {{"{OrgFirstFilename}"}, "{OrgFirstFilename}"},                                    // multitifffilename
    {{"8 Bits"}, "8 Bits"},                                                            // colordepth
    {{"Extract to Multiple Single Page PNG"}, "Extract to Multiple Single Page PNG"},  // imageformat
    {{"Flip Down"}, "Flip Down"},                                                      // ImageOrientation
    {{"1/2x"}, "1/2x"},                                                                // resizingmethod
    {{"Lanczos3"}, "Lanczos3"},                                                        // samplingmethod
    {{"Random"}, "Random"},                                                            // textalignment
    {{"LZW"}, "LZW"},                                                                  // tiffcompression
    {{"CMYK"}, "CMYK"},                                                                // tiffcolorspace
    {{"A4"}, "A4"},                                                                    // papersize
    {{"Author"}, "Author"},                                                            // pdfauthorname
    {{"Maximum"}, "Maximum"},                                                          // PDFCompression
    {{"256 Bit AES"}, "256 Bit AES"},                                                  // pdfencryptionlevel
    {{"PNG"}, "PNG"},                                                                  // pdfimageformat
    {{"5"}, "10"},                       // pdfjpegquality: clamped
    {{"Landscape"}, "Landscape"},        // pdforientation
    {{"owner"}, "owner"},                // pdfownerpassword
    {{"user"}, "user"},                  // pdfuserpassword
    {{"true"}, "True"},                  // keep_structure
    {{"cbChecked"}, "cbChecked"},        // keepiptcheader
    {{"cbChecked"}, "cbChecked"},        // pdfallowcopy
    {{"cbChecked"}, "cbChecked"},        // pdfallowediting
    {{"cbChecked"}, "cbChecked"},        // pdfallowprinting
    {{"cbChecked"}, "cbChecked"},        // textbold
    {{"cbChecked"}, "cbChecked"},        // textdropshadow
    {{"cbChecked"}, "cbChecked"},        // textitalic
    {{"cbChecked"}, "cbChecked"},        // texttrimspacing
    {{"Seiten"}, "Seiten"},              // Pagestextname
    {{"Seite"}, "Seite"},                // Pagetextname
    {{".jpeg"}, ".jpeg"},                // jpgext
    {{".TIFF"}, ".TIFF"},                // tiffext
    {{"cbUnchecked"}, "cbUnchecked"},    // useorgfileext
    {{"cbChecked"}, "cbChecked"},        // grayscale
    {{"300"}, "300"},                    // dotsperinch
    {{"Sharpen More"}, "Sharpen More"},  // sharpen
    {{"cbChecked"}, "cbChecked"},        // pdfflattenform
    {{"cbChecked"}, "cbChecked"},        // savetoorginalfolder
    {{"ignored"}, nullptr},              // saveinfolder
    {{"RGB"}, "RGB"},                    // tiffjpegcolorspace
    {{"CCITT G4"}, "CCITT G4"},          // tiffcompressionbw
    {{"JPEG"}, "JPEG"},                  // tiffcompressioncolor
    {{"Fastest"}, "Fastest"},            // tiffzip
    {{"1 Bit"}, "1 Bit"},                // tiffbwcolordepth
    {{"24 Bits"}, "24 Bits"},            // tiffcolorcolordepth
};

// Stores a table value under the key type its Int flag asks for. An integer entry must be made of
// digits, because std::stoi throws on a text that doesn't start with a number; {"11", true}
// becomes the integer 11, while {"150"} stays the text "150".
void Write(TrsStorage& storage, const WideString& key, const Stored& value) {
  if (value.Int)
    storage.WriteInteger(key, std::stoi(value.Text));
  else
    storage.WriteString(key, Utf8ToWide(value.Text));
}

// Every path's key in \vellumix3: its type and text, or no key.
void ExpectKeys(TrsStorage& storage, const char* const* texts, const Stored* types) {
  // The texts, the types and the paths are matched by index alone. Texts and types are separate
  // arguments because a test may expect other texts than the initial ones while the key types stay
  // those of kInitial.
  const std::vector<WideString>& paths = CataloguePropertyPaths();
  // Counts the keys that should be there, for the check of the total at the end.
  int keys = 0;
  for (int i = 0; i < kCataloguePathCount; ++i) {
    SCOPED_TRACE(U8(paths[i]));
    // The leading backslash makes the key start at the top of the storage, so it names the same
    // place as the saver's root section 'vellumix3'.
    const WideString key = u"\\vellumix3\\" + paths[i];
    // A null text has to be dealt with first: it can't be compared as a string, and its path must
    // not be counted. For kInitial this is the one path saveinfolder.Text, so 60 of the 61 paths
    // reach the count.
    if (texts[i] == nullptr) {
      EXPECT_FALSE(storage.KeyExist(key));
      continue;
    }
    ++keys;
    // The type is checked apart from the text because ReadString gives "7" for the integer 7 as
    // well; the text alone wouldn't show that textsize.ItemIndex had been saved as a string.
    EXPECT_EQ(storage.KeyType(key), types[i].Int ? kvInteger : kvString);
    EXPECT_EQ(U8(storage.ReadString(key, u"<none>")), texts[i]);
  }
  // KeyCount counts in the current root section, so the root is moved to the saver's section
  // first. It stays moved afterwards, which is why the tests call this function last.
  storage.SetRootSection(u"\\vellumix3");
  EXPECT_EQ(storage.KeyCount(), keys);  // nothing else
}

// A catalogue form with a storage and a saver that has no load or save event set, so values move
// only when a test calls LoadValues or SaveValues. Form must stay the first member: members are
// initialized in the order of declaration, and the next two are created with the form as their
// owner. They are plain pointers because nothing here deletes them; they belong to the form.
struct CatalogueSaver {
  Owned<TCatalogueForm> Form{new TCatalogueForm(nullptr)};
  TrsStorage* Storage = new TrsStorage(Form.get());
  TrsPropSaver* Saver = new TrsPropSaver(Form.get());
  // The options are the one thing that varies between the tests: with poStoreDefValues an empty
  // setting is stored as an empty key, without it the key is removed.
  CatalogueSaver(TrsPropSaverOptions options) {
    Saver->SetStorage(Storage);
    Saver->SetRootSection(u"vellumix3");
    Saver->SetOptions(options);
    // The bare paths carry no default value and no substitute name, so the key of an entry is the
    // path itself and an empty value counts as the default.
    for (const WideString& path : CataloguePropertyPaths()) Saver->Properties()->Add(path);
  }
};

}  // namespace

TEST(TrsPropSaverCatalogue, SavesAllPathsWithTheirKeyTypes) {
  CatalogueSaver c({poStoreDefValues});
  // An old key for the one path that has none after a save. It has to be there beforehand, or the
  // test couldn't tell a save that removes the key from one that just doesn't write it.
  c.Storage->WriteString(u"\\vellumix3\\saveinfolder.Text", u"old");
  c.Saver->SaveValues();
  const char* texts[kCataloguePathCount];
  // Takes the text column out of the table, since ExpectKeys wants the texts as an array of their
  // own.
  for (int i = 0; i < kCataloguePathCount; ++i) texts[i] = kInitial[i].Text;
  ExpectKeys(*c.Storage, texts, kInitial);
}

TEST(TrsPropSaverCatalogue, WithoutStoreDefValuesEmptySettingsAreDropped) {
  CatalogueSaver c({});
  // Fills all paths with a text first, so that a key missing afterwards was removed by the save.
  // It also puts a string where textsize.ItemIndex and textat.ItemIndex belong, and the save must
  // turn those two back into integer keys.
  for (const WideString& path : CataloguePropertyPaths())
    c.Storage->WriteString(u"\\vellumix3\\" + path, u"x");
  c.Saver->SaveValues();
  const char* texts[kCataloguePathCount];
  // Both a null and an empty text now stand for no key: savein.Text, stored as "" in the test
  // before, must be gone. A zero is not empty, so maxheight.Value keeps its key with "0".
  for (int i = 0; i < kCataloguePathCount; ++i)
    texts[i] = kInitial[i].Text != nullptr && *kInitial[i].Text != '\0' ? kInitial[i].Text : nullptr;
  ExpectKeys(*c.Storage, texts, kInitial);
}

TEST(TrsPropSaverCatalogue, LoadsAllPathsAndSavesThemBack) {
  CatalogueSaver c({poStoreDefValues});
  const std::vector<WideString>& paths = CataloguePropertyPaths();
  // Each value is written under the key type of its own row, so the load gets integers for the two
  // ItemIndex paths and texts for the rest.
  for (int i = 0; i < kCataloguePathCount; ++i) Write(*c.Storage, u"\\vellumix3\\" + paths[i], kLoaded[i].In);
  c.Saver->LoadValues();

  TCatalogueForm& form = *c.Form;
  // The track bars pull a value outside their range to the nearer end: 150 becomes 100 here, and 5
  // becomes 10 for pdfjpegquality below.
  EXPECT_EQ(form.Find<TNxTrackBarItem>(u"jpegquality")->Position(), 100);
  EXPECT_EQ(form.Find<TNxTrackBarItem>(u"pdfjpegquality")->Position(), 10);
  // The load sets the index and the text follows from it: index 11 selects "24", and index 5 of
  // textat selects "All Pages".
  EXPECT_EQ(form.Find<TNxComboBoxItem>(u"textsize")->ItemIndex(), 11);
  EXPECT_EQ(U8(form.Find<TNxComboBoxItem>(u"textsize")->Value()), "24");
  EXPECT_EQ(U8(form.Find<TNxComboBoxItem>(u"textat")->Value()), "All Pages");
  // Stored as "CBCHECKED": the names of the states are read without regard to case, and the save
  // writes the usual spelling back.
  EXPECT_EQ(form.Find<TNxCheckBoxItem>(u"keepratioaspect")->State(), cbChecked);
  // The third state of a check box goes through State as cbGrayed, while Value shows the same
  // state as "grayed".
  EXPECT_EQ(U8(form.Find<TNxCheckBoxItem>(u"progressivejpeg")->Value()), "grayed");
  // These two boxes are stored through different properties, keep_structure through Checked as
  // "true" and savetoorginalfolder through State as "cbChecked". Both must end up checked.
  EXPECT_TRUE(form.Find<TsCheckBox>(u"keep_structure")->Checked());
  EXPECT_TRUE(form.Find<TsCheckBox>(u"savetoorginalfolder")->Checked());
  EXPECT_EQ(U8(form.Find<TNxComboBox>(u"imageformat")->Text()), "Extract to Multiple Single Page PNG");
  EXPECT_EQ(U8(form.Find<TNxButtonEdit>(u"savein")->Text()), "/out");

  // Without this the keys written for the load would still be there, and a save that wrote nothing
  // would pass for most rows.
  c.Storage->ClearAll();
  c.Saver->SaveValues();
  const char* texts[kCataloguePathCount];
  Stored types[kCataloguePathCount];
  for (int i = 0; i < kCataloguePathCount; ++i) {
    texts[i] = kLoaded[i].Out;
    // Out has no key type of its own. The type depends on the property that is saved, so the
    // column of the initial values serves here too.
    types[i] = kInitial[i];
  }
  ExpectKeys(*c.Storage, texts, types);
}

TEST(TrsPropSaverCatalogue, ItemIndexBeyondTheChoicesKeepsTheValue) {
  CatalogueSaver c({poStoreDefValues});
  // The index is past the end of the list of sizes. The load doesn't refuse it or pull it back as
  // a track bar does: ItemIndex reports 30, while the text stays the "16" that was there before.
  c.Storage->WriteInteger(u"\\vellumix3\\textsize.ItemIndex", 30);
  c.Saver->LoadValues();
  auto* textsize = c.Form->Find<TNxComboBoxItem>(u"textsize");
  EXPECT_EQ(textsize->ItemIndex(), 30);
  EXPECT_EQ(U8(textsize->Value()), "16");
}

// ---- A form from design text ---------------------------------------------------------------------

namespace {

// A form made as the programs make theirs: the catalogue fragment, an XML storage and a saver
// that loads when the form is created and saves when it is destroyed.
class TSaverDesignForm : public TForm {
  VLMX_CLASS(TSaverDesignForm, TForm)

 public:
  // The path of the settings file, which DesignText() puts into the text. It is static because the
  // constructor builds the text, so there is no earlier moment to hand the path to an instance; a
  // test sets it before it creates the form.
  static WideString FileName;
  // The handlers write through this pointer without a check, so it must be set before the form is
  // created. The vector must also outlive the form, because FormDestroy adds the last entry during
  // destruction.
  static std::vector<std::string>* Log;

  // The classes are registered before InitializeForm reads the text, because the text names them
  // and the reader has to find each name to create the object.
  explicit TSaverDesignForm(TComponent* owner) : TForm(owner) {
    RegisterCatalogueClasses();
    rsRegisterPropSaverClasses();
    RegisterClasses<TrsXMLData>();
    InitializeForm(DesignText());
  }
  // Ties the handler names in the design text to methods. A name here must match the one after
  // OnCreate, OnDestroy or OnAfterLoad in the text. SaverLoaded can be private, since its address
  // is taken inside the class.
  static void Publish(TPublished<TSaverDesignForm>& p) {
    p.Method(u"FormCreate", &TSaverDesignForm::FormCreate);
    p.Method(u"FormDestroy", &TSaverDesignForm::FormDestroy);
    p.Method(u"SaverLoaded", &TSaverDesignForm::SaverLoaded);
  }
  // Logs the value as well as the event. The control starts at 75 and the file holds 90, so the
  // number shows whether the load had already happened when the form's own handler ran.
  void FormCreate(TObject*) {
    Log->push_back("form create, jpegquality " + U8(Find<TNxTrackBarItem>(u"jpegquality")->Value()));
  }
  void FormDestroy(TObject*) { Log->push_back("form destroy"); }

  // The catalogue controls come straight after the form's own properties, inside the form object,
  // so that the saver's paths find them on the form. The objects then follow in the order in which
  // they refer to each other: the XML data, the storage that names it, the saver that names the
  // storage.
  static WideString DesignText() {
    return u"object SaverDesignForm: TSaverDesignForm\n"
           u"  ClientWidth = 582\n"
           u"  ClientHeight = 176\n"
           u"  OnCreate = FormCreate\n"
           u"  OnDestroy = FormDestroy\n" +
           CatalogueDesignText() +
           u"  object rsXMLData1: TrsXMLData\n"
           u"    FileDir = fdCustom\n"
           u"    FileName = '" +
           FileName +
           u"'\n"
           u"  end\n"
           u"  object rsStorage1: TrsStorage\n"
           u"    Active = True\n"
           u"    StorageData = rsXMLData1\n"
           u"  end\n"
           u"  object rsPropSaver1: TrsPropSaver\n"
           u"    Storage = rsStorage1\n"
           u"    Options = [poStoreDefValues]\n"
           u"    RootSection = 'vellumix3'\n"
           u"    WhenLoad = wlOnCreate\n"
           u"    WhenSave = wsOnDestroy\n"
           u"    OnAfterLoad = SaverLoaded\n"
           u"    Properties.Strings = " +
           CataloguePathListText() +
           u"\n"
           u"  end\n"
           u"end\n";
  }

 private:
  // Runs after the saver has loaded. Its place in the log, before or after the entry of
  // FormCreate, shows the order of the two.
  void SaverLoaded(TObject*) { Log->push_back("saver loaded"); }
};

WideString TSaverDesignForm::FileName;
// Null until a test points it at its own log; no form of this class may be created before that.
std::vector<std::string>* TSaverDesignForm::Log = nullptr;

}  // namespace

TEST(TrsPropSaverCatalogue, FormFromDesignTextLoadsOnCreateAndSavesOnDestroy) {
  TempDir dir;
  const WideString file = dir.File("settings.xml");
  {
    // Writes the settings file that the form will find. The block ends before the form is created,
    // so the two share nothing but the file.
    TrsStorage storage(nullptr);
    TrsXMLData data(nullptr);
    // The form's design text uses fdCustom with the same name. Both must agree, or the form would
    // read another file than the one written here.
    data.SetFileDir(fdCustom);
    data.SetFileName(file);
    storage.SetStorageData(&data);
    // Differs from the initial 75, so a 90 in the control can only come from the file.
    storage.WriteString(u"\\vellumix3\\jpegquality.Value", u"90");
    storage.WriteInteger(u"\\vellumix3\\textsize.ItemIndex", 11);
    // Must be in the file beforehand, so that its absence at the end shows that the save removed
    // it.
    storage.WriteString(u"\\vellumix3\\saveinfolder.Text", u"dropped on save");
    storage.Save();
    // The data object is declared after the storage and so is destroyed before it. Detaching it
    // first keeps the storage from holding on to a data object that is gone.
    storage.SetStorageData(nullptr);
  }
  // Declared outside the block of the form, because the form still writes to it while it is
  // destroyed.
  std::vector<std::string> log;
  TSaverDesignForm::Log = &log;
  TSaverDesignForm::FileName = file;
  {
    // The constructor does it all: it reads the text, connects the saver and raises the create
    // event, so the load is over when this line is done.
    Owned<TSaverDesignForm> form(new TSaverDesignForm(nullptr));
    auto* saver = form->Find<TrsPropSaver>(u"rsPropSaver1");
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(saver->Storage(), form->Find<TrsStorage>(u"rsStorage1"));
    EXPECT_EQ(saver->Options(), TrsPropSaverOptions{poStoreDefValues});
    EXPECT_EQ(saver->FormPlacementOptions(), TrsPropSaverFormPlacements{});
    // The design text says 'vellumix3'; the saver puts a backslash on either side, and an entry's
    // key is this text followed by its name.
    EXPECT_EQ(U8(saver->PreparedRootSection()), "\\vellumix3\\");
    EXPECT_EQ(saver->Properties()->Count(), kCataloguePathCount);
    EXPECT_EQ(saver->WhenLoad(), wlOnCreate);
    EXPECT_EQ(saver->WhenSave(), wsOnDestroy);
    // Exactly two entries in this order: the saver's hook loads first and then calls the form's
    // own handler, which finds 90 already in place.
    EXPECT_EQ(log, (std::vector<std::string>{"saver loaded", "form create, jpegquality 90"}));
    EXPECT_EQ(U8(form->Find<TNxComboBoxItem>(u"textsize")->Value()), "24");
    // Changed after the load and never saved by hand, so only the save at destruction can carry
    // this text into the file.
    form->Find<TNxTextItem>(u"copyrighttag")->SetValue(u"saved on destroy");
  }
  // The saver has no handler for the end of a save, so the log can't show the save itself; the
  // file read below does.
  EXPECT_EQ(log.back(), "form destroy");

  // A new storage and data object, so that the values checked come from the file and not from
  // anything the form held in memory.
  TrsStorage storage(nullptr);
  TrsXMLData data(nullptr);
  data.SetFileDir(fdCustom);
  data.SetFileName(file);
  storage.SetStorageData(&data);
  storage.Load();
  EXPECT_EQ(U8(storage.ReadString(u"\\vellumix3\\copyrighttag.Value", u"")), "saved on destroy");
  EXPECT_EQ(U8(storage.ReadString(u"\\vellumix3\\jpegquality.Value", u"")), "90");
  // The XML file has to keep the key type as well as the text, or the 11 would come back as a
  // string.
  EXPECT_EQ(storage.KeyType(u"\\vellumix3\\textsize.ItemIndex"), kvInteger);
  EXPECT_EQ(storage.ReadInteger(u"\\vellumix3\\textsize.ItemIndex", 0), 11);
  EXPECT_FALSE(storage.KeyExist(u"\\vellumix3\\saveinfolder.Text"));
  storage.SetRootSection(u"\\vellumix3");
  // 61 paths less saveinfolder.Text, which makes 60. The empty settings are among them, because
  // the saver has poStoreDefValues.
  EXPECT_EQ(storage.KeyCount(), kCataloguePathCount - 1);
  storage.SetStorageData(nullptr);
}
