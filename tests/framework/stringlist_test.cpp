// String lists: lines and text, name=value lines, files with and without byte-order marks.
#include "framework/components/StringList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"
#include "platform/locale/CodePage.h"

using namespace vlmx;

namespace {

std::vector<WideString> Lines(const TStrings& list) {
  std::vector<WideString> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

WideString Fixture(const char* name) {
  return Utf8ToWide(std::string(VLMX_TEST_DATA_DIR) + "/framework/" + name);
}

}  // namespace

TEST(TStringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), u"");
  list.Add(u"one");
  list.Add(u"");
  list.Add(u"three");
  EXPECT_EQ(list.Text(), u"one\r\n\r\nthree\r\n");
}

TEST(TStringList, SetTextSplitsAtCrLfLfAndLoneCr) {
  struct Case {
    const char16_t* text;
    std::vector<WideString> lines;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\nb\n", {u"a", u"b"}},
      {u"a\rb", {u"a", u"b"}},
      {u"\r\n", {u""}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\r\rb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\r\n\r\n", {u"a", u""}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Add(u"stale");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << WideToUtf8(c.text);
  }
}

TEST(TStringList, IndexErrorsAndEditing) {
  TStringList list;
  list.SetText(u"a\nb\nc");
  list.Insert(1, u"x");
  list.Delete(0);
  list.Put(2, u"C");
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"x", u"b", u"C"}));
  list.Insert(3, u"end");
  EXPECT_EQ(list.Count(), 4);
  for (int bad : {-1, 4}) {
    try {
      list.Get(bad);
      ADD_FAILURE() << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"List index out of bounds (" + AsciiToWide(std::to_string(bad)) + u")");
    }
  }
  EXPECT_THROW(list.Insert(5, u"x"), EListError);
  EXPECT_THROW(list.Delete(4), EListError);
  EXPECT_EQ(list.IndexOf(u"c"), 2);  // case ignored
  EXPECT_EQ(list.IndexOf(u"missing"), -1);

  TStringList copy;
  copy.Assign(list);
  copy.AddStrings(copy);  // appends itself once
  EXPECT_EQ(copy.Count(), 8);
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 8);
}

TEST(TStringList, NameValueLines) {
  TStringList list;
  list.SetText(u"Width=100\nno separator\nCaption=a=b\nEmpty=");
  EXPECT_EQ(list.Names(0), u"Width");
  EXPECT_EQ(list.ValueFromIndex(0), u"100");
  EXPECT_EQ(list.Names(1), u"");
  EXPECT_EQ(list.ValueFromIndex(1), u"");
  EXPECT_EQ(list.ValueFromIndex(2), u"a=b");
  EXPECT_EQ(list.IndexOfName(u"caption"), 2);
  EXPECT_EQ(list.IndexOfName(u"no separator"), -1);
  EXPECT_EQ(list.Values(u"WIDTH"), u"100");
  EXPECT_EQ(list.Values(u"missing"), u"");
  list.SetValue(u"width", u"200");  // replaces, spelled as given
  EXPECT_EQ(list[0], u"width=200");
  list.SetValue(u"Height", u"50");  // appends
  EXPECT_EQ(list[4], u"Height=50");
  list.SetValue(u"caption", u"");  // deletes
  EXPECT_EQ(list.IndexOfName(u"Caption"), -1);
  EXPECT_EQ(list.Count(), 4);
}

TEST(TStringList, LoadFromFileDetectsTheByteOrderMark) {
  const std::vector<WideString> expected = {u"caf\u00e9 = \u20ac 5", u"", u"name=value", u"last"};
  for (const char* name : {"lines_utf16le.txt", "lines_utf16be.txt", "lines_utf8bom.txt", "lines_ansi.txt"}) {
    if (std::string(name) == "lines_ansi.txt" && AnsiCodePage() != 1252) continue;
    TStringList list;
    list.LoadFromFile(Fixture(name));
    EXPECT_EQ(Lines(list), expected) << name;
  }
}

TEST(TStringList, LoadFromStreamReadsFromThePositionAndSurvivesOddUtf16) {
  TMemoryStream m;
  m.WriteBuffer(
      "skip\xFF\xFE"
      "a\0\r\0\n\0b\0c",
      15);
  m.SetPosition(4);
  TStringList list;
  list.LoadFromStream(m);
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"a", u"b\uFFFD"}));
  TMemoryStream bomOnly;
  bomOnly.WriteBuffer("\xEF\xBB\xBF", 3);
  bomOnly.SetPosition(0);
  list.LoadFromStream(bomOnly);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, SaveToFileWritesTheCodePageWithoutBomAndReplaces) {
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  TempDir tmp;
  const WideString file = tmp.File("out.txt");
  TStringList list;
  list.SetText(u"caf\u00e9\n\u0416 \u20ac");
  list.SaveToFile(file);
  EXPECT_EQ(ReadBytes(tmp.Path() / "out.txt"), "caf\xE9\r\n? \x80\r\n");
  list.SetText(u"short");
  list.SaveToFile(file);
  EXPECT_EQ(ReadBytes(tmp.Path() / "out.txt"), "short\r\n");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"out.txt"});
  TMemoryStream m;
  list.SaveToStream(m);
  EXPECT_EQ(m.Size(), 7);
  EXPECT_THROW(list.SaveToFile(tmp.File("none/out.txt")), EFCreateError);
  EXPECT_THROW(list.LoadFromFile(tmp.File("none.txt")), EFOpenError);
  EXPECT_EQ(Lines(list), std::vector<WideString>{u"short"});
}
