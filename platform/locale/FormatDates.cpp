// Date and time texts, encoding and decoding.
#include <cmath>
#include <cstdint>

#include "platform/base/Exceptions.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int64_t kUnixDateDelta = 25569;  // 1970-01-01 as a TDateTime

// Both day tables are indexed by Parts::DayOfWeek, so Sunday must stay first.
const char16_t* const kShortDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const kLongDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kShortMonthNames[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const char16_t* const kLongMonthNames[] = {u"January",   u"February", u"March",    u"April",
                                           u"May",       u"June",     u"July",     u"August",
                                           u"September", u"October",  u"November", u"December"};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Eras are 400-year cycles. Subtracting 399 first makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: 1 March gives 0, and 29 February gives 337 + 28 = 365.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so the latter
  // yields 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil; the shift by 719468 moves day 0 back to 0000-03-01.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999 and so year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March (0..11); m turns 10 and 11 back into January and February, which then
  // add one to the year.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// A TDateTime as whole days (towards zero) and the milliseconds of the fraction's absolute value.
struct Stamp {
  bool Valid = false;
  int64_t Day = 0;
  int64_t MSec = 0;
};

Stamp Split(TDateTime value) {
  Stamp s;
  // NaN and infinities must also stop here, before the cast to an integer; the result stays
  // invalid.
  if (!std::isfinite(value) || std::fabs(value) > 4.0e6) return s;  // far outside years 1..9999
  double whole = 0;
  const double fraction = std::modf(value, &whole);
  s.Valid = true;
  s.Day = static_cast<int64_t>(whole);
  // The fraction counts forward from midnight even for negative values: -1.25 is day -1 at 06:00,
  // not 18:00 of the day before.
  s.MSec = static_cast<int64_t>(std::nearbyint(std::fabs(fraction) * kMSecsPerDay));
  // A fraction within half a millisecond of 1 rounds up to a full day, which is carried so that
  // MSec stays below 86400000.
  if (s.MSec >= kMSecsPerDay) s.MSec -= kMSecsPerDay, ++s.Day;
  return s;
}

struct Parts {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 0 = Sunday
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Splits a value into calendar and clock fields. An invalid stamp leaves every field 0; a year
// outside 1..9999 clears the date but keeps the time.
Parts Decode(TDateTime value) {
  Parts p;
  const Stamp s = Split(value);
  if (!s.Valid) return p;
  const int64_t unixDays = s.Day - kUnixDateDelta;
  int64_t year = 0;
  CivilFromDays(unixDays, year, p.Month, p.Day);
  if (year >= 1 && year <= 9999) {
    p.Year = static_cast<int>(year);
    // 1970-01-01 was a Thursday (4). The second modulo keeps earlier days non-negative: -5 gives
    // -1, then 6, a Saturday.
    p.DayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7);
  } else {
    p.Month = p.Day = 0;
  }
  p.Hour = static_cast<int>(s.MSec / 3600000);
  p.Minute = static_cast<int>(s.MSec / 60000 % 60);
  p.Second = static_cast<int>(s.MSec / 1000 % 60);
  p.MSec = static_cast<int>(s.MSec % 1000);
  return p;
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

// An empty word never matches, so an empty AM or PM string in the settings can't succeed
// everywhere. pos must not exceed s.size(), because the subtraction is unsigned.
bool StartsWithNoCase(WideStringView s, size_t pos, WideStringView word) {
  if (word.empty() || s.size() - pos < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (Lower(s[pos + k]) != Lower(word[k])) return false;
  return true;
}

// width is a minimum: shorter numbers get leading zeros, longer ones are not cut.
void AppendNumber(WideString& out, int value, int width) {
  WideString digits = IntToStr(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), u'0');
  out += digits;
}

// Walks the format one token at a time, appending to out. Tokens that stand for a whole settings
// format recurse with level + 1; at level 2 they add nothing, so a short date format that itself
// contains "c" still ends.
void Format(WideString& out, WideStringView f, const Parts& p, int level) {
  const TFormatSettings& fs = FormatSettings();
  char16_t lastLetter = 0;
  bool amPmSeen = false;  // an AM/PM token before an hour makes it a 12-hour clock too
  size_t i = 0;
  // Length of the run of one letter, in either case, starting at i; the character at i is taken as
  // matching.
  auto count = [&](char16_t letter) {
    size_t n = 1;
    while (i + n < f.size() && Lower(f[i + n]) == letter) ++n;
    return n;
  };
  while (i < f.size()) {
    const char16_t raw = f[i];
    char16_t c = Lower(raw);
    if (c >= u'a' && c <= u'z') {
      // In "h:mm" the m means minutes. lastLetter then becomes n, so in "h:mm m" the final m is
      // the month again. Punctuation and quoted text leave lastLetter alone.
      if (c == u'm' && lastLetter == u'h') c = u'n';
      lastLetter = c;
    }
    switch (c) {
      case u'"':
      case u'\'': {
        // The literal ends at the same kind of quote that opened it, so the other kind can appear
        // inside; without a closing quote it runs to the end of the format.
        size_t end = f.find(raw, i + 1);
        if (end == WideStringView::npos) end = f.size();
        out += f.substr(i + 1, end - i - 1);
        i = end + 1;
        continue;
      }
      case u'c':
        if (level < 2) {
          Format(out, fs.ShortDateFormat, p, level + 1);
          if (p.Hour || p.Minute || p.Second || p.MSec) {
            out += u' ';
            Format(out, fs.LongTimeFormat, p, level + 1);
          }
        }
        ++i;
        continue;
      case u'd': {
        const size_t n = count(u'd');
        if (n <= 2)
          AppendNumber(out, p.Day, static_cast<int>(n));
        else if (n == 3)
          out += kShortDayNames[p.DayOfWeek];
        else if (n == 4)
          out += kLongDayNames[p.DayOfWeek];
        else if (level < 2)
          Format(out, fs.ShortDateFormat, p, level + 1);
        i += n;
        continue;
      }
      case u'm': {
        const size_t n = count(u'm');
        // An undated value has month 0; it uses the first name so that the index stays in range.
        const int month = p.Month >= 1 ? p.Month - 1 : 0;
        if (n <= 2)
          AppendNumber(out, p.Month, static_cast<int>(n));
        else if (n == 3)
          out += kShortMonthNames[month];
        else
          out += kLongMonthNames[month];
        i += n;
        continue;
      }
      case u'n': {
        const size_t n = count(Lower(raw));  // 'n', or an 'm' that follows an hour
        AppendNumber(out, p.Minute, n >= 2 ? 2 : 1);
        i += n;
        continue;
      }
      case u'y': {
        const size_t n = count(u'y');
        if (n <= 2)
          AppendNumber(out, p.Year % 100, 2);
        else
          AppendNumber(out, p.Year, 4);
        i += n;
        continue;
      }
      case u'h': {
        const size_t n = count(u'h');
        // A 12-hour clock when an AM/PM token came before or follows before the next hour.
        bool twelve = amPmSeen, quoted = false;
        // The hour is written before its marker is reached, so the scan looks ahead. It stops at
        // the next hour or at the first unquoted a, whether or not that a begins a marker.
        for (size_t k = i + n; k < f.size(); ++k) {
          const char16_t q = Lower(f[k]);
          if (q == u'"' || q == u'\'') quoted = !quoted;
          if (quoted) continue;
          if (q == u'h') break;
          if (q == u'a') {
            twelve = twelve || StartsWithNoCase(f, k, u"am/pm") || StartsWithNoCase(f, k, u"a/p") ||
                     StartsWithNoCase(f, k, u"ampm");
            break;
          }
        }
        int hour = p.Hour;
        // Hours 0 and 12 both show as 12, and 15 shows as 3.
        if (twelve) hour = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, hour, n >= 2 ? 2 : 1);
        i += n;
        continue;
      }
      case u's': {
        const size_t n = count(u's');
        AppendNumber(out, p.Second, n >= 2 ? 2 : 1);
        i += n;
        continue;
      }
      case u'z': {
        const size_t n = count(u'z');
        // The run length is the minimum width: 7 ms is "7", "07" or "007".
        AppendNumber(out, p.MSec, n >= 3 ? 3 : static_cast<int>(n));
        i += n;
        continue;
      }
      case u't': {
        const size_t n = count(u't');
        if (level < 2) Format(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, level + 1);
        i += n;
        continue;
      }
      case u'a': {
        const bool pm = p.Hour >= 12;
        if (StartsWithNoCase(f, i, u"ampm")) {
          out += pm ? fs.TimePMString : fs.TimeAMString;
          i += 4;
          amPmSeen = true;
        } else if (StartsWithNoCase(f, i, u"am/pm")) {
          // The text is copied from the format and so keeps its case: "AM/pm" writes "pm" in the
          // afternoon.
          out += pm ? f.substr(i + 3, 2) : f.substr(i, 2);
          i += 5;
          amPmSeen = true;
        } else if (StartsWithNoCase(f, i, u"a/p")) {
          out += pm ? f[i + 2] : f[i];
          i += 3;
          amPmSeen = true;
        } else {
          // An a that begins no marker is plain text.
          out += raw;
          ++i;
        }
        continue;
      }
      case u'/':
        out += fs.DateSeparator;
        ++i;
        continue;
      case u':':
        out += fs.TimeSeparator;
        ++i;
        continue;
      default:
        out += raw;
        ++i;
    }
  }
}

// ---- reading ----------------------------------------------------------------------------

class Scanner {
 public:
  // Keeps a view, not a copy, so the text must outlive the scanner.
  explicit Scanner(WideStringView s) : FText(s) {}

  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  size_t Pos() const { return FPos; }
  void SetPos(size_t pos) { FPos = pos; }

  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
  }
  // On a mismatch only blanks are consumed, which lets callers probe for optional parts and carry
  // on; Word behaves the same way.
  bool Char(char16_t c) {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == c) return ++FPos, true;
    return false;
  }
  bool Word(WideStringView word) {
    SkipBlanks();
    if (!StartsWithNoCase(FText, FPos, word)) return false;
    FPos += word.size();
    return true;
  }
  // At most 4 digits; digits counts them.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0, digits = 0;
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
      // The limit keeps value at 9999 or less, so it can't overflow; a fifth digit fails the read
      // instead of starting another number.
      if (++digits > 4) return false;
      value = value * 10 + (FText[FPos++] - u'0');
    }
    return digits > 0;
  }

 private:
  WideStringView FText;
  size_t FPos = 0;
};

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(Now(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, TDateTime& date) {
  const TFormatSettings& fs = FormatSettings();
  enum { MDY, DMY, YMD } order = MDY;
  // The first d, m or y decides the order: "dd.MM.yyyy" gives DMY and "yyyy-MM-dd" gives YMD. A
  // leading m, or none of the three, leaves MDY.
  for (char16_t c : fs.ShortDateFormat) {
    const char16_t l = Lower(c);
    if (l == u'd')
      order = DMY;
    else if (l == u'y')
      order = YMD;
    else if (l != u'm')
      continue;
    break;
  }
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  int year = 0, month = 0, day = 0, yearDigits = 0;
  // The third number is optional, but a second separator makes it required.
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    switch (order) {
      case MDY:
        month = n1, day = n2, year = n3, yearDigits = l3;
        break;
      case DMY:
        day = n1, month = n2, year = n3, yearDigits = l3;
        break;
      case YMD:
        year = n1, month = n2, day = n3, yearDigits = l1;
        break;
    }
  } else {
    year = CurrentYear(), yearDigits = 4;
    // Without a year, YMD reads like MDY: month, then day.
    if (order == DMY)
      day = n1, month = n2;
    else
      month = n1, day = n2;
  }
  // The digits typed decide, not the value: "0024" is year 24, while "24" goes through the window.
  // With a window of 50 in 2024 the pivot is 1974, so 75 becomes 1975, and 30 becomes 1930, then
  // 2030.
  if (yearDigits <= 2) {
    const int window = fs.TwoDigitYearCenturyWindow;
    const int pivot = CurrentYear() - window;
    year += pivot / 100 * 100;
    if (window > 0 && year < pivot) year += 100;
  }
  return TryEncodeDate(year, month, day, date);
}

