// The two programs run as processes on Linux, on fixtures made with the library: templates of
// every form, registries with encrypted settings, failures, and their command lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "ProgramsTestSupport.h"

using namespace programs_test;

namespace {

struct ProgramRun {
  int Status;
  std::string Out, Err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program with the arguments (each quoted) and the input, in the folder dir.
ProgramRun Program(const char* exe, const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::string& input = std::string()) {
  const std::filesystem::path in = dir / ".in", out = dir / ".out", err = dir / ".err";
  WriteBytes(in, input);
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for "text" + string.
  std::string command = "cd ";
  command.append(Quote(dir.native())).append(" && ").append(Quote(exe));
  for (const std::string& a : args) command.append(" ").append(Quote(a));
  command.append(" <").append(Quote(in.native()));
  command.append(" >").append(Quote(out.native()));
  command.append(" 2>").append(Quote(err.native()));
  const int status = std::system(command.c_str());
  ProgramRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

ProgramRun Updater(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::string& input = {}) {
  return Program(VLMX_TEMPLATEUPDATE_EXE, args, dir, input);
}
ProgramRun Converter(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  return Program(VLMX_REGUPDATER_EXE, args, dir);
}

// The registry directory of a test and its hive.
struct Scratch {
  TempDir Dir;
  std::filesystem::path Registry = Dir.Path() / "registry";
  std::filesystem::path Hive = Registry / "user.reg";
  std::string File(const std::string& name) const { return (Dir.Path() / name).native(); }
};

}  // namespace

TEST(TemplateUpdaterProcess, ConvertsPlain8BitUtf16AndEncryptedTemplatesInOneRun) {
  Scratch s;
  struct Case {
    const char* Name;
    TemplateForm Form;
    Settings Values;
  } cases[] = {
      {"plain8.xml",
       TemplateForm::Plain8Bit,
       {{"jpegquality.Value", {"90"}}, {"textsize.ItemIndex", {"9", true}}}},
      {"plain16.xml", TemplateForm::PlainUtf16, {{"copyrighttag.Value", {"\xE2\x82\xAC <b> & \xC3\xA9"}}}},
      {"encrypted.xml",
       TemplateForm::Encrypted,
       {{"keepratioaspect.State", {"cbChecked"}}, {"jpegquality.Value", {"55"}}}},
  };
  std::vector<std::string> args{"--registry", s.Registry.native()};
  std::string expectedOut;
  std::map<std::string, std::string> before;
  for (const Case& c : cases) {
    WriteTemplate(Utf8ToWide(s.File(c.Name)), c.Values, c.Form);
    before[c.Name] = ReadBytes(s.File(c.Name));
    args.push_back(s.File(c.Name));
    std::string bts = c.Name;
    bts.replace(bts.size() - 4, 4, ".bts");
    expectedOut += "New Profile Template File Saved as " + bts + "\n";
  }
  const ProgramRun r = Updater(args, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, expectedOut);
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(s.File(c.Name)), before[c.Name]) << c.Name;  // left alone
  EXPECT_FALSE(std::filesystem::exists(s.Registry));  // read only, nothing created

