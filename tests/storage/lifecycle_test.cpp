// The storage lifecycle: event orders of a load and a save, states, failures, activation and the
// lazy load from design data, links and component removal, SaveChanges.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LifecycleTestSupport.h"
#include "framework/components/FormText.h"
#include "storage/rsStorageClasses.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

using Log = std::vector<std::string>;

namespace {

// An owner with a back end, an encryptor, a storage and a client, linked; the owner frees them.
struct Linked {
  // Has to stay the first member: the initializers below pass its address to new, and members are
  // initialized in declaration order. Children are freed last created first, so S goes while Data
  // and Enc still exist.
  TComponent Owner{nullptr};
  TLogMemoryData* Data = new TLogMemoryData(&Owner);
  TLogEncryptor* Enc = new TLogEncryptor(&Owner);
  TrsStorage* S = new TrsStorage(&Owner);
  TLogClient* Client = new TLogClient(&Owner);

  Linked() {
    // The log is shared by all tests, so entries left by an earlier test, including those from its
    // teardown, must go first.
    LcLog().clear();
    S->SetStorageData(Data);
    S->SetEncryptor(Enc);
    // Has to come before SetStorage, because a client's subscriptions are taken at the moment it
    // joins.
    Client->Want({scnClear, scnLoad, scnRootSectionChanged});
    Client->SetStorage(S);
    // Adds the "storage.On..." and "data.On..." entries. Tests that build their components without
    // this fixture log just the DoLoad, DoSave and crypt steps.
    LogEvents(*S, *Data);
  }
};

}  // namespace

// ---- Event orders -----------------------------------------------------------------------------

TEST(TrsStorage, LoadEventOrderWithEncryptor) {
  Linked f;
  f.Data->Medium = {{u"\\a\\k", u"1"}};
  // Must be gone after the load, which shows that Load replaces the tree where Merge would keep
  // it.
  f.S->WriteString(u"\\old", u"x");
  f.S->SetRootSection(u"a");
  LcLog().clear();
  f.S->Load();
  // "note N" is what the client heard: 1 is scnClear, 2 scnLoad, 7 scnRootSectionChanged with the
  // section's name. ClearAll has already left section a when OnBeforeLoad runs, hence the empty
  // root, and no note 7 reports that move. Note 2 waits until the tree is decrypted.
  EXPECT_EQ(LcLog(),
            (Log{"note 1",  // ClearAll
                 "storage.OnBeforeLoad root=", "data.OnBeforeLoad", "data.DoLoad root= states=[Loading]",
                 "data.OnAfterLoad root=", "DoDecrypt", "note 2", "storage.OnAfterLoad root="}));
  EXPECT_EQ(TreeText(*f.S), (Log{"\\a\\k kvString 1|0"}));
  EXPECT_EQ(f.S->CurrentStates(), TrsStorageStates{});
}

TEST(TrsStorage, MergeKeepsTheTreeAndEndsAtTheTopLevel) {
  Linked f;
  f.Data->Medium = {{u"\\a\\k", u"new"}, {u"\\b", u"2"}};
  f.S->WriteString(u"\\a\\k", u"old");
  f.S->WriteString(u"\\a\\kept", u"3");
  f.S->SetRootSection(u"a");
  LcLog().clear();
  f.S->Merge();
  // Unlike Load there is no note 1, and section a is still current when the back end starts. By
  // data.OnAfterLoad the top level is current, again without a note 7, because notifications are
  // held back meanwhile.
  EXPECT_EQ(LcLog(),
            (Log{"storage.OnBeforeLoad root=a", "data.OnBeforeLoad", "data.DoLoad root=a states=[Merging]",
                 "data.OnAfterLoad root=", "DoDecrypt", "note 2", "storage.OnAfterLoad root="}));
  // The medium wins for \a\k (old becomes new), \a\kept survives and \b is added. The listing
  // gives the keys of a level before those of its subsections.
  EXPECT_EQ(TreeText(*f.S), (Log{"\\b kvString 2|0", "\\a\\k kvString new|0", "\\a\\kept kvString 3|0"}));
  EXPECT_EQ(f.S->RootSection(), u"");
}

