#include <windows.h>

#include "platform/locale/FormatDefaults.h"

namespace vlmx {

namespace {

WideString LocaleText(LCTYPE type) {
  wchar_t buffer[100];
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 100);
  if (length <= 1) return WideString();  // the count includes the terminator
  return WideString(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length - 1));
}

// The flags come back as text, so a failed read or another digit such as "2" counts as false.
bool LocaleFlag(LCTYPE type) { return LocaleText(type) == u"1"; }

}  // namespace

TFormatSettings PlatformFormatSettings() {
  TLocaleFormatData data;
  data.DecimalSeparator = LocaleText(LOCALE_SDECIMAL);
  data.DateSeparator = LocaleText(LOCALE_SDATE);
  data.TimeSeparator = LocaleText(LOCALE_STIME);
  data.ShortDate = LocaleText(LOCALE_SSHORTDATE);
  data.TimeAM = LocaleText(LOCALE_S1159);
  data.TimePM = LocaleText(LOCALE_S2359);
  data.TwentyFourHours = LocaleFlag(LOCALE_ITIME);
  data.MarkerFirst = LocaleFlag(LOCALE_ITIMEMARKPOSN);
  data.HourLeadingZero = LocaleFlag(LOCALE_ITLZERO);
  return FormatSettingsFromLocale(data);
}

}  // namespace vlmx
