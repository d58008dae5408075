// Helpers for tests of permission bits on Linux: a umask for one test, and a file's bits.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

// The umask for one test, restored afterwards.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : FOld(::umask(mask)) {}
  ~ScopedUmask() { ::umask(FOld); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t FOld;
};

// The permission bits of a file (links followed); 0xFFFF when there is none.
inline unsigned ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

inline void SetMode(const std::filesystem::path& p, mode_t mode) {
  ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}
