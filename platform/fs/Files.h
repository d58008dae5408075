// File-system services: special folders, existence checks, directory creation and the one
// atomic-replace writer that every file the system writes goes through.
//
//   WriteFileAtomic(UserAppDataDir() + PathDelimiter() + u"x.xml", bytes.data(), bytes.size());
//
// Paths are WideString. On Linux they use '/' and have no drive part (UTF-8 at the OS edge);
// on Windows they are passed to the wide Win32 API unchanged.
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

// Replaces the file at path with the given bytes: writes a temporary file with a unique name in
// the same folder, flushes it to disk and renames it over path (a reader sees the old file or
// the new one, never a part). An existing file's permissions are kept (Linux). On any failure
// the old file is left whole, the temporary file is removed and EFCreateError
// "Cannot create file "<path>". <OS reason>" is raised.
void WriteFileAtomic(const WideString& path, const void* data, size_t size);
