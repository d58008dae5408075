// vlmxregupdater's entry point on Windows, a GUI program (on Linux the programs' one executable,
// apps/programs, runs the console program).
#include "apps/regupdate/RegUpdater.h"
#include "framework/forms/ProgramEntry.h"

VLMX_PROGRAM_ENTRY(vlmx::RunRegUpdaterConsole, vlmx::RunRegUpdaterWindowed)
