// Allocation failures on demand. Every test executable replaces the global operator new and
// delete (all forms: array, nothrow, aligned, sized); while a TAllocationFailure lives on a
// thread, the allocations that thread makes are counted and the n-th of them fails: the throwing
// forms raise std::bad_alloc, the nothrow forms return none. The large blocks the platform takes
// outside operator new (memory streams, hive file buffers: platform/core/MemoryAdvice.h) count
// and fail alike. Every allocation before and after, and on other threads, is served as usual.
//
//   for (TAllocationFailureLoop loop; loop.Next();) {
//     TrsStorage storage(nullptr);                  // set-up: not counted
//     const auto run = loop.Run([&] { Load(storage); });
//     if (run.Failed) ... check the state a failure leaves ...
//   }
//
// Linux forwards to the allocator that the replacement hides (the C++ runtime's, or
// AddressSanitizer's, so its checks of mismatched new and delete keep working); Windows (mingw,
// linked statically) allocates with malloc and _aligned_malloc itself.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

class TAllocationFailure {
 public:
  // Counts from 1 and fails the failAt-th allocation; 0 counts only. One at a time per thread.
  explicit TAllocationFailure(size_t failAt);
  ~TAllocationFailure();
  TAllocationFailure(const TAllocationFailure&) = delete;
  TAllocationFailure& operator=(const TAllocationFailure&) = delete;

  size_t Count() const;  // allocations counted so far
  bool Failed() const;   // the failAt-th allocation was reached (and failed)
  // Whether the armed failure of this thread was reached so far (false when none is armed): for
  // handlers that note how far an operation got.
  static bool FailedYet();
};

// The runs of one operation with the 1st, 2nd, 3rd ... allocation failing, until a run reaches no
// failure. The first run only counts (FailAt 0): it shows the complete result and warms what the
// process builds once. With maxRuns, an operation of more allocations than that is tried at every
// k-th of them, k chosen from the counting run, so that about maxRuns runs spread over all of it.
class TAllocationFailureLoop {
 public:
  explicit TAllocationFailureLoop(size_t maxRuns = 0) : FMaxRuns(maxRuns) {}

  // Whether there is another run; false once a run failed no allocation.
  bool Next();
  size_t FailAt() const { return FFailAt; }
  // The runs so far, and the allocations the counting run made.
  size_t Runs() const { return FRuns; }
  size_t Allocations() const { return FAllocations; }

  struct TRun {
    bool Failed = false;        // the allocation to fail was reached
    std::exception_ptr Raised;  // what the operation raised, none when it returned
    std::string Message;        // what() of a raised std::exception, for messages
  };
  // Runs op with this run's allocation failing; what op raises is caught into the result.
  template <class F>
  TRun Run(F&& op) {
    TRun run;
    {
      TAllocationFailure failure(FFailAt);
      try {
        op();
      } catch (...) {
        run.Raised = std::current_exception();
      }
      run.Failed = failure.Failed();
      Done(failure.Count(), run.Failed);
    }
    Describe(run);
    return run;
  }

  // A leak check of the whole process now, under LeakSanitizer: true when nothing leaked (always
  // true without it). Leaks are reported on the standard error stream.
  static bool NoLeaks();

 private:
  void Done(size_t count, bool failed);
  static void Describe(TRun& run);

  size_t FMaxRuns;
  size_t FFailAt = 0;
  size_t FStride = 1;
  size_t FRuns = 0;
  size_t FAllocations = 0;
  bool FStarted = false;
  bool FFinished = false;
};
