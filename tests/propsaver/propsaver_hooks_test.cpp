// The property saver's form hooks: which event each value hooks, the order against the form's own
// handler, restoring the handler, close queries, inactive savers, data modules, designers, and
// exceptions inside a hook going to the application's exception handling.
#include <gtest/gtest.h>

#include "PropSaverTestSupport.h"
#include "framework/forms/DataModule.h"
#include "support/ScriptedDriver.h"

using namespace vlmx;

using Log = std::vector<std::string>;

namespace {

// A form with a saver whose single entry is part.Count, and a log of the saver's work and of the
// form's own handlers.
struct HookedForm : SaverForm {
  // Belongs to the derived class and so would be destroyed before the members of SaverForm, the
  // form among them. That is why the destructor has to let go of the form itself.
  Log Events;
  HookedForm() {
    Lines({u"part.Count"});
    // The tests that save set Count to another number first, so what they read back can't be this
    // 1.
    Storage->WriteInteger(u"\\root\\part.Count", 1);
    Saver->SetOnAfterLoad([this](TObject*) { Events.push_back("load"); });
    Saver->SetOnAfterSave([this](TObject*) { Events.push_back("save"); });
  }
  // The form goes first: its handlers write to Events.
  ~HookedForm() { Form.reset(); }
  // Makes a handler that logs the name and checks that the sender is the form, so a hook that
  // passed on the saver as the sender would fail. The form is captured as a plain pointer, which
  // stays usable while Form is being reset. The name is kept as a pointer too and must be a
  // literal.
  TNotifyEvent Own(const char* name) {
    return [this, name, form = Form.get()](TObject* sender) {
      EXPECT_EQ(sender, form);
      Events.push_back(name);
    };
  }
  // Call this before a hook is set: the saver keeps the handler it finds at that moment, to call
  // it and to put it back later.
  void OwnHandlers() {
    Form->SetOnCreate(Own("form create"));
    Form->SetOnShow(Own("form show"));
    Form->SetOnActivate(Own("form activate"));
    Form->SetOnDeactivate(Own("form deactivate"));
    Form->SetOnHide(Own("form hide"));
    Form->SetOnDestroy(Own("form destroy"));
    // Logs "?" if the answer was already no on arrival; a hook must pass the query on with
    // canClose still true.
    Form->SetOnCloseQuery(
        [this](TObject*, bool& canClose) { Events.push_back(canClose ? "form close query" : "?"); });
  }
};

}  // namespace

