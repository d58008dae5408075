#include "platform/core/MemoryAdvice.h"

void AdviseLargeBlock(void* block, size_t size) noexcept {
  // Large pages need a privilege ordinary users lack: no hint here.
  (void)block;
  (void)size;
}
