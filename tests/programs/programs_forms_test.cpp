// The two programs' forms in-process, on the platform's registry (Linux: hive files in a scratch
// registry directory; Windows: the real registry API, HKEY_CURRENT_USER\vellumix3), with a
// scripted user: the design data, the start-up loads, the conversion flow and its failures.
#include <gtest/gtest.h>

#include "ProgramsTestSupport.h"
#include "apps/regupdate/RegUpdateForm.h"
#include "apps/regupdate/RegUpdater.h"
#include "apps/templateup/TemplateUpdater.h"
#include "apps/templateup/UpdateForm.h"
#include "framework/components/FormText.h"
#include "framework/controls/Inspector.h"
#include "framework/forms/Application.h"
#include "platform/fs/FileNames.h"
#include "platform/fs/Files.h"
#include "support/RegistryTestSupport.h"
#include "support/ScriptedDriver.h"

using namespace vlmx;

using namespace programs_test;

namespace {

// The forms read their design data in binary form, made from the text at build time; a change to
// the text needs `cmake --build --preset release --target form-binary`.
TEST(ProgramFormBinary, IsTheDesignTextConverted) {
  const struct {
    const char* form;
    WideString text;
    std::span<const uint8_t> binary;
  } cases[] = {{"Tupdateform", Tupdateform::DesignText(), Tupdateform::DesignBinary()},
               {"TForm2", TForm2::DesignText(), TForm2::DesignBinary()}};
  for (const auto& c : cases) {
    TMemoryStream converted;
    ObjectTextToBinary(c.text, converted);
    // Copied into a vector so that length and content are compared together: extra bytes at the
    // end fail as well as changed ones.
    const std::vector<uint8_t> expected(converted.Memory(), converted.Memory() + converted.Size());
    EXPECT_EQ(expected, std::vector<uint8_t>(c.binary.begin(), c.binary.end()))
        << c.form << ": the binary design data is out of date; build the target form-binary";
  }
}

// Lets a unique_ptr release a form through the library's Free instead of delete.
struct FreeDeleter {
  void operator()(TObject* o) const { Free(o); }
};
// A test holds its form in a local of this type, so the form is gone before the fixture's
// destructor takes away the driver and the registry directory, also when an assertion ends the
// test early.
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// The registry the programs use, emptied for the test: a scratch registry directory on Linux,
// the real HKEY_CURRENT_USER\vellumix3 on Windows (where the platform has no directory).
class ProgramForms : public ::testing::Test {
 protected:
  ProgramForms() {
    std::filesystem::create_directories(Dir.Path() / "registry");
    Registry::SetRegistryDirectory((Dir.Path() / "registry").u16string());
    // Reading the directory back tells the platforms apart: where it stays empty there is no
    // scratch registry, so what an earlier run left under the key is deleted and Reg stays empty.
    if (Registry::RegistryDirectory().empty())
      DeleteRegistryTree(Registry::HKEY_CURRENT_USER, u"vellumix3");
    else
      Reg = Dir.Path() / "registry";
    // The scope is built from the driver, so the driver comes first here and goes last in the
    // destructor.
    ui.emplace();
    scope.emplace(*ui);
  }
  ~ProgramForms() override {
    scope.reset();
    if (Reg.empty()) DeleteRegistryTree(Registry::HKEY_CURRENT_USER, u"vellumix3");
    // The directory is a setting of the whole process; cleared here, so that the next test does
    // not inherit this one's folder.
    Registry::SetRegistryDirectory(WideString());
  }
  WideString File(const std::string& name) const { return Dir.File(name); }
  // The texts in the order the boxes were shown, so a comparison also catches a message that is
  // missing, extra or early.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui->MessageBoxes()) texts.push_back(U8(box.Text));
    return texts;
  }

  // Declared first and therefore destroyed last, after the members that may still use files in it.
  TempDir Dir;
  std::filesystem::path Reg;  // the registry directory; empty for the real registry
  std::optional<TScriptedUIDriver> ui;
  std::optional<TUIDriverScope> scope;
};

// Goes from the given index to the last component, in the form's own order. The index must be
// valid, so a name looked up with IndexOf has to exist.
std::vector<std::string> ComponentNames(TComponent* form, int from) {
  std::vector<std::string> names;
  for (int i = from; i < form->ComponentCount(); ++i) names.push_back(U8(form->Components(i)->Name()));
  return names;
}

