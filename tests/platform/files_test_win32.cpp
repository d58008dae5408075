// The atomic writer on Windows: a target held open without delete sharing can't be replaced.
#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"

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
