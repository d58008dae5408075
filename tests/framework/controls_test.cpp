// The inspector items and controls: their published properties by name, the value rules of each
// kind, the tied properties, the kinds, and their design data.
#include <gtest/gtest.h>

#include "forms_test_support.h"
#include "framework/components/FormText.h"
#include "framework/controls/ControlKinds.h"
#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "framework/controls/StdControls.h"
#include "framework/forms/Dialogs.h"
#include "framework/forms/Form.h"
#include "framework/rtti/Properties.h"
#include "support/BinaryToText.h"

using namespace vlmx;

namespace {

// Each test gets a new, empty form that owns what Make creates, so tests free a component only
// where its going is the point. SetUp runs before each test, so both registrations have to bear
// being repeated in one process.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFormClasses();
    RegisterControlClasses();
  }
  template <class T>
  T* Make(const char16_t* name) {
    // The form becomes the owner and nothing more: no parent control and no inspector is set, so
    // tests that need them do it themselves. Names have to differ within one form.
    auto* c = new T(FForm.get());
    c->SetName(name);
    return c;
  }
  Owned<TForm> FForm{new TForm(nullptr)};
};

}  // namespace

TEST_F(ControlsTest, PersistedPropertiesByNameWithTheirKinds) {
  Make<TNxTextItem>(u"text");
  Make<TNxComboBoxItem>(u"combo");
  Make<TNxFontNameItem>(u"font");
  Make<TNxColorItem>(u"color");
  Make<TNxTrackBarItem>(u"bar");
  Make<TNxCheckBoxItem>(u"check");
  Make<TNxComboBox>(u"combocontrol");
  Make<TNxButtonEdit>(u"edit");
  Make<TsCheckBox>(u"skinned");
  Make<TNxCheckBox>(u"nxcheck");
  struct Case {
    const char16_t* Component;
    const char16_t* Property;  // in other letter case than declared: names ignore case
    TTypeKind Kind;
    const char16_t* TypeName;
  };
  // Value is text in each item listed, even for the track bar and the check box, while Position,
  // Min and Max are integers. Checked counts as an enumeration whose type is named Boolean.
  const Case cases[] = {
      {u"text", u"value", TTypeKind::tkUString, u"string"},
      {u"combo", u"VALUE", TTypeKind::tkUString, u"string"},
      {u"combo", u"itemindex", TTypeKind::tkInteger, u"Integer"},
      {u"font", u"Value", TTypeKind::tkUString, u"string"},
      {u"color", u"Value", TTypeKind::tkUString, u"string"},
      {u"bar", u"value", TTypeKind::tkUString, u"string"},
      {u"bar", u"position", TTypeKind::tkInteger, u"Integer"},
      {u"bar", u"MIN", TTypeKind::tkInteger, u"Integer"},
      {u"bar", u"max", TTypeKind::tkInteger, u"Integer"},
      {u"check", u"state", TTypeKind::tkEnumeration, u"TCheckBoxState"},
      {u"check", u"value", TTypeKind::tkUString, u"string"},
      {u"combocontrol", u"text", TTypeKind::tkUString, u"string"},
      {u"edit", u"TEXT", TTypeKind::tkUString, u"string"},
      {u"skinned", u"checked", TTypeKind::tkEnumeration, u"Boolean"},
      {u"skinned", u"state", TTypeKind::tkEnumeration, u"TCheckBoxState"},
      {u"nxcheck", u"Checked", TTypeKind::tkEnumeration, u"Boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Component) + "." + U8(c.Property));
    TComponent* component = FForm->FindComponent(c.Component);
    // The assertion ends the test, since the lines after it use the pointer.
    ASSERT_NE(component, nullptr);
    const TPropInfo* prop = GetPropInfo(component, c.Property);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Kind, c.Kind);
    EXPECT_EQ(prop->TypeName, c.TypeName);
    EXPECT_TRUE(prop->Writable());
  }
  // The comparison covers the order of the names as well as their spelling.
  EXPECT_EQ(EnumInfo<TCheckBoxState>().Names(),
            (std::vector<WideString>{u"cbUnchecked", u"cbChecked", u"cbGrayed"}));
}