  // Each file keeps what the ones before it gave; the ANSI code page carries the euro sign and é.
  const Values first = BtsValues(s.File("plain8.bts"));
  EXPECT_EQ(first.at("jpegquality.Value"), "90");
  EXPECT_EQ(first.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(first.at("copyrighttag.Value"), "");
  EXPECT_EQ(first.at("keepratioaspect.State"), "cbUnChecked");
  const Values second = BtsValues(s.File("plain16.bts"));
  EXPECT_EQ(second.at("jpegquality.Value"), "90");
  EXPECT_EQ(second.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(second.at("copyrighttag.Value"), "\x80 <b> & \xE9");
  const Values third = BtsValues(s.File("encrypted.bts"));
  EXPECT_EQ(third.at("jpegquality.Value"), "55");
  EXPECT_EQ(third.at("keepratioaspect.State"), "cbChecked");
  EXPECT_EQ(third.at("copyrighttag.Value"), "\x80 <b> & \xE9");
  EXPECT_EQ(third.at("textsize.ItemIndex"), "9");
}

TEST(TemplateUpdaterProcess, EncryptedRegistrySettingsFillWhatTheTemplateLacks) {
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  const std::string hive = ReadBytes(s.Hive);
  WriteTemplate(Utf8ToWide(s.File("old.xml")), {{"jpegquality.Value", {"20"}}}, TemplateForm::Plain8Bit);
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "old.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New Profile Template File Saved as old.bts\n");
  const Values bts = BtsValues(s.File("old.bts"));
  EXPECT_EQ(bts.at("jpegquality.Value"), "20");
  EXPECT_EQ(bts.at("copyrighttag.Value"), "(c) Studio <North> & Co.");
  EXPECT_EQ(bts.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(bts.at("imageformat.Text"), "Extract to Multiple Single Page PNG");
  EXPECT_EQ(bts.at("useorgfileext.State"), "cbUnChecked");
  EXPECT_EQ(bts.at("pdfuserpassword.Value"), "s\xE9same");
  EXPECT_EQ(ReadBytes(s.Hive), hive);
}

TEST(TemplateUpdaterProcess, FailedFilesAreReportedAndTheOthersStillConverted) {
  Scratch s;
  WriteBytes(s.File("malformed.xml"), "<DOCUMENT><vellumix3><jpegquality.Value>9</jpegquality.Value");
  // An end tag that doesn't match its key's start tag: the key is taken for a section, whose text
  // then fails; the message says where.
  WriteBytes(s.File("mismatched.xml"),
             "<DOCUMENT>\r\n  <vellumix3>\r\n    <jpegquality.Value>9</jpegquality.Valeu>\r\n"
             "  </vellumix3>\r\n</DOCUMENT>\r\n");
  WriteTemplate(Utf8ToWide(s.File("garbage.xml")), {{"jpegquality.Value", {"34"}}},
                TemplateForm::EncryptedOtherKey);
  WriteTemplate(Utf8ToWide(s.File("good.xml")), {{"jpegquality.Value", {"33"}}}, TemplateForm::Encrypted);
  WriteTemplate(Utf8ToWide(s.File("bad value.xml")), {{"jpegquality.Value", {"high"}}},
                TemplateForm::PlainUtf16);
  const std::string malformed = ReadBytes(s.File("malformed.xml"));
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "malformed.xml", "mismatched.xml",
                                "missing.xml", "garbage.xml", "bad value.xml", "good.xml"},
                               s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "New Profile Template File Saved as good.bts\n");
  const std::string missing = s.File("missing.xml");
  EXPECT_EQ(
      r.Err,
      "vlmxtemplateupdate: malformed.xml:1:61: TrsXMLData parser error: Unexpected end of file.\n"
      "vlmxtemplateupdate: mismatched.xml:3:24: TrsXMLData parser error: Missing begin tag mark.\n"
      "vlmxtemplateupdate: missing.xml: Cannot open file \"" +
          missing +
          "\". No such file or directory\n"
          "vlmxtemplateupdate: garbage.xml: Storage library error: Can't load section \"\" from stream. "
          "(wrong key or damaged data?)\n"
          "vlmxtemplateupdate: bad value.xml: jpegquality.Value: 'high' is not a valid integer value\n");
  for (const char* name : {"malformed.bts", "mismatched.bts", "missing.bts", "garbage.bts", "bad value.bts"})
    EXPECT_FALSE(std::filesystem::exists(s.File(name))) << name;
  EXPECT_EQ(ReadBytes(s.File("malformed.xml")), malformed);
  EXPECT_EQ(BtsValues(s.File("good.bts")).at("jpegquality.Value"), "33");
  EXPECT_FALSE(std::filesystem::exists(s.Dir.Path() / "VLMX3Settings.XML"));
}

// A .bts is in the 8-bit code page: a setting it can't hold is still written, with '?', and the
// run warns once per file, naming the first such setting, without changing the status.
TEST(TemplateUpdaterProcess, WarnsWhenTheCodePageLacksCharactersOfASetting) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("cyrillic.xml")),
                {{"pdfauthorname.Value", {"\xD0\x96"}}, {"copyrighttag.Value", {"\xD0\x96 \xE2\x82\xAC"}}},
                TemplateForm::PlainUtf16);
  WriteTemplate(Utf8ToWide(s.File("latin.xml")), {{"copyrighttag.Value", {"caf\xC3\xA9"}}},
                TemplateForm::PlainUtf16);
  const ProgramRun r =
      Updater({"--registry", s.Registry.native(), "cyrillic.xml", "latin.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(
      r.Out,
      "New Profile Template File Saved as cyrillic.bts\nNew Profile Template File Saved as latin.bts\n");
  // pdfauthorname.Value (still Cyrillic in the second file) comes after copyrighttag.Value in the list.
  const std::string warning =
      ": warning: characters that code page 1252 lacks were written as '?', the first in ";
  EXPECT_EQ(r.Err, "vlmxtemplateupdate: " + s.File("cyrillic.bts") + warning + "copyrighttag.Value\n" +
                       "vlmxtemplateupdate: " + s.File("latin.bts") + warning + "pdfauthorname.Value\n");
  EXPECT_EQ(BtsValues(s.File("cyrillic.bts")).at("copyrighttag.Value"), "? \x80");
  EXPECT_EQ(BtsValues(s.File("latin.bts")).at("copyrighttag.Value"), "caf\xE9");
}

