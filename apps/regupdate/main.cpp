// vlmxregupdater's entry point: a console program on Linux, a GUI program on Windows.
#include "apps/regupdate/RegUpdater.h"
#include "framework/forms/ProgramEntry.h"

VLMX_PROGRAM_ENTRY(vlmx::RunRegUpdaterConsole, vlmx::RunRegUpdaterWindowed)