TEST_F(ControlsTest, ValueTextsGivenAndAcceptedThroughThePropertyAPI) {
  Make<TNxTextItem>(u"text");
  Make<TNxColorItem>(u"color");
  auto* combo = Make<TNxComboBoxItem>(u"combo");
  // Two choices, so that a text outside them can be tried on the combo item below.
  combo->Lines()->SetText(u"As Is\nNone\n");
  Make<TNxCheckBoxItem>(u"check");
  Make<TNxComboBox>(u"combocontrol");
  Make<TNxButtonEdit>(u"edit");
  struct Case {
    const char16_t* Component;
    const char16_t* Assigned;
    const char16_t* Read;
  };
  // Text, colour and combo items give back what was assigned. The check item knows only its own
  // exact words, and other text, the empty one included, reads back as false.
  const Case cases[] = {
      {u"text", u"a<b & \"c\"", u"a<b & \"c\""},
      {u"text", u"", u""},
      {u"color", u"not a colour", u"not a colour"},  // nothing checked
      {u"combo", u"Not among the choices", u"Not among the choices"},
      {u"check", u"true", u"true"},
      {u"check", u"grayed", u"grayed"},
      {u"check", u"True", u"false"},  // exact comparison
      {u"check", u"GRAYED", u"false"},
      {u"check", u"", u"false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Component) + " <- " + U8(c.Assigned));
    TComponent* component = FForm->FindComponent(c.Component);
    // Written as a Variant and read as a string, so both ways into the property have to agree.
    SetPropValue(component, u"Value", Variant(WideString(c.Assigned)));
    EXPECT_EQ(GetStrProp(component, u"Value"), c.Read);
  }
  EXPECT_EQ(combo->ItemIndex(), -1);  // Value never moves ItemIndex
  // The two edit controls have their content in Text, where the items have Value.
  SetStrProp(FForm->FindComponent(u"combocontrol"), u"Text", u"merged.tif");
  SetStrProp(FForm->FindComponent(u"edit"), u"Text", u"C:\\out");
  EXPECT_EQ(GetStrProp(FForm->FindComponent(u"combocontrol"), u"Text"), u"merged.tif");
  EXPECT_EQ(GetStrProp(FForm->FindComponent(u"edit"), u"Text"), u"C:\\out");
}

TEST_F(ControlsTest, ComboBoxItemIndexSetsValueOnlyWithinTheChoices) {
  auto* combo = Make<TNxComboBoxItem>(u"textsize");
  combo->Lines()->SetText(u"6\n8\n9\n10\n");
  // The start value is not among the four choices, so a changed Value can only come from
  // ItemIndex.
  combo->SetValue(u"16");
  struct Case {
    int32_t Index;
    const char16_t* Value;
  };
  // The cases build on each other, and valid indexes are 0 to 3. 30, 4 (one past the end), -1 and
  // -7 leave "16" alone; 3 gives "10" and 0 gives "6". The last 30 then keeps "6", the latest
  // value and not the first one.
  for (const Case& c : {Case{30, u"16"}, Case{4, u"16"}, Case{-1, u"16"}, Case{-7, u"16"}, Case{3, u"10"},
                        Case{0, u"6"}, Case{30, u"6"}}) {
    SetOrdProp(combo, u"ItemIndex", c.Index);
    // The index is stored as given even where it matches no choice; only Value is held back.
    EXPECT_EQ(combo->ItemIndex(), c.Index);
    EXPECT_EQ(combo->Value(), c.Value) << c.Index;
  }
  EXPECT_EQ(GetOrdProp(combo, u"itemindex"), 30);
}

TEST_F(ControlsTest, TrackBarValueIsAClampedInteger) {
  auto* bar = Make<TNxTrackBarItem>(u"bar");
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);
  // The range is now 10 to 100, so clamping shows at both ends.
  bar->SetMin(10);
  struct Case {
    const char16_t* Text;
    int32_t Position;
    const char16_t* Value;
  };
  // The text is first read as a 32-bit integer and then clamped: 150 becomes 100 and 5 becomes 10.
  // The smallest and largest 32-bit numbers are still valid texts and end at the limits. A leading
  // blank is accepted.
  for (const Case& c :
       {Case{u"150", 100, u"100"}, Case{u"5", 10, u"10"}, Case{u"75", 75, u"75"},
        Case{u"-2147483648", 10, u"10"}, Case{u"2147483647", 100, u"100"}, Case{u" 42", 42, u"42"}}) {
    SetStrProp(bar, u"Value", c.Text);
    EXPECT_EQ(bar->Position(), c.Position) << U8(c.Text);
    EXPECT_EQ(GetStrProp(bar, u"value"), c.Value);
  }
  // The lower limit has to go down first; with a Min of 10 the position -3 would be clamped to 10.
  bar->SetMin(-50);
  bar->SetPosition(-3);
  EXPECT_EQ(bar->Value(), u"-3");
  // What is no integer is refused, not clamped. 2147483648 is one more than a 32-bit integer
  // holds, and "7 " shows that a trailing blank is refused although a leading one is not.
  for (const char16_t* bad : {u"abc", u"", u"12.5", u"2147483648", u"7 "}) {
    try {
      SetPropValue(bar, u"Value", Variant(WideString(bad)));
      // Reached only when the assignment raised nothing, which would otherwise pass unseen.
      ADD_FAILURE() << "accepted " << U8(bad);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), u"'" + WideString(bad) + u"' is not a valid integer value");
    }
    EXPECT_EQ(bar->Position(), -3);  // unchanged
  }
  // The integer property is clamped like the text: 1000 ends at Max, without an exception.
  SetOrdProp(bar, u"Position", 1000);
  EXPECT_EQ(bar->Position(), 100);
}