TEST(TemplateUpdaterProcess, AsksForTemplatesOnStandardInputUntilAnEmptyAnswer) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("a.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  WriteTemplate(Utf8ToWide(s.File("b.xml")), {{"maxwidth.Value", {"640"}}}, TemplateForm::Plain8Bit);
  const char prompt[] = "Select a Vellumix Template File: ";
  ProgramRun r = Updater({"--registry", s.Registry.native()}, s.Dir.Path(), "a.xml\nb.xml\n\nc.xml\n");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, std::string(prompt) + "New Profile Template File Saved as a.bts\n" + prompt +
                       "New Profile Template File Saved as b.bts\n" + prompt);
  EXPECT_EQ(BtsValues(s.File("b.bts")).at("jpegquality.Value"), "41");
  r = Updater({"--registry", s.Registry.native()}, s.Dir.Path(), "");  // end of input at once
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, prompt);
}

TEST(TemplateUpdaterProcess, StartFailuresNameTheirMediumAndWriteNothing) {
  Scratch s;
  // A settings file in the working folder that is no document, then a registry that can't be
  // decrypted.
  const std::string settings = "<DOCUMENT><vellumix3><jpegquality.Value>9</jpegquality.Value";
  WriteBytes(s.File("VLMX3Settings.XML"), settings);
  WriteTemplate(Utf8ToWide(s.File("t.xml")), {}, TemplateForm::Plain8Bit);
  ProgramRun r = Updater({"--registry", s.Registry.native(), "t.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err,
            "vlmxtemplateupdate: VLMX3Settings.XML:1:61: TrsXMLData parser error: Unexpected end of file.\n");
  EXPECT_EQ(ReadBytes(s.File("VLMX3Settings.XML")), settings);
  std::filesystem::remove(s.File("VLMX3Settings.XML"));

  std::filesystem::create_directories(s.Registry);
  const std::string garbage =
      "WINE REGISTRY Version 2\n;; All keys relative to "
      "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
      "[vellumix3] 1700000000\n@=hex:00,01,02,03,04,05,06,07,08\n";
  WriteBytes(s.Hive, garbage);
  r = Updater({"--registry", s.Registry.native(), "t.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err,
            "vlmxtemplateupdate: " + s.Hive.native() +
                ": Storage library error: Can't decrypt section \"\\\". (wrong key or damaged data?)\n");
  EXPECT_EQ(ReadBytes(s.Hive), garbage);
  EXPECT_FALSE(std::filesystem::exists(s.File("t.bts")));
}

TEST(RegistryConverterProcess, EmptyRegistryGetsTheInitialValues) {
  Scratch s;
  const ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out + r.Err, "");
  const Values plain = ReadPlainRegistrySection(s.Registry);
  EXPECT_EQ(plain.size(), 53u);
  EXPECT_EQ(plain.at("tiffcompression.Value"), "As Is");
  EXPECT_EQ(plain.at("jpegquality.Value"), "75");
  EXPECT_EQ(plain.at("keepratioaspect.State"), "cbUnchecked");
  EXPECT_EQ(plain.at("useorgfileext.State"), "cbChecked");
  EXPECT_EQ(plain.at("textsize.ItemIndex"), "7");
  EXPECT_EQ(plain.at("keep_structure.Checked"), "False");
  for (const char* none :
       {"copyrighttag.Value", "pdfuserpassword.Value", "pdfownerpassword.Value", "pdfauthorname.Value",
        "pdfimageformat.Value", "textcaption.Value", "savein.Text", "saveinfolder.Text"})
    EXPECT_EQ(plain.count(none), 0u) << none;
  const std::vector<std::string> tree = ReadRegistryTree(s.Registry);
  EXPECT_EQ(tree.size(), 53u);  // nothing beside the section
  EXPECT_NE(std::find(tree.begin(), tree.end(), "\\vellumix3\\textsize.ItemIndex int 7"), tree.end());
}

TEST(RegistryConverterProcess, EncryptedSettingsBecomePlainAndASecondRunChangesNothing) {
  Scratch s;
  Settings settings = SampleSettings();
  settings.push_back({"pdfauthorname.Value", {""}});  // empty: no plain key
  WriteRegistrySettings(s.Registry, settings, true);
  ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  const Values plain = ReadPlainRegistrySection(s.Registry);
  EXPECT_EQ(plain.at("copyrighttag.Value"), "(c) Studio <North> & Co.");
  EXPECT_EQ(plain.at("jpegquality.Value"), "90");
  EXPECT_EQ(plain.at("keepratioaspect.State"), "cbChecked");
  EXPECT_EQ(plain.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(plain.at("useorgfileext.State"), "cbUnchecked");
  EXPECT_EQ(plain.at("pdfuserpassword.Value"), "s\xC3\xA9same");
  EXPECT_EQ(plain.at("tiffzip.Value"), "Normal");
  EXPECT_EQ(plain.count("pdfauthorname.Value"), 0u);
  EXPECT_EQ(plain.size(), 55u);
  const std::vector<std::string> tree = ReadRegistryTree(s.Registry);
  EXPECT_EQ(tree.front(), "\\ other <buffer>");  // the encrypted form stays
  EXPECT_EQ(tree.size(), 56u);

  // A second run reads the encrypted form again and writes the same plain section.
  const std::string hive = ReadBytes(s.Hive);
  r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadBytes(s.Hive), hive);
}

TEST(RegistryConverterProcess, GarbageEncryptedValueFailsTheStartAndLeavesTheHive) {
  Scratch s;
  std::filesystem::create_directories(s.Registry);
  const std::string garbage =
      "WINE REGISTRY Version 2\n;; All keys relative to "
      "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
      "[vellumix3] 1700000000\n@=hex:01,02,03,04,05\n\"other\"=\"kept\"\n";
  WriteBytes(s.Hive, garbage);
  const ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err,
            "vlmxregupdater: " + s.Hive.native() +
                ": Storage library error: Can't decrypt section \"\\\". (wrong key or damaged data?)\n");
  EXPECT_EQ(ReadBytes(s.Hive), garbage);
}

