// The hive files on Linux: read when first opened, written atomically only after a change, never
// when malformed, and chosen by the registry directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "FileTestSupport.h"
#include "ScopedEnv.h"
#include "platform/registry/HiveFileRegistry.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// Tells whether a hive was replaced: a file moved over the old one brings its own inode, while an
// untouched file keeps it. A missing file gives 0.
ino_t InodeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Opens the key if it exists, and a null path stands for the parent itself. An exception from the
// call passes through, which the tests of damaged hives and failed folders rely on.
HKEY CreateKey(HKEY parent, const WideChar* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

std::string Fixture(const std::string& name) {
  return ReadBytes(std::filesystem::path(VLMX_TEST_DATA_DIR) / "platform" / "registry" / name);
}

// The order of the members matters: the folder must exist before the driver gets its path, and the
// override needs a finished driver. They end in reverse, so the folder is removed last.
class HiveFiles : public ::testing::Test {
 protected:
  // The driver is pointed at a subfolder that does not exist yet, which lets the tests see whether
  // a call creates it.
  HiveFiles() : Driver((Dir.Path() / "registry").u16string()), Use(Driver) {}
  std::filesystem::path Hive() const { return Dir.Path() / "registry" / "user.reg"; }

  TempDir Dir;
  THiveFileRegistry Driver;
  TRegistryDriverOverride Use;
};

TEST_F(HiveFiles, NothingChangedWritesNothingAndCreatesNothing) {
  HKEY key = nullptr;
  // A hive without a file reads as empty, so a key in it is simply not found. No folder appears
  // for it either.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  key = CreateKey(HKEY_CURRENT_USER, nullptr);  // opens the root: no change
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "registry"));

  std::filesystem::create_directories(Hive().parent_path());
  WriteBytes(Hive(), Fixture("wine-user.reg"));
  const ino_t before = InodeOf(Hive());
  // The key is already in the sample, so the create call only opens it and counts as no change.
  key = CreateKey(HKEY_CURRENT_USER, u"Software\\VT");
  EXPECT_EQ(ReadTestValue(key, u"Dw").Data, RawBytes("\x78\x56\x34\x12", 4));
  // Writing what is already there is no change to the file either.
  EXPECT_EQ(SetTestValue(key, u"Dw", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Equal bytes alone would also result from a needless rewrite. The same inode shows that the
  // file was not replaced.
  EXPECT_EQ(InodeOf(Hive()), before);
  EXPECT_EQ(ReadBytes(Hive()), Fixture("wine-user.reg"));
}

TEST_F(HiveFiles, ChangesAreWrittenWhenTheLastHandleCloses) {
  HKEY first = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  // A second handle in the same hive, on another key. It delays the write when the changed key is
  // closed, as the hive waits for its last handle.
  HKEY second = CreateKey(HKEY_CURRENT_USER, u"Software");
  ASSERT_EQ(SetTestValue(first, u"v", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(Hive())) << "a handle is still open";
  EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
  ASSERT_TRUE(std::filesystem::exists(Hive()));
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "registry" / "user.reg.lock"));
  // Only HKEY_CURRENT_USER was used, so the other hive has no file.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "registry" / "system.reg"));

  // Another registry on the same directory (another process) reads it back.
  THiveFileRegistry other((Dir.Path() / "registry").u16string());
  // Stays in force to the end of the test, so the flush further down goes through this second
  // registry as well.
  TRegistryDriverOverride useOther(other);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\VLMX", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadTestValue(key, u"v").Data, SzBytes(u"x"));
  RegCloseKey(key);

  // RegFlushKey writes without waiting for the close.
  key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"w", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  const ino_t before = InodeOf(Hive());
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  // The new file is complete before it takes the place of the old one. Both exist for a moment, so
  // their inodes can't be equal.
  EXPECT_NE(InodeOf(Hive()), before);
  RegCloseKey(key);
}