// The AM or PM string (the record's or the English one): 0 or 12; -1 when none is there.
int ScanAmPm(Scanner& sc) {
  const TFormatSettings& fs = FormatSettings();
  // The English words also work when the settings hold other strings or empty ones.
  if (sc.Word(fs.TimeAMString) || sc.Word(u"AM")) return 0;
  if (sc.Word(fs.TimePMString) || sc.Word(u"PM")) return 12;
  return -1;
}

// Reads hours with optional minutes, seconds and milliseconds, and an AM/PM word before or after.
// Ranges other than the 12-hour check are left to TryEncodeTime.
bool ScanTime(Scanner& sc, TDateTime& time) {
  const TFormatSettings& fs = FormatSettings();
  int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  int baseHour = ScanAmPm(sc);  // locales that put it first: "PM 2:07:09"
  if (!sc.Number(hour, digits)) return false;
  bool any = false;
  if (sc.Char(fs.TimeSeparator)) {
    any = true;
    if (!sc.Number(minute, digits)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, digits)) return false;
      // A point is accepted under any settings, next to the record's own decimal separator.
      if (sc.Char(u'.') || (fs.DecimalSeparator != u'.' && sc.Char(fs.DecimalSeparator))) {
        if (!sc.Number(msec, digits)) return false;
        // Scales by the digits typed: ".25" becomes 250. Four digits, as in ".1234", stay 1234 and
        // are turned down by TryEncodeTime.
        for (; digits < 3; ++digits) msec *= 10;  // ".5" is half a second
      }
    }
  }
  if (baseHour < 0) baseHour = ScanAmPm(sc);
  if (baseHour >= 0) {
    // With a marker the hour must be 1..12, and minutes may be left out, as in "9 PM".
    if (hour == 0 || hour > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
    hour = hour % 12 + baseHour;
  } else if (!any) {
    return false;  // a bare number is no time
  }
  return TryEncodeTime(hour, minute, second, msec, time);
}

