// vlmxtemplateupdate's entry point on Windows, a GUI program (on Linux the programs' one executable,
// apps/programs, runs the console program).
#include "apps/templateup/TemplateUpdater.h"
#include "framework/forms/ProgramEntry.h"

VLMX_PROGRAM_ENTRY(vlmx::RunTemplateUpdaterConsole, vlmx::RunTemplateUpdaterWindowed)
