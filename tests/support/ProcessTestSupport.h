// Runs a program as a process of its own, without arguments, and waits for it.
//
//   EXPECT_EQ(RunProcess(u"C:\\bin\\tool.exe", 60000), 0);
#pragma once

#include "platform/base/Types.h"

namespace vlmx {

// The program's exit status; -1 when it did not end within timeoutMs (it is then ended), -2 when
// it could not be started.
int RunProcess(const WideString& program, int timeoutMs);

}  // namespace vlmx
