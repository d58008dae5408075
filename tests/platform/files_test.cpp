// Program path, special folders, existence checks and the atomic file writer.
#include "platform/fs/Files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FaultyFileSystem.h"
#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/core/AtomicFileStream.h"

using namespace vlmx;

namespace {

// Tests the path helpers and the writer that replaces a file as a whole: new bytes go to a
// temporary file, which is renamed over the target at the end. The failure tests compare three
// things afterwards: the error text, the old contents and the list of entries in the folder, where
// a leftover temporary file would show up. Real obstacles such as a missing folder are tried
// first, then a file system that fails at a chosen step. The stream variant does the same for data
// arriving in pieces and needs Commit to take effect.
WideString CreateErrorOf(const WideString& path, const std::string& bytes) {
  try {
    WriteFileAtomic(path, bytes.data(), bytes.size());
  } catch (const EFCreateError& e) {
    return e.Message();
  }
  return u"(no exception)";
}

// Accepts both separators and leaves the last one out, so "a/b/c.xml" gives "a/b". A path without
// a separator comes back whole.
WideString ExtractFolder(const WideString& path) { return path.substr(0, path.find_last_of(u"/\\")); }

}  // namespace

TEST(Files, ProgramPathAndSpecialFolders) {
  const WideString exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(FileExists(exe));
  const WideString dir = ExecutableDir();
  EXPECT_TRUE(DirectoryExists(dir));
  // The folder is returned without a trailing delimiter, so callers add one before a file name.
  EXPECT_EQ(exe.substr(0, dir.size() + 1), dir + PathDelimiter());
  // Ties the test to the name of the test program; renaming the executable or its target needs a
  // change here.
  EXPECT_NE(exe.find(u"platform_tests"), WideString::npos);
  EXPECT_TRUE(DirectoryExists(WindowsDir()));
  EXPECT_FALSE(UserAppDataDir().empty());
}

// The two existence checks exclude each other: a folder is no file and a file is no folder.
// Creating and deleting report failure through the result and not by an exception, as the second
// call of each shows.
TEST(Files, ExistenceCreationAndDeletion) {
  TempDir tmp;
  const WideString folder = tmp.File("sub");
  const WideString file = tmp.File("file.txt");
  EXPECT_FALSE(DirectoryExists(folder));
  EXPECT_TRUE(CreateDir(folder));
  EXPECT_FALSE(CreateDir(folder));  // exists already
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_FALSE(FileExists(folder));
  EXPECT_FALSE(CreateDir(tmp.File("a/b")));  // one level only
  WriteFileAtomic(file, "x", 1);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DeleteFileAt(file));
  EXPECT_FALSE(DeleteFileAt(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(u""));
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const WideString file = tmp.File("settings.xml");
  WriteFileAtomic(file, "first", 5);
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "first");
  const std::string second(200000, 'z');
  WriteFileAtomic(file, second.data(), second.size());
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), second);
  // A null pointer is allowed with size 0 and leaves an empty file, not a missing one.
  WriteFileAtomic(file, nullptr, 0);
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
  // A long name still fits the temporary name within the file system's limit.
  const std::string longName(200, 'n');
  WriteFileAtomic(tmp.File(longName), "x", 1);
  EXPECT_EQ(ReadBytes(tmp.Path() / longName), "x");
}

// Three obstacles that exist on a real disk: a missing folder, a regular file used as a folder,
// and a folder at the target path. The writer creates no missing folders.
TEST(WriteFileAtomic, FailureRaisesAndKeepsTheOldFile) {
  TempDir tmp;
  const WideString missingFolder = tmp.File("missing/out.txt");
  WideString message = CreateErrorOf(missingFolder, "data");
  EXPECT_TRUE(IsFileError(message, u"Cannot create file", missingFolder));

  // A parent that is a regular file.
  WriteFileAtomic(tmp.File("plain"), "keep", 4);
  const WideString underFile = tmp.File("plain") + PathDelimiter() + u"out.txt";
  message = CreateErrorOf(underFile, "data");
  EXPECT_TRUE(IsFileError(message, u"Cannot create file", underFile));

  // A folder in the way of the target.
  std::filesystem::create_directory(tmp.Path() / "folder");
  message = CreateErrorOf(tmp.File("folder"), "data");
  EXPECT_TRUE(IsFileError(message, u"Cannot create file", tmp.File("folder")));
  EXPECT_TRUE(DirectoryExists(tmp.File("folder")));

  EXPECT_EQ(ReadBytes(tmp.Path() / "plain"), "keep");
  auto entries = tmp.Entries();
  // Directory listings come in no fixed order, so the names are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"folder", "plain"}));
}

