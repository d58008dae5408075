#include "platform/core/MemoryAdvice.h"

namespace vlmx {

void AdviseLargeBlock(void* block, size_t size) noexcept {
  // Large pages need a privilege ordinary users lack: no hint here.
  (void)block;
  (void)size;
}

}  // namespace vlmx