TEST_F(HiveFiles, AHiveKeptAfterItsLastCloseIsReadAgainOnceTheFileChanges) {
  // Opens, reads and closes, so each call is a fresh first open of a hive that no handle holds. A
  // missing key gives the bytes "gone", which no stored text equals.
  auto valueNow = [](HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, u"Software\\vlmx", 0, KEY_READ, &key) != ERROR_SUCCESS) return RawBytes("gone");
    RawBytes data = ReadTestValue(key, u"v").Data;
    RegCloseKey(key);
    return data;
  };
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"one")), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(valueNow(HKEY_CURRENT_USER), SzBytes(u"one"));
  {
    // Another process replaces the file (a new inode of the same size).
    THiveFileRegistry other((Dir.Path() / "registry").u16string());
    // Ends with the block, after which the calls go to the fixture's driver again, the one that
    // has already read "one".
    TRegistryDriverOverride useOther(other);
    key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
    // "two" is as long as "one", so the size of the file can't give the change away.
    ASSERT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"two")), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_EQ(valueNow(HKEY_CURRENT_USER), SzBytes(u"two"));
  // A change in place, same inode and size.
  std::string text = ReadBytes(Hive());
  const size_t at = text.find("\"two\"");
  ASSERT_NE(at, std::string::npos);
  // Five characters are replaced by five, the three letters and their quotes, which keeps the size
  // of the file.
  text.replace(at, 5, "\"six\"");
  const ino_t inode = InodeOf(Hive());
  {
    // This mode overwrites from the start without truncating or replacing the file. With inode and
    // size unchanged, the file's times are what is left to show the edit.
    std::FILE* f = std::fopen(Hive().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(InodeOf(Hive()), inode);
  EXPECT_EQ(valueNow(HKEY_CURRENT_USER), SzBytes(u"six"));
  std::filesystem::remove(Hive());
  // A deleted file counts as a change too: the content read earlier must not be served from
  // memory.
  EXPECT_EQ(valueNow(HKEY_CURRENT_USER), RawBytes("gone"));
}

TEST_F(HiveFiles, KeysAndValuesItDoesNotTouchStayAsTheyWere) {
  std::filesystem::create_directories(Hive().parent_path());
  const std::string old = Fixture("wine-user.reg");
  WriteBytes(Hive(), old);
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"v", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  RegCloseKey(key);

  // The new text is the old one with the new key's lines in their place (keys in name order).
  std::string text = ReadBytes(Hive());
  // The file doubles the backslash in a key path and the C++ literal doubles each again, hence
  // four here. The leading newline ties the match to the start of a line.
  const size_t begin = text.find("\n[Software\\\\vlmx] ");
  ASSERT_NE(begin, std::string::npos) << text;
  // The new key stands before VT since names are ordered without regard to case, and "vl" comes
  // before "vt".
  const size_t end = text.find("\n[Software\\\\VT] ");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(text.substr(begin, end - begin).find("\n\"v\"=dword:00000001\n"), std::string::npos);
  // Cutting out the new section must give back the old text byte for byte, which covers the times
  // and the spelling of the other keys as well.
  text.erase(begin, end - begin);
  EXPECT_EQ(text, old);
}

TEST_F(HiveFiles, AChangeUndoneBeforeTheCloseWritesNothing) {
  std::filesystem::create_directories(Hive().parent_path());
  WriteBytes(Hive(), Fixture("wine-user.reg"));
  const ino_t before = InodeOf(Hive());
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\VT2");
  // Type and data are both kept, because the value counts as restored only if the two match again.
  const TTestValue old = ReadTestValue(key, u"ctl");
  ASSERT_EQ(SetTestValue(key, u"ctl", REG_SZ, SzBytes(u"other")), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"empm"), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"ctl", old.Type, old.Data), ERROR_SUCCESS);
  // An empty list is stored as a lone terminator, which puts the deleted value back as it was.
  ASSERT_EQ(SetTestValue(key, u"empm", REG_MULTI_SZ, SzBytes(u"")), ERROR_SUCCESS);
  // The handle in key stays open meanwhile, so closing this one does not yet write the hive with
  // the extra key in it.
  HKEY added = CreateKey(key, u"added");
  EXPECT_EQ(RegCloseKey(added), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"added"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // What counts is the difference from the file at the last close, not whether something was
  // changed in between.
  EXPECT_EQ(InodeOf(Hive()), before);
  EXPECT_EQ(ReadBytes(Hive()), Fixture("wine-user.reg"));
}

