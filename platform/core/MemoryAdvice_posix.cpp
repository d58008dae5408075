/*
 * Asks Linux to back a large block with huge pages; this is a hint, so a failing madvise is
 * ignored.
 */
#include <sys/mman.h>

#include <cstdint>

#include "platform/core/MemoryAdvice.h"

namespace vlmx {

void AdviseLargeBlock(void* block, size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (block == nullptr || size < kHugePage / 2) return;
  const auto begin = reinterpret_cast<uintptr_t>(block);
  // Rounds inwards to 2 MiB borders: a block from 1 to 7 MiB advises 2 to 6.
  const uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t last = (begin + size) / kHugePage * kHugePage;
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace vlmx
