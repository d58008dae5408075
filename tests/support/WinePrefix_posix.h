// A scratch Wine prefix for the tests that run Wine's own tools (Linux only). NewWinePrefix makes
// an empty folder below the temporary folder, named for the steady clock, and sets what those
// tools read: WINEPREFIX, no debug output, no Mono or Gecko installer, UTF-8 text. The suite then
// fills it (wineboot -i) and removes it when it ends.
//
//   const std::filesystem::path prefix = NewWinePrefix("vlmx-wine-");
//   ASSERT_EQ(QuietShell("wineboot -i"), 0);
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vlmx {

inline std::filesystem::path NewWinePrefix(const std::string& stem) {
  const std::filesystem::path prefix =
      std::filesystem::temp_directory_path() /
      (stem + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(prefix);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  return prefix;
}

// A shell command with its output discarded and no input; its exit status (-1 when it did not
// exit).
inline int QuietShell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vlmx
