#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/core/MemoryAdvice.h"
#include "platform/core/Notice.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Files.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/WineServer.h"

namespace vlmx {

namespace Registry {

namespace {

[[noreturn]] void RaiseOpen(const WideString& path, int error) {
  throw EFOpenError(u"Cannot open file \"" + path + u"\". " + SysErrorMessage(static_cast<uint32_t>(error)));
}

[[noreturn]] void RaiseCreate(const WideString& path, int error) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " +
                      SysErrorMessage(static_cast<uint32_t>(error)));
}

// "The registry folder "<dir>" named by <what> <problem>"
WideString FolderProblem(const TRegistryDirectoryChoice& folder, const char16_t* problem) {
  WideString text = u"The registry folder \"" + folder.Directory + u"\"";
  if (!folder.NamedBy.empty()) text += u" named by " + folder.NamedBy;
  return text + u" " + problem;
}

// Wine's own tools refuse a relative WINEPREFIX.
bool RelativeWinePrefix(const TRegistryDirectoryChoice& folder) {
  return folder.NamedBy == u"WINEPREFIX" && (folder.Directory.empty() || folder.Directory[0] != u'/');
}

// What is wrong with a folder for its hives, or nothing. A default folder may be missing.
const char16_t* FolderFault(const TRegistryDirectoryChoice& folder) {
  if (RelativeWinePrefix(folder)) return u"is not an absolute path.";
  struct stat st {};
  if (::stat(WideToNative(folder.Directory).c_str(), &st) != 0)
    return folder.NamedBy.empty() ? nullptr : u"does not exist.";
  return S_ISDIR(st.st_mode) ? nullptr : u"is not a folder.";
}

WideString ServedProblem(const WideString& folder) {
  return u"A wineserver is running for the Wine prefix \"" + folder +
         u"\" and would write its own copy over the file; stop it first with: " +
         WineServerStopCommand(folder);
}

// Memory for a whole file, given back by munmap. Where the system offers huge pages the block is
// aligned to them and asks for them: a hive of megabytes then costs a few page faults rather than
// one for every 4 KiB, which is most of the time of reading it.
// Maps the pages of [begin, end) in one call, where the system can (Linux 5.14 on): memory the
// program is about to fill, whose pages would otherwise each cost a fault of their own.
void PrepareForWriting(void* begin, size_t size) {
#if defined(__linux__)
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE; older systems refuse it (a hint)
  constexpr uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) / kPage * kPage;
  const auto last = (reinterpret_cast<uintptr_t>(begin) + size) / kPage * kPage;
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
#else
  (void)begin;
  (void)size;
#endif
}

class TFileBuffer {
 public:
  static constexpr size_t kHugePage = size_t(2) << 20;

