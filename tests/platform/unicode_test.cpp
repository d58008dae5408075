#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

TEST(Unicode, Utf8RoundTripKeepsSurrogatePairs) {
  const WideString text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(Unicode, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    WideString out;
  } cases[] = {
      {"\xC3", u"\uFFFD"},                 // truncated sequence
      {"\xFF" "a", u"\uFFFD" "a"},         // invalid lead byte
      {"\xC0\xAF", u"\uFFFD"},             // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xE2\x82" "b", u"\uFFFD" "b"},     // sequence cut by an ASCII byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
  EXPECT_EQ(WideToUtf8(WideString(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Unicode, Win1252RoundTripAndUnmappableCharacters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WideToWin1252(Win1252ToWide(all)), all);
  EXPECT_EQ(Win1252ToWide("\x80\x9F\xE9"), u"\u20AC\u0178\u00E9");
  EXPECT_EQ(WideToWin1252(u"\u20AC \u0416 \u00FF"), "\x80 ? \xFF");
}

TEST(Exception, MessageIsKeptAsUtf16AndUtf8) {
  const Exception e(WideString(u"caf\u00e9"));
  EXPECT_EQ(e.Message(), u"caf\u00e9");
  EXPECT_STREQ(e.what(), "caf\xC3\xA9");
  try {
    throw EReadError(WideString(u"Stream read error"));
  } catch (const EStreamError& caught) {
    EXPECT_EQ(caught.Message(), u"Stream read error");
  }
}