TEST_F(HiveFiles, KeysNotTouchedKeepTheirLinesAndStayReadableAfterAFlush) {
  // Lines the writer would put otherwise (a comment, spaces around '='): kept as they are.
  std::filesystem::create_directories(Hive().parent_path());
  const std::string untouched =
      "\n[Software\\\\a] 1700000000\n#time=1da1747c66d0000\n; a note\n\"v\" = dword:00000002\n";
  const std::string old = std::string("WINE REGISTRY Version 2\n") + untouched +
                          "\n[Software\\\\b] 1700000000\n#time=1da1747c66d0000\n\"w\"=\"x\"\n";
  WriteBytes(Hive(), old);
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\b");
  ASSERT_EQ(SetTestValue(key, u"w", REG_SZ, SzBytes(u"y")), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const std::string text = ReadBytes(Hive());
  // The header line has 24 characters with its newline. The section of the untouched key has to
  // follow at once, with its note and the spaces around the equals sign.
  EXPECT_EQ(text.substr(0, 24 + untouched.size()), std::string("WINE REGISTRY Version 2\n") + untouched);
  EXPECT_NE(text.find("\"w\"=\"y\"\n"), std::string::npos) << text;

  // The hive is still held: the key never read takes its value from the text just written.
  HKEY other = nullptr;
  // This key was not read before the flush, and the file has been rewritten since. Its value must
  // still be found in the text the driver holds now.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\a", 0, KEY_READ, &other), ERROR_SUCCESS);
  EXPECT_EQ(ReadTestValue(other, u"v").Data, RawBytes("\2\0\0\0", 4));
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Closing after the flush adds no further change to the file.
  EXPECT_EQ(ReadBytes(Hive()), text);
}

TEST_F(HiveFiles, AMalformedHiveIsAnErrorNamingTheLineAndIsNeverOverwritten) {
  std::filesystem::create_directories(Hive().parent_path());
  const std::string bad =
      "WINE REGISTRY Version 2\n\n[Software\\\\a] 1700000000\n\"good\"=dword:00000001\n\n"
      "[Software\\\\b] 1700000000\n\"bad\"=dword:xyz\n";
  WriteBytes(Hive(), bad);
  const std::string where = WideToUtf8(Hive().u16string());

  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\a");  // the malformed key is not read yet
  EXPECT_EQ(ReadTestValue(key, u"good").Data, RawBytes("\1\0\0\0", 4));
  // The changed key is a good one, yet the fault in the other key stops the change. Reading puts
  // up with an unread bad key, but changing does not.
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { SetTestValue(key, u"new", REG_SZ, SzBytes(u"x")); }),
            where + ":7: a dword value without hex digits");
  // Every kind of change stops there, the same way.
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { RegDeleteValueW(key, u"good"); }),
            where + ":7: a dword value without hex digits");
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { CreateKey(key, u"sub"); }),
            where + ":7: a dword value without hex digits");
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\a"); }),
            where + ":7: a dword value without hex digits");
  // None of the four refused changes took hold: the value is still there, and the close that
  // follows has nothing to write.
  EXPECT_EQ(ReadTestValue(key, u"good").Data, RawBytes("\1\0\0\0", 4));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(ReadBytes(Hive()), bad);

  WriteBytes(Hive(), "WINE REGISTRY Version 2\n[Software\n");
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { CreateKey(HKEY_CURRENT_USER, u"Software"); }),
            where + ":2: a key path without its closing ']'");
}

