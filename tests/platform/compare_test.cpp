// Name comparison as both targets agree on it (ICU on Linux, CompareStringW on Windows).
#include "platform/locale/Compare.h"

#include <gtest/gtest.h>

#include "platform/base/Unicode.h"
#include "platform/locale/CodePage.h"

using namespace vlmx;

namespace {

// Brings a comparison result to -1, 0 or 1, so that tests depend on its sign and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(CompareTextLocale, CaseIsIgnoredAccentsAreNot) {
  EXPECT_EQ(CompareTextLocale(u"Jpegquality.value", u"jpegquality.Value"), 0);
  EXPECT_EQ(CompareTextLocale(u"TIFFCOMPRESSION.ItemIndex", u"tiffcompression.itemindex"), 0);
  EXPECT_EQ(CompareTextLocale(u"", u""), 0);
  EXPECT_EQ(CompareTextLocale(u"\u00c9t\u00e9", u"\u00e9T\u00c9"), 0);
  EXPECT_NE(CompareTextLocale(u"ete", u"\u00e9t\u00e9"), 0);
  EXPECT_EQ(CompareTextLocaleSlow(u"Jpegquality.value", u"jpegquality.Value"), 0);
}

TEST(CompareTextLocale, OrdersNamesAsBothTargetsDo) {
  struct Case {
    const char16_t* less;
    const char16_t* greater;
  } cases[] = {
      {u"", u"a"},        {u"a", u"b"},      {u"a", u"B"},          {u"A", u"b"},
      {u"a", u"Z"},       {u"_a", u"a"},     {u"item10", u"item9"}, {u"abc", u"abcd"},
      {u"key1", u"keyA"}, {u"9", u"a"},      {u"a.b", u"ab"},       {u"resize", u"resizeHeight"},
      {u"e", u"\u00e9"},  {u"\u00e9", u"f"}, {u"Item 1", u"item1"},
  };
  for (const auto& c : cases) {
    const WideString a(c.less), b(c.greater);
    EXPECT_LT(CompareTextLocale(a, b), 0) << WideToAnsi(a) << " < " << WideToAnsi(b);
    // The swapped call catches a comparison that answers "less" whichever way round the names are
    // given.
    EXPECT_GT(CompareTextLocale(b, a), 0) << WideToAnsi(b) << " > " << WideToAnsi(a);
    EXPECT_EQ(Sign(CompareTextLocaleSlow(a, b)), -1) << WideToAnsi(a) << " < " << WideToAnsi(b);
  }
}

TEST(CompareTextOrdinalAscii, FoldsAsciiLettersOnly) {
  EXPECT_EQ(CompareTextOrdinalAscii(u"jpegQuality.value", u"JPEGquality.VALUE"), 0);
  EXPECT_LT(CompareTextOrdinalAscii(u"abc", u"abd"), 0);
  EXPECT_LT(CompareTextOrdinalAscii(u"ab", u"abc"), 0);
  // Folding to lower case would turn this round, as 'a' is 0x61 and lies after '_'.
  EXPECT_LT(CompareTextOrdinalAscii(u"a", u"_"), 0);  // folded 'A' (0x41) before '_' (0x5F)
  // CompareTextLocale treats this same pair as equal but for case; here only A to Z fold.
  EXPECT_NE(CompareTextOrdinalAscii(u"\u00e9", u"\u00c9"), 0);
}

TEST(CodePage, Windows1252RoundTripWithQuestionMarkForUnmappable) {
  // The expected bytes below are those of Windows-1252 and mean other characters in other code
  // pages.
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  std::string all;
  // Covers every byte but zero, including the few to which Windows-1252 assigns no character; they
  // must survive the round trip as well.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
  // \xE9 keeps its value as U+00E9, while \x80 and \x9F map to U+20AC and U+0178, so merely
  // widening the bytes would fail.
  EXPECT_EQ(AnsiToWide("caf\xE9 \x80\x9F"), u"caf\u00e9 \u20ac\u0178");
  // U+0416 and U+4E2D have no byte; U+0101 has no byte either and is not replaced by 'a'.
  EXPECT_EQ(WideToAnsi(u"\u20ac \u0416\u4e2d \u0101 \u00ff"), "\x80 ?? ? \xFF");
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(AnsiToWide(""), u"");
}

// The conversion tells whether a character had to become '?'; a '?' of the text itself is none.
TEST(CodePage, ConversionTellsWhetherACharacterWasReplaced) {
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "the system code page is " << AnsiCodePage();
  // U+1F600 takes two UTF-16 units and gives two question marks, one for each unit.
  const struct {
    const char16_t* Text;
    const char* Bytes;
    bool Replaced;
  } cases[] = {
      {u"", "", false},
      {u"plain? text", "plain? text", false},
      {u"caf\u00e9 \u20ac \u00ff", "caf\xE9 \x80 \xFF", false},
      {u"\u0416", "?", true},
      {u"a\u0101", "a?", true},
      {u"\U0001F600 x", "?? x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Text));
    // Starts as the opposite of the expected value, so the call has to write the flag even when
    // nothing was replaced.
    bool replaced = !c.Replaced;
    EXPECT_EQ(WideToAnsi(c.Text, replaced), c.Bytes);
    EXPECT_EQ(replaced, c.Replaced);
  }
}
