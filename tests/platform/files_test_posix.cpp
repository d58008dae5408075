// The atomic writer failing half-way, the permission bits it gives, what it does with links,
// devices, pipes and folders, what a killed writer left, file names that are bytes, and the
// Linux folders.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "FileModeSupport_posix.h"
#include "FileTestSupport.h"
#include "framework/components/StringList.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/AtomicFileStream.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Environment.h"
#include "platform/core/Streams.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Files.h"

using namespace vlmx;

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

// Whether files can be given to the user uid here (root, and uid mapped in this namespace).
bool CanGiveAway(uid_t uid) {
  TempDir tmp;
  WriteBytes(tmp.Path() / "probe", "");
  return ::chown((tmp.Path() / "probe").c_str(), uid, static_cast<gid_t>(-1)) == 0;
}

// The permission bits of the temporary file each time bytes reach it.
class TStagingWatch : public TFileSystemWrapper {
 public:
  TStagingWatch() : TFileSystemWrapper(DefaultFileSystem()) {}
  std::vector<unsigned> Seen;

  uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                      std::unique_ptr<TWritableFile>& file) override {
    const uint32_t error = FTarget.CreateTemp(path, tempPath, file);
    if (error == 0) file = std::make_unique<TWatchedFile>(std::move(file), WideToNative(tempPath), Seen);
    return error;
  }

 private:
  class TWatchedFile : public TWritableFile {
   public:
    TWatchedFile(std::unique_ptr<TWritableFile> file, std::string path, std::vector<unsigned>& seen)
        : FFile(std::move(file)), FPath(std::move(path)), FSeen(seen) {}
    uint32_t Append(const void* data, size_t size) override {
      FSeen.push_back(ModeOf(FPath));
      return FFile->Append(data, size);
    }
    uint32_t Sync() override { return FFile->Sync(); }
    uint32_t SetMode(uint32_t mode) override { return FFile->SetMode(mode); }
    uint32_t Close() override { return FFile->Close(); }

   private:
    std::unique_ptr<TWritableFile> FFile;
    std::string FPath;
    std::vector<unsigned>& FSeen;
  };
};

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

// ---- Permission bits ------------------------------------------------------------------------