  explicit TFileBuffer(size_t capacity) {
    FCapacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    FLength = FCapacity + kHugePage;
    if (!BlockAllocationAllowed(FLength)) throw std::bad_alloc();
    void* p = ::mmap(nullptr, FLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    FMapping = static_cast<char*>(p);
    const auto at = reinterpret_cast<uintptr_t>(FMapping);
    FData = FMapping + ((kHugePage - at % kHugePage) % kHugePage);
    // A hint (without it the pages are smaller), for files of a size where it pays.
    if (capacity >= kHugePage / 4) AdviseLargeBlock(FData, FCapacity);
    PrepareForWriting(FData, capacity);
  }
  ~TFileBuffer() { ::munmap(FMapping, FLength); }
  TFileBuffer(const TFileBuffer&) = delete;
  TFileBuffer& operator=(const TFileBuffer&) = delete;

  char* Data() const { return FData; }
  size_t Capacity() const { return FCapacity; }

 private:
  char* FMapping = nullptr;
  char* FData = nullptr;
  size_t FLength = 0, FCapacity = 0;
};

// Room for size bytes in text, the part of it that huge pages can hold advised for them (as for
// TFileBuffer, though the block's start is malloc's).
void ReserveOnHugePages(std::string& text, size_t size) {
  constexpr size_t kHugePage = TFileBuffer::kHugePage;
  if (size < kHugePage / 4) return text.reserve(size);
  text.reserve(size + kHugePage);  // room for a whole huge page inside, wherever malloc puts it
  AdviseLargeBlock(text.data(), text.capacity());
  PrepareForWriting(text.data(), size);
}

template <class Stamp>
Stamp StampOf(const struct stat& st) {
  Stamp stamp;
  stamp.Device = static_cast<uint64_t>(st.st_dev);
  stamp.Inode = static_cast<uint64_t>(st.st_ino);
  stamp.Size = static_cast<uint64_t>(st.st_size);
  stamp.ModifiedSec = st.st_mtim.tv_sec;
  stamp.ModifiedNsec = st.st_mtim.tv_nsec;
  stamp.ChangedSec = st.st_ctim.tv_sec;
  stamp.ChangedNsec = st.st_ctim.tv_nsec;
  stamp.Valid = true;
  return stamp;
}

// The identity of the file now; not Valid when it can't be seen. The native name needs no memory.
template <class Stamp>
Stamp CurrentStamp(const char* nativePath) {
  struct stat st {};
  if (::stat(nativePath, &st) != 0 || !S_ISREG(st.st_mode)) return Stamp{};
  return StampOf<Stamp>(st);
}

template <class Stamp>
Stamp CurrentStamp(const WideString& path) {
  return CurrentStamp<Stamp>(WideToNative(path).c_str());
}

// The whole file, held by owner, and its identity when it was opened (a write while it is read
// changes the file's times after that); false when it does not exist.
template <class Stamp>
bool ReadWholeFile(const WideString& path, std::shared_ptr<const void>& owner, std::string_view& text,
                   Stamp& stamp) {
  const std::string native = WideToNative(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseOpen(path, errno);
  }
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closing{fd};  // on every way out, also when there is no memory for the buffer
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) RaiseOpen(path, S_ISDIR(st.st_mode) ? EISDIR : errno);
  stamp = StampOf<Stamp>(st);
  // One byte more than the size, so the read that finds the end needs no growth.
  auto buffer = std::make_shared<TFileBuffer>(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    if (done == buffer->Capacity()) {  // grew while being read
      auto bigger = std::make_shared<TFileBuffer>(done + 65536);
      std::memcpy(bigger->Data(), buffer->Data(), done);
      buffer = std::move(bigger);
    }
    const ssize_t n = ::read(fd, buffer->Data() + done, buffer->Capacity() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOpen(path, errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text = std::string_view(buffer->Data(), done);
  owner = std::move(buffer);
  return true;
}

// Makes the directory and its missing parents.
void MakeDirectories(const std::string& dir, const WideString& forMessage) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) == 0) return;
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(dir.substr(0, slash), forMessage);
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) RaiseCreate(forMessage, errno);
}

// The exclusive lock on "<hive>.lock" for the length of a write (HiveFileRegistry.h).
class THiveLock {
 public:
  explicit THiveLock(const WideString& hivePath) : FName(hivePath + u".lock") {
    const std::string native = WideToNative(FName);
    const std::string id = std::to_string(::getpid()) + "\n";
    // Non-blocking: opening something other than a file must not wait (it is refused below).
    FFd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (FFd < 0) RaiseCreate(FName, errno);
    try {  // a failure (no memory for the notice too) closes the file: no lock stays held
      struct stat st {};
      if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))
        RaiseCreate(FName, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      const auto start = std::chrono::steady_clock::now();
      bool told = false;
      for (int tries = 0; ::flock(FFd, LOCK_EX | LOCK_NB) != 0; ++tries) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) RaiseCreate(FName, errno);
        if (!told && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
          told = true;
          ShowNotice(u"waiting for the lock \"" + FName + u"\" held by " + Holder());
        }
        ::usleep(static_cast<useconds_t>(1000 * std::min(1 + tries / 4, 20)));
      }
    } catch (...) {
      ::close(FFd);
      throw;
    }
    if (::ftruncate(FFd, 0) == 0 && ::pwrite(FFd, id.data(), id.size(), 0) < 0) {
      // The id only tells waiters who holds the lock; the lock itself is held.
    }
  }
  ~THiveLock() { ::close(FFd); }  // closing releases the lock
  THiveLock(const THiveLock&) = delete;
  THiveLock& operator=(const THiveLock&) = delete;

 private:
  // "process <id>" as the lock file names its holder.
  WideString Holder() const {
    char text[24] = {};
    const ssize_t n = ::pread(FFd, text, sizeof text - 1, 0);
    long id = 0;
    ssize_t i = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9' && id < 100000000; ++i) id = id * 10 + (text[i] - '0');
    if (i == 0 || id <= 0 || (i < n && text[i] != '\n')) return u"another process";
    return u"process " + AsciiToWide(std::to_string(id));
  }

  WideString FName;
  int FFd = -1;
};

