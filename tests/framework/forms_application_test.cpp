// The application object, its message loop and exception handling, the open-file dialog and
// the user-interface drivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "forms_test_support.h"
#include "framework/components/FormText.h"
#include "framework/controls/SkinControls.h"
#include "framework/forms/Application.h"
#include "framework/forms/ConsoleDriver.h"
#include "framework/forms/Dialogs.h"
#include "framework/forms/Form.h"
#include "framework/forms/Screen.h"
#include "support/ScriptedDriver.h"

using namespace vlmx;

namespace {

// A main form with a button; what its handlers do is set by the test.
class TMainForm : public TForm {
  VLMX_CLASS(TMainForm, TForm)

 public:
  // TsBitBtn is registered first because the design text names that class. InitializeForm also
  // runs the OnCreate handler, so FormCreate has finished by the time the constructor returns.
  explicit TMainForm(TComponent* owner) : TForm(owner) {
    RegisterClasses<TsBitBtn>();
    InitializeForm(
        u"object MainForm: TMainForm\n  OnCreate = FormCreate\n"
        u"  object Button: TsBitBtn\n    Caption = 'Go'\n    OnClick = ButtonClick\n  end\nend\n");
  }
  // The design text finds its handlers by these strings, so a name changed here must change in the
  // text as well.
  static void Publish(TPublished<TMainForm>& p) {
    p.Method(u"FormCreate", &TMainForm::FormCreate);
    p.Method(u"ButtonClick", &TMainForm::ButtonClick);
  }
  // The note comes before the action, so whatever the action logs follows "OnCreate" in the log.
  void FormCreate(TObject*) {
    Note("OnCreate");
    if (OnCreateAction) OnCreateAction();
  }
  // The cast is unchecked: it relies on the sender being a component, which holds for the button
  // wired to this handler by the design text.
  void ButtonClick(TObject* sender) {
    Note("click " + U8(static_cast<TComponent*>(sender)->Name()));
    if (OnClickAction) OnClickAction();
  }
  TsBitBtn* Button() const { return Find<TsBitBtn>(u"Button"); }

  // The actions are static because OnCreate runs while the form is still being constructed, before
  // a test has a pointer through which it could set anything.
  static inline std::function<void()> OnCreateAction;
  static inline std::function<void()> OnClickAction;
};

// Call this after CreateForm: it sets no OnCreate handler, and events fired earlier are missed.
// The OnCloseQuery handler leaves its bool as it was passed, so logging does not refuse a close.
void LogEvents(TForm* f) {
  f->SetOnShow([](TObject*) { Note("OnShow"); });
  f->SetOnActivate([](TObject*) { Note("OnActivate"); });
  f->SetOnDeactivate([](TObject*) { Note("OnDeactivate"); });
  f->SetOnHide([](TObject*) { Note("OnHide"); });
  f->SetOnCloseQuery([](TObject*, bool&) { Note("OnCloseQuery"); });
  f->SetOnDestroy([](TObject*) { Note("OnDestroy"); });
}

class ApplicationTest : public ::testing::Test {
 protected:
  // The log and the two actions are shared by all tests in the program, so each test starts by
  // emptying them.
  void SetUp() override {
    RegisterClasses<TMainForm>();
    FormLog().clear();
    TMainForm::OnCreateAction = nullptr;
    TMainForm::OnClickAction = nullptr;
  }
  // Dropping the actions here keeps a closure from outliving the test whose locals it may refer
  // to.
  void TearDown() override {
    TMainForm::OnCreateAction = nullptr;
    TMainForm::OnClickAction = nullptr;
  }
  // The driver is declared before the scope that refers to it. Members are destroyed in reverse
  // order, so the scope ends while the driver still exists.
  TScriptedUIDriver FDriver;
  TUIDriverScope FScope{FDriver};
};

}  // namespace

