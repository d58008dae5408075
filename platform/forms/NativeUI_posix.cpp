#include "platform/forms/ConsoleDriver.h"
#include "platform/forms/NativeUI.h"

// No windows on this platform: programs run from a command line.

bool NativeUIAvailable() { return false; }

TUIDriver& NativeUIDriver() {
  static TConsoleUIDriver console;
  return console;
}
