// Hints to the operating system about large blocks of memory.
#pragma once

#include <cstddef>

#include "platform/base/Cxx20.h"

namespace vlmx {

// A block of size bytes that is about to be filled: on Linux the whole 2 MB pages inside it are
// advised for transparent huge pages, one page fault for each 2 MB instead of each 4 KB. Nothing
// for blocks under 1 MB, nor on Windows. A hint: nothing is raised or changed in the block.
void AdviseLargeBlock(void* block, size_t size) noexcept;

}  // namespace vlmx