// Each step of the writer failing: the old file stays whole (or no file appears), the temporary
// file is gone, and the error names the file and the OS's reason.
TEST(WriteFileAtomic, AFailureAtAnyStepLeavesTheOldFileWhole) {
  const uint32_t code = 5;  // any OS code will do: the message carries its text
  const TFaultyFileSystem::TStep steps[] = {TFaultyFileSystem::fsOpen,   TFaultyFileSystem::fsWrite,
                                            TFaultyFileSystem::fsSync,   TFaultyFileSystem::fsClose,
                                            TFaultyFileSystem::fsRename, TFaultyFileSystem::fsMode};
  const std::string replacement(100000, 'n');
  for (const bool hadFile : {true, false}) {
    for (const TFaultyFileSystem::TStep step : steps) {
      SCOPED_TRACE(::testing::Message() << "step " << step << (hadFile ? " replacing" : " creating"));
      TempDir tmp;
      const WideString file = tmp.File("settings.xml");
      if (hadFile) WriteFileAtomic(file, "old settings", 12);
      TFaultyFileSystem fs(step, code);
      WideString message = u"(no exception)";
      try {
        WriteFileAtomic(fs, file, replacement.data(), replacement.size());
      } catch (const EFCreateError& e) {
        message = e.Message();
      }
      EXPECT_EQ(message, u"Cannot create file \"" + file + u"\". " + SysErrorMessage(code));
      if (hadFile) {
        EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "old settings");
        EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
      } else {
        EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
      }
      EXPECT_EQ(fs.Temporaries.size(), step == TFaultyFileSystem::fsOpen ? 0u : 1u);
    }
  }
  // The same writer without a fault replaces the file.
  TempDir tmp;
  TFaultyFileSystem fs(TFaultyFileSystem::fsNone, code);
  WriteFileAtomic(fs, tmp.File("settings.xml"), replacement.data(), replacement.size());
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), replacement);
  ASSERT_EQ(fs.Temporaries.size(), 1u);
  EXPECT_EQ(ExtractFolder(fs.Temporaries[0]), ExtractFolder(tmp.File("settings.xml")));
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
}

// A document written piece by piece: nothing of it replaces the file before Commit, pieces larger
// and smaller than the staging arrive in order, and a stream given up leaves the file as it was.
TEST(TAtomicFileStream, PiecesReplaceTheFileOnlyOnCommit) {
  TempDir tmp;
  const WideString file = tmp.File("settings.xml");
  WriteFileAtomic(file, "old settings", 12);
  std::string expected;
  {
    TAtomicFileStream out(file);
    for (size_t size : {size_t{1}, size_t{70000}, size_t{3}, size_t{65535}, size_t{65536}, size_t{200000}}) {
      // The letter depends on the bytes written so far, which gives neighbouring pieces different
      // letters: the first is all 'a', the second, at offset 1, all 'b'. Swapped or lost pieces
      // then change the result.
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      EXPECT_EQ(out.Write(piece.data(), static_cast<int64_t>(size)), static_cast<int64_t>(size));
      expected += piece;
    }
    EXPECT_EQ(out.Size(), static_cast<int64_t>(expected.size()));
    // A seek of 0 from the current place only reports the position and is allowed; going back to
    // the beginning is refused with -1, as the data can only be appended.
    EXPECT_EQ(out.Seek(0, TSeekOrigin::soCurrent), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(out.Seek(0, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "old settings");
    out.Commit();
  }
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), expected);
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});

  {
    // Leaving the block without Commit gives the stream up; its destructor has to remove the
    // temporary file.
    TAtomicFileStream abandoned(file);
    abandoned.Write("new", 3);
  }
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), expected);
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
}

// One fault strikes while data is written, the other during the final rename. Construction, Write
// and Commit all stand inside the try block, so the test does not depend on which call reports the
// error.
TEST(TAtomicFileStream, AFailedWriteRaisesAndKeepsTheOldFile) {
  const uint32_t code = 5;
  for (const TFaultyFileSystem::TStep step : {TFaultyFileSystem::fsWrite, TFaultyFileSystem::fsRename}) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    TempDir tmp;
    const WideString file = tmp.File("settings.xml");
    WriteFileAtomic(file, "old settings", 12);
    TFaultyFileSystem fs(step, code);
    WideString message = u"(no exception)";
    try {
      // The stream is destroyed as the exception leaves the block, so its cleanup is done before
      // the folder is inspected.
      TAtomicFileStream out(fs, file);
      const std::string piece(100000, 'n');
      out.Write(piece.data(), static_cast<int64_t>(piece.size()));
      out.Commit();
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, u"Cannot create file \"" + file + u"\". " + SysErrorMessage(code));
    EXPECT_EQ(ReadBytes(tmp.Path() / "settings.xml"), "old settings");
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.xml"});
  }
}

// A file the user may not write is not replaced, as Windows refuses a read-only file: the file
// error, the file as it was and no temporary file, whether written whole or as a stream; once
// writable again it is replaced.
TEST(WriteFileAtomic, AFileWithoutWritePermissionIsRefusedAndKept) {
  namespace fs = std::filesystem;
  TempDir tmp;
  const WideString file = tmp.File("settings.bts");
  WriteFileAtomic(file, "old settings", 12);
  fs::permissions(tmp.Path() / "settings.bts",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(IsFileError(CreateErrorOf(file, "new settings"), u"Cannot create file", file));
  WideString message = u"(no exception)";
  try {
    TAtomicFileStream out(file);
    out.Write("new settings", 12);
    out.Commit();
  } catch (const EFCreateError& e) {
    message = e.Message();
  }
  EXPECT_TRUE(IsFileError(message, u"Cannot create file", file));
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.bts"), "old settings");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{"settings.bts"});

  fs::permissions(tmp.Path() / "settings.bts", fs::perms::owner_write, fs::perm_options::add);
  WriteFileAtomic(file, "new settings", 12);
  EXPECT_EQ(ReadBytes(tmp.Path() / "settings.bts"), "new settings");
}