// Terminate only queues a quit message. Run therefore still shows the form, then meets the quit
// message before it asks the driver for any input.
TEST_F(ApplicationTest, TerminateInOnCreateEndsTheLoopRightAfterShowing) {
  TApplication app(nullptr);
  EXPECT_EQ(Application, &app);
  app.Initialize();
  app.SetMainFormOnTaskBar(true);
  app.SetTitle(u"Vellumix Template Converter");
  // This has to be set before CreateForm, since OnCreate runs inside that call.
  TMainForm::OnCreateAction = [] {
    Note("terminate");
    Application->Terminate();
  };
  TMainForm* form = nullptr;
  app.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(app.MainForm(), form);
  EXPECT_TRUE(form->HandleAllocated());
  EXPECT_EQ(form->Owner(), &app);
  EXPECT_FALSE(app.Terminated());  // the quit message waits in the queue
  LogEvents(form);
  form->SetWindowState(wsMinimized);
  // This input is a sentinel: if the loop asked for it, its note would appear in the log and the
  // count of pending inputs would drop to 0.
  FDriver.AddInput([] { Note("input must not be asked for"); });
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_TRUE(form->Visible());
  const std::vector<std::string> expected{"OnCreate", "terminate", "OnShow"};  // minimized: not activated
  EXPECT_EQ(FormLog(), expected);
  EXPECT_EQ(FDriver.PendingInput(), 1);
  EXPECT_TRUE(FDriver.MessageBoxes().empty());
}

// Two scripted clicks run, then the driver has no more input and the main form is asked to close.
// Closing it ends Run but does not hide it; OnHide, OnDeactivate and OnDestroy come when the
// application is destroyed at the end of the inner block.
TEST_F(ApplicationTest, RunProcessesInputUntilTheMainFormCloses) {
  {
    TApplication app(nullptr);
    TMainForm* form = nullptr;
    app.CreateForm(form);
    LogEvents(form);
    TMainForm::OnClickAction = [] { ShowMessage(u"New Profile Template File Saved as old.bts"); };
    FDriver.AddInput([form] { form->Button()->Click(); });
    FDriver.AddInput([form] { form->Button()->Click(); });
    app.Run();
    EXPECT_TRUE(app.Terminated());
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(FDriver.MessageBoxes().size(), 2u);
    EXPECT_EQ(FDriver.MessageBoxes()[0].Text, u"New Profile Template File Saved as old.bts");
    EXPECT_EQ(FDriver.MessageBoxes()[0].Caption, app.Title());
    EXPECT_EQ(FDriver.MessageBoxes()[0].Flags, mfOk);
    // This marker separates the events of the loop from those of the application's destruction.
    Note("run returned");
  }
  // The application frees its forms: the main form hides and hears OnDestroy.
  const std::vector<std::string> expected{"OnCreate",     "OnShow",       "OnActivate",   "click Button",
                                          "click Button", "OnCloseQuery", "run returned", "OnHide",
                                          "OnDeactivate", "OnDestroy"};
  EXPECT_EQ(FormLog(), expected);
  EXPECT_EQ(Application, nullptr);
}

// With no input left, a form that refuses to close could keep the loop asking forever. The count
// of 1 shows that the query is made once and the run then ends despite the refusal.
TEST_F(ApplicationTest, ARefusedCloseWithoutFurtherInputStillEndsTheRun) {
  TApplication app(nullptr);
  TMainForm* form = nullptr;
  app.CreateForm(form);
  int queries = 0;
  form->SetOnCloseQuery([&queries](TObject*, bool& canClose) {
    ++queries;
    canClose = false;
  });
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(queries, 1);
}

// Four inputs give two message boxes: the file error and the plain failure are shown, Abort is
// silent and the last input only logs. Each exception ends its own input, not the loop.
TEST_F(ApplicationTest, ExceptionsInTheLoopAreShownAndTheLoopGoesOn) {
  TApplication app(nullptr);
  app.SetTitle(u"Updater");
  TMainForm* form = nullptr;
  app.CreateForm(form);
  TMainForm::OnClickAction = [] { throw EFCreateError(u"Cannot create file \"/x.bts\". Permission denied"); };
  FDriver.AddInput([form] { form->Button()->Click(); });
  FDriver.AddInput([] { Abort(); });  // silent
  // A standard exception from outside the framework's own hierarchy is caught and shown in the
  // same way.
  FDriver.AddInput([] { throw std::runtime_error("plain failure"); });
  FDriver.AddInput([] { Note("after"); });
  app.Run();
  ASSERT_EQ(FDriver.MessageBoxes().size(), 2u);
  EXPECT_EQ(FDriver.MessageBoxes()[0].Text, u"Cannot create file \"/x.bts\". Permission denied.");
  EXPECT_EQ(FDriver.MessageBoxes()[0].Caption, u"Updater");
  EXPECT_EQ(FDriver.MessageBoxes()[0].Flags, mfOk | mfIconError);
  EXPECT_EQ(FDriver.MessageBoxes()[1].Text, u"plain failure.");
  EXPECT_EQ(FormLog().back(), "after");
}

