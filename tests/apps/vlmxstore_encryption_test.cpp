// vlmxstore with the programs' settings encryptor: --encrypt produces an encrypted template,
// --decrypt and --key read one, and a wrong key is reported without the key.
#include <gtest/gtest.h>

#include <sstream>

#include "apps/VlmxStoreRun.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "platform/core/Environment.h"

using namespace vlmx;

namespace {

// The name vellumix3 also serves as a marker: if it can be found in an encrypted file, the tree
// was not encrypted as a whole.
const char kPlain[] =
    "<?xml version=\"1.0\" ?>\r\n<DOCUMENT>\r\n  <vellumix3>\r\n    "
    "<jpegquality.Value>85</jpegquality.Value>\r\n"
    "    <tiffcompression.Value>As Is</tiffcompression.Value>\r\n  </vellumix3>\r\n</DOCUMENT>\r\n";

// Runs with VLMX_SETTINGS_KEY set to value (empty: unset), restored afterwards.
class SettingsKey {
 public:
  // The old value is read in the initialiser, before the body overwrites it. An instance needs a
  // name: an unnamed temporary would put the old value back at the end of its own statement.
  explicit SettingsKey(const WideString& value) : FOld(GetEnvironmentVariable(u"VLMX_SETTINGS_KEY")) {
    SetEnvironmentVariable(u"VLMX_SETTINGS_KEY", value);
  }
  ~SettingsKey() { SetEnvironmentVariable(u"VLMX_SETTINGS_KEY", FOld); }

