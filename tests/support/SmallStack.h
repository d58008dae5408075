// Runs a function on a thread of its own with a small stack, and waits for it. Tests of readers,
// walkers and writers over deeply nested input run them so: one call per level of nesting would
// overflow this stack (and the test process with it) a few thousand levels down, at depths whose
// output a test can still afford to check, where a program's own stack holds out far longer.
//
//   RunOnSmallStack([&] { rc = ExportRegistryTree(path, keys); });
#pragma once

#include <cstddef>
#include <functional>

namespace vlmx {

// The stack size given to the thread: room for a few hundred ordinary calls.
constexpr size_t kSmallStackBytes =
#if defined(__SANITIZE_ADDRESS__)
    1024 * 1024;  // the sanitizer's frames are larger
#else
    256 * 1024;
#endif

// An exception that body raises is raised again by the call.
void RunOnSmallStack(const std::function<void()>& body);

}  // namespace vlmx
