// Forms: creation from design data, the form events, the window record and its placement,
// data modules and the Screen lists.
#include <gtest/gtest.h>

#include <climits>

#include "forms_test_support.h"
#include "framework/components/FormText.h"
#include "framework/forms/Application.h"
#include "framework/forms/DataModule.h"
#include "framework/forms/Form.h"
#include "framework/forms/Screen.h"
#include "framework/rtti/Properties.h"
#include "support/ScriptedDriver.h"

using namespace vlmx;

namespace {

// First links to Second before Second has been read, and Second links back. Neither order of the
// two objects would avoid a forward reference, so the reader has to resolve links after reading
// all components.
constexpr char kOrderText[] = R"(object OrderForm: TOrderForm
  Caption = 'Order'
  OnCreate = FormCreate
  object First: TLogPart
    Note = 'a'
    Link = Second
  end
  object Second: TLogPart
    Link = First
    Note = 'b'
  end
end
)";

class TOrderForm : public TForm {
  VLMX_CLASS(TOrderForm, TForm)

 public:
  // Reading happens in this constructor, not in TForm's, because virtual calls made during
  // construction reach only the class being constructed. Here that lets the Loaded and
  // DesignDataRead overrides below run.
  explicit TOrderForm(TComponent* owner) : TForm(owner) { InitializeForm(std::string_view(kOrderText)); }
  static void Publish(TPublished<TOrderForm>& p) { p.Method(u"FormCreate", &TOrderForm::FormCreate); }
  // The caption is logged to show that the design properties were already applied when OnCreate
  // ran, and a sender other than the form would spoil the expected entry.
  void FormCreate(TObject* sender) {
    Note(std::string("OnCreate") + (sender == this ? "" : " (wrong sender)") + " caption=" + U8(Caption()));
  }
  // The base version runs first, so that the override adds to the form's own loading work and does
  // not replace it.
  void Loaded() override {
    TForm::Loaded();
    Note("loaded form");
  }

 protected:
  // This hook comes after Loaded has run for the form and its parts, and just before OnCreate.
  void DesignDataRead() override { Note("design data read"); }
};

// Design data that fail after the first component was created.
class TBrokenForm : public TForm {
  VLMX_CLASS(TBrokenForm, TForm)

 public:
  explicit TBrokenForm(TComponent* owner) : TForm(owner) {
    // The handler is set before the read because the read throws, and nothing after it would be
    // reached. Its note must stay out of the log.
    SetOnDestroy([](TObject*) { Note("OnDestroy"); });
    InitializeForm(
        std::string_view("object BrokenForm: TBrokenForm\n  object Good: TLogPart\n  end\n"
                         "  object Bad: TLogPart\n    Link = Missing\n  end\nend\n"));
  }
};

class TTestModule : public TDataModule {
  VLMX_CLASS(TTestModule, TDataModule)

 public:
  explicit TTestModule(TComponent* owner) : TDataModule(owner) {
    InitializeDataModule(
        u"object TestModule: TTestModule\n  OnCreate = ModuleCreate\n  OnDestroy = ModuleDestroy\n"
        u"  object Part: TLogPart\n  end\nend\n");
  }
  // The module's OnCreate and OnDestroy lines in the design text are matched with these names.
  static void Publish(TPublished<TTestModule>& p) {
    p.Method(u"ModuleCreate", &TTestModule::ModuleCreate);
    p.Method(u"ModuleDestroy", &TTestModule::ModuleDestroy);
  }
  void ModuleCreate(TObject*) { Note("module OnCreate"); }
  // Looking up the part tells whether the module's components still exist while OnDestroy runs.
  void ModuleDestroy(TObject*) {
    Note(std::string("module OnDestroy, part ") + (FindComponent(u"Part") ? "alive" : "gone"));
  }
};

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reader creates parts from the class names in the design text, so the classes are
    // registered before any test builds a form.
    RegisterClasses<TLogPart, TOrderForm, TBrokenForm, TTestModule>();
    FormLog().clear();
  }
  // The scope refers to the driver, so the driver comes first and is destroyed last.
  TScriptedUIDriver FDriver;
  TUIDriverScope FScope{FDriver};
};

