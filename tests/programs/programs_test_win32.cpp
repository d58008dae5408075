// The registry converter run as a Windows process on the real registry API (under Wine in CI):
// HKEY_CURRENT_USER\vellumix3 empty, encrypted and run twice, and with settings it can't decrypt.
#include <gtest/gtest.h>

#include "ProgramsTestSupport.h"
#include "support/ProcessTestSupport.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace programs_test;

namespace {

int RunProgram(const char16_t* exe) { return RunProcess(exe, 60000); }

#define WIDEN2(x) u##x
// The second macro level is needed because ## stops its operand from being expanded. WIDEN
// replaces VLMX_REGUPDATER_EXE by its string literal first, and WIDEN2 then puts the u prefix on
// that literal. Used alone, WIDEN2 would form the identifier uVLMX_REGUPDATER_EXE.
#define WIDEN(x) WIDEN2(x)
const char16_t* const kConverter = WIDEN(VLMX_REGUPDATER_EXE);

// Deletes the vellumix3 tree on both sides of a test, so that nothing left by an earlier run
// counts as input. The destructor also runs after a failed ASSERT has ended the test body early.
class ConverterOnWindows : public ::testing::Test {
 protected:
  ConverterOnWindows() { DeleteRegistryTree(Registry::HKEY_CURRENT_USER, u"vellumix3"); }
  ~ConverterOnWindows() override { DeleteRegistryTree(Registry::HKEY_CURRENT_USER, u"vellumix3"); }
};

}  // namespace

TEST_F(ConverterOnWindows, EmptyRegistryGetsTheInitialValues) {
  ASSERT_EQ(RunProgram(kConverter), 0);
  const Values plain = ReadPlainRegistrySection({});
  // Matches the table in propsaver_catalogue_test.cpp: 61 paths, less saveinfolder.Text and the
  // seven whose initial text is empty.
  EXPECT_EQ(plain.size(), 53u);
  EXPECT_EQ(plain.at("textsize.ItemIndex"), "7");
  EXPECT_EQ(plain.at("useorgfileext.State"), "cbChecked");
}

TEST_F(ConverterOnWindows, EncryptedSettingsBecomePlainAndASecondRunChangesNothing) {
  WriteRegistrySettings({}, SampleSettings(), true);
  ASSERT_EQ(RunProgram(kConverter), 0);
  // Taken between the two runs, so the comparison at the end shows what the second run alone
  // changed.
  const std::vector<std::string> tree = ReadRegistryTree({});
  const Values plain = ReadPlainRegistrySection({});
  EXPECT_EQ(plain.at("copyrighttag.Value"), "(c) Studio <North> & Co.");
  EXPECT_EQ(plain.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(plain.at("pdfuserpassword.Value"), "s\xC3\xA9same");
  EXPECT_EQ(tree.front(), "\\ other <buffer>");
  ASSERT_EQ(RunProgram(kConverter), 0);
  EXPECT_EQ(ReadRegistryTree({}), tree);
}

TEST_F(ConverterOnWindows, SettingsThatCantBeDecryptedFailTheStartAndStayAsTheyWere) {
  using namespace Registry;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"vellumix3", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"", REG_BINARY, RawBytes("\x01\x02\x03\x04\x05")), ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(key, u"other", REG_SZ, SzBytes(u"kept")), ERROR_SUCCESS);
  // The handle is closed before the converter starts, so the test holds no open key during the
  // run.
  RegCloseKey(key);
  const std::vector<std::string> before = ReadRegistryTree({});
  EXPECT_EQ(RunProgram(kConverter), 1);
  EXPECT_EQ(ReadRegistryTree({}), before);
}
