// The template updater program: its form (UpdateForm.h) in the message loop.
//
// Console (Linux):
//   vlmxtemplateupdate [--registry DIR] [--each] [--output-dir DIR] [--strict] [FILE...]
// Each FILE is what the open dialog answers to one click of the button, in order, within one run
// (the catalogue accumulates; with --each every click starts from the catalogue as start-up left
// it). Without FILE the dialog asks on standard input, once per click, until an empty answer or
// the end of the input cancels it. Messages go to standard output; each error goes to standard
// error as "vlmxtemplateupdate: FILE: <message>" (FILE the template, or the settings file or hive
// file a failed start read) and makes the status 1 once every FILE was processed. A template that
// gives none of the settings is converted with the warning "FILE: warning: 0 of 61 settings
// found; ..." on standard error (status 1 under --strict). --output-dir puts the .bts files into
// an existing folder; a .bts written in the run is never replaced later in it (an error for the
// later template). With two or more FILEs the last line is "N of M templates converted".
// --registry chooses the registry directory of the hive files (else VLMX_REGISTRY, else
// WINEPREFIX, else the XDG data folder; Registry.h). --help, --version, and status 2 for a bad
// option or argument, as every program of the project (apps/common/ToolCommandLine.h).
//
// Windowed (Windows): the form's window until the user closes it; errors in message boxes, a
// failed start as "FILE: <message>" naming the settings file or registry key as the console
// does. The status is 1 when any error was shown, else 0.
#pragma once

#include <iosfwd>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

int RunTemplateUpdaterConsole(const std::vector<WideString>& args, std::istream& in, std::ostream& out,
                              std::ostream& err);
int RunTemplateUpdaterWindowed();

}  // namespace vlmx