[[noreturn]] void RaiseConvert(WideStringView text, const char16_t* what) {
  throw EConvertError(u"'" + WideString(text) + u"' is not a valid " + what);
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1..12, guarding the table index.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Leaves value untouched on failure. Day 0 is 1899-12-30, so 2000-01-01 is 10957 + 25569 = 36526.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  value = static_cast<double>(DaysFromCivil(year, month, day) + kUnixDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The count peaks at 86399999, which fits an int and keeps the result below 1; 06:00 gives 0.25.
  value = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v = 0;
  if (!TryEncodeDate(year, month, day, v))
    throw EConvertError(WideString(u"Invalid argument to date encode"));
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime v = 0;
  if (!TryEncodeTime(hour, minute, second, msec, v))
    throw EConvertError(WideString(u"Invalid argument to time encode"));
  return v;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const Parts p = Decode(value);
  year = p.Year, month = p.Month, day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  const Parts p = Decode(value);
  hour = p.Hour, minute = p.Minute, second = p.Second, msec = p.MSec;
}

WideString FormatDateTime(WideStringView format, TDateTime value) {
  WideString out;
  // Level 0 leaves room for two nested expansions.
  Format(out, format, Decode(value), 0);
  return out;
}

WideString DateTimeToStr(TDateTime value) { return FormatDateTime(u"c", value); }
WideString DateToStr(TDateTime value) { return FormatDateTime(FormatSettings().ShortDateFormat, value); }
WideString TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings().LongTimeFormat, value); }

