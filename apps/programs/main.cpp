// The one executable of the Linux programs (NamedPrograms.h).
#include "apps/programs/NamedPrograms.h"

int main(int argc, char** argv) { return vlmx::RunNamedProgram(argc, argv); }
