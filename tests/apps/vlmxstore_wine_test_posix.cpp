// reg-query beside Wine's own "reg query": a hive Wine wrote (values of the types Wine's reg
// prints right, keys with and without values) is queried by both, and the outputs agree line for
// line in every form (key, /v, /ve, /s, /v with /s). Skipped where Wine is not installed; one
// Wine prefix is made for the suite (wineboot) and removed after.
//
// Left out, as Wine's reg prints them wrongly: REG_QWORD ("(null)"), types without a name, and
// data too short for its type; REG_DWORD_BIG_ENDIAN, which Wine's reg add stores little-endian.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/VlmxStoreRun.h"
#include "platform/base/Unicode.h"
#include "support/WinePrefix_posix.h"

using namespace vlmx;

namespace {

class VlmxStoreWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1 && "
                    "command -v iconv >/dev/null 2>&1") != 0)
      return;
    Prefix = new std::filesystem::path(NewWinePrefix("vlmx-query-"));
    Ready = Shell("wineboot -i") == 0 && Fill() && Shell("wineserver -k; wineserver -w") == 0;
  }
  static void TearDownTestSuite() {
    if (Prefix == nullptr) return;
    Shell("wineserver -k; wineserver -w");
    std::error_code ignored;
    std::filesystem::remove_all(*Prefix, ignored);
    delete Prefix;
    Prefix = nullptr;
    unsetenv("WINEPREFIX");
  }
  void SetUp() override {
    if (Prefix == nullptr) GTEST_SKIP() << "Wine is not installed";
    ASSERT_TRUE(Ready) << "the Wine prefix could not be made";
  }

  static int Shell(const std::string& command) { return QuietShell(command); }

  // The keys and values Wine writes into its hive.
  static bool Fill() {
    const std::string key = "'HKCU\\Software\\vlmx-q'";
    const char* adds[] = {
        "/ve /t REG_SZ /d 'd\xC3\xA9"
        "faut'",
        "/v text /t REG_SZ /d 'caf\xC3\xA9 \"q\" back\\slash  two  spaces'",
        "/v 'with space' /t REG_EXPAND_SZ /d '%PATH%;x'",
        "/v multi /t REG_MULTI_SZ /d 'a\\0b\\0c'",
        "/v one /t REG_MULTI_SZ /d 'solo'",
        "/v dword /t REG_DWORD /d 305419896",
        "/v zero /t REG_DWORD /d 0",
        "/v max /t REG_DWORD /d 4294967295",
        "/v binary /t REG_BINARY /d 00ff1020abcdef",
        "/v empty /t REG_BINARY",
        "/v none /t REG_NONE /d ab",
        "/v emptysz /t REG_SZ",
    };
    for (const char* a : adds)
      if (Shell("wine reg add " + key + " " + a + " /f") != 0) return false;
    if (Shell("wine reg add 'HKCU\\Software\\vlmx-q\\sub' /v x /t REG_DWORD /d 1 /f") != 0) return false;
    if (Shell("wine reg add 'HKCU\\Software\\vlmx-q\\sub\\deeper' /v text /t REG_SZ /d 'x' /f") != 0)
      return false;
    // A key without values (reg add would give it an empty default value).
    const auto file = *Prefix / "empty.reg";
    std::ofstream(file, std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\vlmx-q\\empty]\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\vlmx-q\\novalues\\below]\r\n\"text\"=\"y\"\r\n";
    return Shell("wine reg import '" + file.string() + "'") == 0;
  }

  // What "wine reg query ARGS" prints, as UTF-8 with LF line ends.
  static std::string WineQuery(const std::string& args) {
    std::string out;
    FILE* pipe = popen(
        ("wine reg query " + args + " 2>/dev/null | tr -d '\\r' | iconv -f CP437 -t UTF-8").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  static std::filesystem::path* Prefix;
  static bool Ready;
};

std::filesystem::path* VlmxStoreWine::Prefix = nullptr;
bool VlmxStoreWine::Ready = false;

TEST_F(VlmxStoreWine, RegQueryPrintsWhatWinesRegQueryPrints) {
  struct Case {
    std::vector<WideString> Ours;  // after reg-query --registry PREFIX
    std::string Wines;             // after wine reg query
  } cases[] = {
      {{u"HKCU\\Software\\vlmx-q"}, "'HKCU\\Software\\vlmx-q'"},
      {{u"hkcu\\software\\VLMX-Q"}, "'hkcu\\software\\VLMX-Q'"},
      {{u"HKCU\\Software\\vlmx-q", u"--recursive"}, "'HKCU\\Software\\vlmx-q' /s"},
      {{u"HKEY_CURRENT_USER\\Software\\vlmx-q\\sub"}, "'HKEY_CURRENT_USER\\Software\\vlmx-q\\sub'"},
      {{u"HKCU\\Software\\vlmx-q\\empty"}, "'HKCU\\Software\\vlmx-q\\empty'"},
      {{u"HKCU\\Software\\vlmx-q\\novalues"}, "'HKCU\\Software\\vlmx-q\\novalues'"},
      {{u"HKCU\\Software\\vlmx-q", u"--value", u"Multi"}, "'HKCU\\Software\\vlmx-q' /v Multi"},
      {{u"HKCU\\Software\\vlmx-q", u"--value", u"with space"}, "'HKCU\\Software\\vlmx-q' /v 'with space'"},
      {{u"HKCU\\Software\\vlmx-q", u"--default"}, "'HKCU\\Software\\vlmx-q' /ve"},
      {{u"HKCU\\Software\\vlmx-q\\sub", u"--default"}, "'HKCU\\Software\\vlmx-q\\sub' /ve"},
      {{u"HKCU\\Software\\vlmx-q", u"--value", u"TEXT", u"--recursive"},
       "'HKCU\\Software\\vlmx-q' /v TEXT /s"},
      {{u"HKCU\\Software\\vlmx-q", u"--default", u"--recursive"}, "'HKCU\\Software\\vlmx-q' /ve /s"},
      {{u"HKCU\\Software\\vlmx-q", u"--value", u"nowhere", u"--recursive"},
       "'HKCU\\Software\\vlmx-q' /v nowhere /s"},
  };
  // Ours first, on the hive files alone (no wineserver runs: it would hold the hives).
  std::vector<std::string> ours;
  for (const Case& c : cases) {
    std::vector<WideString> args{u"reg-query", u"--registry", Prefix->u16string()};
    args.insert(args.end(), c.Ours.begin(), c.Ours.end());
    const ToolRun r = Vlmx(args);
    EXPECT_EQ(r.Status, 0) << c.Wines << ": " << r.Err;
    EXPECT_EQ(r.Err, "") << c.Wines;
    ours.push_back(r.Out);
  }
  ASSERT_EQ(Shell("wineserver -p"), 0);  // one server for Wine's queries
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string wines = WineQuery(cases[i].Wines);
    ASSERT_FALSE(wines.empty()) << cases[i].Wines;
    EXPECT_EQ(ours[i], wines) << cases[i].Wines;
  }
  Shell("wineserver -k; wineserver -w");  // and wait: an ending server may still write its hives
}

// While the prefix's wineserver runs, reg-add and reg-delete change nothing and say how to stop it.
TEST_F(VlmxStoreWine, ChangesAreRefusedWhileTheServerRuns) {
  const auto hive = *Prefix / "user.reg";
  std::ifstream in(hive, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(Shell("wineserver -p"), 0);
  const std::vector<WideString> changes[] = {
      {u"reg-add", u"HKCU\\Software\\vlmx-q", u"--value", u"text", u"--data", u"changed"},
      {u"reg-delete", u"HKCU\\Software\\vlmx-q\\sub"},
      {u"reg-delete", u"HKCU\\Software\\vlmx-q", u"--value", u"dword"},
  };
  for (const auto& change : changes) {
    std::vector<WideString> args = change;
    args.insert(args.end(), {u"--registry", Prefix->u16string()});
    const ToolRun r = Vlmx(args);
    EXPECT_EQ(r.Status, 1) << WideToUtf8(change[0]);
    EXPECT_NE(r.Err.find("A wineserver is running for the Wine prefix"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("wineserver -k"), std::string::npos) << r.Err;
  }
  Shell("wineserver -k; wineserver -w");
  std::ifstream again(hive, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()), before);
}

}  // namespace