// A form whose handlers log every event.
Owned<TForm> LoggingForm(const std::string& tag) {
  // Each handler captures a copy of the tag, because the handlers live as long as the form, while
  // the parameter may refer to a temporary that is gone after the call. The two close handlers
  // leave their arguments unchanged, so the default outcome applies.
  Owned<TForm> f(new TForm(nullptr));
  f->SetOnShow([tag](TObject*) { Note(tag + " OnShow"); });
  f->SetOnActivate([tag](TObject*) { Note(tag + " OnActivate"); });
  f->SetOnDeactivate([tag](TObject*) { Note(tag + " OnDeactivate"); });
  f->SetOnHide([tag](TObject*) { Note(tag + " OnHide"); });
  f->SetOnCloseQuery([tag](TObject*, bool&) { Note(tag + " OnCloseQuery"); });
  f->SetOnClose([tag](TObject*, TCloseAction&) { Note(tag + " OnClose"); });
  f->SetOnDestroy([tag](TObject*) { Note(tag + " OnDestroy"); });
  return f;
}

}  // namespace

// Names and notes are set while reading. Links follow once both parts exist, which is why Second's
// note precedes its link although the text has them the other way round. Then Loaded runs for the
// form and its parts, and OnCreate comes last.
TEST_F(FormsTest, CreationReadsDesignDataThenLoadedThenOnCreate) {
  Owned<TOrderForm> form(new TOrderForm(nullptr));
  const std::vector<std::string> expected{"name First",       "note First=a",          "name Second",
                                          "note Second=b",    "link First->Second",    "link Second->First",
                                          "loaded form",      "loaded First",          "loaded Second",
                                          "design data read", "OnCreate caption=Order"};
  EXPECT_EQ(FormLog(), expected);
  EXPECT_EQ(form->Name(), u"OrderForm");
  ASSERT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(0)->Owner(), form.get());
  // Names are matched without regard to case.
  EXPECT_EQ(form->Find<TLogPart>(u"SECOND"), form->Components(1));
  EXPECT_EQ(form->Find<TForm>(u"Second"), nullptr);  // another class
  EXPECT_FALSE(form->InState(csLoading));
  EXPECT_FALSE(form->Components(0)->InState(csLoading));
}

TEST_F(FormsTest, FailedDesignDataLeaveTheConstructorAndFreeWhatWasRead) {
  // Screen is global and may already list forms, so the test compares with the earlier count, not
  // with zero.
  const int formsBefore = Screen->FormCount();
  try {
    // An exception from the constructor means that the TBrokenForm destructor does not run; C++
    // destroys just the finished TForm base. The form must leave the Screen list all the same.
    TBrokenForm form(nullptr);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    // The message names the component and the property whose link could not be resolved.
    EXPECT_EQ(e.Message(), u"Error reading Bad.Link: Component \"Missing\" not found");
  }
  EXPECT_EQ(Screen->FormCount(), formsBefore);
  // No Loaded and no OnDestroy for a form that never existed; the parts read are freed last first.
  const std::vector<std::string> expected{"name Good", "name Bad", "free Bad", "free Good"};
  EXPECT_EQ(FormLog(), expected);
}

TEST_F(FormsTest, EventsAreNotifyEventsReadAndReplacedByName) {
  Owned<TForm> form(new TForm(nullptr));
  for (const char16_t* name :
       {u"OnCreate", u"OnShow", u"OnActivate", u"OnDeactivate", u"OnHide", u"OnDestroy"}) {
    SCOPED_TRACE(U8(name));
    const TPropInfo& prop = FindPropInfo(form.get(), name);
    EXPECT_EQ(prop.Kind, TTypeKind::tkMethod);
    EXPECT_EQ(prop.MethodType, std::type_index(typeid(TNotifyEvent)));
  }
  // Property names ignore case too, and this event has its own type because its handler takes a
  // bool besides the sender.
  EXPECT_EQ(FindPropInfo(form.get(), u"oncloseQUERY").MethodType, std::type_index(typeid(TCloseQueryEvent)));

  // A hook replaces the handler, calls the one it replaced, and puts it back.
  form->SetOnShow([](TObject*) { Note("own OnShow"); });
  // The old handler must be read before it is replaced. The hook then holds it by value, so it
  // stays callable as long as the hook does.
  const TMethod saved = GetMethodProp(form.get(), u"OnShow");
  SetMethodProp(form.get(), u"OnShow", TMethod(TNotifyEvent([saved](TObject* sender) {
                  Note("hook");
                  saved.Call<TObject*>(sender);
                })));
  form->Show();
  // With the saved handler back in place, the second Show logs "own OnShow" without "hook".
  SetMethodProp(form.get(), u"OnShow", saved);
  form->Hide();
  form->Show();
  const std::vector<std::string> expected{"hook", "own OnShow", "own OnShow"};
  EXPECT_EQ(FormLog(), expected);
}