TEST(TrsStorage, SaveEventOrderWithEncryptor) {
  Linked f;
  f.S->WriteString(u"\\a\\k", u"1");
  f.S->SetRootSection(u"a");
  LcLog().clear();
  f.S->Save();
  // Encryption comes before the back end's own events and decryption after them. Around DoSave the
  // root section is moved to the top level and then back to a, so the whole tree is written.
  // Clients do hear both moves, since a save does not suspend notifications.
  EXPECT_EQ(LcLog(), (Log{"storage.OnBeforeSave root=a", "DoEncrypt", "data.OnBeforeSave root=a",
                          "note 7:", "data.DoSave root= states=[Saving]", "note 7:a",
                          "data.OnAfterSave root=a", "DoDecrypt", "storage.OnAfterSave root=a"}));
  EXPECT_EQ(f.Data->Saved, (Log{"\\a\\k kvString 1|0"}));
  EXPECT_EQ(f.S->RootSection(), u"a");
}

TEST(TrsStorage, TheBackEndWritesTheEncryptedTreeAndTheMemoryKeepsThePlainOne) {
  Linked f;
  f.Enc->Hide = true;
  f.S->WriteString(u"\\a\\k", u"1");
  f.S->WriteInteger(u"\\n", 2);
  f.S->Save();
  // With Hide set, the encrypt step replaces the whole tree with a single key, and that is all the
  // back end gets to see.
  EXPECT_EQ(f.Data->Saved, (Log{"\\ kvString secret|0"}));
  EXPECT_EQ(TreeText(*f.S), (Log{"\\n kvString 2|0", "\\a\\k kvString 1|0"}));
}

TEST(TrsStorage, InactiveOrMissingEncryptorIsSkipped) {
  Linked f;
  f.Enc->SetActive(false);
  f.S->Save();
  f.S->Load();
  f.S->SetEncryptor(nullptr);
  // The link has two ends: clearing it on the storage also clears the encryptor's pointer back.
  EXPECT_EQ(f.Enc->Storage(), nullptr);
  f.S->Save();
  // "crypt" is found in both DoEncrypt and DoDecrypt, so one search covers both steps in all three
  // operations.
  for (const std::string& entry : LcLog()) EXPECT_EQ(entry.find("crypt"), std::string::npos) << entry;
  EXPECT_EQ(f.Data->Saves, 2);
}

// ---- States -----------------------------------------------------------------------------------

TEST(TrsStorage, StatesDuringEachOperation) {
  Linked f;
  Log seen;
  f.S->SetOnKeyDeletion(
      [&](TObject*, const WideString&) { seen.push_back("del " + StatesText(f.S->CurrentStates())); });
  f.Data->Medium = {{u"\\k", u"1"}};
  // Gives the clearing inside Load a key to delete; with an empty tree the deletion handler would
  // not run there.
  f.S->WriteString(u"\\k", u"0");
  LcLog().clear();
  f.S->Load();
  f.S->Merge();
  f.S->Save();
  f.S->ClearAll();
  // The first entry comes from Load, whose clearing happens with Loading already set, the second
  // from the final ClearAll. Merge overwrites \k without deleting it, and Save deletes nothing.
  EXPECT_EQ(seen, (Log{"del [Clearing,Loading]", "del [Clearing]"}));
  EXPECT_EQ(LcLog()[3], "data.DoLoad root= states=[Loading]");
  // Merge goes through the same DoLoad as Load, so it counts as a load too.
  EXPECT_EQ(f.Data->Loads, 2);
  Log states;
  for (const std::string& entry : LcLog())
    if (entry.starts_with("data.Do")) states.push_back(entry.substr(entry.find("states=")));
  EXPECT_EQ(states, (Log{"states=[Loading]", "states=[Merging]", "states=[Saving]"}));
  EXPECT_EQ(f.S->CurrentStates(), TrsStorageStates{});
}

