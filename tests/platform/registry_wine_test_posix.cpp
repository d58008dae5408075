// Interoperation with Wine: a hive we wrote is read by Wine's own "reg" with every value and type
// intact, values Wine's "reg add" wrote are read by ours, and .reg files go both ways. Skipped
// where Wine is not installed. One Wine prefix is made for the suite (wineboot) and removed after.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/Unicode.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/RegEditFile.h"
#include "support/RegistryTestSupport.h"
#include "support/WinePrefix_posix.h"

using namespace vlmx;

using namespace Registry;

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WineInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") != 0) return;
    Prefix = new std::filesystem::path(NewWinePrefix("vlmx-wine-"));
    Ready = Shell("wineboot -i") == 0 && Shell("wineserver -w") == 0 &&
            std::filesystem::exists(*Prefix / "user.reg");
  }
  static void TearDownTestSuite() {
    if (Prefix == nullptr) return;
    Shell("wineserver -k");
    std::error_code ignored;
    std::filesystem::remove_all(*Prefix, ignored);
    delete Prefix;
    Prefix = nullptr;
  }
  void SetUp() override {
    if (Prefix == nullptr) GTEST_SKIP() << "Wine is not installed";
    ASSERT_TRUE(Ready) << "the Wine prefix could not be made";
  }

  // A command with the prefix's environment, quiet; its exit status. Wine's server is left to
  // finish (wineserver -w) by the callers that read the hive files afterwards.
  static int Shell(const std::string& command) { return QuietShell(command); }
  static int Wine(const std::string& args) { return Shell("wine " + args); }
  static void StopServer() { Shell("wineserver -w"); }

  // The keys Wine's own "reg export" writes for path.
  std::vector<TRegFileKey> WineExport(const std::string& path) {
    const auto file = *Prefix / "export.reg";
    std::filesystem::remove(file);
    StopServer();  // a server still ending from the last command could turn the export away
    EXPECT_EQ(Wine("reg export '" + path + "' '" + file.string() + "' /y"), 0) << path;
    StopServer();
    return ParseRegFile(ReadAll(file), u"export.reg");
  }

  static const TRegFileValue* Find(const std::vector<TRegFileKey>& keys, WideStringView path,
                                   WideStringView name) {
    for (const TRegFileKey& k : keys)
      if (k.Path == path)
        for (const TRegFileValue& v : k.Values)
          if (v.Name == name) return &v;
    return nullptr;
  }

  // Values of every type, with the texts and names that need escaping.
  struct Sample {
    const char16_t* name;
    DWORD type;
    RawBytes data;
  };
  static std::vector<Sample> Samples() {
    return {
        {u"", REG_SZ, SzBytes(u"the default value")},
        {u"text", REG_SZ, SzBytes(u"caf\u00e9 \u0416 \U0001F600 \"q\" C:\\dir\ttab\r\nline \x01 end")},
        {u"na\"me\\with=[specials]", REG_SZ, SzBytes(u"v")},
        {u"n\u00e9", REG_EXPAND_SZ, SzBytes(u"%HOME%\\x")},
        {u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0\0", 5))},
        {u"dword", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
        {u"qword", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
        {u"binary", REG_BINARY, RawBytes(150, '\xab')},
        {u"empty", REG_BINARY, RawBytes()},
        {u"none", REG_NONE, RawBytes("\x01\x02", 2)},
        {u"odd", REG_SZ, RawBytes("abc", 3)},
    };
  }

  // Wine's reg export writes REG_SZ data as a string whatever it holds, and its reg import reads
  // hex(1): data as a string, so an odd-length REG_SZ loses or gains bytes in Wine's own .reg
  // handling; through Wine's loading and saving of hives it keeps them (checked below).
  static bool ExportKeepsIt(const Sample& s) { return !(s.type == REG_SZ && s.data.size() % 2 != 0); }

  // The samples as the hive file Wine saved holds them (read with our own reader).
  void ExpectSamplesInWineHive(const WideString& keyPath, bool oddTexts) {
    StopServer();
    THiveFileRegistry ours(Prefix->u16string());
    TRegistryDriverOverride use(ours);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Sample& s : Samples()) {
      if (!oddTexts && !ExportKeepsIt(s)) continue;
      const TTestValue v = ReadTestValue(key, s.name);
      EXPECT_EQ(v.Type, s.type) << WideToUtf8(s.name);
      EXPECT_EQ(v.Data, s.data) << WideToUtf8(s.name);
    }
    RegCloseKey(key);
  }

  static std::filesystem::path* Prefix;
  static bool Ready;
};

std::filesystem::path* WineInterop::Prefix = nullptr;
bool WineInterop::Ready = false;

TEST_F(WineInterop, WineReadsEveryValueOfAHiveWeWrote) {
  StopServer();
  {
    THiveFileRegistry ours(Prefix->u16string());
    TRegistryDriverOverride use(ours);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-ours\\sub [x]\\\u0416", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-ours", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const Sample& s : Samples()) ASSERT_EQ(SetTestValue(key, s.name, s.type, s.data), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_EQ(Wine("reg query 'HKCU\\Software\\vlmx-ours'"), 0);
  const auto keys = WineExport("HKCU\\Software\\vlmx-ours");
  for (const Sample& s : Samples()) {
    if (!ExportKeepsIt(s)) continue;
    const TRegFileValue* v = Find(keys, u"HKEY_CURRENT_USER\\Software\\vlmx-ours", s.name);
    ASSERT_NE(v, nullptr) << WideToUtf8(s.name);
    EXPECT_EQ(v->Type, s.type) << WideToUtf8(s.name);
    EXPECT_EQ(v->Data, s.data) << WideToUtf8(s.name);
  }
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].Path, u"HKEY_CURRENT_USER\\Software\\vlmx-ours\\sub [x]\\\u0416");
  // A change makes Wine save the hive: every value comes through its load and save unchanged.
  ASSERT_EQ(Wine("reg add 'HKCU\\Software\\vlmx-ours' /v touched /t REG_DWORD /d 1 /f"), 0);
  ExpectSamplesInWineHive(u"Software\\vlmx-ours", true);
}

