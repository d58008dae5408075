// File-backed storage data, Linux path rules: '/' separates directories and there is no drive.
#include <gtest/gtest.h>

#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/file/rsStreamData.h"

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