// ---- Failures ---------------------------------------------------------------------------------

TEST(TrsStorage, FailedLoadKeepsWhatWasReadAndSkipsTheRest) {
  Linked f;
  f.Data->Medium = {{u"\\a\\k", u"1"}, {u"\\a\\j", u"2"}};
  f.Data->FailLoad = true;
  f.S->SetRootSection(u"a");
  LcLog().clear();
  EXPECT_THROW(f.S->Load(), std::runtime_error);
  // The back end's OnAfterLoad still runs after the exception, but decryption, note 2 and the
  // storage's OnAfterLoad do not.
  EXPECT_EQ(LcLog(), (Log{"note 1", "storage.OnBeforeLoad root=", "data.OnBeforeLoad",
                          "data.DoLoad root= states=[Loading]", "data.OnAfterLoad root="}));
  // The back end fails after the first of its two entries, so \a\k is there and \a\j never
  // arrived. Nothing is rolled back.
  EXPECT_EQ(TreeText(*f.S), (Log{"\\a\\k kvString 1|0"}));
  EXPECT_EQ(f.S->CurrentStates(), TrsStorageStates{});
  LcLog().clear();
  f.S->SetRootSection(u"b");  // notifications are delivered again
  EXPECT_EQ(LcLog(), (Log{"note 7:b"}));
}

TEST(TrsStorage, FailedSaveDecryptsRestoresAndSkipsAfterSave) {
  Linked f;
  f.Enc->Hide = true;
  f.Data->FailSave = true;
  f.S->WriteString(u"\\a\\k", u"1");
  f.S->SetRootSection(u"a");
  LcLog().clear();
  EXPECT_THROW(f.S->Save(), std::runtime_error);
  // (This encryptor's steps empty the tree, which leaves the top level current.)
  EXPECT_EQ(LcLog(), (Log{"storage.OnBeforeSave root=a", "DoEncrypt", "note 1",
                          "data.OnBeforeSave root=", "note 7:", "data.DoSave root= states=[Saving]",
                          "note 7:", "data.OnAfterSave root=", "DoDecrypt", "note 1"}));
  EXPECT_EQ(TreeText(*f.S), (Log{"\\a\\k kvString 1|0"}));  // plain again
  EXPECT_EQ(f.S->CurrentStates(), TrsStorageStates{});
}

// ---- Without storage data ---------------------------------------------------------------------

TEST(TrsStorage, WithoutStorageDataOnlyTheEventsRun) {
  Linked f;
  f.S->SetStorageData(nullptr);
  EXPECT_EQ(f.Data->Storage(), nullptr);
  EXPECT_EQ(f.Data->StorageCount(), 1);  // it stays listed
  f.S->WriteString(u"\\k", u"1");
  LcLog().clear();
  f.S->Load();
  f.S->Save();
  // The encryptor is still linked, yet neither crypt step runs, and no note 2 follows the load.
  EXPECT_EQ(LcLog(), (Log{"note 1", "storage.OnBeforeLoad root=", "storage.OnAfterLoad root=",
                          "storage.OnBeforeSave root=", "storage.OnAfterSave root="}));
  // Load emptied the tree before finding nothing to read from, so \k is lost.
  EXPECT_EQ(f.S->TotalKeyCount(), 0);
}

// ---- Activation -------------------------------------------------------------------------------

TEST(TrsStorage, CloseSavesOnlyWhenActiveWithSaveOnClose) {
  struct Case {
    TrsStorageOptions Options;
    bool Open;
    int Saves;
  };
  // The third case was never opened: Close then saves nothing, even with soSaveOnClose set.
  for (const Case& c : {Case{{soSaveOnClose}, true, 1}, Case{{}, true, 0}, Case{{soSaveOnClose}, false, 0}}) {
    Linked f;
    f.S->SetOptions(c.Options);
    if (c.Open) f.S->SetActive(true);
    EXPECT_EQ(f.Data->Loads, c.Open ? 1 : 0);  // at run time Open loads at once
    f.S->WriteString(u"\\k", u"1");
    f.S->Close();
    EXPECT_FALSE(f.S->Active());
    EXPECT_EQ(f.Data->Saves, c.Saves);
    EXPECT_EQ(TreeText(*f.S), (Log{"\\k kvString 1|0"}));  // the tree stays
  }
}

