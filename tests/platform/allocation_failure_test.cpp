// The failing allocator of the tests (support/AllocationFailure.h): which allocation fails, what
// is counted, and the loop that fails each one in turn; and a memory stream whose growth fails.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/core/Streams.h"
#include "support/AllocationFailure.h"

using namespace vlmx;

namespace {

// One allocation of a form and its release; false when the allocation failed (the throwing forms
// raising std::bad_alloc, the nothrow forms returning none).
struct TForm {
  const char* Name;
  // Forms() builds these callables before any test arms the failure, and the loops hold each form
  // by reference, so whatever std::function allocates for itself is never counted.
  std::function<bool()> AllocateAndFree;
};

// Only the allocation sits inside the try block. A std::bad_alloc from anywhere else would escape
// and fail the test instead of being read as a failed allocation.
template <class Allocate, class Free>
bool Throwing(Allocate allocate, Free release) {
  void* p;
  try {
    p = allocate();
  } catch (const std::bad_alloc&) {
    return false;
  }
  release(p);
  return true;
}

template <class Allocate, class Free>
bool Nothrow(Allocate allocate, Free release) {
  void* p = allocate();
  // The nothrow forms report failure by a null pointer, so nothing is released in that case.
  if (p == nullptr) return false;
  release(p);
  return true;
}

// Passing an align_val_t selects the aligned overloads, and the matching delete must be given the
// same alignment.
const std::align_val_t kAlign{64};

// The operators are called directly because a compiler may leave out the allocation of a new
// expression, but not a direct call. Each release matches its allocation in array form, size and
// alignment, as the language requires.
std::vector<TForm> Forms() {
  const auto nt = std::nothrow;
  return {
      {"new",
       [] { return Throwing([] { return ::operator new(24); }, [](void* p) { ::operator delete(p); }); }},
      {"new[]",
       [] { return Throwing([] { return ::operator new[](24); }, [](void* p) { ::operator delete[](p); }); }},
      {"new sized delete",
       [] { return Throwing([] { return ::operator new(24); }, [](void* p) { ::operator delete(p, 24); }); }},
      {"new[] sized delete[]",
       [] {
         return Throwing([] { return ::operator new[](24); }, [](void* p) { ::operator delete[](p, 24); });
       }},
      {"new nothrow",
       [nt] {
         return Nothrow([nt] { return ::operator new(24, nt); }, [nt](void* p) { ::operator delete(p, nt); });
       }},
      {"new[] nothrow",
       [nt] {
         return Nothrow([nt] { return ::operator new[](24, nt); },
                        [nt](void* p) { ::operator delete[](p, nt); });
       }},
      {"new aligned",
       [] {
         return Throwing([] { return ::operator new(24, kAlign); },
                         [](void* p) { ::operator delete(p, kAlign); });
       }},
      {"new[] aligned",
       [] {
         return Throwing([] { return ::operator new[](24, kAlign); },
                         [](void* p) { ::operator delete[](p, kAlign); });
       }},
      {"new aligned sized delete",
       [] {
         return Throwing([] { return ::operator new(24, kAlign); },
                         [](void* p) { ::operator delete(p, 24, kAlign); });
       }},
      {"new[] aligned sized delete[]",
       [] {
         return Throwing([] { return ::operator new[](24, kAlign); },
                         [](void* p) { ::operator delete[](p, 24, kAlign); });
       }},
      {"new aligned nothrow",
       [nt] {
         return Nothrow([nt] { return ::operator new(24, kAlign, nt); },
                        [nt](void* p) { ::operator delete(p, kAlign, nt); });
       }},
      {"new[] aligned nothrow",
       [nt] {
         return Nothrow([nt] { return ::operator new[](24, kAlign, nt); },
                        [nt](void* p) { ::operator delete[](p, kAlign, nt); });
       }},
  };
}

}  // namespace

