// The atomic writer failing half-way, and the Linux folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/fs/Files.h"

namespace {

class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : FName(name) {
    if (const char* v = getenv(name)) FOld = v;
  }
  ~ScopedEnv() { Set(FOld ? FOld->c_str() : nullptr); }
  void Set(const char* value) { value ? setenv(FName, value, 1) : unsetenv(FName); }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace

TEST(WriteFileAtomic, WriteFailingHalfWayKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir tmp;
  const WideString file = tmp.File("hive.reg");
  WriteFileAtomic(file, "old hive", 8);
  const std::string big(4096, 'n');

  // A file size limit makes the write itself fail (EFBIG), as a full disk would, even as root.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  WideString message;
  try {
    WriteFileAtomic(file, big.data(), big.size());
  } catch (const EFCreateError& e) {
    message = e.Message();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, u"Cannot create file \"" + file + u"\". File too large");
  EXPECT_EQ(ReadBytes(tmp.Path() / "hive.reg"), "old hive");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"hive.reg"});
}

TEST(WriteFileAtomic, KeepsThePermissionsOfTheReplacedFile) {
  TempDir tmp;
  const WideString file = tmp.File("private.xml");
  WriteFileAtomic(file, "a", 1);
  std::filesystem::permissions(tmp.Path() / "private.xml",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  WriteFileAtomic(file, "b", 1);
  EXPECT_EQ(std::filesystem::status(tmp.Path() / "private.xml").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Files, LinuxFoldersFollowXdg) {
  ScopedEnv xdg("XDG_CONFIG_HOME"), home("HOME");
  xdg.Set("/srv/config");
  EXPECT_EQ(UserAppDataDir(), u"/srv/config");
  xdg.Set("relative/ignored");
  home.Set("/home/someone/");
  EXPECT_EQ(UserAppDataDir(), u"/home/someone/.config");
  xdg.Set(nullptr);
  home.Set("/home/other");
  EXPECT_EQ(UserAppDataDir(), u"/home/other/.config");
  EXPECT_EQ(WindowsDir(), u"/etc");
  EXPECT_EQ(PathDelimiter(), u'/');
}
