// The new template file: its bytes for the catalogue's initial values and for the value kinds,
// the path lines, the code page and the replacement of files.
#include <gtest/gtest.h>

#include <memory>

#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/CatalogueForm.h"
#include "apps/catalogue/NewTemplate.h"
#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"
#include "platform/locale/CodePage.h"

using namespace vlmx;

namespace {

// Lets unique_ptr release the form through Free instead of delete. It takes the base pointer, so
// the same deleter serves other classes derived from TObject.
struct FreeDeleter {
  void operator()(TObject* o) const { Free(o); }
};

// The value text of every path with the catalogue's initial values.
const char* const kInitialValues[kCataloguePathCount] = {
    "",                                                 // copyrighttag.Value
    "75",                                               // jpegquality.Value
    "cbUnChecked",                                      // keepratioaspect.State
    "0",                                                // maxheight.Value
    "0",                                                // maxwidth.Value
    "300",                                              // percentage.Value
    "cbUnChecked",                                      // progressivejpeg.State
    "",                                                 // savein.Text
    "{Filename} Page {PageNo}",                         // singlepagetiffnameformat.Value
    "4",                                                // zeropadding.Value
    "",                                                 // pdfauthorname.Value
    "#000000",                                          // textcolor.Value
    "New Times Roman",                                  // textfont.Value
    "7",                                                // textsize.ItemIndex
    "0",                                                // textxpad.Value
    "0",                                                // textypad.Value
    "0",                                                // textat.ItemIndex
    "merged.tif",                                       // multitifffilename.Text
    "1 Bit",                                            // colordepth.Value
    "Merge All Documents to a Single Multipages TIFF",  // imageformat.Text
    "As Is",                                            // ImageOrientation.Value
    "As Is",                                            // resizingmethod.Value
    "None",                                             // samplingmethod.Value
    "None",                                             // textalignment.Value
    "As Is",                                            // tiffcompression.Value
    "As Is",                                            // tiffcolorspace.Value
    "Letter",                                           // papersize.Value
    "",                                                 // pdfauthorname.Value
    "Normal",                                           // PDFCompression.Value
    "40 Bit",                                           // pdfencryptionlevel.Value
    "",                                                 // pdfimageformat.Value
    "80",                                               // pdfjpegquality.Value
    "Portrait",                                         // pdforientation.Value
    "",                                                 // pdfownerpassword.Value
    "",                                                 // pdfuserpassword.Value
    "False",                                            // keep_structure.Checked
    "cbUnChecked",                                      // keepiptcheader.State
    "cbUnChecked",                                      // pdfallowcopy.State
    "cbUnChecked",                                      // pdfallowediting.State
    "cbUnChecked",                                      // pdfallowprinting.State
    "cbUnChecked",                                      // textbold.State
    "cbUnChecked",                                      // textdropshadow.State
    "cbUnChecked",                                      // textitalic.State
    "cbUnChecked",                                      // texttrimspacing.State
    "Pages",                                            // Pagestextname.Value
    "Page",                                             // Pagetextname.Value
    ".jpg",                                             // jpgext.Value
    ".tif",                                             // tiffext.Value
    "cbChecked",                                        // useorgfileext.State
    "cbUnChecked",                                      // grayscale.State
    "72",                                               // dotsperinch.Value
    "As Is",                                            // sharpen.Value
    "cbUnChecked",                                      // pdfflattenform.State
    "cbUnChecked",                                      // savetoorginalfolder.State
    "",                                                 // saveinfolder.Text
    "YCbCr",                                            // tiffjpegcolorspace.Value
    "As Is",                                            // tiffcompressionbw.Value
    "As Is",                                            // tiffcompressioncolor.Value
    "Normal",                                           // tiffzip.Value
    "As Is",                                            // tiffbwcolordepth.Value
    "As Is",                                            // tiffcolorcolordepth.Value
};

// Builds the expected bytes of one setting, with the path and the value copied as they are.
// Nothing is escaped or trimmed here, so a test passes the path as it should stand in the tags:
// Element("jpegquality.Value", "75") gives the opening tag, 75 and the closing tag with no space
// between.
std::string Element(const std::string& path, const std::string& value) {
  return "<" + path + ">" + value + "</" + path + ">";
}

// Puts the fixed head and tail around the elements. The line breaks are CR LF, with one before the
// first element and one after the last but none between elements, so a body is made by plain
// concatenation.
std::string FileOf(const std::string& body) {
  return "<?xml version=\"1.0\" ?>\r\n<!-- Vellumix 3 Settings -->\r\n<DOCUMENT><vellumix3>\r\n" + body +
         "\r\n</vellumix3></DOCUMENT>\r\n";
}

// Gives each test a new form with its initial values and an empty folder of its own, so values set
// in one test cannot reach another. Write and WriteCatalogue go through the real file and return
// its raw bytes, which lets the tests see line ends and the code page.
class NewTemplateTest : public ::testing::Test {
 protected:
  // The form is created without an owner, so this pointer alone has to free it.
  std::unique_ptr<TCatalogueForm, FreeDeleter> FForm{new TCatalogueForm(nullptr)};
  TempDir FDir;
  // Must stay below FDir: members are initialised in the order of declaration, and this
  // initialiser already calls FDir.
  WideString FFile = FDir.File("old.bts");

