// The replaced operator new and delete, and the count of one thread's allocations.
#include "support/AllocationFailure.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/core/MemoryAdvice.h"
#include "support/AllocationFailureRaw.h"

using vlmx::SetBlockAllocationHook;
using vlmx::TBlockAllocationHook;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Zero-initialised and without a constructor: usable from the first allocation of the thread on.
struct TState {
  bool Armed;
  bool Failed;
  int Inside;  // in a forwarded call: the runtime's own calls of other forms are not counted again
  size_t Count;
  size_t FailAt;
};
thread_local TState tState;

// Counts one allocation of the armed thread; false for the one that fails.
bool Allow() noexcept {
  // The order of the tests matters: an unarmed thread or a forwarded call leaves before the count
  // moves, so Count numbers only the allocations that the armed code asks for itself.
  TState& s = tState;
  if (!s.Armed || s.Inside > 0) return true;
  ++s.Count;
  // The comparison is for equality, so one allocation fails and the later ones are served again.
  // With FailAt 3, counts 1 and 2 pass, 3 fails and 4 passes. FailAt 0 never matches here, because
  // Count was raised to at least 1 just before.
  if (s.Count != s.FailAt) return true;
  s.Failed = true;
  return false;
}

// The size plays no part: a block takes its number from the same count as operator new, so FailAt
// can fall on either kind. On a thread that is not armed Allow answers true.
bool AllowBlock(size_t) noexcept { return Allow(); }

// Marks the current thread as being inside a forwarded call for as long as the object lives. The
// destructor also runs when the forwarded call throws, so a real std::bad_alloc cannot leave
// counting switched off. A counter rather than a flag lets such calls nest.
struct TInside {
  TInside() noexcept { ++tState.Inside; }
  ~TInside() { --tState.Inside; }
  TInside(const TInside&) = delete;
  TInside& operator=(const TInside&) = delete;
};

void* Allocate(size_t size, bool array) {
  // Allow must come before the TInside guard: once Inside is above zero it passes everything
  // uncounted. The bad_alloc raised here looks to the caller like real exhaustion, and no block
  // has been taken at that point.
  if (!Allow()) throw std::bad_alloc();
  TInside inside;
  return AllocationRaw::New(size, array);
}

void* AllocateNothrow(size_t size, bool array) noexcept {
  // Same order as in Allocate, but the failure is the null result that callers of the nothrow
  // forms have to test for.
  if (!Allow()) return nullptr;
  TInside inside;
  return AllocationRaw::NewNothrow(size, array);
}

void* AllocateAligned(size_t size, std::align_val_t align, bool array) {
  if (!Allow()) throw std::bad_alloc();
  TInside inside;
  return AllocationRaw::NewAligned(size, align, array);
}

void* AllocateAlignedNothrow(size_t size, std::align_val_t align, bool array) noexcept {
  if (!Allow()) return nullptr;
  TInside inside;
  return AllocationRaw::NewAlignedNothrow(size, align, array);
}

}  // namespace

// ---- TAllocationFailure ---------------------------------------------------------------------

TAllocationFailure::TAllocationFailure(size_t failAt) {
  TState& s = tState;
  // The state is one per thread, so a second object would overwrite the count of the first and
  // disarm it on destruction. Aborting needs no exception, which the code under test could catch.
  if (s.Armed) {
    std::fputs("TAllocationFailure: already armed on this thread\n", stderr);
    std::abort();
  }
  s.Count = 0;
  s.FailAt = failAt;
  s.Failed = false;
  // Armed is set last, so the counters are reset and anything the hook's installation allocates
  // through operator new on this thread stays out of the count.
  SetBlockAllocationHook(&AllowBlock);
  s.Armed = true;
}

TAllocationFailure::~TAllocationFailure() {
  // Disarming comes first, for the same reason as arming comes last. Count and Failed are left as
  // they are until the next object on this thread resets them.
  tState.Armed = false;
  SetBlockAllocationHook(nullptr);
}

