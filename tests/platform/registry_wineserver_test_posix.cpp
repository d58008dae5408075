// A wineserver serving the registry folder: found in either folder layout by its lock or its
// socket (a folder it left behind is no server); the hives of a served folder are read with one
// notice and never written. The server here is a stand-in in the layout and states of a real
// one (registry_wine_test_posix.cpp and the programs' tests run a real one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "FileTestSupport.h"
#include "ScopedEnv.h"
#include "platform/core/Notice.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/WineServer.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;
namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
  return ReadBytes(fs::path(VLMX_TEST_DATA_DIR) / "platform" / "registry" / name);
}

// "server-<dev>-<inode>" of a folder, as Wine names it.
std::string ServerLeaf(const fs::path& prefix) {
  struct stat st {};
  EXPECT_EQ(::stat(prefix.c_str(), &st), 0);
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return leaf;
}

enum class Layout { Debian, Wine };                  // ${TMPDIR}/<name>/..., /tmp/.wine-<uid>/...
enum class State { None, Left, Locked, Listening };  // Left: lock and socket files, nobody behind

// A wineserver's folder for a prefix, in a state. Debian's layout goes below tmp (the test's
// TMPDIR) with the name written into the prefix; Wine's own below /tmp/.wine-<uid>, made (0700, as
// Wine wants it) when missing and removed again when this made it and it is empty.
class ServerStandIn {
 public:
  ServerStandIn(const fs::path& prefix, Layout layout, const fs::path& tmp) {
    if (layout == Layout::Debian) {
      WriteBytes(prefix / "wineserver", "wine-standin");  // no end of line, as Wine writes it
      FFolder = tmp / "wine-standin" / ServerLeaf(prefix);
    } else {
      FTop = "/tmp/.wine-" + std::to_string(::getuid());
      FMadeTop = ::mkdir(FTop.c_str(), 0700) == 0;
      FFolder = FTop / ServerLeaf(prefix);
    }
  }
  ~ServerStandIn() {
    Stop();
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
    if (FMadeTop) ::rmdir(FTop.c_str());
  }
  ServerStandIn(const ServerStandIn&) = delete;
  ServerStandIn& operator=(const ServerStandIn&) = delete;

  const fs::path& Folder() const { return FFolder; }