TEST(TAllocationFailure, FailsOnlyTheNthAllocationOfEveryForm) {
  for (const TForm& form : Forms()) {
    SCOPED_TRACE(form.Name);
    // Results go into plain variables while the failure is armed and are checked after the scope,
    // so that an allocation made by an assertion can neither be counted nor fail.
    bool served[3] = {};
    size_t count = 0;
    bool failed = false;
    {
      // With 2 the three calls give true, false, true. The failed call counts too, hence 3. If
      // new[] were counted again when it forwards to new, the first call would already reach
      // number 2 and served[0] would be false.
      TAllocationFailure failure(2);
      for (bool& s : served) s = form.AllocateAndFree();
      count = failure.Count();
      failed = failure.Failed();
    }
    EXPECT_TRUE(served[0]);
    EXPECT_FALSE(served[1]);
    EXPECT_TRUE(served[2]);
    EXPECT_EQ(count, 3u) << "each allocation counted once, however the runtime forwards it";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(form.AllocateAndFree()) << "disarmed";
  }
}

TEST(TAllocationFailure, CountsOnlyTheThreadThatArmedIt) {
  // The stages order the two threads: 0 is not armed yet, 1 is armed, 2 means that the other
  // thread has made its allocation.
  std::atomic<int> stage{0};
  std::atomic<bool> otherServed{false};
  // The thread starts before the failure is armed, since creating it may allocate on this thread.
  std::thread other([&] {
    while (stage.load() == 0) std::this_thread::yield();
    otherServed = Throwing([] { return ::operator new(16); }, [](void* p) { ::operator delete(p); });
    stage = 2;
  });
  size_t count = 0;
  {
    // The first counted allocation would fail, so a count shared between threads would make the
    // other thread's request fail and show up in otherServed.
    TAllocationFailure failure(1);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    count = failure.Count();
  }
  other.join();
  EXPECT_TRUE(otherServed);
  EXPECT_EQ(count, 0u);
}

// A memory stream takes its bytes from malloc: its growth fails like operator new, with the
// stream's own error, and the stream keeps what it held.
TEST(TAllocationFailure, FailsTheGrowthOfAMemoryStream) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  std::string message;
  {
    // Built before arming; otherwise this 65536 byte string would take the failure meant for the
    // stream.
    const std::string big(1 << 16, 'x');
    TAllocationFailure failure(1);
    try {
      m.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
    } catch (const EStreamError& e) {
      // Copying the text may allocate while the failure is still armed. That works because only
      // allocation 1 fails, and the stream's growth has used it up.
      message = e.what();
    }
    EXPECT_TRUE(failure.Failed());
  }
  EXPECT_EQ(message, "Out of memory while expanding memory stream");
  // An ASSERT, because the next line reads three bytes from the stream's memory.
  ASSERT_EQ(m.Size(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 3), "abc");
}

TEST(TAllocationFailureLoop, FailsEachAllocationInTurnUntilARunCompletes) {
  struct TCase {
    size_t MaxRuns;
    std::vector<size_t> FailAts;
  };
  // An operation of ten allocations: every one of them, or every 4th with at most three runs.
  for (const TCase& c : {TCase{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, TCase{3, {0, 1, 5, 9, 13}}}) {
    // Both vectors grow between the runs, outside the operation, and so add nothing to the ten
    // allocations expected below.
    std::vector<size_t> failAts;
    std::vector<bool> failed;
    // FailAt 0 fails nothing. Without a limit 1 to 10 then fail and 11 completes, which makes 12
    // runs. A limit of 3 spreads the failures over ten allocations in steps of 4: 1, 5 and 9 fail
    // and 13 completes, so the limit covers the failing runs only.
    TAllocationFailureLoop loop(c.MaxRuns);
    while (loop.Next()) {
      failAts.push_back(loop.FailAt());
      const auto run = loop.Run([] {
        // Each block is freed before the next is requested, so an exception at any step leaks
        // nothing.
        for (int i = 0; i < 10; ++i) ::operator delete(::operator new(8));
      });
      failed.push_back(run.Failed);
      EXPECT_EQ(run.Failed, static_cast<bool>(run.Raised));
      if (run.Failed) {
        EXPECT_EQ(run.Message, std::bad_alloc().what());
      }
    }
    EXPECT_EQ(failAts, c.FailAts);
    EXPECT_EQ(loop.Allocations(), 10u);
    EXPECT_EQ(loop.Runs(), c.FailAts.size());
    EXPECT_FALSE(failed.front());
    EXPECT_FALSE(failed.back());
  }
}
