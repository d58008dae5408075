// The two programs run as processes on Linux, on fixtures made with the library: templates of
// every form, registries with encrypted settings, failures, and their command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "ProgramsTestSupport.h"
#include "apps/catalogue/TreeDump.h"
#include "apps/common/ToolCommandLine.h"
#include "platform/FileModeSupport_posix.h"
#include "platform/registry/RegEditFile.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace programs_test;

namespace {

struct ProgramRun {
  // The program's exit status as the shell passes it on; -1 when the shell did not exit by itself.
  int Status;
  std::string Out, Err;
};

// Between single quotes the shell takes every character as it is but the quote itself. That one
// closes the text, is added escaped, and opens the text again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program with the arguments (each quoted) and the input, in the folder dir; with
// environment, "NAME=value" settings for it alone.
ProgramRun Program(const char* exe, const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::string& input = std::string(),
                   const std::vector<std::string>& environment = {}) {
  // Files instead of pipes: the program can write as much as it likes without waiting for a
  // reader, and both outputs are read after it ends.
  const std::filesystem::path in = dir / ".in", out = dir / ".out", err = dir / ".err";
  // With no input given this makes an empty file, so a program that asks for something meets the
  // end of input at once.
  WriteBytes(in, input);
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for "text" + string.
  std::string command = "cd ";
  command.append(Quote(dir.native())).append(" && ");
  // env is needed because a setting quoted as a whole, such as 'NAME=value', is not an assignment
  // to the shell but a command name.
  if (!environment.empty()) command.append("env");
  for (const std::string& setting : environment) command.append(" ").append(Quote(setting));
  command.append(" ").append(Quote(exe));
  for (const std::string& a : args) command.append(" ").append(Quote(a));
  command.append(" <").append(Quote(in.native()));
  command.append(" >").append(Quote(out.native()));
  command.append(" 2>").append(Quote(err.native()));
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: an exit with 2 has to be unpacked by
  // WEXITSTATUS before it reads as 2.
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

// Starts the program with the arguments, its standard input and output on /dev/null and its
// errors into errFile; the process id, or -1 when it could not start.
pid_t StartProgram(const char* exe, const std::vector<std::string>& args,
                   const std::filesystem::path& errFile) {
  // posix_spawn takes char* without changing the strings, hence the casts. The pointers lead into
  // args and exe, which outlive the call, and a null pointer must end the list.
  std::vector<char*> argv{const_cast<char*>(exe)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child opens the file itself, so many programs can run at once without this process reading
  // from any of them.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // A failure is the returned error number, not -1, and it leaves pid without a defined value, so
  // -1 is set again.
  if (posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of a started program; -1 when it did not exit by itself.
int WaitProgram(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait while the program still runs, so EINTR means trying again.
  // Each process can be waited for once; a second call would return -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The registry directory of a test (made, empty) and its hive.
struct Scratch {
  // The members are made first, in the order they are declared: Dir, then the paths derived from
  // it. By the time this body creates the folder they are ready. The hive itself is not made.
  Scratch() { std::filesystem::create_directories(Registry); }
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
  // The folder is passed in each run, so that the settings of the user who runs the tests play no
  // part.
  std::vector<std::string> args{"--registry", s.Registry.native()};
  std::string expectedOut;
  std::map<std::string, std::string> before;
  for (const Case& c : cases) {
    WriteTemplate(Utf8ToWide(s.File(c.Name)), c.Values, c.Form);
    before[c.Name] = ReadBytes(s.File(c.Name));
    args.push_back(s.File(c.Name));
    std::string bts = c.Name;
    // The last four characters, ".xml", are replaced: "plain8.xml" is expected to give
    // "plain8.bts".
    bts.replace(bts.size() - 4, 4, ".bts");
    expectedOut += "New Profile Template File Saved as " + bts + "\n";
  }
  // With several templates the run ends in a count; a run with one named template prints no such
  // line.
  expectedOut += "3 of 3 templates converted\n";
  const ProgramRun r = Updater(args, s.Dir.Path());
  // The error text is streamed with the status, since a bare 1 would not say which template
  // failed.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, expectedOut);
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(s.File(c.Name)), before[c.Name]) << c.Name;  // left alone
  EXPECT_TRUE(std::filesystem::is_empty(s.Registry));  // read only, nothing created

  // Each file keeps what the ones before it gave; the ANSI code page carries the euro sign and é.
  const Values first = BtsValues(s.File("plain8.bts"));
  EXPECT_EQ(first.at("jpegquality.Value"), "90");
  EXPECT_EQ(first.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(first.at("copyrighttag.Value"), "");
  // The spelling is that of a .bts file, with a capital C; the converter writes "cbUnchecked" to
  // the registry.
  EXPECT_EQ(first.at("keepratioaspect.State"), "cbUnChecked");
  const Values second = BtsValues(s.File("plain16.bts"));
  EXPECT_EQ(second.at("jpegquality.Value"), "90");
  EXPECT_EQ(second.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(second.at("copyrighttag.Value"), "\x80 <b> & \xE9");
  const Values third = BtsValues(s.File("encrypted.bts"));
  // The third template replaces the first one's 90, while the text size it does not mention stays
  // 9.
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
  // The template is given by a relative name, which works because the program runs in the scratch
  // folder.
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "old.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New Profile Template File Saved as old.bts\n");
  const Values bts = BtsValues(s.File("old.bts"));
  // Not in the template, so it comes from the registry, as do the values below it.
  EXPECT_EQ(bts.at("jpegquality.Value"), "20");
  EXPECT_EQ(bts.at("copyrighttag.Value"), "(c) Studio <North> & Co.");
  EXPECT_EQ(bts.at("textsize.ItemIndex"), "9");
  EXPECT_EQ(bts.at("imageformat.Text"), "Extract to Multiple Single Page PNG");
  EXPECT_EQ(bts.at("useorgfileext.State"), "cbUnChecked");
  // One byte for the accented letter, since a .bts is in the 8-bit code page; the registry tests
  // read the same setting back as two UTF-8 bytes.
  EXPECT_EQ(bts.at("pdfuserpassword.Value"), "s\xE9same");
  // The updater reads the registry and leaves its bytes alone, even when the settings it took from
  // there end up in the new file.
  EXPECT_EQ(ReadBytes(s.Hive), hive);
}

TEST(TemplateUpdaterProcess, FailedFilesAreReportedAndTheOthersStillConverted) {
  Scratch s;
  // Breaks off inside the end tag after 60 characters, so the message must point to column 61.
  WriteBytes(s.File("malformed.xml"), "<DOCUMENT><vellumix3><jpegquality.Value>9</jpegquality.Value");
  // An end tag that doesn't match its key's start tag: the key is taken for a section, whose text
  // then fails; the message says where.
  WriteBytes(s.File("mismatched.xml"),
             "<DOCUMENT>\r\n  <vellumix3>\r\n    <jpegquality.Value>9</jpegquality.Valeu>\r\n"
             "  </vellumix3>\r\n</DOCUMENT>\r\n");
  WriteTemplate(Utf8ToWide(s.File("garbage.xml")), {{"jpegquality.Value", {"34"}}},
                TemplateForm::EncryptedOtherKey);
  // Placed last on the command line: to convert it, the run has to get past all five failures
  // before it.
  WriteTemplate(Utf8ToWide(s.File("good.xml")), {{"jpegquality.Value", {"33"}}}, TemplateForm::Encrypted);
  WriteTemplate(Utf8ToWide(s.File("bad value.xml")), {{"jpegquality.Value", {"high"}}},
                TemplateForm::PlainUtf16);
  const std::string malformed = ReadBytes(s.File("malformed.xml"));
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "malformed.xml", "mismatched.xml",
                                "missing.xml", "garbage.xml", "bad value.xml", "good.xml"},
                               s.Dir.Path());
  // One failed template is enough for status 1, although another was converted.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "New Profile Template File Saved as good.bts\n1 of 6 templates converted\n");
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
  // None of the failures may leave an output file, not even the one that read its template well
  // and then met a bad value.
  for (const char* name : {"malformed.bts", "mismatched.bts", "missing.bts", "garbage.bts", "bad value.bts"})
    EXPECT_FALSE(std::filesystem::exists(s.File(name))) << name;
  EXPECT_EQ(ReadBytes(s.File("malformed.xml")), malformed);
  EXPECT_EQ(BtsValues(s.File("good.bts")).at("jpegquality.Value"), "33");
  // The default settings name must not turn up in the working folder as a by-product of the run.
  EXPECT_FALSE(std::filesystem::exists(s.Dir.Path() / "VLMX3Settings.XML"));
}

TEST(TemplateUpdaterProcess, TemplateWithoutExtensionIsTheFileConverted) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("old.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  std::filesystem::rename(s.File("old.xml"), s.File("old"));
  // The decoy: with a default extension added to "old", this file would be read and the result
  // would be 99.
  WriteTemplate(Utf8ToWide(s.File("old.xml")), {{"jpegquality.Value", {"99"}}}, TemplateForm::Plain8Bit);
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "old"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New Profile Template File Saved as old.bts\n");
  EXPECT_EQ(BtsValues(s.File("old.bts")).at("jpegquality.Value"), "41");
}

// The .bts holds the settings in plain text, passwords too: a new one is never more readable than
// the template it comes from; one replaced keeps its bits; one its owner may not write is refused
// and kept, and the run goes on to the next template.
TEST(TemplateUpdaterProcess, TheNewTemplateIsNoMoreReadableThanTheTemplate) {
  // A fixed mask, so the expected modes do not depend on the user's. Under 022 a new file would
  // normally get 0644, so 0600 and 0640 can only come from the template.
  const ScopedUmask umask(022);
  Scratch s;
  struct Case {
    const char* Name;
    mode_t Template;
    int Existing;  // the mode of a .bts already there; -1: none
    bool Refused;
    unsigned Expected;
  } cases[] = {
      {"private", 0600, -1, false, 0600},    {"group", 0640, -1, false, 0640},
      {"shared", 0644, -1, false, 0644},     {"readonly", 0644, 0444, true, 0444},
      {"replaced", 0600, 0644, false, 0644},
  };
  std::vector<std::string> args{"--registry", s.Registry.native()};
  std::string expectedOut;
  for (const Case& c : cases) {
    const std::string name = c.Name;
    WriteTemplate(Utf8ToWide(s.File(name + ".xml")), {{"pdfuserpassword.Value", {"s3cret"}}},
                  TemplateForm::Plain8Bit);
    // Set after the write, because the mode under test must be the template's when the program
    // starts.
    SetMode(s.File(name + ".xml"), c.Template);
    if (c.Existing >= 0) {
      WriteBytes(s.File(name + ".bts"), "old");
      SetMode(s.File(name + ".bts"), static_cast<mode_t>(c.Existing));
    }
    // The refused template is third of the five, so the last one also shows that the run went on.
    args.push_back(name + ".xml");
    if (!c.Refused) expectedOut += "New Profile Template File Saved as " + name + ".bts\n";
  }
  expectedOut += "4 of 5 templates converted\n";
  const ProgramRun r = Updater(args, s.Dir.Path());
  // The refusal makes the status 1, even with four templates converted.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, expectedOut);
  EXPECT_EQ(r.Err, "vlmxtemplateupdate: readonly.xml: Cannot create file \"" + s.File("readonly.bts") +
                       "\". Permission denied\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string bts = s.File(std::string(c.Name) + ".bts");
    // The mode is compared before the next line changes it.
    EXPECT_EQ(ModeOf(bts), c.Expected);
    SetMode(bts, 0600);
    // A refused file must keep its old text; being still there is not enough, since it could have
    // been emptied.
    if (c.Refused)
      EXPECT_EQ(ReadBytes(bts), "old");
    else
      EXPECT_EQ(BtsValues(bts).at("pdfuserpassword.Value"), "s3cret");
  }
}

// A .bts is in the 8-bit code page: a setting it can't hold is still written, with '?', and the
// run warns once per file, naming the first such setting, without changing the status.
TEST(TemplateUpdaterProcess, WarnsWhenTheCodePageLacksCharactersOfASetting) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("cyrillic.xml")),
                {{"pdfauthorname.Value", {"\xD0\x96"}}, {"copyrighttag.Value", {"\xD0\x96 \xE2\x82\xAC"}}},
                TemplateForm::PlainUtf16);
  // Everything in this template fits the code page. Its warning comes from the author's name that
  // the first template left behind.
  WriteTemplate(Utf8ToWide(s.File("latin.xml")), {{"copyrighttag.Value", {"caf\xC3\xA9"}}},
                TemplateForm::PlainUtf16);
  const ProgramRun r =
      Updater({"--registry", s.Registry.native(), "cyrillic.xml", "latin.xml"}, s.Dir.Path());
  // A warning alone leaves the status 0; --strict is tried further down.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "New Profile Template File Saved as cyrillic.bts\nNew Profile Template File Saved as latin.bts\n"
            "2 of 2 templates converted\n");
  // pdfauthorname.Value (still Cyrillic in the second file) comes after copyrighttag.Value in the list.
  const std::string warning =
      ": warning: characters that code page 1252 lacks were written as '?', the first in ";
  EXPECT_EQ(r.Err, "vlmxtemplateupdate: " + s.File("cyrillic.bts") + warning + "copyrighttag.Value\n" +
                       "vlmxtemplateupdate: " + s.File("latin.bts") + warning + "pdfauthorname.Value\n");
  // The loss is per character: the Cyrillic letter becomes '?', while the euro sign beside it is
  // kept as 0x80.
  EXPECT_EQ(BtsValues(s.File("cyrillic.bts")).at("copyrighttag.Value"), "? \x80");
  EXPECT_EQ(BtsValues(s.File("latin.bts")).at("copyrighttag.Value"), "caf\xE9");
  // Under --strict the warning makes the status 1, the file still written.
  std::filesystem::remove(s.File("cyrillic.bts"));
  const ProgramRun strict =
      Updater({"--registry", s.Registry.native(), "--strict", "cyrillic.xml"}, s.Dir.Path());
  EXPECT_EQ(strict.Status, 1) << strict.Err;
  EXPECT_EQ(BtsValues(s.File("cyrillic.bts")).at("copyrighttag.Value"), "? \x80");
}