// Nothing to write: the text is the file's but for times, or there is no file and nothing in the
// hive.
bool NothingToWrite(const THive& hive, std::string_view text) {
  if (hive.FromFile) return SameHiveTextApartFromTimes(text, hive.Text());
  const THiveKey& root = *hive.Root();
  return root.Children().empty() && root.Values().empty() && root.Class.empty();
}

void MarkWritten(THive& hive) {
  hive.Dirty = false;
  hive.Journal.Clear();
}

}  // namespace

THiveFileRegistry::THiveFileRegistry(WideString directory) : FDirectory(std::move(directory)) {}

THiveFileRegistry::~THiveFileRegistry() = default;

TRegistryDirectoryChoice THiveFileRegistry::Folder() const {
  TRegistryDirectoryChoice folder =
      FDirectory.empty() ? ChooseRegistryDirectory() : TRegistryDirectoryChoice{FDirectory, {}};
  while (folder.Directory.size() > 1 && folder.Directory.back() == u'/') folder.Directory.pop_back();
  return folder;
}

WideString THiveFileRegistry::HiveFileName(THiveKind kind) const {
  return Folder().Directory + (kind == THiveKind::User ? u"/user.reg" : u"/system.reg");
}

THiveFileRegistry::TEntry* THiveFileRegistry::EntryOf(const THive& hive) {
  const auto it = FHives.find(hive.FileName);
  return it != FHives.end() && it->second.Hive.get() == &hive ? &it->second : nullptr;
}

void THiveFileRegistry::Reload(THive& hive, TFileStamp& stamp) {
  THive fresh;
  std::shared_ptr<const void> owner;
  std::string_view text;
  TFileStamp read;
  if (ReadWholeFile(hive.FileName, owner, text, read)) {
    ReadHiveText(fresh, std::move(owner), text, hive.FileName);
  } else {
    fresh.FileName = hive.FileName;
    fresh.Preamble = hive.Preamble;
  }
  hive.Journal.ApplyTo(fresh);
  ReplaceHiveContent(hive, std::move(fresh));
  stamp = read;
}

std::shared_ptr<THive> THiveFileRegistry::AcquireHive(THiveKind kind) {
  TRegistryDirectoryChoice folder = Folder();
  const WideString path = folder.Directory + (kind == THiveKind::User ? u"/user.reg" : u"/system.reg");
  if (const auto it = FHives.find(path); it != FHives.end()) {
    TEntry& entry = it->second;
    if (entry.Hive->OpenHandles > 0 || CurrentStamp<TFileStamp>(path) == entry.Stamp) return entry.Hive;
    if (entry.Hive->Dirty) {  // changes not written yet: kept, on the file as it is now
      Reload(*entry.Hive, entry.Stamp);
      return entry.Hive;
    }
    FChangeable = nullptr;
    FHives.erase(it);
  }
  TEntry entry;
  entry.Hive = std::make_shared<THive>();
  entry.Folder = std::move(folder);
  std::shared_ptr<const void> owner;
  std::string_view text;
  if (RelativeWinePrefix(entry.Folder) || !ReadWholeFile(path, owner, text, entry.Stamp)) {
    if (const char16_t* fault = FolderFault(entry.Folder))
      throw EFOpenError(u"Cannot open file \"" + path + u"\". " + FolderProblem(entry.Folder, fault));
  }
  if (entry.Stamp.Valid) {
    AskServer(entry, true);
    ReadHiveText(*entry.Hive, std::move(owner), text, path);
  } else {
    entry.Hive->FileName = path;
    entry.Hive->Preamble = DefaultHivePreamble(kind);
  }
  FChangeable = nullptr;
  return FHives.insert_or_assign(path, std::move(entry)).first->second.Hive;
}

