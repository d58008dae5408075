// Fixture of the layering check: an operating-system header where it belongs.
#include <unistd.h>
