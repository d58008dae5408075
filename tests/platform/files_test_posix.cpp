// The atomic writer failing half-way, what it does with links, devices, pipes and folders, file
// names that are bytes, and the Linux folders.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Environment.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"

namespace {

// Drives the atomic writer and the functions around it against real files in a temporary folder,
// then checks the bytes, permissions and folder entries left behind. CreateError turns the
// writer's exception into a message that can be compared, and FromBytes builds paths out of raw
// bytes. The class below puts an environment variable back when a test ends. The environment, the
// file size limit and the signal handlers belong to the whole process, so a test that changes one
// has to restore it before the next test runs.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : FName(name) {
    // Copied into a string because the pointer from getenv may go stale at the next setenv. An
    // empty FOld means the variable was not set, which is different from set to nothing.
    if (const char* v = getenv(name)) FOld = v;
  }
  // A variable that was unset at the start is removed again, not left behind with an empty value.
  ~ScopedEnv() { Set(FOld ? FOld->c_str() : nullptr); }
  void Set(const char* value) { value ? setenv(FName, value, 1) : unsetenv(FName); }

 private:
  // Keeps the pointer and not a copy, so the name must outlive the object; the tests pass string
  // literals.
  const char* FName;
  std::optional<std::string> FOld;
};

// Other exception types pass through and fail the test in the framework, so a returned text is
// either the message of an EFCreateError or the marker at the end.
WideString CreateError(const WideString& path, const std::string& bytes) {
  try {
    WriteFileAtomic(path, bytes.data(), bytes.size());
  } catch (const EFCreateError& e) {
    return e.Message();
  }
  // Differs from the messages the tests expect, so a write that wrongly succeeds shows up as a
  // mismatch.
  return u"(no exception)";
}

// A path inside tmp from its bytes, as the platform layer takes it.
WideString FromBytes(const TempDir& tmp, const std::string& name) {
  return NativeToWide(tmp.Path().native() + "/" + name);
}

}  // namespace

TEST(WriteFileAtomic, WriteFailingHalfWayKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir tmp;
  const WideString file = tmp.File("hive.reg");
  WriteFileAtomic(file, "old hive", 8);
  // Four times the limit set below: the first 1024 bytes can still be written, so the failure
  // comes with part of the content already out.
  const std::string big(4096, 'n');

  // A file size limit makes the write itself fail (EFBIG), as a full disk would, even as root.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignoring it lets the write return EFBIG, so
  // this has to come before the limit is lowered.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Lowering the soft limit alone lets a process without privileges raise it again afterwards; a
  // lowered hard limit could not be undone.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  WideString message;
  // The exception is caught and its message kept, so that the limit and the handler are restored
  // before the checks run. Without an exception the message stays empty and the first check fails.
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
  // Owner read and write (0600) is narrower than the 0644 a new file gets under the common umask
  // 022, so a replacement with default permissions would be noticed.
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
  // A relative value is passed over in favour of HOME. The slash at the end of HOME must not be
  // doubled: "/home/someone/" gives "/home/someone/.config".
  xdg.Set("relative/ignored");
  home.Set("/home/someone/");
  EXPECT_EQ(UserAppDataDir(), u"/home/someone/.config");
  xdg.Set(nullptr);
  home.Set("/home/other");
  EXPECT_EQ(UserAppDataDir(), u"/home/other/.config");
  EXPECT_EQ(WindowsDir(), u"/etc");
  EXPECT_EQ(PathDelimiter(), u'/');
}

// ---- What the path designates ---------------------------------------------------------------

// Copies of /dev/null and /dev/full made with mknod: written directly, never replaced by a file.
TEST(WriteFileAtomic, DeviceIsWrittenDirectlyAndStaysADevice) {
  TempDir tmp;
  const std::string null = (tmp.Path() / "null").native(), full = (tmp.Path() / "full").native();
  // Creating device nodes needs privileges that an ordinary user or a container often lacks, so a
  // refusal skips the test and does not fail it.
  if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "mknod not permitted here (errno " << errno << ")";
  // The null device discards the bytes, so the type of the node is what can be checked: a rename
  // over it would have left a regular file.
  WriteFileAtomic(tmp.File("null"), "settings", 8);
  EXPECT_TRUE(std::filesystem::is_character_file(tmp.Path() / "null"));

  // Writes to this device fail with ENOSPC, which exercises the error path of the direct write.
  EXPECT_EQ(CreateError(tmp.File("full"), "settings"),
            u"Cannot create file \"" + tmp.File("full") + u"\". No space left on device");
  EXPECT_TRUE(std::filesystem::is_character_file(tmp.Path() / "full"));
  auto entries = tmp.Entries();
  // The order of a folder listing is unspecified, hence the sort before comparing.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"full", "null"}));
}