TEST(TrsStorage, ActiveStoredInDesignDataLoadsOnceAfterTheWholeFormIsRead) {
  // The reader creates components from the class names in the text, so these must be registered
  // before it runs.
  RegisterLifecycleTestClasses();
  LcLog().clear();
  TComponent root(nullptr);
  // Active is listed before the links, and E and D come after S. Loading as soon as Active is read
  // would find no back end, so the load has to wait for the end of the form.
  ReadComponentFromText(&root, std::string_view(R"(object Root: TComponent
  object S: TrsStorage
    Active = True
    Encryptor = E
    Options = []
    RootSection = 'sec'
    StorageData = D
  end
  object E: TLogEncryptor
  end
  object D: TLogMemoryData
  end
end
)"));
  auto* s = static_cast<TrsStorage*>(root.FindComponent(u"S"));
  auto* d = static_cast<TLogMemoryData*>(root.FindComponent(u"D"));
  ASSERT_TRUE(s && d);
  EXPECT_TRUE(s->Active());
  EXPECT_EQ(d->Loads, 1);
  // The links were in place when the load ran, and so was the root section: the load emptied the
  // tree it had created.
  EXPECT_EQ(LcLog(), (Log{"data.DoLoad root= states=[Loading]", "DoDecrypt"}));
  // The clearing at the start of the load goes back to the top level, so the stored 'sec' does not
  // outlast it.
  EXPECT_EQ(s->RootSection(), u"");
  EXPECT_FALSE(s->SectionExist(u"sec"));
  // An explicit empty set must replace the default, which includes soSaveOnClose; this also keeps
  // the open storage from saving when root goes.
  EXPECT_EQ(s->Options(), TrsStorageOptions{});
  EXPECT_EQ(d->Storage(), s);
}

TEST(TrsStorage, DesignModeLinksTheLastFreeComponentsAndNeverLoads) {
  TComponent owner(nullptr);
  // Must be set before any component is created, since the linking takes place as each one is
  // constructed.
  owner.SetDesigning(true);
  auto* enc = new TLogEncryptor(&owner);
  auto* client = new TLogClient(&owner);
  auto* a = new TLogMemoryData(&owner);
  auto* b = new TLogMemoryData(&owner);
  auto* s = new TrsStorage(&owner);
  EXPECT_EQ(s->StorageData(), b);  // the last one without a current storage
  EXPECT_EQ(s->Encryptor(), enc);
  EXPECT_EQ(client->Storage(), s);
  auto* s2 = new TrsStorage(&owner);
  // b already serves s, so the search passes over it and ends at a. The single encryptor is taken
  // as well, which leaves s2 without one.
  EXPECT_EQ(s2->StorageData(), a);
  EXPECT_EQ(s2->Encryptor(), nullptr);
  auto* s3 = new TrsStorage(&owner);
  EXPECT_EQ(s3->StorageData(), nullptr);
  auto* c = new TLogMemoryData(&owner);  // links itself to the last storage without data
  EXPECT_EQ(s3->StorageData(), c);
  auto* enc2 = new TLogEncryptor(&owner);
  // s2 has no encryptor either; the later storage is preferred.
  EXPECT_EQ(s3->Encryptor(), enc2);

  // A design-mode storage is active from the start, and switching it off, on and closing it must
  // not touch the back end.
  EXPECT_TRUE(s->Active());
  s->SetActive(false);
  s->SetActive(true);
  s->Close();
  EXPECT_EQ(b->Loads + b->Saves, 0);
}

// ---- Links and removal ------------------------------------------------------------------------

TEST(TrsStorage, StorageWhoseEncryptorGoesFirstClosesThroughIt) {
  LcLog().clear();
  {
    TComponent owner(nullptr);
    auto* s = new TrsStorage(&owner);
    auto* data = new TLogMemoryData(&owner);
    auto* enc = new TLogEncryptor(&owner);  // freed first
    enc->Hide = true;
    s->SetStorageData(data);
    s->SetEncryptor(enc);
    s->Open();
    s->WriteString(u"\\k", u"1");
    // Drops the entries of Open, so that the log holds just what the owner's destruction causes.
    LcLog().clear();
  }
  // The storage closes while its encryptor is still alive. Were it to close later, in its own
  // destruction, the tree would be written in plain form. There is one save, so the storage does
  // not save again when its own turn comes.
  EXPECT_EQ(LcLog(), (Log{"DoEncrypt", "data.DoSave root= states=[Saving]", "DoDecrypt"}));
}

TEST(TrsStorage, DataServingTwoStoragesClosesTheLastLinkedFirst) {
  LcLog().clear();
  {
    TComponent owner(nullptr);
    auto* s1 = new TrsStorage(&owner);
    auto* s3 = new TrsStorage(&owner);
    auto* data = new TLogMemoryData(&owner);
    // Without soSaveOnClose s1 closes silently, so the one save in the log has to be that of s3.
    s1->SetOptions({});
    s1->SetStorageData(data);
    s3->SetStorageData(data);
    ASSERT_EQ(data->StorageCount(), 2);
    EXPECT_EQ(data->Storages(0), s1);
    EXPECT_EQ(data->Storages(1), s3);
    s1->Open();
    s3->Open();
    s3->WriteString(u"\\k", u"3");
    // Records which storage the back end regards as current at the moment of saving.
    data->SetOnBeforeSave(
        [data, s3](TObject*) { LcLog().push_back(data->Storage() == s3 ? "save s3" : "save other"); });
    LcLog().clear();
  }
  EXPECT_EQ(LcLog(), (Log{"save s3", "data.DoSave root= states=[Saving]"}));
}

TEST(TrsStorage, DestroyingOnlyTheDataOrTheEncryptorLeavesTheStorageOpenAndUnlinked) {
  Linked f;
  f.S->Open();
  LcLog().clear();
  // Freed alone, with the owner staying, the back end does not close the storage: no save is
  // logged, in contrast to the two tests above.
  Free(f.Data);
  EXPECT_TRUE(f.S->Active());
  EXPECT_EQ(f.S->StorageData(), nullptr);
  Free(f.Enc);
  EXPECT_EQ(f.S->Encryptor(), nullptr);
  EXPECT_TRUE(f.S->Active());
  EXPECT_EQ(LcLog(), Log{});
  // The storage is still open; this keeps it from saving when the fixture goes.
  f.S->SetOptions({});
}

TEST(TrsStorage, RelinkedStorageStaysWithTheSecondData) {
  Linked f;
  auto* second = new TLogMemoryData(&f.Owner);
  f.S->SetStorageData(second);
  EXPECT_EQ(f.Data->Storage(), nullptr);
  EXPECT_EQ(second->Storage(), f.S);
  // The first back end may still list the storage, as unlinking does not remove it from that list,
  // so its end must not clear the link to the second one.
  Free(f.Data);
  EXPECT_EQ(f.S->StorageData(), second);
  EXPECT_EQ(second->Storage(), f.S);
}

TEST(TrsStorage, FreedStorageLeavesItsDataEncryptorAndClients) {
  Linked f;
  // Here the storage leaves the list of its back end too, not just its current link, so nobody
  // keeps a pointer to freed memory.
  Free(f.S);
  EXPECT_EQ(f.Data->StorageCount(), 0);
  EXPECT_EQ(f.Data->Storage(), nullptr);
  EXPECT_EQ(f.Enc->Storage(), nullptr);
  EXPECT_EQ(f.Client->Storage(), nullptr);
}

TEST(TrsStorage, CloseFailingOnTheWayOutGoesToTheDestroyHandler) {
  static std::string reported;
  rsSetDestroyErrorHandler([](const std::exception& e) { reported = e.what(); });
  {
    Linked f;
    f.S->Open();
    // Set after Open, so that the failure arises in the save made while the owner destroys the
    // storage, where no caller could catch it.
    f.Data->FailSave = true;
  }
  // The handler is global; leaving it set would carry it over into later tests.
  rsSetDestroyErrorHandler(nullptr);
  EXPECT_EQ(reported, "save failed");
}

TEST(TrsStorage, DestroyErrorScopesNestAndPutTheOuterHandlerBack) {
  std::vector<std::string> outer, inner;
  // Each call destroys an open storage whose save fails, which gives exactly one error to
  // whichever handler is current.
  const auto failingExit = [] {
    Linked f;
    f.S->Open();
    f.Data->FailSave = true;
  };
  {
    TrsDestroyErrorScope outerScope([&](const std::exception& e) { outer.push_back(e.what()); });
    {
      TrsDestroyErrorScope innerScope([&](const std::exception& e) { inner.push_back(e.what()); });
      failingExit();
    }
    failingExit();
  }
  EXPECT_EQ(inner, std::vector<std::string>{"save failed"});
  EXPECT_EQ(outer, std::vector<std::string>{"save failed"});
  // The scopes are gone: the default handler writes the message to standard error.
  testing::internal::CaptureStderr();
  failingExit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "save failed\n");
  EXPECT_EQ(outer.size(), 1u);
}