  // Writes the file for the given path lines and gives its bytes.
  std::string Write(std::initializer_list<const char16_t*> paths) {
    TStringList list;
    for (const char16_t* p : paths) list.Add(p);
    // The list is local and the file is complete when the call returns, so a second Write in the
    // same test overwrites the first result and can be compared by itself.
    WriteNewTemplate(FForm.get(), list, FFile);
    return ReadBytes(FDir.Path() / "old.bts");
  }
  // Takes the path lines from the form's own setlist instead of a list made by the test, so the
  // lines the form starts with are checked along with the values.
  std::string WriteCatalogue() {
    WriteNewTemplate(FForm.get(), *FForm->setlist()->Lines(), FFile);
    return ReadBytes(FDir.Path() / "old.bts");
  }
};

}  // namespace

// Joins path i of the catalogue with entry i of kInitialValues, so a path added or moved in the
// catalogue needs the same change in that table. Equal paths are not merged: the table's notes
// show pdfauthorname.Value at indexes 10 and 27, and both are written.
TEST_F(NewTemplateTest, InitialValuesFileByteForByte) {
  std::string body;
  for (int i = 0; i < kCataloguePathCount; ++i)
    body += Element(WideToUtf8(CataloguePropertyPaths()[size_t(i)]), kInitialValues[i]);
  const std::string bytes = WriteCatalogue();
  EXPECT_EQ(bytes, FileOf(body));
  // Repeats the start of the body as a literal, independent of Element and FileOf. Its offset is
  // 54: the declaration has 22 characters, the comment 28, and each is followed by a two-byte line
  // end.
  EXPECT_EQ(bytes.find("<DOCUMENT><vellumix3>\r\n<copyrighttag.Value></copyrighttag.Value>"
                       "<jpegquality.Value>75</jpegquality.Value>"
                       "<keepratioaspect.State>cbUnChecked</keepratioaspect.State>"
                       "<maxheight.Value>0</maxheight.Value>"),
            54u);
  EXPECT_NE(bytes.find("<textsize.ItemIndex>7</textsize.ItemIndex>"), std::string::npos);
  EXPECT_NE(bytes.find("<textat.ItemIndex>0</textat.ItemIndex>"), std::string::npos);
}

TEST_F(NewTemplateTest, CheckBoxItemStatesAndCheckBoxControls) {
  // A grayed item is written as cbUnChecked, since the file tells only checked from not checked.
  // For these items the Value property gives the same state name as State.
  FForm->Find<TNxCheckBoxItem>(u"textbold")->SetState(cbGrayed);
  FForm->Find<TNxCheckBoxItem>(u"textitalic")->SetState(cbChecked);
  // The control gets the form as its owner and then a name, which is what lets the path
  // nxcheck.Checked find it. Being another class than the inspector items, it is written as True
  // or False.
  auto* nx = new TNxCheckBox(FForm.get());
  nx->SetName(u"nxcheck");
  nx->SetChecked(true);
  EXPECT_EQ(Write({u"textbold.State", u"textitalic.State", u"textitalic.Value", u"nxcheck.Checked",
                   u"useorgfileext.State"}),
            FileOf(Element("textbold.State", "cbUnChecked") + Element("textitalic.State", "cbChecked") +
                   Element("textitalic.Value", "cbChecked") + Element("nxcheck.Checked", "True") +
                   Element("useorgfileext.State", "cbChecked")));
  nx->SetChecked(false);
  EXPECT_EQ(Write({u"nxcheck.Checked"}), FileOf(Element("nxcheck.Checked", "False")));
}

