// Number and date texts in the platform's rules, driven by one process-wide format-settings
// record. Defaults: decimal separator '.', short date "M/d/yyyy", long time "h:nn:ss AMPM".
// Tests may change the record (FormatSettings()); it is not synchronised.
//
//   IntToStr(42)              "42"
//   StrToInt(u"$1F")          31      ('$' or "0x" mark hexadecimal; optional sign)
//   StrToInt(u"abc")          EConvertError "'abc' is not a valid integer value"
//   FloatToStr(1.0 / 3)       "0.333333333333333"  (general format, 15 significant digits)
//   CurrToStr(Currency{12500}) "1.25"
//   DateTimeToStr(d)          short date, a space, long time; the time omitted at midnight
#pragma once

#include "platform/core/Types.h"

struct TFormatSettings {
  WideChar DecimalSeparator = u'.';
  WideChar DateSeparator = u'/';
  WideChar TimeSeparator = u':';
  WideString ShortDateFormat = u"M/d/yyyy";
  WideString LongTimeFormat = u"h:nn:ss AMPM";
  WideString TimeAMString = u"AM";
  WideString TimePMString = u"PM";
};

TFormatSettings& FormatSettings();  // the process-wide record
void ResetFormatSettings();         // back to the defaults above

WideString IntToStr(int64_t value);
int32_t StrToInt(WideStringView text);    // EConvertError "'%s' is not a valid integer value"
int64_t StrToInt64(WideStringView text);  // same message
bool TryStrToInt(WideStringView text, int32_t& value);
bool TryStrToInt64(WideStringView text, int64_t& value);

WideString FloatToStr(double value);     // general format, 15 significant digits
double StrToFloat(WideStringView text);  // EConvertError "'%s' is not a valid floating point value"
bool TryStrToFloat(WideStringView text, double& value);

WideString CurrToStr(Currency value);     // shortest form, at most 4 decimals
Currency StrToCurr(WideStringView text);  // EConvertError "'%s' is not a valid floating point value"
bool TryStrToCurr(WideStringView text, Currency& value);
Currency DoubleToCurr(double value);  // rounded to 4 decimals, ties to even

WideString DateTimeToStr(TDateTime value);
TDateTime StrToDateTime(WideStringView text);  // EConvertError "'%s' is not a valid date and time"
bool TryStrToDateTime(WideStringView text, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);                // EConvertError when invalid
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // EConvertError when invalid
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
