// Number and date texts in the platform's rules, driven by one process-wide format-settings
// record. Its defaults: on Linux decimal separator '.', short date "M/d/yyyy", long time
// "h:nn:ss AMPM"; on Windows the user's regional settings, read once (FormatSettingsFromLocale).
// Tests may change the record (FormatSettings()) and put the defaults back with
// ResetFormatSettings(); it is not synchronised.
//
//   IntToStr(42)              "42"
//   StrToInt(u"$1F")          31      ('$', "0x" or "0X" mark hexadecimal; optional sign)
//   StrToInt(u"abc")          EConvertError "'abc' is not a valid integer value"
//   FloatToStr(1.0 / 3)       "0.333333333333333"  (general format, 15 significant digits)
//   FloatToStr(1e20)          "1E20"
//   CurrToStr(Currency{12500}) "1.25"
//   DateTimeToStr(d)          short date, a space, long time; the time omitted at midnight
//
// Integers: leading spaces are skipped, anything after the digits (trailing spaces included)
// makes the text invalid; a value outside the range gives the same message. Hexadecimal texts
// may use the full 32 (64) bits: StrToInt(u"$FFFFFFFF") is -1.
// Floats: leading and trailing spaces are ignored; an optional sign, digits with at most one
// decimal separator (the record's; no thousands separators), an optional exponent
// ("1,5E-3" when the separator is ','); "INF", "-INF" and "NAN" read back what FloatToStr
// writes. A value too large for a double is invalid.
#pragma once

#include <cstdint>

#include "platform/base/Types.h"

namespace vlmx {

struct TFormatSettings {
  WideChar DecimalSeparator = u'.';
  WideChar DateSeparator = u'/';
  WideChar TimeSeparator = u':';
  WideString ShortDateFormat = u"M/d/yyyy";
  WideString LongTimeFormat = u"h:nn:ss AMPM";
  WideString ShortTimeFormat = u"h:nn AMPM";
  WideString TimeAMString = u"AM";
  WideString TimePMString = u"PM";
  // Two-digit years read as the year within this many years before now and 100 - this many
  // after (0: the current century).
  int TwoDigitYearCenturyWindow = 50;
};

TFormatSettings& FormatSettings();  // the process-wide record
void ResetFormatSettings();         // back to the defaults above

// The values of a locale the record is made from (the user's default locale on Windows).
struct TLocaleFormatData {
  WideString DecimalSeparator;   // LOCALE_SDECIMAL
  WideString DateSeparator;      // LOCALE_SDATE
  WideString TimeSeparator;      // LOCALE_STIME
  WideString ShortDate;          // LOCALE_SSHORTDATE, e.g. "dd.MM.yyyy"
  WideString TimeAM;             // LOCALE_S1159
  WideString TimePM;             // LOCALE_S2359
  bool TwentyFourHours = false;  // LOCALE_ITIME "1"
  bool MarkerFirst = false;      // LOCALE_ITIMEMARKPOSN "1": "AM 9:05"
  bool HourLeadingZero = false;  // LOCALE_ITLZERO "1": "09:05"
};
// The record the platform derives from them: separators are the first character of each text,
// the short date format is taken as it is; the time formats are the hour ("h" or "hh"),
// ":mm" (and ":ss") and, on a 12-hour clock, "AMPM" before or after; the AM and PM strings
// are taken as they are. An empty separator or short date keeps the Linux default.
TFormatSettings FormatSettingsFromLocale(const TLocaleFormatData& data);

WideString IntToStr(int64_t value);
WideString UIntToStr(uint64_t value);
int32_t StrToInt(WideStringView text);    // EConvertError "'%s' is not a valid integer value"
int64_t StrToInt64(WideStringView text);  // same message
bool TryStrToInt(WideStringView text, int32_t& value);
bool TryStrToInt64(WideStringView text, int64_t& value);

WideString FloatToStr(double value);  // general format, 15 significant digits
// General format with the given number of significant digits (1..17): fixed notation when the
// rounded magnitude is at least 0.00001 and has at most `precision` integer digits, else
// scientific ("1.5E-6", "1E20"); trailing zeros dropped; "NAN", "INF", "-INF".
WideString FloatToStrGeneral(double value, int precision);
double StrToFloat(WideStringView text);  // EConvertError "'%s' is not a valid floating point value"
bool TryStrToFloat(WideStringView text, double& value);

WideString CurrToStr(Currency value);     // shortest form, at most 4 decimals
Currency StrToCurr(WideStringView text);  // EConvertError "'%s' is not a valid floating point value"
bool TryStrToCurr(WideStringView text, Currency& value);  // exact decimal, rounded ties to even
// Rounded to 4 decimals, ties to even. NaN, infinities and values outside the currency range
// raise EConvertError "Invalid floating point operation".
Currency DoubleToCurr(double value);

// FormatDateTime's tokens (letters in either case): d dd ddd dddd (English day names), m mm mmm
// mmmm (month; minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zz zzz, AMPM (the
// record's strings, 12-hour clock), am/pm, a/p, c (short date and long time), t tt (short and
// long time), '/' the date separator, ':' the time separator, "..." and '...' literal text.
WideString FormatDateTime(WideStringView format, TDateTime value);
WideString DateTimeToStr(TDateTime value);  // format "c"
WideString DateToStr(TDateTime value);      // the short date format
WideString TimeToStr(TDateTime value);      // the long time format

// Reading takes the day, month and year order from the short date format and the date
// separator from the record; two or three numbers ("3/15" is in the current year); a time is
// hours and minutes with optional seconds, optional ".msec" and an optional AM/PM string.
TDateTime StrToDateTime(WideStringView text);  // EConvertError "'%s' is not a valid date and time"
bool TryStrToDateTime(WideStringView text, TDateTime& value);
TDateTime StrToDate(WideStringView text);  // EConvertError "'%s' is not a valid date"
bool TryStrToDate(WideStringView text, TDateTime& value);
TDateTime StrToTime(WideStringView text);  // EConvertError "'%s' is not a valid time"
bool TryStrToTime(WideStringView text, TDateTime& value);

// Year 1..9999. EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// The date part counts whole days (towards zero); the time is the fraction's absolute value,
// rounded to the millisecond (a fraction that rounds to 24:00 is the next day's midnight).
// Dates outside years 1..9999 decode as 0/0/0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateTime Now();

}  // namespace vlmx
