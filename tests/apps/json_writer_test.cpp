// The JSON writer and the tree as JSON (apps/catalogue), parsed back by a strict parser
// (support/JsonParse.h) and checked member by member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "apps/catalogue/JsonWriter.h"
#include "apps/catalogue/TreeDump.h"
#include "framework/components/Component.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "support/JsonParse.h"

using namespace vlmx;

namespace {

// Every text JSON must escape, and texts that are no well-formed UTF-16.
TEST(JsonWriter, StringsEscapeWhatJsonRequiresAndKeepEveryUnit) {
  // The control-character text is given its length, 9, because it starts with a NUL: built from a
  // bare pointer it would end there and come out empty.
  const WideString texts[] = {
      u"",
      u"plain caf\u00e9 \u0416 \U0001F600",
      u"\"quoted\" back\\slash /",
      WideString(u"\0\x01\x1f\b\f\n\r\t\x7f", 9),
      WideString(u"lone \xD800 high, lone \xDC00 low, reversed \xDC00\xD800"),
      u"\u2028\u2029\uFFFF",
  };
  for (const WideString& text : texts) {
    std::ostringstream out;
    vlmx::TJsonWriter json(out);
    json.BeginArray();
    json.String(text);
    json.EndArray();
    const TJson doc = Parsed(out.str());
    ASSERT_EQ(doc.Items.size(), 1u);
    EXPECT_EQ(doc.Items[0].Text, text) << out.str();
    // Parsing back does not show how a unit was written, so the raw bytes are checked too. A line
    // feed may occur as the writer's layout. The cast matters where char is signed: a byte of 0x80
    // or above would be negative and fail the comparison.
    for (const char c : out.str())
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << out.str();
  }
}

TEST(JsonWriter, NumbersAreExactAndNonFiniteFloatsAreStrings) {
  std::ostringstream out;
  vlmx::TJsonWriter json(out);
  const double floats[] = {0.1, -2.5e-300, 1e300, 123456789.125, -0.0};
  json.BeginArray();
  for (double f : floats) json.Float(f);
  json.Integer(INT64_MIN);
  json.Unsigned(UINT64_MAX);
  json.Float(NAN);
  json.Float(-INFINITY);
  json.EndArray();
  const TJson doc = Parsed(out.str());
  ASSERT_EQ(doc.Items.size(), 9u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.Items[i].Kind, TJson::Number);
    // Compares the parsed value, not the digits, so the writer may choose its notation as long as
    // strtod gives back the same double.
    EXPECT_EQ(std::strtod(doc.Items[i].NumberText.c_str(), nullptr), floats[i]) << doc.Items[i].NumberText;
  }
  // The 64-bit limits are compared as text, because a double would round 18446744073709551615 up
  // to 2^64 and hide a lost digit.
  EXPECT_EQ(doc.Items[5].NumberText, "-9223372036854775808");
  EXPECT_EQ(doc.Items[6].NumberText, "18446744073709551615");
  EXPECT_EQ(doc.Items[7].Text, u"NaN");
  EXPECT_EQ(doc.Items[8].Text, u"-Infinity");
}

// Each kv type written through the storage comes back with its type and its value.
TEST(TreeDumpJson, EveryKeyTypeWithItsValueInTheTreesOrder) {
  TComponent owner(nullptr);
  TrsStorage storage(&owner);
  storage.WriteString(u"\\s", u"caf\u00e9 \"x\"\ttab");
  storage.WriteInteger(u"\\i", -7);
  storage.WriteFloat(u"\\f", 1.25);
  storage.WriteCurrency(u"\\c", Currency::FromRaw(15000));
  storage.WriteDateTime(u"\\d", 45000.5);
  storage.WriteBoolean(u"\\b", true);
  storage.WritePoint(u"\\p", TPoint{3, -4});
  // This is -(2^53 + 1), the first magnitude a double cannot hold: a detour through floating point
  // would give ...992 instead of ...993.
  storage.WriteInt64(u"\\l", INT64_C(-9007199254740993));
  // The length is passed because the data begins with a zero byte; the three bytes come back as
  // the hexadecimal text 00FF10.
  storage.WriteBuffer(u"\\x", "\x00\xff\x10", 3);
  storage.WriteBoolean(u"\\a\\z\\no", false);
  storage.WriteString(u"\\a\\y", u"");
  std::ostringstream out;
  DumpTreeJson(storage, out);
  const TJson doc = Parsed(out.str());

  const TJson& keys = doc[u"keys"];
  const std::vector<WideString> order = {u"b", u"c", u"d", u"f", u"i", u"l", u"p", u"s", u"x"};
  EXPECT_EQ(keys.Names, order);  // the storage's order, by name
  // Each row fills Number or Text and leaves the other empty, so a value of the wrong kind fails
  // twice. Currency and date are expected as ReadString gives them, which ties the JSON to the
  // storage's own text form. Boolean and point are checked after the loop, as their values lie in
  // Flag and in a nested object.
  struct Case {
    const char16_t* Name;
    const char16_t* Type;
    TJson::TKind Kind;
    std::string Number;
    WideString Text;
  } cases[] = {
      {u"s", u"kvString", TJson::String, "", u"caf\u00e9 \"x\"\ttab"},
      {u"i", u"kvInteger", TJson::Number, "-7", u""},
      {u"f", u"kvFloat", TJson::Number, "1.25", u""},
      {u"c", u"kvCurrency", TJson::String, "", storage.ReadString(u"\\c", u"")},
      {u"d", u"kvDateTime", TJson::String, "", storage.ReadString(u"\\d", u"")},
      {u"l", u"kvInt64", TJson::Number, "-9007199254740993", u""},
      {u"x", u"kvBuffer", TJson::String, "", u"00FF10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Name));
    EXPECT_EQ(keys[c.Name][u"type"].Text, c.Type);
    const TJson& value = keys[c.Name][u"value"];
    EXPECT_EQ(value.Kind, c.Kind);
    EXPECT_EQ(value.NumberText, c.Number);
    EXPECT_EQ(value.Text, c.Text);
  }
  // Raw currency counts ten-thousandths: 15000 / 10000 = 1.5.
  EXPECT_EQ(keys[u"c"][u"value"].Text, u"1.5");
  EXPECT_EQ(keys[u"b"][u"type"].Text, u"kvBoolean");
  EXPECT_EQ(keys[u"b"][u"value"].Kind, TJson::Boolean);
  EXPECT_TRUE(keys[u"b"][u"value"].Flag);
  EXPECT_EQ(keys[u"p"][u"value"][u"x"].NumberText, "3");
  EXPECT_EQ(keys[u"p"][u"value"][u"y"].NumberText, "-4");

  const TJson& a = doc[u"sections"][u"a"];
  // The empty string must stay a String with no text; checking Text alone could not tell it from a
  // missing value.
  EXPECT_EQ(a[u"keys"][u"y"][u"value"].Kind, TJson::String);
  const TJson& no = a[u"sections"][u"z"][u"keys"][u"no"];
  EXPECT_EQ(no[u"value"].Kind, TJson::Boolean);
  EXPECT_FALSE(no[u"value"].Flag);
  // Section z has no subsections, yet its "sections" member is still written, as an object.
  EXPECT_EQ(a[u"sections"][u"z"][u"sections"].Kind, TJson::Object);
}

}  // namespace