TEST_F(ControlsTest, CheckBoxStateAndValueAreOneValue) {
  auto* check = Make<TNxCheckBoxItem>(u"check");
  EXPECT_EQ(check->State(), cbUnchecked);
  EXPECT_EQ(check->Value(), u"false");
  // Names of enumeration values are accepted in any letter case and given back as declared, here
  // cbChecked.
  SetEnumProp(check, u"State", u"CBCHECKED");
  EXPECT_EQ(check->State(), cbChecked);
  EXPECT_EQ(check->Value(), u"true");
  EXPECT_EQ(GetEnumProp(check, u"State"), u"cbChecked");
  SetEnumProp(check, u"State", u"cbgrayed");
  EXPECT_EQ(check->Value(), u"grayed");
  // The state is grayed at this point. "True" is not exactly "true", so it unchecks the box and
  // raises nothing, unlike the unknown state name below, which raises and leaves the state alone.
  SetStrProp(check, u"Value", u"True");
  EXPECT_EQ(check->State(), cbUnchecked);
  EXPECT_THROW(SetEnumProp(check, u"State", u"cbMaybe"), EPropertyConvertError);
  EXPECT_EQ(check->State(), cbUnchecked);
}

TEST_F(ControlsTest, SkinnedCheckBoxCheckedAndStateByName) {
  auto* box = Make<TsCheckBox>(u"keep_structure");
  // Checked is true in the state cbChecked alone, so a grayed box reads as False.
  EXPECT_EQ(GetEnumProp(box, u"Checked"), u"False");
  SetEnumProp(box, u"checked", u"TRUE");
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(GetEnumProp(box, u"State"), u"cbChecked");
  SetEnumProp(box, u"State", u"cbGrayed");
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(GetEnumProp(box, u"Checked"), u"False");
  // Checked already reads False here, as the box is grayed. Assigning False still has an effect:
  // it moves the state from cbGrayed to cbUnchecked.
  SetEnumProp(box, u"Checked", u"false");
  EXPECT_EQ(box->State(), cbUnchecked);
  auto* nx = Make<TNxCheckBox>(u"nx");
  SetEnumProp(nx, u"Checked", u"True");
  EXPECT_TRUE(nx->Checked());
}

