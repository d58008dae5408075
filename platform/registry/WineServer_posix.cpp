/*
 * Finds the folders a wineserver of a given prefix could use and probes them for a running one.
 * Listing and probing share one helper, so both see the same folders in the same order, and the
 * probe ends at the first folder whose lock is held or whose socket answers. A system call that
 * fails there counts as "not served" and raises nothing. The stop command is separate: it is built
 * from the path text and the current directory, without looking for a server. No state is kept
 * between calls.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/Unicode.h"
#include "platform/core/Environment.h"
#include "platform/registry/WineServer.h"

namespace vlmx {

namespace Registry {

namespace {

// Closes its descriptor when the scope ends, so the early returns below leak nothing. A negative
// value, from a failed open, is held but not closed. Copying is off because two owners would close
// the same number twice.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

// The name Debian's Wine keeps in "<prefix>/wineserver": one line, one path component.
std::string ServerName(const std::string& prefix) {
  const TFd fd(::open((prefix + "/wineserver").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) return std::string();
  char buffer[256];
  ssize_t n;
  do n = ::read(fd.Get(), buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return std::string();
  std::string name(buffer, static_cast<size_t>(n));
  name = name.substr(0, name.find('\n'));
  // The name becomes part of a path, so anything that could lead to another folder is refused. The
  // length 3 keeps the NUL in the searched set; without it the literal would end after the slash.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\0\r", 3)) != std::string::npos)
    return std::string();
  return name;
}

std::vector<std::string> NativeServerFolders(const std::string& prefix) {
  struct stat st {};
  // stat follows symbolic links, so a linked prefix yields the device and inode of its target.
  if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  char leaf[64];
  // Device 0x801 and inode 0x1a2b give "/server-801-1a2b". The longest result is 41 characters,
  // which fits the buffer.
  std::snprintf(leaf, sizeof leaf, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::vector<std::string> folders;
  // Keeps the list free of duplicates: with TMPDIR set to "/tmp/" the first two candidates are the
  // same folder.
  auto add = [&](std::string folder) {
    for (const std::string& f : folders)
      if (f == folder) return;
    folders.push_back(std::move(folder));
  };
  if (const std::string name = ServerName(prefix); !name.empty()) {
    std::string tmp = WideToNative(GetEnvironmentVariable(u"TMPDIR"));
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    if (!tmp.empty()) add(tmp + "/" + name + leaf);
    add("/tmp/" + name + leaf);
  }
  add("/tmp/.wine-" + std::to_string(::getuid()) + leaf);
  return folders;
}

// Whether another process holds a lock on the file: asked, never taken.
bool LockHeld(const std::string& file) {
  // O_NONBLOCK keeps the open from waiting for a writer should the name be a FIFO.
  const TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.Get() < 0) return false;
  struct flock query {};
  // A write lock conflicts with read and write locks alike, so either kind is reported. Start 0
  // with length 0 covers the whole file.
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;
  return ::fcntl(fd.Get(), F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

// Whether something listens on the socket file (a full backlog is a listener too).
bool Listening(const std::string& file) {
  sockaddr_un address{};
  // The path must fit with its terminating NUL; a longer one can't be an address here.
  if (file.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
  const TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Get() < 0) return false;
  int rc;
  do rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  return rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
}

bool NeedsQuotes(const std::string& text) {
  if (text.empty()) return true;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          std::strchr("/._-+,:@%", c) != nullptr))
      return true;
  return false;
}

}  // namespace

std::vector<WideString> WineServerFolders(const WideString& prefix) {
  std::vector<WideString> folders;
  for (const std::string& f : NativeServerFolders(WideToNative(prefix))) folders.push_back(NativeToWide(f));
  return folders;
}

bool WineServerServes(const WideString& prefix) {
  for (const std::string& folder : NativeServerFolders(WideToNative(prefix)))
    if (LockHeld(folder + "/lock") || Listening(folder + "/socket")) return true;
  return false;
}

WideString WineServerStopCommand(const WideString& prefix) {
  std::string path = WideToNative(prefix);
  if (path.empty() || path[0] != '/') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
      cwd.resize(std::strlen(cwd.c_str()));
      // In "/home/u", both ".wine" and "./.wine" become "/home/u/.wine", and "." becomes the
      // directory itself.
      if (path.rfind("./", 0) == 0) path.erase(0, 2);
      if (path.empty() || path == ".")
        path = cwd;
      else
        path = cwd.append(cwd == "/" ? "" : "/").append(path);
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for "text" + string.
  std::string command("WINEPREFIX=");
  if (NeedsQuotes(path)) {
    command.push_back('\'');
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    for (const char c : path) c == '\'' ? command.append("'\\''") : command.append(1, c);
    command.push_back('\'');
  } else {
    command.append(path);
  }
  return NativeToWide(command.append(" wineserver -k"));
}

}  // namespace Registry

}  // namespace vlmx
