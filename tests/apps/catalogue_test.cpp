// The settings catalogue: its items, controls, initial values and choices as the forms hold them
// after creation, the 61 property paths, and the value rules seen through the paths.
#include "apps/catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <memory>

#include "apps/catalogue/CatalogueForm.h"
#include "framework/controls/ControlKinds.h"
#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "framework/forms/Screen.h"
#include "framework/rtti/Properties.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"
#include "storage/util/rsUtils.h"

using namespace vlmx;

namespace {

// Forms end through Free() instead of a plain delete. The parameter is a TObject*, so the same
// deleter serves the catalogue form and the form class that one test declares locally.
struct FreeDeleter {
  void operator()(TObject* o) const { Free(o); }
};
using FormPtr = std::unique_ptr<TCatalogueForm, FreeDeleter>;

// Google Test traces, failure messages and the narrow class names in the tables need char text, so
// wide names pass through here first.
std::string U8(const WideString& s) { return WideToUtf8(s); }

// Writes a list as one line, so a failed comparison shows the whole list: the entries 1 Bit and 2
// Bits become "1 Bit|2 Bits". No bar follows the last entry, an empty list gives an empty text,
// and a leading bar means that the first entry is empty.
WideString Joined(const TStrings& lines) {
  WideString s;
  for (int i = 0; i < lines.Count(); ++i) s += (i ? u"|" : u"") + lines[i];
  return s;
}

// Google Test builds a new fixture for each TEST_F, so each test starts from a newly created form.
// Tests may therefore change properties without putting them back.
class CatalogueTest : public ::testing::Test {
 protected:
  // The form is created without an owner, which leaves FForm as the one that frees it.
  FormPtr FForm{new TCatalogueForm(nullptr)};
  // Gives the plain component for access to properties by name. The result is null when the form
  // has no component of that name, and the saveinfolder checks depend on that.
  TComponent* C(const WideString& name) const { return FForm->FindComponent(name); }
  template <class T>
  T* Get(const WideString& name) const {
    // An ASSERT macro can't be used in a function that returns a value, so a missing component is
    // recorded as a failure and null still goes back to the caller. A caller that wants to stop
    // there needs its own ASSERT_NE.
    T* c = FForm->Find<T>(name);
    EXPECT_NE(c, nullptr) << U8(name);
    return c;
  }
};

}  // namespace

