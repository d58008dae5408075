// Windows (mingw, the runtime linked in statically): malloc and _aligned_malloc serve every form,
// free and _aligned_free take the blocks back.
#include <malloc.h>

#include <cstdlib>

#include "support/AllocationFailureRaw.h"

namespace AllocationRaw {

namespace {

// Two helpers do the allocating, a plain and an aligned one; the throwing forms turn their null
// into std::bad_alloc and the nothrow forms pass it on. Single and array forms are served alike,
// so that parameter is ignored.
void* Malloc(size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* MallocAligned(size_t size, std::align_val_t align) noexcept {
  // Unlike aligned_alloc, this call takes a size that is no multiple of the alignment, so only
  // zero is adjusted.
  return ::_aligned_malloc(size == 0 ? 1 : size, static_cast<size_t>(align));
}

}  // namespace

void* New(size_t size, bool) {
  if (void* p = Malloc(size)) return p;
  throw std::bad_alloc();
}

void* NewNothrow(size_t size, bool) noexcept { return Malloc(size); }

void* NewAligned(size_t size, std::align_val_t align, bool) {
  if (void* p = MallocAligned(size, align)) return p;
  throw std::bad_alloc();
}

void* NewAlignedNothrow(size_t size, std::align_val_t align, bool) noexcept {
  return MallocAligned(size, align);
}

void Delete(void* block, bool) noexcept { std::free(block); }
void DeleteSized(void* block, size_t, bool) noexcept { std::free(block); }
// A block from _aligned_malloc must go back through _aligned_free and never through free. The
// align_val_t overloads of delete are what keeps the two kinds apart; the values of size and
// alignment are not needed.
void DeleteAligned(void* block, std::align_val_t, bool) noexcept { ::_aligned_free(block); }
void DeleteSizedAligned(void* block, size_t, std::align_val_t, bool) noexcept { ::_aligned_free(block); }

}  // namespace AllocationRaw
