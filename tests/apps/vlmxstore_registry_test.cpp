// vlmxstore's registry commands, run in-process on the memory registry: reg-dump, reg-export and
// reg-import, their errors and usage.
#include <gtest/gtest.h>

#include "apps/VlmxStoreRun.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/rsAesEncryptor.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// SaveTree writes through the storage classes rather than the tool, so the tests read a tree that
// vlmxstore didn't make. It writes below Path(), which depends on Reg.
class VlmxStoreRegistry : public ::testing::Test {
 protected:
  // A tree saved below the test key's "vellumix3" through the registry storage data.
  void SaveTree(bool encrypted) {
    // Declared first and so destroyed last, after the storage and the data that were given it as
    // owner.
    TComponent owner(nullptr);
    TrsStorage storage(&owner);
    storage.SetOptions({});
    TrsRegData data(&owner);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(Path());
    data.SetUnicode(true);
    storage.SetStorageData(&data);
    TrsAesEncryptor* encryptor = nullptr;
    // No key is passed here, and reg-dump reads the result with a bare --decrypt, so both sides
    // must use the same built-in settings key.
    if (encrypted) {
      encryptor = CreateSettingsEncryptor(&owner);
      storage.SetEncryptor(encryptor);
      encryptor->SetActive(true);
    }
    storage.WriteString(u"\\jpegquality.Value", u"85");
    storage.WriteInteger(u"\\pdf\\pages", 3);
    // The tab in the text must be escaped in the dump, where a raw tab separates the fields.
    storage.WriteString(u"\\pdf\\title", u"caf\u00e9\ttab");
    // The data and the encryptor must still be attached at this point; they are detached only
    // afterwards.
    storage.Save();
    // Detached by hand because data is destroyed before storage, which would otherwise be left
    // with a pointer to it.
    storage.SetEncryptor(nullptr);
    storage.SetStorageData(nullptr);
  }
  // Without a root name, as the registry API takes it next to HKEY_CURRENT_USER.
  WideString Path() const { return Reg.KeyPath() + u"\\vellumix3"; }
  // The same key in full and in UTF-8, the form that messages and .reg files use.
  std::string Key() const { return std::string("HKEY_CURRENT_USER\\").append(WideToUtf8(Path())); }

  TTestRegistry Reg{TTestRegistryKind::Memory};
  TempDir Dir;
};

const char kTree[] =
    "\\jpegquality.Value\tkvString\t85\n"
    "pdf\\\tsection\n\\pdf\\pages\tkvInteger\t3\n\\pdf\\title\tkvString\tcaf\xC3\xA9\\ttab\n";