 private:
  WideString FOld;
};

// A key file as it should be: readable by its owner alone (others' reading gets a warning).
void MakePrivate(const std::filesystem::path& p) {
  std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// What a failed decryption of the file prints.
std::string WrongKey(const WideString& file) {
  // The file named is the one being read, not the key file, and the text has no place for the key.
  return "vlmxstore: " + WideToNative(file) +
         ": Storage library error: Can't load section \"\" from stream. (wrong key or damaged data?)\n";
}

}  // namespace

TEST(VlmxStore, EncryptProducesATemplateThatDecryptReads) {
  // With the variable unset, --encrypt and --decrypt use the programs' own key. A key left in the
  // environment of the test run would otherwise take its place.
  SettingsKey unset(u"");
  TempDir dir;
  WriteBytes(dir.Path() / "plain.xml", kPlain);
  const ToolRun plainDump = Vlmx({u"dump", dir.File("plain.xml")});
  ASSERT_EQ(plainDump.Status, 0) << plainDump.Err;

  ASSERT_EQ(Vlmx({u"convert", dir.File("plain.xml"), dir.File("enc.xml"), u"--encrypt"}).Status, 0);
  const std::string encrypted = ReadBytes(dir.Path() / "enc.xml");
  EXPECT_EQ(encrypted.find("vellumix3"), std::string::npos);
  // The encrypted tree lies in an element with an empty name, which the plain dump below shows as
  // one buffer at the root.
  EXPECT_NE(encrypted.find("<>"), std::string::npos);

  const ToolRun raw = Vlmx({u"dump", dir.File("enc.xml")});
  EXPECT_EQ(raw.Status, 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. Reading without a key is no error: the status stays 0, and the hint goes to the error
  // stream, apart from the dump.
  EXPECT_EQ(raw.Out.rfind("\\\tkvBuffer\t", 0), 0u) << raw.Out;
  EXPECT_EQ(raw.Err,
            "vlmxstore: " + WideToNative(dir.File("enc.xml")) +
                ": note: the tree is encrypted as a whole; read it with --decrypt, --key or --key-file\n");

  const ToolRun decrypted = Vlmx({u"dump", dir.File("enc.xml"), u"--decrypt"});
  EXPECT_EQ(decrypted.Status, 0) << decrypted.Err;
  EXPECT_EQ(decrypted.Out, plainDump.Out);
  EXPECT_EQ(decrypted.Err, "");

  // Back to a plain file; a plain file read with --decrypt stays as it is.
  ASSERT_EQ(Vlmx({u"convert", dir.File("enc.xml"), dir.File("back.xml"), u"--decrypt"}).Status, 0);
  EXPECT_EQ(Vlmx({u"dump", dir.File("back.xml")}).Out, plainDump.Out);
  EXPECT_EQ(Vlmx({u"dump", dir.File("back.xml"), u"--decrypt"}).Out, plainDump.Out);
}

TEST(VlmxStore, KeyOptionAndTheKeyVariable) {
  TempDir dir;
  WriteBytes(dir.Path() / "plain.xml", kPlain);
  const std::string plainDump = Vlmx({u"dump", dir.File("plain.xml")}).Out;
  {
    // The inner block limits the variable to these two runs. It must end before the next
    // SettingsKey is made, so that each restores the value it found.
    SettingsKey key(u"a key from the environment");
    ASSERT_EQ(Vlmx({u"convert", dir.File("plain.xml"), dir.File("env.xml"), u"--encrypt"}).Status, 0);
    EXPECT_EQ(Vlmx({u"dump", dir.File("env.xml"), u"--decrypt"}).Out, plainDump);
  }
  SettingsKey unset(u"");
  const ToolRun wrong = Vlmx({u"dump", dir.File("env.xml"), u"--decrypt"});
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_EQ(wrong.Err, WrongKey(dir.File("env.xml")));
  EXPECT_EQ(wrong.Out, "");
  // The same text given by --key opens the file written with the variable, so both sources lead to
  // the same key.
  EXPECT_EQ(Vlmx({u"dump", dir.File("env.xml"), u"--key", u"a key from the environment"}).Out, plainDump);

  ASSERT_EQ(Vlmx({u"convert", dir.File("plain.xml"), dir.File("k.xml"), u"--encrypt", u"--key", u"other key"})
                .Status,
            0);
  EXPECT_EQ(Vlmx({u"dump", dir.File("k.xml"), u"--key", u"other key"}).Out, plainDump);
  const ToolRun programsKey = Vlmx({u"dump", dir.File("k.xml"), u"--decrypt"});
  EXPECT_EQ(programsKey.Err, WrongKey(dir.File("k.xml")));
  EXPECT_EQ(programsKey.Err.find("other key"), std::string::npos);
}

TEST(VlmxStore, EncryptIsForConvertOnly) {
  TempDir dir;
  WriteBytes(dir.Path() / "plain.xml", kPlain);
  const ToolRun r = Vlmx({u"dump", dir.File("plain.xml"), u"--encrypt"});
  EXPECT_EQ(r.Status, 2);
  // Only the start is compared, because the usage text follows. The option is known to the tool
  // but not for this command, and the message says so.
  EXPECT_EQ(r.Err.rfind("vlmxstore: unknown option '--encrypt' for dump\n", 0), 0u) << r.Err;
  EXPECT_EQ(Vlmx({u"dump", dir.File("plain.xml"), u"--key"}).Status, 2);
}

// An empty key would encrypt with no secret at all: --key with an empty text is a usage error,
// a key file without a key on its first line a runtime error; nothing is written.
TEST(VlmxStore, AnEmptyKeyIsRefused) {
  TempDir dir;
  WriteBytes(dir.Path() / "plain.xml", kPlain);
  // Both spellings of an empty value are tried, and also commands that only read, so the refusal
  // does not depend on --encrypt.
  const std::vector<WideString> given[] = {
      {u"convert", dir.File("plain.xml"), dir.File("out.xml"), u"--encrypt", u"--key="},
      {u"convert", dir.File("plain.xml"), dir.File("out.xml"), u"--encrypt", u"--key", u""},
      {u"dump", dir.File("plain.xml"), u"--key="},
      {u"reg-dump", u"--registry", dir.File("registry"), u"vellumix3", u"--key="},
  };
  for (const auto& args : given) {
    const ToolRun r = Vlmx(args);
    EXPECT_EQ(r.Status, 2);
    // Cuts out the first line with its line feed, leaving the usage text aside. If there were no
    // line feed, npos + 1 would wrap to 0 and the empty result would fail.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1),
              "vlmxstore: option '--key' needs a key, not an empty text\n");
  }
  // Only the first line counts, so a key on the second is not found. The command line itself is
  // correct here, hence status 1 and no usage text.
  for (const char* content : {"", "\r\n", "\nkey on the second line\n"}) {
    WriteBytes(dir.Path() / "key.txt", content);
    std::filesystem::permissions(dir.Path() / "key.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ToolRun r = Vlmx({u"convert", dir.File("plain.xml"), dir.File("out.xml"), u"--encrypt",
                            u"--key-file", dir.File("key.txt")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vlmxstore: " + WideToNative(dir.File("key.txt")) + ": The key file holds no key.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.xml"));
}

TEST(VlmxStore, KeyFileKeepsTheKeyOffTheCommandLine) {
  SettingsKey unset(u"");
  TempDir dir;
  WriteBytes(dir.Path() / "plain.xml", kPlain);
  const std::string plainDump = Vlmx({u"dump", dir.File("plain.xml")}).Out;
  // The key is the first line without its CR LF, read as UTF-8: the bytes C3 A9 are one accented
  // e, as the run with --key below confirms.
  WriteBytes(dir.Path() / "key.txt", "other key \xC3\xA9\r\nsecond line is ignored\n");
  MakePrivate(dir.Path() / "key.txt");
  // This file is used as a key file further down, where the whole error text is compared; a
  // warning about its permissions would spoil that.
  MakePrivate(dir.Path() / "plain.xml");
  ASSERT_EQ(Vlmx({u"convert", dir.File("plain.xml"), dir.File("k.xml"), u"--encrypt", u"--key-file",
                  dir.File("key.txt")})
                .Status,
            0);
  EXPECT_EQ(Vlmx({u"dump", dir.File("k.xml"), u"--key", u"other key \u00E9"}).Out, plainDump);
  EXPECT_EQ(Vlmx({u"dump", dir.File("k.xml"), u"--key-file=" + dir.File("key.txt")}).Out, plainDump);
  // A dash takes the key from standard input, which is the second argument of Vlmx. The option may
  // also stand before the command.
  EXPECT_EQ(Vlmx({u"--key-file", u"-", u"dump", dir.File("k.xml")}, "other key \xC3\xA9\n").Out, plainDump);

  // Any file with a non-empty first line is accepted as a key file, so the XML declaration becomes
  // the key. The failure appears only on decryption and names the data file.
  const ToolRun wrong = Vlmx({u"dump", dir.File("k.xml"), u"--key-file", dir.File("plain.xml")});
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_EQ(wrong.Err, WrongKey(dir.File("k.xml")));

  WriteBytes(dir.Path() / "empty.txt", "\n");
  MakePrivate(dir.Path() / "empty.txt");
  const ToolRun empty = Vlmx({u"dump", dir.File("k.xml"), u"--key-file", dir.File("empty.txt")});
  EXPECT_EQ(empty.Status, 1);
  EXPECT_EQ(empty.Err,
            "vlmxstore: " + WideToNative(dir.File("empty.txt")) + ": The key file holds no key.\n");

  const std::string missing = WideToNative(dir.File("missing.txt"));
  const ToolRun absent = Vlmx({u"dump", dir.File("k.xml"), u"--key-file", dir.File("missing.txt")});
  EXPECT_EQ(absent.Status, 1);
  // The comparison ends before the reason, whose wording comes from the system.
  EXPECT_EQ(absent.Err.rfind("vlmxstore: " + missing + ": Cannot open file \"" + missing + "\". ", 0), 0u)
      << absent.Err;
  EXPECT_EQ(absent.Out, "");
}
