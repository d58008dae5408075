#include "platform/locale/FormatDefaults.h"

// Linux has no regional settings the Windows programs would have used: the fixed defaults.
TFormatSettings PlatformFormatSettings() { return TFormatSettings{}; }
