// One hive file written by several processes: two drivers on one directory stand in for two
// processes. The lock file is refused behind a symbolic link, a waiter says who holds it, and a
// holder that is gone never blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "FileTestSupport.h"
#include "platform/core/Notice.h"
#include "platform/registry/HiveFileRegistry.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace Registry;

namespace {

HKEY Create(HKEY parent, const WideChar* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

// What a key's value holds in the file, read by a driver of its own: the text, or "-" when the
// value or its key is missing.
std::string InFile(const std::filesystem::path& dir, const WideChar* path, const WideChar* name) {
  THiveFileRegistry reader(dir.u16string());
  TRegistryDriverOverride use(reader);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "-";
  const TTestValue value = ReadTestValue(key, name);
  RegCloseKey(key);
  if (!value.Found) return "-";
  return WideToUtf8(
      WideStringView(reinterpret_cast<const char16_t*>(value.Data.data()), value.Data.size() / 2 - 1));
}

class SharedHive : public ::testing::Test {
 protected:
  std::filesystem::path Registry() const { return Dir.Path() / "registry"; }
  std::filesystem::path Hive() const { return Registry() / "user.reg"; }
  // Runs f with the driver installed, as that process.
  static void As(THiveFileRegistry& driver, const std::function<void()>& f) {
    TRegistryDriverOverride use(driver);
    f();
  }
  // The hive as both processes start from.
  void Start(const std::function<void()>& f) {
    THiveFileRegistry first(Registry().u16string());
    As(first, f);
  }

  TempDir Dir;
  THiveFileRegistry A{Registry().u16string()}, B{Registry().u16string()};
};

// ---- The lock file ----------------------------------------------------------------------------

// A change of A's user.reg, written by RegFlushKey; its message when it raises, else "".
std::string FlushAChange(THiveFileRegistry& driver) {
  TRegistryDriverOverride use(driver);
  HKEY key = Create(HKEY_CURRENT_USER, u"k");
  EXPECT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  std::string message;
  try {
    RegFlushKey(key);
  } catch (const Exception& e) {
    message = e.what();
  }
  RegCloseKey(key);
  return message;
}

TEST_F(SharedHive, ALockFileBehindASymbolicLinkIsRefusedByName) {
  std::filesystem::create_directories(Registry());
  WriteBytes(Dir.Path() / "elsewhere", "not a lock");
  std::filesystem::create_symlink(Dir.Path() / "elsewhere", Registry() / "user.reg.lock");
  const std::string lock = (Registry() / "user.reg.lock").native();
  EXPECT_EQ(FlushAChange(A), "Cannot create file \"" + lock + "\". " + strerror(ELOOP));
  EXPECT_FALSE(std::filesystem::exists(Hive()));
  EXPECT_EQ(ReadBytes(Dir.Path() / "elsewhere"), "not a lock");
}

// The notices shown while it lives; Wait gives the first one, waiting for it for up to a minute
// (a test that never gets one then fails on its list instead of hanging).
class TNotices {
 public:
  TNotices()
      : FScope([this](const WideString& text) {
          std::lock_guard<std::mutex> lock(FLock);
          FTexts.push_back(WideToUtf8(text));
          FShown.notify_all();
        }) {}
  void Wait() {
    std::unique_lock<std::mutex> lock(FLock);
    FShown.wait_for(lock, std::chrono::minutes(1), [this] { return !FTexts.empty(); });
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTexts;
  }

 private:
  std::mutex FLock;
  std::condition_variable FShown;
  std::vector<std::string> FTexts;
  TNoticeHandlerScope FScope;
};

// A child process that locks the hive's lock file as a writer does (flock, its id in the file) and
// holds it until it is killed.
pid_t StartLockHolder(const std::filesystem::path& lockFile) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    const std::string id = std::to_string(getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, id.data(), id.size()) != static_cast<ssize_t>(id.size()))
      _exit(1);
    if (::write(ready[1], "x", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1) << "the child did not take the lock";
  close(ready[0]);
  return child;
}

TEST_F(SharedHive, AWaiterSaysWhoHoldsTheLockAndTakesItOnceItsHolderIsKilled) {
  std::filesystem::create_directories(Registry());
  const std::filesystem::path lock = Registry() / "user.reg.lock";
  const pid_t holder = StartLockHolder(lock);
  TNotices notices;
  // The holder is killed once the waiter has said whom it waits for (after a second of waiting).
  std::thread killer([&] {
    notices.Wait();
    kill(holder, SIGKILL);
  });
  EXPECT_EQ(FlushAChange(A), "");
  killer.join();
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(notices.Texts(), std::vector<std::string>{"waiting for the lock \"" + lock.native() +
                                                      "\" held by process " + std::to_string(holder)});
  EXPECT_EQ(InFile(Registry(), u"k", u"v"), "x");
}

TEST_F(SharedHive, ALockFileNamingAProcessThatIsGoneNeverBlocks) {
  std::filesystem::create_directories(Registry());
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  WriteBytes(Registry() / "user.reg.lock", std::to_string(gone) + "\n");
  TNotices notices;
  EXPECT_EQ(FlushAChange(A), "");
  EXPECT_EQ(notices.Texts(), std::vector<std::string>{});
  EXPECT_EQ(InFile(Registry(), u"k", u"v"), "x");
}

}  // namespace