TEST_F(ControlsTest, KindsOfEveryClass) {
  // text, combo, font, colour, track, check item, nx check, combo control, button edit, skinned
  struct Case {
    TComponent* Component;
    const char* Kinds;
  };
  // Each string has one place for each entry of tests, in the same order, and a letter marks a
  // test that has to accept the component. "TCF" at the start means that a font name item also
  // passes as a combo box item and as a text item.
  const Case cases[] = {
      {Make<TNxTextItem>(u"a"), "T........."},     {Make<TNxComboBoxItem>(u"b"), "TC........"},
      {Make<TNxFontNameItem>(u"c"), "TCF......."}, {Make<TNxColorItem>(u"d"), "T..L......"},
      {Make<TNxTrackBarItem>(u"e"), "....B....."}, {Make<TNxCheckBoxItem>(u"f"), ".....K...."},
      {Make<TNxCheckBox>(u"g"), "......X..."},     {Make<TNxComboBox>(u"h"), ".......O.."},
      {Make<TNxButtonEdit>(u"i"), "........E."},   {Make<TsCheckBox>(u"j"), ".........S"},
      {Make<TMemo>(u"k"), ".........."},
  };
  using Test = bool (*)(const TObject*);
  // The order fixes the columns of the strings above; a new test needs a new column in each of
  // them.
  const Test tests[] = {IsTextItem,     IsComboBoxItem, IsFontNameItem,    IsColorItem,  IsTrackBarItem,
                        IsCheckBoxItem, IsNxCheckBox,   IsComboBoxControl, IsButtonEdit, IsSkinnedCheckBox};
  for (const Case& c : cases) {
    std::string kinds;
    for (size_t i = 0; i < std::size(tests); ++i) kinds += tests[i](c.Component) ? c.Kinds[i] : '.';
    EXPECT_EQ(kinds, c.Kinds) << U8(c.Component->ClassName());
  }
  // The tests take null and answer false.
  EXPECT_FALSE(IsTextItem(nullptr));
}

