// Fixture of the layering check: an operating-system header in a forms file of one platform.
#include <windows.h>