bool TryStrToDate(WideStringView text, TDateTime& value) {
  Scanner sc(text);
  TDateTime d = 0;
  // Anything but blanks after the date fails the whole text, and value is written only on success.
  if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(WideStringView text, TDateTime& value) {
  Scanner sc(text);
  TDateTime t = 0;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(WideStringView text, TDateTime& value) {
  Scanner sc(text);
  TDateTime date = 0, time = 0;
  // The failed date scan has moved sc, so the time is read afresh from the start of the text; the
  // result then lies on day 0.
  if (!ScanDate(sc, date)) return TryStrToTime(text, value);
  // A date alone is enough and means midnight.
  if (!sc.AtEnd() && (!ScanTime(sc, time) || !sc.AtEnd())) return false;
  // Before day 0 the time is subtracted, matching how Split reads it: day -1 at 06:00 is -1.25.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDateTime(WideStringView text) {
  TDateTime v = 0;
  if (!TryStrToDateTime(text, v)) RaiseConvert(text, u"date and time");
  return v;
}

TDateTime StrToDate(WideStringView text) {
  TDateTime v = 0;
  if (!TryStrToDate(text, v)) RaiseConvert(text, u"date");
  return v;
}

TDateTime StrToTime(WideStringView text) {
  TDateTime v = 0;
  if (!TryStrToTime(text, v)) RaiseConvert(text, u"time");
  return v;
}

}  // namespace vlmx
