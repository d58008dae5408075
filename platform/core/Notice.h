// Notices: what the platform has to tell the person at a program while the work goes on (a lock
// another process holds, a registry that a running server may have changed since). They are not
// errors: the operation continues. A program installs a handler that shows them its own way (the
// command-line programs prefix their name); without one a notice goes to standard error, one line.
//
// Example:
//   std::ostringstream err;
//   {
//     TNoticeHandlerScope scope([&](const WideString& text) {
//       err << "vlmxstore: " << WideToUtf8(text) << '\n';
//     });
//     ShowNotice(u"waiting for the lock \"/home/u/reg/user.reg.lock\" held by process 4711");
//   }
//   if (err.str() != "vlmxstore: waiting for the lock \"/home/u/reg/user.reg.lock\" held by process 4711\n")
//     throw std::logic_error("not shown");
//
// Thread: ShowNotice may be called from any thread; installing a handler is not synchronised with
// notices in flight.
#pragma once

#include <functional>

#include "platform/base/Types.h"

namespace vlmx {

using TNoticeHandler = std::function<void(const WideString& text)>;

// Shows text (one line, without its end) through the handler in force.
void ShowNotice(const WideString& text);

// Installs handler for the scope's lifetime (an empty one restores the default), then puts the
// previous one back.
class TNoticeHandlerScope {
 public:
  explicit TNoticeHandlerScope(TNoticeHandler handler);
  ~TNoticeHandlerScope();
  TNoticeHandlerScope(const TNoticeHandlerScope&) = delete;
  TNoticeHandlerScope& operator=(const TNoticeHandlerScope&) = delete;

 private:
  TNoticeHandler FPrevious;
};

}  // namespace vlmx