TEST_F(HiveFiles, AWriteThatFailsKeepsTheOldFileAndTheChanges) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"old")), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const std::string old = ReadBytes(Hive());
  // 8192 bytes, written out as hex digits, take far more than the 4096 bytes the file may have
  // below.
  ASSERT_EQ(SetTestValue(key, u"v", REG_BINARY, RawBytes(8192, 'n')), ERROR_SUCCESS);

  // A file size limit makes the write fail (EFBIG), as a full disk would, even as root.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Crossing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered. It can be raised again afterwards without special rights,
  // which would not hold for the hard one.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string flushed = MessageOf<EFCreateError>([&] { RegFlushKey(key); });
  // The flush throws, but the close answers the same failure with a code. Both results are kept
  // and checked once the limit and the signal handler are back, so the checks run under normal
  // conditions.
  const LSTATUS closed = RegCloseKey(key);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(flushed, "Cannot create file \"" + WideToUtf8(Hive().u16string()) + "\". File too large");
  EXPECT_EQ(closed, ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(ReadBytes(Hive()), old);
  // The change is still held, and the next close writes it.
  key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  // The value comes from memory, as the file still has the old text. The failed close gave up its
  // handle but not the change.
  EXPECT_EQ(ReadTestValue(key, u"v").Data, RawBytes(8192, 'n'));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_NE(ReadBytes(Hive()), old);
}

TEST_F(HiveFiles, AKilledWriterNeverLeavesAPartialHive) {
  int checked = 0;
  for (int round = 0; round < 4; ++round) {
    // The rounds share one folder, so each new writer starts among whatever the killed one left
    // there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      THiveFileRegistry own((Dir.Path() / "registry").u16string());
      TRegistryDriverOverride useOwn(own);
      // The child does not leave this loop and ends by the signal alone, so it never runs the rest
      // of the test.
      for (unsigned n = 0;; ++n) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        // Each pass fills the value with another byte, wrapping after 256, so there is something
        // to write each time, and a file mixed from two passes would show two different bytes.
        SetTestValue(key, u"big", REG_BINARY, RawBytes(300000, static_cast<char>(n)));
        RegCloseKey(key);
      }
    }
    // The first hive written (a slow or sanitized build may take a while), then the kill falls at
    // some point of a later write.
    for (int wait = 0; wait < 3000 && !std::filesystem::exists(Hive()); ++wait) usleep(10000);
    // Waits 20, 90, 160 and 230 ms in the four rounds, so that the kill falls at different points
    // of a write.
    usleep(20000 + 70000 * round);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone. Before that, it might still replace the file while it
    // is being read.
    waitpid(child, &status, 0);
    // A round without a file proves nothing and is skipped. The count checked at the end keeps the
    // test from passing when this happens in all rounds.
    if (!std::filesystem::exists(Hive())) continue;
    THive hive;
    // Parsed directly and not through a driver. ParseAll reads the keys whose content is otherwise
    // left until needed, so damage in one of them is not missed.
    ReadHiveText(hive, ReadBytes(Hive()), u"user.reg");
    hive.ParseAll();
    const THiveKey* key = hive.Root()->FindChild(u"Software")->FindChild(u"vlmx");
    ASSERT_NE(key, nullptr);
    const RawBytes& data = key->FindValue(u"big")->Data;
    ASSERT_EQ(data.size(), 300000u);
    // The size alone would also fit a mixture of two writes. All bytes equal to the first mean
    // that the value comes from one pass.
    EXPECT_EQ(data, RawBytes(300000, data[0]));
    ++checked;
  }
  EXPECT_GT(checked, 0) << "the writer never got a hive written";
}

