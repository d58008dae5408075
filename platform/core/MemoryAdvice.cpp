#include "platform/core/MemoryAdvice.h"

#include <atomic>

namespace vlmx {

namespace {
std::atomic<TBlockAllocationHook> gBlockAllocationHook{nullptr};
}  // namespace

bool BlockAllocationAllowed(size_t size) noexcept {
  const TBlockAllocationHook hook = gBlockAllocationHook.load(std::memory_order_acquire);
  return hook == nullptr || hook(size);
}

TBlockAllocationHook SetBlockAllocationHook(TBlockAllocationHook hook) noexcept {
  return gBlockAllocationHook.exchange(hook, std::memory_order_acq_rel);
}

}  // namespace vlmx
