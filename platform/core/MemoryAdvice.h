// Hints to the operating system about large blocks of memory, and the gate of the blocks the
// platform takes outside operator new.
#pragma once

#include <cstddef>

#include "platform/base/Cxx20.h"

namespace vlmx {

// A block of size bytes that is about to be filled: on Linux the whole 2 MB pages inside it are
// advised for transparent huge pages, one page fault for each 2 MB instead of each 4 KB. Nothing
// for blocks under 1 MB, nor on Windows. A hint: nothing is raised or changed in the block.
void AdviseLargeBlock(void* block, size_t size) noexcept;

// Blocks taken from malloc or the system rather than from operator new (a memory stream's bytes,
// a hive file's buffer) ask here first; false refuses the block as if the system had no memory
// for it. Always true unless a hook is set: tests make these allocations fail with one, as they
// make operator new fail. The hook is process-wide; setting it returns the previous one (none:
// every block allowed).
using TBlockAllocationHook = bool (*)(size_t size) noexcept;
bool BlockAllocationAllowed(size_t size) noexcept;
TBlockAllocationHook SetBlockAllocationHook(TBlockAllocationHook hook) noexcept;

}  // namespace vlmx
