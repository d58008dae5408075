// The process environment, read by name.
//
//   WideString dir = GetEnvironmentVariable(u"VLMX_REGISTRY");   // empty when not set
//   SetEnvironmentVariable(u"VLMX_REGISTRY", u"");                // removes it (tests)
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
