// The process-wide format-settings record and its derivation from a locale's values.
#include "platform/locale/Format.h"
#include "platform/locale/FormatDefaults.h"

namespace vlmx {

// Keeps one process-wide settings record, built on first use and handed out by reference, and
// separately builds fresh records from a locale's values.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = PlatformFormatSettings();
  return settings;
}

// Assigns in place, so references already handed out see the reset values.
void ResetFormatSettings() { FormatSettings() = PlatformFormatSettings(); }

TFormatSettings FormatSettingsFromLocale(const TLocaleFormatData& data) {
  TFormatSettings fs;
  // An empty value keeps the record's default; of a longer one only the first character counts.
  if (!data.DecimalSeparator.empty()) fs.DecimalSeparator = data.DecimalSeparator[0];
  if (!data.DateSeparator.empty()) fs.DateSeparator = data.DateSeparator[0];
  if (!data.TimeSeparator.empty()) fs.TimeSeparator = data.TimeSeparator[0];
  if (!data.ShortDate.empty()) fs.ShortDateFormat = data.ShortDate;
  // Copied even when empty, unlike the values above.
  fs.TimeAMString = data.TimeAM;
  fs.TimePMString = data.TimePM;
  const WideString hour = data.HourLeadingZero ? u"hh" : u"h";
  WideString prefix, postfix;
  if (!data.TwentyFourHours) {
    if (data.MarkerFirst)
      prefix = u"AMPM ";
    else
      postfix = u" AMPM";
  }
  // A 12-hour locale with MarkerFirst and no leading zero gets "AMPM h:mm".
  fs.ShortTimeFormat = prefix + hour + u":mm" + postfix;
  fs.LongTimeFormat = prefix + hour + u":mm:ss" + postfix;
  return fs;
}

}  // namespace vlmx
