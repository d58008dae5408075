// The atomic writer on Windows: a target held open without delete sharing can't be replaced;
// what a writer that is gone left is removed.
#include <gtest/gtest.h>
#include <process.h>

#include <algorithm>

#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"

using namespace vlmx;

// Checks the atomic writer and the folder functions against Windows rules for sharing, devices and
// paths. A stream held on the target makes the replacement fail, after which the old content and a
// single folder entry must remain; the same write then succeeds once the stream's block has ended.
TEST(WriteFileAtomic, TargetHeldOpenKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir tmp;
  const WideString file = tmp.File("settings.xml");
  WriteFileAtomic(file, "old", 3);
  {
    // The block sets how long the handle lives: it must be open during the failing write and
    // closed before the last one.
    TFileStream reader(file, fmOpenRead | fmShareDenyNone);
    WideString message;
    try {
      WriteFileAtomic(file, "new content", 11);
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
    EXPECT_TRUE(IsFileError(message, u"Cannot create file", file));
  }
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "old");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
  WriteFileAtomic(file, "new", 3);  // works again once the file is closed
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "new");
}

TEST(Files, WindowsFolders) {
  EXPECT_EQ(PathDelimiter(), u'\\');
  EXPECT_TRUE(DirectoryExists(UserAppDataDir()));
  // The system drive varies, so the test looks for a drive colon and backslash and not a fixed
  // path.
  EXPECT_NE(WindowsDir().find(u":\\"), WideString::npos);
}

TEST(WriteFileAtomic, DevicesAreWrittenDirectlyAndFoldersRefused) {
  TempDir tmp;
  WriteFileAtomic(u"NUL", "settings", 8);  // the null device takes the bytes; no file appears
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});

  std::filesystem::create_directory(tmp.Path() / "folder");
  WideString message;
  try {
    WriteFileAtomic(tmp.File("folder"), "x", 1);
  } catch (const EFCreateError& e) {
    message = e.Message();
  }
  // The message stays empty if nothing was thrown, so this check also proves the refusal.
  EXPECT_TRUE(IsFileError(message, u"Cannot create file", tmp.File("folder")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.Path() / "folder"));
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"folder"});
}

// The temporary file of a writer whose process is gone goes with the next write of that name;
// one of a live process (this one), one a writer holds open, another name's, names of another
// form and a folder stay.
TEST(WriteFileAtomic, TheNextWriteRemovesTheTemporaryFileOfAWriterThatIsGone) {
  TempDir tmp;
  const WideString file = tmp.File("out.xml");
  WriteFileAtomic(file, "old", 3);
  const std::string gone = "4294967292";  // an id no process has
  const std::string stale = "~out.xml." + gone + ".0.tmp", held = "~out.xml." + gone + ".1.tmp";
  std::vector<std::string> kept = {"out.xml",
                                   held,
                                   "~out.xml." + std::to_string(_getpid()) + ".0.tmp",
                                   "~other.xml." + gone + ".0.tmp",
                                   "~out.xml." + gone + ".tmp",
                                   "~out.xml." + gone + ".0.bak",
                                   "~out.xml.x" + gone + ".0.tmp"};
  for (size_t i = 1; i < kept.size(); ++i) WriteBytes(tmp.Path() / kept[i], "partial");
  WriteBytes(tmp.Path() / stale, "partial");
  std::filesystem::create_directory(tmp.Path() / ("~out.xml." + gone + ".2.tmp"));
  kept.push_back("~out.xml." + gone + ".2.tmp");
  {
    TFileStream writer(tmp.File(held), fmOpenReadWrite | fmShareDenyNone);
    WriteFileAtomic(file, "new", 3);
  }
  EXPECT_EQ(ReadBytes(tmp.Path() / "out.xml"), "new");
  auto entries = tmp.Entries();
  std::sort(entries.begin(), entries.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries, kept);
}
