// Fixture of the layering check: an include of a sibling folder of equal rank.
#include "storage/registry/Other.h"
