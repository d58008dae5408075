// Helpers for tests that touch files: a temporary directory, whole-file reads and writes, and
// the check of a file error's message.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/base/Unicode.h"

using namespace vlmx;

// A fresh, empty directory for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    const std::string stamp =
        std::to_string(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
    FPath = base / ("vlmx-platform-" + stamp + "-" + std::to_string(counter++));
    std::filesystem::create_directories(FPath);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // A path inside the directory as the platform layer takes it.
  WideString File(const std::string& name) const { return (FPath / name).u16string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(FPath))
      names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path FPath;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// "<what> "<path>". <the OS's reason>" with a non-empty reason.
inline ::testing::AssertionResult IsFileError(const WideString& message, const char16_t* what,
                                              const WideString& path) {
  const WideString prefix = WideString(what) + u" \"" + path + u"\". ";
  if (message.size() > prefix.size() && message.compare(0, prefix.size(), prefix) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "message \"" << WideToUtf8(message) << "\" does not start with \""
                                       << WideToUtf8(prefix) << "\" followed by a reason";
}
