// vlmxtemplateupdate's entry point: a console program on Linux, a GUI program on Windows.
#include "apps/templateup/TemplateUpdater.h"
#include "framework/forms/ProgramEntry.h"

VLMX_PROGRAM_ENTRY(vlmx::RunTemplateUpdaterConsole, vlmx::RunTemplateUpdaterWindowed)
