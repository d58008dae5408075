#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/base/Exceptions.h"

using namespace vlmx;

TEST(Unicode, Utf8RoundTripKeepsSurrogatePairs) {
  const WideString text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(Unicode, AppendedUtf8FollowsWhatIsThereAndMatchesWideToUtf8) {
  const struct Case {
    WideString text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"plain ascii, a run of it", "plain ascii, a run of it"},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},  // runs cut by others
      {u"a\U0001F600b\u007F\u0080",
       "a\xF0\x9F\x98\x80"
       "b\x7F\xC2\x80"},                                                 // pair; both sides of 0x80
      {WideString(u"x\xD800", 2), "x\xEF\xBF\xBD"},                      // lone high surrogate at the end
      {WideString(u"\xDC00y\xD800z", 4), "\xEF\xBF\xBDy\xEF\xBF\xBDz"},  // lone low, lone high
  };
  for (const Case& c : cases) {
    std::string out = "before:";
    AppendWideToUtf8(out, c.text);
    EXPECT_EQ(out, "before:" + c.utf8) << c.utf8;
    EXPECT_EQ(WideToUtf8(c.text), c.utf8) << c.utf8;
  }
}

TEST(Unicode, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    WideString out;
  } cases[] = {
      {"\xC3", u"\uFFFD"},  // truncated sequence
      {"\xFF"
       "a",
       u"\uFFFD"
       "a"},                        // invalid lead byte
      {"\xC0\xAF", u"\uFFFD"},      // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
      {"\xE2\x82"
       "b",
       u"\uFFFD"
       "b"},  // sequence cut by an ASCII byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
  EXPECT_EQ(WideToUtf8(WideString(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Unicode, NativeBytesMapToWideTextAndBackExactly) {
  struct Case {
    std::string Bytes;
    WideString Text;
  };
  // clang-format off
  const Case cases[] = {
      {"plain.xml", u"plain.xml"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600"},  // valid UTF-8 decodes as such
      {"a\xFF.xml", u"a\xDCFF.xml"},                              // a stray byte: U+DC00 + byte
      {"\xE9t\xE9", u"\xDCE9t\xDCE9"},                            // Latin-1 text
      {"\xC3", u"\xDCC3"},                                        // truncated sequence
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                              // overlong form, byte by byte
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},                    // an encoded U+DC80 is no UTF-8
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},          // beyond U+10FFFF
      {"\xE2\x82" "b", u"\xDCE2\xDC82" "b"},                      // sequence cut by an ASCII byte
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(NativeToWide(c.Bytes), c.Text) << c.Bytes;
    EXPECT_EQ(WideToNative(c.Text), c.Bytes) << c.Bytes;
    // Into a buffer: the same bytes and a zero when they fit with it, else false.
    for (size_t room : {c.Bytes.size(), c.Bytes.size() + 1, c.Bytes.size() + 8}) {
      char buffer[32];
      std::fill(std::begin(buffer), std::end(buffer), '#');
      const bool fits = WideToNative(c.Text, buffer, room);
      EXPECT_EQ(fits, room > c.Bytes.size()) << c.Bytes << " in " << room;
      if (fits) {
        EXPECT_EQ(std::string(buffer), c.Bytes);
      }
      EXPECT_EQ(buffer[room], '#') << "nothing past the room given";
    }
  }
  // A lone surrogate no byte string gives has no byte of its own.
  EXPECT_EQ(WideToNative(u"\xD800x\xDC7F"), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  EXPECT_EQ(WideToNative(u"\U0001F600"), "\xF0\x9F\x98\x80");  // a pair stays a pair
  // Text output never writes the raw byte.
  EXPECT_EQ(WideToUtf8(u"\xDCFF"), "\xEF\xBF\xBD");
}

TEST(Unicode, EveryByteStringComesBackFromWideText) {
  std::mt19937 random(12345);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WideToNative(NativeToWide(all)), all);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char& c : bytes) {
      // Mostly bytes that start or continue UTF-8 sequences, so that valid and broken ones mix.
      const unsigned r = random() % 8;
      c = static_cast<char>(r < 2   ? 0x41 + random() % 26
                            : r < 5 ? 0x80 + random() % 64
                                    : 0xC0 + random() % 64);
    }
    const WideString text = NativeToWide(bytes);
    ASSERT_EQ(WideToNative(text), bytes) << ::testing::PrintToString(bytes);
    // Valid UTF-8 is never read as escaped bytes.
    if (Utf8ToWide(bytes).find(u'\uFFFD') == WideString::npos) {
      EXPECT_EQ(text, Utf8ToWide(bytes));
    }
  }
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