// Whatever the file will be, its bytes are written into a file no one else may read; the final
// bits (the replaced file's, or a new file's) come just before the rename.
TEST(WriteFileAtomic, TheTemporaryFileIsReadableByItsOwnerAloneWhileItIsWritten) {
  const ScopedUmask umask(022);
  struct Case {
    const char* Name;
    int Existing;  // the mode of the file replaced; -1: none
    unsigned Final;
  } cases[] = {
      {"replacing a file all may read", 0644, 0644},
      {"replacing a file its group may read", 0640, 0640},
      {"replacing a private file", 0600, 0600},
      {"creating a file", -1, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir tmp;
    if (c.Existing >= 0) {
      WriteBytes(tmp.Path() / "settings.bts", "old");
      SetMode(tmp.Path() / "settings.bts", static_cast<mode_t>(c.Existing));
    }
    TStagingWatch fs;
    WriteFileAtomic(fs, tmp.File("settings.bts"), "password=secret", 15, TNewFileAccess::Shared());
    EXPECT_EQ(fs.Seen, std::vector<unsigned>{0600});
    EXPECT_EQ(ModeOf(tmp.Path() / "settings.bts"), c.Final);
    EXPECT_EQ(ReadBytes(tmp.Path() / "settings.bts"), "password=secret");
  }
}

// A new file gets the bits the access asked for, less the umask; a file replaced keeps its own.
TEST(WriteFileAtomic, ANewFileIsNoMoreOpenThanAskedAndAReplacedOneKeepsItsBits) {
  struct Case {
    const char* Name;
    mode_t Umask;
    TNewFileAccess::TKind Kind;
    int Input;     // Like: the input's mode; -1 a path where there is no file; -2 no path at all
    int Existing;  // the mode of the file replaced; -1: none
    unsigned Expected;
  } cases[] = {
      {"shared", 022, TNewFileAccess::naShared, 0, -1, 0644},
      {"shared, group umask", 002, TNewFileAccess::naShared, 0, -1, 0664},
      {"private", 022, TNewFileAccess::naPrivate, 0, -1, 0600},
      {"private, group umask", 002, TNewFileAccess::naPrivate, 0, -1, 0600},
      {"like a private input", 022, TNewFileAccess::naLike, 0600, -1, 0600},
      {"like an input its group reads", 022, TNewFileAccess::naLike, 0640, -1, 0640},
      {"like an input all read", 022, TNewFileAccess::naLike, 0644, -1, 0644},
      {"like an input only others read", 022, TNewFileAccess::naLike, 0604, -1, 0604},
      {"like an input its group writes, group umask", 002, TNewFileAccess::naLike, 0660, -1, 0660},
      {"like an input all write: the umask still counts", 022, TNewFileAccess::naLike, 0666, -1, 0644},
      {"like a read-only input: its owner may write the output", 022, TNewFileAccess::naLike, 0444, -1, 0644},
      {"like an input, strict umask", 077, TNewFileAccess::naLike, 0644, -1, 0600},
      {"like a missing input", 022, TNewFileAccess::naLike, -1, -1, 0600},
      {"like no input", 022, TNewFileAccess::naLike, -2, -1, 0600},
      {"private over a file all read", 022, TNewFileAccess::naPrivate, 0, 0644, 0644},
      {"like a private input over a file its group reads", 022, TNewFileAccess::naLike, 0600, 0640, 0640},
      {"shared over a private file", 002, TNewFileAccess::naShared, 0, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScopedUmask umask(c.Umask);
    TempDir tmp;
    TNewFileAccess access = TNewFileAccess::Shared();
    if (c.Kind == TNewFileAccess::naPrivate) access = TNewFileAccess::Private();
    if (c.Kind == TNewFileAccess::naLike) {
      if (c.Input >= 0) {
        WriteBytes(tmp.Path() / "input.xml", "<DOCUMENT/>");
        SetMode(tmp.Path() / "input.xml", static_cast<mode_t>(c.Input));
      }
      access = TNewFileAccess::Like(c.Input == -2 ? WideString() : tmp.File("input.xml"));
    }
    if (c.Existing >= 0) {
      WriteBytes(tmp.Path() / "out.xml", "old");
      SetMode(tmp.Path() / "out.xml", static_cast<mode_t>(c.Existing));
    }
    WriteFileAtomic(tmp.File("out.xml"), "new", 3, access);
    EXPECT_EQ(ModeOf(tmp.Path() / "out.xml"), c.Expected);
    EXPECT_EQ(ReadBytes(tmp.Path() / "out.xml"), "new");
  }
}

// What this system writes holds settings: a writer that says nothing makes a file its owner's
// alone, whichever way it writes.
TEST(WriteFileAtomic, ANewFileIsPrivateWhenTheWriterSaysNothing) {
  const ScopedUmask umask(002);
  TempDir tmp;
  WriteFileAtomic(tmp.File("whole.xml"), "new", 3);
  TAtomicFileStream stream(tmp.File("stream.xml"));
  stream.Write("new", 3);
  stream.Commit();
  TStringList lines;
  lines.Add(u"new");
  lines.SaveToFile(tmp.File("lines.txt"));
  TMemoryStream memory;
  memory.WriteBuffer("new", 3);
  memory.SaveToFile(tmp.File("memory.bin"));
  for (const char* name : {"whole.xml", "stream.xml", "lines.txt", "memory.bin"})
    EXPECT_EQ(ModeOf(tmp.Path() / name), 0600u) << name;
}

// No owner write bit: refused, root included, as Windows refuses a read-only file, also through
// a link; nothing is written. The message names the path as given.
TEST(WriteFileAtomic, AFileItsOwnerMayNotWriteIsRefused) {
  for (const mode_t mode : {0444, 0400, 0555, 0044}) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    TempDir tmp;
    WriteBytes(tmp.Path() / "settings.bts", "old settings");
    std::filesystem::create_symlink("settings.bts", tmp.Path() / "link.bts");
    SetMode(tmp.Path() / "settings.bts", mode);
    for (const char* name : {"settings.bts", "link.bts"}) {
      EXPECT_EQ(CreateError(tmp.File(name), "new settings"),
                u"Cannot create file \"" + tmp.File(name) + u"\". Permission denied");
    }
    EXPECT_EQ(ModeOf(tmp.Path() / "settings.bts"), mode);
    SetMode(tmp.Path() / "settings.bts", 0600);
    EXPECT_EQ(ReadBytes(tmp.Path() / "settings.bts"), "old settings");
    EXPECT_EQ(tmp.Entries().size(), 2u);
  }
}

// The file as it is when the write ends decides: made read-only meanwhile, it is kept; made
// private meanwhile, the new file is private too.
TEST(WriteFileAtomic, TheTargetAsItIsAtCommitDecidesItsBits) {
  const ScopedUmask umask(022);
  struct Case {
    const char* Name;
    mode_t Meanwhile;
    bool Replaced;
  } cases[] = {
      {"made read-only", 0444, false}, {"made private", 0600, true}, {"opened to its group", 0664, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir tmp;
    const WideString file = tmp.File("settings.xml");
    WriteFileAtomic(file, "old settings", 12);
    WideString message = u"(no exception)";
    try {
      TAtomicFileStream out(file);
      out.Write("new settings", 12);
      SetMode(tmp.Path() / "settings.xml", c.Meanwhile);
      out.Commit();
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message,
              c.Replaced ? u"(no exception)" : u"Cannot create file \"" + file + u"\". Permission denied");
    EXPECT_EQ(ModeOf(tmp.Path() / "settings.xml"), c.Meanwhile);
    SetMode(tmp.Path() / "settings.xml", 0600);
    EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), c.Replaced ? "new settings" : "old settings");
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
  }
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

// In a sticky folder that everybody may write (as /tmp), a link is followed only when it belongs
// to the writer or to the folder's owner, as the kernel's protected-symlinks rule has it: another
// user's link there could send the settings anywhere. Refused, nothing changes.
TEST(WriteFileAtomic, ALinkInAStickyFolderAllWriteIsFollowedOnlyForTheUserOrTheFoldersOwner) {
  namespace fs = std::filesystem;
  const uid_t me = ::geteuid(), stranger = 4321, other = 4322;
  if (!CanGiveAway(stranger)) GTEST_SKIP() << "making links of other users needs root";
  struct Case {
    const char* Name;
    mode_t FolderMode;
    uid_t FolderOwner, LinkOwner;
    bool Chain;  // a link of the user's own, outside, leads to the one in the folder
    bool Followed;
  } cases[] = {
      {"the user's link", 01777, other, me, false, true},
      {"a stranger's link", 01777, me, stranger, false, false},
      {"a stranger's link reached through the user's", 01777, me, stranger, true, false},
      {"the folder owner's link", 01777, stranger, stranger, false, true},
      {"a stranger's link, another owns the folder", 01777, other, stranger, false, false},
      {"a stranger's link in a folder that is not sticky", 0777, me, stranger, false, true},
      {"a stranger's link in a sticky folder only its group writes", 01775, me, stranger, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir tmp;
    const fs::path shared = tmp.Path() / "shared", target = tmp.Path() / "target.xml";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, static_cast<gid_t>(-1)), 0);
    SetMode(shared, c.FolderMode);
    WriteBytes(target, "old");
    fs::create_symlink(target, shared / "out.xml");
    ASSERT_EQ(::lchown((shared / "out.xml").c_str(), c.LinkOwner, static_cast<gid_t>(-1)), 0);
    if (c.Chain) fs::create_symlink(shared / "out.xml", tmp.Path() / "mine.xml");
    const WideString written = c.Chain ? tmp.File("mine.xml") : (shared / "out.xml").u16string();

    EXPECT_EQ(CreateError(written, "new"),
              c.Followed ? u"(no exception)" : u"Cannot create file \"" + written + u"\". Permission denied");
    EXPECT_EQ(ReadBytes(target), c.Followed ? "new" : "old");
    EXPECT_TRUE(fs::is_symlink(shared / "out.xml"));
    EXPECT_EQ(tmp.Entries().size(), c.Chain ? 3u : 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
  }
}

// ---- What a killed writer left --------------------------------------------------------------

// A writer killed half-way leaves its temporary file; the next write of the same name removes it,
// and only it: never a file of a writer that may still be at work (its process runs, or it holds
// the file locked, as one in another process namespace or on another computer would), another
// user's, another name's, a name of another form or a folder.
TEST(WriteFileAtomic, TheNextWriteRemovesTheTemporaryFileOfAKilledWriter) {
  TempDir tmp;
  const WideString file = tmp.File("out.xml");
  WriteFileAtomic(file, "old", 3);
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    try {
      TAtomicFileStream out(file);
      out.Write("half", 4);
      ::kill(::getpid(), SIGKILL);  // before the stream can clean up
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string gone = std::to_string(killed), prefix = ".out.xml.~";
  std::vector<std::string> left;
  for (const std::string& name : tmp.Entries())
    if (name.rfind(prefix + gone + ".", 0) == 0) left.push_back(name);
  ASSERT_EQ(left.size(), 1u);

  std::vector<std::string> kept = {"out.xml",
                                   prefix + gone + ".5.77",                        // held locked
                                   prefix + std::to_string(::getppid()) + ".0.1",  // its process runs
                                   prefix + gone + "x.0.1",
                                   prefix + gone + ".0",
                                   ".other.xml.~" + gone + ".0.1",
                                   "out.xml.~" + gone + ".0.1"};
  for (size_t i = 1; i < kept.size(); ++i) WriteBytes(tmp.Path() / kept[i], "partial");
  const int locked = ::open((tmp.Path() / kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
  std::filesystem::create_directory(tmp.Path() / (prefix + gone + ".7.1"));
  kept.push_back(prefix + gone + ".7.1");
  if (CanGiveAway(4321)) {
    const std::string others = prefix + gone + ".6.1";
    WriteBytes(tmp.Path() / others, "partial");
    ASSERT_EQ(::chown((tmp.Path() / others).c_str(), 4321, static_cast<gid_t>(-1)), 0);
    kept.push_back(others);
  }

  WriteFileAtomic(file, "new", 3);
  ::close(locked);
  EXPECT_EQ(ReadBytes(tmp.Path() / "out.xml"), "new");
  auto entries = tmp.Entries();
  std::sort(entries.begin(), entries.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries, kept);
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
