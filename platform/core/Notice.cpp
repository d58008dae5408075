/*
 * Sends a notice to one process-wide handler or, when none is set, to standard error. Scopes swap
 * that handler and put the previous one back, so nested scopes must end in reverse order.
 */
#include "platform/core/Notice.h"

#include <mutex>
#include <utility>

#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"

namespace vlmx {

namespace {

std::mutex gNoticeLock;

TNoticeHandler& CurrentHandler() {
  static TNoticeHandler handler;
  return handler;
}

}  // namespace

void ShowNotice(const WideString& text) {
  // Held while the handler runs, so a handler must not call ShowNotice itself.
  std::lock_guard<std::mutex> lock(gNoticeLock);
  if (const TNoticeHandler& handler = CurrentHandler()) return handler(text);
  ConsoleWrite(TConsoleStream::csError, WideToUtf8(text) + "\n");
}

TNoticeHandlerScope::TNoticeHandlerScope(TNoticeHandler handler) {
  std::lock_guard<std::mutex> lock(gNoticeLock);
  FPrevious = std::exchange(CurrentHandler(), std::move(handler));
}

TNoticeHandlerScope::~TNoticeHandlerScope() {
  std::lock_guard<std::mutex> lock(gNoticeLock);
  CurrentHandler() = std::move(FPrevious);
}

}  // namespace vlmx