// The expected bytes hold the ampersand, angle brackets and quotes just as they were set.
// Replacing them by XML entities would change the format and fail here, for ordinary values and
// passwords alike.
TEST_F(NewTemplateTest, ValuesAreWrittenWithoutEscaping) {
  FForm->Find<TNxTextItem>(u"copyrighttag")->SetValue(u"(c) A&B <Studio> \"x\" 'y'");
  FForm->Find<TNxTextItem>(u"pdfuserpassword")->SetValue(u"s3cr&t<");
  EXPECT_EQ(Write({u"copyrighttag.Value", u"pdfuserpassword.Value"}),
            FileOf(Element("copyrighttag.Value", "(c) A&B <Studio> \"x\" 'y'") +
                   Element("pdfuserpassword.Value", "s3cr&t<")));
}

TEST_F(NewTemplateTest, PathLinesAreTrimmedInBothTags) {
  // Blanks and tabs go from the ends of a line but stay inside it, so the second tag keeps its
  // space after the dot. The property name is trimmed again for the lookup, which is why that line
  // still gives the index 7. The lower-case name is not taken for ItemIndex and gives 16.
  EXPECT_EQ(Write({u"  jpegquality.Value \t", u"\ttextsize. ItemIndex ", u" textsize.itemindex"}),
            FileOf(Element("jpegquality.Value", "75") + Element("textsize. ItemIndex", "7") +
                   Element("textsize.itemindex", "16")));  // "ItemIndex" compares case-sensitively
}

TEST_F(NewTemplateTest, PathsBeyondTheValueTableGetTheirOwnValueOrNothing) {
  FForm->Find<TNxButtonEdit>(u"savein")->SetText(u"D:\\Out");
  FForm->Find<TsCheckBox>(u"keep_structure")->SetChecked(true);
  FForm->Find<TsCheckBox>(u"savetoorginalfolder")->SetChecked(true);
  // Each line yields an element, even when nothing can be read for it: setlist.Text names a
  // component without a value here, noseparator has no dot, and the empty line gives a pair of
  // tags with empty names. The two check boxes are of one class, so the property name decides
  // between True and cbChecked.
  EXPECT_EQ(Write({u"jpegquality.Value", u"saveinfolder.Text", u"savein.Text", u"keep_structure.Checked",
                   u"savetoorginalfolder.State", u"setlist.Text", u"noseparator", u""}),
            FileOf(Element("jpegquality.Value", "75") + Element("saveinfolder.Text", "") +
                   Element("savein.Text", "D:\\Out") + Element("keep_structure.Checked", "True") +
                   Element("savetoorginalfolder.State", "cbChecked") + Element("setlist.Text", "") +
                   Element("noseparator", "") + Element("", "")));
  // The third state counts as unchecked here too, as it does for the inspector's check box items.
  FForm->Find<TsCheckBox>(u"savetoorginalfolder")->SetState(cbGrayed);
  EXPECT_EQ(Write({u"savetoorginalfolder.State"}),
            FileOf(Element("savetoorginalfolder.State", "cbUnChecked")));
}

TEST_F(NewTemplateTest, TheFileIsInTheEightBitCodePage) {
  FForm->Find<TNxTextItem>(u"copyrighttag")->SetValue(u"\u00a9 Caf\u00e9 \u20ac \u0416");
  EXPECT_EQ(Write({u"copyrighttag.Value", u"ImageOrientation.Value"}),
            FileOf(Element("copyrighttag.Value", "\xA9 Caf\xE9 \x80 ?") +
                   Element("ImageOrientation.Value", "As Is")));
  // The text of this choice ends in a degree sign, which must go out as the single byte B0 and not
  // as the two bytes of UTF-8.
  FForm->Find<TNxComboBoxItem>(u"ImageOrientation")->SetItemIndex(1);
  EXPECT_EQ(Write({u"ImageOrientation.Value"}),
            FileOf(Element("ImageOrientation.Value", "Rotate Clockwise 90\xB0")));
}

