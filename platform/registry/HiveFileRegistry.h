// THiveFileRegistry (Linux): the registry kept in hive files of Wine's text format, the
// platform's registry driver there.
//
// Example (Linux):
//   using namespace Registry;
//   CreateDir(u"hives");
//   THiveFileRegistry registry(ExpandFileName(u"hives"));  // a fixed directory; the default driver
//   {                                                      // follows ChooseRegistryDirectory()
//     TRegistryDriverOverride use(registry);
//     HKEY key = nullptr;
//     RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-example", 0, nullptr, REG_OPTION_NON_VOLATILE,
//                     KEY_WRITE, nullptr, &key, nullptr);
//     RegCloseKey(key);  // the hive's last handle: hives/user.reg written
//   }
//   if (!FileExists(u"hives/user.reg")) throw std::logic_error("not written");
//
// "user.reg" holds HKEY_CURRENT_USER, "system.reg" HKEY_LOCAL_MACHINE. A hive file is read when a
// key of it is first opened. When its last handle closes the hive is kept with the file's identity
// (device, inode, size, modification and change times, as read or as written here): the next
// opening takes it again only while the file still has that identity, and reads the file again
// otherwise (another process wrote it, or it is gone); a hive holding changes not written yet is
// read again with those changes made again on it (THiveJournal).
//
// Writing, when the last handle closes after a change or on RegFlushKey (outside a transaction),
// or on TRegistryTransaction::Commit for every changed hive at once:
//   - nothing when the file still has the identity the hive was read with and the text to write
//     is the file's but for times (key headers' seconds and "#time=" lines), or when there is no
//     file and the hive is empty;
//   - otherwise the directory is made when missing and the lock file "<hive>.lock" beside the hive
//     is taken (several hives in the order of their names). Under the lock, a file whose identity
//     changed since the hive was read or written here (another process wrote it) is read again and
//     this process's changes are made again on it, so both processes' changes persist and of two
//     writes of one value the later wins; open handles then move to that hive's keys. The text (or
//     nothing, when it is that file's but for times) goes to a temporary file renamed over the hive
//     (platform/fs TAtomicFileWriter); with several hives every temporary file is written before
//     the first is renamed.
// A write that fails leaves the old file whole; the changes stay held for the next flush or close.
//
// The lock: flock on "<hive>.lock", opened without following a symbolic link and created when
// missing; its holder writes its process id into it (decimal). A waiter tries every few
// milliseconds and, after a second, shows once (platform/core/Notice.h) 'waiting for the lock
// "<dir>/user.reg.lock" held by process 4711' ("held by another process" when the file names
// none). The system releases the lock of a process that ends, however it ends, so a lock file
// naming a process that is gone never blocks.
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
// written or a lock file that can't be opened, naming that file (RegFlushKey and Commit; RegCloseKey
// returns ERROR_REGISTRY_IO_FAILED instead).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/registry/HiveRegistry.h"

namespace vlmx {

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
  void TransactionBegun() override;
  void CommitHeldChanges() override;
  void DropHeldChanges() override;
  void BeforeChange(THive& hive) override;

 private:
  struct TEntry;
  TRegistryDirectoryChoice Folder() const;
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
    TFileStamp Stamp;    // the file as read or last written here
    size_t Pending = 0;  // changes in the journal made before the transaction, not written yet
    TRegistryDirectoryChoice Folder;
    TServer Server = TServer::Unasked;  // when the hive was read or first changed
  };

  // Writes the hives (see above); all or none up to the renames.
  void WriteHives(const std::vector<THive*>& hives);
  // The entry holding hive; none when another hive of that file took its place.
  TEntry* EntryOf(const THive& hive);
  // Reads the hive's file again into it, with the journal's changes made again on it; stamp
  // gets the identity of the file read.
  void Reload(THive& hive, TFileStamp& stamp);

  WideString FDirectory;
  std::map<WideString, TEntry> FHives;  // by file name
  std::set<WideString> FNoticed;        // folders told about a running server
  // The hive whose entry BeforeChange found unserved (the answer stays), until an entry goes.
  const THive* FChangeable = nullptr;
};

}  // namespace Registry

}  // namespace vlmx