TEST(TemplateUpdaterProcess, AsksForTemplatesOnStandardInputUntilAnEmptyAnswer) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("a.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  WriteTemplate(Utf8ToWide(s.File("b.xml")), {{"maxwidth.Value", {"640"}}}, TemplateForm::Plain8Bit);
  const char prompt[] = "Select a Vellumix Template File: ";
  // The empty third line ends the run: three prompts, and c.xml is never tried. It does not exist,
  // so trying it would have given an error.
  ProgramRun r = Updater({"--registry", s.Registry.native()}, s.Dir.Path(), "a.xml\nb.xml\n\nc.xml\n");
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Prompt and message share the output, and no count follows here, although two templates were
  // converted.
  EXPECT_EQ(r.Out, std::string(prompt) + "New Profile Template File Saved as a.bts\n" + prompt +
                       "New Profile Template File Saved as b.bts\n" + prompt);
  // b.xml sets another path; the 41 is what a.xml gave, so templates typed in accumulate like
  // those on a command line.
  EXPECT_EQ(BtsValues(s.File("b.bts")).at("jpegquality.Value"), "41");
  r = Updater({"--registry", s.Registry.native()}, s.Dir.Path(), "");  // end of input at once
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, prompt);
}

TEST(TemplateUpdaterProcess, PathsPastedAtThePromptWithBlanksAndQuotes) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("my a.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  WriteTemplate(Utf8ToWide(s.File("b.xml")), {{"maxwidth.Value", {"640"}}}, TemplateForm::Plain8Bit);
  // Blanks and tabs around an answer and one pair of quotes, single or double, are taken off,
  // while the blank inside "my a.xml" stays. The last line has just a blank and counts as the
  // empty answer.
  const std::string input = "  '" + s.File("my a.xml") + "'  \n\t\"b.xml\" \n \n";
  const ProgramRun r = Updater({"--registry", s.Registry.native()}, s.Dir.Path(), input);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(BtsValues(s.File("my a.bts")).at("jpegquality.Value"), "41");
  EXPECT_EQ(BtsValues(s.File("b.bts")).at("maxwidth.Value"), "640");
}

