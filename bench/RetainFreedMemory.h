// RetainFreedMemory: makes the process keep the memory it frees, so that each repetition of a
// benchmark finds the memory the one before it freed instead of faulting fresh pages in again.
// glibc otherwise hands large freed blocks back to the system, and whether it does depends on
// the sizes freed before: a structure built from large blocks would pay page faults in every
// repetition while its anchor, built from small ones, would not. RunBenchmarksRetainingMemory
// is a benchmark program's main with it.
#pragma once

#include <benchmark/benchmark.h>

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

inline int RunBenchmarksRetainingMemory(int argc, char** argv) {
  RetainFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
