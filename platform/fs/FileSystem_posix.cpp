// TFileSystem on Linux: names are bytes (NativeToWide / WideToNative), errors are errno values.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "platform/base/Unicode.h"
#include "platform/fs/FileSystem.h"

namespace vlmx {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links followed in one lookup

uint32_t Errno() { return static_cast<uint32_t>(errno); }

// Everything up to and including the last '/', empty when there is none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class TPosixFile : public TWritableFile {
 public:
  explicit TPosixFile(int fd) : FFd(fd) {}
  ~TPosixFile() override {
    if (FFd >= 0) ::close(FFd);
  }
  uint32_t Append(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(FFd, p, size < (size_t{1} << 30) ? size : (size_t{1} << 30));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno();
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }
  uint32_t Sync() override { return ::fsync(FFd) == 0 ? 0 : Errno(); }
  uint32_t SetMode(uint32_t mode) override {
    return ::fchmod(FFd, static_cast<mode_t>(mode)) == 0 ? 0 : Errno();
  }
  uint32_t Close() override {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0 ? 0 : Errno();
  }

 private:
  int FFd;
};

// The start of the temporary names of target within its folder: "." NAME ".~".
std::string TempPrefixFor(const std::string& target) {
  std::string name = target.substr(FolderOf(target).size());
  if (name.size() > 64) {  // keep the temporary name within NAME_MAX, cut at a character boundary
    size_t cut = 64;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + ".~";
}

// A name no other writer (thread or process) picks: the process id, a counter and a random part.
std::string TempNameFor(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return FolderOf(target) + TempPrefixFor(target) + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + "." + std::to_string((seed + attempt * 2654435761u) % 1000000u);
}

// The process id of a temporary name's rest after its prefix ("PID.N.R", all decimal); 0 when
// rest is not of that form.
pid_t TempOwner(std::string_view rest) {
  long long pid = 0;
  int fields = 0;
  bool digit = false;
  for (const char c : rest) {
    if (c >= '0' && c <= '9') {
      if (fields == 0 && (pid = pid * 10 + (c - '0')) > 0x7FFFFFFF) return 0;
      digit = true;
    } else if (c == '.' && digit && fields < 2) {
      ++fields;
      digit = false;
    } else {
      return 0;
    }
  }
  return fields == 2 && digit ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files of target that a writer now gone left behind (killed, or lost its
// power): those whose process no longer exists, that belong to the user and that no one holds
// locked (a writer keeps its own file locked, so a live one elsewhere, in another process
// namespace or on another computer sharing the folder, keeps its file). Quietly does nothing it
// can't do.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target), prefix = TempPrefixFor(target);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const pid_t owner = TempOwner(name.substr(prefix.size()));
    if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const int fd =
        ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// The process's umask, read without changing it (which would race with other threads).
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// As the kernel's protected-symlinks rule: a link in a sticky folder that everybody may write is
// followed only when it belongs to the caller or to the folder's owner.
uint32_t CheckLinkMayBeFollowed(const std::string& link, const struct stat& st) {
  const std::string folder = FolderOf(link);
  struct stat dir {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return Errno();
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (shared && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid) return EACCES;
  return 0;
}

class TPosixFileSystem : public TFileSystem {
 public:
  uint32_t Resolve(const WideString& path, TFileTarget& target) override {
    std::string p = WideToNative(path);
    if (p.empty()) return ENOENT;
    for (int links = 0;; ++links) {
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0) {
        if (errno != ENOENT) return Errno();
        target = {TFileKind::fkMissing, NativeToWide(p)};
        return 0;
      }
      if (S_ISLNK(st.st_mode)) {
        if (links >= kMaxLinks) return ELOOP;
        if (const uint32_t error = CheckLinkMayBeFollowed(p, st)) return error;
        std::string link(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
        ssize_t n;
        while ((n = ::readlink(p.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size()))
          link.resize(link.size() * 2);
        if (n < 0) return Errno();
        link.resize(static_cast<size_t>(n));
        p = !link.empty() && link[0] == '/' ? link : FolderOf(p) + link;
        continue;
      }
      if (S_ISDIR(st.st_mode)) return EISDIR;
      target = {S_ISREG(st.st_mode) ? TFileKind::fkRegular : TFileKind::fkDevice, NativeToWide(p)};
      return 0;
    }
  }

  uint32_t ModeFor(const WideString& path, const TNewFileAccess& access, uint32_t& mode) override {
    const std::string target = WideToNative(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if ((st.st_mode & S_IWUSR) == 0) return EACCES;
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
      mode = st.st_mode & 07777;
      return 0;
    }
    mode_t bits = 0666;
    if (access.Kind() == TNewFileAccess::naPrivate) {
      bits = 0600;
    } else if (access.Kind() == TNewFileAccess::naLike) {
      struct stat input {};
      bits = ::stat(WideToNative(access.Input()).c_str(), &input) == 0 ? 0600 | (input.st_mode & 0066) : 0600;
    }
    mode = bits & ~CurrentUmask();
    return 0;
  }

  uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                      std::unique_ptr<TWritableFile>& file) override {
    const std::string target = WideToNative(path);
    RemoveStaleTemporaries(target);
    for (unsigned attempt = 0;; ++attempt) {
      const std::string temp = TempNameFor(target, attempt);
      WideString wide = NativeToWide(temp);  // before the file exists: no memory leaves nothing behind
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST && attempt < 100) continue;
        return Errno();
      }
      ::flock(fd, LOCK_EX | LOCK_NB);  // marks the file as in use (RemoveStaleTemporaries)
      try {
        file = std::make_unique<TPosixFile>(fd);
      } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
      }
      tempPath.swap(wide);
      return 0;
    }
  }

  uint32_t OpenExisting(const WideString& path, std::unique_ptr<TWritableFile>& file) override {
    // There is no O_CREAT, so a device that has gone gives an error instead of a new regular file.
    // O_NOCTTY keeps a terminal opened here from becoming the controlling one.
    const int fd = ::open(WideToNative(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Errno();
    file = std::make_unique<TPosixFile>(fd);
    return 0;
  }

  // Needs no memory: the renames of a change to several files must not fail half-way for lack of
  // it (the paths fit in buffers of PATH_MAX, as any path the system takes does).
  uint32_t Rename(const WideString& from, const WideString& to) override {
    char source[PATH_MAX], target[PATH_MAX];
    if (!WideToNative(from, source, sizeof source) || !WideToNative(to, target, sizeof target))
      return ENAMETOOLONG;
    return ::rename(source, target) == 0 ? 0 : Errno();
  }

  uint32_t Remove(const WideString& path) override {
    return ::unlink(WideToNative(path).c_str()) == 0 ? 0 : Errno();
  }

  // Needs no memory either (it follows a rename).
  uint32_t SyncFolderOf(const WideString& path) override {
    char folder[PATH_MAX];
    if (!WideToNative(path, folder, sizeof folder)) return ENAMETOOLONG;
    char* const slash = std::strrchr(folder, '/');
    const char* dir = folder;
    if (slash == nullptr)
      dir = ".";
    else
      slash[slash == folder ? 1 : 0] = '\0';
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Errno();
    const uint32_t error = ::fsync(fd) == 0 ? 0 : Errno();
    ::close(fd);
    return error;
  }
};

}  // namespace

TFileSystem& DefaultFileSystem() {
  static TPosixFileSystem fs;
  return fs;
}

}  // namespace vlmx
