// RetainFreedMemory: makes the process keep the memory it frees, so that each repetition of a
// benchmark finds the memory the one before it freed instead of faulting fresh pages in again.
// glibc otherwise hands large freed blocks back to the system, and whether it does depends on
// the sizes freed before: a structure built from large blocks would pay page faults in every
// repetition while its anchor, built from small ones, would not. Call it first in main.
#pragma once

#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif

inline void RetainFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}
