#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "platform/fs/Files.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/WineServer.h"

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

// The identity of the file now; not Valid when it can't be seen.
template <class Stamp>
Stamp CurrentStamp(const WideString& path) {
  struct stat st {};
  if (::stat(WideToNative(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Stamp{};
  return StampOf<Stamp>(st);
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
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    RaiseOpen(path, error);
  }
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
      const int error = errno;
      ::close(fd);
      RaiseOpen(path, error);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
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

// The exclusive lock on "<hive>.lock" for the length of a write.
class THiveLock {
 public:
  explicit THiveLock(const WideString& hivePath) {
    const std::string name = WideToNative(hivePath) + ".lock";
    FFd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (FFd < 0) RaiseCreate(hivePath, errno);
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(FFd);
      RaiseCreate(hivePath, error);
    }
  }
  ~THiveLock() { ::close(FFd); }  // closing releases the lock
  THiveLock(const THiveLock&) = delete;
  THiveLock& operator=(const THiveLock&) = delete;

 private:
  int FFd = -1;
};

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

std::shared_ptr<THive> THiveFileRegistry::AcquireHive(THiveKind kind) {
  TRegistryDirectoryChoice folder = Folder();
  const WideString path = folder.Directory + (kind == THiveKind::User ? u"/user.reg" : u"/system.reg");
  if (const auto it = FHives.find(path); it != FHives.end()) {
    TEntry& entry = it->second;
    if (entry.Open) return entry.Hive;
    if (entry.Stamp.Valid && CurrentStamp<TFileStamp>(path) == entry.Stamp) {
      entry.Open = true;  // the file is as this hive last saw it
      return entry.Hive;
    }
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
  return FHives.insert_or_assign(path, std::move(entry)).first->second.Hive;
}

LSTATUS THiveFileRegistry::ReleaseHive(const std::shared_ptr<THive>& hive) {
  if (hive->Dirty) {
    try {
      WriteHive(*hive);
    } catch (const std::exception&) {
      return ERROR_REGISTRY_IO_FAILED;  // held, changed, for a later flush or close
    }
  }
  const auto it = FHives.find(hive->FileName);
  if (it != FHives.end() && it->second.Hive == hive) {
    if (it->second.Stamp.Valid)
      it->second.Open = false;
    else
      FHives.erase(it);  // no file behind it: a later opening starts from the directory again
  }
  return ERROR_SUCCESS;
}

void THiveFileRegistry::FlushHive(THive& hive) {
  if (hive.Dirty) WriteHive(hive);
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
  const auto it = FHives.find(hive.FileName);
  if (it == FHives.end() || it->second.Hive.get() != &hive) return;  // asked again before writing
  TEntry& entry = it->second;
  if (entry.Server == TServer::Running || (entry.Server == TServer::Unasked && AskServer(entry, false)))
    throw EFCreateError(u"Cannot create file \"" + hive.FileName + u"\". " +
                        ServedProblem(entry.Folder.Directory));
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

void THiveFileRegistry::WriteHive(THive& hive) {
  hive.ValidateAll();
  std::vector<THive::TKeySpan> spans;
  std::string text;
  ReserveOnHugePages(text, hive.Text().size() + 4096);
  AppendHiveText(text, hive, &spans);
  if (hive.FromFile) {
    // Nothing to write when the text is the file's but for times (a failed save put back, say).
    if (SameHiveTextApartFromTimes(text, hive.Text())) {
      hive.Dirty = false;
      return;
    }
  } else {
    const THiveKey& root = *hive.Root();
    if (root.Children().empty() && root.Values().empty() && root.Class.empty()) {
      hive.Dirty = false;  // never create an empty hive
      return;
    }
  }
  PrepareWrite(hive);
  TFileStamp stamp;
  {
    THiveLock lock(hive.FileName);
    WriteFileAtomic(hive.FileName, text.data(), text.size(), TNewFileAccess::Private());
    stamp = CurrentStamp<TFileStamp>(hive.FileName);  // taken under the lock our writers share
  }
  if (const auto it = FHives.find(hive.FileName); it != FHives.end() && it->second.Hive.get() == &hive)
    it->second.Stamp = stamp;
  hive.AdoptText(std::move(text), spans);
  hive.Dirty = false;
}

}  // namespace Registry