// ---- SaveChanges ------------------------------------------------------------------------------

TEST(TrsStorage, SaveChangesWritesExactlyTheDifferingKeys) {
  Linked f;
  auto* defaults = new TLogMemoryData(&f.Owner);
  defaults->Medium = {{u"\\a\\x", u"1"}, {u"\\a\\y", u"2"}, {u"\\c", u"3"}};
  f.S->WriteString(u"\\a\\x", u"1");
  f.S->WriteString(u"\\a\\y", u"5");
  f.S->WriteString(u"\\d", u"4");
  const int components = f.Owner.ComponentCount();
  LcLog().clear();
  f.S->SaveChanges(defaults);
  // \a\x equals its default and is left out, \a\y differs (5 against 2), and \d has no default. \c
  // exists only among the defaults and leaves no entry.
  EXPECT_EQ(f.Data->Saved, (Log{"\\d kvString 4|128", "\\a\\y kvString 5|128"}));
  EXPECT_EQ(f.Owner.ComponentCount(), components);  // the temporary storage is gone
  EXPECT_EQ(defaults->StorageCount(), 0);
  // The storage's own events and its encryptor are bypassed, although Enc is linked and active.
  for (const std::string& entry : LcLog()) {
    EXPECT_EQ(entry.find("storage.On"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("crypt"), std::string::npos) << entry;
  }
  EXPECT_EQ(TreeText(*f.S),
            (Log{"\\d kvString 4|0", "\\a\\x kvString 1|0", "\\a\\y kvString 5|0"}));  // unchanged

  defaults->Medium = {{u"\\a\\x", u"1"}, {u"\\a\\y", u"5"}, {u"\\d", u"4"}};
  f.S->SaveChanges(defaults);
  // With no differences the back end is still called, and what it writes is empty: the second save
  // replaces the first result.
  EXPECT_EQ(f.Data->Saved, Log{});
  EXPECT_EQ(f.Data->Saves, 2);
}

TEST(TrsStorage, FailedSaveChangesReleasesTheTemporaryStorage) {
  Linked f;
  f.Data->FailSave = true;
  f.S->WriteString(u"\\k", u"1");
  const int components = f.Owner.ComponentCount();
  // Null defaults are accepted; the exception comes from the back end, and the temporary storage
  // has to go on that path too.
  EXPECT_THROW(f.S->SaveChanges(nullptr), std::runtime_error);
  EXPECT_EQ(f.Owner.ComponentCount(), components);
  EXPECT_EQ(f.S->CurrentStates(), TrsStorageStates{});
}

// ---- Clients ----------------------------------------------------------------------------------

TEST(TrsClientList, SubscriptionsAreTakenWhenTheClientJoins) {
  Linked f;
  auto* c = new TLogClient(&f.Owner);
  c->Want({scnKeyAdd});
  c->SetStorage(f.S);
  c->Want({scnKeyAdd, scnKeyDelete});  // not heard until it joins again
  f.S->WriteString(u"\\k", u"1");
  // Also makes the second write below add the key again instead of changing an existing one.
  f.S->KeyDelete(u"\\k");
  EXPECT_EQ(c->Notes, (Log{"note 8:k"}));
  c->SetStorage(nullptr);
  c->SetStorage(f.S);
  f.S->WriteString(u"\\k", u"1");
  f.S->KeyDelete(u"\\k");
  // Before joining again just the add was heard; afterwards the same two calls give an add (8) and
  // a delete (9).
  EXPECT_EQ(c->Notes, (Log{"note 8:k", "note 8:k", "note 9:k"}));
}

TEST(TrsClientList, InactiveClientIsSkippedButStaysSubscribed) {
  Linked f;
  f.Client->SetActive(false);
  f.S->SetRootSection(u"a");
  f.Client->SetActive(true);
  f.S->SetRootSection(u"b");
  // The change to a was dropped while the client was inactive and is not delivered later.
  EXPECT_EQ(f.Client->Notes, (Log{"note 7:b"}));
}

TEST(TrsClientList, AddRemoveDeleteAndSubscriberArrays) {
  TComponent owner(nullptr);
  auto* a = new TLogClient(&owner);
  auto* b = new TLogClient(&owner);
  a->Want({scnLoad, scnClear});
  b->Want({scnClear});
  // Declared after owner, so it is destroyed before the clients it points to.
  TrsClientList list;
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(b), 1);
  EXPECT_EQ(list.Add(a), 0);  // keeps its place
  EXPECT_EQ(list.Count(), 2);
  // An index outside the list is ignored, both above the end and below zero.
  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 2);
  list.DoNotification(scnClear, 0, 0);
  list.SetActive(false);
  list.DoNotification(scnClear, 0, 0);  // lost, not queued
  list.SetActive(true);
  EXPECT_EQ(a->Notes, (Log{"note 1"}));
  EXPECT_EQ(b->Notes, (Log{"note 1"}));
  list.Remove(a);
  // a was the one subscriber to scnLoad, while b still wants scnClear. The subscriber arrays must
  // follow each removal, and b moves up to index 0.
  EXPECT_FALSE(list.NotificationExist(scnLoad));
  EXPECT_TRUE(list.NotificationExist(scnClear));
  EXPECT_EQ(list.IndexOf(b), 0);
  list.Clear();
  EXPECT_FALSE(list.NotificationExist(scnClear));
  EXPECT_EQ(list.IndexOf(b), -1);
}

