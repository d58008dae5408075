// An environment variable changed for a test's scope (POSIX): Set it, and the value it had (or
// its absence) comes back when the scope ends.
//
//   ScopedEnv prefix("WINEPREFIX");
//   prefix.Set("/tmp/x");      // nullptr unsets it
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : FName(name) {
    if (const char* v = getenv(name)) FOld = v;
  }
  ~ScopedEnv() { Set(FOld ? FOld->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const char* value) { value ? setenv(FName, value, 1) : unsetenv(FName); }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};
