// Number and date texts.
#include "platform/locale/Format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

using namespace vlmx;

namespace {

// Runs with the fixed defaults (the Windows build starts from the user's regional settings)
// and restores the process-wide record whatever a test changed.
class FormatTest : public ::testing::Test {
 protected:
  // Saving comes before the reset: FormatSettings() gives access to one shared record, so the
  // opposite order would save the defaults and lose what the process started with.
  void SetUp() override {
    FSaved = FormatSettings();
    FormatSettings() = TFormatSettings{};
  }
  // gtest calls this even when an expectation in the body failed, so a test may leave the
  // separators and patterns changed without affecting the next one.
  void TearDown() override { FormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};
using IntegerTexts = FormatTest;
using FloatTexts = FormatTest;
using CurrencyTexts = FormatTest;

// Calls f and compares the whole text of the EConvertError it raises, not just a part. A call that
// returns normally is recorded as a failure but does not stop the test, and an exception of
// another type isn't caught here, so gtest reports it.
template <typename F>
void ExpectConvertError(F&& f, const char16_t* message) {
  try {
    f();
    ADD_FAILURE() << "no EConvertError, expected " << WideToUtf8(message);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

TEST_F(IntegerTexts, StrToIntAcceptsSignsHexPrefixesAndLeadingSpaces) {
  // Hexadecimal input is read as a 32-bit pattern, so $FFFFFFFF gives -1 although 4294967295 would
  // not fit an int32_t. A sign goes before the prefix: -$10 is minus 16.
  struct Case {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u"-42", -42},
      {u"+7", 7},
      {u"  12", 12},
      {u"$1F", 31},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},
      {u"2147483647", 2147483647},
      {u"-2147483648", std::numeric_limits<int32_t>::min()},
      {u"007", 7},
      {u"$7FFFFFFF", 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << WideToUtf8(c.text);
    int32_t v = 0;
    EXPECT_TRUE(TryStrToInt(c.text, v));
  }
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  // Sixteen F digits fill all 64 bits, the same wrap to -1 as eight digits give in StrToInt.
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"4294967296"), 4294967296);
  EXPECT_EQ(IntToStr(-1234567890123), u"-1234567890123");
  EXPECT_EQ(UIntToStr(18446744073709551615ull), u"18446744073709551615");
}

TEST_F(IntegerTexts, StrToIntRejectsWithThePlatformMessage) {
  ExpectConvertError([] { StrToInt(u"abc"); }, u"'abc' is not a valid integer value");
  for (const char16_t* bad : {u"", u" ", u"12 ", u"1.5", u"1e3", u"$", u"0x", u"--1", u"2147483648",
                              u"-2147483649", u"$100000000", u"12a", u"\uff11"}) {
    // 99 is a marker value: a failed TryStrToInt must leave the caller's variable as it was, so a
    // default set beforehand survives.
    int32_t v = 99;
    EXPECT_FALSE(TryStrToInt(bad, v)) << WideToUtf8(bad);
    EXPECT_EQ(v, 99);
    // The message quotes the input unchanged, spaces included. The string built here is a
    // temporary that lives until the call ends, so passing its c_str() is valid.
    ExpectConvertError([&] { StrToInt(bad); },
                       WideString(u"'").append(bad).append(u"' is not a valid integer value").c_str());
  }
  int64_t v = 0;
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", v));
  // Seventeen hexadecimal digits, one bit more than 64 can hold.
  EXPECT_FALSE(TryStrToInt64(u"$10000000000000000", v));
}

TEST_F(FloatTexts, FloatToStrGeneralFormatWithFifteenDigits) {
  // Values are rounded to 15 significant digits, then trailing zeros go, so 0.30000000000000004
  // becomes 0.3. The exponent form starts where the integer part would need a 16th digit (1e15
  // gives 1E15) and, for small numbers, below 0.00001: 0.0000099 gives 9.9E-6. Negative zero loses
  // its sign.
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {1, u"1"},
      {-2.5, u"-2.5"},
      {0.1, u"0.1"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {123456789012345, u"123456789012345"},
      {999999999999999, u"999999999999999"},
      {1e15, u"1E15"},
      {123456789012345678.0, u"1.23456789012346E17"},
      {1e20, u"1E20"},
      {-1e20, u"-1E20"},
      {0.00001, u"0.00001"},
      {0.000012345, u"0.000012345"},
      {0.0000099, u"9.9E-6"},
      {1.5e-6, u"1.5E-6"},
      {1e-300, u"1E-300"},
      {1.7976931348623157e308, u"1.79769313486232E308"},
      {3.14159265358979, u"3.14159265358979"},
      {100, u"100"},
      {0.30000000000000004, u"0.3"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  // Widened to double, 0.1f is about 0.10000000149; seven digits hide that tail, which fifteen
  // would show.
  EXPECT_EQ(FloatToStrGeneral(0.1f, 7), u"0.1");
  // Eight integer digits don't fit in a precision of seven, so the value is rounded and takes the
  // exponent form.
  EXPECT_EQ(FloatToStrGeneral(12345678, 7), u"1.234568E7");
}

TEST_F(FloatTexts, StrToFloatReadsWhatFloatToStrWrites) {
  for (double v : {0.0, 1.0, -2.5, 0.1, 1.0 / 3, 1e20, 1.5e-6, 123456789012345678.0, 1e-300}) {
    const WideString text = FloatToStr(v);
    // The expected value is parsed from the text, not taken from v, because 15 digits can't
    // restore every double: 1.0 / 3 is written as 0.333333333333333, which reads back as a
    // slightly different number.
    EXPECT_DOUBLE_EQ(StrToFloat(text), std::stod(WideToUtf8(FloatToStr(v)))) << WideToUtf8(text);
  }
  EXPECT_EQ(StrToFloat(u" 1.5E3 "), 1500);
  EXPECT_EQ(StrToFloat(u"-.5"), -0.5);
  EXPECT_EQ(StrToFloat(u"5."), 5);
  // Too small a number quietly becomes zero, while one too large, 1e400 in the list below, is
  // refused.
  EXPECT_EQ(StrToFloat(u"1e-400"), 0);
  EXPECT_TRUE(std::isnan(StrToFloat(u"NAN")));
  EXPECT_EQ(StrToFloat(u"-INF"), -std::numeric_limits<double>::infinity());
  ExpectConvertError([] { StrToFloat(u"1,5"); }, u"'1,5' is not a valid floating point value");
  for (const char16_t* bad :
       {u"", u".", u"e5", u"1e", u"1e+", u"1.2.3", u"1 000", u"abc", u"1e400", u"--1", u"0x10"}) {
    double v = 0;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << WideToUtf8(bad);
  }
}

TEST_F(FormatTest, CommaDecimalSeparatorIsUsedBothWays) {
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(-2.5), u"-2,5");
  EXPECT_EQ(FloatToStr(1.5e-6), u"1,5E-6");
  EXPECT_EQ(StrToFloat(u"1,25"), 1.25);
  EXPECT_EQ(StrToFloat(u"1,5E-3"), 0.0015);
  double v = 0;
  // The point is no longer accepted once the comma is the separator; there is no fallback from one
  // to the other.
  EXPECT_FALSE(TryStrToFloat(u"1.25", v));
  EXPECT_EQ(CurrToStr(Currency{12500}), u"1,25");
  EXPECT_EQ(StrToCurr(u"3,5").Value, 35000);
  ResetFormatSettings();  // the platform's defaults again
  // The expected text takes the separator from the record, since after the reset it may come from
  // the user's regional settings and need not be a point.
  EXPECT_EQ(FloatToStr(-2.5), u"-2" + WideString(1, FormatSettings().DecimalSeparator) + u"5");
}

TEST_F(CurrencyTexts, CurrToStrShortestFormWithAtMostFourDecimals) {
  // Value counts ten-thousandths, so 12500 is 1.25 and a raw 1 is 0.0001. The last two rows are
  // the ends of the int64_t range, where the text shows digits a double could not hold.
  struct Case {
    int64_t raw;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {12500, u"1.25"},
      {-12500, u"-1.25"},
      {1, u"0.0001"},
      {-1, u"-0.0001"},
      {10000, u"1"},
      {123456, u"12.3456"},
      {100, u"0.01"},
      {std::numeric_limits<int64_t>::max(), u"922337203685477.5807"},
      {std::numeric_limits<int64_t>::min(), u"-922337203685477.5808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CurrToStr(Currency{c.raw}), c.text);
    // Each text must also read back to the same raw count, including the minimum, whose magnitude
    // has no positive int64_t counterpart.
    EXPECT_EQ(StrToCurr(c.text).Value, c.raw) << WideToUtf8(c.text);
  }
}

TEST_F(CurrencyTexts, StrToCurrRoundsExactlyTiesToEven) {
  // Rounding works on the decimal text itself: 0.00005 is exactly 0.5 units and goes to the even
  // 0, 0.00015 is 1.5 units and goes to 2, while 0.000051 is 0.51 units, no longer a tie, and goes
  // to 1.
  struct Case {
    const char16_t* text;
    int64_t raw;
  } cases[] = {
      {u"0.00005", 0},   {u"0.00015", 2}, {u"0.000051", 1}, {u"-0.00015", -2}, {u"1.23456789", 12346},
      {u"1E2", 1000000}, {u"1.5E-3", 15}, {u"0.000005", 0}, {u"12", 120000},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToCurr(c.text).Value, c.raw) << WideToUtf8(c.text);
  ExpectConvertError([] { StrToCurr(u"x"); }, u"'x' is not a valid floating point value");
  Currency v;
  // One unit above the largest raw value, so it is refused instead of wrapping to a negative
  // amount.
  EXPECT_FALSE(TryStrToCurr(u"922337203685477.5808", v));
  EXPECT_FALSE(TryStrToCurr(u"1E20", v));
  EXPECT_FALSE(TryStrToCurr(u"INF", v));
}

TEST(DoubleToCurr, RoundsToFourDecimalsTiesToEven) {
  EXPECT_EQ(DoubleToCurr(1.25).Value, 12500);
  EXPECT_EQ(DoubleToCurr(0.03125).Value, 312);  // exactly 312.5 units: ties to even
  EXPECT_EQ(DoubleToCurr(0.09375).Value, 938);  // exactly 937.5 units
  EXPECT_EQ(DoubleToCurr(-0.03125).Value, -312);
  // The double nearest 0.00005 lies a little above it, although its product with 10000 rounds
  // to exactly 0.5; the one nearest 0.00015 lies a little below 1.5 units.
  EXPECT_EQ(DoubleToCurr(0.00005).Value, 1);
  EXPECT_EQ(DoubleToCurr(0.00015).Value, 1);
  EXPECT_EQ(DoubleToCurr(2.71828).Value, 27183);
  // A value outside the range, or one that is not a number, raises an error; no clamped amount is
  // returned.
  ExpectConvertError([] { DoubleToCurr(1e300); }, u"Invalid floating point operation");
  ExpectConvertError([] { DoubleToCurr(std::nan("")); }, u"Invalid floating point operation");
}

TEST(DateTime, EncodeAndDecodeAroundTheEpoch) {
  // A date is the count of days from 1899-12-30, negative before it, and the time of day is a
  // fraction of a day, so noon is 0.5.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  int y, m, d, h, n, s, ms;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{2024, 2, 29}));
  DecodeDate(EncodeDate(9999, 12, 31), y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{9999, 12, 31}));
  // For negative values the whole part counts days back, but the fraction still runs forward from
  // midnight: -1.25 is day -1 plus 0.25 of a day, not 18:00 of the day before.
  DecodeDate(-1.25, y, m, d);  // a day before the epoch, at 06:00
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ((std::array{y, m, d, h}), (std::array{1899, 12, 29, 6}));
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ((std::array{h, n, s, ms}), (std::array{23, 59, 59, 999}));
  // The value is less than a microsecond short of midnight. Both decoders must round alike, or the
  // time would show 0:00 beside the old date.
  DecodeTime(36526 + 0.99999999999, h, n, s, ms);  // rounds to the next midnight
  DecodeDate(36526 + 0.99999999999, y, m, d);
  EXPECT_EQ((std::array{y, m, d, h, n}), (std::array{2000, 1, 2, 0, 0}));
  // Decoding a day number far out of range gives zeros and does not raise, unlike the encoders
  // below.
  DecodeDate(1e12, y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{0, 0, 0}));
  ExpectConvertError([] { EncodeDate(2023, 2, 29); }, u"Invalid argument to date encode");
  ExpectConvertError([] { EncodeDate(0, 1, 1); }, u"Invalid argument to date encode");
  ExpectConvertError([] { EncodeTime(24, 0, 0, 0); }, u"Invalid argument to time encode");
}

TEST_F(FormatTest, DateTimeToStrUsesShortDateAndLongTime) {
  const TDateTime d = EncodeDate(2024, 3, 5);
  EXPECT_EQ(DateTimeToStr(d), u"3/5/2024");  // midnight: no time
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(14, 7, 9, 0)), u"3/5/2024 2:07:09 PM");
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(0, 30, 0, 0)), u"3/5/2024 12:30:00 AM");
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(12, 0, 0, 0)), u"3/5/2024 12:00:00 PM");
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(0, 0, 0, 1)), u"3/5/2024 12:00:00 AM");  // not midnight exactly

  FormatSettings().ShortDateFormat = u"dd.MM.yyyy";
  FormatSettings().DateSeparator = u'.';
  FormatSettings().LongTimeFormat = u"hh:nn:ss";
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(14, 7, 9, 0)), u"05.03.2024 14:07:09");
  // A slash in a pattern stands for DateSeparator, so with '-' this one gives 24-3-5.
  FormatSettings().ShortDateFormat = u"yy/M/d";
  FormatSettings().DateSeparator = u'-';
  EXPECT_EQ(DateToStr(d), u"24-3-5");
  // 0.75 of a day is 18:00. The letters mm mean the month except after an hour, where they mean
  // minutes, and quoted text is copied as it stands. The marker follows the case of its token:
  // am/pm gives pm.
  EXPECT_EQ(FormatDateTime(u"dddd d mmmm yyyy 'at' h:mm am/pm", d + 0.75),
            u"Tuesday 5 March 2024 at 6:00 pm");
  EXPECT_EQ(FormatDateTime(u"ddd mmm \"d\" hh:nn:ss.zzz A/P", d + EncodeTime(9, 5, 3, 7)),
            u"Tue Mar d 09:05:03.007 A");
  // An AM/PM token before the hour makes a 12-hour clock as well.
  EXPECT_EQ(FormatDateTime(u"AMPM h:nn", d + EncodeTime(14, 7, 0, 0)), u"PM 2:07");
  EXPECT_EQ(FormatDateTime(u"a/p hh", d + EncodeTime(0, 7, 0, 0)), u"a 12");
  // Milliseconds at least as wide as their letters, up to three.
  EXPECT_EQ(FormatDateTime(u"z|zz|zzz|zzzz", d + EncodeTime(9, 5, 3, 7)), u"7|07|007|007");
}