// Compares the inspector with the table row by row. The position of a row is part of the
// expectation, so a new item belongs in the table at the place where the inspector holds it.
TEST_F(CatalogueTest, InspectorItemsInOrderWithTheirInitialValues) {
  struct Row {
    const char16_t* Name;
    const char* Class;
    const char16_t* Caption;
    const char16_t* Parent;  // nullptr: a group header
    const char16_t* Value;
    int ItemIndex;  // combo box items only
  };
  // Stands for "no choice selected", and fills the column for items that aren't combo boxes. A
  // combo box can show a text and still have -1: tiffzip and PDFCompression have the same choices
  // and both show "Normal", yet the first has index 1 and the second -1.
  constexpr int n = -1;
  // A row's Parent is the Name of an earlier row. Value is the text after creation, and ItemIndex
  // is listed separately because the two need not agree: colordepth shows "1 Bit" with index 0.
  const Row rows[] = {
      {u"NxTextItem1", "TNxTextItem", u"Image Settings", nullptr, u"", n},
      {u"tiffcompression", "TNxComboBoxItem", u"TIFF Compression", u"NxTextItem1", u"As Is", 0},
      {u"tiffcolorspace", "TNxComboBoxItem", u"TIFF Colorspace", u"tiffcompression", u"As Is", 0},
      {u"tiffjpegcolorspace", "TNxComboBoxItem", u"TIFF JPEG Colorspace", u"tiffcompression", u"YCbCr", n},
      {u"tiffzip", "TNxComboBoxItem", u"TIFF ZIP Compression", u"tiffcompression", u"Normal", 1},
      {u"tiffcompressioncolor", "TNxComboBoxItem", u"Mixed Mode Color Pages Compression", u"tiffcompression",
       u"As Is", 0},
      {u"tiffcolorcolordepth", "TNxComboBoxItem", u"Color Depth", u"tiffcompressioncolor", u"As Is", 0},
      {u"tiffcompressionbw", "TNxComboBoxItem", u"Mixed Mode Grayscale Pages Compression", u"tiffcompression",
       u"As Is", 0},
      {u"tiffbwcolordepth", "TNxComboBoxItem", u"Color Depth", u"tiffcompressionbw", u"As Is", 0},
      {u"PDFCompression", "TNxComboBoxItem", u"PDF Compression", u"NxTextItem1", u"Normal", n},
      {u"pdfencryptionlevel", "TNxComboBoxItem", u"PDF Encryption Level", u"PDFCompression", u"40 Bit", n},
      {u"pdfuserpassword", "TNxTextItem", u"PDF User Password", u"PDFCompression", u"", n},
      {u"pdfownerpassword", "TNxTextItem", u"PDF Owner Password", u"PDFCompression", u"", n},
      {u"pdfauthorname", "TNxTextItem", u"PDF Author Name", u"PDFCompression", u"", n},
      {u"pdfimageformat", "TNxComboBoxItem", u"PDF Image Format", u"PDFCompression", u"", n},
      {u"pdfjpegquality", "TNxTrackBarItem", u"PDF JPEG Quality", u"pdfimageformat", u"80", n},
      {u"pdfallowcopy", "TNxCheckBoxItem", u"PDF Allow Copying", u"PDFCompression", u"false", n},
      {u"pdfallowprinting", "TNxCheckBoxItem", u"PDF Allow Printing", u"PDFCompression", u"false", n},
      {u"pdfallowediting", "TNxCheckBoxItem", u"PDF Allow Editing", u"PDFCompression", u"false", n},
      {u"pdfflattenform", "TNxCheckBoxItem", u"PDF Flatten Form Fields", u"PDFCompression", u"false", n},
      {u"resizingmethod", "TNxComboBoxItem", u"Resizing Method", u"NxTextItem1", u"As Is", 0},
      {u"samplingmethod", "TNxComboBoxItem", u"Resampling Method", u"resizingmethod", u"None", 0},
      {u"papersize", "TNxComboBoxItem", u"Paper Size", u"resizingmethod", u"Letter", n},
      {u"pdforientation", "TNxComboBoxItem", u"PDF Page Orientation", u"papersize", u"Portrait", n},
      {u"maxwidth", "TNxTextItem", u"Width", u"resizingmethod", u"0", n},
      {u"maxheight", "TNxTextItem", u"Height", u"resizingmethod", u"0", n},
      {u"keepratioaspect", "TNxCheckBoxItem", u"Keep Ratio Aspect", u"resizingmethod", u"false", n},
      {u"percentage", "TNxTrackBarItem", u"Percentage (%)", u"resizingmethod", u"300", n},
      {u"jpegquality", "TNxTrackBarItem", u"JPEG / PNG Quality (%)", u"NxTextItem1", u"75", n},
      {u"progressivejpeg", "TNxCheckBoxItem", u"Progressive JPEG", u"NxTextItem1", u"false", n},
      {u"keepiptcheader", "TNxCheckBoxItem", u"Keep IPTC Header", u"NxTextItem1", u"false", n},
      {u"dotsperinch", "TNxComboBoxItem", u"Dots Per Inch", u"NxTextItem1", u"72", 0},
      {u"ImageOrientation", "TNxComboBoxItem", u"Image Orientation", u"NxTextItem1", u"As Is", 0},
      {u"sharpen", "TNxComboBoxItem", u"Sharpen", u"NxTextItem1", u"As Is", 0},
      {u"colordepth", "TNxComboBoxItem", u"Color Depth", u"NxTextItem1", u"1 Bit", 0},
      {u"grayscale", "TNxCheckBoxItem", u"Gray Scale", u"NxTextItem1", u"false", n},
      {u"NxTextItem2", "TNxTextItem", u"Text Captioning", nullptr, u"", n},
      {u"textcaption", "TNxComboBoxItem", u"Text Caption", u"NxTextItem2", u"", n},
      {u"textfont", "TNxFontNameItem", u"Font Type", u"NxTextItem2", u"New Times Roman", 0},
      {u"textbold", "TNxCheckBoxItem", u"Bold", u"textfont", u"false", n},
      {u"textitalic", "TNxCheckBoxItem", u"Italic", u"textfont", u"false", n},
      {u"textcolor", "TNxColorItem", u"Font Color", u"NxTextItem2", u"#000000", n},
      {u"textsize", "TNxComboBoxItem", u"Font Size", u"NxTextItem2", u"16", 7},
      {u"texttrimspacing", "TNxCheckBoxItem", u"Trim Spacing from Text", u"NxTextItem2", u"false", n},
      {u"textalignment", "TNxComboBoxItem", u"Text Alignment", u"NxTextItem2", u"None", 0},
      {u"textat", "TNxComboBoxItem", u"Caption At", u"textalignment", u"None", 0},
      {u"textxpad", "TNxTextItem", u"Alignment X Padding", u"textalignment", u"0", n},
      {u"textypad", "TNxTextItem", u"Alignment Y Padding", u"textalignment", u"0", n},
      {u"textdropshadow", "TNxCheckBoxItem", u"Drop Shadow", u"NxTextItem2", u"false", n},
      {u"NxTextItem3", "TNxTextItem", u"Files Properties", nullptr, u"", n},
      {u"singlepagetiffnameformat", "TNxTextItem", u"Single Page File Name Format", u"NxTextItem3",
       u"{Filename} Page {PageNo}", n},
      {u"zeropadding", "TNxComboBoxItem", u"Zero Padding", u"singlepagetiffnameformat", u"4", 3},
      {u"copyrighttag", "TNxTextItem", u"Copyright Tag", u"NxTextItem3", u"", n},
      {u"Pagetextname", "TNxTextItem", u"Text \"Page\"", u"NxTextItem3", u"Page", n},
      {u"Pagestextname", "TNxTextItem", u"Text \"Pages\"", u"NxTextItem3", u"Pages", n},
      {u"tiffext", "TNxComboBoxItem", u"TIFF File Extension", u"NxTextItem3", u".tif", n},
      {u"jpgext", "TNxComboBoxItem", u"JPEG File Extension", u"NxTextItem3", u".jpg", n},
      {u"useorgfileext", "TNxCheckBoxItem", u"Use Original Extension if same format", u"NxTextItem3", u"true",
       n},
  };
  // The loop below indexes rows up to kCatalogueItemCount. A catalogue that grows without this
  // table then stops the build instead of reading past the end of the array.
  static_assert(std::size(rows) == kCatalogueItemCount);
  auto* inspector = Get<TNextInspector>(u"NextInspector1");
  ASSERT_NE(inspector, nullptr);
  // Has to end the test on a mismatch, because the loop asks for Items(i) up to the expected
  // count.
  ASSERT_EQ(inspector->ItemCount(), kCatalogueItemCount);
  for (int i = 0; i < kCatalogueItemCount; ++i) {
    const Row& r = rows[i];
    // Puts the item's name into each failure message of this pass, which would otherwise show just
    // the differing values.
    SCOPED_TRACE(U8(r.Name));
    TNxPropertyItem* item = inspector->Items(i);
    EXPECT_EQ(item->Name(), r.Name);
    EXPECT_EQ(U8(item->ClassName()), r.Class);
    // The items belong to the form, not to the inspector that lists them, which fits with the
    // tests finding them by name through the form.
    EXPECT_EQ(item->Owner(), FForm.get());
    EXPECT_EQ(item->Caption(), r.Caption);
    // Both sides turn "no parent" into "-". A group header that gains a parent, or an item that
    // loses its own, then fails as an ordinary text comparison without following a null pointer.
    EXPECT_EQ(item->ParentItem() ? item->ParentItem()->Name() : WideString(u"-"), r.Parent ? r.Parent : u"-");
    // Exactly the group headers, the rows without a parent, are expected to be read-only.
    EXPECT_EQ(item->ReadOnly(), r.Parent == nullptr);
    EXPECT_EQ(item->Value(), r.Value);
    // Reads the value a second time through the published property, since that is the way the
    // property paths reach it. Both ways must give the same text.
    EXPECT_EQ(GetStrProp(item, u"Value"), r.Value);
    // The cast also accepts classes derived from TNxComboBoxItem. For other items the -1 in the
    // table isn't compared with anything.
    if (auto* combo = dynamic_cast<TNxComboBoxItem*>(item)) {
      EXPECT_EQ(combo->ItemIndex(), r.ItemIndex);
    }
  }
  // The state must agree with the text in the table: useorgfileext is the one check box there that
  // starts as "true", and grayscale is one of those that start as "false".
  EXPECT_EQ(Get<TNxCheckBoxItem>(u"useorgfileext")->State(), cbChecked);
  EXPECT_EQ(Get<TNxCheckBoxItem>(u"grayscale")->State(), cbUnchecked);
}