TEST_F(VlmxStoreRegistry, RegDumpPrintsTheTreeBelowThePath) {
  SaveTree(false);
  // A backslash at either end of the path is ignored.
  const ToolRun r = Vlmx({u"reg-dump", WideString(u"\\").append(Path()).append(u"\\")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, kTree);
  EXPECT_EQ(r.Err, "");
}

TEST_F(VlmxStoreRegistry, RegDumpOfAnEncryptedTreeNeedsTheKey) {
  SaveTree(true);
  ToolRun r = Vlmx({u"reg-dump", Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The whole tree is a single value without a name, so its path is a lone backslash. The ten
  // characters are that backslash, a tab and kvBuffer; the encrypted bytes after them are not
  // compared.
  EXPECT_EQ(r.Out.substr(0, 10), "\\\tkvBuffer");
  EXPECT_EQ(r.Err,
            "vlmxstore: " + Key() +
                ": note: the tree is encrypted as a whole; read it with --decrypt, --key or --key-file\n");
  // The option may stand before the key path as well.
  r = Vlmx({u"reg-dump", u"--decrypt", Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, kTree);
}

// A failed decryption says what may be wrong, also when the encrypted value has others beside it.
TEST_F(VlmxStoreRegistry, RegDumpOfATreeThatDoesNotDecryptGivesTheHint) {
  SaveTree(true);
  const std::string wrongKey =
      "vlmxstore: " + Key() +
      ": Storage library error: Can't load section \"\" from stream. (wrong key or damaged data?)\n";
  ToolRun r = Vlmx({u"reg-dump", u"--key", u"another key", Path()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, wrongKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The tree is now more than one encrypted value, and the same hint must still appear.
  EXPECT_EQ(SetTestValue(key, u"other", REG_SZ, SzBytes(u"kept")), ERROR_SUCCESS);
  RegCloseKey(key);
  r = Vlmx({u"reg-dump", u"--key", u"another key", Path()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, wrongKey);
  EXPECT_EQ(r.Out, "");
}

TEST_F(VlmxStoreRegistry, ExportedFilesImportBackExactly) {
  SaveTree(false);
  ToolRun r = Vlmx({u"reg-export", Path(), Dir.File("out.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string file = ReadBytes(Dir.Path() / "out.reg");
  // Two bytes of byte order mark and five characters of two bytes each: the file is UTF-16, low
  // byte first.
  EXPECT_EQ(file.substr(0, 12), std::string("\xFF\xFEW\0i\0n\0d\0o\0", 12));
  r = Vlmx({u"reg-export", Path(), u"-"});
  EXPECT_EQ(r.Out, file);  // standard output gets the same bytes

  // Removes the tree, so that the dump after the import can't be showing the old one.
  DeleteRegistryTree(HKEY_CURRENT_USER, Path());
  EXPECT_EQ(Vlmx({u"reg-dump", Path()}).Status, 1);
  r = Vlmx({u"reg-import", Dir.File("out.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Vlmx({u"reg-dump", Path()}).Out, kTree);
  // The tree exists again by now, so this also imports over keys and values that are already
  // there.
  r = Vlmx({u"reg-import", u"-"}, file);
  EXPECT_EQ(r.Status, 0) << r.Err;
}

TEST_F(VlmxStoreRegistry, ALargeExportIsWrittenWholeOrNotAtAll) {
  // Far more than the export hands to the file at once: 40 keys of 50 values.
  for (int k = 0; k < 40; ++k) {
    HKEY key = nullptr;
    // Counting from 100 keeps every name at three digits, so k100 to k139 sort in numeric order
    // and k138 is the last but one.
    ASSERT_EQ(RegCreateKeyExW(Reg.Key(), (u"vellumix3\\k" + AsciiToWide(std::to_string(100 + k))).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (int v = 0; v < 50; ++v)
      ASSERT_EQ(SetTestValue(key, u"value" + AsciiToWide(std::to_string(v)), REG_SZ,
                             SzBytes(u"C:\\Program Files\\Vendor\\a text of some length " +
                                     AsciiToWide(std::to_string(k * 100 + v)))),
                ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ToolRun r = Vlmx({u"reg-export", Path(), Dir.File("out.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string file = ReadBytes(Dir.Path() / "out.reg");
  // 256 KiB over 2000 values is about 131 bytes each, or 65 UTF-16 characters. The check keeps the
  // test meaningful should the texts above ever be shortened.
  ASSERT_GT(file.size(), 256u * 1024);
  EXPECT_EQ(Vlmx({u"reg-export", Path(), u"-"}).Out, file);

  // A key that can't be read near the end: the file there stays as it was, nothing else is left.
  Reg.Memory()->FailOpenKey(HKEY_CURRENT_USER, Path() + u"\\k138", ERROR_ACCESS_DENIED);
  WriteBytes(Dir.Path() / "old.reg", "old");
  r = Vlmx({u"reg-export", Path(), Dir.File("old.reg")});
  EXPECT_EQ(r.Status, 1);
  // rfind from position 0 tests for a prefix, so the reason given after the key is left open.
  EXPECT_EQ(r.Err.rfind("vlmxstore: " + Key() + ": ", 0), 0u) << r.Err;
  EXPECT_EQ(ReadBytes(Dir.Path() / "old.reg"), "old");
  // Counts the directory's entries to find any temporary file that the failed export might have
  // left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Dir.Path())) ++entries;
  EXPECT_EQ(entries, 2u);  // out.reg and old.reg
}

TEST_F(VlmxStoreRegistry, ImportBackupPutsEveryKeyTheImportTouchesBackAsItWas) {
  SaveTree(false);
  const std::string before = Vlmx({u"reg-export", Path(), u"-"}).Out;
  // The import below writes the same root as HKEY_CURRENT_USER and as HKCU; the backup has to
  // treat both as one tree.
  const std::string key = Key();
  // Changes a value, deletes a key, and makes keys whose parents are missing (given as HKCU).
  const std::string import = "Windows Registry Editor Version 5.00\r\n\r\n[" + key +
                             "]\r\n\"jpegquality.Value\"=\"10\"\r\n[-" + key + "\\pdf]\r\n[HKCU\\" +
                             WideToUtf8(Path()) + "\\new\\deep]\r\n\"x\"=dword:00000001\r\n[" + key +
                             "\\new\\deep\\deeper]\r\n";
  WriteBytes(Dir.Path() / "in.reg", import);
  ToolRun r = Vlmx({u"reg-import", u"--backup", Dir.File("undo.reg"), Dir.File("in.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Vlmx({u"reg-dump", Path()}).Out,
            "\\jpegquality.Value\tkvString\t10\nnew\\\tsection\nnew\\deep\\\tsection\n"
            "\\new\\deep\\x\tkvInteger\t1\nnew\\deep\\deeper\\\tsection\n");
  // The undo file must restore the value, bring back pdf with its contents, and remove "new",
  // which didn't exist before the import.
  r = Vlmx({u"reg-import", Dir.File("undo.reg")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Vlmx({u"reg-export", Path(), u"-"}).Out, before);  // byte for byte, "new" gone

  // A backup that can't be written: nothing imported.
  r = Vlmx({u"reg-import", u"--backup", Dir.File("missing/undo.reg"), Dir.File("in.reg")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.rfind("vlmxstore: " + WideToUtf8(Dir.File("missing/undo.reg")) + ": Cannot create file", 0),
            0u)
      << r.Err;
  EXPECT_EQ(Vlmx({u"reg-export", Path(), u"-"}).Out, before);
  // An empty file name is a usage error, so the import doesn't quietly run without a backup.
  EXPECT_EQ(Vlmx({u"reg-import", u"--backup=", Dir.File("in.reg")}).Status, 2);
}

TEST_F(VlmxStoreRegistry, ErrorsNameTheKeyOrTheFileAndLine) {
  // A key that isn't there is said to be one, not a file the system can't find.
  const std::string missing = "vlmxstore: " + Key() + ": no such registry key\n";
  // SaveTree isn't called in this test, so the key doesn't exist.
  ToolRun r = Vlmx({u"reg-dump", Path()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, missing);
  r = Vlmx({u"reg-export", Path(), Dir.File("x.reg")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, missing);
  // A failed export must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "x.reg"));

  WriteBytes(Dir.Path() / "bad.reg", "Windows Registry Editor Version 5.00\r\n\r\n\"v\"=\"x\"\r\n");
  r = Vlmx({u"reg-import", Dir.File("bad.reg")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vlmxstore: " + WideToUtf8(Dir.File("bad.reg")) + ":3: a value outside of any key\n");
  r = Vlmx({u"reg-import", Dir.File("none.reg")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.rfind("vlmxstore: " + WideToUtf8(Dir.File("none.reg")) + ": Cannot open file", 0), 0u)
      << r.Err;
}

TEST_F(VlmxStoreRegistry, UsageErrors) {
  struct Case {
    std::vector<WideString> args;
    const char* message;
  } cases[] = {
      {{u"reg-export", u"vellumix3"}, "vlmxstore: reg-export takes 2 arguments\n"},
      {{u"reg-dump"}, "vlmxstore: reg-dump takes 1 argument\n"},
      {{u"reg-dump", u"\\"}, "vlmxstore: a key path below HKEY_CURRENT_USER is needed, not '\\'\n"},
      {{u"dump", u"x.xml", u"--registry", u"/tmp"}, "vlmxstore: unknown option '--registry' for dump\n"},
      {{u"reg-import", u"x.reg", u"--decrypt"}, "vlmxstore: unknown option '--decrypt' for reg-import\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Vlmx(c.args);
    EXPECT_EQ(r.Status, 2);
    // The newline is part of the comparison. If there were none, npos + 1 would wrap to 0 and the
    // empty string would fail the check.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), c.message);
  }
  const ToolRun help = Vlmx({u"--help"});
  // Looks for one line of the help, so other commands can be added without changing this test.
  EXPECT_NE(help.Out.find("vlmxstore reg-export [--registry DIR] KEY FILE.reg"), std::string::npos);
}

}  // namespace
