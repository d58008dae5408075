// File-system services: special folders, existence checks, directory creation and the one
// atomic-replace writer that every file the system writes goes through.
//
//   WriteFileAtomic(UserAppDataDir() + PathDelimiter() + u"x.xml", bytes.data(), bytes.size());
//
// Paths are WideString. On Linux they use '/' and have no drive part; names are bytes at the OS
// edge, mapped by NativeToWide / WideToNative (platform/base/Unicode.h), so a name that is not
// UTF-8 is opened and created exactly as it was given. On Windows they are passed to the wide
// Win32 API unchanged.
#pragma once

#include <cstddef>

#include "platform/base/Types.h"

WideString ExecutablePath();  // full path of the running program
WideString ExecutableDir();   // its folder, without a trailing delimiter
WideString WindowsDir();      // Linux: "/etc"
WideString UserAppDataDir();  // Linux: $XDG_CONFIG_HOME, else ~/.config; empty when unknown
WideChar PathDelimiter();     // '/' on Linux, '\\' on Windows

bool FileExists(const WideString& path);  // a regular file (not a directory)
bool DirectoryExists(const WideString& path);
// Creates one directory; false when it could not be created (it exists, no permission, ...).
bool CreateDir(const WideString& path);
bool DeleteFileAt(const WideString& path);
// The path made absolute against the current folder (nothing else is changed); the path as
// given when it is empty or the current folder is unknown.
WideString ExpandFileName(const WideString& path);

// Writes the bytes to path by what path designates:
// - a regular file or nothing: a temporary file with a unique name in the same folder is
//   written, flushed to disk and renamed over path (a reader sees the old file or the new one,
//   never a part). An existing file's permission bits are kept (Linux);
// - a symbolic link: the same for the link's final target, staged in the target's folder; the
//   link stays a link;
// - a device or a pipe (/dev/null, a FIFO, NUL on Windows): written directly;
// - a directory: refused.
// On any failure a replaced file is left whole, the temporary file is removed and EFCreateError
// "Cannot create file "<path>". <OS reason>" is raised (path as given). The steps and a seam for
// tests are in platform/fs/FileSystem.h.
void WriteFileAtomic(const WideString& path, const void* data, size_t size);