// The first setting, in the order of the list, whose path or value loses characters to '?'.
TEST_F(NewTemplateTest, FirstSettingWhoseCharactersTheCodePageLacks) {
  // The cases rely on what page 1252 contains. Another page may have the Cyrillic letter or lack
  // the accented ones, and then a different setting would come first.
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  TStringList list;
  for (const char16_t* p :
       {u"jpegquality.Value", u" copyrighttag.Value ", u"pdfauthorname.Value", u" x\u0416 "})
    list.Add(p);
  const struct {
    const char16_t* Copyright;
    const char16_t* Caption;
    const char16_t* Expected;
  } cases[] = {
      {u"\u00a9 Caf\u00e9 \u20ac?", u"", u"x\u0416"},
      {u"\u0416", u"\u0101", u"copyrighttag.Value"},
      {u"plain", u"\u0101", u"pdfauthorname.Value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Copyright));
    FForm->Find<TNxTextItem>(u"copyrighttag")->SetValue(c.Copyright);
    FForm->Find<TNxTextItem>(u"pdfauthorname")->SetValue(c.Caption);
    EXPECT_EQ(WideToUtf8(FirstReplacedSetting(FForm.get(), list)), WideToUtf8(c.Expected));
  }
  // Without the path that holds the Cyrillic letter, and with values that fit the page, nothing is
  // lost and the result is empty.
  list.Delete(3);
  FForm->Find<TNxTextItem>(u"copyrighttag")->SetValue(u"caf\u00e9");
  FForm->Find<TNxTextItem>(u"pdfauthorname")->SetValue(u"");
  EXPECT_EQ(FirstReplacedSetting(FForm.get(), list), u"");
}

TEST_F(NewTemplateTest, ReplacesAnExistingFileAndLeavesItWhenTheWriteFails) {
  WriteBytes(FDir.Path() / "old.bts", "previous");
  EXPECT_EQ(Write({u"tiffzip.Value"}), FileOf(Element("tiffzip.Value", "Normal")));

  TStringList list;
  list.Add(u"tiffzip.Value");
  // The parent folder does not exist, so creating the file must fail, and the message has to name
  // this path.
  const WideString unwritable = FDir.File("missing-folder/new.bts");
  try {
    WriteNewTemplate(FForm.get(), list, unwritable);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_TRUE(IsFileError(e.Message(), u"Cannot create file", unwritable));
  }
  EXPECT_EQ(ReadBytes(FDir.Path() / "old.bts"), FileOf(Element("tiffzip.Value", "Normal")));
}

TEST_F(NewTemplateTest, ValueTextByKind) {
  auto* font = FForm->Find<TNxFontNameItem>(u"textfont");
  font->SetItemIndex(-1);
  // Index and text are read separately: with no entry selected ItemIndex gives -1, while Value
  // still gives the font's name.
  EXPECT_EQ(NewTemplateValueText(font, u"ItemIndex"), u"-1");
  EXPECT_EQ(NewTemplateValueText(font, u"Value"), u"New Times Roman");
  // The colour item gives its value whatever the property is called, so an unknown name does not
  // make it empty.
  EXPECT_EQ(NewTemplateValueText(FForm->FindComponent(u"textcolor"), u"Whatever"), u"#000000");
  EXPECT_EQ(NewTemplateValueText(FForm->FindComponent(u"pdfjpegquality"), u"Value"), u"80");
  EXPECT_EQ(NewTemplateValueText(FForm->FindComponent(u"multitifffilename"), u"Text"), u"merged.tif");
  EXPECT_EQ(NewTemplateValueText(FForm->FindComponent(u"keep_structure"), u"Checked"), u"False");
  // The inspector is found but has no value of its own, and a null component stands for a name
  // that was not found. Both give an empty text, so a lookup result can be handed over without a
  // test for null.
  EXPECT_EQ(NewTemplateValueText(FForm->FindComponent(u"NextInspector1"), u"Value"), u"");
  EXPECT_EQ(NewTemplateValueText(nullptr, u"Value"), u"");
}
