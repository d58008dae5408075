// vlmxstore's registry commands on the hive files of a registry folder (Linux): --registry DIR
// and VLMX_REGISTRY choose the folder; an import writes its user.reg, wholly or not at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "apps/VlmxStoreRun.h"
#include "platform/FileTestSupport.h"

namespace {

const char kFile[] =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
    "\"jpegquality.Value\"=\"85\"\r\n\"maxwidth.Value\"=dword:00000400\r\n";

TEST(VlmxStoreRegistryFiles, TheRegistryFolderComesFromTheOptionOrTheEnvironment) {
  TempDir dir;
  WriteBytes(dir.Path() / "in.reg", kFile);
  const WideString registry = dir.File("registry");
  ToolRun r = Vlmx({u"reg-import", WideString(u"--registry=").append(registry), dir.File("in.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string hive = ReadBytes(dir.Path() / "registry" / "user.reg");
  EXPECT_EQ(hive.rfind("WINE REGISTRY Version 2\n", 0), 0u);
  EXPECT_NE(hive.find("\n[vellumix3] "), std::string::npos) << hive;
  EXPECT_NE(hive.find("\n\"maxwidth.Value\"=dword:00000400\n"), std::string::npos) << hive;

  const char expected[] = "\\jpegquality.Value\tkvString\t85\n\\maxwidth.Value\tkvInteger\t1024\n";
  EXPECT_EQ(Vlmx({u"reg-dump", u"--registry", registry, u"vellumix3"}).Out, expected);
  const char* old = getenv("VLMX_REGISTRY");
  const std::string saved = old ? old : "";
  setenv("VLMX_REGISTRY", (dir.Path() / "registry").c_str(), 1);
  r = Vlmx({u"reg-dump", u"vellumix3"});
  if (old)
    setenv("VLMX_REGISTRY", saved.c_str(), 1);
  else
    unsetenv("VLMX_REGISTRY");
  EXPECT_EQ(r.Out, expected) << r.Err;
}

TEST(VlmxStoreRegistryFiles, AnImportThatFailsAnywhereChangesNoHive) {
  TempDir dir;
  const WideString registry = dir.File("registry");
  WriteBytes(dir.Path() / "in.reg", kFile);
  ASSERT_EQ(Vlmx({u"reg-import", u"--registry", registry, dir.File("in.reg")}).Status, 0);
  const std::filesystem::path hive = dir.Path() / "registry" / "user.reg";
  const std::string before = ReadBytes(hive);
  // Changes of both hives first, then the part that fails.
  const std::string good =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
      "\"jpegquality.Value\"=\"10\"\r\n\r\n[HKEY_CURRENT_USER\\added]\r\n\"x\"=dword:00000001\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\added]\r\n\"y\"=dword:00000002\r\n\r\n";
  struct Case {
    std::string Rest, Message;
  } cases[] = {
      {"[HKEY_CLASSES_ROOT\\.vlmx]\r\n@=\"x\"\r\n",
       "Cannot import \"HKEY_CLASSES_ROOT\\.vlmx\": The system cannot find the file specified."},
      {"[HKEY_USERS\\S-1-5-18\\x]\r\n",
       "Cannot import \"HKEY_USERS\\S-1-5-18\\x\": The system cannot find the file specified."},
      {"[HKEY_CURRENT_USER\\added]\r\n\"" + std::string(16384, 'n') + "\"=\"x\"\r\n",
       "Cannot import \"HKEY_CURRENT_USER\\added\": The parameter is incorrect."},
      {"[HKEY_CURRENT_USER\\added\\" + std::string(256, 'k') + "]\r\n",
       "Cannot import \"HKEY_CURRENT_USER\\added\\" + std::string(256, 'k') +
           "\": The parameter is incorrect."},
      {"[-HKEY_CURRENT_USER]\r\n", "Cannot import \"HKEY_CURRENT_USER\": Access is denied."},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.Path() / "bad.reg", good + c.Rest);
    const ToolRun r = Vlmx({u"reg-import", u"--registry", registry, dir.File("bad.reg")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vlmxstore: " + WideToUtf8(dir.File("bad.reg")) + ": " + c.Message + "\n");
    EXPECT_EQ(ReadBytes(hive), before) << c.Message;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "registry" / "system.reg")) << c.Message;
  }
}

}  // namespace