// DefaultValue is a setting of its own and not the value an item starts with: percentage starts at
// 300 with a default of "100", and pdfjpegquality starts at 80 with an empty one.
TEST_F(CatalogueTest, TrackBarsAndOtherItemSettings) {
  struct Bar {
    const char16_t* Name;
    int Min, Max, Position;
    const char16_t* Default;
  };
  for (const Bar& b : {Bar{u"pdfjpegquality", 10, 100, 80, u""}, Bar{u"percentage", 5, 300, 300, u"100"},
                       Bar{u"jpegquality", 10, 100, 75, u"75"}}) {
    SCOPED_TRACE(U8(b.Name));
    auto* bar = Get<TNxTrackBarItem>(b.Name);
    EXPECT_EQ(bar->Min(), b.Min);
    EXPECT_EQ(bar->Max(), b.Max);
    EXPECT_EQ(bar->Position(), b.Position);
    EXPECT_EQ(bar->DefaultValue(), b.Default);
  }
  // These three items start as "As Is" in the item table, so the defaults checked here can't be
  // read from their initial values.
  EXPECT_EQ(Get<TNxComboBoxItem>(u"tiffcompression")->DefaultValue(), u"LZW");
  EXPECT_EQ(Get<TNxComboBoxItem>(u"tiffcompressioncolor")->DefaultValue(), u"LZW");
  EXPECT_EQ(Get<TNxComboBoxItem>(u"tiffcompressionbw")->DefaultValue(), u"CCITT G4");
  EXPECT_EQ(Get<TNxFontNameItem>(u"textfont")->DefaultValue(), u"New Times Roman");
  // Asks for at least one font and names none, so the test doesn't depend on a particular set of
  // fonts.
  EXPECT_GT(Get<TNxFontNameItem>(u"textfont")->Lines()->Count(), 0);
  EXPECT_EQ(Get<TNxTextItem>(u"pdfuserpassword")->PasswordChar(), u'*');
  EXPECT_EQ(Get<TNxTextItem>(u"pdfownerpassword")->PasswordChar(), u'*');
  // For these two and zeropadding, EmptyValue equals the text each one starts with in the item
  // table: "0", "0" and "4".
  EXPECT_EQ(Get<TNxTextItem>(u"maxwidth")->EmptyValue(), u"0");
  EXPECT_EQ(Get<TNxTextItem>(u"maxheight")->EmptyValue(), u"0");
  EXPECT_EQ(Get<TNxComboBoxItem>(u"zeropadding")->EmptyValue(), u"4");
  EXPECT_TRUE(Get<TNxColorItem>(u"textcolor")->WebColorFormat());
}

