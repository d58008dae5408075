// Fixture of the layering check: an include of a lower layer, then an operating-system header.
#include "storage/util/Base.h"
#include <sys/stat.h>