// A point is added when the last character has a code above that of '.', which is 0x2E. So '/'
// (0x2F) and 'l' get one, while '-' (0x2D), ')' and '.' itself do not. An empty message stays
// empty.
TEST_F(ApplicationTest, ShownExceptionMessageGetsAFinalPointOnlyAfterLaterCharacters) {
  struct Case {
    const char16_t* Message;
    const char16_t* Shown;
  };
  const Case cases[] = {{u"Disk full", u"Disk full."},
                        {u"Stream read error.", u"Stream read error."},
                        {u"Error (5)", u"Error (5)"},  // ')' comes before '.'
                        {u"Value -", u"Value -"},
                        {u"Invalid path /", u"Invalid path /."},
                        {u"", u""}};
  TApplication app(nullptr);
  for (const Case& c : cases) app.ShowException(Exception(WideString(c.Message)));
  // The equal counts also show that the empty message still opens a box.
  ASSERT_EQ(FDriver.MessageBoxes().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(FDriver.MessageBoxes()[i].Text, cases[i].Shown);
}

// The handler receives the message as thrown: it ends in 'e' and has no point added, since that
// belongs to the message box which is replaced here.
TEST_F(ApplicationTest, OnExceptionReplacesTheMessageBox) {
  TApplication app(nullptr);
  TObject* seenSender = nullptr;
  WideString seen;
  app.SetOnException([&](TObject* sender, const Exception& e) {
    seenSender = sender;
    seen = e.Message();
  });
  // HandleException is given only the sender and takes the exception from the one being handled,
  // so it has to be called inside a catch block.
  try {
    throw EConvertError(u"'abc' is not a valid integer value");
  } catch (...) {
    app.HandleException(&app);
  }
  EXPECT_EQ(seen, u"'abc' is not a valid integer value");
  EXPECT_EQ(seenSender, &app);
  EXPECT_TRUE(FDriver.MessageBoxes().empty());
}

// The first form created becomes the main form; the second is just owned by the application.
// Posted calls and Release both wait in the message queue until it is processed.
TEST_F(ApplicationTest, PostedMessagesAndReleaseRunInTheLoop) {
  TApplication app(nullptr);
  TForm* other = nullptr;
  TMainForm* main = nullptr;
  app.CreateForm(main);
  app.CreateForm(other);
  EXPECT_EQ(app.MainForm(), main);
  other->SetOnDestroy([](TObject*) { Note("other destroyed"); });
  app.PostMessage([] { Note("posted"); });
  other->Release();
  // Neither the posted call nor the release has run yet, so the main form's creation is still the
  // last entry.
  EXPECT_EQ(FormLog().back(), "OnCreate");
  app.ProcessMessages();
  EXPECT_EQ(FormLog().back(), "other destroyed");
  // Only the main form is still owned, and the emptied queue makes ProcessMessage return false.
  EXPECT_EQ(app.ComponentCount(), 1);
  EXPECT_FALSE(app.ProcessMessage());
}

// Each application puts itself in the global on construction and restores the previous one on
// destruction, so nested ones must end in reverse order, as these scopes do.
TEST_F(ApplicationTest, NestedApplicationsRestoreTheGlobalAndForgetAFreedMainForm) {
  TApplication outer(nullptr);
  {
    TApplication inner(nullptr);
    EXPECT_EQ(Application, &inner);
  }
  EXPECT_EQ(Application, &outer);
  TMainForm* form = nullptr;
  outer.CreateForm(form);
  // Freeing the form directly must clear the application's pointer to it, or Run would use a dead
  // form.
  Free(form);
  EXPECT_EQ(outer.MainForm(), nullptr);
  outer.Run();  // nothing to run without a main form
  EXPECT_FALSE(outer.Terminated());
}

// Each Execute sends the dialog's current FileName as the starting name. The first answer replaces
// it; a cancel leaves it as it was.
TEST_F(ApplicationTest, OpenDialogAsksTheDriverAndKeepsTheNameOnCancel) {
  RegisterFormClasses();
  Owned<TForm> form(new TForm(nullptr));
  ReadComponentFromText(form.get(),
                        std::string_view("object F: TForm\n  object loadprofiledlg: TOpenDialog\n"
                                         "    DefaultExt = '.xml'\n    FileName = 'VLMX3Settings.XML'\n"
                                         "    Filter = '*.xml|*.xml'\n    Options = []\n"
                                         "    Title = 'Select a Vellumix Template File'\n  end\nend\n"));
  auto* dialog = form->Find<TOpenDialog>(u"loadprofiledlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Options().Empty());
  FDriver.AddFileAnswer(u"/data/old.xml");
  // An empty optional stands for the user cancelling the dialog.
  FDriver.AddFileAnswer(std::nullopt);
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), u"/data/old.xml");
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), u"/data/old.xml");
  EXPECT_FALSE(dialog->Execute());  // no answers left
  // The request that found no answer is recorded too, hence three.
  ASSERT_EQ(FDriver.FileRequests().size(), 3u);
  const TOpenFileRequest& r = FDriver.FileRequests()[0];
  EXPECT_EQ(r.Title, u"Select a Vellumix Template File");
  EXPECT_EQ(r.Filter, u"*.xml|*.xml");
  EXPECT_EQ(r.DefaultExt, u".xml");
  EXPECT_EQ(r.FileName, u"VLMX3Settings.XML");
  // The second request starts from the file chosen in the first, not from the name in the design
  // data.
  EXPECT_EQ(FDriver.FileRequests()[1].FileName, u"/data/old.xml");
}