// A template encrypted twice by mistake: the encrypted tree of `from`, encrypted again.
void EncryptAgain(const WideString& from, const WideString& to) {
  TrsStorage storage(nullptr);
  TrsXMLData data(nullptr);
  data.SetOptions({});
  data.SetFileDir(fdCustom);
  data.SetUnicode(true);
  data.SetFileName(from);
  storage.SetStorageData(&data);
  // Loaded before an encryptor is set, so the encrypted content comes in as ordinary data. With
  // the encryptor already there it would be decrypted, and the copy would be encrypted once.
  storage.Load();
  TrsAesEncryptor* encryptor = CreateFixtureEncryptor(false);
  storage.SetEncryptor(encryptor);
  // The same data object now names the target, so the save does not touch the file that was
  // loaded.
  data.SetFileName(to);
  storage.Save();
  // Both are detached first: the encryptor is freed here, and the data object, declared after the
  // storage, is destroyed before it.
  storage.SetStorageData(nullptr);
  storage.SetEncryptor(nullptr);
  Free(encryptor);
}

TEST(TemplateUpdaterProcess, TemplateThatGivesNoSettingIsWarnedAboutAndFailsUnderStrict) {
  Scratch s;
  // The value to look for later: a template that gives nothing must leave this 61 in its new file.
  WriteRegistrySettings(s.Registry, {{"jpegquality.Value", {"61"}}}, true);
  WriteBytes(s.File("empty.xml"), "");
  WriteBytes(
      s.File("other-root.xml"),
      "<?xml version=\"1.0\" ?>\n<DOCUMENT>\n  <vellumix2>\n    <jpegquality.Value>9</jpegquality.Value>\n"
      "  </vellumix2>\n</DOCUMENT>\n");
  WriteTemplate(Utf8ToWide(s.File("once.xml")), {{"jpegquality.Value", {"20"}}}, TemplateForm::Encrypted);
  // Decrypted once, this one is still encrypted content without any settings path in it, so it
  // counts as 0 of 61 and not as a failure.
  EncryptAgain(Utf8ToWide(s.File("once.xml")), Utf8ToWide(s.File("twice.xml")));
  // The path lacks ".Value", so it is no setting the program knows.
  WriteTemplate(Utf8ToWide(s.File("unknown.xml")), {{"jpegquality", {"20"}}}, TemplateForm::Plain8Bit);
  WriteTemplate(Utf8ToWide(s.File("one.xml")), {{"maxwidth.Value", {"640"}}}, TemplateForm::Plain8Bit);
  const std::vector<std::string> files{"empty.xml", "other-root.xml", "twice.xml", "unknown.xml", "one.xml"};
  std::string warnings, saved;
  for (const std::string& f : files) {
    // one.xml holds a single setting, and one is enough for no warning.
    if (f != "one.xml")
      warnings += "vlmxtemplateupdate: " + f +
                  ": warning: 0 of 61 settings found; the others keep their "
                  "earlier values\n";
    saved += "New Profile Template File Saved as " + f.substr(0, f.size() - 4) + ".bts\n";
  }
  // The same run twice: warnings, messages and files must be equal, and --strict changes just the
  // status.
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    std::vector<std::string> args{"--registry", s.Registry.native()};
    if (strict) args.push_back("--strict");
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun r = Updater(args, s.Dir.Path());
    EXPECT_EQ(r.Status, strict ? 1 : 0);
    EXPECT_EQ(r.Err, warnings);
    EXPECT_EQ(r.Out, saved + "5 of 5 templates converted\n");
    for (const std::string& f : files)  // written all the same, from the earlier values
      EXPECT_EQ(BtsValues(s.File(f.substr(0, f.size() - 4) + ".bts")).at("jpegquality.Value"), "61") << f;
    // Removed so that the second round can't pass on the files of the first.
    for (const std::string& f : files) std::filesystem::remove(s.File(f.substr(0, f.size() - 4) + ".bts"));
  }
  // A template that gives some settings is no warning, under --strict too.
  const ProgramRun r = Updater({"--registry", s.Registry.native(), "--strict", "one.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
}

TEST(TemplateUpdaterProcess, EachConvertsEveryTemplateFromTheStartUpSettingsAlone) {
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  std::filesystem::create_directory(s.Dir.Path() / "alone");
  // The first template sets, in every kind of item, what the registry set and more.
  const Settings a{{"copyrighttag.Value", {"a"}},
                   {"jpegquality.Value", {"10"}},
                   {"keepratioaspect.State", {"cbUnchecked"}},
                   {"textsize.ItemIndex", {"3", true}},
                   {"textfont.Value", {"Verdana"}},
                   {"imageformat.Text", {"Extract to Multiple Single Page JPEG"}},
                   {"useorgfileext.State", {"cbChecked"}},
                   {"pdfuserpassword.Value", {"a"}},
                   {"maxwidth.Value", {"800"}},
                   {"keep_structure.Checked", {"True"}},
                   {"savetoorginalfolder.State", {"cbChecked"}}};
  WriteTemplate(Utf8ToWide(s.File("a.xml")), a, TemplateForm::Plain8Bit);
  for (const char* dir : {".", "alone"})
    WriteTemplate(Utf8ToWide(s.File(std::string(dir) + "/b.xml")), {{"jpegquality.Value", {"33"}}},
                  TemplateForm::Encrypted);
  // The reference: b.xml converted by itself, in a folder of its own.
  ProgramRun r = Updater({"--registry", s.Registry.native(), "b.xml"}, s.Dir.Path() / "alone");
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Kept in memory, because the last run of this test replaces that file.
  const std::string alone = ReadBytes(s.File("alone/b.bts"));

  r = Updater({"--registry", s.Registry.native(), "--each", "a.xml", "b.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "New Profile Template File Saved as a.bts\nNew Profile Template File Saved as b.bts\n"
            "2 of 2 templates converted\n");
  // Compared byte for byte: with --each, a template converted after another gives the same file as
  // alone.
  EXPECT_EQ(ReadBytes(s.File("b.bts")), alone);
  // The first template must still be applied in full; --each puts settings back for the next one
  // without weakening this one.
  EXPECT_EQ(BtsValues(s.File("a.bts")).at("maxwidth.Value"), "800");

  // Without --each the second keeps what the first gave.
  r = Updater({"--registry", s.Registry.native(), "--output-dir", "alone", "a.xml", "b.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  // 800 comes from a.xml; b.xml does not mention the maximum width.
  EXPECT_EQ(BtsValues(s.File("alone/b.bts")).at("maxwidth.Value"), "800");
}

TEST(TemplateUpdaterProcess, OutputDirTakesTheFilesAndNoneIsReplacedWithinARun) {
  Scratch s;
  for (const char* dir : {"a", "b", "c", "out"}) std::filesystem::create_directory(s.Dir.Path() / dir);
  // Two templates with one base name in different folders: both would become out/t.bts.
  WriteTemplate(Utf8ToWide(s.File("a/t.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  WriteTemplate(Utf8ToWide(s.File("b/t.xml")), {{"jpegquality.Value", {"42"}}}, TemplateForm::Encrypted);
  WriteTemplate(Utf8ToWide(s.File("c/u.xml")), {{"jpegquality.Value", {"43"}}}, TemplateForm::Plain8Bit);
  // A file of an earlier run may be replaced. The refusal concerns names already written in the
  // same run.
  WriteBytes(s.File("out/u.bts"), "from an earlier run");
  ProgramRun r =
      Updater({"--registry", s.Registry.native(), "--output-dir", "out", "a/t.xml", "b/t.xml", "c/u.xml"},
              s.Dir.Path());
  // The refused template makes the status 1, and c/u.xml after it is still converted.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out,
            "New Profile Template File Saved as t.bts\nNew Profile Template File Saved as u.bts\n"
            "2 of 3 templates converted\n");
  EXPECT_EQ(r.Err, "vlmxtemplateupdate: b/t.xml: would replace out/t.bts, just written from a/t.xml\n");
  // 41 is the value of a/t.xml: the first of the two keeps the name.
  EXPECT_EQ(BtsValues(s.File("out/t.bts")).at("jpegquality.Value"), "41");
  EXPECT_EQ(BtsValues(s.File("out/u.bts")).at("jpegquality.Value"), "43");
  for (const char* beside : {"a/t.bts", "b/t.bts", "c/u.bts"})
    EXPECT_FALSE(std::filesystem::exists(s.File(beside)));

  // Beside the templates too: "v" and "v.xml" would both give v.bts.
  WriteTemplate(Utf8ToWide(s.File("v.xml")), {{"jpegquality.Value", {"44"}}}, TemplateForm::Plain8Bit);
  // Its content is that of a/t.xml with 41, so the 44 expected below proves that v.bts was not
  // written a second time.
  std::filesystem::copy_file(s.File("a/t.xml"), s.File("v"));
  r = Updater({"--registry", s.Registry.native(), "v.xml", "v"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  // Without --output-dir the message gives the full path, since the new file goes beside its
  // template.
  EXPECT_EQ(r.Err, "vlmxtemplateupdate: v: would replace " + s.File("v.bts") + ", just written from v.xml\n");
  EXPECT_EQ(BtsValues(s.File("v.bts")).at("jpegquality.Value"), "44");

  // The folder must exist and be one; nothing is converted otherwise.
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  } refused[] = {
      {{"--output-dir", "missing", "c/u.xml"}, 1, "vlmxtemplateupdate: missing: no such folder\n"},
      {{"--output-dir", "v.xml", "c/u.xml"}, 1, "vlmxtemplateupdate: v.xml: not a folder\n"},
      {{"--output-dir=", "c/u.xml"},
       2,
       "vlmxtemplateupdate: option '--output-dir' needs a directory\nusage: vlmxtemplateupdate [--registry "
       "DIR] "
       "[--each] [--output-dir DIR] [--strict]\n                          [FILE...]\n"},
  };
  // A folder that is missing or is a file fails with status 1. An empty value is a mistake in the
  // command line and gives 2 with the usage text.
  for (const auto& c : refused) {
    std::vector<std::string> args{"--registry", s.Registry.native()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    r = Updater(args, s.Dir.Path());
    EXPECT_EQ(r.Status, c.Status) << c.Args[0];
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, c.Err);
  }
  // Checked once after all three runs: no refused run may fall back to writing beside the
  // template.
  EXPECT_FALSE(std::filesystem::exists(s.File("c/u.bts")));
}

TEST(TemplateUpdaterProcess, StartFailuresNameTheirMediumAndWriteNothing) {
  Scratch s;
  // A settings file in the working folder that is no document, then a registry that can't be
  // decrypted.
  const std::string settings = "<DOCUMENT><vellumix3><jpegquality.Value>9</jpegquality.Value";
  // The program reads a file of this name in its working folder at the start, before any template.
  // The text ends after 60 characters, hence column 61 in the message.
  WriteBytes(s.File("VLMX3Settings.XML"), settings);
  WriteTemplate(Utf8ToWide(s.File("t.xml")), {}, TemplateForm::Plain8Bit);
  ProgramRun r = Updater({"--registry", s.Registry.native(), "t.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err,
            "vlmxtemplateupdate: VLMX3Settings.XML:1:61: TrsXMLData parser error: Unexpected end of file.\n");
  EXPECT_EQ(ReadBytes(s.File("VLMX3Settings.XML")), settings);
  // Taken away, since it would stop the second start before the registry is read.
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
  // A failed start names the hive, not t.xml: the template has not been reached yet.
  EXPECT_EQ(r.Err,
            "vlmxtemplateupdate: " + s.Hive.native() +
                ": Storage library error: Can't decrypt section \"\\\". (wrong key or damaged data?)\n");
  EXPECT_EQ(ReadBytes(s.Hive), garbage);
  EXPECT_FALSE(std::filesystem::exists(s.File("t.bts")));
}

// The run is as on a machine without settings, with a warning: a wrong folder looks the same.
TEST(RegistryConverterProcess, EmptyRegistryGetsTheInitialValues) {
  Scratch s;
  const std::string warning =
      "vlmxregupdater: " + s.Hive.native() +
      ": warning: 0 of 61 settings found below HKEY_CURRENT_USER\\vellumix3; only the "
      "initial values were written\n";
  {
    // A folder of its own: this run writes the initial values, and the run below has to start from
    // an empty registry.
    Scratch strict;
    const ProgramRun r = Converter({"--registry", strict.Registry.native(), "--strict"}, strict.Dir.Path());
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(": warning: 0 of 61 settings found"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadPlainRegistrySection(strict.Registry).size(), 53u);  // written all the same
  }
  const ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  // The warning goes to the error output and leaves the status 0, as --strict was not given.
  EXPECT_EQ(r.Err, warning);
  const Values plain = ReadPlainRegistrySection(s.Registry);
  // 61 settings less the eight named below, which are empty at the start and get no value.
  EXPECT_EQ(plain.size(), 53u);
  EXPECT_EQ(plain.at("tiffcompression.Value"), "As Is");
  EXPECT_EQ(plain.at("jpegquality.Value"), "75");
  // The registry has the spelling with a small c, unlike a .bts file.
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
  // The index is stored as a number and not as text, which reading the values as strings would not
  // show.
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
  // The test helper gives registry text as UTF-8, so the accented letter is two bytes here.
  EXPECT_EQ(plain.at("pdfuserpassword.Value"), "s\xC3\xA9same");
  EXPECT_EQ(plain.at("tiffzip.Value"), "Normal");
  EXPECT_EQ(plain.count("pdfauthorname.Value"), 0u);
  EXPECT_EQ(plain.size(), 55u);
  const std::vector<std::string> tree = ReadRegistryTree(s.Registry);
  EXPECT_EQ(tree.front(), "\\ other <buffer>");  // the encrypted form stays
  // The 55 plain settings and the encrypted value they were read from.
  EXPECT_EQ(tree.size(), 56u);

  // A second run reads the encrypted form again and writes the same plain section.
  const std::string hive = ReadBytes(s.Hive);
  r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Equal bytes, not just equal settings: a repeated run leaves the file exactly as it was.
  EXPECT_EQ(ReadBytes(s.Hive), hive);
}

TEST(RegistryConverterProcess, GarbageEncryptedValueFailsTheStartAndLeavesTheHive) {
  Scratch s;
  std::filesystem::create_directories(s.Registry);
  // The encrypted value has five bytes, less than one 16-byte AES block, with an ordinary value
  // beside it that must survive.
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
  // The bytes are compared, so neither a save of the initial values nor a mere rewrite of the file
  // would pass.
  EXPECT_EQ(ReadBytes(s.Hive), garbage);
}

TEST(RegistryConverterProcess, RejectedValueIsReportedAndTheRunStillSaves) {
  Scratch s;
  // The bad value stands between two good ones, so the results show what happens before and after
  // it.
  WriteRegistrySettings(
      s.Registry,
      {{"copyrighttag.Value", {"kept"}}, {"jpegquality.Value", {"very high"}}, {"maxwidth.Value", {"640"}}},
      true);
  const ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  // Status 1 does not mean that nothing was written here: the values loaded so far and the initial
  // ones are saved.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vlmxregupdater: " + s.Hive.native() +
                       ": jpegquality.Value: 'very high' is not a valid integer value\n");
  const Values plain = ReadPlainRegistrySection(s.Registry);
  EXPECT_EQ(plain.at("copyrighttag.Value"), "kept");  // loaded before the rejected path
  // The rejected text does not reach the item, which keeps its initial 75.
  EXPECT_EQ(plain.at("jpegquality.Value"), "75");
  EXPECT_EQ(plain.at("maxwidth.Value"), "0");  // the load stopped at the rejected path
}

// The settings are written when the form goes (the storage's save-on-close): a hive that can't be
// written then is reported with the status 1, and the hive stays as it was. (The hive's lock file
// is a directory here, which fails the write even for root.)
TEST(RegistryConverterProcess, FailedExitSaveIsReportedWithStatusOne) {
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  // Read before the run; the lock file beside it is left by the write of the sample settings and
  // makes way for the folder.
  const std::string hive = ReadBytes(s.Hive);
  std::filesystem::remove(s.Registry / "user.reg.lock");
  std::filesystem::create_directory(s.Registry / "user.reg.lock");
  // Both ways of running, because --verbose adds a line to the output that must not claim a
  // success.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--verbose"}}) {
    std::vector<std::string> args{"--registry", s.Registry.native()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun r = Converter(args, s.Dir.Path());
    EXPECT_EQ(r.Status, 1);
    // Compared as a beginning, since the system's reason follows the file name. rfind with
    // position 0 tries the start alone.
    EXPECT_EQ(r.Err.rfind("vlmxregupdater: " + s.Hive.native() + ": Cannot create file \"" +
                              (s.Registry / "user.reg.lock").native() + "\".",
                          0),
              0u)
        << r.Err;
    // One line end means one message: the failure must not be reported a second time on the way
    // out.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Out, extra.empty() ? ""
                                   : "no settings written to HKEY_CURRENT_USER\\vellumix3\\vellumix3 in " +
                                         s.Hive.native() + "\n");
    // The failed save must not leave a shortened or emptied hive.
    EXPECT_EQ(ReadBytes(s.Hive), hive);
  }
}

// HKEY_CURRENT_USER\vellumix3 as a registry editor file, read in this process.
std::string ExportSettingsKey(const std::filesystem::path& registry) {
  std::string bytes;
  // InRegistry runs the function on that folder's registry. The result is carried out through the
  // captured string.
  InRegistry(registry, [&] {
    std::vector<Registry::TRegFileKey> keys;
    // The export takes the key with everything below it, so two equal texts mean equal values,
    // types and subkeys.
    EXPECT_EQ(Registry::ExportRegistryTree(u"HKEY_CURRENT_USER\\vellumix3", keys), Registry::ERROR_SUCCESS);
    bytes = Registry::WriteRegFile(keys);
  });
  return bytes;
}

TEST(RegistryConverterProcess, BackupPutsTheKeyBackExactlyAndVerboseSaysWhatWasWritten) {
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  // Beside the encrypted form: a value of a type the conversion drops, and a subkey of its own.
  InRegistry(s.Registry, [] {
    // Written as a registry editor file because the settings helpers have no way to make such a
    // value.
    Registry::ImportRegistryKeys(Registry::ParseRegFile(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
        "\"list\"=hex(7):61,00,00,00,00,00\r\n[HKEY_CURRENT_USER\\vellumix3\\other]\r\n\"n\"=dword:"
        "00000002\r\n",
        u"fixture.reg"));
  });
  const std::string before = ExportSettingsKey(s.Registry);
  const std::string hive = ReadBytes(s.Hive);

  // A backup that can't be written: the run changes nothing.
  ProgramRun r =
      Converter({"--registry", s.Registry.native(), "--backup", s.File("none/undo.reg")}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.rfind("vlmxregupdater: " + s.File("none/undo.reg") + ": Cannot create file", 0), 0u)
      << r.Err;
  EXPECT_EQ(ReadBytes(s.Hive), hive);

  r = Converter({"--registry", s.Registry.native(), "--backup", s.File("undo.reg"), "--verbose"},
                s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "55 settings written to HKEY_CURRENT_USER\\vellumix3\\vellumix3 in " + s.Hive.native() + "\n");
  EXPECT_EQ(ReadPlainRegistrySection(s.Registry).size(), 55u);
  // Proves that the run did change the key; otherwise the equality at the end would say nothing.
  EXPECT_NE(ExportSettingsKey(s.Registry), before);

  InRegistry(s.Registry, [&] {
    // Importing the backup must also remove what the run added, the plain section with its 55
    // settings, or the exports would differ.
    Registry::ImportRegistryKeys(Registry::ParseRegFile(ReadBytes(s.Dir.Path() / "undo.reg"), u"undo.reg"));
  });
  EXPECT_EQ(ExportSettingsKey(s.Registry), before);
}

TEST(ProgramsProcess, EncryptedSettingsWithAHundredThousandNestedSectionsAreRead) {
  // Beside the settings, the encrypted tree holds sections nested 100,000 deep: decrypted, checked
  // by a trial load and loaded, each in a loop and in time linear in the tree.
  Scratch s;
  // Called by both fixtures while they fill their tree. A walk that calls itself for each level
  // could run out of stack at this depth.
  const MoreContent deep = [](TrsStorage& storage) { WriteNestedSections(storage, u"deep", 100'000); };
  WriteRegistrySettings(s.Registry, SampleSettings(), true, deep);
  ProgramRun r = Converter({"--registry", s.Registry.native()}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  const Values plain = ReadPlainRegistrySection(s.Registry);
  // Ordinary settings beside the deep branch must still arrive; reading on without a crash is not
  // enough.
  EXPECT_EQ(plain.at("jpegquality.Value"), "90");
  EXPECT_EQ(plain.at("textsize.ItemIndex"), "9");

  // The same depth again through the XML storage, which has its own reading code.
  WriteTemplate(Utf8ToWide(s.File("deep.xml")), {{"jpegquality.Value", {"20"}}}, TemplateForm::Encrypted,
                deep);
  r = Updater({"--registry", s.Registry.native(), "deep.xml"}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New Profile Template File Saved as deep.bts\n");
  const Values bts = BtsValues(s.File("deep.bts"));
  EXPECT_EQ(bts.at("jpegquality.Value"), "20");
  EXPECT_EQ(bts.at("copyrighttag.Value"), "(c) Studio <North> & Co.");
}

// HKEY_CURRENT_USER\vellumix3\vellumix3 as reg-dump prints it, read in this process.
std::string DumpSettingsKey(const std::filesystem::path& registry) {
  std::ostringstream out;
  InRegistry(registry, [&] {
    TrsStorage storage(nullptr);
    TrsRegData data(nullptr);
    // The path names the plain section inside the key, and no encryptor is set, so the values are
    // read as they are stored.
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(u"vellumix3\\vellumix3");
    data.SetUnicode(true);
    storage.SetStorageData(&data);
    storage.Load();
    DumpTree(storage, out);
    // The data object is destroyed before the storage, being declared after it, so the link is cut
    // first.
    storage.SetStorageData(nullptr);
  });
  return out.str();
}

TEST(RegistryConverterProcess, DryRunPrintsWhatItWouldWriteAndDeleteAndChangesNothing) {
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  // What a run deletes: a value of a type it does not read, a key with nothing in it (its parent,
  // holding it, is written), and in the plain section a setting it does not store.
  InRegistry(s.Registry, [] {
    Registry::ImportRegistryKeys(Registry::ParseRegFile(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\vellumix3]\r\n"
        "\"list\"=hex(7):61,00,00,00,00,00\r\n[HKEY_CURRENT_USER\\vellumix3\\empty]\r\n"
        "[HKEY_CURRENT_USER\\vellumix3\\empty\\below]\r\n[HKEY_CURRENT_USER\\vellumix3\\vellumix3]\r\n"
        "\"saveinfolder.Text\"=\"/old\"\r\n",
        u"fixture.reg"));
  });
  const std::string hive = ReadBytes(s.Hive);
  // The dry run goes first, because the real one below deletes and writes what it is to announce.
  const ProgramRun dry =
      Converter({"--registry", s.Registry.native(), "--dry-run", "--verbose"}, s.Dir.Path());
  EXPECT_EQ(dry.Status, 0) << dry.Err;
  EXPECT_EQ(dry.Err, "");
  EXPECT_EQ(ReadBytes(s.Hive), hive);  // nothing written

  const ProgramRun real = Converter({"--registry", s.Registry.native(), "--verbose"}, s.Dir.Path());
  EXPECT_EQ(real.Status, 0) << real.Err;
  const std::string dump = DumpSettingsKey(s.Registry);
  // One line for each setting, so the dump is known to be complete before it serves as the
  // expected text.
  ASSERT_EQ(std::count(dump.begin(), dump.end(), '\n'), 55);
  // The expected text comes from the result of the real run: what was announced must be what was
  // then written, followed by the deletions and the count.
  EXPECT_EQ(dry.Out, dump +
                         "would delete value HKEY_CURRENT_USER\\vellumix3\\list\n"
                         "would delete key HKEY_CURRENT_USER\\vellumix3\\empty\\below\n"
                         "would delete value HKEY_CURRENT_USER\\vellumix3\\vellumix3\\saveinfolder.Text\n"
                         "55 settings would be written to HKEY_CURRENT_USER\\vellumix3\\vellumix3 in " +
                         s.Hive.native() + "\n");
  EXPECT_EQ(real.Out,
            "55 settings written to HKEY_CURRENT_USER\\vellumix3\\vellumix3 in " + s.Hive.native() + "\n");

  // The two options exclude each other. That is a mistake in the command line, so the status is 2,
  // and no backup file may appear.
  EXPECT_EQ(
      Converter({"--registry", s.Registry.native(), "--dry-run", "--backup", s.File("b.reg")}, s.Dir.Path())
          .Status,
      2);
  EXPECT_FALSE(std::filesystem::exists(s.File("b.reg")));
}

// The three programs are one file on the disk, run under each name by a link of that name, and
// started by another name it runs nothing.
TEST(ProgramsProcess, OneExecutableRunsTheProgramItsNameCalls) {
  // equivalent compares the files themselves, not their paths, so names that lead to one file by a
  // link count as the same.
  EXPECT_TRUE(std::filesystem::equivalent(VLMX_TEMPLATEUPDATE_EXE, VLMX_VLMXSTORE_EXE));
  EXPECT_TRUE(std::filesystem::equivalent(VLMX_REGUPDATER_EXE, VLMX_VLMXSTORE_EXE));
  Scratch s;
  const std::string licence = kToolLicenceNotice;
  const std::string unknown =
      ": this executable runs as vlmxstore, vlmxtemplateupdate or vlmxregupdater, by "
      "that name or a link of that name to it\n";
  const struct {
    const char* Link;
    std::vector<std::string> Args;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {"vlmxregupdater", {"--version"}, 0, "vlmxregupdater " VLMX_VERSION_TEXT "\n" + licence, ""},
      {"vlmxtemplateupdate", {"--version"}, 0, "vlmxtemplateupdate " VLMX_VERSION_TEXT "\n" + licence, ""},
      {"vlmxstore", {"--version"}, 0, "vlmxstore " VLMX_VERSION_TEXT "\n" + licence, ""},
      {"vlmxregupdater",
       {"--frob"},
       2,
       "",
       "vlmxregupdater: unknown option '--frob'\nusage: vlmxregupdater [--registry DIR] [--backup FILE | "
       "--dry-run] [--verbose] [--strict]\n"},
      {"vs", {"--version"}, 2, "", "vlmxstore: started as 'vs'" + unknown},
      {"VLMXSTORE", {}, 2, "", "vlmxstore: started as 'VLMXSTORE'" + unknown},
  };
  // Each case has a folder with a single link in it, so a program can be started just by the name
  // under test.
  for (const auto& c : cases) {
    const std::filesystem::path dir = s.Dir.Path() / ("links-" + std::string(c.Link));
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(VLMX_VLMXSTORE_EXE, dir / c.Link);
    // The full path of the link is used, and its folder's name starts with "links-", so the
    // program must look at the last part alone.
    const ProgramRun r = Program((dir / c.Link).c_str(), c.Args, s.Dir.Path());
    EXPECT_EQ(r.Status, c.Status) << c.Link;
    EXPECT_EQ(r.Out, c.Out) << c.Link;
    // A name that runs nothing is reported with the prefix "vlmxstore:", whichever name was used,
    // and with status 2 like a wrong option.
    EXPECT_EQ(r.Err, c.Err) << c.Link;
    std::filesystem::remove_all(dir);
  }
}

TEST(ProgramsProcess, CommandLines) {
  Scratch s;
  const std::string licence = kToolLicenceNotice;
  struct Case {
    const char* Exe;
    std::vector<std::string> Args;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {VLMX_TEMPLATEUPDATE_EXE, {"--version"}, 0, "vlmxtemplateupdate " VLMX_VERSION_TEXT "\n" + licence, ""},
      {VLMX_REGUPDATER_EXE, {"--version"}, 0, "vlmxregupdater " VLMX_VERSION_TEXT "\n" + licence, ""},
      {VLMX_VLMXSTORE_EXE, {"--version"}, 0, "vlmxstore " VLMX_VERSION_TEXT "\n" + licence, ""},
      {VLMX_TEMPLATEUPDATE_EXE,
       {"--frob"},
       2,
       "",
       "vlmxtemplateupdate: unknown option '--frob'\nusage: vlmxtemplateupdate [--registry DIR] [--each] "
       "[--output-dir DIR] [--strict]\n                          [FILE...]\n"},
      {VLMX_REGUPDATER_EXE,
       {"--registry"},
       2,
       "",
       "vlmxregupdater: option '--registry' needs a value\nusage: vlmxregupdater [--registry DIR] [--backup "
       "FILE | --dry-run] [--verbose] [--strict]\n"},
      {VLMX_REGUPDATER_EXE,
       {"x.reg"},
       2,
       "",
       "vlmxregupdater: unexpected argument 'x.reg'\nusage: vlmxregupdater [--registry DIR] [--backup FILE "
       "| --dry-run] [--verbose] [--strict]\n"},
      {VLMX_TEMPLATEUPDATE_EXE,
       {"-"},
       2,
       "",
       "vlmxtemplateupdate: a template must be a file, not '-'\nusage: vlmxtemplateupdate [--registry DIR] "
       "[--each] [--output-dir DIR] [--strict]\n                          [FILE...]\n"},
  };
  // For wrong command lines the usage text goes to the error output with status 2; --version
  // answers on the standard output with 0.
  for (const Case& c : cases) {
    const ProgramRun r = Program(c.Exe, c.Args, s.Dir.Path());
    EXPECT_EQ(r.Status, c.Status) << c.Args[0];
    EXPECT_EQ(r.Out, c.Out) << c.Args[0];
    EXPECT_EQ(r.Err, c.Err) << c.Args[0];
  }
  for (const char* exe : {VLMX_TEMPLATEUPDATE_EXE, VLMX_REGUPDATER_EXE}) {
    const ProgramRun help = Program(exe, {"--help"}, s.Dir.Path());
    EXPECT_EQ(help.Status, 0);
    // Help that was asked for is a result, so the usage text is on the standard output here and
    // the status is 0.
    EXPECT_EQ(help.Out.rfind("usage: ", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("--registry DIR"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(s.Registry));
}

TEST(ProgramsProcess, RegistryFromTheEnvironmentWhenNoOptionGiven) {
  Scratch s;
  // The value is quoted and the name with its '=' is not: quoted as a whole, the shell would take
  // it for a command and not for a setting.
  const std::string command = "cd " + Quote(s.Dir.Path().native()) +
                              " && VLMX_REGISTRY=" + Quote(s.Registry.native()) + " " +
                              Quote(VLMX_REGUPDATER_EXE) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // 75 is the initial value, which is in the folder only if the converter found it through the
  // variable.
  EXPECT_EQ(ReadPlainRegistrySection(s.Registry).at("jpegquality.Value"), "75");
}

TEST(ProgramsProcess, ImportsAndConvertersStartedAtOnceAllPersist) {
  // What a converter makes of the settings when it runs alone.
  Values alone;
  {
    // Its own folder, so this reference is not touched by the runs started together later.
    Scratch s;
    WriteRegistrySettings(s.Registry, SampleSettings(), true);
    ASSERT_EQ(Converter({"--registry", s.Registry.native()}, s.Dir.Path()).Status, 0);
    alone = ReadPlainRegistrySection(s.Registry);
    ASSERT_FALSE(alone.empty());
  }
  // Each round: 20 imports of keys of their own and 3 converters on one registry folder at once.
  constexpr int kRounds = 4, kRuns = 23;
  // True for 3, 10 and 17 below 23, so the converters start in between the imports and not all at
  // one end.
  const auto isConverter = [](int i) { return i % 7 == 3; };
  for (int round = 0; round < kRounds; ++round) {
    // Made anew in each round, so a key left by an earlier round can't hide one that was lost.
    Scratch s;
    WriteRegistrySettings(s.Registry, SampleSettings(), true);
    struct Run {
      std::string What;
      std::filesystem::path Err;
      pid_t Pid;
    };
    std::vector<Run> runs;
    for (int i = 0; i < kRuns; ++i) {
      const std::string n = std::to_string(i);
      const std::filesystem::path err = s.Dir.Path() / ("err" + n);
      if (isConverter(i)) {
        // Each process has its own error file; sharing one would mix their messages.
        runs.push_back(
            {"converter " + n, err, StartProgram(VLMX_REGUPDATER_EXE, {"--registry", s.Registry}, err)});
        continue;
      }
      char hex[9];
      // Eight hexadecimal digits and the terminator fill the nine bytes: 22 becomes 00000016.
      std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(i));
      const std::string file = s.File("import" + n + ".reg");
      WriteBytes(file, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\imports\\key" + n +
                           "]\r\n\"round\"=\"" + std::to_string(round) +
                           "\"\r\n\r\n[HKEY_CURRENT_USER\\imports\\key" + n + "\\sub]\r\n\"n\"=dword:" + hex +
                           "\r\n");
      runs.push_back({"import " + n, err,
                      StartProgram(VLMX_VLMXSTORE_EXE, {"reg-import", "--registry", s.Registry, file}, err)});
    }
    // The waiting starts after the last program has been started, so they do overlap. The order of
    // waiting does not matter, since a program that has ended is kept until it is asked for.
    for (const Run& r : runs) {
      ASSERT_GT(r.Pid, 0) << r.What;
      EXPECT_EQ(WaitProgram(r.Pid), 0) << r.What << ": " << ReadBytes(r.Err);
    }
    // Collects the losses by name, so that one failure shows the whole pattern and not just the
    // first key.
    std::string missing;
    InRegistry(s.Registry, [&] {
      for (int i = 0; i < kRuns; ++i) {
        if (isConverter(i)) continue;
        const WideString path = u"imports\\key" + Utf8ToWide(std::to_string(i));
        Registry::HKEY key = nullptr, sub = nullptr;
        if (Registry::RegOpenKeyExW(Registry::HKEY_CURRENT_USER, path.c_str(), 0, Registry::KEY_READ, &key) ==
            Registry::ERROR_SUCCESS) {
          if (ReadTestValue(key, u"round").Data != SzBytes(Utf8ToWide(std::to_string(round))))
            missing += " round" + std::to_string(i);
          if (Registry::RegOpenKeyExW(key, u"sub", 0, Registry::KEY_READ, &sub) == Registry::ERROR_SUCCESS) {
            // A dword is compared by its bytes in memory, so the number is brought to the same
            // 32-bit form.
            const uint32_t n = static_cast<uint32_t>(i);
            if (ReadTestValue(sub, u"n").Data != RawBytes(reinterpret_cast<const char*>(&n), 4))
              missing += " n" + std::to_string(i);
            Registry::RegCloseKey(sub);
          } else {
            missing += " sub" + std::to_string(i);
          }
          Registry::RegCloseKey(key);
        } else {
          missing += " key" + std::to_string(i);
        }
      }
    });
    // A program that saved an old copy of the registry over another's change would drop that key,
    // and its name would be listed here.
    EXPECT_EQ(missing, "") << "round " << round;
    // The converters ran beside the imports and each other, and must still leave what one of them
    // leaves alone.
    EXPECT_EQ(ReadPlainRegistrySection(s.Registry), alone) << "round " << round;
  }
}

TEST(ProgramsProcess, ARegistryFolderNamedButMissingIsAnErrorAndNothingIsMade) {
  Scratch s;
  WriteTemplate(Utf8ToWide(s.File("t.xml")), {{"jpegquality.Value", {"41"}}}, TemplateForm::Plain8Bit);
  // Never created. The other folder, s.Registry, exists, so a program that fell back to it would
  // succeed and be caught.
  const std::string typo = (s.Dir.Path() / "regsitry").native();
  struct Case {
    // The option or variable that the message must blame for the wrong folder.
    const char* NamedBy;
    std::vector<std::string> Option, Environment;
  } cases[] = {
      {"--registry", {"--registry", typo}, {}},
      {"VLMX_REGISTRY", {}, {"VLMX_REGISTRY=" + typo, "WINEPREFIX=" + s.Registry.native()}},
      {"WINEPREFIX", {}, {"VLMX_REGISTRY=", "WINEPREFIX=" + typo}},
  };
  const std::string hive = typo + "/user.reg";
  for (const Case& c : cases) {
    const std::string error = ": " + hive + ": Cannot open file \"" + hive + "\". The registry folder \"" +
                              typo + "\" named by " + c.NamedBy + " does not exist.\n";
    ProgramRun r = Program(VLMX_REGUPDATER_EXE, c.Option, s.Dir.Path(), "", c.Environment);
    EXPECT_EQ(r.Status, 1) << c.NamedBy;
    EXPECT_EQ(r.Out, "") << c.NamedBy;
    EXPECT_EQ(r.Err, "vlmxregupdater" + error) << c.NamedBy;
    // A copy, since the updater needs a template after the option and the case is used again in
    // the messages.
    std::vector<std::string> args = c.Option;
    args.push_back("t.xml");
    r = Program(VLMX_TEMPLATEUPDATE_EXE, args, s.Dir.Path(), "", c.Environment);
    EXPECT_EQ(r.Status, 1) << c.NamedBy;
    EXPECT_EQ(r.Out, "") << c.NamedBy;
    EXPECT_EQ(r.Err, "vlmxtemplateupdate" + error) << c.NamedBy;
  }
  // The folder must not be created on the way to the error, or the next run would find it and use
  // it without complaint.
  EXPECT_FALSE(std::filesystem::exists(typo));
  EXPECT_FALSE(std::filesystem::exists(s.File("t.bts")));
  EXPECT_TRUE(std::filesystem::is_empty(s.Registry));
}

TEST(ProgramsProcess, WinePrefixIsTheRegistryFolderWithoutOptionOrRegistryVariable) {
  Scratch s;
  // VLMX_REGISTRY is set to an empty value, so that one from the tester's environment can't take
  // precedence.
  const ProgramRun r = Program(VLMX_REGUPDATER_EXE, {}, s.Dir.Path(), "",
                               {"VLMX_REGISTRY=", "WINEPREFIX=" + s.Registry.native()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadPlainRegistrySection(s.Registry).at("jpegquality.Value"), "75");
}

// A real wineserver serving the registry folder (skipped without Wine): the converter refuses to
// write, the updater reads with a note, and once the server is stopped the conversion goes.
TEST(WineServerProcess, ARunningServerIsRefusedAndReadingStillWorks) {
  if (std::system("command -v wineserver >/dev/null 2>&1") != 0) GTEST_SKIP() << "Wine is not installed";
  Scratch s;
  WriteRegistrySettings(s.Registry, SampleSettings(), true);
  const std::string hive = ReadBytes(s.Hive);
  const std::string prefix = s.Registry.native();
  // One beginning for all the server commands. The prefix in it decides which server is meant, so
  // a server for another prefix is left alone.
  const std::string wine = "WINEPREFIX=" + Quote(prefix) + " WINEDEBUG=-all wineserver";
  // Stops the server when the test ends, also after a failed assertion. Declared after the scratch
  // folder and so destroyed before it: the server is gone when the folder is removed.
  struct Server {
    std::string Stop;
    // -k ends the server and -w waits until it has ended; without the wait a run right after it
    // could still find it.
    ~Server() { std::system(Stop.c_str()); }
  } server{wine + " -k >/dev/null 2>&1; " + wine + " -w >/dev/null 2>&1"};
  // A server that a killed test leaves behind ends by itself (-p: seconds without a client).
  ASSERT_EQ(std::system((wine + " -p300 </dev/null >/dev/null 2>&1").c_str()), 0);

  // The text as the messages print it, with the prefix unquoted; the commands run by the test
  // quote it.
  const std::string stop = "WINEPREFIX=" + prefix + " wineserver -k";
  const std::string note =
      ": a wineserver is running for the Wine prefix \"" + prefix +
      "\" and may hold newer values than its hive files; stop it first to read them: " + stop + "\n";
  ProgramRun r = Converter({"--registry", prefix}, s.Dir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  // Two messages in one run: the note belongs to reading the settings, the refusal to the attempt
  // to write them back.
  EXPECT_EQ(r.Err, "vlmxregupdater" + note + "vlmxregupdater: " + s.Hive.native() +
                       ": Cannot create file \"" + s.Hive.native() +
                       "\". A wineserver is running for the Wine prefix \"" + prefix +
                       "\" and would write its own copy over the file; stop it first with: " + stop + "\n");
  // A server keeps its own copy and writes it later, so a change made now would be lost; the
  // refused run must leave the hive as it was.
  EXPECT_EQ(ReadBytes(s.Hive), hive);

  WriteTemplate(Utf8ToWide(s.File("t.xml")), {{"jpegquality.Value", {"20"}}}, TemplateForm::Plain8Bit);
  r = Updater({"--registry", prefix, "t.xml"}, s.Dir.Path());
  // The updater only reads the registry, so the same server costs it a note and not its status.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New Profile Template File Saved as t.bts\n");
  EXPECT_EQ(r.Err, "vlmxtemplateupdate" + note);
  EXPECT_EQ(BtsValues(s.File("t.bts")).at("copyrighttag.Value"), "(c) Studio <North> & Co.");
  EXPECT_EQ(ReadBytes(s.Hive), hive);

  // Stopped here for the last run; the destructor runs the same commands again, and its result is
  // not looked at.
  ASSERT_EQ(std::system(server.Stop.c_str()), 0);
  r = Converter({"--registry", prefix}, s.Dir.Path());
  EXPECT_EQ(r.Status, 0) << r.Err;
  // With the server gone the note must disappear too.
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadPlainRegistrySection(s.Registry).at("copyrighttag.Value"), "(c) Studio <North> & Co.");
}
