// Property entries: the line syntax both ways, the parameter letters, NameInData, and a parse that
// starts from the fields the previous line left.
#include <gtest/gtest.h>

#include "platform/base/Unicode.h"
#include "propsaver/rsProperty.h"

using namespace vlmx;

namespace {

std::string U8(const WideString& s) { return WideToUtf8(s); }

struct Fields {
  const char16_t* Name;
  const char16_t* DefValue;
  const char16_t* SubstName;
  const char16_t* Params;
};

void ExpectFields(const TrsProperty& p, const Fields& f) {
  EXPECT_EQ(U8(p.Name), U8(f.Name));
  EXPECT_EQ(U8(p.DefValue), U8(f.DefValue));
  EXPECT_EQ(U8(p.SubstName), U8(f.SubstName));
  EXPECT_EQ(U8(p.Params()), U8(f.Params));
}

}  // namespace

TEST(TrsProperty, FreshEntryHasTheInitialFields) {
  const TrsProperty p;
  ExpectFields(p, {u"", u"", u"", u"EPD"});
  EXPECT_TRUE(p.Enabled);
  EXPECT_EQ(p.PropType, ptPublished);
  EXPECT_EQ(p.State, psNormal);
  EXPECT_FALSE(p.StoreEncrypted);
  EXPECT_EQ(p.ExtFlags, 0u);
}