int IndexOf(TComponent* form, const char16_t* name) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (form->Components(i)->Name() == name) return i;
  return -1;
}

// The bindings between clicks.
void ExpectRestingBindings(Tupdateform& form) {
  // Run after failed clicks as well as good ones: a binding left pointing elsewhere would be what
  // the next click starts from.
  EXPECT_EQ(form.rsStorage1()->StorageData(), form.rsRegData1());
  EXPECT_EQ(form.rsStorage2()->StorageData(), form.rsXMLData1());
  EXPECT_EQ(form.rsPropSaver1()->Storage(), form.rsStorage1());
  EXPECT_EQ(U8(form.rsXMLData1()->FileName()), "VLMX3Settings.XML");
}

}  // namespace

TEST_F(ProgramForms, UpdaterFormFromItsDesignData) {
  Owned<Tupdateform> form(new Tupdateform(nullptr));
  EXPECT_EQ(U8(form->Name()), "updateform");
  EXPECT_EQ(form->ClientWidth(), 582);
  EXPECT_EQ(form->ClientHeight(), 176);
  EXPECT_EQ(form->BorderStyle(), bsSingle);
  EXPECT_EQ(form->BorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(form->Position(), poDesktopCenter);
  EXPECT_EQ(U8(form->Caption()), "updateform");
  // The order counts, not just the set of names: it is the order in which the form holds the
  // components from setlist on.
  EXPECT_EQ(ComponentNames(form.get(), IndexOf(form.get(), u"setlist")),
            (std::vector<std::string>{"setlist", "sPanel1", "sBitBtn1", "tempcheck", "rsXMLData1",
                                      "sSkinManager1", "sSkinProvider1", "rsRegData1", "rsAesEncryptor1",
                                      "rsStorage1", "rsStorage2", "rsPropSaver1", "loadprofiledlg"}));
  // The title the user reads comes from the skin provider; the form's own caption stays
  // "updateform".
  EXPECT_EQ(U8(form->Find<TsSkinProvider>(u"sSkinProvider1")->AddedTitle()->Text()),
            "Vellumix Template Updater");
  EXPECT_EQ(U8(form->sPanel1()->Caption()),
            "This application will update the Vellumix Template Files prior to v3.39\r\n\r\n"
            "Select the Template File and it will update to the new format. ");
  EXPECT_EQ(U8(form->sBitBtn1()->Caption()), "Select Template File");
  // The list has one line for each settings path, the same count as the properties of rsPropSaver1
  // below.
  EXPECT_EQ(form->setlist()->Lines()->Count(), kCataloguePathCount);
  EXPECT_EQ(form->rsXMLData1()->FileDir(), fdCustom);
  EXPECT_EQ(form->rsXMLData1()->Options(), TrsStreamDataOptions{});
  EXPECT_TRUE(form->rsXMLData1()->Unicode());
  EXPECT_EQ(form->rsRegData1()->RootKey(), rkCurrentUser);
  EXPECT_EQ(U8(form->rsRegData1()->RootPath()), "vellumix3");
  EXPECT_TRUE(form->rsAesEncryptor1()->EncryptAll());
  EXPECT_EQ(form->rsStorage1()->Encryptor(), form->rsAesEncryptor1());
  EXPECT_TRUE(form->rsStorage1()->Active());
  EXPECT_TRUE(form->rsStorage2()->Active());
  EXPECT_EQ(form->rsStorage1()->Options(), TrsStorageOptions{});
  // With soSaveOnClose absent here and on rsStorage1, closing the form does not make a storage
  // save by itself.
  EXPECT_EQ(form->rsStorage2()->Options(), TrsStorageOptions{});  // writes nothing at exit
  EXPECT_EQ(form->rsStorage2()->Encryptor(), nullptr);
  EXPECT_EQ(form->rsPropSaver1()->Options(), TrsPropSaverOptions{poStoreDefValues});
  // Loading on creation puts the start-up settings into the items before a first click can convert
  // anything.
  EXPECT_EQ(form->rsPropSaver1()->WhenLoad(), wlOnCreate);
  EXPECT_EQ(form->rsPropSaver1()->WhenSave(), wsOnClose);
  EXPECT_EQ(form->rsPropSaver1()->Properties()->Count(), kCataloguePathCount);
  ExpectRestingBindings(*form);
  TOpenDialog* dialog = form->loadprofiledlg();
  EXPECT_EQ(U8(dialog->Title()), "Select a Vellumix Template File");
  EXPECT_EQ(U8(dialog->Filter()), "*.xml|*.xml");
  EXPECT_EQ(U8(dialog->DefaultExt()), ".xml");
  EXPECT_EQ(U8(dialog->FileName()), "VLMX3Settings.XML");
}

TEST_F(ProgramForms, UpdaterStartsFromTheRegistrySettingsAndAccumulatesOverClicks) {
  WriteRegistrySettings(Reg, {{"jpegquality.Value", {"61"}}, {"textsize.ItemIndex", {"3", true}}}, true);
  WriteTemplate(File("one.xml"), {{"jpegquality.Value", {"20"}}, {"maxwidth.Value", {"800"}}},
                TemplateForm::Plain8Bit);
  WriteTemplate(File("two.xml"), {{"copyrighttag.Value", {"two"}}}, TemplateForm::Encrypted);
  // A file already there under the new name: the values read from two.bts below show that it was
  // replaced.
  WriteBytes(Dir.Path() / "two.bts", "an older conversion");
  Owned<Tupdateform> form(new Tupdateform(nullptr));
  EXPECT_EQ(U8(form->Find<TNxTrackBarItem>(u"jpegquality")->Value()), "61");
  // The item's value is the text of the chosen entry, not its number: index 3 reads as "10".
  EXPECT_EQ(U8(form->Find<TNxComboBoxItem>(u"textsize")->Value()), "10");

  // Both answers are queued before the clicks; each click opens one file dialog and takes the next
  // answer.
  ui->AddFileAnswer(File("one.xml"));
  ui->AddFileAnswer(File("two.xml"));
  form->sBitBtn1()->Click();
  ExpectRestingBindings(*form);
  // One thing does not return to the design data: the folder kind was fdCustom at the start and is
  // fdUserProfile after a click.
  EXPECT_EQ(form->rsXMLData1()->FileDir(), fdUserProfile);
  form->sBitBtn1()->Click();
  ExpectRestingBindings(*form);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"New Profile Template File Saved as one.bts",
                                                      "New Profile Template File Saved as two.bts"}));
  const Values two = BtsValues(Dir.Path() / "two.bts");
  EXPECT_EQ(two.at("copyrighttag.Value"), "two");
  // two.xml does not set this path, so the value is the one the first click left in the form.
  EXPECT_EQ(two.at("jpegquality.Value"), "20");
  EXPECT_EQ(two.at("maxwidth.Value"), "800");
  EXPECT_EQ(two.at("textsize.ItemIndex"), "3");
  ASSERT_EQ(ui->FileRequests().size(), 2u);
  EXPECT_EQ(U8(ui->FileRequests()[0].Title), "Select a Vellumix Template File");
  // The dialog proposes the design data's file name on the first click.
  EXPECT_EQ(U8(ui->FileRequests()[0].FileName), "VLMX3Settings.XML");
}