TEST_F(ControlsTest, InspectorDesignDataNestItemsOwnedByTheForm) {
  // The parents run against the order of the text: child names grandchild, which comes later, and
  // grandchild names Header. ItemIndex 0 stands for 'As Is' while Value says '1 Bit', so the two
  // disagree on purpose.
  ReadComponentFromText(FForm.get(), std::string_view(R"(object F: TForm
  object NextInspector1: TNextInspector
    Width = 1
    object Header: TNxTextItem
      Caption = 'Image Settings'
      ReadOnly = True
    end
    object child: TNxComboBoxItem
      ParentItem = grandchild
      Lines.Strings = (
        'As Is'
        '1 Bit')
      ItemIndex = 0
      Value = '1 Bit'
    end
    object grandchild: TNxTrackBarItem
      ParentItem = Header
      Min = 5
      Max = 300
      Position = 300
    end
  end
  object Memo: TMemo
    Visible = False
    Lines.Strings = (
      'copyrighttag.Value'
      'jpegquality.Value')
  end
end
)"));
  auto* inspector = FForm->Find<TNextInspector>(u"NextInspector1");
  ASSERT_NE(inspector, nullptr);
  EXPECT_EQ(inspector->Parent(), FForm.get());
  // All three items count, whatever their parent items: the inspector holds them in one flat list.
  ASSERT_EQ(inspector->ItemCount(), 3);
  auto* header = FForm->Find<TNxTextItem>(u"Header");
  auto* child = FForm->Find<TNxComboBoxItem>(u"child");
  auto* grandchild = FForm->Find<TNxTrackBarItem>(u"grandchild");
  EXPECT_EQ(inspector->Items(0), header);
  // The item stands inside the inspector in the text, yet its owner is the form, which is why Find
  // on the form reaches it.
  EXPECT_EQ(header->Owner(), FForm.get());
  EXPECT_EQ(child->Inspector(), inspector);
  EXPECT_EQ(child->ParentItem(), grandchild);  // a reference to an item read later
  // Two steps lead to the top, from child to grandchild and from there to Header.
  EXPECT_EQ(child->Level(), 2);
  EXPECT_EQ(header->ParentItem(), nullptr);
  EXPECT_TRUE(header->ReadOnly());
  EXPECT_EQ(child->Value(), u"1 Bit");  // ItemIndex read from design data keeps the designed Value
  EXPECT_EQ(child->ItemIndex(), 0);
  // The designed Max of 300 applies here; the initial Max of 100 would have clamped the position
  // to 100.
  EXPECT_EQ(grandchild->Position(), 300);
  // The text of a list ends each line with a carriage return and a line feed, the last one too.
  EXPECT_EQ(FForm->Find<TMemo>(u"Memo")->Lines()->Text(), u"copyrighttag.Value\r\njpegquality.Value\r\n");

  // Written back, the items stand nested in the inspector and read back the same.
  const WideString text = ComponentToText(FForm.get());
  EXPECT_NE(text.find(u"  object NextInspector1: TNextInspector\r\n    Width = 1"), WideString::npos)
      << U8(text);
  EXPECT_NE(text.find(u"    object child: TNxComboBoxItem\r\n      ParentItem = grandchild"),
            WideString::npos);
  Owned<TForm> copy(new TForm(nullptr));
  ReadComponentFromText(copy.get(), text);
  const WideString copyText = ComponentToText(copy.get());  // named F_1: form names are unique
  // The first line holds the form's name, which differs, so both texts are compared from their
  // first line end on.
  EXPECT_EQ(copyText.substr(copyText.find(u'\r')), text.substr(text.find(u'\r')));
  EXPECT_EQ(copy->Find<TNxComboBoxItem>(u"child")->Value(), u"1 Bit");

  // A parent item that goes leaves its children at the top level.
  Free(grandchild);
  // The child is not handed on to Header, the parent of the item that went.
  EXPECT_EQ(child->ParentItem(), nullptr);
  EXPECT_EQ(inspector->ItemCount(), 2);
}

TEST_F(ControlsTest, ParentItemsCannotFormACycle) {
  auto* a = Make<TNxTextItem>(u"a");
  auto* b = Make<TNxTextItem>(u"b");
  b->SetParentItem(a);
  // b already stands under a, so this would close a ring of two; the next line tries the shortest
  // ring, an item under itself.
  EXPECT_THROW(a->SetParentItem(b), EComponentError);
  EXPECT_THROW(a->SetParentItem(a), EComponentError);
  // The refused calls left no parent behind.
  EXPECT_EQ(a->ParentItem(), nullptr);
  try {
    ReadComponentFromText(
        FForm.get(), std::string_view("object F: TForm\n  object x: TNxTextItem\n    ParentItem = y\n  end\n"
                                      "  object y: TNxTextItem\n    ParentItem = x\n  end\nend\n"));
    FAIL() << "no exception";
  } catch (const EComponentError& e) {
    // The reference of x is set without complaint, as y has no parent by then. The one of y closes
    // the ring, so the message names y.
    EXPECT_EQ(e.Message(), u"Error reading y.ParentItem: Circular parent item");
  }
}

TEST_F(ControlsTest, ControlsLeaveTheirParentAndAParentThatGoesLeavesItsChildren) {
  auto* panel = Make<TsPanel>(u"panel");
  // Parent and owner are separate: the form owns all three controls, while the panel is to be the
  // parent of the other two.
  panel->SetParent(FForm.get());
  auto* button = Make<TsBitBtn>(u"button");
  button->SetParent(panel);
  auto* memo = Make<TMemo>(u"memo");
  memo->SetParent(panel);
  EXPECT_EQ(panel->ControlCount(), 2);
  Free(button);
  ASSERT_EQ(panel->ControlCount(), 1);
  // The memo moves up from index 1 to 0 when the button leaves.
  EXPECT_EQ(panel->Controls(0), memo);
  Free(panel);
  // The memo outlives its panel because the form owns it; only its parent is reset.
  EXPECT_EQ(memo->Parent(), nullptr);
  // A control is refused as its own parent.
  EXPECT_THROW(memo->SetParent(static_cast<TWinControl*>(static_cast<TControl*>(memo))), EComponentError);
}

TEST_F(ControlsTest, StringListPropertiesAcceptNil) {
  auto* memo = Make<TMemo>(u"memo");
  memo->Lines()->Add(u"x");
  auto* combo = Make<TNxComboBoxItem>(u"combo");
  combo->Lines()->Add(u"y");
  auto* control = Make<TNxComboBox>(u"control");
  control->Items()->Add(u"z");
  // Assigning null by name empties the list but does not take the list object away: the counts
  // below are still read through it.
  for (TComponent* c : {static_cast<TComponent*>(memo), static_cast<TComponent*>(combo)})
    SetObjectProp(c, u"Lines", nullptr);
  // This control publishes its choices as Items, not Lines, so it stands outside the loop.
  SetObjectProp(control, u"Items", nullptr);
  EXPECT_EQ(memo->Lines()->Count(), 0);
  EXPECT_EQ(combo->Lines()->Count(), 0);
  EXPECT_EQ(control->Items()->Count(), 0);
}

TEST_F(ControlsTest, ButtonClickAndSkinComponentsFromDesignData) {
  ReadComponentFromText(FForm.get(), std::string_view(R"(object F: TForm
  object sBitBtn1: TsBitBtn
    Left = 160
    Top = 104
    Width = 241
    Height = 25
    Caption = 'Select Template File'
    Font.Name = 'Candara'
    Font.Height = -16
    Font.Style = [fsBold]
    ParentFont = False
  end
  object sSkinManager1: TsSkinManager
    SkinName = 'windows 10 (internal)'
    AnimationsEnabled = False
    GlowEffectsEnabled = False
  end
  object sSkinProvider1: TsSkinProvider
    AddedTitle.Text = 'Vellumix Template Updater'
    AddedTitle.Font.Style = [fsBold, fsItalic]
  end
end
)"));
  auto* button = FForm->Find<TsBitBtn>(u"sBitBtn1");
  ASSERT_NE(button, nullptr);
  // A dotted name such as Font.Name in the design data sets a property of the sub-object that the
  // button already has.
  EXPECT_EQ(button->Font()->Name(), u"Candara");
  // The design data gives only a Height of -16; the size follows from it as 16 * 72 / 96 = 12
  // points, at 96 pixels to the inch.
  EXPECT_EQ(button->Font()->Size(), 12);
  EXPECT_EQ(button->Font()->Style(), (TFontStyles{fsBold}));
  TObject* sender = nullptr;
  button->Click();  // no handler: nothing
  // The handler holds a reference to the local variable, so no click may come after the test has
  // ended.
  button->SetOnClick([&sender](TObject* s) { sender = s; });
  button->Click();
  EXPECT_EQ(sender, button);
  EXPECT_EQ(FForm->Find<TsSkinManager>(u"sSkinManager1")->SkinName(), u"windows 10 (internal)");
  EXPECT_FALSE(FForm->Find<TsSkinManager>(u"sSkinManager1")->AnimationsEnabled());
  // AddedTitle is a sub-object too, with a font of its own, so the design data reaches two levels
  // down, as in AddedTitle.Font.Style.
  EXPECT_EQ(FForm->Find<TsSkinProvider>(u"sSkinProvider1")->AddedTitle()->Text(),
            u"Vellumix Template Updater");
}