TEST(TrsProperty, ParsesLines) {
  struct Case {
    const char16_t* Line;
    Fields Expected;
  };
  const Case cases[] = {
      // The bare path.
      {u"textsize.ItemIndex", {u"textsize.ItemIndex", u"", u"", u"EPD"}},
      // A path, a comma and the parameters alone.
      {u"jpegquality.Value,ECD", {u"jpegquality.Value", u"", u"", u"ECD"}},
      // The long form, with and without parameters.
      {u"copyrighttag.Value,\"0\",\"\",EPR", {u"copyrighttag.Value", u"0", u"", u"EPR"}},
      {u"jpegquality.Value,\"75\",\"\",", {u"jpegquality.Value", u"75", u"", u"EPD"}},
      {u"a.b,\"\",\"\",", {u"a.b", u"", u"", u"EPD"}},
      {u"copyrighttag.Value,\"\",\"tag\",DUWC", {u"copyrighttag.Value", u"", u"tag", u"DUWC"}},
      {u"p.q,\"x,y\",\"s\",EVD", {u"p.q", u"x,y", u"s", u"EVD"}},
      // A path whose fourth- or fifth-last character is a comma is a path with parameters.
      {u"my.path,abc", {u"my.path", u"", u"", u"DPD"}},
      {u"my.path,abcd", {u"my.path", u"", u"", u"DPD"}},
      {u"x.Value,ECDC", {u"x.Value", u"", u"", u"ECDC"}},
      // The long form without its final comma is taken whole...
      {u"p.q,\"1\",\"subst\"", {u"p.q,\"1\",\"subst\"", u"", u"", u"EPD"}},
      // ...unless the substitute name has one or two characters: its end becomes the parameters,
      // which start with a quote and so disable the entry.
      {u"p.q,\"1\",\"ab\"", {u"p.q", u"1", u"", u"DPD"}},
      {u"p.q,\"1\",\"a\"", {u"p.q", u"1", u"", u"DPD"}},
      // Short lines.
      {u"", {u"", u"", u"", u"EPD"}},
      {u"ab", {u"ab", u"", u"", u"EPD"}},
      {u",,", {u"", u"", u"", u"EPD"}},
      {u"abc", {u"abc", u"", u"", u"EPD"}},
      // A lone trailing comma: the long form with no fields.
      {u"a.b,", {u"a.b", u"", u"", u"EPD"}},
      // Quotes that do not pair up are kept.
      {u"a,x\",\"y,", {u"a", u"x\"", u"\"y", u"EPD"}},
      {u"a,1,2,", {u"a", u"1,2", u"", u"EPD"}},
      // Commas alone: the text between the first comma and the last is the default, and a
      // comma at a field's edge makes a second joint '","', of which the first is taken. So the
      // formatted line of ",,," reads back otherwise: the syntax can't say such a default.
      {u",,,", {u"", u",", u"", u"EPD"}},
      {u"a,,,", {u"a", u",", u"", u"EPD"}},
      {u"a,\",\",\"\",", {u"a", u"", u",\"", u"EPD"}},
      {u"a,\",x\",\"y,\",", {u"a", u",x", u"y,", u"EPD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Line));
    TrsProperty p;
    p.ExtFlags = 7;
    p.SetAsString(c.Line);
    ExpectFields(p, c.Expected);
    EXPECT_EQ(p.ExtFlags, 0u);
  }
}

TEST(TrsProperty, FormatsLines) {
  struct Case {
    Fields In;
    const char16_t* Line;
  };
  const Case cases[] = {
      {{u"textsize.ItemIndex", u"", u"", u"EPD"}, u"textsize.ItemIndex"},
      {{u"jpegquality.Value", u"75", u"", u"EPD"}, u"jpegquality.Value,\"75\",\"\","},
      {{u"copyrighttag.Value", u"0", u"", u"EPR"}, u"copyrighttag.Value,\"0\",\"\",EPR"},
      {{u"copyrighttag.Value", u"", u"tag", u"EPD"}, u"copyrighttag.Value,\"\",\"tag\","},
      {{u"x.Value", u"", u"", u"ECDC"}, u"x.Value,\"\",\"\",ECDC"},
      {{u"x.Value", u"", u"", u"DPD"}, u"x.Value,\"\",\"\",DPD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Line));
    TrsProperty p;
    p.Name = c.In.Name;
    p.DefValue = c.In.DefValue;
    p.SubstName = c.In.SubstName;
    p.SetParams(c.In.Params);
    EXPECT_EQ(U8(p.AsString()), U8(c.Line));
    TrsProperty back;
    back.SetAsString(p.AsString());
    ExpectFields(back, c.In);
  }
}

TEST(TrsProperty, LongFormWithNothingInItFormatsAsTheBarePath) {
  TrsProperty p;
  p.SetAsString(u"a.b,\"\",\"\",EPD");
  EXPECT_EQ(U8(p.AsString()), "a.b");
}

TEST(TrsProperty, ParameterLetters) {
  struct Case {
    const char16_t* Text;
    bool Enabled;
    TrsPropertyType Type;
    TrsPropertyState State;
    bool Encrypted;
  };
  const Case cases[] = {
      {u"", true, ptPublished, psNormal, false},     {u"E", true, ptPublished, psNormal, false},
      {u"D", false, ptPublished, psNormal, false},   {u"e", false, ptPublished, psNormal, false},
      {u"EC", true, ptCustom, psNormal, false},      {u"EUR", true, ptUser, psRead, false},
      {u"DVW", false, ptVariable, psWrite, false},   {u"EPDC", true, ptPublished, psNormal, true},
      {u"EPDc", true, ptPublished, psNormal, false}, {u"EPDCX", true, ptPublished, psNormal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    TrsProperty p;
    p.PropType = ptVariable;
    p.State = psWrite;
    p.StoreEncrypted = true;
    p.SetParams(c.Text);
    EXPECT_EQ(p.Enabled, c.Enabled);
    EXPECT_EQ(p.PropType, c.Type);
    EXPECT_EQ(p.State, c.State);
    EXPECT_EQ(p.StoreEncrypted, c.Encrypted);
  }
}

TEST(TrsProperty, UnknownLettersKeepWhatThePreviousParseLeft) {
  TrsProperty p;
  p.SetAsString(u"a.b,EUR");
  EXPECT_EQ(p.PropType, ptUser);
  EXPECT_EQ(p.State, psRead);
  p.SetAsString(u"c.d,EXY");  // unknown type and direction letters
  EXPECT_EQ(U8(p.Name), "c.d");
  EXPECT_EQ(p.PropType, ptUser);
  EXPECT_EQ(p.State, psRead);
  EXPECT_EQ(U8(p.Params()), "EUR");
  p.SetAsString(u"e.f");  // a line without parameters resets them
  EXPECT_EQ(U8(p.Params()), "EPD");
  p.SetAsString(u"g.h,\"1\",\"s\",EVW");
  p.SetParams(u"E?");  // two letters: the direction resets, the unknown type stays
  EXPECT_EQ(p.PropType, ptVariable);
  EXPECT_EQ(p.State, psNormal);
  p.SetAsString(u"i.j,\"\",\"\",E?");  // not three or four letters: no parameters, the whole line
  EXPECT_EQ(U8(p.Name), "i.j,\"\",\"\",E?");
  EXPECT_EQ(U8(p.Params()), "EPD");
  EXPECT_TRUE(p.DefValue.empty());
}

TEST(TrsProperty, NameInDataIsTheSubstituteWhenThereIsOne) {
  TrsProperty p;
  p.SetAsString(u"copyrighttag.Value,\"\",\"tag\",");
  EXPECT_EQ(U8(p.NameInData()), "tag");
  p.SetAsString(u"copyrighttag.Value");
  EXPECT_EQ(U8(p.NameInData()), "copyrighttag.Value");
}
