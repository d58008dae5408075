// --format=json: the tree of dump and reg-dump and the values of reg-query as one JSON document,
// parsed back here by a strict parser (support/JsonParse.h) and checked member by member.
#include <gtest/gtest.h>

#include "apps/VlmxStoreRun.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "support/JsonParse.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// The XML carries no types, so the kinds checked here come from the text alone: True becomes a
// flag, (1,2) an object whose y is 2, 01,AB the hex digits 01AB, and 12 a number.
TEST(VlmxStoreJson, DumpOfAFileAsJson) {
  TempDir dir;
  WriteBytes(dir.Path() / "v.xml",
             "<DOCUMENT><t>True</t><z>(1,2)</z><empty></empty><g><b>01,AB</b><n>12</n></g></DOCUMENT>");
  const ToolRun r = Vlmx({u"dump", dir.File("v.xml"), u"--format=json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TJson doc = Parsed(r.Out);
  // An empty element stays in the tree, with a type of its own and null as its value.
  EXPECT_EQ(doc[u"keys"][u"empty"][u"type"].Text, u"kvEmpty");
  EXPECT_EQ(doc[u"keys"][u"empty"][u"value"].Kind, TJson::Null);
  EXPECT_TRUE(doc[u"keys"][u"t"][u"value"].Flag);
  EXPECT_EQ(doc[u"keys"][u"z"][u"value"][u"y"].NumberText, "2");
  EXPECT_EQ(doc[u"sections"][u"g"][u"keys"][u"b"][u"value"].Text, u"01AB");
  EXPECT_EQ(doc[u"sections"][u"g"][u"keys"][u"n"][u"value"].NumberText, "12");
  // Two runs are compared: text is the default, and the option's value may also stand as the next
  // argument instead of after an equals sign.
  EXPECT_EQ(Vlmx({u"dump", dir.File("v.xml"), u"--format", u"text"}).Out,
            Vlmx({u"dump", dir.File("v.xml")}).Out);
  const ToolRun bad = Vlmx({u"dump", dir.File("v.xml"), u"--format=xml"});
  EXPECT_EQ(bad.Status, 2);
  // Only the first line is compared, so more text may follow it.
  EXPECT_EQ(bad.Err.substr(0, bad.Err.find('\n')),
            "vlmxstore: option '--format' takes text or json, not 'xml'");
  // The option depends on the command: convert refuses even the valid json as a usage error.
  EXPECT_EQ(Vlmx({u"convert", dir.File("v.xml"), u"-", u"--format=json"}).Status, 2);
}

TEST(VlmxStoreJson, RegDumpOfATreeAsJson) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  ASSERT_EQ(Vlmx({u"reg-add", u"HKLM\\Software\\v\\pdf", u"--value", u"pages", u"--type", u"REG_DWORD",
                  u"--data", u"3"})
                .Status,
            0);
  // Without --type the value is stored as REG_SZ. The quotes in its name end up in a JSON member
  // name and need escaping there.
  ASSERT_EQ(Vlmx({u"reg-add", u"HKLM\\Software\\v", u"--value", u"t\"x\"", u"--data", u"caf\u00e9"}).Status,
            0);
  const ToolRun r = Vlmx({u"reg-dump", u"HKLM\\Software\\v", u"--format=json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TJson doc = Parsed(r.Out);
  EXPECT_EQ(doc[u"keys"][u"t\"x\""][u"value"].Text, u"caf\u00e9");
  EXPECT_EQ(doc[u"sections"][u"pdf"][u"keys"][u"pages"][u"type"].Text, u"kvInteger");
  EXPECT_EQ(doc[u"sections"][u"pdf"][u"keys"][u"pages"][u"value"].NumberText, "3");
}

// reg-query: every registry type, with names and texts that need escaping.
TEST(VlmxStoreJson, RegQueryGivesEveryTypeAndTheKeysBelow) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  const WideString path = reg.KeyPath() + u"\\q\"uote";
  HKEY key = nullptr;
  // Creating "sub" creates the key above it too; that parent is then opened by its own path to
  // take the values.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (path + u"\\sub").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"", REG_SZ, SzBytes(u"def")), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"ex\tp", REG_EXPAND_SZ, SzBytes(u"%HOME%\\\"")), ERROR_SUCCESS);
  // The length is explicit because the zeros inside would end a plain string: "a", an empty
  // string, "b". The empty one must come out as an item of its own.
  ASSERT_EQ(SetTestValue(key, u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0\0b\0\0", 6))),
            ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"dword", REG_DWORD, RawBytes("\xff\xff\xff\xff", 4)), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"qword", REG_QWORD, RawBytes(8, '\xff')), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"short", REG_DWORD, RawBytes("\x01", 1)), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"bin", REG_BINARY, RawBytes("\x00\xab", 2)), ERROR_SUCCESS);
  RegCloseKey(key);

  const WideString full = u"HKEY_CURRENT_USER\\" + path;
  ToolRun r = Vlmx({u"reg-query", full, u"--format=json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  TJson doc = Parsed(r.Out);
  EXPECT_EQ(doc[u"key"].Text, full);
  // This refers into doc, so neither it nor the lambda below may be used once doc is assigned
  // again.
  const TJson& values = doc[u"values"];
  ASSERT_EQ(values.Items.size(), 7u);
  // A name that isn't found gives an empty TJson, so the expectation fails instead of the test
  // crashing. It is static because a reference to it is returned.
  const auto value = [&](WideStringView name) -> const TJson& {
    for (const TJson& v : values.Items)
      if (v[u"name"].Text == name) return v;
    static const TJson none;
    return none;
  };
  EXPECT_EQ(values.Items[0][u"name"].Text, u"");  // the default value first, then by name
  EXPECT_EQ(values.Items[0][u"data"].Text, u"def");
  EXPECT_EQ(value(u"ex\tp")[u"type"].Text, u"REG_EXPAND_SZ");
  EXPECT_EQ(value(u"ex\tp")[u"data"].Text, u"%HOME%\\\"");
  ASSERT_EQ(value(u"multi")[u"data"].Items.size(), 3u);
  EXPECT_EQ(value(u"multi")[u"data"].Items[1].Text, u"");
  EXPECT_EQ(value(u"multi")[u"data"].Items[2].Text, u"b");
  EXPECT_EQ(value(u"dword")[u"data"].NumberText, "4294967295");
  // The digits are compared as text, because a double would round this number to
  // 18446744073709551616.
  EXPECT_EQ(value(u"qword")[u"data"].NumberText, "18446744073709551615");
  EXPECT_EQ(value(u"short")[u"data"].Text, u"01");  // no DWORD: its bytes
  EXPECT_EQ(value(u"bin")[u"data"].Text, u"00AB");
  ASSERT_EQ(doc[u"subkeys"].Items.size(), 1u);
  EXPECT_EQ(doc[u"subkeys"].Items[0].Text, full + u"\\sub");

  // With --recursive the document holds a "keys" array with one object per key. "sub" has no
  // values, so a search for DWORD gives its parent alone.
  r = Vlmx({u"reg-query", full, u"--recursive", u"--format=json", u"--value", u"DWORD"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  doc = Parsed(r.Out);
  ASSERT_EQ(doc[u"keys"].Items.size(), 1u);
  EXPECT_EQ(doc[u"keys"].Items[0][u"values"].Items[0][u"name"].Text, u"DWORD");  // as asked
  r = Vlmx({u"reg-query", full, u"--recursive", u"--format=json"});
  doc = Parsed(r.Out);
  ASSERT_EQ(doc[u"keys"].Items.size(), 2u);
  EXPECT_EQ(doc[u"keys"].Items[1][u"key"].Text, full + u"\\sub");
  // Without --value a key that has no values is listed too, and its "values" is still an array.
  EXPECT_EQ(doc[u"keys"].Items[1][u"values"].Kind, TJson::Array);
}

}  // namespace
