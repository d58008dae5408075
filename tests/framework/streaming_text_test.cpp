// Design data in the text form-file syntax: text -> binary -> components, binary -> text, and
// the parser's errors.
#include <gtest/gtest.h>

#include <cstring>

#include "component_test_classes.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "platform/base/Exceptions.h"
#include "support/BinaryToText.h"

using namespace vlmx;

namespace {

// A form whose constructor reads its design data and then runs its creation event.
class TTestForm : public TTestRoot {
  VLMX_CLASS(TTestForm, TTestRoot)

 public:
  explicit TTestForm(TComponent* owner) : TTestRoot(owner) {}
  TTestForm(TComponent* owner, std::string_view designData) : TTestRoot(owner) {
    ReadComponentFromText(this, designData);
    if (FOnCreate) FOnCreate(this);
  }
  static void Publish(TPublished<TTestForm>& p) { p.Property(u"OnCreate", &TTestForm::FOnCreate); }
  TNotifyEvent FOnCreate;
};

// Binary data in a property that is defined, not published.
class TBlob : public TComponent {
  VLMX_CLASS(TBlob, TComponent)

 public:
  using TComponent::TComponent;
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        u"Data",
        [this](TStream& s) {
          FData.resize(static_cast<size_t>(s.Size()));
          s.ReadBuffer(FData.data(), s.Size());
        },
        [this](TStream& s) { s.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); },
        !FData.empty());
  }
  RawBytes FData;
};

const char* const kDesignData = R"(object Form1: TTestForm
  Caption = 'Main form'
  OnCreate = HandleChange
  object A: TAllKinds
    Int = -5
    Byte = $FF
    Ch = 'x'
    WCh = #9786
    Flag = True
    Mode = TMTHIRD
    Options = [toB, TOD]
    Dbl = -1E300
    Sgl = 0.5s
    Curr = -12345.6789c
    When = 45000.25d
    Ansi = #8364#1' bytes'
    Wide = 'Gr'#252#223'e '
      + '☺'
    Var = 'text'
    Big = -9223372036854775808
    Ref = C
    Font.Name = 'Arial'
    Font.Size = 12
    Lines.Strings = (
      'first'
      ''
      '''quoted''')
    Items = <
      item
        Caption = 'one'
        Link = B
      end
      item [1]
        Width = 80
      end>
    OnChange = HandleChange
    OnCount = HandleCount
  end
  object B: TAllKinds
    Var = 7
    Ref = Form1
    object C: TAllKinds
      Int = 1048576
      Ref = Form1.A
    end
  end
  object TBlob
    Data = {
      0A0B0C}
  end
end
)";

}  // namespace

