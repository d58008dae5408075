// The library helpers: errors, hex and base64 texts, number classification, paths, comparison,
// string helpers and the component search.
#include "storage/util/rsUtils.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/components/Component.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"

using namespace vlmx;

namespace {

// Takes int values so that a braced list can hold 0xFF, which would be a narrowing error in a list
// of signed char. Appending one by one also keeps zero bytes, where a C string literal would seem
// to end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Byte i has the value i modulo 256, so a hex pair shows its own position in the data: index 26 is
// written as "1A".
std::string Seq(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// Gives one line more than there are breaks, so text without a break comes back as a single line.
// lineBreak must not be empty: find would then match at start again and again and the loop would
// not end.
std::vector<std::string> SplitLines(const std::string& s, const std::string& lineBreak) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = s.find(lineBreak, start)) != std::string::npos; start = at + lineBreak.size()) {
    lines.push_back(s.substr(start, at - start));
  }
  lines.push_back(s.substr(start));
  return lines;
}

// Restores the hex writer's settings after each test.
class HexWriter : public ::testing::Test {
 protected:
  // The settings are globals, and gtest runs TearDown even after an ASSERT has ended a test early,
  // so the next test starts from these values.
  void TearDown() override {
    rsHexLineBreak = "\r\n";
    rsHexStartColumn = 0;
    rsHexCompact = false;
  }
};

}  // namespace

// ---- Errors ---------------------------------------------------------------------------------

TEST(rsUtils, RaiseErrorPrefixesByArea) {
  // Codes 0 to 5 have a prefix each; 7, 9 and 255 share the general library text. 255 is the
  // largest value a uint8_t can carry.
  const std::pair<int, const char*> cases[] = {
      {0, "TrsStorage get key value error:"},
      {1, "TrsXMLData parser error:"},
      {2, "TrsStorage set key value error:"},
      {3, "TrsSearch prepare search error:"},
      {4, "TrsSearch error:"},
      {5, "TrsRegData error:"},
      {7, "Storage library error:"},
      {9, "Storage library error:"},
      {255, "Storage library error:"},
  };
  for (const auto& [code, prefix] : cases) {
    try {
      rsRaiseError(static_cast<uint8_t>(code), u"detail text");
      // Reached only if rsRaiseError returns. FAIL leaves the whole test, so the remaining codes
      // are then not tried.
      FAIL() << "no exception for code " << code;
    } catch (const TrsException& e) {
      EXPECT_EQ(std::string(prefix) + " detail text", e.what()) << "code " << code;
    }
  }
}

// A handler for the base class Exception must catch storage errors too.
TEST(rsUtils, TrsExceptionIsAnException) { EXPECT_THROW(rsRaiseError(eaGetKeyValue, u"x"), Exception); }

TEST(rsUtils, FormatFillsPlaceholdersInOrder) {
  EXPECT_EQ(u"Can't read value of key \"\\a\\k\" as integer type.",
            rsFormat(SrsCantReadKey, {u"\\a\\k", SrsTypeInteger}));
  // "%%" gives one percent sign and takes no argument. The second "%s" has no argument left and
  // becomes empty text, which leaves the trailing space.
  EXPECT_EQ(u"100% of a and ", rsFormat(u"100%% of %s and %s", {u"a"}));
}

// ---- Hex text -------------------------------------------------------------------------------

TEST_F(HexWriter, WritesCommaSeparatedPairs) {
  // Commas stand between pairs but not after the last one, so n bytes on one line take 3n - 1
  // characters: 8 for these three.
  EXPECT_EQ("0A,FF,00", rsBufferToHex(Bytes({0x0A, 0xFF, 0x00})));
  EXPECT_EQ("", rsBufferToHex(std::string()));
  EXPECT_EQ("7F", rsBufferToHex(Bytes({0x7F})));
}

TEST_F(HexWriter, CompactModeAppliesToOneConversion) {
  rsHexStartColumn = 5;
  // The flag is one-shot. The first conversion clears it, so the second writes its comma again
  // without the caller resetting anything.
  rsHexCompact = true;
  EXPECT_EQ("0AFF00", rsBufferToHex(Bytes({0x0A, 0xFF, 0x00})));
  EXPECT_FALSE(rsHexCompact);
  EXPECT_EQ(5, rsHexStartColumn);  // compact leaves the start column alone
  EXPECT_EQ("0A,FF", rsBufferToHex(Bytes({0x0A, 0xFF})));
  EXPECT_EQ(0, rsHexStartColumn);  // a wrapped conversion resets it
}