TEST(RegistryConverterProcess, RejectedValueIsReportedAndTheRunStillSaves) {
  Scratch s;
  WriteRegistrySettings(
      s.Registry,
      {{"copyrighttag.Value", {"kept"}}, {"jpegquality.Value", {"very high"}}, {"maxwidth.Value", {"640"}}},
      true);
  const ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vlmxregupdater: " + s.Hive.native() +
                       ": jpegquality.Value: 'very high' is not a valid integer value\n");
  const Values plain = ReadPlainRegistrySection(s.Registry);
  EXPECT_EQ(plain.at("copyrighttag.Value"), "kept");  // loaded before the rejected path
  EXPECT_EQ(plain.at("jpegquality.Value"), "75");
  EXPECT_EQ(plain.at("maxwidth.Value"), "0");  // the load stopped at the rejected path
}

TEST(ProgramsProcess, CommandLines) {
  Scratch s;
  struct Case {
    const char* Exe;
    std::vector<std::string> Args;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {VLMX_TEMPLATEUPDATE_EXE, {"--version"}, 0, "vlmxtemplateupdate " VLMX_VERSION_TEXT "\n", ""},
      {VLMX_REGUPDATER_EXE, {"--version"}, 0, "vlmxregupdater " VLMX_VERSION_TEXT "\n", ""},
      {VLMX_TEMPLATEUPDATE_EXE,
       {"--frob"},
       2,
       "",
       "vlmxtemplateupdate: unknown option '--frob'\nusage: vlmxtemplateupdate [--registry DIR] [FILE...]\n"},
      {VLMX_REGUPDATER_EXE,
       {"--registry"},
       2,
       "",
       "vlmxregupdater: option '--registry' needs a value\nusage: vlmxregupdater [--registry DIR]\n"},
      {VLMX_REGUPDATER_EXE,
       {"x.reg"},
       2,
       "",
       "vlmxregupdater: unexpected argument 'x.reg'\nusage: vlmxregupdater [--registry DIR]\n"},
      {VLMX_TEMPLATEUPDATE_EXE,
       {"-"},
       2,
       "",
       "vlmxtemplateupdate: a template must be a file, not '-'\nusage: vlmxtemplateupdate [--registry DIR] "
       "[FILE...]\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Program(c.Exe, c.Args, s.Dir.Path());
    EXPECT_EQ(r.Status, c.Status) << c.Args[0];
    EXPECT_EQ(r.Out, c.Out) << c.Args[0];
    EXPECT_EQ(r.Err, c.Err) << c.Args[0];
  }
  for (const char* exe : {VLMX_TEMPLATEUPDATE_EXE, VLMX_REGUPDATER_EXE}) {
    const ProgramRun help = Program(exe, {"--help"}, s.Dir.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("usage: ", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("--registry DIR"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(s.Registry));
}

TEST(ProgramsProcess, RegistryFromTheEnvironmentWhenNoOptionGiven) {
  Scratch s;
  const std::string command = "cd " + Quote(s.Dir.Path().native()) +
                              " && VLMX_REGISTRY=" + Quote(s.Registry.native()) + " " +
                              Quote(VLMX_REGUPDATER_EXE) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadPlainRegistrySection(s.Registry).at("jpegquality.Value"), "75");
}