TEST(WriteFileAtomic, FifoIsWrittenDirectly) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.Path() / "pipe").c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing blocks until someone opens it for reading, so the reader needs its
  // own thread and has to be started before the write.
  std::thread reader([&] { received = ReadBytes(tmp.Path() / "pipe"); });
  // A Linux pipe holds 65536 bytes by default, so the writer must wait for the reader and carry on
  // from where it stopped.
  const std::string sent(100000, 'p');  // more than a pipe holds at once
  WriteFileAtomic(tmp.File("pipe"), sent.data(), sent.size());
  // The reader sees the end of the data once the writer has closed the pipe; if it stayed open,
  // this join would hang. After the join, received can be read without a race.
  reader.join();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(std::filesystem::is_fifo(tmp.Path() / "pipe"));
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"pipe"});
}

// The link stays a link; its final target gets the bytes, staged beside the target.
TEST(WriteFileAtomic, SymbolicLinkIsWrittenThroughToItsTarget) {
  namespace fs = std::filesystem;
  struct Case {
    const char* Name;
    std::string Link;    // what link.xml points to
    std::string Target;  // the file that must hold the bytes afterwards, relative to the folder
  };
  TempDir tmp;
  const std::string abs = (tmp.Path() / "real" / "target.xml").native();
  const Case cases[] = {
      {"relative", "real/target.xml", "real/target.xml"},
      {"absolute", abs, "real/target.xml"},
      {"chain", "hop.xml", "real/target.xml"},  // hop.xml -> real/target.xml
      {"dangling", "real/new.xml", "real/new.xml"},
      {"through a folder link", "dirlink/target.xml", "real/target.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cases start from a fresh folder: the dangling case leaves new.xml behind, which would spoil
    // the listing of the case after it.
    fs::remove_all(tmp.Path() / "real");
    fs::create_directory(tmp.Path() / "real");
    WriteBytes(tmp.Path() / "real" / "target.xml", "old");
    fs::permissions(tmp.Path() / "real" / "target.xml", fs::perms::owner_read | fs::perms::owner_write);
    // Removes the link itself and not what it points to, and is no error in the first round, when
    // there is nothing to remove.
    fs::remove(tmp.Path() / "hop.xml");
    fs::remove(tmp.Path() / "dirlink");
    // A relative link text is resolved from the folder that holds the link, here the temporary
    // folder, and not from the current directory.
    fs::create_symlink("real/target.xml", tmp.Path() / "hop.xml");
    fs::create_directory_symlink("real", tmp.Path() / "dirlink");
    fs::remove(tmp.Path() / "link.xml");
    fs::create_symlink(c.Link, tmp.Path() / "link.xml");

    WriteFileAtomic(tmp.File("link.xml"), "new", 3);
    EXPECT_TRUE(fs::is_symlink(tmp.Path() / "link.xml"));
    // The link text must be unchanged too: a relative link may not come back as an absolute one.
    EXPECT_EQ(fs::read_symlink(tmp.Path() / "link.xml").native(), c.Link);
    EXPECT_EQ(ReadBytes(tmp.Path() / c.Target), "new");
    // The dangling link had no file behind it, so there are no earlier permissions to keep.
    if (std::string(c.Name) != "dangling") {
      EXPECT_EQ(fs::status(tmp.Path() / c.Target).permissions(),
                fs::perms::owner_read | fs::perms::owner_write);
    }
    auto entries = tmp.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"dirlink", "hop.xml", "link.xml", "real"}));
    std::vector<std::string> inReal;
    for (const auto& e : fs::directory_iterator(tmp.Path() / "real")) inReal.push_back(e.path().filename());
    std::sort(inReal.begin(), inReal.end());
    // With the dangling link the old target.xml stays and new.xml joins it. In the other cases an
    // extra name here would be a staged file left over.
    EXPECT_EQ(inReal, std::string(c.Name) == "dangling" ? (std::vector<std::string>{"new.xml", "target.xml"})
                                                        : (std::vector<std::string>{"target.xml"}));
  }
}

