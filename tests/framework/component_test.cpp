// TComponent: names, ownership, states, destruction order and free notification; TCollection.
#include <gtest/gtest.h>

#include "component_test_classes.h"
#include "platform/base/Exceptions.h"

using namespace vlmx;

namespace {

// Hears of removals but never calls the inherited Notification.
class TDeaf : public TComponent {
  VLMX_CLASS(TDeaf, TComponent)

 public:
  using TComponent::TComponent;
  void Notification(TComponent* component, TOperation operation) override { ++FHeard; }
  int FHeard = 0;
};

// An owner that links every new component to a watcher and may then refuse it.
class TRefusingOwner : public TComponent {
  VLMX_CLASS(TRefusingOwner, TComponent)

 public:
  using TComponent::TComponent;
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation != opInsert) return;
    if (FWatcher != nullptr) component->FreeNotification(FWatcher);
    if (FRefuse) throw EComponentError(u"Refused");
  }
  TComponent* FWatcher = nullptr;
  bool FRefuse = false;
};

class TCountingCollection : public TCollection {
 public:
  using TCollection::TCollection;
  int FUpdates = 0;
  std::vector<TCollectionNotification> FNotes;

 protected:
  void Update(TCollectionItem*) override { ++FUpdates; }
  void Notify(TCollectionItem*, TCollectionNotification action) override { FNotes.push_back(action); }
};

TAllKinds* Make(TComponent* owner, const char16_t* name) {
  auto* c = new TAllKinds(owner);
  c->SetName(name);
  return c;
}

}  // namespace

