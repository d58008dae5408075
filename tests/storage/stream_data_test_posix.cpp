// File-backed storage data on Linux: '/' separates directories and a full path's root "/" is its
// drive part; the permission bits of a file saved.
#include <gtest/gtest.h>

#include "../platform/FileModeSupport_posix.h"
#include "../platform/FileTestSupport.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/file/rsStreamData.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

// A full path begins with the root "/", Linux's drive part: its folder stands as given whatever
// FileDir names, while the name and extension rules still apply.
TEST(TrsStreamData, FullPathsStandAsGivenForEveryFileDir) {
  const WideString exe = ChangeFileExt(ExtractFileName(ExecutablePath()), u"");
  struct Case {
    TrsStreamDataOptions Options;
    WideString FileName;
    WideString Expected;
  };
  const Case cases[] = {
      {{}, u"/t/a.xml", u"/t/a.xml"},
      {{}, u"/t/a.XML", u"/t/a.XML"},  // the extension as written
      {{}, u"/t/a", u"/t/a.xml"},      // the default extension
      {{}, u"/a.cfg", u"/a.cfg"},
      {{}, u"//t//a.xml", u"//t//a.xml"},
      {{doAutoName}, u"/t/a.cfg", u"/t/" + exe + u".cfg"},  // the program's name, the folder given
      {{doAutoName}, u"/t/", u"/t/" + exe + u".xml"},
  };
  TrsXMLData data(nullptr);
  for (const TrsStreamFileDir dir : {fdCustom, fdApplication, fdWindows, fdUserProfile}) {
    for (const Case& c : cases) {
      data.SetFileDir(dir);
      data.SetOptions(c.Options);
      data.SetFileName(c.FileName);
      EXPECT_EQ(WideToUtf8(data.FullFileName()), WideToUtf8(c.Expected))
          << WideToUtf8(c.FileName) << " FileDir " << static_cast<int>(dir);
    }
  }
  EXPECT_EQ(ExtractFileDrive(u"/t/a.xml"), u"/");
  for (const char16_t* name : {u"t/a.xml", u"c:\\t\\a.xml", u"\\\\server\\share\\a.xml", u""})
    EXPECT_EQ(ExtractFileDrive(name), u"") << WideToUtf8(name);
  // Names that do not begin with '/' are relative: FileDir's folder comes first.
  data.SetOptions({});
  data.SetFileDir(fdApplication);
  data.SetFileName(u"t/a.xml");
  EXPECT_EQ(data.FullFileName(), ExecutableDir() + u"/t/a.xml");
  data.SetFileName(u"c:\\t\\a.xml");  // no drive, no folder here: one name
  EXPECT_EQ(data.FullFileName(), ExecutableDir() + u"/c:\\t\\a.xml");
  data.SetFileDir(fdCustom);
  EXPECT_EQ(data.FullFileName(), u"c:\\t\\a.xml");
}

TEST(TrsStreamData, DesignModeFullPathIsCustomAndDropsTheAutomaticName) {
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  auto* data = new TrsStreamData(&owner);
  data->SetFileName(u"/t/a.xml");
  EXPECT_EQ(data->FileDir(), fdCustom);  // a drive part and a folder
  EXPECT_FALSE(data->Options().Contains(doAutoName));
  auto* relative = new TrsStreamData(&owner);
  relative->SetFileName(u"t/a.xml");
  EXPECT_EQ(relative->FileDir(), fdApplication);
  auto* runtime = new TrsStreamData(nullptr);
  runtime->SetFileName(u"/t/a.xml");
  EXPECT_TRUE(runtime->Options().Contains(doAutoName));
  EXPECT_EQ(runtime->FileDir(), fdApplication);
  Free(runtime);
}

// The tree holds settings, perhaps in plain text: a file a save creates is its owner's alone,
// written as it is produced or through a save handler; a file replaced keeps its bits.
TEST(TrsStreamData, ASavedNewFileIsReadableByItsOwnerAlone) {
  const ScopedUmask umask(022);
  for (const bool handler : {false, true}) {
    SCOPED_TRACE(handler ? "through a save handler" : "as it is produced");
    TempDir dir;
    TComponent owner(nullptr);
    auto* data = new TrsXMLData(&owner);
    auto* storage = new TrsStorage(&owner);
    data->SetFileDir(fdCustom);
    data->SetOptions({});
    data->SetFileName(dir.File("settings.xml"));
    if (handler) data->SetOnSaveToStream([](TObject*, TStream*, bool& doStandard) { doStandard = true; });
    storage->SetStorageData(data);
    storage->WriteString(u"\\pdfuserpassword.Value", u"secret");
    storage->Save();
    EXPECT_NE(ReadBytes(dir.Path() / "settings.xml").find("secret"), std::string::npos);
    EXPECT_EQ(ModeOf(dir.Path() / "settings.xml"), 0600u);
    SetMode(dir.Path() / "settings.xml", 0640);
    storage->WriteString(u"\\pdfuserpassword.Value", u"other");
    storage->Save();
    EXPECT_NE(ReadBytes(dir.Path() / "settings.xml").find("other"), std::string::npos);
    EXPECT_EQ(ModeOf(dir.Path() / "settings.xml"), 0640u);
  }
}