TEST(WriteFileAtomic, DirectoryAndLinkLoopAreRefused) {
  namespace fs = std::filesystem;
  TempDir tmp;
  fs::create_directory(tmp.Path() / "folder");
  fs::create_directory_symlink("folder", tmp.Path() / "to-folder");
  // The two links point at each other, so resolving either one ends in ELOOP. A link can be
  // created before its target exists.
  fs::create_symlink("loop-b", tmp.Path() / "loop-a");
  fs::create_symlink("loop-a", tmp.Path() / "loop-b");
  struct Case {
    const char* Name;
    const char16_t* Reason;
  } cases[] = {
      {"folder", u"Is a directory"},
      {"to-folder", u"Is a directory"},
      {"loop-a", u"Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    // The message names the path the caller gave, even when a link leads elsewhere.
    EXPECT_EQ(CreateError(tmp.File(c.Name), "x"),
              u"Cannot create file \"" + tmp.File(c.Name) + u"\". " + c.Reason);
  }
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "folder"));
  EXPECT_TRUE(fs::is_empty(tmp.Path() / "folder"));
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "to-folder"));
  // The folder and the three links made above; a fifth entry would be a leftover temporary.
  EXPECT_EQ(tmp.Entries().size(), 4u);
}

// ---- Names that are bytes -------------------------------------------------------------------

TEST(Files, NameThatIsNoUtf8IsCreatedAndOpenedExactlyAsGiven) {
  TempDir tmp;
  // 0xFF does not occur in UTF-8, and 0xE9 starts a sequence that the following '.' does not
  // continue, so both bytes must pass through the wide form as something other than text.
  const std::string name = "set\xFFtings\xE9.xml";
  const WideString path = FromBytes(tmp, name);
  WriteFileAtomic(path, "bytes", 5);
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{name});  // the entry's own bytes
  EXPECT_TRUE(FileExists(path));
  TMemoryStream read;
  read.LoadFromFile(path);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.Memory()), static_cast<size_t>(read.Size())),
            "bytes");
  {
    TFileStream stream(path, fmOpenReadWrite);
    EXPECT_EQ(stream.Size(), 5);
  }
  // Only the leading slash is compared, because the rest depends on the current directory.
  EXPECT_EQ(ExpandFileName(NativeToWide(name)).substr(0, 1), u"/");
  EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
}

TEST(Files, ArbitraryByteNamesRoundTrip) {
  TempDir tmp;
  // A fixed seed and plain remainders, without a library distribution, give the same names on each
  // run and with each standard library.
  std::mt19937 random(7);
  std::set<std::string> names;
  // Counts distinct names, since the set drops duplicates.
  while (names.size() < 64) {
    std::string name(1 + random() % 10, '\0');
    for (char& c : name) {
      // A zero byte would end the name and a slash would split it; other byte values are legal in
      // a Linux file name.
      do c = static_cast<char>(random() % 256);
      while (c == '\0' || c == '/');
    }
    if (name != "." && name != "..") names.insert(name);
  }
  // The content is the name itself, so two names that got mixed up show as wrong content and not
  // just as a wrong count.
  for (const std::string& name : names) WriteFileAtomic(FromBytes(tmp, name), name.data(), name.size());
  std::set<std::string> listed;
  for (const std::string& entry : tmp.Entries()) {
    listed.insert(entry);
    EXPECT_EQ(ReadBytes(tmp.Path() / entry), entry);
  }
  EXPECT_EQ(listed, names);
}

TEST(Files, ArgumentsAndEnvironmentKeepTheirBytes) {
  char arg0[] = "program", arg1[] = "in\xFF.xml", arg2[] = "caf\xC3\xA9";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  // The program name is dropped, so three arguments give two texts. A byte that is not UTF-8
  // becomes 0xDC00 plus its value (FF gives DCFF), while C3 A9 decodes normally to U+00E9.
  EXPECT_EQ(CommandLineArguments(3, argv), (std::vector<WideString>{u"in\xDCFF.xml", u"caf\u00E9"}));
  ScopedEnv env("VLMX_TEST_BYTES");
  env.Set("/data/\xFE\xFF");
  EXPECT_EQ(GetEnvironmentVariable(u"VLMX_TEST_BYTES"), u"/data/\xDCFE\xDCFF");
  // The way back: the lone surrogate DC80 must become the single byte 80, not the three bytes an
  // ordinary encoding of that code unit would give.
  EXPECT_TRUE(SetEnvironmentVariable(u"VLMX_TEST_BYTES", u"x\xDC80y"));
  EXPECT_STREQ(getenv("VLMX_TEST_BYTES"), "x\x80y");
}