TEST(TComponent, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
  TTestRoot root(nullptr);
  TAllKinds* a = Make(&root, u"Alpha");
  TAllKinds* b = Make(&root, u"Beta");
  struct Case {
    TComponent* target;
    const char16_t* name;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {a, u"1abc", "Component name \"1abc\" is not a valid identifier"},
      {a, u"a-b", "Component name \"a-b\" is not a valid identifier"},
      {b, u"ALPHA", "A component named ALPHA already exists"},
      {a, u"ALPHA", nullptr},  // itself in other letter case
      {b, u"", nullptr},
      {&root, u"Beta", nullptr},  // the owner is no sibling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const WideString before = c.target->Name();
    try {
      c.target->SetName(c.name);
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(c.target->Name(), c.name);
    } catch (const EComponentError& e) {
      ASSERT_NE(c.error, nullptr);
      EXPECT_STREQ(e.what(), c.error);
      EXPECT_EQ(c.target->Name(), before);
    }
  }
  TAllKinds* unnamed = Make(&root, u"");  // several unnamed siblings are fine
  EXPECT_EQ(root.FindComponent(u"alpha"), a);
  EXPECT_EQ(root.FindComponent(u""), nullptr);
  EXPECT_EQ(root.FindComponent(u"Gamma"), nullptr);
  EXPECT_EQ(unnamed->ComponentIndex(), 2);
  try {
    root.Components(3);
    ADD_FAILURE() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

TEST(TComponent, OwnershipMovesAndNotifiesTheOwners) {
  TTestRoot first(nullptr), second(nullptr);
  TAllKinds* watcher = Make(&second, u"Watcher");
  TAllKinds* a = Make(&first, u"A");
  Make(&second, u"Other");
  second.InsertComponent(a);
  EXPECT_EQ(a->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.Components(2), a);
  TAllKinds* clash = Make(&first, u"Other");
  EXPECT_THROW(second.InsertComponent(clash), EComponentError);
  EXPECT_EQ(clash->Owner(), &first);

  TestLog().clear();
  second.RemoveComponent(a);  // the owner passes the removal on to what it owns
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(TestLog(), std::vector<std::string>({"notify Other of A", "notify Watcher of A"}));
  a->SetComponentIndex(0);  // without owner: nothing
  watcher->SetComponentIndex(5);
  EXPECT_EQ(second.Components(1), watcher);
  Free(a);
}

TEST(TComponent, StatesLoadedAndDesigning) {
  TTestRoot root(nullptr);
  TAllKinds* a = Make(&root, u"A");
  root.SetState(csLoading, true);
  EXPECT_TRUE(root.InState(csLoading));
  root.Loaded();
  EXPECT_FALSE(root.InState(csLoading));
  root.SetDesigning(true);
  EXPECT_TRUE(a->InState(csDesigning));
  TAllKinds* b = Make(&root, u"B");  // joins a designing owner
  EXPECT_TRUE(b->InState(csDesigning));
  root.SetDesigning(false);
  EXPECT_EQ(b->ComponentState(), 0u);
}

// The owner marks everything as being destroyed, then frees last-created first; a component
// that refers to another hears of it, while being destroyed itself, before the other goes.
TEST(TComponent, DestructionMarksAllThenFreesInReverseOrderWithNotifications) {
  auto* root = new TTestRoot(nullptr);
  TAllKinds* a = Make(root, u"A");
  TAllKinds* b = Make(root, u"B");
  TAllKinds* c = Make(root, u"C");
  a->SetRef(c);  // same owner: the owner passes the removal on
  TAllKinds outside(nullptr);
  outside.SetName(u"X");
  outside.SetRef(b);  // another owner: a free-notification link
  EXPECT_TRUE(c->InState(csFreeNotification));
  TestLog().clear();
  Free(root);
  EXPECT_EQ(TestLog(), std::vector<std::string>({
                           "notify B of C (destroying)",
                           "notify A of C (destroying)",
                           "destroy C",
                           "notify A of B (destroying)",
                           "destroy B",
                           "notify X of B",
                           "destroy A",
                       }));
  EXPECT_EQ(outside.FRef, nullptr);
}

TEST(TComponent, DestroyingEitherEndOfALinkLeavesNoDanglingReference) {
  TTestRoot root(nullptr);
  TAllKinds* target = Make(&root, u"Target");
  auto* referrer = new TAllKinds(nullptr);
  referrer->SetRef(target);
  Free(referrer);  // the target forgets it: freeing the target later tells nobody
  TestLog().clear();
  Free(target);
  EXPECT_EQ(TestLog(), std::vector<std::string>{"destroy Target"});

  TAllKinds* second = Make(&root, u"Second");
  TAllKinds other(nullptr);
  other.SetRef(second);
  other.SetRef(nullptr);  // dropping the reference removes the link
  TestLog().clear();
  Free(second);
  EXPECT_EQ(TestLog(), std::vector<std::string>{"destroy Second"});
}

TEST(TComponent, ANotificationThatIgnoresTheBaseDoesNotLoop) {
  auto* deaf = new TDeaf(nullptr);
  auto* target = new TAllKinds(nullptr);
  target->FreeNotification(deaf);
  deaf->FreeNotification(target);  // already linked: no second entry
  Free(target);
  EXPECT_EQ(deaf->FHeard, 1);
  Free(deaf);
}

TEST(TComponent, DirectDeleteOfAnOwnedComponentTellsTheOwner) {
  TTestRoot root(nullptr);
  TAllKinds* a = Make(&root, u"A");
  TAllKinds* b = Make(&root, u"B");
  a->SetRef(b);
  delete b;  // without Free: not marked, but still removed and notified
  EXPECT_EQ(a->FRef, nullptr);
  EXPECT_EQ(root.ComponentCount(), 1);
}

TEST(TComponent, AConstructorFailingInItsOwnersNotificationLeavesNoPointerBehind) {
  TRefusingOwner owner(nullptr);
  TAllKinds watcher(nullptr);
  watcher.SetName(u"W");
  owner.FWatcher = &watcher;
  owner.FRefuse = true;
  EXPECT_THROW(Make(&owner, u"Refused"), EComponentError);
  EXPECT_EQ(owner.ComponentCount(), 0);
  owner.FRefuse = false;
  TAllKinds* kept = Make(&owner, u"Kept");
  EXPECT_EQ(owner.ComponentCount(), 1);
  TestLog().clear();
  Free(kept);  // the watcher hears of the component that exists, and of no other
  EXPECT_EQ(TestLog(), std::vector<std::string>({"destroy Kept", "notify W of Kept"}));
}

TEST(TCollection, ItemsAddInsertDeleteAndAssign) {
  TTestRoot root(nullptr);
  TAllKinds* owner = Make(&root, u"Grid");
  TCollection& items = *owner->Items();
  auto* first = static_cast<TTestItem*>(items.Add());
  auto* second = static_cast<TTestItem*>(items.Add());
  auto* inserted = static_cast<TTestItem*>(items.Insert(0));
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(inserted->Index(), 0);
  EXPECT_EQ(first->Index(), 1);
  EXPECT_EQ(items.FindItemID(second->ID()), second);
  EXPECT_EQ(second->GetNamePath(), u"Grid.Items[2]");
  second->SetIndex(0);
  EXPECT_EQ(items.Items(0), second);
  EXPECT_THROW(items.Items(3), EListError);
  first->FCaption = u"one";
  TCollection copy(TTestItem::StaticClassInfo());
  copy.Assign(&items);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(static_cast<TTestItem*>(copy.Items(2))->FCaption, u"one");
  items.Delete(1);
  EXPECT_EQ(items.Count(), 2);
  delete first;  // an item freed directly leaves its collection
  EXPECT_EQ(items.Count(), 1);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(copy.Assign(owner->Font()), EConvertError);
}

TEST(TCollection, UpdatesAreDeferredInsideBeginEndUpdate) {
  TCountingCollection items(TTestItem::StaticClassInfo());
  items.Add();
  EXPECT_EQ(items.FUpdates, 1);
  items.BeginUpdate();
  items.Add();
  items.Add();
  items.Delete(0);
  EXPECT_EQ(items.FUpdates, 1);
  items.EndUpdate();
  EXPECT_EQ(items.FUpdates, 2);
  EXPECT_EQ(items.FNotes, (std::vector<TCollectionNotification>{cnAdded, cnAdded, cnAdded, cnDeleting}));
}