TEST(RegistryDirectory, OptionThenRegistryVariableThenWinePrefixThenTheDefault) {
  ScopedEnv registry("VLMX_REGISTRY"), prefix("WINEPREFIX"), xdg("XDG_DATA_HOME"), home("HOME");
  // The slash at the end must not show up doubled in the default paths expected below.
  home.Set("/home/someone/");
  struct Case {
    const char *Option, *Registry, *Prefix, *DataHome;  // nullptr: not set
    const char16_t *Directory, *NamedBy;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, u"/home/someone/.local/share/vellumix/registry", u""},
      {nullptr, nullptr, nullptr, "relative/is/ignored", u"/home/someone/.local/share/vellumix/registry",
       u""},
      {nullptr, nullptr, nullptr, "/data", u"/data/vellumix/registry", u""},
      {nullptr, nullptr, "", "/data", u"/data/vellumix/registry", u""},  // empty is unset
      {nullptr, nullptr, "/home/someone/.wine", "/data", u"/home/someone/.wine", u"WINEPREFIX"},
      {nullptr, nullptr, "relative", nullptr, u"relative", u"WINEPREFIX"},  // refused when used
      {nullptr, "", "/home/someone/.wine", nullptr, u"/home/someone/.wine", u"WINEPREFIX"},
      {nullptr, "/wine/prefix", "/home/someone/.wine", "/data", u"/wine/prefix", u"VLMX_REGISTRY"},
      {"/from/option", "/wine/prefix", "/home/someone/.wine", "/data", u"/from/option", u"--registry"},
  };
  for (const Case& c : cases) {
    // Each row sets the three variables anew, a null pointer removing one, so nothing carries over
    // from the row before.
    registry.Set(c.Registry);
    prefix.Set(c.Prefix);
    xdg.Set(c.DataHome);
    if (c.Option) SetRegistryDirectory(Utf8ToWide(c.Option));
    const TRegistryDirectoryChoice choice = ChooseRegistryDirectory();
    EXPECT_EQ(choice.Directory, c.Directory) << WideToUtf8(c.Directory);
    EXPECT_EQ(choice.NamedBy, c.NamedBy) << WideToUtf8(c.Directory);
    EXPECT_EQ(RegistryDirectory(), c.Directory);
    // A driver made without a folder takes the chosen one, so its hive lies where
    // RegistryDirectory() points.
    EXPECT_EQ(THiveFileRegistry().HiveFileName(THiveKind::Machine), WideString(c.Directory) + u"/system.reg");
    if (c.Option) {
      // An empty folder withdraws the option. The variables of that row are still set, so
      // VLMX_REGISTRY with /wine/prefix is next in rank.
      SetRegistryDirectory(WideString());  // back to the environment's choice
      EXPECT_EQ(RegistryDirectory(), u"/wine/prefix");
    }
  }
}

// The registry folder set for a scope (--registry), then the environment's choice again.
struct OptionFolder {
  // The destructor clears the option, which would otherwise stay set for the tests that run later
  // in the process.
  explicit OptionFolder(const std::filesystem::path& dir) { SetRegistryDirectory(dir.u16string()); }
  ~OptionFolder() { SetRegistryDirectory(WideString()); }
};