TEST(TrsClientList, NotificationsStaySuspendedThroughTheBackEndAndTheDecryptStep) {
  Linked f;
  f.Enc->Hide = true;  // its decrypt step empties the tree and writes the keys again
  f.S->WriteString(u"\\k", u"1");
  // The medium set below contains no \k, so the key expected after the load has to come back
  // through the encryptor, which meets it in this save.
  f.S->Save();
  f.Data->Medium = {{u"\\", u"secret"}, {u"\\x", u"2"}};
  auto* c = new TLogClient(&f.Owner);
  c->Want({scnKeyAdd, scnKeyDelete, scnLoad});
  c->SetStorage(f.S);
  f.S->Load();
  EXPECT_EQ(TreeText(*f.S), (Log{"\\k kvString 1|0"}));
  // Keys were read, deleted and written again during the load, but the client hears of none of
  // that, just that the load is done.
  EXPECT_EQ(c->Notes, (Log{"note 2"}));
}

namespace {
// A client that takes part in SetStorage and keeps an Active flag of its own.
class TOwnFlagClient : public TLogClient {
 public:
  explicit TOwnFlagClient(TComponent* owner) : TLogClient(owner) { Want({scnRootSectionChanged}); }
  bool OwnActive = true;
  // Does not call the base method, so the flag returned by Active() is untouched.
  void SetActive(bool value) override { OwnActive = value; }
  void SetStorage(TrsStorage* value) override {
    Notes.push_back(value ? "bind" : "unbind");
    TLogClient::SetStorage(value);
  }
};
}  // namespace

