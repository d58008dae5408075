// Whether a wineserver runs for a folder (Linux): a running server holds its Wine prefix's
// registry in memory and writes it over the prefix's hive files when it ends, so the hive-file
// driver never writes the hives of a folder a server serves.
//
//   if (WineServerServes(u"/home/u/.wine"))
//     throw EFCreateError(... + WineServerStopCommand(u"/home/u/.wine"));
//
// A server keeps a folder named after its prefix folder's device and inode ("server-<dev>-<inode>",
// lower-case hexadecimal): below "${TMPDIR:-/tmp}/<name>", where <name> is the one line of the
// prefix's file "wineserver" (Debian's Wine), or below "/tmp/.wine-<uid>" (Wine's own layout). In
// it the server holds an fcntl lock on the file "lock" and listens on "socket". Both stay after the
// server has ended, so the folder alone proves nothing: the folder is served while that lock is
// held (asked with F_GETLK, never taken, so the server is not disturbed) or the socket accepts a
// connection. A folder that is missing or can't be seen is not served. A check is a handful of
// system calls, nothing is kept: callers check once and keep the answer.
#pragma once

#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

namespace Registry {

// The server folders a wineserver of the prefix folder would use, in the order checked; none
// when the folder can't be seen (missing, not a folder).
std::vector<WideString> WineServerFolders(const WideString& prefix);

// Whether a wineserver runs for the prefix folder now.
bool WineServerServes(const WideString& prefix);

// The shell command that stops that server: "WINEPREFIX=<the folder, absolute, quoted for a
// POSIX shell where it needs it> wineserver -k".
WideString WineServerStopCommand(const WideString& prefix);

}  // namespace Registry

}  // namespace vlmx
