// File-backed storage data, Windows path rules: '\' and ':' end a folder part, a drive is a
// letter with ':' or a UNC server and share.
#include <gtest/gtest.h>

#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "storage/file/rsStreamData.h"

using namespace vlmx;

TEST(TrsStreamData, NamesWithADriveContributeOnlyTheirName) {
  TrsStreamData data(nullptr);
  data.SetOptions({});
  for (const char16_t* name : {u"D:\\t\\a.xml", u"\\\\server\\share\\t\\a.xml"}) {
    data.SetFileDir(fdApplication);
    data.SetFileName(name);
    EXPECT_EQ(data.FullFileName(), ExecutableDir() + u"\\a.xml");
    data.SetFileDir(fdCustom);
    EXPECT_EQ(data.FullFileName(), name);
  }
  data.SetFileDir(fdApplication);
  data.SetFileName(u"\\t\\a.xml");  // rooted without a drive: the folder part is appended
  EXPECT_EQ(data.FullFileName(), ExecutableDir() + u"\\\\t\\a.xml");
  data.SetFileDir(fdCustom);
  data.SetFileName(u"c:a.xml");  // the folder part "c:" gets its backslash like any other
  EXPECT_EQ(data.FullFileName(), u"c:\\a.xml");
}

TEST(TrsStreamData, DesignModeFileNameWithDriveAndFolderIsCustom) {
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  auto* data = new TrsStreamData(&owner);
  data->SetFileName(u"D:\\t\\a.xml");
  EXPECT_EQ(data->FileDir(), fdCustom);
  EXPECT_FALSE(data->Options().Contains(doAutoName));
}
