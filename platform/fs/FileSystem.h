// The few file operations the atomic writer needs, behind one interface: one implementation per
// platform (FileSystem_posix.cpp, FileSystem_win32.cpp) and, in the tests, a wrapper that makes
// any step fail, so "a failed write leaves the old file whole" is checked on every target
// without a disk that really fails.
//
// Example (a rename that fails, and the old file that stays):
//   class TFailingRename : public TFileSystemWrapper {
//    public:
//     using TFileSystemWrapper::TFileSystemWrapper;
//     uint32_t Rename(const WideString&, const WideString&) override { return 5; }  // an OS error
//   };
//   WriteFileAtomic(DefaultFileSystem(), u"x.xml", "old", 3);
//   TFailingRename fs(DefaultFileSystem());
//   bool raised = false;
//   try {
//     WriteFileAtomic(fs, u"x.xml", "new", 3);  // EFCreateError "Cannot create file "x.xml". ..."
//   } catch (const EFCreateError&) {
//     raised = true;
//   }
//   TFileStream in(u"x.xml", fmOpenRead);
//   char text[3] = {};
//   in.ReadBuffer(text, 3);  // "old"
//   if (!raised || std::string(text, 3) != "old") throw std::logic_error("not as shown");
//
// Every operation returns 0 on success or the OS's error code (errno on Linux, GetLastError() on
// Windows), which SysErrorMessage turns into text; none raises. Paths are WideString as
// everywhere (bytes mapped by NativeToWide on Linux).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/Types.h"
#include "platform/fs/Files.h"

namespace vlmx {

// A file open for writing. Close() is called once; the destructor closes a file still open and
// ignores the result.
class TWritableFile {
 public:
  virtual ~TWritableFile() = default;
  // Writes all size bytes (in several calls to the OS if need be).
  virtual uint32_t Append(const void* data, size_t size) = 0;
  // Makes what was written durable.
  virtual uint32_t Sync() = 0;
  // Gives the file the permission bits mode (Linux; nothing on Windows).
  virtual uint32_t SetMode(uint32_t mode) = 0;
  virtual uint32_t Close() = 0;
};

// What a write to a path reaches.
enum class TFileKind {
  fkMissing,  // nothing there yet (or an unreachable folder: creating the file then fails)
  fkRegular,  // a regular file: replaced atomically
  fkDevice,   // a character or block device, a pipe, a socket: written directly
};

struct TFileTarget {
  TFileKind Kind = TFileKind::fkMissing;
  // The path written: symbolic links followed to their final target (also when that target does
  // not exist yet), otherwise the path given.
  WideString Path;
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;
  // What path designates. A directory, a link loop, an empty path, a folder on the way that
  // cannot be searched give their error code.
  virtual uint32_t Resolve(const WideString& path, TFileTarget& target) = 0;
  // The permission bits a file written at path is to have: those of the regular file there, else
  // those access gives a new file (Linux; 0 on Windows). A regular file the user may not write
  // gives the permission error (Linux: no owner write bit, or no write access for the caller,
  // root included; Windows: the read-only attribute), as Windows refuses to replace it.
  virtual uint32_t ModeFor(const WideString& path, const TNewFileAccess& access, uint32_t& mode) = 0;
  // A new file with a unique name in the folder of path, open for writing, that no one else may
  // read (Linux: mode 0600; Windows: opened without sharing); tempPath receives its name. The
  // temporary files of path left by writers that are gone (their process ended, and their file
  // neither locked (Linux) nor open (Windows)) are removed first.
  virtual uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                              std::unique_ptr<TWritableFile>& file) = 0;
  // An existing device or pipe, open for writing (a pipe waits for its reader).
  virtual uint32_t OpenExisting(const WideString& path, std::unique_ptr<TWritableFile>& file) = 0;
  // Renames from over to, replacing to in one step.
  virtual uint32_t Rename(const WideString& from, const WideString& to) = 0;
  virtual uint32_t Remove(const WideString& path) = 0;
  // Makes a rename inside the folder of path durable (nothing on Windows).
  virtual uint32_t SyncFolderOf(const WideString& path) = 0;
};

// The platform's file system. Lives as long as the program; safe to use from any thread.
TFileSystem& DefaultFileSystem();

// The atomic writer's steps, for a file written in pieces: the constructor resolves path, checks
// that the target may be replaced and creates the temporary file (or opens the device or pipe),
// Append writes, Commit gives the file its final permission bits (ModeFor, asked again then),
// makes it durable and renames it over the target. Prepare does all of Commit but the rename:
// files that change together are each prepared before the first is renamed, and the renames
// then need no memory (Linux). Destroyed without Commit, it removes the temporary file and the
// target stays as it was. Every failure raises EFCreateError "Cannot create file "<path>". <OS
// reason>" (path as given) and cleans up at once; the writer takes nothing after.
class TAtomicFileWriter {
 public:
  TAtomicFileWriter(TFileSystem& fs, const WideString& path,
                    const TNewFileAccess& access = TNewFileAccess::Private());
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Append(const void* data, size_t size);
  void Prepare();
  void Commit();

 private:
  [[noreturn]] void Fail(uint32_t error);

  TFileSystem& FFs;
  WideString FPath;        // as given, for messages
  WideString FTargetPath;  // where the bytes go
  WideString FTempPath;    // empty when writing directly to a device or pipe
  TNewFileAccess FAccess;
  std::unique_ptr<TWritableFile> FFile;
  bool FPrepared = false;  // written, durable and closed: the rename is left
  bool FDone = false;
};

// Writes size bytes to path through fs (see WriteFileAtomic in platform/fs/Files.h for the
// rules). Raises EFCreateError "Cannot create file "<path>". <OS reason>" naming the path as
// given; after a failure a replaced file is whole and no temporary file is left.
void WriteFileAtomic(TFileSystem& fs, const WideString& path, const void* data, size_t size,
                     const TNewFileAccess& access = TNewFileAccess::Private());

// Forwards every operation to another file system; tests override the step they make fail.
class TFileSystemWrapper : public TFileSystem {
 public:
  explicit TFileSystemWrapper(TFileSystem& target) : FTarget(target) {}
  uint32_t Resolve(const WideString& path, TFileTarget& target) override {
    return FTarget.Resolve(path, target);
  }
  uint32_t ModeFor(const WideString& path, const TNewFileAccess& access, uint32_t& mode) override {
    return FTarget.ModeFor(path, access, mode);
  }
  uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                      std::unique_ptr<TWritableFile>& file) override {
    return FTarget.CreateTemp(path, tempPath, file);
  }
  uint32_t OpenExisting(const WideString& path, std::unique_ptr<TWritableFile>& file) override {
    return FTarget.OpenExisting(path, file);
  }
  uint32_t Rename(const WideString& from, const WideString& to) override { return FTarget.Rename(from, to); }
  uint32_t Remove(const WideString& path) override { return FTarget.Remove(path); }
  uint32_t SyncFolderOf(const WideString& path) override { return FTarget.SyncFolderOf(path); }

 protected:
  TFileSystem& FTarget;
};

}  // namespace vlmx