// A newly shown form hears OnShow before the active one hears OnDeactivate, and its own OnActivate
// comes last. Hiding b, which is not active by then, gives OnHide alone; hiding the active a gives
// OnHide and then OnDeactivate.
TEST_F(FormsTest, ShowActivateHideAndDeactivateInOrder) {
  Owned<TForm> a = LoggingForm("a");
  Owned<TForm> b = LoggingForm("b");
  a->Show();
  EXPECT_TRUE(a->Visible());
  EXPECT_TRUE(a->Active());
  b->Show();
  a->Show();  // already visible: only activated again
  b->Hide();
  a->Hide();
  const std::vector<std::string> expected{"a OnShow",     "a OnActivate",   "b OnShow",     "a OnDeactivate",
                                          "b OnActivate", "b OnDeactivate", "a OnActivate", "b OnHide",
                                          "a OnHide",     "a OnDeactivate"};
  EXPECT_EQ(FormLog(), expected);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(FormsTest, CloseQueryCanRefuseAndCloseHidesAFormThatIsNotMain) {
  Owned<TForm> form = LoggingForm("f");
  bool allow = false;
  // The test changes its answer through the captured reference, so one handler first refuses the
  // close and later allows it.
  form->SetOnCloseQuery([&allow](TObject*, bool& canClose) {
    Note("f OnCloseQuery");
    canClose = allow;
  });
  form->Show();
  // Clearing drops the entries made by Show, so the expected list starts with the first close.
  FormLog().clear();
  form->Close();
  EXPECT_TRUE(form->Visible());
  allow = true;
  form->Close();
  EXPECT_FALSE(form->Visible());
  // The refused close stops at its query. The allowed one goes on through OnClose, whose unchanged
  // default action hides the form.
  const std::vector<std::string> expected{"f OnCloseQuery", "f OnCloseQuery", "f OnClose", "f OnHide",
                                          "f OnDeactivate"};
  EXPECT_EQ(FormLog(), expected);
}

TEST_F(FormsTest, CloseActionsNoneMinimizeAndFree) {
  Owned<TForm> form = LoggingForm("f");
  TCloseAction next = caNone;
  // This replaces the logging OnClose handler, which is why "f OnClose" is absent from the
  // expected events.
  form->SetOnClose([&next](TObject*, TCloseAction& action) { action = next; });
  form->Show();
  form->Close();
  EXPECT_TRUE(form->Visible());
  next = caMinimize;
  form->Close();
  EXPECT_EQ(form->WindowState(), wsMinimized);
  next = caFree;
  FormLog().clear();
  // Close deletes the form here, so ownership is given up first; otherwise the owning pointer
  // would free it a second time.
  form.release()->Close();  // without an application the form goes at once
  const std::vector<std::string> expected{"f OnCloseQuery", "f OnHide", "f OnDeactivate", "f OnDestroy"};
  EXPECT_EQ(FormLog(), expected);
}

TEST_F(FormsTest, DestructionHidesThenRunsOnDestroyBeforeTheComponentsGo) {
  Owned<TForm> form = LoggingForm("f");
  (new TLogPart(form.get()))->SetName(u"Part");
  // The handler uses a raw pointer taken beforehand, so it does not go through the owning pointer
  // while that is being reset.
  form->SetOnDestroy([raw = form.get()](TObject*) {
    Note(std::string("f OnDestroy, part ") + (raw->FindComponent(u"Part") ? "alive" : "gone"));
  });
  form->Show();
  // The count is taken while the form is alive, so one less is expected after its destruction.
  const int forms = Screen->FormCount();
  FormLog().clear();
  form.reset();
  const std::vector<std::string> expected{"f OnHide", "f OnDeactivate", "f OnDestroy, part alive",
                                          "free Part"};
  EXPECT_EQ(FormLog(), expected);
  EXPECT_EQ(Screen->FormCount(), forms - 1);
}

// No application exists in this test, yet the errors still reach the driver. Those from OnDestroy
// have to be caught inside the destructor, since an exception leaving a destructor normally ends
// the program.
TEST_F(FormsTest, ExceptionsInOnCreateAndOnDestroyOfFormsAndDataModulesGoToTheMessageBox) {
  {
    Owned<TForm> form(new TForm(nullptr));
    form->SetOnCreate([](TObject*) { throw EConvertError(u"'x' is not a valid integer value"); });
    // A plain TForm built without design data does not run OnCreate by itself, so the test calls
    // DoCreate.
    form->DoCreate();
    form->SetOnDestroy([](TObject*) { throw Exception(u"Cleanup failed."); });
  }
  {
    Owned<TDataModule> module(new TDataModule(nullptr));
    module->SetOnCreate([](TObject*) { throw Exception(u"Module start failed"); });
    module->DoCreate();
    module->SetOnDestroy([](TObject*) { throw Exception(u"Module cleanup failed"); });
  }
  // The boxes follow the order of events: each block adds one from DoCreate and one when its
  // object is destroyed at the closing brace. "Cleanup failed." already ends in a point and gets
  // no second one.
  ASSERT_EQ(FDriver.MessageBoxes().size(), 4u);
  EXPECT_EQ(FDriver.MessageBoxes()[0].Text, u"'x' is not a valid integer value.");
  EXPECT_EQ(FDriver.MessageBoxes()[0].Flags, mfOk | mfIconError);
  EXPECT_EQ(FDriver.MessageBoxes()[1].Text, u"Cleanup failed.");
  EXPECT_EQ(FDriver.MessageBoxes()[2].Text, u"Module start failed.");
  EXPECT_EQ(FDriver.MessageBoxes()[3].Text, u"Module cleanup failed.");
}

TEST_F(FormsTest, VisibleInDesignDataShowsTheFormAfterOnCreate) {
  class TShownForm : public TForm {
   public:
    explicit TShownForm(TComponent* owner) : TForm(owner) {
      // Both handlers must be in place before InitializeForm, because that call fires OnCreate and
      // then shows the form. Visible = True is held back until OnCreate is over, so the handler
      // still sees "no".
      SetOnCreate([this](TObject*) { Note(std::string("OnCreate visible=") + (Visible() ? "yes" : "no")); });
      SetOnShow([](TObject*) { Note("OnShow"); });
      InitializeForm(u"object ShownForm: TForm\n  Visible = True\nend\n");
    }
  };
  Owned<TShownForm> form(new TShownForm(nullptr));
  const std::vector<std::string> expected{"OnCreate visible=no", "OnShow"};
  EXPECT_EQ(FormLog(), expected);
  EXPECT_TRUE(form->Visible());
}

// Asking for the handle creates the window, and repeated calls return the same value. Querying the
// placement creates it as well.
TEST_F(FormsTest, WindowIsCreatedOnDemand) {
  Owned<TForm> a(new TForm(nullptr));
  Owned<TForm> b(new TForm(nullptr));
  EXPECT_FALSE(a->HandleAllocated());
  const THandle h = a->Handle();
  EXPECT_NE(h, 0u);
  EXPECT_EQ(a->Handle(), h);
  EXPECT_NE(b->Handle(), h);
  a->DestroyHandle();
  EXPECT_FALSE(a->HandleAllocated());
  TWindowPlacement p;
  Owned<TForm> c(new TForm(nullptr));
  c->GetWindowPlacement(p);
  EXPECT_TRUE(c->HandleAllocated());
}

TEST_F(FormsTest, WindowPlacementQueryAndApply) {
  Owned<TForm> form = LoggingForm("f");
  // The bounds are left, top, width and height, while a placement holds edges: 10 + 300 gives
  // right 310 and 20 + 200 gives bottom 220.
  form->SetBounds(10, 20, 300, 200);
  TWindowPlacement p;
  form->GetWindowPlacement(p);
  EXPECT_EQ(p.Flags, 0u);
  EXPECT_EQ(p.ShowCmd, swShowNormal);
  EXPECT_EQ(p.MinPosition, (TPoint{-1, -1}));
  EXPECT_EQ(p.MaxPosition, (TPoint{-1, -1}));
  EXPECT_EQ(p.NormalPosition, (TRect{10, 20, 310, 220}));

  // A hidden window stays hidden when the placement says so.
  TWindowPlacement q{wpfSetMinPosition, swHide, {5, 6}, {7, 8}, {100, 50, 500, 350}};
  form->SetWindowPlacement(q);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 300);
  form->GetWindowPlacement(p);
  // The query reports the window state, not visibility: the hidden form answers swShowNormal, not
  // swHide.
  EXPECT_EQ(p, (TWindowPlacement{wpfSetMinPosition, swShowNormal, {5, 6}, {7, 8}, {100, 50, 500, 350}}));

  struct Case {
    uint32_t ShowCmd;
    TWindowState State;
    uint32_t QueriedCmd;
  };
  // The cases share one form, so each starts from the state the previous one left; swRestore, for
  // example, has to bring it back from maximized. Several commands map to one state, and the query
  // returns a single command for it, such as swShowMinimized for swMinimize.
  for (const Case& c :
       {Case{swShowMinimized, wsMinimized, swShowMinimized},
        Case{swShowMinNoActive, wsMinimized, swShowMinimized},
        Case{swShowMaximized, wsMaximized, swShowMaximized}, Case{swRestore, wsNormal, swShowNormal},
        Case{swMinimize, wsMinimized, swShowMinimized}, Case{swShowNormal, wsNormal, swShowNormal}}) {
    SCOPED_TRACE(c.ShowCmd);
    q.ShowCmd = c.ShowCmd;
    form->SetWindowPlacement(q);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->WindowState(), c.State);
    form->GetWindowPlacement(p);
    EXPECT_EQ(p.ShowCmd, c.QueriedCmd);
  }
  q.ShowCmd = swHide;
  form->SetWindowPlacement(q);
  EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, PlacementWithExtremeNumbersWrapsAround) {
  Owned<TForm> form(new TForm(nullptr));
  const TWindowPlacement q{0, swHide, {0, 0}, {0, 0}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  EXPECT_TRUE(form->SetWindowPlacement(q));
  EXPECT_EQ(form->Width(), -1);  // 2^32 - 1 wrapped
  TWindowPlacement p;
  form->GetWindowPlacement(p);
  // The right edge comes back intact because adding wraps as well: INT32_MIN plus the width -1
  // gives INT32_MAX.
  EXPECT_EQ(p.NormalPosition, q.NormalPosition);
  form->SetPosition(poMainFormCenter);
  form->Show();  // centring such a size stays in range
  // On a screen 1920 wide, a width of -1 gives (1920 + 1) / 2 = 960 in whole numbers.
  EXPECT_EQ(form->Left(), 960);
}

TEST_F(FormsTest, AttachedRealWindowTakesAndGivesThePlacement) {
  // Where real windows are not available, the native calls report failure by a zero handle or
  // false, and the rest of the test is skipped.
  if (!NativeWindowsAvailable()) {
    EXPECT_EQ(CreateNativeWindow(u"none"), 0u);
    TWindowPlacement p;
    EXPECT_FALSE(GetNativeWindowPlacement(0, p));
    EXPECT_FALSE(SetNativeWindowPlacement(0, p));
    GTEST_SKIP() << "no real windows on this platform";
  }
  const THandle window = CreateNativeWindow(u"placement");
  if (window == 0) GTEST_SKIP() << "the system gives no window here";
  Owned<TForm> form(new TForm(nullptr));
  // Once attached, the form's placement calls act on the real window, so its answer must equal
  // what the system reports.
  form->AttachNativeWindow(window);
  const TWindowPlacement q{0, swHide, {-1, -1}, {-1, -1}, {40, 30, 440, 330}};
  EXPECT_TRUE(form->SetWindowPlacement(q));
  TWindowPlacement real;
  ASSERT_TRUE(GetNativeWindowPlacement(window, real));
  EXPECT_EQ(real.NormalPosition, (TRect{40, 30, 440, 330}));
  TWindowPlacement p;
  EXPECT_TRUE(form->GetWindowPlacement(p));
  EXPECT_EQ(p, real);
  EXPECT_EQ(form->Width(), 400);  // the record follows
  // The window is detached before it is destroyed, so the form does not keep a dead handle.
  form->AttachNativeWindow(0);
  DestroyNativeWindow(window);
  TWindowPlacement gone;
  EXPECT_FALSE(GetNativeWindowPlacement(window, gone));
}

// The position is worked out at the first Show, from the size set before it. The second Show must
// leave the 3 set in between alone.
TEST_F(FormsTest, CentredPositionIsAppliedWhenFirstShown) {
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(0, 0, 582, 176);
  form->SetPosition(poDesktopCenter);
  form->Show();
  EXPECT_EQ(form->Left(), (Screen->Width() - 582) / 2);
  EXPECT_EQ(form->Top(), (Screen->Height() - 176) / 2);
  form->Hide();
  form->SetLeft(3);
  form->Show();  // only the first showing centres
  EXPECT_EQ(form->Left(), 3);
}

TEST_F(FormsTest, DataModuleFromDesignDataWithItsEvents) {
  // New modules are added at the end, so the earlier count is also the index of the module created
  // below.
  const int before = Screen->DataModuleCount();
  {
    Owned<TTestModule> module(new TTestModule(nullptr));
    ASSERT_EQ(Screen->DataModuleCount(), before + 1);
    EXPECT_EQ(Screen->DataModules(before), module.get());
    EXPECT_EQ(FindGlobalComponent(u"testmodule"), module.get());
  }
  EXPECT_EQ(Screen->DataModuleCount(), before);
  // OnDestroy still finds the part, which is freed afterwards.
  const std::vector<std::string> expected{"name Part", "loaded Part", "module OnCreate",
                                          "module OnDestroy, part alive", "free Part"};
  EXPECT_EQ(FormLog(), expected);
}

TEST_F(FormsTest, ScreenListsFormsAndFindsThemForReferencesOfOtherForms) {
  Owned<TOrderForm> order(new TOrderForm(nullptr));
  Owned<TTestModule> module(new TTestModule(nullptr));
  EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), order.get());
  // The count itself is one past the last valid index and must raise an error.
  EXPECT_THROW(Screen->Forms(Screen->FormCount()), EListError);
  EXPECT_EQ(FindGlobalComponent(u"ORDERFORM"), order.get());
  EXPECT_EQ(FindGlobalComponent(u"NoSuchForm"), nullptr);

  // The last form first, then the data modules last first.
  const std::vector<TComponent*> containers = Screen->Containers();
  ASSERT_GE(containers.size(), 2u);
  EXPECT_EQ(containers.front(), order.get());
  // Containers end with the module listed first, because modules too are walked from the last to
  // the first.
  EXPECT_EQ(containers.back(), Screen->DataModules(0));

  // Design data of another root refer to components of the form by "Form.Component".
  Owned<TForm> other(new TForm(nullptr));
  ReadComponentFromText(
      other.get(),
      std::string_view(
          "object Other: TForm\n  object P: TLogPart\n    Link = OrderForm.First\n  end\nend\n"));
  EXPECT_EQ(other->Find<TLogPart>(u"P")->Link(), order->FindComponent(u"First"));
  // Destroying the form must clear links into it from other forms, or P would point to a freed
  // component.
  order.reset();  // the referring part hears of it
  EXPECT_EQ(other->Find<TLogPart>(u"P")->Link(), nullptr);
}

// Global lookup and references such as "OrderForm.First" go by name, so a second form with a taken
// name receives the suffix "_1".
TEST_F(FormsTest, SecondFormOfTheSameNameGetsANumberedName) {
  Owned<TOrderForm> a(new TOrderForm(nullptr));
  Owned<TOrderForm> b(new TOrderForm(nullptr));
  EXPECT_EQ(a->Name(), u"OrderForm");
  EXPECT_EQ(b->Name(), u"OrderForm_1");
}