// A scripted result is used up by one box. After that the first button of the set answers: Yes for
// mfYesNo, OK for the call with text alone.
TEST_F(ApplicationTest, ScriptedMessageBoxResultsAndFirstButtons) {
  TApplication app(nullptr);
  FDriver.AddMessageBoxResult(idNo);
  EXPECT_EQ(app.MessageBox(u"Replace?", u"Q", mfYesNo | mfIconQuestion), idNo);
  EXPECT_EQ(app.MessageBox(u"Replace?", u"Q", mfYesNo | mfIconQuestion), idYes);
  EXPECT_EQ(app.MessageBox(u"Done"), idOk);
  EXPECT_EQ(FDriver.MessageBoxes()[2].Caption, app.Title());
}

// ---------------------------------------------------------------------------------------------
// The console driver

namespace {
TOpenFileRequest Request(const char16_t* title) {
  TOpenFileRequest r;
  r.Title = title;
  return r;
}
}  // namespace

// Given answers replace the input stream altogether: even when they run out, the line in the
// stream stays unread and no prompt is printed.
TEST(TConsoleUIDriver, GivenAnswersAreMadeAbsoluteAndThenCancel) {
  std::istringstream in("never read\n");
  std::ostringstream out, err;
  TConsoleUIDriver console(in, out, err);
  console.SetFileAnswers({u"old.xml", u"/abs/new.xml", u""});
  WideString name;
  ASSERT_TRUE(console.OpenFile(Request(u"Select"), name));
  EXPECT_EQ(std::filesystem::path(name), std::filesystem::current_path() / "old.xml");
  ASSERT_TRUE(console.OpenFile(Request(u"Select"), name));
  EXPECT_TRUE(std::filesystem::path(name).is_absolute());
  EXPECT_FALSE(console.OpenFile(Request(u"Select"), name));  // the empty answer
  EXPECT_FALSE(console.OpenFile(Request(u"Select"), name));  // none left
  EXPECT_EQ(out.str(), "");
}

// The input is decoded as UTF-8, so the bytes C3 A9 become U+00E9, and the carriage return before
// the line end is dropped. The prompt is the title plus ": " and is printed for each request,
// including the cancelled ones.
TEST(TConsoleUIDriver, WithoutAnswersItAsksOnTheInput) {
  std::istringstream in("/t/caf\xC3\xA9.xml\r\n\n/t/b.xml\n");
  std::ostringstream out, err;
  TConsoleUIDriver console(in, out, err);
  WideString name;
  ASSERT_TRUE(console.OpenFile(Request(u"Select a Vellumix Template File"), name));
  EXPECT_EQ(std::filesystem::path(name).filename().u16string(), u"caf\u00e9.xml");
  EXPECT_TRUE(std::filesystem::path(name).is_absolute());
  EXPECT_FALSE(console.OpenFile(Request(u"Select"), name));  // empty line
  EXPECT_TRUE(console.OpenFile(Request(u"Select"), name));
  EXPECT_FALSE(console.OpenFile(Request(u"Select"), name));  // end of input
  EXPECT_EQ(out.str(), "Select a Vellumix Template File: Select: Select: Select: ");
}

