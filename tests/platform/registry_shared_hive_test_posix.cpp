// One hive file written by several processes: two drivers on one directory stand in for two
// processes. Changes to different values or keys all persist, the later write of one value wins,
// open handles follow the hive as it is on disk; the lock file is refused behind a symbolic link,
// a waiter says who holds it, and a holder that is gone never blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

using namespace vlmx;

using namespace Registry;

namespace {

ino_t InodeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

HKEY Create(HKEY parent, const WideChar* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

void Set(HKEY root, const WideChar* path, const WideChar* name, const WideChar* text) {
  HKEY key = Create(root, path);
  EXPECT_EQ(SetTestValue(key, name, REG_SZ, SzBytes(text)), ERROR_SUCCESS);
  RegCloseKey(key);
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

// A holds the hive (a handle open since before B's write), B changes it and writes, then A
// changes and writes: both changes are in the file.
TEST_F(SharedHive, ChangesOfBothProcessesPersistAndTheLaterWriteOfAValueWins) {
  struct Case {
    const char* What;
    std::function<void()> Before, OfB, OfA;
    std::vector<std::tuple<const WideChar*, const WideChar*, std::string>> Expected;  // key, value, text
  } cases[] = {
      {"different keys",
       [] { Set(HKEY_CURRENT_USER, u"Software", u"x", u"0"); },
       [] { Set(HKEY_CURRENT_USER, u"Software\\b", u"v", u"b"); },
       [] { Set(HKEY_CURRENT_USER, u"Software\\a", u"v", u"a"); },
       {{u"Software\\b", u"v", "b"}, {u"Software\\a", u"v", "a"}, {u"Software", u"x", "0"}}},
      {"different values of one key",
       [] { Set(HKEY_CURRENT_USER, u"k", u"x", u"0"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"b", u"b"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"a", u"a"); },
       {{u"k", u"b", "b"}, {u"k", u"a", "a"}, {u"k", u"x", "0"}}},
      {"one value: the later write wins",
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"0"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"b"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"a"); },
       {{u"k", u"v", "a"}}},
      {"one value set back to what A read: still the later write",
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"0"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"b"); },
       [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"0"); },
       {{u"k", u"v", "0"}}},
      {"A deletes a key B added a value and a subkey to",
       [] { Set(HKEY_CURRENT_USER, u"k\\gone", u"x", u"0"); },
       [] {
         Set(HKEY_CURRENT_USER, u"k\\gone", u"b", u"b");
         Set(HKEY_CURRENT_USER, u"k\\gone\\sub", u"b", u"b");
       },
       [] { EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"k\\gone"), ERROR_SUCCESS); },
       {{u"k\\gone", u"b", "-"}, {u"k\\gone\\sub", u"b", "-"}, {u"k\\gone", u"x", "-"}}},
      {"A sets a value in a key B deleted",
       [] { Set(HKEY_CURRENT_USER, u"k\\gone", u"x", u"0"); },
       [] { EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"k\\gone"), ERROR_SUCCESS); },
       [] { Set(HKEY_CURRENT_USER, u"k\\gone\\deeper", u"a", u"a"); },
       {{u"k\\gone\\deeper", u"a", "a"}, {u"k\\gone", u"x", "-"}}},
      {"A deletes a value of a key B set another value in",
       [] {
         Set(HKEY_CURRENT_USER, u"k", u"x", u"0");
         Set(HKEY_CURRENT_USER, u"k", u"y", u"0");
       },
       [] { Set(HKEY_CURRENT_USER, u"k", u"b", u"b"); },
       [] {
         HKEY key = Create(HKEY_CURRENT_USER, u"k");
         EXPECT_EQ(RegDeleteValueW(key, u"x"), ERROR_SUCCESS);
         RegCloseKey(key);
       },
       {{u"k", u"x", "-"}, {u"k", u"y", "0"}, {u"k", u"b", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(Registry());
    Start(c.Before);
    THiveFileRegistry a(Registry().u16string()), b(Registry().u16string());
    HKEY held = nullptr;
    As(a, [&] { held = Create(HKEY_CURRENT_USER, nullptr); });  // A has read the hive
    As(b, c.OfB);
    As(a, [&] {
      c.OfA();
      EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
    });
    for (const auto& [key, value, text] : c.Expected)
      EXPECT_EQ(InFile(Registry(), key, value), text) << WideToUtf8(key) << " " << WideToUtf8(value);
  }
}

TEST_F(SharedHive, OpenHandlesFollowTheFileOnceTheirProcessWrote) {
  Start([] {
    Set(HKEY_CURRENT_USER, u"kept", u"x", u"0");
    Set(HKEY_CURRENT_USER, u"gone", u"x", u"0");
  });
  HKEY kept = nullptr, gone = nullptr;
  As(A, [&] {
    kept = Create(HKEY_CURRENT_USER, u"kept");
    gone = Create(HKEY_CURRENT_USER, u"gone");
  });
  As(B, [] {
    Set(HKEY_CURRENT_USER, u"kept", u"b", u"b");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"gone"), ERROR_SUCCESS);
  });
  As(A, [&] {
    EXPECT_FALSE(ReadTestValue(kept, u"b").Found);  // the hive as A read it
    ASSERT_EQ(SetTestValue(kept, u"a", REG_SZ, SzBytes(u"a")), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(kept), ERROR_SUCCESS);
    // Now A holds the hive as it wrote it: B's value is there, the key B deleted is gone.
    EXPECT_EQ(ReadTestValue(kept, u"b").Data, SzBytes(u"b"));
    EXPECT_EQ(ReadTestValue(kept, u"a").Data, SzBytes(u"a"));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(gone, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"gone", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(gone), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(kept), ERROR_SUCCESS);
    EXPECT_EQ(A.OpenHandleCount(), 0);
  });
}