TEST_F(ProgramForms, UpdaterClickThatFailsRestoresTheBindingsAndWritesNoBts) {
  // Each file fails at another stage: other-key.xml when it is decrypted, broken.xml when it is
  // parsed, bad.xml when a value is given to its item, and ok.bts when the result is written.
  WriteTemplate(File("other-key.xml"), {{"jpegquality.Value", {"20"}}}, TemplateForm::EncryptedOtherKey);
  WriteBytes(Dir.Path() / "broken.xml", "<DOCUMENT><vellumix3><a>1</a");
  WriteTemplate(File("bad.xml"), {{"percentage.Value", {"lots"}}}, TemplateForm::PlainUtf16);
  // A readable template whose name already ends in .bts, so the new file's name is its own name.
  WriteTemplate(File("ok.bts"), {{"jpegquality.Value", {"20"}}}, TemplateForm::Plain8Bit);
  const std::string chosenBts = ReadBytes(Dir.Path() / "ok.bts");
  Owned<Tupdateform> form(new Tupdateform(nullptr));
  struct Case {
    const char* File;
    // Null where the text contains the scratch folder's path and can't be a constant; IsFileError
    // checks that one.
    const char* Message;
  } cases[] = {
      {"other-key.xml", "Storage library error: Can't load section \"\" from stream."},
      {"broken.xml", "TrsXMLData parser error: Unexpected end of file."},
      {"bad.xml", "'lots' is not a valid integer value"},
      {"ok.bts", nullptr},  // would replace the chosen file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ui->AddFileAnswer(File(c.File));
    try {
      form->sBitBtn1()->Click();
      // Reached when the click returns normally; without this line a failure that went unreported
      // would pass.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      if (c.Message != nullptr)
        EXPECT_EQ(U8(e.Message()), c.Message);
      else
        EXPECT_TRUE(IsFileError(e.Message(), u"Cannot create file", File("ok.bts")));
    }
    // Checked after each failure on the same form, so every later case also starts from restored
    // bindings.
    ExpectRestingBindings(*form);
  }
  // The saved message belongs to success; none of the four cases may show it.
  EXPECT_TRUE(ui->MessageBoxes().empty());
  EXPECT_EQ(ReadBytes(Dir.Path() / "ok.bts"), chosenBts);
  // Not even an empty or partial file may be left by a conversion that failed before its write.
  for (const char* bts : {"other-key.bts", "broken.bts", "bad.bts"})
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / bts)) << bts;

  // Cancelling changes nothing; a missing file fails before any binding changes.
  ui->AddFileAnswer(std::nullopt);
  // No answer stands for a cancelled dialog. The click returns without an exception, and the
  // message and file checks above need no repeating.
  form->sBitBtn1()->Click();
  ui->AddFileAnswer(File("missing.xml"));
  EXPECT_THROW(form->sBitBtn1()->Click(), EFOpenError);
  ExpectRestingBindings(*form);
  EXPECT_EQ(form->rsXMLData1()->FileDir(), fdUserProfile);
}