TEST(RegistryFolder, AFolderNamedByTheOptionOrTheEnvironmentMustExist) {
  TempDir dir;
  WriteBytes(dir.Path() / "file", "x");
  ScopedEnv registry("VLMX_REGISTRY"), prefix("WINEPREFIX");
  registry.Set(nullptr);
  prefix.Set(nullptr);
  const std::string typo = (dir.Path() / "typo").native(), file = (dir.Path() / "file").native();
  struct Case {
    const char* NamedBy;
    std::string Folder;
    const char* Problem;
  } cases[] = {
      {"--registry", typo, "does not exist."},
      {"VLMX_REGISTRY", typo, "does not exist."},
      {"WINEPREFIX", typo, "does not exist."},
      {"--registry", file, "is not a folder."},
      {"WINEPREFIX", file, "is not a folder."},
      {"WINEPREFIX", "relative", "is not an absolute path."},
      {"WINEPREFIX", "relative/", "is not an absolute path."},
  };
  // One driver serves all rows and is made before a folder is named, so the folder has to be
  // looked up when a hive is opened and not in the constructor.
  THiveFileRegistry driver;
  TRegistryDriverOverride use(driver);
  for (const Case& c : cases) {
    const std::string name = c.NamedBy;
    // Filled only for the rows that use the option, and emptied at the end of each pass, so the
    // next row starts without it.
    std::optional<OptionFolder> option;
    if (name == "--registry") option.emplace(c.Folder);
    (name == "VLMX_REGISTRY" ? registry : prefix).Set(name == "--registry" ? nullptr : c.Folder.c_str());
    // Messages show the folder without its closing slashes, so "relative/" is expected as
    // "relative".
    std::string folder = c.Folder;
    while (folder.back() == '/') folder.pop_back();
    const std::string expected = "Cannot open file \"" + folder + "/user.reg\". The registry folder \"" +
                                 folder + "\" named by " + name + " " + c.Problem;
    HKEY key = nullptr;
    // Reading is refused just like creating. A mistyped folder must not pass for an empty
    // registry, where the answer would be ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(
        MessageOf<EFOpenError>([&] { RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key); }),
        expected);
    EXPECT_EQ(MessageOf<EFOpenError>([&] { key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx"); }),
              expected);
    // Null as long as the call throws as expected. If it did not, the handle is closed here so
    // that it can't upset the following rows.
    if (key != nullptr) RegCloseKey(key);
    EXPECT_EQ(driver.OpenHandleCount(), 0);
    registry.Set(nullptr);
    prefix.Set(nullptr);
  }
  // The refused calls made neither the missing folder nor a lock file, and the check after the
  // next looks for "relative" in the working folder.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file"});  // nothing made
  EXPECT_EQ(ReadBytes(dir.Path() / "file"), "x");
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST(RegistryFolder, OnlyTheDefaultFolderIsMadeWhenAHiveIsWritten) {
  TempDir dir;
  ScopedEnv registry("VLMX_REGISTRY"), prefix("WINEPREFIX"), xdg("XDG_DATA_HOME");
  registry.Set(nullptr);
  prefix.Set(nullptr);
  // Nothing else names a folder here, so the default below this path applies, and neither it nor
  // its parents exist yet.
  xdg.Set((dir.Path() / "data").c_str());
  THiveFileRegistry driver;
  TRegistryDriverOverride use(driver);
  HKEY key = nullptr;
  // Reading a default folder that is missing is no error, unlike a named one: the registry is just
  // empty, and nothing is created.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "data"));
  key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The write made three levels at once: data, vellumix and registry.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / "data" / "vellumix" / "registry" / "user.reg"));
}

TEST(RegistryFolder, ANamedFolderGoneBeforeTheWriteIsNotMadeAgain) {
  TempDir dir;
  const std::filesystem::path folder = dir.Path() / "registry";
  std::filesystem::create_directories(folder);
  const OptionFolder option(folder);
  THiveFileRegistry driver;
  TRegistryDriverOverride use(driver);
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\vlmx");
  ASSERT_EQ(SetTestValue(key, u"v", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  // This call removes a folder only if it is empty, so it also relies on the changes so far having
  // left no file in it.
  std::filesystem::remove(folder);
  // The folder existed when the hive was opened, so it has to be checked again at the write. A
  // named folder is reported as missing and not made, unlike the default one.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { RegFlushKey(key); }),
            "Cannot create file \"" + (folder / "user.reg").native() + "\". The registry folder \"" +
                folder.native() + "\" named by --registry does not exist.");
  EXPECT_EQ(RegCloseKey(key), ERROR_REGISTRY_IO_FAILED);  // the change is held
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