TEST_F(FormatTest, StrToDateTimeReadsTheShortDateOrderAndTimes) {
  const TDateTime d = EncodeDate(2024, 3, 5);
  // The digits after the seconds are a decimal fraction, so 3.5 seconds means 500 ms, not 5. An
  // hour alone needs a marker: "3 PM" is a time, but the bare "7" is refused below. A date alone
  // means midnight, and a time alone has day zero.
  struct Case {
    const char16_t* text;
    TDateTime value;
  } cases[] = {
      {u"3/5/2024", d},
      {u" 3/5/2024 ", d},
      {u"3/5/2024 2:07:09 PM", d + EncodeTime(14, 7, 9, 0)},
      {u"3/5/2024 14:07", d + EncodeTime(14, 7, 0, 0)},
      {u"3/5/2024 12:00 am", d},
      {u"3/5/2024 12:30:00 PM", d + EncodeTime(12, 30, 0, 0)},
      {u"3/5/2024 1:02:03.5", d + EncodeTime(1, 2, 3, 500)},
      {u"3/5/24", d},
      {u"14:30", EncodeTime(14, 30, 0, 0)},
      {u"3 PM", EncodeTime(15, 0, 0, 0)},
      {u"PM 2:07:09", EncodeTime(14, 7, 9, 0)},  // the marker first, as some locales write it
      {u"3/5/2024 am 12:30", d + EncodeTime(0, 30, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToDateTime(c.text), c.value) << WideToUtf8(c.text);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(d + EncodeTime(23, 59, 58, 0))), d + EncodeTime(23, 59, 58, 0));
  // These fail for different reasons: days and months that don't exist, hours beyond the clock in
  // use, a separator other than the current one, trailing characters, a five-digit year, and a
  // marker given twice.
  for (const char16_t* bad :
       {u"", u"2/30/2024", u"13/1/2024", u"3/5/2024 25:00", u"3/5/2024 13:00 PM", u"3-5-2024", u"3/5/2024x",
        u"abc", u"3/5/12345", u"7", u"PM 13:00", u"AM 2:00 PM"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDateTime(bad, v)) << WideToUtf8(bad);
  }
  ExpectConvertError([] { StrToDateTime(u"abc"); }, u"'abc' is not a valid date and time");
  // StrToDate and StrToTime accept only their own part; a text holding the other part is an error,
  // not cut short.
  ExpectConvertError([] { StrToDate(u"3/5/2024 10:00"); }, u"'3/5/2024 10:00' is not a valid date");
  ExpectConvertError([] { StrToTime(u"3/5/2024"); }, u"'3/5/2024' is not a valid time");

  FormatSettings().ShortDateFormat = u"dd.MM.yyyy";
  FormatSettings().DateSeparator = u'.';
  // The order of day and month comes from ShortDateFormat: with dd first, 05.03 is 5 March, where
  // the default pattern would take the 5 as the month.
  EXPECT_EQ(StrToDate(u"05.03.2024"), d);
  FormatSettings().ShortDateFormat = u"yyyy-MM-dd";
  FormatSettings().DateSeparator = u'-';
  EXPECT_EQ(StrToDate(u"2024-03-05"), d);
  int y, m, dd;
  DecodeDate(StrToDate(u"3-5"), y, m, dd);  // year from the clock
  // The year is left out of the comparison because it changes with the day the test runs.
  EXPECT_EQ((std::array{m, dd}), (std::array{3, 5}));
}