// A chosen name without extension is the file read: the XML storage's default extension does
// not lead the load to "old.xml" beside it, for a plain and an encrypted template alike.
TEST_F(ProgramForms, UpdaterLoadsTheChosenFileWhenItHasNoExtension) {
  Owned<Tupdateform> form(new Tupdateform(nullptr));
  for (const TemplateForm kind : {TemplateForm::Plain8Bit, TemplateForm::Encrypted}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Two files side by side, "old" with 41 and "old.xml" with 99, so the value in old.bts tells
    // which of them was read.
    WriteTemplate(File("old.xml"), {{"jpegquality.Value", {"41"}}}, kind);
    std::filesystem::rename(Dir.Path() / "old.xml", Dir.Path() / "old");
    WriteTemplate(File("old.xml"), {{"jpegquality.Value", {"99"}}}, kind);
    ui->AddFileAnswer(File("old"));
    form->sBitBtn1()->Click();
    ExpectRestingBindings(*form);
    // The name of the chosen file does not stay behind: the full name is again the design data's
    // file in the user's application data folder.
    EXPECT_EQ(form->rsXMLData1()->FullFileName(),
              IncludeTrailingPathDelimiter(UserAppDataDir()) + u"VLMX3Settings.XML");
    EXPECT_EQ(BtsValues(Dir.Path() / "old.bts").at("jpegquality.Value"), "41");
  }
  // The default extension still applies to names the form gives without one.
  form->rsXMLData1()->SetFileName(u"settings");
  EXPECT_EQ(ExtractFileExt(form->rsXMLData1()->FullFileName()), u".xml");
}

