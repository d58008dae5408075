// The system's 8-bit code page: Windows-1252 on Linux, CP_ACP on Windows. A character without a
// representation becomes the code page's default character ('?').
#pragma once

#include <string_view>

#include "platform/core/Types.h"

AnsiString WideToAnsi(WideStringView text);
WideString AnsiToWide(std::string_view bytes);