// Compares whole lists in order, because ItemIndex is a position in them: inserting a choice in
// the middle would change what every later index means.
TEST_F(CatalogueTest, ChoicesOfTheComboBoxItems) {
  // Shared by the three TIFF compression items. Only the main one adds "Mixed Mode" at the end, so
  // an index from 0 to 10 means the same choice in all three.
  const WideString tiff = u"As Is|None|CCITT G1|CCITT G3|CCITT G4|JPEG|JPEG v6|Packbits|LZW|Deflate|ZIP";
  // Used by three colour depth items. Index 0 is "As Is" and index 1 is "1 Bit".
  const WideString depth = u"As Is|1 Bit|2 Bits|4 Bits|8 Bits|24 Bits";
  struct Row {
    const char16_t* Name;
    // Owns its text, since the first row is put together at run time from the shared list and one
    // more choice.
    WideString Choices;
  };
  const Row rows[] = {
      {u"tiffcompression", tiff + u"|Mixed Mode"},
      {u"tiffcompressioncolor", tiff},
      {u"tiffcompressionbw", tiff},
      {u"tiffcolorspace", u"As Is|CMYK|YCbCr|RGB|RGB Palette|CIELab"},
      {u"tiffjpegcolorspace", u"RGB|CMYK|YCbCr|YCbCrK|GrayLev"},
      {u"tiffzip", u"Fastest|Normal|Maximum"},
      {u"PDFCompression", u"Fastest|Normal|Maximum"},
      {u"tiffcolorcolordepth", depth},
      {u"tiffbwcolordepth", depth},
      {u"colordepth", depth},
      {u"pdfencryptionlevel", u"40 Bit|128 Bit RC4|128 Bit AES|256 Bit AES"},
      {u"pdfimageformat", u"JPEG|PNG|BMP|TIFF G4|TIFF G3|TIFF G1"},
      {u"resizingmethod",
       u"As Is|Downsize by Pixels|Downsize by Percentage|By Paper Size|3/4x|1/2x|1/3x|1/4x"},
      {u"samplingmethod",
       u"None|Lanczos3|Bell|Triangle|Hermite|BSpline|Mitchell|Nearest|Bilinear|Bicubic|Linear|FastLinear|"
       u"ProjectWB|ProjectBW|WIC Nearest Neighbor|WIC Linear|WIC Cubic|WIC Fant"},
      {u"papersize", u"As Is|B5|B4|A5|A4|A3|A2|A1|A0|Letter|Legal|Tabloid|C Sheet|D Sheet|E Sheet"},
      {u"pdforientation", u"Portrait|Landscape"},
      {u"dotsperinch", u"72|96|100|150|200|300|400|800|1200"},
      {u"ImageOrientation",
       u"As Is|Rotate Clockwise 90\u00b0|Rotate CounterClockwise 90\u00b0|Rotate 180\u00b0|"
       u"Flip Left|Flip Down"},
      {u"sharpen", u"As Is|Sharpen|Sharpen More"},
      {u"textcaption",
       u"|{TotalPages}|{PageNo}|{OrgTotalPages}|{OrgPageNo}|{Filename}|{FilenameNoExt}|{OrgFilename}|"
       u"{OrgFilenameNoExt}|{Date}|{DateTime}|{MM}-{DD}-{YYYY}|{YYYY}|{YY}|{MMMM}|{MM}|{DDDD}|{DDD}|{DD}|"
       u"{HH}:{NN}:{SS}|{HH}|{NN}|{SS}"},
      {u"textsize", u"6|8|9|10|11|12|14|16|18|20|22|24|26|28|30|36|48|60|72|80|90|100|128|150|280|300|350"},
      {u"textalignment",
       u"None|Top Left|Top Middle|Top Right|Center Left|Center Middle|Center Right|Bottom Left|Bottom Middle|"
       u"Bottom Right|Vertical Left BottomUp|Vertical Left TopDown|Vertical Right BottomUp|"
       u"Vertical Right TopDown|Random|Random Corners"},
      {u"textat", u"First Page|Last Page|Even Pages|Odd Pages|Odd Pages Except First Page|All Pages"},
      {u"zeropadding", u"1|2|3|4|5|6|7|8|9|10"},
      {u"tiffext", u".tif|.TIF|.tiff|.TIFF"},
      {u"jpgext", u".jpg|.JPG|.jpeg|.JPEG|.jpe|.JPE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.Name));
    auto* combo = Get<TNxComboBoxItem>(r.Name);
    // The list is dereferenced on the next line, so a missing item must end the test here.
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(Joined(*combo->Lines()), r.Choices);
  }
  // The count is 22 placeholders plus the empty first choice, which Joined shows merely as a
  // leading bar.
  EXPECT_EQ(Get<TNxComboBoxItem>(u"textcaption")->Lines()->Count(), 23);
  // Indexes count from 0: 6, 8, 9, 10, 11, 12 and 14 take 0 to 6, so 16 has index 7. This matches
  // the index that textsize starts with.
  EXPECT_EQ(Get<TNxComboBoxItem>(u"textsize")->Lines()->Get(7), u"16");
}

TEST_F(CatalogueTest, SettingsControls) {
  auto* imageformat = Get<TNxComboBox>(u"imageformat");
  // The initial text and index 0 agree here: the text is the first of the ten entries compared
  // below.
  EXPECT_EQ(imageformat->Text(), u"Merge All Documents to a Single Multipages TIFF");
  EXPECT_EQ(imageformat->ItemIndex(), 0);
  EXPECT_EQ(Joined(*imageformat->Items()),
            u"Merge All Documents to a Single Multipages TIFF|"
            u"Extract One File to One Multipages TIFF (Each Row to It's Own File)|"
            u"Extract to Multiple Single Page TIFF|Merge All Documents to a Single PDF File|"
            u"Extract One File to One PDF File (Each Row to It's Own File)|"
            u"Extract to Multiple Single Page PDF Files|Extract to Multiple Single Page JPEG|"
            u"Extract to Multiple Single Page PNG|Extract to Multiple Single Page BMP|"
            u"Extract to Multiple Single Page JPEG 2000");
  EXPECT_TRUE(imageformat->ReadOnly());
  // Equal to the number of entries in the list above, so another output method would make the two
  // differ.
  EXPECT_EQ(imageformat->DropDownCount(), 10);
  EXPECT_EQ(imageformat->Hint(), u"Use the \"Extract .. \" method to get One Row to One File");
  auto* multi = Get<TNxComboBox>(u"multitifffilename");
  EXPECT_EQ(multi->Text(), u"merged.tif");
  EXPECT_EQ(Joined(*multi->Items()), u"merged.tif|{OrgFirstFilename}|{OrgLastFilename}");
  auto* savein = Get<TNxButtonEdit>(u"savein");
  EXPECT_EQ(savein->Text(), u"");
  EXPECT_EQ(savein->ButtonCaption(), u"...");
  EXPECT_EQ(Get<TsCheckBox>(u"keep_structure")->Caption(), u"Keep Sub-Folder Structure");
  EXPECT_EQ(Get<TsCheckBox>(u"savetoorginalfolder")->Caption(), u"Save to Original Folder");
  EXPECT_FALSE(Get<TsCheckBox>(u"keep_structure")->Checked());
  EXPECT_EQ(Get<TsCheckBox>(u"savetoorginalfolder")->State(), cbUnchecked);
  // These six are direct children of the form and are not visible. They are still reached by name,
  // so hiding them doesn't take them away from the property paths.
  for (const char16_t* name : {u"imageformat", u"multitifffilename", u"savein", u"keep_structure",
                               u"savetoorginalfolder", u"setlist"}) {
    auto* control = Get<TControl>(name);
    EXPECT_FALSE(control->Visible()) << U8(name);
    EXPECT_EQ(control->Parent(), FForm.get()) << U8(name);
  }
  auto* inspector = Get<TNextInspector>(u"NextInspector1");
  // The inspector isn't in the list of invisible controls above. What is checked for it is a size
  // of one by one and a place to the left of the form's edge.
  EXPECT_EQ(inspector->Width(), 1);
  EXPECT_EQ(inspector->Height(), 1);
  EXPECT_LT(inspector->Left(), 0);  // outside the client area
}

// Components are listed in the order of creation, and searches that go by class depend on that
// order, as the last test shows.
TEST_F(CatalogueTest, CreationOrderOfTheFragment) {
  std::vector<WideString> names;
  for (int i = 0; i < FForm->ComponentCount(); ++i) names.push_back(FForm->Components(i)->Name());
  // The sum is the inspector, the items, the five settings controls and setlist. It must hold
  // before the fixed positions and the last six names are read.
  ASSERT_EQ(names.size(), 1u + kCatalogueItemCount + 5u + 1u);
  EXPECT_EQ(names[0], u"NextInspector1");
  EXPECT_EQ(names[1], u"NxTextItem1");
  // Six is the five settings controls plus setlist, which comes last on this form.
  const std::vector<WideString> tail(names.end() - 6, names.end());
  EXPECT_EQ(tail, (std::vector<WideString>{u"imageformat", u"multitifffilename", u"savein", u"keep_structure",
                                           u"savetoorginalfolder", u"setlist"}));
}

// CatalogueDesignText takes design text for one more control. This test pins where that control
// lands and that it matches imageformat in everything but its name.
TEST_F(CatalogueTest, TheRegistryConvertersExtraComboBoxComesAfterTheOtherTwo) {
  class TConverterLike : public TForm {
   public:
    explicit TConverterLike(TComponent* owner) : TForm(owner) {
      // The fragment has neither the line that opens the form object nor its closing "end", so
      // both are added around it to get a complete design text.
      InitializeForm(u"object Form2: TForm\n" + CatalogueDesignText(ImageFormatComboBoxText(u"NxComboBox2")) +
                     u"end\n");
    }
  };
  std::unique_ptr<TConverterLike, FreeDeleter> form(new TConverterLike(nullptr));
  std::vector<WideString> names;
  // Six is again the length of the tail, but made up differently: the five settings controls plus
  // the extra combo box. No setlist follows them on this form.
  for (int i = form->ComponentCount() - 6; i < form->ComponentCount(); ++i)
    names.push_back(form->Components(i)->Name());
  EXPECT_EQ(names, (std::vector<WideString>{u"imageformat", u"multitifffilename", u"NxComboBox2", u"savein",
                                            u"keep_structure", u"savetoorginalfolder"}));
  auto* a = form->Find<TNxComboBox>(u"imageformat");
  auto* b = form->Find<TNxComboBox>(u"NxComboBox2");
  ASSERT_NE(b, nullptr);
  // Compared with imageformat itself instead of a second copy of the texts, which another test
  // already checks.
  EXPECT_EQ(b->Text(), a->Text());
  EXPECT_EQ(b->Items()->Text(), a->Items()->Text());
  EXPECT_EQ(b->ItemIndex(), 0);
  EXPECT_EQ(b->DropDownCount(), 10);
  EXPECT_EQ(b->Hint(), a->Hint());
}

// Checks the path list against the form: the same entries in setlist, and for each path but one an
// existing component with a published property of that name.
TEST_F(CatalogueTest, ThePathListInOrderAndWhatEachPathNames) {
  const std::vector<WideString>& paths = CataloguePropertyPaths();
  ASSERT_EQ(paths.size(), size_t{kCataloguePathCount});
  // Fixed positions at both ends and in between catch an insertion or a swap that the count alone
  // would miss.
  EXPECT_EQ(paths.front(), u"copyrighttag.Value");
  EXPECT_EQ(paths[13], u"textsize.ItemIndex");
  EXPECT_EQ(paths[54], u"saveinfolder.Text");
  EXPECT_EQ(paths.back(), u"tiffcolorcolordepth.Value");
  const TStrings& setlist = *FForm->setlist()->Lines();
  // Both lists are read with the same index below, so their lengths must agree first.
  ASSERT_EQ(setlist.Count(), kCataloguePathCount);
  // They count paths and not components, so a component named by two paths counts twice.
  int textItems = 0, comboItems = 0, checkItems = 0, trackBars = 0, comboControls = 0;
  for (int i = 0; i < kCataloguePathCount; ++i) {
    const WideString& path = paths[size_t(i)];
    SCOPED_TRACE(U8(path));
    EXPECT_EQ(setlist[i], path);
    // Splits at the first dot: "textsize.ItemIndex" gives the component "textsize" and the
    // property "ItemIndex".
    const size_t dot = path.find(u'.');
    ASSERT_NE(dot, WideString::npos);
    TComponent* c = C(path.substr(0, dot));
    // The one path without a component, as the control on the form is called savein. It stays in
    // the list and keeps its position, but there is nothing to inspect, so it is left out of the
    // counts.
    if (path == u"saveinfolder.Text") {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    // The component alone isn't enough: the paths are used through property access by name, so the
    // part after the dot must be a published property.
    EXPECT_TRUE(IsPublishedProp(c, path.substr(dot + 1)));
    // A bool adds 0 or 1. Combo box items are excluded here so that one that also passes as a text
    // item is counted once, on the next line.
    textItems += IsTextItem(c) && !IsComboBoxItem(c);
    comboItems += IsComboBoxItem(c);
    checkItems += IsCheckBoxItem(c);
    trackBars += IsTrackBarItem(c);
    comboControls += IsComboBoxControl(c);
  }
  // The five counts add up to 57 of the 61 paths. A path added to the catalogue needs its kind's
  // number raised here along with kCataloguePathCount.
  EXPECT_EQ(comboItems, 27);
  EXPECT_EQ(textItems, 12);  // the colour item included
  EXPECT_EQ(checkItems, 13);
  EXPECT_EQ(trackBars, 3);
  EXPECT_EQ(comboControls, 2);
  // 27 characters are the bracket and its line break (2), four spaces, the 18-character path with
  // its two quotes (20) and the closing line break (1). No comma comes before that break.
  EXPECT_EQ(CataloguePathListText().substr(0, 27), u"(\n    'copyrighttag.Value'\n");
}

// ---------------------------------------------------------------------------------------------
// The value rules, seen through the paths as the property saver uses them

TEST_F(CatalogueTest, TextSizeItemIndexBeyondTheChoicesLeavesTheValue) {
  // The 27 sizes have the indexes 0 to 26, so 30 selects none of them. The index is stored as
  // given and the text keeps its earlier "16".
  SetPropValue(C(u"textsize"), u"ItemIndex", Variant(int32_t{30}));
  EXPECT_EQ(GetOrdProp(C(u"textsize"), u"ItemIndex"), 30);
  EXPECT_EQ(GetStrProp(C(u"textsize"), u"Value"), u"16");
  // An index within the list brings the text along again, even after one outside it: entry 11 is
  // "24".
  SetPropValue(C(u"textsize"), u"ItemIndex", Variant(int32_t{11}));
  EXPECT_EQ(GetStrProp(C(u"textsize"), u"Value"), u"24");
  // The number is a position and not a font size: index 9 selects "20", while the size 9 has index
  // 2.
  SetPropValue(C(u"textsize"), u"ItemIndex", Variant(int32_t{9}));
  EXPECT_EQ(GetStrProp(C(u"textsize"), u"Value"), u"20");
}

TEST_F(CatalogueTest, JpegQualityIsClampedToItsRange) {
  struct Case {
    const char16_t* Loaded;
    int Position;
  };
  // The range is 10 to 100: 150 comes down to 100, 5 goes up to 10, and 90 stays.
  for (const Case& c : {Case{u"150", 100}, Case{u"5", 10}, Case{u"90", 90}}) {
    SetPropValue(C(u"jpegquality"), u"Value", Variant(WideString(c.Loaded)));
    EXPECT_EQ(GetOrdProp(C(u"jpegquality"), u"Position"), c.Position);
    // Value reads back as the clamped number and not as the text that was assigned, so "150"
    // becomes "100".
    EXPECT_EQ(GetStrProp(C(u"jpegquality"), u"Value"), IntToStr(c.Position));
  }
  // The limits belong to each item: 300 is the top of this item's range of 5 to 300, though the
  // quality item would cut it to 100.
  SetPropValue(C(u"percentage"), u"Value", Variant(WideString(u"300")));
  EXPECT_EQ(GetStrProp(C(u"percentage"), u"Value"), u"300");
  // A text that is no number isn't clamped or ignored but raises EConvertError. An exception of
  // another type isn't caught here and fails the test as well.
  try {
    SetPropValue(C(u"jpegquality"), u"Value", Variant(WideString(u"high")));
    FAIL() << "accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'high' is not a valid integer value");
  }
}

TEST_F(CatalogueTest, CheckBoxValueIsCaseSensitiveAndStateNamesAreNot) {
  // Value takes "true" in lower case as checked, so "True" leaves the box unchecked without an
  // error.
  SetPropValue(C(u"keepratioaspect"), u"Value", Variant(WideString(u"True")));
  EXPECT_EQ(GetEnumProp(C(u"keepratioaspect"), u"State"), u"cbUnchecked");
  // The names of the state are matched without regard to case, and the Value read two lines below
  // then follows as "true".
  SetPropValue(C(u"keepratioaspect"), u"State", Variant(WideString(u"CBCHECKED")));
  EXPECT_EQ(GetEnumProp(C(u"keepratioaspect"), u"State"), u"cbChecked");
  EXPECT_EQ(GetStrProp(C(u"keepratioaspect"), u"Value"), u"true");
  // Checked is a third form: it accepts "true" in lower case but reads back as "True", so the text
  // written and the text read can differ.
  SetPropValue(C(u"keep_structure"), u"Checked", Variant(WideString(u"true")));
  EXPECT_EQ(GetEnumProp(C(u"keep_structure"), u"Checked"), u"True");
  // State and Checked are two views of one setting on this control: setting the first is seen
  // through the second.
  SetPropValue(C(u"savetoorginalfolder"), u"State", Variant(WideString(u"cbchecked")));
  EXPECT_TRUE(Get<TsCheckBox>(u"savetoorginalfolder")->Checked());
}

// Creation doesn't bring Value in line with ItemIndex. The two may disagree until an index is
// assigned, which then replaces the text if it is within the choices.
TEST_F(CatalogueTest, BeforeAnyLoadTheDesignedTextsStand) {
  EXPECT_EQ(GetStrProp(C(u"colordepth"), u"Value"), u"1 Bit");  // its ItemIndex 0 is "As Is"
  EXPECT_EQ(GetOrdProp(C(u"textat"), u"ItemIndex"), 0);
  EXPECT_EQ(GetStrProp(C(u"textat"), u"Value"), u"None");  // not among its choices
  EXPECT_EQ(GetStrProp(C(u"textfont"), u"Value"), u"New Times Roman");
  EXPECT_EQ(GetStrProp(C(u"percentage"), u"Value"), u"300");
  EXPECT_EQ(C(u"saveinfolder"), nullptr);
}

TEST_F(CatalogueTest, TheDegreeSignSurvivesTheDesignData) {
  // The sign lies outside ASCII, so these entries would show a wrong conversion between the design
  // data and the wide strings.
  const TStrings& lines = *Get<TNxComboBoxItem>(u"ImageOrientation")->Lines();
  EXPECT_EQ(lines[1], u"Rotate Clockwise 90\u00b0");
  EXPECT_EQ(lines[3], u"Rotate 180\u00b0");
  // Goes one step further than the list: the assigned index copies entry 2 into Value, and the
  // sign must arrive there too.
  SetOrdProp(C(u"ImageOrientation"), u"ItemIndex", 2);
  EXPECT_EQ(GetStrProp(C(u"ImageOrientation"), u"Value"), u"Rotate CounterClockwise 90\u00b0");
}

TEST_F(CatalogueTest, DesignTimeComponentSearchLooksIntoTheOpenForms) {
  // The search starts at an owner without a match and then walks the open forms.
  TComponent lonely(nullptr);
  // The owner has no components, so the result must come from the fixture's form. That form holds
  // a single inspector, and the order of the search makes no difference here.
  EXPECT_EQ(rsFindComponent<TNextInspector>(&lonely), FForm->FindComponent(u"NextInspector1"));
  // The form has two controls of this class, imageformat and then multitifffilename. The result is
  // the one created later, so creating them the other way round would change what this search
  // finds.
  EXPECT_EQ(rsFindComponent<TNxComboBox>(&lonely), FForm->FindComponent(u"multitifffilename"));  // last first
}