// A path pasted with the blanks and the quotes that a file manager or a shell gives it.
TEST(TConsoleUIDriver, TypedPathLosesSurroundingBlanksAndOnePairOfQuotes) {
  // Blanks go first, then one matching pair of quotes, and blanks are not trimmed again. For
  // example " \t't/b.xml'  \r" becomes 't/b.xml' in quotes and then t/b.xml. A path that ends up
  // empty counts as a cancel.
  const struct {
    const char* Line;
    const char16_t* Path;  // relative to the working folder; nullptr: the dialog is cancelled
  } cases[] = {
      {"  t/a.xml \t", u"t/a.xml"},
      {"\"t/my file.xml\"", u"t/my file.xml"},
      {"'t/my file.xml'", u"t/my file.xml"},
      {" \t't/b.xml'  \r", u"t/b.xml"},
      {"\"t/'c.xml'\"", u"t/'c.xml'"},  // one pair only
      {"'t/d.xml\"", u"'t/d.xml\""},    // no pair: the quotes stay
      {"\" t/e.xml\"", u" t/e.xml"},    // blanks inside the quotes are the name's
      {"t/\"f\".xml", u"t/\"f\".xml"},
      {"   ", nullptr},
      {"\"\"", nullptr},
      {" '' ", nullptr},
  };
  for (const auto& c : cases) {
    std::istringstream in(std::string(c.Line) + "\n");
    std::ostringstream out, err;
    TConsoleUIDriver console(in, out, err);
    WideString name;
    const bool chosen = console.OpenFile(Request(u"Select"), name);
    EXPECT_EQ(chosen, c.Path != nullptr) << c.Line;
    // The path is compared only if a file was both chosen and expected; a mismatch between the two
    // has been reported just above.
    if (chosen && c.Path != nullptr) {
      EXPECT_EQ(std::filesystem::path(name), std::filesystem::current_path() / std::filesystem::path(c.Path))
          << c.Line;
    }
  }
}

// The mfIconError flag alone sends a box to the error stream and counts it; the warning goes to
// the normal output. No answer is read from the empty input: the first button is returned, and the
// caption is not printed.
TEST(TConsoleUIDriver, MessageBoxesGoToOutputAndErrorsToTheErrorStream) {
  std::istringstream in;
  std::ostringstream out, err;
  TConsoleUIDriver console(in, out, err);
  EXPECT_EQ(console.MessageBox(u"New Profile Template File Saved as old.bts", u"T", mfOk), idOk);
  EXPECT_EQ(
      console.MessageBox(u"Cannot open file \"x\". No such file or directory.", u"T", mfOk | mfIconError),
      idOk);
  EXPECT_EQ(console.MessageBox(u"Sure?", u"T", mfYesNoCancel | mfIconWarning), idYes);
  EXPECT_EQ(out.str(), "New Profile Template File Saved as old.bts\nSure?\n");
  EXPECT_EQ(err.str(), "Cannot open file \"x\". No such file or directory.\n");
  EXPECT_EQ(console.ErrorCount(), 1);
}

TEST(TConsoleUIDriver, RunsTheGivenInputThenTheMainFormCloses) {
  std::istringstream in;
  std::ostringstream out, err;
  TConsoleUIDriver console(in, out, err);
  // The scope is opened before the application is built, so the application is destroyed while the
  // console driver is still installed.
  TUIDriverScope scope(console);
  TApplication app(nullptr);
  app.SetTitle(u"T");
  TForm* form = nullptr;
  app.CreateForm(form);
  bool closed = false;
  form->SetOnCloseQuery([&closed](TObject*, bool&) { closed = true; });
  console.AddInput([] { ShowMessage(u"one"); });
  // The loop catches this and prints it through the error box, where "two" gains its final point.
  console.AddInput([] { throw Exception(u"two"); });
  app.Run();
  EXPECT_TRUE(closed);
  EXPECT_EQ(out.str(), "one\n");
  EXPECT_EQ(err.str(), "two.\n");
  EXPECT_EQ(console.ErrorCount(), 1);
}
