// File-backed storage data on Linux: '/' separates directories and there is no drive; the
// permission bits of a file saved.
#include <gtest/gtest.h>

#include "../platform/FileModeSupport_posix.h"
#include "../platform/FileTestSupport.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/file/rsStreamData.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

TEST(TrsStreamData, AbsoluteNamesHaveNoDriveOnLinux) {
  TrsStreamData data(nullptr);
  data.SetOptions({});
  data.SetFileName(u"/t/a.xml");
  EXPECT_EQ(data.FullFileName(), ExecutableDir() + u"//t/a.xml");  // the folder part is appended
  data.SetFileDir(fdCustom);
  EXPECT_EQ(data.FullFileName(), u"/t/a.xml");
  data.SetFileName(u"c:\\t\\a.xml");  // no drive, no folder here: one name
  EXPECT_EQ(data.FullFileName(), u"c:\\t\\a.xml");
}

TEST(TrsStreamData, DesignModeFileNameDropsTheAutomaticName) {
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  auto* data = new TrsStreamData(&owner);
  data->SetFileName(u"/t/a.xml");
  EXPECT_EQ(data->FileDir(), fdApplication);  // no drive part on Linux
  EXPECT_FALSE(data->Options().Contains(doAutoName));
  auto* runtime = new TrsStreamData(nullptr);
  runtime->SetFileName(u"/t/a.xml");
  EXPECT_TRUE(runtime->Options().Contains(doAutoName));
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
