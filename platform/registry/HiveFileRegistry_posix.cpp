#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"
#include "platform/registry/HiveFileRegistry.h"

namespace Registry {

namespace {

[[noreturn]] void RaiseOpen(const WideString& path, int error) {
  throw EFOpenError(u"Cannot open file \"" + path + u"\". " + SysErrorMessage(static_cast<uint32_t>(error)));
}

[[noreturn]] void RaiseCreate(const WideString& path, int error) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " +
                      SysErrorMessage(static_cast<uint32_t>(error)));
}

// The whole file; false when it does not exist.
bool ReadWholeFile(const WideString& path, std::string& text) {
  const std::string native = WideToNative(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseOpen(path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    RaiseOpen(path, error);
  }
  // One byte more than the size, so the read that finds the end needs no growth.
  text.resize(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    if (done == text.size()) text.resize(text.size() + 65536);  // grew while being read
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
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
  text.resize(done);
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

WideString THiveFileRegistry::HiveFileName(THiveKind kind) const {
  WideString dir = FDirectory.empty() ? RegistryDirectory() : FDirectory;
  while (dir.size() > 1 && dir.back() == u'/') dir.pop_back();
  return dir + (kind == THiveKind::User ? u"/user.reg" : u"/system.reg");
}

std::shared_ptr<THive> THiveFileRegistry::AcquireHive(THiveKind kind) {
  const WideString path = HiveFileName(kind);
  const auto it = FHives.find(path);
  if (it != FHives.end()) return it->second;
  auto hive = std::make_shared<THive>();
  std::string text;
  if (ReadWholeFile(path, text)) {
    ReadHiveText(*hive, std::move(text), path);
  } else {
    hive->FileName = path;
    hive->Preamble = DefaultHivePreamble(kind);
  }
  FHives.emplace(path, hive);
  return hive;
}

LSTATUS THiveFileRegistry::ReleaseHive(const std::shared_ptr<THive>& hive) {
  if (hive->Dirty) {
    try {
      WriteHive(*hive);
    } catch (const std::exception&) {
      return ERROR_REGISTRY_IO_FAILED;  // held, changed, for a later flush or close
    }
  }
  FHives.erase(hive->FileName);
  return ERROR_SUCCESS;
}

void THiveFileRegistry::FlushHive(THive& hive) {
  if (hive.Dirty) WriteHive(hive);
}

void THiveFileRegistry::WriteHive(THive& hive) {
  hive.ValidateAll();
  std::vector<THive::TKeySpan> spans;
  std::string text = WriteHiveText(hive, &spans);
  if (hive.FromFile) {
    // Nothing to write when the text is the file's but for times (a failed save put back, say).
    if (SameHiveTextApartFromTimes(text, hive.Text)) {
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
  const std::string native = WideToNative(hive.FileName);
  const size_t slash = native.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(native.substr(0, slash), hive.FileName);
  {
    THiveLock lock(hive.FileName);
    WriteFileAtomic(hive.FileName, text.data(), text.size());
  }
  hive.AdoptText(std::move(text), spans);
  hive.Dirty = false;
}

}  // namespace Registry
