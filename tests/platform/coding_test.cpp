// Coding: hex digits in either case and UTF-16 in either byte order, against the C library's
// formatting and against the little-endian forms.
#include "platform/core/Coding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace vlmx;

namespace {

// What printf writes for value with at least minDigits digits.
std::string Printed(uint64_t value, int minDigits, THexCase letters) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, letters == THexCase::Upper ? "%0*llX" : "%0*llx", minDigits,
                static_cast<unsigned long long>(value));
  return buffer;
}

WideString Widened(const std::string& text) { return WideString(text.begin(), text.end()); }

}  // namespace

TEST(Coding, HexOfEveryByteInEitherCase) {
  for (THexCase letters : {THexCase::Lower, THexCase::Upper}) {
    std::string narrow;
    WideString wide;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
      AppendHexByte(narrow, static_cast<uint8_t>(b), letters);
      AppendHexByte(wide, static_cast<uint8_t>(b), letters);
      expected += Printed(static_cast<uint64_t>(b), 2, letters);
    }
    EXPECT_EQ(narrow, expected);
    EXPECT_EQ(wide, Widened(expected));
  }
}

TEST(Coding, HexNumbersTakeTheDigitsTheyNeedAndAtLeastTheMinimum) {
  std::mt19937_64 rng(2024);
  for (THexCase letters : {THexCase::Lower, THexCase::Upper})
    for (int minDigits = 0; minDigits <= 16; ++minDigits)
      for (int trial = 0; trial < 200; ++trial) {
        // Every length from none to all 64 bits, and the edges.
        const int bits = trial % 65;
        uint64_t value = bits == 0 ? 0 : rng() >> (64 - bits);
        if (trial == 1) value = ~uint64_t{0};
        std::string narrow = "x";  // appended to, not replaced
        WideString wide = u"x";
        AppendHex(narrow, value, minDigits, letters);
        AppendHex(wide, value, minDigits, letters);
        const std::string expected = std::string("x").append(Printed(value, minDigits, letters));
        ASSERT_EQ(narrow, expected) << value << " " << minDigits;
        ASSERT_EQ(wide, Widened(expected));
      }
}

TEST(Coding, HexNumbersNeverTakeMoreThanSixteenDigits) {
  std::string text;
  AppendHex(text, 0x2a, 40, THexCase::Lower);
  EXPECT_EQ(text, Printed(0x2a, 16, THexCase::Lower));
}

TEST(Coding, Utf16BigEndianIsTheLittleEndianFormWithEachUnitSwapped) {
  std::mt19937 rng(7);
  RawBytes bytes(2 * 300, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  WideString little(300, u'\0'), big(300, u'\0');
  LoadUtf16LE(bytes.data(), 300, little.data());
  LoadUtf16BE(bytes.data(), 300, big.data());
  for (size_t i = 0; i < little.size(); ++i) {
    ASSERT_EQ(big[i], SwapUtf16Bytes(little[i])) << i;
    ASSERT_EQ(SwapUtf16Bytes(SwapUtf16Bytes(big[i])), big[i]);
    // The high byte of a big-endian unit comes first.
    ASSERT_EQ(big[i] >> 8, static_cast<uint8_t>(bytes[2 * i]));
  }
}
