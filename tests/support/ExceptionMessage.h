// The message of the exception a piece of test code throws, for comparing with the system's text.
#pragma once

#include <string>
#include <utility>

#include "platform/base/Exceptions.h"

namespace vlmx {

// Runs f and returns the message (UTF-8) of the E it throws, or "(no exception)"; any other
// exception passes through to the test.
template <class E = Exception, class F>
std::string MessageOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const E& e) {
    return e.what();
  }
  return "(no exception)";
}

}  // namespace vlmx
