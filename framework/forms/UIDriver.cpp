#include "framework/forms/UIDriver.h"

#include "framework/forms/ConsoleDriver.h"

namespace vlmx {

namespace {

TUIDriver* gDriver = nullptr;

}  // namespace

TUIDriver& UIDriver() {
  if (gDriver != nullptr) return *gDriver;
  static TConsoleUIDriver console;
  return console;
}

TUIDriver* SetUIDriver(TUIDriver* driver) {
  TUIDriver* previous = gDriver;
  gDriver = driver;
  return previous;
}

}  // namespace vlmx