TEST(FormText, DesignDataCreatesTheFormsComponents) {
  RegisterTestClasses();
  RegisterClasses<TTestForm, TBlob>();
  TestLog().clear();
  TTestForm form(nullptr, kDesignData);
  EXPECT_EQ(form.Name(), u"Form1");
  EXPECT_EQ(form.FCaption, u"Main form");
  ASSERT_EQ(form.ComponentCount(), 4);  // all owned by the form, nested or not
  auto* a = static_cast<TAllKinds*>(form.FindComponent(u"A"));
  auto* b = static_cast<TAllKinds*>(form.FindComponent(u"B"));
  auto* c = static_cast<TAllKinds*>(form.FindComponent(u"C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->FInt, -5);
  EXPECT_EQ(a->FByte, 255);
  EXPECT_EQ(a->FCh, 'x');
  EXPECT_EQ(a->FWCh, u'\u263a');
  EXPECT_TRUE(a->FFlag);
  EXPECT_EQ(a->FMode, tmThird);
  EXPECT_EQ(a->FOptions, (TTestOptions{TTestOption::toB, TTestOption::toD}));
  EXPECT_EQ(a->FDbl, -1e300);
  EXPECT_EQ(a->FSgl, 0.5f);
  EXPECT_EQ(a->FCurr, Currency::FromRaw(-123456789));
  EXPECT_EQ(a->FWhen, 45000.25);
  EXPECT_EQ(a->FAnsi, "\x80\x01 bytes");
  EXPECT_EQ(a->FWide, u"Gr\u00fc\u00dfe \u263a");
  EXPECT_EQ(a->FVar, Variant(u"text"));
  EXPECT_EQ(a->FBig, INT64_MIN);
  EXPECT_EQ(a->FRef, c);
  EXPECT_EQ(a->Font()->FName, u"Arial");
  EXPECT_EQ(a->Font()->FSize, 12);
  EXPECT_EQ(a->Lines()->Text(), u"first\r\n\r\n'quoted'\r\n");
  ASSERT_EQ(a->Items()->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(a->Items()->Items(0))->FLink, b);
  EXPECT_EQ(static_cast<TTestItem*>(a->Items()->Items(1))->FWidth, 80);
  EXPECT_EQ(b->FVar, Variant(7));
  EXPECT_EQ(b->FRef, &form);
  EXPECT_EQ(c->FInt, 1 << 20);
  EXPECT_EQ(c->FRef, a);
  auto* blob = dynamic_cast<TBlob*>(form.Components(3));
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->Name(), u"");
  EXPECT_EQ(blob->FData, "\x0a\x0b\x0c");

  // Events name published methods of the form.
  int count = 1;
  a->FOnCount(a, count);
  EXPECT_EQ(count, 11);
  // References resolved, then Loaded in design order, then the form's creation event.
  EXPECT_EQ(TestLog(), std::vector<std::string>({
                           "ref A=C",
                           "ref B=Form1",
                           "ref C=A",
                           "loaded root Form1",
                           "loaded A ref=C",
                           "loaded B ref=Form1",
                           "loaded C ref=A",
                           "change from Form1",
                       }));
}

TEST(FormText, TextBinaryTextRoundTrip) {
  RegisterTestClasses();
  RegisterClasses<TTestForm, TBlob>();
  TTestForm form(nullptr, kDesignData);
  const WideString text = ComponentToText(&form);
  TTestForm copy(nullptr);
  ReadComponentFromText(&copy, text);
  EXPECT_EQ(ComponentToText(&copy), text);  // events are not written: nothing names a std::function
  // Text of the writer's stream converts back to the very same bytes when no 8-bit text is in it.
  static_cast<TAllKinds*>(form.Components(0))->FAnsi.clear();
  TMemoryStream written, converted;
  WriteComponent(written, &form);
  written.SetPosition(0);
  ObjectTextToBinary(ObjectBinaryToText(written), converted);
  ASSERT_EQ(converted.Size(), written.Size());
  EXPECT_EQ(0, std::memcmp(converted.Memory(), written.Memory(), static_cast<size_t>(written.Size())));
}

TEST(FormText, BinaryIsPrintedInTheFormFileLayout) {
  RegisterTestClasses();
  TTestRoot root(nullptr);
  root.SetName(u"Form1");
  root.FCaption =
      u"It's a very long caption that does not fit on one line of the form file text, so it breaks";
  auto* a = new TAllKinds(&root);
  a->SetName(u"A");
  a->FByte = 1;
  a->FOptions = {};
  a->FSgl = 1e10f;
  a->Lines()->Add(u"x\ty");
  static_cast<TTestItem*>(a->Items()->Add())->FCaption = u"one";
  a->Items()->Add();
  EXPECT_EQ(WideToUtf8(ComponentToText(&root)),
            "object Form1: TTestRoot\r\n"
            "  Caption = \r\n"
            "    'It''s a very long caption that does not fit on one line of the fo' +\r\n"
            "    'rm file text, so it breaks'\r\n"
            "  object A: TAllKinds\r\n"
            "    Byte = 1\r\n"
            "    Options = []\r\n"
            "    Sgl = 1e+10s\r\n"
            "    Lines.Strings = (\r\n"
            "      'x'#9'y')\r\n"
            "    Items = <\r\n"
            "      item\r\n"
            "        Caption = 'one'\r\n"
            "      end\r\n"
            "      item\r\n"
            "      end>\r\n"
            "  end\r\n"
            "end\r\n");
}

TEST(FormText, StringsIdentifiersAndNumbers) {
  RegisterTestClasses();
  struct Case {
    const char* value;
    const char16_t* wide;  // the Wide property afterwards
  };
  const Case cases[] = {
      {"'It''s'", u"It's"},
      {"'a'#13#10'b'", u"a\r\nb"},
      {"#$41#66", u"AB"},
      {"'x' +\n   'y' + #33", u"xy!"},
      {"'\xc3\xa4\xe2\x98\xba'", u"\u00e4\u263a"},
      {"''", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TTestRoot root(nullptr);
    ReadComponentFromText(
        &root, "object R: TTestRoot\n object A: TAllKinds\n  Wide = " + std::string(c.value) + "\n end\nend");
    EXPECT_EQ(static_cast<TAllKinds*>(root.Components(0))->FWide, c.wide);
  }
  TTestRoot root(nullptr);
  auto* existing = new TAllKinds(&root);
  existing->SetName(u"Old");
  ReadComponentFromText(
      &root,
      "OBJECT R: TTestRoot\n"
      "  inherited Old: TAllKinds\n    Int = -$10\n    Big = 4294967296\n    Dbl = 2e3\n  END\n"
      "  object TAllKinds\n    Byte = +7\n    Sgl = -0.25S\n  end\n"
      "end");
  ASSERT_EQ(root.ComponentCount(), 2);
  // Currency text is exact over the whole 64-bit range.
  struct CurrencyCase {
    const char* text;
    int64_t raw;
  };
  for (const CurrencyCase& c :
       {CurrencyCase{"922337203685477.5807c", INT64_MAX}, CurrencyCase{"-922337203685477.5808c", INT64_MIN},
        CurrencyCase{"1.23455c", 12346}, CurrencyCase{"-0.00004c", 0}, CurrencyCase{"2.5e3c", 25000000}}) {
    SCOPED_TRACE(c.text);
    ReadComponentFromText(&root, "object R: TTestRoot\n inherited Old: TAllKinds\n  Curr = " +
                                     std::string(c.text) + "\n end\nend");
    EXPECT_EQ(existing->FCurr.Value, c.raw);
  }
  EXPECT_EQ(existing->FInt, -16);
  EXPECT_EQ(existing->FBig, int64_t{1} << 32);
  EXPECT_EQ(existing->FDbl, 2000.0);
  auto* unnamed = static_cast<TAllKinds*>(root.Components(1));
  EXPECT_EQ(unnamed->Name(), u"");
  EXPECT_EQ(unnamed->FByte, 7);
  EXPECT_EQ(unnamed->FSgl, -0.25f);
}

TEST(FormText, SyntaxErrorsNameTheLine) {
  const std::string deep = "object A: TX\n  P = " + std::string(300, '(') + "\nend";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "'object' expected on line 1"},
      {"thing A: TX end", "'object' expected on line 1"},
      {"object : TX\nend", "Identifier expected on line 1"},
      {"object A: TX\n  P 1\nend", "'=' expected on line 2"},
      {"object A: TX\n  P = )\nend", "Invalid property value on line 2"},
      {"object A: TX\n  P = 'abc\nend", "Unterminated string on line 2"},
      {"object A: TX\n  P = #99999\nend", "Invalid string constant on line 2"},
      {"object A: TX\n  P = #\nend", "Invalid string constant on line 2"},
      {"object A: TX\n  P = { 0A1 }\nend", "Invalid binary value on line 2"},
      {"object A: TX\n  P = { 0G }\nend", "Invalid binary value on line 2"},
      {"object A: TX\n  P = { 0A", "Invalid binary value on line 2"},
      {"object A: TX\n  P = 99999999999999999999\nend", "Number out of range on line 2"},
      {"object A: TX\n  P = [a b]\nend", "',' expected on line 2"},
      {"object A: TX\n  P = < x >\nend", "'item' expected on line 2"},
      {"object A: TX\n  P = < item\n", "'end' expected on line 3"},
      {"object A: TX\n  P = ( 1 2\n", "')' expected on line 3"},
      {"object A: TX\n  P = 'a' +\n 5\nend", "String expected on line 3"},
      {"object A: TX\n  P = 1\n", "'end' expected on line 3"},
      {"object A: TX\n  object B: TY\n  end\n", "'end' expected on line 4"},
      {"object A: TX [x]\nend", "Integer expected on line 1"},
      {"object A: TX\nend\nobject B: TY\nend", "End of file expected on line 3"},
      {deep, "Nesting too deep on line 2"},
      {"object A: TX\n  P = ( 1 Null )\nend", "Invalid property value on line 2"},
      {"object A: TX\n  P = 922337203685477.5808c\nend", "Number out of range on line 2"},
      {"object A: " + std::string(256, 'T') + "\nend", "Name too long on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    TMemoryStream out;
    try {
      ObjectTextToBinary(Utf8ToWide(c.text), out);
      ADD_FAILURE() << "no exception";
    } catch (const EParserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A syntax error reaches the caller of ReadComponentFromText and creates nothing.
  TTestRoot root(nullptr);
  EXPECT_THROW(ReadComponentFromText(&root, "object R: TTestRoot\n object A: TAllKinds\n  Int = \nend"),
               EParserError);
  EXPECT_EQ(root.ComponentCount(), 0);
}
