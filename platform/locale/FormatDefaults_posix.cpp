#include "platform/locale/FormatDefaults.h"

namespace vlmx {

// Linux has no regional settings the Windows programs would have used: the fixed defaults.
TFormatSettings PlatformFormatSettings() { return TFormatSettings{}; }

}  // namespace vlmx
