#include "framework/forms/ConsoleDriver.h"
#include "framework/forms/NativeUI.h"

namespace vlmx {

// No windows on this platform: programs run from a command line.

bool NativeUIAvailable() { return false; }

TUIDriver& NativeUIDriver() {
  static TConsoleUIDriver console;
  return console;
}

}  // namespace vlmx