TEST(TrsPropSaverHooks, LoadEventsLoadBeforeTheFormsHandler) {
  const struct {
    TrsPropSaverLoad Value;
    const char* Own;
    // Raises the event that belongs to Value.
    void (*Raise)(TForm&);
  } cases[] = {
      {wlOnCreate, "form create", [](TForm& f) { f.DoCreate(); }},
      {wlOnShow, "form show", [](TForm& f) { f.DoShow(); }},
      {wlOnActivate, "form activate", [](TForm& f) { f.Activate(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Own);
    HookedForm f;
    f.OwnHandlers();
    f.Saver->SetWhenLoad(c.Value);
    c.Raise(*f.Form);
    // The load comes first, so that the form's own handler already sees the loaded values.
    EXPECT_EQ(f.Events, (Log{"load", c.Own}));
    EXPECT_EQ(f.Part->Count, 1);
    f.Saver->SetWhenLoad(wlManual);  // the form's handler is back
    f.Events.clear();
    c.Raise(*f.Form);
    EXPECT_EQ(f.Events, (Log{c.Own}));
  }
}

TEST(TrsPropSaverHooks, SaveEventsSaveAfterTheFormsHandler) {
  const struct {
    TrsPropSaverSave Value;
    const char* Own;
    // The destroy case calls the handler directly instead of destroying the form, which is still
    // needed for the checks and for a second round.
    void (*Raise)(TForm&);
  } cases[] = {
      {wsOnClose, "form close query", [](TForm& f) { EXPECT_TRUE(f.CloseQuery()); }},
      {wsOnDeactivate, "form deactivate", [](TForm& f) { f.Deactivate(); }},
      {wsOnHide, "form hide", [](TForm& f) { f.DoHide(); }},
      {wsOnDestroy, "form destroy", [](TForm& f) { f.OnDestroy()(&f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Own);
    HookedForm f;
    f.OwnHandlers();
    f.Saver->SetWhenSave(c.Value);
    f.Part->Count = 2;
    c.Raise(*f.Form);
    // The reverse of loading: the form's handler runs first, so what it changes is still saved.
    EXPECT_EQ(f.Events, (Log{c.Own, "save"}));
    EXPECT_EQ(f.Storage->ReadInteger(u"\\root\\part.Count", 0), 2);
    f.Saver->SetWhenSave(wsManual);
    f.Events.clear();
    c.Raise(*f.Form);
    EXPECT_EQ(f.Events, (Log{c.Own}));
  }
}

TEST(TrsPropSaverHooks, DestroyingTheFormSavesThroughTheDestroyHook) {
  HookedForm f;
  f.Saver->SetWhenSave(wsOnDestroy);
  f.Part->Count = 5;
  Log* events = &f.Events;
  // Created without an owner, so the test has to free it at the end.
  TrsStorage* storage = new TrsStorage(nullptr);  // outlives the form
  f.Saver->SetStorage(storage);
  f.Form.reset();
  EXPECT_EQ(*events, (Log{"save"}));
  EXPECT_EQ(storage->ReadInteger(u"\\root\\part.Count", 0), 5);
  Free(storage);
}

TEST(TrsPropSaverHooks, ChangingTheValueMovesTheHook) {
  HookedForm f;
  f.OwnHandlers();
  f.Saver->SetWhenSave(wsOnHide);
  f.Saver->SetWhenSave(wsOnHide);  // the current value again: nothing
  f.Saver->SetWhenSave(wsOnDeactivate);
  f.Form->DoHide();
  f.Form->Deactivate();
  // The hide event logs only the form's handler, because its hook went when the value changed.
  EXPECT_EQ(f.Events, (Log{"form hide", "form deactivate", "save"}));
  f.Saver->SetWhenLoad(wlOnShow);
  f.Saver->SetWhenLoad(wlOnCreate);
  f.Events.clear();
  f.Form->DoShow();
  f.Form->DoCreate();
  EXPECT_EQ(f.Events, (Log{"form show", "load", "form create"}));
}

TEST(TrsPropSaverHooks, FreeingTheSaverRestoresTheFormsHandlers) {
  HookedForm f;
  f.OwnHandlers();
  f.Saver->SetWhenLoad(wlOnCreate);
  f.Saver->SetWhenSave(wsOnClose);
  // f.Saver points to a freed object from here on; only the form is used after this.
  Free(f.Saver);
  f.Events.clear();
  f.Form->DoCreate();
  f.Form->CloseQuery();
  EXPECT_EQ(f.Events, (Log{"form create", "form close query"}));

  // A form without handlers of its own gets empty events back.
  HookedForm g;
  g.Saver->SetWhenLoad(wlOnCreate);
  g.Saver->SetWhenSave(wsOnClose);
  // The form has no handler of its own, so what is set here is the saver's hook.
  EXPECT_TRUE(g.Form->OnCreate());
  Free(g.Saver);
  EXPECT_FALSE(g.Form->OnCreate());
  EXPECT_FALSE(g.Form->OnCloseQuery());
}

TEST(TrsPropSaverHooks, TwoSaversChainOnOneEvent) {
  HookedForm f;
  f.OwnHandlers();
  // Gets neither a storage nor entries, and still reports the end of its load.
  auto* second = new TrsPropSaver(f.Form.get());
  second->SetOnAfterLoad([&](TObject*) { f.Events.push_back("second load"); });
  f.Saver->SetWhenLoad(wlOnCreate);
  second->SetWhenLoad(wlOnCreate);
  f.Form->DoCreate();
  // The saver hooked last runs first. The handler it kept is the first saver's hook, which in turn
  // kept the form's handler.
  EXPECT_EQ(f.Events, (Log{"second load", "load", "form create"}));
  Free(second);  // puts the first saver's hook back
  f.Events.clear();
  f.Form->DoCreate();
  EXPECT_EQ(f.Events, (Log{"load", "form create"}));
}

TEST(TrsPropSaverHooks, RefusedCloseAndInactiveSaverDoNothing) {
  HookedForm f;
  f.Form->SetOnCloseQuery([&](TObject*, bool& canClose) { canClose = false; });
  f.Saver->SetWhenLoad(wlOnShow);
  f.Saver->SetWhenSave(wsOnClose);
  EXPECT_FALSE(f.Form->CloseQuery());
  // The hook asks the form's handler before it saves, and a no means that there is no save.
  EXPECT_TRUE(f.Events.empty());

  f.Saver->SetActive(false);
  f.Saver->SetWhenSave(wsManual);  // puts the refusing handler back
  f.Form->SetOnCloseQuery(nullptr);
  f.Saver->SetWhenSave(wsOnClose);
  // Both hooks are in place, but an inactive saver only passes the events on.
  EXPECT_TRUE(f.Form->CloseQuery());
  f.Form->DoShow();
  EXPECT_TRUE(f.Events.empty());
  f.Saver->LoadValues();  // called directly it still works
  EXPECT_EQ(f.Events, (Log{"load"}));
}

TEST(TrsPropSaverHooks, ExceptionInsideAHookGoesToTheApplicationAndTheHookGoesOn) {
  // Collects the message boxes, so that the test can read what the application's exception
  // handling would show.
  TScriptedUIDriver ui;
  TUIDriverScope scope(ui);
  HookedForm f;
  f.OwnHandlers();
  f.Storage->WriteString(u"\\root\\part.Count", u"abc");
  f.Saver->SetWhenLoad(wlOnCreate);
  f.Saver->SetWhenSave(wsOnHide);
  f.Form->DoCreate();
  f.Saver->SetOnBeforeSave([](TObject*) { throw Exception(WideString(u"no saving")); });
  f.Form->DoHide();
  // The failed entry doesn't stop the load from reporting its end or the form's handler from
  // running. The exception before the save does stop the save: "form hide" is logged, "save"
  // isn't.
  EXPECT_EQ(f.Events, (Log{"load", "form create", "form hide"}));
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(U8(ui.MessageBoxes()[0].Text), "'abc' is not a valid integer value.");
  // The handling adds the full stop to the "no saving" that was thrown.
  EXPECT_EQ(U8(ui.MessageBoxes()[1].Text), "no saving.");
  // The flags for a load or save in progress must be cleared after an exception too.
  EXPECT_EQ(f.Saver->States(), TrsPropSaverStates{});
}

TEST(TrsPropSaverHooks, DataModuleTakesOnlyCreateAndDestroy) {
  struct TDM : TDataModule {
    explicit TDM(TComponent* o) : TDataModule(o) {}
  };
  Log events;  // outlives the data module, whose destruction saves once more
  Owned<TDataModule> dm(new TDM(nullptr));
  auto* holder = new TComponent(dm.get());  // the owner chain leads to the data module
  auto* saver = new TrsPropSaver(holder);
  saver->SetOnBeforeLoad([&](TObject*) { events.push_back("load"); });
  saver->SetOnBeforeSave([&](TObject*) { events.push_back("save"); });
  saver->SetWhenLoad(wlOnShow);
  saver->SetWhenSave(wsOnHide);
  // A data module has no show or hide event, so the value falls back to manual instead of being
  // kept.
  EXPECT_EQ(saver->WhenLoad(), wlManual);
  EXPECT_EQ(saver->WhenSave(), wsManual);
  saver->SetWhenLoad(wlOnCreate);
  saver->SetWhenSave(wsOnDestroy);
  dm->DoCreate();
  dm->OnDestroy()(dm.get());
  EXPECT_EQ(events, (Log{"load", "save"}));
}

TEST(TrsPropSaverHooks, InADesignerTheValueIsOnlyStored) {
  HookedForm f;
  f.Form->SetDesigning(true);
  f.Saver->SetWhenLoad(wlOnCreate);
  EXPECT_EQ(f.Saver->WhenLoad(), wlOnCreate);
  // No hook was set, so the form's event is still empty while the property already has its new
  // value.
  EXPECT_FALSE(f.Form->OnCreate());
  f.Form->SetDesigning(false);
}

TEST(TrsPropSaverHooks, SaverWithoutFormStoresTheValueAndHooksNothing) {
  // A plain component is neither a form nor a data module, so there is no event to hook. Unlike in
  // a data module, the values are kept as given.
  TComponent owner(nullptr);
  auto* saver = new TrsPropSaver(&owner);
  saver->SetWhenLoad(wlOnShow);
  saver->SetWhenSave(wsOnClose);
  EXPECT_EQ(saver->WhenLoad(), wlOnShow);
  EXPECT_EQ(saver->WhenSave(), wsOnClose);
}
