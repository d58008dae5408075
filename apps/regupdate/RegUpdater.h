// The registry converter program: its form (RegUpdateForm.h) in one unattended run.
//
// Console (Linux):
//   vlmxregupdater [--registry DIR]
// Converts the settings in the hive files of the registry directory (else VLMX_REGISTRY, else
// WINEPREFIX, else the XDG data folder; Registry.h), refused while a wineserver serves it. Each error goes to
// standard error as "vlmxregupdater: HIVE: <message>" (HIVE the user.reg file) and makes the status 1: a
// failed start (the settings can't be read or decrypted) writes nothing; a value the catalogue refuses is
// reported and the run still saves.
// --help, --version, and status 2 for a bad option or an argument (apps/common/ToolCommandLine.h).
//
// Windowed (Windows): a minimized window that goes by itself; errors in message boxes, each as
// "KEY: <message>" with the settings' registry key (the hive file on Linux), as the console
// prints it; the status is 1 when any error was shown, else 0.
#pragma once

#include <iosfwd>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

int RunRegUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                         std::ostream& err);
int RunRegUpdaterWindowed();

}  // namespace vlmx