// The handler learns how many of the 61 paths a template held, before the write, and can send
// the new file elsewhere or refuse it.
TEST_F(ProgramForms, UpdaterTellsWhatTheTemplateHeldBeforeTheWrite) {
  // Three values but two settings: "other" is not one of the 61 paths, so SettingsFound must be 2.
  WriteTemplate(File("two.xml"),
                {{"jpegquality.Value", {"20"}}, {"maxwidth.Value", {"800"}}, {"other", {"x"}}},
                TemplateForm::Encrypted);
  WriteBytes(Dir.Path() / "empty.xml", "");
  // Neighbouring names on purpose: "vellumix2" and "vellumix3x" are not "vellumix3", and a match
  // by prefix would count the second.
  WriteBytes(Dir.Path() / "other-root.xml",
             "<DOCUMENT><vellumix2><jpegquality.Value>9</jpegquality.Value></vellumix2>"
             "<vellumix3x><maxwidth.Value>9</maxwidth.Value></vellumix3x></DOCUMENT>");
  std::filesystem::create_directory(Dir.Path() / "out");
  Owned<Tupdateform> form(new Tupdateform(nullptr));
  std::vector<TTemplateConversion> told;
  form->SetOnTemplateLoaded([&](TObject* sender, TTemplateConversion& c) {
    EXPECT_EQ(sender, form.get());
    // The load has already put the bindings back when the handler runs, so a handler may use the
    // form and may throw.
    ExpectRestingBindings(*form);
    // Copied before the handler changes anything, so the list holds the names the form proposed,
    // "empty.bts" included, and not the one set below.
    told.push_back(c);
    if (ExtractFileName(c.TemplateFile) == u"empty.xml")
      c.NewFileName = (Dir.Path() / "out" / "renamed.bts").u16string();
    if (ExtractFileName(c.TemplateFile) == u"other-root.xml") throw Exception(u"refused");
  });
  for (const char* name : {"two.xml", "empty.xml", "other-root.xml"}) {
    ui->AddFileAnswer(File(name));
    // The exception from the handler comes out of the click, and the conversion ends there without
    // a file.
    if (std::string(name) == "other-root.xml")
      EXPECT_THROW(form->sBitBtn1()->Click(), Exception);
    else
      form->sBitBtn1()->Click();
  }
  ASSERT_EQ(told.size(), 3u);
  const struct {
    const char* Template;
    int Found;
    const char* NewFile;
  } expected[] = {
      {"two.xml", 2, "two.bts"}, {"empty.xml", 0, "empty.bts"}, {"other-root.xml", 0, "other-root.bts"}};
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].TemplateFile, File(expected[i].Template));
    EXPECT_EQ(told[i].SettingsFound, expected[i].Found) << expected[i].Template;
    EXPECT_EQ(told[i].SettingsTotal, kCataloguePathCount);
    EXPECT_EQ(told[i].NewFileName, File(expected[i].NewFile));
  }
  // Two messages for three templates: the refused one has none, and the second gives the handler's
  // name, not the proposed one.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"New Profile Template File Saved as two.bts",
                                                      "New Profile Template File Saved as renamed.bts"}));
  EXPECT_EQ(BtsValues(Dir.Path() / "out" / "renamed.bts").at("jpegquality.Value"),
            "20");  // what two.xml left
  // The file sent elsewhere must not be written under its proposed name as well.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "empty.bts"));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "other-root.bts"));
}

TEST_F(ProgramForms, ConverterFormRunsConvertsAndEnds) {
  WriteRegistrySettings(Reg, {{"jpegquality.Value", {"44"}}, {"copyrighttag.Value", {""}}}, true);
  {
    // The inner block matters: the settings are written when the form goes with the application,
    // so the registry is read after the closing brace.
    TApplication application(nullptr);
    TForm2* form = nullptr;
    application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->WindowState(), wsMinimized);
    // The saver ends up on rsStorage3, which saves on close. Both storages stand on the same
    // registry data, so the settings go back to where they were read.
    EXPECT_EQ(form->rsPropSaver1()->Storage(), form->rsStorage3());
    EXPECT_EQ(ComponentNames(form, IndexOf(form, u"rsAesEncryptor1")),
              (std::vector<std::string>{"rsAesEncryptor1", "rsStorage1", "rsStorage3", "rsPropSaver1",
                                        "rsRegData1"}));
    EXPECT_EQ(IndexOf(form, u"NxComboBox2"), IndexOf(form, u"multitifffilename") + 1);
    EXPECT_EQ(form->rsStorage1()->StorageData(), form->rsRegData1());
    EXPECT_EQ(form->rsStorage3()->StorageData(), form->rsRegData1());
    EXPECT_EQ(form->rsStorage3()->Options(), TrsStorageOptions{soSaveOnClose});
    EXPECT_EQ(form->rsPropSaver1()->Options(), TrsPropSaverOptions{});
    EXPECT_EQ(form->rsPropSaver1()->WhenSave(), wsOnDestroy);
    // Creating the form does not end the application at once; the message waits in the queue until
    // Run takes it.
    EXPECT_FALSE(application.Terminated());
    application.Run();  // the quit message that FormCreate posted ends it
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(ui->MessageBoxes().empty());
  }
  const Values plain = ReadPlainRegistrySection(Reg);
  EXPECT_EQ(plain.at("jpegquality.Value"), "44");
  EXPECT_EQ(plain.count("copyrighttag.Value"), 0u);
  EXPECT_EQ(plain.size(), 53u);
}

