/*
 * Answers path and existence queries through POSIX calls, converting names to bytes on the way in
 * and back on the way out. Failures show as false, an empty string or the unchanged path. The
 * checks use stat, so a symbolic link counts as what it leads to.
 */
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/base/Unicode.h"
#include "platform/fs/Files.h"

namespace vlmx {

namespace {

std::string Native(const WideString& path) { return WideToNative(path); }

}  // namespace

WideString ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return WideString();
    // readlink cuts a long target silently and adds no terminator, so only n below the buffer size
    // proves that the whole path arrived; a full 256 bytes means another try with 512.
    if (static_cast<size_t>(n) < buf.size())
      return NativeToWide(std::string_view(buf.data(), static_cast<size_t>(n)));
    buf.resize(buf.size() * 2);
  }
}

WideString WindowsDir() { return u"/etc"; }

WideString UserAppDataDir() {
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored and the home folder decides.
  if (xdg != nullptr && xdg[0] == '/') return NativeToWide(xdg);
  const char* home = ::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return WideString();
  std::string dir = home;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return NativeToWide(dir + "/.config");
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

bool ReadableByOthers(const WideString& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool CreateDir(const WideString& path) { return ::mkdir(Native(path).c_str(), 0777) == 0; }

bool DeleteFileAt(const WideString& path) { return ::unlink(Native(path).c_str()) == 0; }

WideString ExpandFileName(const WideString& path) {
  if (path.empty() || path[0] == u'/') return path;
  std::string dir(256, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    // Only ERANGE, a buffer too small, is worth another try.
    if (errno != ERANGE) return path;
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  // At the root getcwd gives "/", where another slash would make "//x".
  if (dir.back() != '/') dir += '/';
  return NativeToWide(dir) + path;
}

}  // namespace vlmx