// Reads the state of the calling thread, not a member, so it has to be asked on the thread that
// created the object.
size_t TAllocationFailure::Count() const { return tState.Count; }
bool TAllocationFailure::Failed() const { return tState.Failed; }
// The Armed test is needed because Failed keeps its value after the object that set it is gone.
bool TAllocationFailure::FailedYet() { return tState.Armed && tState.Failed; }

// ---- TAllocationFailureLoop -----------------------------------------------------------------

bool TAllocationFailureLoop::Next() {
  // FFinished is set only by Done, which Run calls. A loop body that skips Run therefore never
  // ends the loop.
  if (FFinished) return false;
  if (!FStarted) {
    FStarted = true;
    FFailAt = 0;
    return true;
  }
  // The first failing run takes allocation 1, later ones move on by FStride. With a stride of 4
  // the values are 0 (counting), 1, 5, 9 and so on.
  FFailAt = FFailAt == 0 ? 1 : FFailAt + FStride;
  return true;
}

void TAllocationFailureLoop::Done(size_t count, bool failed) {
  ++FRuns;
  if (FFailAt == 0) {
    FAllocations = count;
    // Rounds up, so the stride is large enough to stay within FMaxRuns failing runs. For 1000
    // allocations and a limit of 300 it is (1000 + 299) / 300 = 4: runs fail at 1, 5 ... 997,
    // which makes 250, and the run at 1001 reaches no failure and ends the loop.
    if (FMaxRuns > 0 && count > FMaxRuns) FStride = (count + FMaxRuns - 1) / FMaxRuns;
    return;
  }
  if (!failed) FFinished = true;
}

// Run calls this after its TAllocationFailure is gone, so the memory for Message is neither
// counted nor made to fail.
void TAllocationFailureLoop::Describe(TRun& run) {
  if (!run.Raised) return;
  try {
    std::rethrow_exception(run.Raised);
  } catch (const std::exception& e) {
    run.Message = e.what();
  } catch (...) {
    run.Message = "(not a std::exception)";
  }
}

bool TAllocationFailureLoop::NoLeaks() {
#if defined(__SANITIZE_ADDRESS__)
  // The recoverable check returns nonzero when it finds leaks and lets the process go on, so it
  // can be asked again after later runs.
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

// ---- The replaced forms ---------------------------------------------------------------------

void* operator new(size_t size) { return Allocate(size, false); }
void* operator new[](size_t size) { return Allocate(size, true); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size, false); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size, true); }
void* operator new(size_t size, std::align_val_t align) { return AllocateAligned(size, align, false); }
void* operator new[](size_t size, std::align_val_t align) { return AllocateAligned(size, align, true); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAlignedNothrow(size, align, false);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAlignedNothrow(size, align, true);
}

// The delete forms never touch the count: it holds allocations made, not blocks alive. Each form
// hands on its own kind, because the allocator behind may check that it matches the new that made
// the block.
void operator delete(void* block) noexcept { AllocationRaw::Delete(block, false); }
void operator delete[](void* block) noexcept { AllocationRaw::Delete(block, true); }
void operator delete(void* block, const std::nothrow_t&) noexcept { AllocationRaw::Delete(block, false); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { AllocationRaw::Delete(block, true); }
void operator delete(void* block, size_t size) noexcept { AllocationRaw::DeleteSized(block, size, false); }
void operator delete[](void* block, size_t size) noexcept { AllocationRaw::DeleteSized(block, size, true); }
void operator delete(void* block, std::align_val_t align) noexcept {
  AllocationRaw::DeleteAligned(block, align, false);
}
void operator delete[](void* block, std::align_val_t align) noexcept {
  AllocationRaw::DeleteAligned(block, align, true);
}
void operator delete(void* block, std::align_val_t align, const std::nothrow_t&) noexcept {
  AllocationRaw::DeleteAligned(block, align, false);
}
void operator delete[](void* block, std::align_val_t align, const std::nothrow_t&) noexcept {
  AllocationRaw::DeleteAligned(block, align, true);
}
void operator delete(void* block, size_t size, std::align_val_t align) noexcept {
  AllocationRaw::DeleteSizedAligned(block, size, align, false);
}
void operator delete[](void* block, size_t size, std::align_val_t align) noexcept {
  AllocationRaw::DeleteSizedAligned(block, size, align, true);
}