TEST_F(ProgramForms, ConverterFailedStartWritesNothing) {
  WriteRegistrySettings(Reg, {{"jpegquality.Value", {"44"}}}, true);
  // The same settings under another key can't be decrypted: the start fails.
  InRegistry(Reg, [&] {
    // The storage is declared before its data and so destroyed after it. That is why both pointers
    // are set to null below before the block ends.
    TrsStorage storage(nullptr);
    TrsRegData data(nullptr);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(u"vellumix3");
    data.SetUnicode(true);
    // True asks for the other key, the one the form's own encryptor does not have.
    TrsAesEncryptor* other = CreateFixtureEncryptor(true);
    storage.SetEncryptor(other);
    storage.SetStorageData(&data);
    WriteSettings(storage, {{"jpegquality.Value", {"45"}}, {"kept", {"x"}}});
    storage.Save();
    // Detached before Free, so that the storage is not left with a pointer to an object that is
    // gone.
    storage.SetStorageData(nullptr);
    storage.SetEncryptor(nullptr);
    Free(other);
  });
  const std::vector<std::string> before = ReadRegistryTree(Reg);
  // Makes sure of the starting point: one encrypted value and no plain section, or the comparison
  // at the end would prove little.
  ASSERT_EQ(before, std::vector<std::string>{"\\ other <buffer>"});
  {
    TApplication application(nullptr);
    TForm2* form = nullptr;
    try {
      application.CreateForm(form);
      ADD_FAILURE() << "the start did not fail";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message()), "Storage library error: Can't load section \"\" from stream.");
    }
    // The caller's pointer must stay null after a failed start, since there is no form to use.
    EXPECT_EQ(form, nullptr);
  }
  // Compared after the application has gone, so that a save made while the failed form was taken
  // down would show here.
  EXPECT_EQ(ReadRegistryTree(Reg), before);
}

// With windows (Windows), a failed start is a message box; like the console program's error line
// it names what the start failed on: the settings file in the working folder, the registry.
TEST_F(ProgramForms, WindowedStartFailureNamesTheFileOrKeyInItsMessageBox) {
  // What the converter's message names: the key itself in the real registry, the hive file
  // elsewhere.
  const std::string hive = Reg.empty() ? "HKEY_CURRENT_USER\\vellumix3" : (Reg / "user.reg").string();
  const struct {
    const char* Program;
    int (*Run)();
    // Makes the start fail. It runs just before its own case, so the damaged registry is not there
    // yet while the updater is tried.
    std::function<void()> Damage;
    std::string Text;
  } cases[] = {
      {"updater", RunTemplateUpdaterWindowed,
       [&] {
         WriteBytes(Dir.Path() / "VLMX3Settings.XML",
                    "<DOCUMENT><vellumix3><jpegquality.Value>9</jpegquality.Value");
       },
       "VLMX3Settings.XML:1:61: TrsXMLData parser error: Unexpected end of file."},
      {"converter", RunRegUpdaterWindowed,
       [&] {
         using namespace Registry;
         HKEY key = nullptr;
         // An assertion in a lambda leaves the lambda, not the test; the test then goes on and
         // fails on the message.
         ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"vellumix3", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr),
                   ERROR_SUCCESS);
         // The encrypted form is the key's default value. Five bytes are less than one 16-byte AES
         // block and can't be decrypted.
         ASSERT_EQ(SetTestValue(key, u"", REG_BINARY, RawBytes("\x01\x02\x03\x04\x05")), ERROR_SUCCESS);
         RegCloseKey(key);
       },
       hive + ": Storage library error: Can't decrypt section \"\\\". (wrong key or damaged data?)"},
  };
  // The working folder belongs to the process. The destructor puts it back even when an assertion
  // ends the test early, and Previous is read here, before the change below.
  struct WorkingFolder {
    std::filesystem::path Previous = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(Previous); }
  } restored;
  std::filesystem::current_path(Dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    // A fresh driver for each case, so that the single message box counted below is this case's
    // own.
    ui.emplace();
    c.Damage();
    EXPECT_EQ(c.Run(), 1);
    ASSERT_EQ(ui->MessageBoxes().size(), 1u);
    EXPECT_EQ(U8(ui->MessageBoxes()[0].Text), c.Text);
    EXPECT_EQ(ui->MessageBoxes()[0].Flags, mfOk | mfIconError);
  }
}
