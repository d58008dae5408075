/*
 * Runs the body on a pthread with a small stack. The caller blocks in the join, so TWork can live
 * on its stack and needs no lock.
 */
#include <pthread.h>

#include <exception>
#include <stdexcept>

#include "support/SmallStack.h"

namespace vlmx {

namespace {
struct TWork {
  const std::function<void()>* Body;
  std::exception_ptr Error;
};

void* Run(void* arg) {
  auto* work = static_cast<TWork*>(arg);
  // An exception leaving the thread function would end the process; Error carries it to the
  // caller, who raises it after the join.
  try {
    (*work->Body)();
  } catch (...) {
    work->Error = std::current_exception();
  }
  return nullptr;
}
}  // namespace

void RunOnSmallStack(const std::function<void()>& body) {
  TWork work{&body, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, Run, &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("RunOnSmallStack: no thread could be started");
  pthread_join(thread, nullptr);
  if (work.Error) std::rethrow_exception(work.Error);
}

}  // namespace vlmx
