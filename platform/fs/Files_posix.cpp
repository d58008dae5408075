#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"

namespace {

std::string Native(const WideString& path) { return WideToUtf8(path); }

[[noreturn]] void RaiseCreate(const WideString& path, int error) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " +
                      SysErrorMessage(static_cast<uint32_t>(error)));
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A name no other writer (thread or process) picks: the process id, a counter and a random part.
std::string TempNameFor(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 64) {  // keep the temporary name within NAME_MAX, cut at a character boundary
    size_t cut = 64;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return dir + "." + name + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
         std::to_string((seed + attempt * 2654435761u) % 1000000u);
}

}  // namespace

WideString ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return WideString();
    if (static_cast<size_t>(n) < buf.size())
      return Utf8ToWide(std::string_view(buf.data(), static_cast<size_t>(n)));
    buf.resize(buf.size() * 2);
  }
}

WideString WindowsDir() { return u"/etc"; }

WideString UserAppDataDir() {
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return Utf8ToWide(xdg);
  const char* home = ::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return WideString();
  std::string dir = home;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return Utf8ToWide(dir + "/.config");
}

WideChar PathDelimiter() { return u'/'; }

bool FileExists(const WideString& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const WideString& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const WideString& path) { return ::mkdir(Native(path).c_str(), 0777) == 0; }

bool DeleteFileAt(const WideString& path) { return ::unlink(Native(path).c_str()) == 0; }

void WriteFileAtomic(const WideString& path, const void* data, size_t size) {
  const std::string target = Native(path);
  if (target.empty()) RaiseCreate(path, ENOENT);
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) RaiseCreate(path, EISDIR);

  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = TempNameFor(target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) RaiseCreate(path, errno);
  }
  int error = 0;
  if (!WriteAll(fd, static_cast<const char*>(data), size)) error = errno;
  if (error == 0 && hadOld && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    RaiseCreate(path, error);
  }
  // Make the rename itself durable; a failure here leaves the new file in place, so ignore it.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}
