// File-system services: special folders, existence checks, directory creation and the one
// atomic-replace writer that every file the system writes goes through.
//
// Example:
//   const RawBytes bytes = "<settings/>";
//   CreateDir(u"folder");
//   const WideString path = WideString(u"folder") + PathDelimiter() + u"x.xml";
//   WriteFileAtomic(path, bytes.data(), bytes.size());  // the old file or the new one, never a part
//   if (!FileExists(path) || !DirectoryExists(u"folder")) throw std::logic_error("not written");
//
// Paths are WideString. On Linux they use '/' and have no drive part; names are bytes at the OS
// edge, mapped by NativeToWide / WideToNative (platform/base/Unicode.h), so a name that is not
// UTF-8 is opened and created exactly as it was given. On Windows they are passed to the wide
// Win32 API unchanged.
#pragma once

#include <cstddef>

#include "platform/base/Types.h"

namespace vlmx {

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

// True when the permission bits of the file at path let users other than its owner read it
// (Linux); false on Windows, where access is a matter of the folder's rights, and for a file
// that can't be examined.
bool ReadableByOthers(const WideString& path);

// Who may read a file that the atomic writer creates where there was none: its permission bits
// on Linux (the umask applies to each), unused on Windows, where a new file takes its folder's
// rights. A file that exists keeps its own permission bits, whatever is asked. What this system
// writes holds settings, so a writer that says nothing gets Private().
//   Shared()      0666: a file meant for every user
//   Private()     0600: its owner alone; the default, and settings that come from no file
//   Like(input)   0666 less the group and others bits that input lacks (0600 from a 0600
//                 template, 0640 from a 0640 one): settings read from input are never more
//                 open than it. Private() when input is empty or can't be examined.
class TNewFileAccess {
 public:
  enum TKind { naShared, naPrivate, naLike };

  static TNewFileAccess Shared() { return TNewFileAccess(naShared, WideString()); }
  static TNewFileAccess Private() { return TNewFileAccess(naPrivate, WideString()); }
  static TNewFileAccess Like(const WideString& input) {
    return input.empty() ? Private() : TNewFileAccess(naLike, input);
  }

  TKind Kind() const { return FKind; }
  const WideString& Input() const { return FInput; }  // Like only

 private:
  TNewFileAccess(TKind kind, const WideString& input) : FKind(kind), FInput(input) {}
  TKind FKind;
  WideString FInput;
};

// Writes the bytes to path by what path designates:
// - a regular file or nothing: a temporary file with a unique name in the same folder, readable
//   by its owner alone, is written, given its final permission bits (the existing file's, else
//   those access gives a new file), flushed to disk and renamed over path (a reader sees the old
//   file or the new one, never a part). A file without write permission for the user (Linux: no
//   owner write bit, or none for the caller; Windows: read-only) is refused and stays as it is.
//   Temporary files that a killed writer left for the same name are removed;
// - a symbolic link: the same for the link's final target, staged in the target's folder; the
//   link stays a link. As the kernel's protected-symlinks rule, a link in a sticky folder that
//   everybody may write is followed only when it belongs to the user or to the folder's owner;
//   otherwise the write is refused (Permission denied);
// - a device or a pipe (/dev/null, a FIFO, NUL on Windows): written directly;
// - a directory: refused.
// On any failure a replaced file is left whole, the temporary file is removed and EFCreateError
// "Cannot create file "<path>". <OS reason>" is raised (path as given). The steps and a seam for
// tests are in platform/fs/FileSystem.h.
void WriteFileAtomic(const WideString& path, const void* data, size_t size,
                     const TNewFileAccess& access = TNewFileAccess::Private());

}  // namespace vlmx