LSTATUS THiveFileRegistry::ReleaseHive(const std::shared_ptr<THive>& hive) {
  if (hive->Dirty && !InTransaction()) {
    try {
      WriteHives({hive.get()});
    } catch (const std::exception&) {
      return ERROR_REGISTRY_IO_FAILED;  // held, changed, for a later flush or close
    }
  }
  // No file behind a hive without changes: a later opening starts from the directory again.
  if (const TEntry* entry = EntryOf(*hive); entry != nullptr && !entry->Stamp.Valid && !hive->Dirty) {
    FChangeable = nullptr;
    FHives.erase(hive->FileName);
  }
  return ERROR_SUCCESS;
}

void THiveFileRegistry::FlushHive(THive& hive) {
  if (hive.Dirty && !InTransaction()) WriteHives({&hive});
}

bool THiveFileRegistry::AskServer(TEntry& entry, bool notice) {
  const bool running = WineServerServes(entry.Folder.Directory);
  entry.Server = running ? TServer::Running : TServer::Absent;
  if (running && notice && FNoticed.insert(entry.Folder.Directory).second)
    ShowNotice(u"a wineserver is running for the Wine prefix \"" + entry.Folder.Directory +
               u"\" and may hold newer values than its hive files; stop it first to read them: " +
               WineServerStopCommand(entry.Folder.Directory));
  return running;
}

void THiveFileRegistry::BeforeChange(THive& hive) {
  if (&hive == FChangeable) return;  // a save changes one hive thousands of times
  const auto it = FHives.find(hive.FileName);
  if (it == FHives.end() || it->second.Hive.get() != &hive) return;  // asked again before writing
  TEntry& entry = it->second;
  if (entry.Server == TServer::Running || (entry.Server == TServer::Unasked && AskServer(entry, false)))
    throw EFCreateError(u"Cannot create file \"" + hive.FileName + u"\". " +
                        ServedProblem(entry.Folder.Directory));
  FChangeable = &hive;
}

void THiveFileRegistry::PrepareWrite(const THive& hive) {
  TRegistryDirectoryChoice folder;
  if (const auto it = FHives.find(hive.FileName); it != FHives.end() && it->second.Hive.get() == &hive)
    folder = it->second.Folder;
  else
    folder.Directory = hive.FileName.substr(0, hive.FileName.find_last_of(u'/'));
  const WideString cannot = u"Cannot create file \"" + hive.FileName + u"\". ";
  if (const char16_t* fault = FolderFault(folder)) throw EFCreateError(cannot + FolderProblem(folder, fault));
  if (folder.NamedBy.empty()) {
    const std::string native = WideToNative(folder.Directory);
    if (!native.empty()) MakeDirectories(native, hive.FileName);
  }
  if (WineServerServes(folder.Directory)) throw EFCreateError(cannot + ServedProblem(folder.Directory));
}

void THiveFileRegistry::CommitHeldChanges() {
  std::vector<THive*> changed;
  for (auto& [name, entry] : FHives)
    if (entry.Hive->Dirty) changed.push_back(entry.Hive.get());
  WriteHives(changed);
}

void THiveFileRegistry::TransactionBegun() {
  for (auto& [name, entry] : FHives) entry.Pending = entry.Hive->Journal.Size();
}

void THiveFileRegistry::DropHeldChanges() {
  for (auto it = FHives.begin(); it != FHives.end();) {
    TEntry& entry = it->second;
    THive& hive = *entry.Hive;
    if (!hive.Dirty) {
      ++it;
      continue;
    }
    // What was changed before the transaction stays, to be written as it would have been.
    hive.Journal.Truncate(entry.Pending);
    if (entry.Pending == 0) hive.Dirty = false;
    if (hive.Dirty || hive.OpenHandles > 0) {
      try {
        Reload(hive, entry.Stamp);  // open handles move to the keys of the hive read again
        ++it;
        continue;
      } catch (const std::exception&) {
        // The file can't be read now: its next opening tries again.
        MarkWritten(hive);
      }
    }
    FChangeable = nullptr;
    it = FHives.erase(it);
  }
}