TEST(TrsStorageClient, SetStorageAndSetActiveDispatchToTheDescendant) {
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  auto* client = new TOwnFlagClient(&owner);
  auto* s = new TrsStorage(&owner);  // design mode binds the last free client through SetStorage
  EXPECT_EQ(client->Storage(), s);
  TrsStorageClient* base = client;
  base->SetActive(false);  // the descendant's own flag; the flag the storage reads stays set
  EXPECT_FALSE(client->OwnActive);
  EXPECT_TRUE(base->Active());
  s->SetRootSection(u"a");
  base->SetStorage(nullptr);
  // Note 7 arrives although OwnActive is false, since the storage goes by the base flag. "bind"
  // and "unbind" show that both the storage's own linking and a call through the base pointer
  // reach the override.
  EXPECT_EQ(client->Notes, (Log{"bind", "note 7:a", "unbind"}));
}

TEST(TrsClientList, ClientLeavesTheListWhenFreed) {
  Linked f;
  ASSERT_EQ(f.S->ClientList().Count(), 1);
  Free(f.Client);
  EXPECT_EQ(f.S->ClientList().Count(), 0);
  f.S->SetRootSection(u"a");  // nothing reaches the freed client
}

// ---- Progress and lock ------------------------------------------------------------------------

TEST(TrsStorageData, ProgressReportsEachNewPercentOnce) {
  Linked f;
  std::vector<int> reported;
  f.Data->SetOnProgress([&](TObject* sender, int32_t percent) {
    EXPECT_EQ(sender, f.Data);
    reported.push_back(percent);
  });
  // The percent is rounded down: 1 of 3 gives 33, 2 of 3 gives 66. The repeated 2 of 3 is not
  // reported again, and a total of 0 reports nothing.
  f.Data->Step(3, 1);
  f.Data->Step(3, 2);
  f.Data->Step(3, 2);
  f.Data->Step(3, 3);
  f.Data->Step(0, 1);
  EXPECT_EQ(reported, (std::vector<int>{33, 66, 100}));
  f.S->Load();  // a load starts the reports again
  f.Data->Step(3, 1);
  EXPECT_EQ(reported.back(), 33);
}