TEST_F(WineInterop, WeReadEveryValueWineAdds) {
  const std::string key = "'HKCU\\Software\\vlmx-wine'";
  struct Add {
    std::string args;
    const char16_t* name;
    DWORD type;
    RawBytes data;
  } adds[] = {
      {"/ve /t REG_SZ /d 'default'", u"", REG_SZ, SzBytes(u"default")},
      {"/v text /t REG_SZ /d 'caf\xC3\xA9 \xD0\x96 \xF0\x9F\x98\x80 \"q\" back\\slash'", u"text", REG_SZ,
       SzBytes(u"caf\u00e9 \u0416 \U0001F600 \"q\" back\\slash")},
      {"/v 'n\xC3\xA9[x]' /t REG_EXPAND_SZ /d '%PATH%;x'", u"n\u00e9[x]", REG_EXPAND_SZ,
       SzBytes(u"%PATH%;x")},
      {"/v multi /t REG_MULTI_SZ /d 'a\\0b'", u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0", 4))},
      {"/v dword /t REG_DWORD /d 305419896", u"dword", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
      {"/v qword /t REG_QWORD /d 0x123456789abcdef0", u"qword", REG_QWORD,
       RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {"/v binary /t REG_BINARY /d 00ff1020", u"binary", REG_BINARY, RawBytes("\x00\xff\x10\x20", 4)},
  };
  for (const Add& a : adds) ASSERT_EQ(Wine("reg add " + key + " " + a.args + " /f"), 0) << a.args;
  ASSERT_EQ(Wine("reg add 'HKCU\\Software\\vlmx-wine\\sub key' /v x /t REG_DWORD /d 1 /f"), 0);
  StopServer();

  THiveFileRegistry ours(Prefix->u16string());
  TRegistryDriverOverride use(ours);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\vlmx-wine", 0, KEY_READ, &k), ERROR_SUCCESS);
  for (const Add& a : adds) {
    const TTestValue v = ReadTestValue(k, a.name);
    EXPECT_TRUE(v.Found) << a.args;
    EXPECT_EQ(v.Type, a.type) << a.args;
    EXPECT_EQ(v.Data, a.data) << a.args;
  }
  WideChar name[64];
  DWORD length = 64;
  ASSERT_EQ(RegEnumKeyExW(k, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(WideString(name, length), u"sub key");
  RegCloseKey(k);
}

TEST_F(WineInterop, RegFilesMoveBothWays) {
  // Wine's export imports here: into a registry of our own, then compared value by value.
  ASSERT_EQ(Wine("reg add 'HKCU\\Software\\vlmx-move\\a' /v text /t REG_SZ /d 'caf\xC3\xA9 \"x\"' /f"), 0);
  ASSERT_EQ(Wine("reg add 'HKCU\\Software\\vlmx-move' /v q /t REG_QWORD /d 7 /f"), 0);
  const auto exported = WineExport("HKCU\\Software\\vlmx-move");
  TTestRegistry reg(TTestRegistryKind::Memory);
  ImportRegistryKeys(exported);
  std::vector<TRegFileKey> back;
  ASSERT_EQ(ExportRegistryTree(u"HKEY_CURRENT_USER\\Software\\vlmx-move", back), ERROR_SUCCESS);
  EXPECT_EQ(WriteRegFile(back), WriteRegFile(exported));

  // Ours imports into Wine: every sample value, read back through Wine's own export.
  std::vector<TRegFileKey> mine{{u"HKEY_CURRENT_USER\\Software\\vlmx-mine", false, {}}};
  for (const Sample& s : Samples()) mine[0].Values.push_back({s.name, false, s.type, s.data});
  const auto file = *Prefix / "mine.reg";
  const RawBytes bytes = WriteRegFile(mine);
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(Wine("reg import '" + file.string() + "'"), 0);
  const auto imported = WineExport("HKCU\\Software\\vlmx-mine");
  for (const Sample& s : Samples()) {
    if (!ExportKeepsIt(s)) continue;
    const TRegFileValue* v = Find(imported, u"HKEY_CURRENT_USER\\Software\\vlmx-mine", s.name);
    ASSERT_NE(v, nullptr) << WideToUtf8(s.name);
    EXPECT_EQ(v->Type, s.type) << WideToUtf8(s.name);
    EXPECT_EQ(v->Data, s.data) << WideToUtf8(s.name);
  }
  ExpectSamplesInWineHive(u"Software\\vlmx-mine", false);
}

}  // namespace
