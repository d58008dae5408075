// Fixture of the layering check: an operating-system header in a framework file outside forms.
#include <unistd.h>