TEST(TrsStorage, LockIsReentrantForItsHolder) {
  TrsStorage s(nullptr);
  s.Lock();
  s.Lock();
  s.Unlock();
  // Each Lock needs its own Unlock; until this second one the other thread would wait in Lock.
  s.Unlock();
  bool taken = false;
  std::thread other([&] {
    s.Lock();
    taken = true;
    s.Unlock();
  });
  // Joining also makes it valid to read the plain bool, as the thread's write is complete by then.
  other.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(s.Version(), u"3.77");
}

TEST(TrsStorage, RegisteringTheStorageClassesRegistersTheXmlDataToo) {
  // The class may already be registered by earlier code in the same process; removing it first
  // makes the check below depend on rsRegisterStorageClasses alone.
  UnRegisterClass(TrsXMLData::StaticClassInfo());
  ASSERT_EQ(GetClass(u"TrsXMLData"), nullptr);
  rsRegisterStorageClasses();
  for (const char16_t* name : {u"TrsStorage", u"TrsStorageData", u"TrsStreamData", u"TrsStorageClient",
                               u"TrsEncryptor", u"TrsXMLData"}) {
    EXPECT_NE(GetClass(name), nullptr) << Utf8(name);
  }
  EXPECT_EQ(GetClass(u"TrsXMLData"), &TrsXMLData::StaticClassInfo());
}