void THiveFileRegistry::WriteHives(const std::vector<THive*>& hives) {
  struct TPlan {
    THive* Hive;
    std::string Text;
    std::vector<THive::TKeySpan> Spans;
    bool Write = true;
    TFileStamp Stamp;  // of the file written
    // Made before the first rename, so that the renames and what follows need no memory.
    std::string NativeName;
    std::shared_ptr<const std::string> Written;
  };
  const auto makeText = [](TPlan& plan) {
    plan.Text.clear();
    plan.Spans.clear();
    ReserveOnHugePages(plan.Text, plan.Hive->Text().size() + 4096);
    AppendHiveText(plan.Text, *plan.Hive, &plan.Spans);
  };
  // A stamp no file has: the hive's entry was replaced, so its file is taken as changed.
  const auto knownStamp = [this](const THive& hive) {
    const TEntry* entry = EntryOf(hive);
    TFileStamp stamp;
    if (entry != nullptr) return entry->Stamp;
    stamp.Valid = true;
    stamp.Inode = ~uint64_t(0);
    return stamp;
  };

  std::vector<TPlan> plans;
  for (THive* hive : hives) {
    hive->ValidateAll();
    TPlan plan{hive, {}, {}, true, {}, {}, {}};
    makeText(plan);
    // Nothing to write while nobody else wrote either (no lock taken, nothing created).
    if (NothingToWrite(*hive, plan.Text) && CurrentStamp<TFileStamp>(hive->FileName) == knownStamp(*hive)) {
      MarkWritten(*hive);
      continue;
    }
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) return;
  std::sort(plans.begin(), plans.end(),
            [](const TPlan& a, const TPlan& b) { return a.Hive->FileName < b.Hive->FileName; });

  std::vector<std::unique_ptr<THiveLock>> locks;
  for (TPlan& plan : plans) PrepareWrite(*plan.Hive);
  for (TPlan& plan : plans) locks.push_back(std::make_unique<THiveLock>(plan.Hive->FileName));
  for (TPlan& plan : plans) {
    THive& hive = *plan.Hive;
    if (CurrentStamp<TFileStamp>(hive.FileName) == knownStamp(hive)) continue;
    // Another process wrote the file: this process's changes go on top of what it holds now.
    TFileStamp read;
    Reload(hive, read);
    if (TEntry* entry = EntryOf(hive)) entry->Stamp = read;
    makeText(plan);
    plan.Write = !NothingToWrite(hive, plan.Text);
  }
  // Every file staged, durable and closed before any is renamed over its hive; from the first
  // rename on nothing needs memory, so running out of it never leaves some hives written.
  std::vector<std::unique_ptr<TAtomicFileWriter>> writers;
  for (TPlan& plan : plans) {
    if (!plan.Write) continue;
    writers.push_back(std::make_unique<TAtomicFileWriter>(DefaultFileSystem(), plan.Hive->FileName));
    writers.back()->Append(plan.Text.data(), plan.Text.size());
    writers.back()->Prepare();
    plan.NativeName = WideToNative(plan.Hive->FileName);
    plan.Written = std::make_shared<const std::string>(std::move(plan.Text));
  }
  size_t next = 0;
  for (TPlan& plan : plans) {
    if (!plan.Write) continue;
    writers[next++]->Commit();
    plan.Stamp = CurrentStamp<TFileStamp>(plan.NativeName.c_str());  // under the lock our writers share
  }
  locks.clear();
  for (TPlan& plan : plans) {
    THive& hive = *plan.Hive;
    if (plan.Write) {
      if (TEntry* entry = EntryOf(hive)) entry->Stamp = plan.Stamp;
      hive.AdoptText(std::move(plan.Written), plan.Spans);
    }
    MarkWritten(hive);
  }
}

}  // namespace Registry

}  // namespace vlmx