TEST_F(SharedHive, AChangeTheFileAlreadyHoldsWritesNothing) {
  Start([] { Set(HKEY_CURRENT_USER, u"k", u"v", u"0"); });
  HKEY held = nullptr;
  As(A, [&] { held = Create(HKEY_CURRENT_USER, u"k"); });
  As(B, [] { Set(HKEY_CURRENT_USER, u"k", u"v", u"same"); });
  const ino_t written = InodeOf(Hive());
  As(A, [&] {
    ASSERT_EQ(SetTestValue(held, u"v", REG_SZ, SzBytes(u"same")), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  });
  EXPECT_EQ(InodeOf(Hive()), written);
  EXPECT_EQ(InFile(Registry(), u"k", u"v"), "same");
}

TEST_F(SharedHive, AWriteThatFailedIsMadeAgainOnWhatAnotherProcessWroteSince) {
  Start([] { Set(HKEY_CURRENT_USER, u"k", u"x", u"0"); });
  As(A, [&] {
    HKEY key = Create(HKEY_CURRENT_USER, u"k");
    ASSERT_EQ(SetTestValue(key, u"a", REG_BINARY, RawBytes(8192, 'a')), ERROR_SUCCESS);
    // A file size limit makes the write fail (EFBIG), as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const LSTATUS closed = RegCloseKey(key);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(closed, ERROR_REGISTRY_IO_FAILED);
  });
  As(B, [] { Set(HKEY_CURRENT_USER, u"k", u"b", u"b"); });
  As(A, [&] {
    HKEY key = Create(HKEY_CURRENT_USER, u"k");  // the held change, on the file as B left it
    EXPECT_EQ(ReadTestValue(key, u"b").Data, SzBytes(u"b"));
    EXPECT_EQ(ReadTestValue(key, u"a").Data, RawBytes(8192, 'a'));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  });
  EXPECT_EQ(InFile(Registry(), u"k", u"b"), "b");
  EXPECT_EQ(InFile(Registry(), u"k", u"x"), "0");
  THiveFileRegistry reader(Registry().u16string());
  As(reader, [] {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadTestValue(key, u"a").Data, RawBytes(8192, 'a'));
    RegCloseKey(key);
  });
}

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
