// The format settings a process starts with, one implementation per platform: the fixed
// defaults on Linux, the user's regional settings on Windows.
#pragma once

#include "platform/locale/Format.h"

namespace vlmx {

TFormatSettings PlatformFormatSettings();

}  // namespace vlmx
