// vlmxstore's registry commands on the hive files of a registry folder (Linux): --registry DIR
// and VLMX_REGISTRY choose the folder; an import writes its user.reg, wholly or not at all; the
// permission bits of the hives and exports written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "apps/VlmxStoreRun.h"
#include "platform/FileModeSupport_posix.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "platform/registry/HiveText.h"

using namespace vlmx;

namespace {

// Each test works in a temporary folder of its own, runs the tool's commands through Vlmx and
// judges the exit status, the printed text, or the bytes and mode of the files left behind. kFile
// is the shared import: CRLF lines holding one string and one dword under vellumix3. Tests
// expecting success create the registry folder first, because a command given a missing folder
// fails instead of making it. The environment variable and the umask belong to the whole process,
// so the tests that change them put them back.
const char kFile[] =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
    "\"jpegquality.Value\"=\"85\"\r\n\"maxwidth.Value\"=dword:00000400\r\n";

TEST(VlmxStoreRegistryFiles, TheRegistryFolderComesFromTheOptionOrTheEnvironment) {
  TempDir dir;
  WriteBytes(dir.Path() / "in.reg", kFile);
  const WideString registry = dir.File("registry");
  std::filesystem::create_directories(dir.Path() / "registry");
  // The option is joined to its value with = here and given as two arguments in the dump below, so
  // both spellings are covered.
  ToolRun r = Vlmx({u"reg-import", WideString(u"--registry=").append(registry), dir.File("in.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string hive = ReadBytes(dir.Path() / "registry" / "user.reg");
  // A reverse search from position 0 can match only at the very start, so this asks for the header
  // as the first line, with LF although the import had CRLF.
  EXPECT_EQ(hive.rfind("WINE REGISTRY Version 2\n", 0), 0u);
  // The pattern stops at the space after the bracket because a time follows there and differs from
  // run to run.
  EXPECT_NE(hive.find("\n[vellumix3] "), std::string::npos) << hive;
  EXPECT_NE(hive.find("\n\"maxwidth.Value\"=dword:00000400\n"), std::string::npos) << hive;

  // The dump prints dwords in decimal: hex 400 is 4 * 256 = 1024.
  const char expected[] = "\\jpegquality.Value\tkvString\t85\n\\maxwidth.Value\tkvInteger\t1024\n";
  EXPECT_EQ(Vlmx({u"reg-dump", u"--registry", registry, u"vellumix3"}).Out, expected);
  // A later setenv may invalidate the pointer from getenv, so the text is copied first. Afterwards
  // the pointer is only tested for null, which tells an unset variable from one set to empty text.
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

// A REGEDIT4 file and the version 5.00 file of the same content make the same hive.
TEST(VlmxStoreRegistryFiles, Regedit4AndVersion5FilesOfTheSameContentGiveTheSameHive) {
  TempDir dir;
  std::string hives[2];
  const char* files[] = {"regedit4.reg", "regedit5.reg"};
  for (int i = 0; i < 2; ++i) {
    // Each import gets its own folder, so the second cannot merge into the hive of the first.
    const auto registry = dir.Path() / files[i];
    std::filesystem::create_directory(registry);
    const std::string file = std::string(VLMX_TEST_DATA_DIR) + "/platform/registry/" + files[i];
    const ToolRun r = Vlmx({u"reg-import", u"--registry", registry.u16string(), Utf8ToWide(file)});
    ASSERT_EQ(r.Status, 0) << r.Err;
    hives[i] = ReadBytes(registry / "user.reg");
  }
  // Characters outside ASCII appear in the hive as hex escapes (the euro sign is \x20ac), and
  // quotes and backslashes are escaped with a backslash. One hive is enough here, since the
  // comparison below carries the result to the other.
  EXPECT_NE(hives[0].find("\n\"copyrighttag.Value\"=\"Studio North \\xa9 \\x20ac \\\"Q\\\" C:\\\\out\"\n"),
            std::string::npos)
      << hives[0];
  EXPECT_TRUE(Registry::SameHiveTextApartFromTimes(hives[0], hives[1])) << hives[0] << "\n----\n" << hives[1];
}

TEST(VlmxStoreRegistryFiles, AnImportThatFailsAnywhereChangesNoHive) {
  TempDir dir;
  const WideString registry = dir.File("registry");
  std::filesystem::create_directory(dir.Path() / "registry");
  WriteBytes(dir.Path() / "in.reg", kFile);
  ASSERT_EQ(Vlmx({u"reg-import", u"--registry", registry, dir.File("in.reg")}).Status, 0);
  const std::filesystem::path hive = dir.Path() / "registry" / "user.reg";
  const std::string before = ReadBytes(hive);
  // Changes of both hives first, then the part that fails.
  const std::string good =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
      "\"jpegquality.Value\"=\"10\"\r\n\r\n[HKEY_CURRENT_USER\\added]\r\n\"x\"=dword:00000001\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\added]\r\n\"y\"=dword:00000002\r\n\r\n";
  // Rest is appended to the good part, and Message is what must follow the file name in the error.
  // The long names are one past the Windows limits of 16,383 characters for a value name and 255
  // for a key name.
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
    // The good part sets jpegquality.Value to 10, so a tool that wrote as it went would differ
    // here. An unchanged hive also lets the cases share one folder.
    EXPECT_EQ(ReadBytes(hive), before) << c.Message;
    // The good part also adds a key under HKEY_LOCAL_MACHINE. The folder had no system.reg before,
    // so finding one would betray a half-done import.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "registry" / "system.reg")) << c.Message;
  }
}

TEST(VlmxStoreRegistryFiles, ARegistryFolderNamedButMissingIsAnErrorAndIsNotMade) {
  TempDir dir;
  WriteBytes(dir.Path() / "in.reg", kFile);
  const WideString typo = dir.File("regsitry");
  const std::string problem = "Cannot open file \"" + WideToNative(typo) +
                              "/user.reg\". The registry folder \"" + WideToNative(typo) +
                              "\" named by --registry does not exist.\n";
  const std::vector<WideString> commands[] = {
      {u"reg-import", u"--registry", typo, dir.File("in.reg")},
      {u"reg-dump", u"--registry", typo, u"vellumix3"},
      {u"reg-export", u"--registry", typo, u"vellumix3", dir.File("out.reg")},
  };
  for (const auto& args : commands) {
    const ToolRun r = Vlmx(args);
    EXPECT_EQ(r.Status, 1) << WideToNative(args[0]);
    // Only the end of the message is compared, as its beginning may vary with the command. The
    // size test must come first: without it the unsigned subtraction would wrap for a short
    // message.
    EXPECT_TRUE(r.Err.size() > problem.size() &&
                r.Err.compare(r.Err.size() - problem.size(), problem.size(), problem) == 0)
        << r.Err;
  }
  // The exact listing shows that neither the misspelt folder nor out.reg was created.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.reg"});
}

// A new hive holds settings and comes from no file of the user's: its owner's alone. A hive
// replaced keeps its bits, and an export, settings in plain text, is no more readable than the
// hive it comes from.
TEST(VlmxStoreRegistryFiles, HivesAndExportsAreNoMoreOpenThanTheirSource) {
  // Under this umask a file created with the usual 0666 ends up 0644, so a mode of 0600 below must
  // have been asked for.
  const ScopedUmask umask(022);
  TempDir dir;
  WriteBytes(dir.Path() / "in.reg", kFile);
  SetMode(dir.Path() / "in.reg", 0644);
  const WideString registry = dir.File("registry");
  std::filesystem::create_directory(dir.Path() / "registry");
  const auto hive = dir.Path() / "registry" / "user.reg";
  ToolRun r = Vlmx({u"reg-import", u"--registry", registry, dir.File("in.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ModeOf(hive), 0600u);

  for (const mode_t mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    SetMode(hive, mode);
    // Removing the previous export makes each pass create a new file, whose bits cannot be left
    // over from the pass before. On the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(dir.Path() / "out.reg");
    r = Vlmx({u"reg-export", u"--registry", registry, u"vellumix3", dir.File("out.reg")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ModeOf(dir.Path() / "out.reg"), mode);
  }

  // 0640 is neither the 0600 of a new hive nor the 0644 the umask would give, so finding it
  // afterwards means it was kept.
  SetMode(hive, 0640);
  std::string changed = kFile;
  changed.replace(changed.find("\"85\""), 4, "\"86\"");
  WriteBytes(dir.Path() / "in.reg", changed);
  r = Vlmx({u"reg-import", u"--registry", registry, dir.File("in.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Shows that the hive really was rewritten; otherwise the mode check would also pass on an
  // untouched file.
  EXPECT_NE(ReadBytes(hive).find("\"jpegquality.Value\"=\"86\""), std::string::npos);
  EXPECT_EQ(ModeOf(hive), 0640u);
}

TEST(VlmxStoreRegistryFiles, DeepKeysInTheHiveAndInAFileAreReadWrittenAndKept) {
  // A key 300,000 levels deep that the commands never touch (a header line of 0.9 MB) is read,
  // written back unchanged and freed; a file's key 100,000 levels deep is imported and read.
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "registry");
  std::string unrelated = "deep";
  // Hive text doubles the backslash, so each of the 299,999 added levels takes six characters.
  for (int i = 1; i < 300'000; ++i) unrelated += "\\\\deep";
  // The time is part of the text searched for later, so a key that is merely carried along must
  // keep its time too.
  const std::string kept = "\n[" + unrelated + "] 1700000000\n\"v\"=\"deep\"\n";
  WriteBytes(dir.Path() / "registry" / "user.reg",
             "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
             "#arch=win64\n" +
                 kept);
  std::string path = "vellumix3";
  // A .reg file writes single backslashes between levels, unlike the hive text above.
  for (int i = 0; i < 100'000; ++i) path += "\\k";
  std::string file =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + path + "]\r\n\"v\"=\"x\"\r\n";
  WriteBytes(dir.Path() / "deep.reg", file);
  const WideString registry = dir.File("registry");
  ToolRun r = Vlmx({u"reg-import", u"--registry", registry, dir.File("deep.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string hive = ReadBytes(dir.Path() / "registry" / "user.reg");
  EXPECT_NE(hive.find(kept), std::string::npos);
  r = Vlmx({u"reg-dump", u"--registry", registry, Utf8ToWide(path)});
  EXPECT_EQ(r.Out, "\\v\tkvString\tx\n") << r.Err;
  EXPECT_EQ(r.Status, 0);
}

// The JSON documents read with jq as a user would (skipped without it): a value taken out by its
// path, and names and texts with every character JSON escapes come back as they were written.
TEST(VlmxStoreRegistryFiles, JqReadsTheJsonOutput) {
  if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  const WideString registry = dir.File("registry");
  std::filesystem::create_directory(dir.Path() / "registry");
  // Besides the quote, backslash, tab and control character, the last character lies outside the
  // 16-bit range and takes two UTF-16 units.
  const WideString text(u"caf\u00e9 \"q\" back\\slash\ttab\x01\U0001F600");
  ASSERT_EQ(Vlmx({u"reg-add", u"--registry", registry, u"HKLM\\Software\\j\\sub", u"--value", u"n\"ame",
                  u"--data", text})
                .Status,
            0);
  // The dump nests sections and values by name, while the query gives lists. With --recursive the
  // queried key itself is entry 0, so sub is entry 1.
  struct Case {
    std::vector<WideString> Args;
    std::string Filter;
  } cases[] = {
      {{u"reg-dump", u"HKLM\\Software\\j"}, ".sections.sub.keys[\"n\\\"ame\"].value"},
      {{u"reg-query", u"HKLM\\Software\\j\\sub"}, ".values[0].data"},
      {{u"reg-query", u"HKLM\\Software\\j", u"--recursive"}, ".keys[1].values[0].data"},
  };
  for (const Case& c : cases) {
    std::vector<WideString> args = c.Args;
    args.insert(args.end(), {u"--registry", registry, u"--format=json"});
    const ToolRun r = Vlmx(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    WriteBytes(dir.Path() / "out.json", r.Out);
    // With -j jq prints the bare string without a line end, so the file can be compared byte for
    // byte. The filter stands in single quotes for the shell and must therefore contain none.
    const std::string command = "jq -j '" + c.Filter + "' <'" + (dir.Path() / "out.json").native() + "' >'" +
                                (dir.Path() / "value").native() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadBytes(dir.Path() / "value"), WideToUtf8(text)) << c.Filter;
  }
}

}  // namespace
