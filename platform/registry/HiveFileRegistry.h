// THiveFileRegistry (Linux): the registry kept in hive files of Wine's text format, the
// platform's registry driver there.
//
//   THiveFileRegistry registry(u"/home/u/.wine");   // a fixed directory; the default driver
//   TRegistryDriverOverride use(registry);           // follows ChooseRegistryDirectory()
//
// "user.reg" holds HKEY_CURRENT_USER, "system.reg" HKEY_LOCAL_MACHINE. A hive file is read when a
// key of it is first opened. When its last handle closes the hive is kept with the file's identity
// (device, inode, size, modification and change times, as read or as written here): the next
// opening takes it again only while the file still has that identity, and reads the file again
// otherwise (another process wrote it, or it is gone). When the last handle closes after a change (or on
// RegFlushKey), the hive is written: not at all when the text it would write is the file's but for times (key
// headers' seconds and "#time=" lines) or, for a missing file, when it is empty; otherwise the lock file
// "<hive>.lock" beside the hive is locked (flock, exclusive) for the write, and the text goes to a temporary
// file renamed over the hive (platform/fs WriteFileAtomic). A write that fails leaves the old file whole; the
// changes stay held for the next flush or close.
//
// The folder: a folder named by --registry, VLMX_REGISTRY or WINEPREFIX (Registry.h) must exist,
// a missing default folder reads as empty hives and is made, with its parents, when a hive is
// written; a fixed directory is taken as the default folder is.
//
// A folder that a running wineserver serves (WineServer.h) is never written: the server would
// write its own copy over the hives when it ends. A hive file read from such a folder shows one
// notice (platform/core/Notice.h) per folder that the server may hold newer values; the first
// change to a hive of it raises EFCreateError telling how to stop the server, before anything
// changes; the server is asked once per hive read (for a file that is missing, at its first change)
// and again right before each write.
//
// Errors of the file itself raise (Registry.h): EFOpenError for a hive that can't be read,
// EHiveFormatError for a malformed one (never overwritten), EFCreateError for one that can't be
// written (RegFlushKey; RegCloseKey returns ERROR_REGISTRY_IO_FAILED instead). Another process
// that writes the same hive between this one's reading and writing loses its changes (the last
// writer wins, as with Wine's own server).
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "platform/registry/HiveRegistry.h"

namespace Registry {

class THiveFileRegistry : public THiveRegistry {
 public:
  // An empty directory follows ChooseRegistryDirectory() each time a hive is read.
  explicit THiveFileRegistry(WideString directory = WideString());
  ~THiveFileRegistry() override;

  // The file of a hive kind in the directory in force.
  WideString HiveFileName(THiveKind kind) const;

 protected:
  std::shared_ptr<THive> AcquireHive(THiveKind kind) override;
  LSTATUS ReleaseHive(const std::shared_ptr<THive>& hive) override;
  void FlushHive(THive& hive) override;
  void BeforeChange(THive& hive) override;

 private:
  struct TEntry;
  TRegistryDirectoryChoice Folder() const;
  void WriteHive(THive& hive);
  // Whether a wineserver serves the entry's folder, asked now; notice tells about it once.
  bool AskServer(TEntry& entry, bool notice);
  // The folder of a hive about to be written: made (the default) or checked (a named one), and
  // not served.
  void PrepareWrite(const THive& hive);

  // What identifies the content of a hive file: any write changes one of these.
  struct TFileStamp {
    uint64_t Device = 0, Inode = 0, Size = 0;
    int64_t ModifiedSec = 0, ModifiedNsec = 0, ChangedSec = 0, ChangedNsec = 0;
    bool Valid = false;  // false: no file (a hive not written yet)
    bool operator==(const TFileStamp&) const = default;
  };
  enum class TServer { Unasked, Absent, Running };
  struct TEntry {
    std::shared_ptr<THive> Hive;
    TFileStamp Stamp;  // the file as read or last written here
    bool Open = true;  // false: no handle left, kept while the file is unchanged
    TRegistryDirectoryChoice Folder;
    TServer Server = TServer::Unasked;  // when the hive was read or first changed
  };

  WideString FDirectory;
  std::map<WideString, TEntry> FHives;  // by file name
  std::set<WideString> FNoticed;        // folders told about a running server
};

}  // namespace Registry
