// Fixture of the layering check: an include of its own folder, then one of a higher layer.
#include "Base.h"
#include "storage/core/Down.h"