TEST_F(HexWriter, WrapsAfterTwentySixPairsWithTheInitialSettings) {
  // 27 bytes: the last one never starts a line by itself.
  const std::string one = rsBufferToHex(Seq(27));
  // 27 * 3 - 1 = 80 characters: the 27th pair may exceed the usual 78 because nothing follows it.
  EXPECT_EQ(80u, one.size());
  EXPECT_EQ(std::string::npos, one.find('\r'));

  // 28 bytes: a full line of 78 characters ending with a comma, CR LF, then two pairs.
  const auto lines = SplitLines(rsBufferToHex(Seq(28)), "\r\n");
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(78u, lines[0].size());
  EXPECT_EQ(',', lines[0].back());
  // Seq makes the values equal the indexes, so 1A and 1B are bytes 26 and 27 and nothing was lost
  // at the break.
  EXPECT_EQ("1A,1B", lines[1]);
}

// A pair with its comma takes three columns. From column 10, 23 pairs reach 10 + 69 = 79 and a
// 24th would reach 82, so the line ends there. An indent of 3 leaves room for 25 pairs, 3 + 75 =
// 78. The start column counts for the first line only, while the characters after the line feed in
// the break count for the continuation lines.
TEST_F(HexWriter, LineLayoutFollowsStartColumnAndLineBreak) {
  struct Case {
    const char* lineBreak;
    int startColumn;
    size_t bytes;
    std::vector<size_t> pairsPerLine;
  } cases[] = {
      {"\r\n", 0, 60, {26, 26, 8}},
      {"\r\n", 10, 60, {23, 26, 11}},   // the first line already holds 10 characters
      {"\r\n   ", 0, 60, {26, 25, 9}},  // indented continuation lines hold one pair less
      {"\n", 0, 53, {26, 27}},          // 26 + 1 would leave one byte: it stays, 27 on line 2
      {"\r\n", 0, 53, {26, 27}},
      {"\r\n", 80, 5, {1, 4}},  // a first line already past its end: a break after one pair
      {"\n", 76, 4, {1, 3}},
  };
  for (const Case& c : cases) {
    rsHexLineBreak = c.lineBreak;
    // Has to be set in each pass, since the conversion before it has put the column back to 0.
    rsHexStartColumn = c.startColumn;
    const auto lines = SplitLines(rsBufferToHex(Seq(c.bytes)), c.lineBreak);
    // ASSERT, not EXPECT: with a different number of lines the loop below could index past the end
    // of pairsPerLine.
    ASSERT_EQ(c.pairsPerLine.size(), lines.size()) << c.startColumn << " " << c.bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The + 1 makes up for the comma missing on the last line: 8 pairs are 23 characters and (23
      // + 1) / 3 = 8. A full line has its comma, and (78 + 1) / 3 still rounds down to 26. An
      // indent does not disturb this, as SplitLines removes it with the break.
      const size_t pairs = (lines[i].size() + 1) / 3;
      EXPECT_EQ(c.pairsPerLine[i], pairs) << "line " << i << " of case " << c.startColumn << "/" << c.bytes;
    }
    EXPECT_EQ(0, rsHexStartColumn);
  }
}

TEST(rsUtils, HexReadingSkipsSeparatorsBetweenPairs) {
  EXPECT_EQ(Bytes({0x0A, 0xFF, 0x00}), rsHexToBuffer(u"0a, FF\r\n00"));
  // Separators may also lead or trail, and a backslash counts as one.
  EXPECT_EQ(Bytes({0xAB}), rsHexToBuffer(u"\\ab,"));
  EXPECT_EQ("", rsHexToBuffer(u""));
  EXPECT_EQ("", rsHexToBuffer(u" , \r\n"));
}

TEST(rsUtils, HexReadingRejectsMalformedText) {
  // One fault discards the whole result: "0A;FF" gives nothing, not the 0A before the semicolon.
  // An empty result therefore does not tell malformed text from empty text.
  for (const char16_t* bad : {u"0 A", u"0G", u"ABC", u"A", u"0A;FF", u"0A\tFF"}) {
    EXPECT_EQ("", rsHexToBuffer(bad)) << WideToUtf8(bad);
  }
  // A pair cut by the end of the counted text is not completed from beyond it.
  const char16_t text[] = u"0A0B";
  EXPECT_EQ("", rsHexToBuffer(text, 3));
  EXPECT_EQ(Bytes({0x0A}), rsHexToBuffer(text, 2));
}