  // The files a server leaves behind, then the state.
  void Enter(State state) {
    if (state == State::None) return;
    fs::create_directories(FFolder);
    WriteBytes(FFolder / "lock", "");
    FListener = Bind();
    if (state != State::Listening) Close(FListener);  // the socket file stays
    if (state == State::Locked) HoldLock();
  }
  // A server going away: its lock released and its socket closed, the files left.
  void Stop() {
    Close(FListener);
    if (FHolder > 0) {
      Close(FRelease);
      waitpid(FHolder, nullptr, 0);
      FHolder = -1;
    }
  }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int Bind() const {
    const std::string path = (FFolder / "socket").native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }
  // An fcntl lock is held by a process, so another process holds it: until FRelease closes.
  void HoldLock() {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string lock = (FFolder / "lock").native();
    FHolder = fork();
    if (FHolder == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(lock.c_str(), O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) _exit(1);
      char none;
      while (::read(release[0], &none, 1) > 0) {
      }
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    FRelease = release[1];
    char held = 0;
    EXPECT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y') << "the stand-in could not take its lock";
  }

  fs::path FFolder, FTop;
  bool FMadeTop = false;
  int FListener = -1, FRelease = -1;
  pid_t FHolder = -1;
};

// A prefix folder and a TMPDIR of the test's own.
struct PrefixScratch {
  PrefixScratch() {
    fs::create_directories(Prefix);
    fs::create_directories(Tmp);
    TmpDir.Set(Tmp.c_str());
  }
  TempDir Dir;  // made before TMPDIR changes
  fs::path Prefix = Dir.Path() / "prefix", Tmp = Dir.Path() / "tmp";
  ScopedEnv TmpDir{"TMPDIR"};
};

TEST(WineServer, IsFoundByItsLockOrItsSocketInEitherLayout) {
  struct Case {
    Layout Where;
    State Now;
    bool Served;
  } cases[] = {
      {Layout::Debian, State::None, false},   {Layout::Debian, State::Left, false},
      {Layout::Debian, State::Locked, true},  {Layout::Debian, State::Listening, true},
      {Layout::Wine, State::Left, false},     {Layout::Wine, State::Locked, true},
      {Layout::Wine, State::Listening, true},
  };
  for (const Case& c : cases) {
    const PrefixScratch s;
    ServerStandIn server(s.Prefix, c.Where, s.Tmp);
    server.Enter(c.Now);
    const std::string label = server.Folder().native() + " state " + std::to_string(static_cast<int>(c.Now));
    EXPECT_EQ(WineServerServes(s.Prefix.u16string()), c.Served) << label;
    if (c.Served) {
      server.Stop();  // gone: the folder and its files stay
      EXPECT_TRUE(fs::exists(server.Folder() / "lock")) << label;
      EXPECT_FALSE(WineServerServes(s.Prefix.u16string())) << label;
    }
  }
}

TEST(WineServer, FoldersFollowThePrefixFoldersDeviceAndInode) {
  const PrefixScratch s;
  const std::string leaf = "/" + ServerLeaf(s.Prefix);
  const std::string wine = "/tmp/.wine-" + std::to_string(::getuid()) + leaf;
  auto folders = [&] {
    std::vector<std::string> out;
    for (const WideString& f : WineServerFolders(s.Prefix.u16string())) out.push_back(WideToNative(f));
    return out;
  };
  EXPECT_EQ(folders(), std::vector<std::string>{wine});  // no name file: Wine's own layout only
  struct Case {
    const char* NameFile;
    std::vector<std::string> Expected;
  } cases[] = {
      {"wine-4d0mSc", {s.Tmp.native() + "/wine-4d0mSc" + leaf, "/tmp/wine-4d0mSc" + leaf, wine}},
      {"wine-4d0mSc\n", {s.Tmp.native() + "/wine-4d0mSc" + leaf, "/tmp/wine-4d0mSc" + leaf, wine}},
      {"", {wine}},
      {"..", {wine}},
      {"../../etc", {wine}},
  };
  for (const Case& c : cases) {
    WriteBytes(s.Prefix / "wineserver", c.NameFile);
    EXPECT_EQ(folders(), c.Expected) << c.NameFile;
  }
  EXPECT_TRUE(WineServerFolders(s.Dir.File("missing")).empty());
  EXPECT_TRUE(WineServerFolders((s.Prefix / "wineserver").u16string()).empty());  // a file
}

TEST(WineServer, StopCommandNamesTheFolderSafelyForAShell) {
  const std::string cwd = fs::current_path().native();
  struct Case {
    const char16_t* Prefix;
    std::string Command;
  } cases[] = {
      {u"/home/ana/.wine", "WINEPREFIX=/home/ana/.wine wineserver -k"},
      {u"/home/ana/.wine/", "WINEPREFIX=/home/ana/.wine wineserver -k"},
      {u"/home/ana/my prefix", "WINEPREFIX='/home/ana/my prefix' wineserver -k"},
      {u"/home/ana/it's $(x) `y`", "WINEPREFIX='/home/ana/it'\\''s $(x) `y`' wineserver -k"},
      {u"/home/ana/caf\u00e9", "WINEPREFIX='/home/ana/caf\xC3\xA9' wineserver -k"},
      {u"rel/prefix", "WINEPREFIX=" + cwd + "/rel/prefix wineserver -k"},
      {u"./rel", "WINEPREFIX=" + cwd + "/rel wineserver -k"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToNative(WineServerStopCommand(c.Prefix)), c.Command);
}

// The hive-file driver on a prefix a server stand-in serves.
class ServedPrefix : public ::testing::Test {
 protected:
  ServedPrefix() : Server(S.Prefix, Layout::Debian, S.Tmp), Driver(S.Prefix.u16string()), Use(Driver) {
    WriteBytes(Hive(), Fixture("wine-user.reg"));
  }
  fs::path Hive() const { return S.Prefix / "user.reg"; }
  std::string Refusal(const char* hive = "user.reg") const {
    return "Cannot create file \"" + (S.Prefix / hive).native() +
           "\". A wineserver is running for the Wine prefix \"" + S.Prefix.native() +
           "\" and would write its own copy over the file; stop it first with: WINEPREFIX=" +
           S.Prefix.native() + " wineserver -k";
  }
  std::string Notice() const {
    return "a wineserver is running for the Wine prefix \"" + S.Prefix.native() +
           "\" and may hold newer values than its hive files; stop it first to read them: WINEPREFIX=" +
           S.Prefix.native() + " wineserver -k";
  }

  PrefixScratch S;
  ServerStandIn Server;
  THiveFileRegistry Driver;
  TRegistryDriverOverride Use;
  std::vector<std::string> Notices;
  TNoticeHandlerScope Listen{[this](const WideString& text) { Notices.push_back(WideToUtf8(text)); }};
};

TEST_F(ServedPrefix, ReadingWorksWithOneNotice) {
  Server.Enter(State::Listening);
  for (int round = 0; round < 2; ++round) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VT", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadTestValue(key, u"Dw").Data, RawBytes("\x78\x56\x34\x12", 4));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_EQ(Notices, std::vector<std::string>{Notice()});
  EXPECT_EQ(ReadBytes(Hive()), Fixture("wine-user.reg"));
}

TEST_F(ServedPrefix, EveryChangeIsRefusedBeforeAnythingChanges) {
  Server.Enter(State::Locked);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VT", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  HKEY made = nullptr;
  const struct {
    std::function<void()> Change;
    const char* Hive;
  } changes[] = {
      {[&] { RegCreateKeyExW(key, u"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr); },
       "user.reg"},
      {[&] { SetTestValue(key, u"Dw", REG_DWORD, RawBytes("\1\0\0\0", 4)); }, "user.reg"},
      {[&] { RegDeleteValueW(key, u"Dw"); }, "user.reg"},
      {[&] { RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VT3"); }, "user.reg"},
      {[&] {
         RegCreateKeyExW(HKEY_CLASSES_ROOT, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
       },
       "system.reg"},
  };
  for (const auto& c : changes) EXPECT_EQ(MessageOf<EFCreateError>(c.Change), Refusal(c.Hive));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(ReadTestValue(key, u"Dw").Data, RawBytes("\x78\x56\x34\x12", 4));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);  // nothing to write
  EXPECT_EQ(ReadBytes(Hive()), Fixture("wine-user.reg"));
  EXPECT_FALSE(fs::exists(S.Prefix / "system.reg"));
  EXPECT_EQ(Notices, std::vector<std::string>{Notice()});
}

TEST_F(ServedPrefix, AServerStartedAfterTheReadingIsFoundBeforeTheWrite) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VT", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"Dw", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  Server.Enter(State::Locked);
  EXPECT_EQ(MessageOf<EFCreateError>([&] { RegFlushKey(key); }), Refusal());
  EXPECT_EQ(ReadBytes(Hive()), Fixture("wine-user.reg"));
  Server.Stop();  // the change was held: written once the server is gone
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_NE(ReadBytes(Hive()).find("\"Dw\"=dword:00000001"), std::string::npos);
  EXPECT_TRUE(Notices.empty());
}

TEST_F(ServedPrefix, AFolderAServerLeftBehindIsWritten) {
  Server.Enter(State::Left);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VT", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"Dw", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_NE(ReadBytes(Hive()).find("\"Dw\"=dword:00000001"), std::string::npos);
  EXPECT_TRUE(Notices.empty());
}

}  // namespace
