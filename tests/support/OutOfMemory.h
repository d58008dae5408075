// Whether a run of TAllocationFailureLoop failed for memory: it raised std::bad_alloc, or a memory
// stream that could not grow said so.
//
//   EXPECT_TRUE(OutOfMemory(run));   // on failure: raised "the message"
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <string>

#include "platform/base/Exceptions.h"
#include "support/AllocationFailure.h"

namespace vlmx {

inline ::testing::AssertionResult OutOfMemory(const TAllocationFailureLoop::TRun& run) {
  try {
    std::rethrow_exception(run.Raised);
  } catch (const std::bad_alloc&) {
    return ::testing::AssertionSuccess();
  } catch (const EStreamError& e) {
    if (std::string(e.what()) == "Out of memory while expanding memory stream")
      return ::testing::AssertionSuccess();
  } catch (...) {
  }
  return ::testing::AssertionFailure() << "raised \"" << run.Message << "\"";
}

}  // namespace vlmx