TEST_F(HexWriter, HexRoundTrip) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. The sizes lie
  // around the wrapping limits, and from 28 bytes on the reader also has to skip line breaks.
  std::mt19937 rng(7);
  for (size_t n : {1u, 2u, 26u, 27u, 28u, 53u, 300u}) {
    std::string data(n, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    const AnsiString hex = rsBufferToHex(data);
    EXPECT_EQ(data, rsHexToBuffer(AsciiToWide(hex))) << n;
    EXPECT_TRUE(rsIsHexText(AsciiToWide(hex)) || n == 1) << n;
  }
}

TEST(rsUtils, IsHexTextTable) {
  // This check and the reader differ: a single digit between commas passes here, and a space
  // between pairs does not. More than two digits before a comma fail, as in "123,45".
  const std::pair<const char16_t*, bool> cases[] = {
      {u"0A,FF,00", true}, {u"12", true},     {u"1,2,3", true},    {u"0A,\r\nFF", true},
      {u"1", false},       {u"0A FF", false}, {u"0A1B2,C", false}, {u",,", false},
      {u"", false},        {u"12G4", false},  {u"12,34", true},    {u"123,45", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(expected, rsIsHexText(text)) << WideToUtf8(text);
}

// ---- Base64 ---------------------------------------------------------------------------------

TEST(rsUtils, Base64WithoutPadding) {
  // One leftover byte takes two characters and two take three, with no "=" to fill the group. The
  // last case reaches the "/" of the alphabet.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"abcd", "YWJjZA"}, {"\xFF\xFE\xFD", "//79"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encoded, rsBase64Encode(std::string(plain))) << plain;
    EXPECT_EQ(plain, rsBase64Decode(std::string(encoded))) << encoded;
  }
}

TEST(rsUtils, Base64DecodingRejectsMalformedText) {
  // "Y" and "YWJjZ" leave a single character over, whose 6 bits cannot make a byte. The others
  // hold a character outside the accepted alphabet, padding included.
  for (const char* bad : {"YWI=", "Y", "YWJjZ", "YW I", "YW\nI", "YW-I"}) {
    EXPECT_EQ("", rsBase64Decode(std::string(bad))) << bad;
  }
  // The explicit length keeps the zero byte inside the string; without it the text would end at
  // "YWJj" and decode to "abc".
  EXPECT_EQ("", rsBase64Decode(std::string("YWJj\0ZA", 7)));
}

TEST(rsUtils, Base64DecodingIgnoresLeftoverLowBits) {
  EXPECT_EQ("a", rsBase64Decode(std::string("YR")));    // 011000 010001: the low 4 bits are dropped
  EXPECT_EQ("ab", rsBase64Decode(std::string("YWJ")));  // low 2 bits of J dropped
}

TEST(rsUtils, Base64RoundTripAllLengths) {
  std::mt19937 rng(11);
  for (size_t n = 0; n < 70; ++n) {
    std::string data(n, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    const AnsiString text = rsBase64Encode(data);
    // For n = 5 this is 4 * 1 + 2 + 1 = 7 characters.
    EXPECT_EQ(4 * (n / 3) + (n % 3 ? n % 3 + 1 : 0), text.size());
    EXPECT_EQ(data, rsBase64Decode(text));
  }
}

// ---- Values ---------------------------------------------------------------------------------

TEST(rsUtils, SameDateTimeWithinOneMillisecond) {
  // Date values count days, so this is one millisecond as a fraction of a day. The checks use a
  // half and two of them, because rounding near 45000 could tip a difference of exactly one either
  // way.
  const double ms = 1.0 / 86400000.0;
  EXPECT_TRUE(rsSameDateTime(45000.25, 45000.25 + ms / 2));
  EXPECT_FALSE(rsSameDateTime(45000.25, 45000.25 + 2 * ms));
  EXPECT_FALSE(rsSameDateTime(45000.25 + 2 * ms, 45000.25));
}

TEST(rsUtils, NumberKindTable) {
  // The kind follows from the value, not the number of digits: "0000000001" is still nkInteger.
  // Whole numbers beyond 64 bits give nkNone instead of falling back to nkFloat, while a separator
  // makes even 25 digits nkFloat.
  const std::pair<const char16_t*, int> cases[] = {
      {u"123", nkInteger},
      {u"-12.5", nkFloat},
      {u"12.", nkFloat},
      {u".5", nkFloat},
      {u"123456789012345678901234.5", nkFloat},
      {u"2147483647", nkInteger},
      {u"2147483648", nkInt64},
      {u"-2147483648", nkInteger},
      {u"-2147483649", nkInt64},
      {u"+2147483647", nkInteger},
      {u"0000000001", nkInteger},
      {u"99999999999", nkInt64},
      {u"9223372036854775807", nkInt64},
      {u"9223372036854775808", nkNone},
      {u"-9223372036854775808", nkInt64},
      {u"-9223372036854775809", nkNone},
      {u"12345678901234567890", nkNone},
      {u"1E5", nkNone},
      {u" 12", nkNone},
      {u"1.2.3", nkNone},
      {u"-", nkNone},
      {u".", nkNone},
      {u"", nkNone},
      {u"1-2", nkNone},
      {u"--1", nkNone},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(kind, rsNumberKind(text)) << WideToUtf8(text);
}

TEST(rsUtils, NumberKindUsesTheLocaleDecimalSeparator) {
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(nkFloat, rsNumberKind(u"-12,5"));
  EXPECT_EQ(nkNone, rsNumberKind(u"-12.5"));
  // The settings are shared with the other tests, so the comma must not outlive this one. The
  // checks above are EXPECTs, which let the test go on to this line when they fail.
  ResetFormatSettings();
  EXPECT_EQ(nkNone, rsNumberKind(u"-12,5"));
}

// ---- Paths ----------------------------------------------------------------------------------

TEST(rsUtils, PathDelimiters) {
  EXPECT_TRUE(rsIsPathDelimiter(u'/'));
  EXPECT_TRUE(rsIsPathDelimiter(u'\\'));
  EXPECT_FALSE(rsIsPathDelimiter(u':'));
  EXPECT_FALSE(rsIsPathDelimiter(u'|'));
}

TEST(rsUtils, NextPathToken) {
  struct Case {
    size_t pos;
    const char16_t* token;
    size_t after;
  } cases[] = {{0, u"abc", 3}, {4, u"def", 7}, {3, u"", 3}, {5, u"ef", 7}, {7, u"", 7}, {9, u"", 7}};
  // pos ends on the delimiter, not behind it, so a caller has to step over it: a call at 3 returns
  // an empty token and stays at 3. A position past the end, such as 9, is brought back to the
  // length, 7.
  for (const Case& c : cases) {
    size_t pos = c.pos;
    EXPECT_EQ(c.token, rsNextPathToken(u"abc\\def", pos)) << c.pos;
    EXPECT_EQ(c.after, pos) << c.pos;
  }
  size_t pos = 0;
  EXPECT_EQ(u"a", rsNextPathToken(u"a/b", pos));
  EXPECT_EQ(1u, pos);
}

// ---- Comparison, search and byte order --------------------------------------------------------

TEST(rsUtils, CompareTextIgnoresCase) {
  EXPECT_EQ(0, rsCompareText(u"Jpegquality.value", u"jpegquality.Value"));
  // Plain code order would put "B" (0x42) before "a" (0x61).
  EXPECT_LT(rsCompareText(u"a", u"B"), 0);
  EXPECT_GT(rsCompareText(u"Z", u"a"), 0);
  EXPECT_LT(rsCompareText(u"", u"a"), 0);
}

TEST(rsUtils, StrLICompFoldsOnlyAsciiLetters) {
  EXPECT_EQ(0, rsStrLIComp(u"abc", u"ABC", 10));
  // The result is the difference of the first unequal characters after folding to upper case. The
  // end of a string counts as 0, which gives 0 - 'C' for "ab" against "abc" below.
  EXPECT_EQ(u'C' - u'D', rsStrLIComp(u"abc", u"ABD", 3));
  EXPECT_EQ(0, rsStrLIComp(u"abcx", u"ABCy", 3));
  EXPECT_EQ(0 - u'C', rsStrLIComp(u"ab", u"abc", 5));
  EXPECT_NE(0, rsStrLIComp(u"\u00e4", u"\u00c4", 1));  // no folding beyond a..z
  // A view ends at its own length, so the "z" behind it is not compared although the limit is 5.
  EXPECT_EQ(0, rsStrLIComp(WideStringView(u"abz", 2), WideStringView(u"AB"), 5));
}

TEST(rsUtils, StrPosFindsFirstMatch) {
  EXPECT_EQ(6u, rsStrPos(WideStringView(u"hello world"), WideStringView(u"wor")));
  EXPECT_EQ(2u, rsStrPos(WideStringView(u"aaab"), WideStringView(u"ab")));
  // An empty search text is not found, unlike std::u16string_view::find, which would return 0.
  EXPECT_EQ(WideStringView::npos, rsStrPos(WideStringView(u"abc"), WideStringView(u"")));
  EXPECT_EQ(WideStringView::npos, rsStrPos(WideStringView(u"abcd"), WideStringView(u"cde")));
  EXPECT_EQ(WideStringView::npos, rsStrPos(WideStringView(u"x\u0100y"), WideStringView(u"\u0100y")));
  const char16_t text[] = u"<root><vellumix3>";
  // The pointer form returns the place inside the text, here behind the 6 characters of "<root>",
  // and null instead of npos for no match.
  EXPECT_EQ(text + 6, rsStrPos(text, u"<vellumix3>"));
  EXPECT_EQ(nullptr, rsStrPos(text, u"<other>"));
}

TEST(rsUtils, HasWideChars) {
  EXPECT_FALSE(rsHasWideChars(u"abc\u00ff"));
  EXPECT_TRUE(rsHasWideChars(u"ab\u0100"));
  EXPECT_FALSE(rsHasWideChars(u""));
}

TEST(rsUtils, SwapByteOrderStopsAtZero) {
  // The last unit lies behind the terminator and must keep its bytes.
  char16_t text[] = {0x4100, 0x4200, 0, 0x4300};
  rsSwapByteOrder(text);
  EXPECT_EQ(0x41, text[0]);
  EXPECT_EQ(0x42, text[1]);
  EXPECT_EQ(0x4300, text[3]);
  // This array has no terminator, so the count alone bounds the swap.
  char16_t counted[] = {0x4100, 0x4200, 0x4300};
  rsSwapByteOrder(counted, 2);
  EXPECT_EQ(0x42, counted[1]);
  EXPECT_EQ(0x4300, counted[2]);
}

// ---- Component search -----------------------------------------------------------------------

namespace {
class TPartA : public TComponent {
 public:
  using TComponent::TComponent;
};
// Derived from TPartA, so a search for TPartA has to accept it as well.
class TPartA2 : public TPartA {
 public:
  using TPartA::TPartA;
};
class TPartB : public TComponent {
 public:
  using TComponent::TComponent;
};

// The provider is a plain function that can capture nothing, so the list a test wants to offer
// goes through this global.
std::vector<TComponent*> gContainers;
std::vector<TComponent*> Containers() { return gContainers; }
}  // namespace

TEST(rsUtils, FindComponentSearchesOwnerFromLast) {
  TComponent owner(nullptr);
  auto* first = new TPartA(&owner);
  auto* derived = new TPartA2(&owner);
  new TPartB(&owner);
  TComponent* called = nullptr;
  // Going backwards, the TPartB is passed over and the TPartA2 is met before the older TPartA.
  EXPECT_EQ(derived, rsFindComponent<TPartA>(&owner, [&](TPartA* c) { called = c; }));
  EXPECT_EQ(derived, called);
  EXPECT_NE(first, rsFindComponent<TPartA>(&owner));

  called = nullptr;
  TComponent empty(nullptr);
  // Without a match the callback is not run, so it need not check for null.
  EXPECT_EQ(nullptr, rsFindComponent<TPartA>(&empty, [&](TPartA* c) { called = c; }));
  EXPECT_EQ(nullptr, called);
}

TEST(rsUtils, FindComponentSearchesOtherContainersSkippingOwner) {
  TComponent owner(nullptr), form1(nullptr), form2(nullptr);
  new TPartB(&owner);
  auto* inForm1 = new TPartA(&form1);
  auto* inForm2 = new TPartA(&form2);
  // The owner has no TPartA, and form2 stands before form1, so the result shows that containers
  // are taken in list order.
  gContainers = {&owner, &form2, &form1};
  rsSetContainerProvider(Containers);
  EXPECT_EQ(inForm2, rsFindComponent<TPartA>(&owner));
  gContainers = {&form1, &form2};
  EXPECT_EQ(inForm1, rsFindComponent<TPartA>(nullptr));
  // gContainers still holds the addresses of this test's local components, which are gone when it
  // returns, so the provider has to be removed first.
  rsSetContainerProvider(nullptr);
  EXPECT_EQ(nullptr, rsFindComponent<TPartA>(&owner));
}