// The Windows build starts from the user's regional settings; the derivation is the same
// everywhere, so it is checked here with the values of three locales.
TEST_F(FormatTest, RegionalSettingsGiveTheRecordAndItsTexts) {
  TLocaleFormatData us{u".", u"/", u":", u"M/d/yyyy", u"AM", u"PM", false, false, false};
  TLocaleFormatData german{u",", u".", u":", u"dd.MM.yyyy", u"", u"", true, false, true};
  TLocaleFormatData markerFirst{u".", u"-", u":", u"yyyy-MM-dd", u"AM", u"PM", false, true, false};
  // The rows share one moment, so the texts differ only through the locale. The second flag, set
  // only in markerFirst, puts AMPM before the hour; the German flags give two-digit hours without
  // a marker.
  struct Case {
    const TLocaleFormatData* data;
    const char16_t* shortTime;
    const char16_t* longTime;
    const char16_t* text;    // DateTimeToStr of 2024-03-05 14:07:09
    const char16_t* number;  // FloatToStr(-2.5)
  } cases[] = {
      {&us, u"h:mm AMPM", u"h:mm:ss AMPM", u"3/5/2024 2:07:09 PM", u"-2.5"},
      {&german, u"hh:mm", u"hh:mm:ss", u"05.03.2024 14:07:09", u"-2,5"},
      {&markerFirst, u"AMPM h:mm", u"AMPM h:mm:ss", u"2024-03-05 PM 2:07:09", u"-2.5"},
  };
  const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.data->ShortDate));
    // The whole record is replaced, so nothing from the previous locale carries over into this
    // row.
    FormatSettings() = FormatSettingsFromLocale(*c.data);
    EXPECT_EQ(FormatSettings().ShortDateFormat, c.data->ShortDate);
    EXPECT_EQ(FormatSettings().ShortTimeFormat, c.shortTime);
    EXPECT_EQ(FormatSettings().LongTimeFormat, c.longTime);
    EXPECT_EQ(FormatSettings().TimeAMString, c.data->TimeAM);
    EXPECT_EQ(DateTimeToStr(when), c.text);
    // Reading uses the same record as writing, so the text must give back exactly the same moment,
    // even with the marker before the hour.
    EXPECT_EQ(StrToDateTime(c.text), when);
    EXPECT_EQ(FloatToStr(-2.5), c.number);
    EXPECT_EQ(StrToFloat(c.number), -2.5);
  }
  // Missing values keep the fixed defaults.
  const TFormatSettings empty = FormatSettingsFromLocale(TLocaleFormatData{});
  EXPECT_EQ(empty.DecimalSeparator, u'.');
  EXPECT_EQ(empty.DateSeparator, u'/');
  EXPECT_EQ(empty.ShortDateFormat, u"M/d/yyyy");
}
