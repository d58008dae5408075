// The process environment, read by name.
//
// Example:
//   SetEnvironmentVariable(u"VLMX_EXAMPLE", u"value");
//   WideString value = GetEnvironmentVariable(u"VLMX_EXAMPLE");  // "value"
//   SetEnvironmentVariable(u"VLMX_EXAMPLE", u"");                // removes it
//   if (value != u"value" || !GetEnvironmentVariable(u"VLMX_EXAMPLE").empty())  // empty when not set
//     throw std::logic_error("not as shown");
//
// Names and values are UTF-16 here; on Linux they are bytes at the OS boundary, mapped by
// NativeToWide / WideToNative, so a value that is not UTF-8 (a file name) comes back unchanged. Neither call
// raises. Not synchronised: the programs never write the environment; tests do, from their single thread.
#pragma once

#include "platform/base/Types.h"

namespace vlmx {

// The variable's value; empty when it is not set (or set to the empty text), and for a name that
// is empty or contains '='.
WideString GetEnvironmentVariable(WideStringView name);

// Sets the variable for this process and the programs it starts; an empty value removes it.
// False for a name that is empty or contains '=', or when the OS refuses.
bool SetEnvironmentVariable(WideStringView name, WideStringView value);

}  // namespace vlmx
