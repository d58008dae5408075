// Test components with one published property of every kind, a collection, sub-objects and
// events, and a root that streams its owned components; shared by the rtti, component and
// streaming tests. Every Loaded, Notification and destructor appends to TestLog().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/components/Collection.h"
#include "framework/components/Component.h"
#include "framework/components/StringList.h"
#include "framework/rtti/ClassInfo.h"
#include "platform/base/Unicode.h"

using namespace vlmx;

// A static inside an inline function is one object for the whole program, so all test files that
// include this header share the log. It also lives on from one test to the next: a test that
// compares it must clear it just before the steps it checks.
inline std::vector<std::string>& TestLog() {
  static std::vector<std::string> log;
  return log;
}

// Null gives "nil", so a log line can show an empty reference, as in "ref A=nil". An unnamed
// component gives empty text.
inline std::string NameOf(const TComponent* c) { return c == nullptr ? "nil" : WideToUtf8(c->Name()); }

enum TTestMode { tmFirst, tmSecond, tmThird };
VLMX_ENUM(TTestMode, tmFirst, tmSecond, tmThird)

enum class TTestOption { toA, toB, toC, toD };
VLMX_ENUM(TTestOption, TTestOption::toA, TTestOption::toB, TTestOption::toC, TTestOption::toD)
using TTestOptions = TSet<TTestOption>;

using TCountEvent = std::function<void(TObject* sender, int& count)>;

// A sub-object without owner or name of its own. TAllKinds holds one and publishes it without a
// setter, so changes reach it through its own properties.
class TTestFont : public TPersistent {
  VLMX_CLASS(TTestFont, TPersistent)

 public:
  static void Publish(TPublished<TTestFont>& p) {
    p.Property(u"Name", &TTestFont::FName);
    // The default and the initial value of FSize are both 8 and have to stay equal.
    p.Property(u"Size", &TTestFont::FSize).Default(8);
  }
  void Assign(const TPersistent* source) override {
    // The cast gives null for a null source as well as for an object of another class; both go on
    // to the inherited Assign, which decides what happens.
    if (auto* f = dynamic_cast<const TTestFont*>(source)) {
      FName = f->FName;
      FSize = f->FSize;
      return;
    }
    TPersistent::Assign(source);
  }
  WideString FName;
  int32_t FSize = 8;
};

class TTestItem : public TCollectionItem {
  VLMX_CLASS(TTestItem, TCollectionItem)

 public:
  explicit TTestItem(TCollection* collection) : TCollectionItem(collection) {}
  static void Publish(TPublished<TTestItem>& p) {
    p.Property(u"Caption", &TTestItem::FCaption);
    p.Property(u"Width", &TTestItem::FWidth).Default(50);
    p.Property(u"Link", &TTestItem::FLink);
  }
  void Assign(const TPersistent* source) override {
    if (auto* i = dynamic_cast<const TTestItem*>(source)) {
      FCaption = i->FCaption;
      FWidth = i->FWidth;
      // Only the pointer is copied, so both items then refer to the same component. No free
      // notification is asked for here.
      FLink = i->FLink;
      return;
    }
    TCollectionItem::Assign(source);
  }
  WideString FCaption;
  int32_t FWidth = 50;
  // Not owned. The Notification of the TAllKinds that holds the item clears it when the component
  // goes.
  TComponent* FLink = nullptr;
};

// One property of every kind. Its references ask for free notification and are dropped when
// the referenced component goes.
class TAllKinds : public TComponent {
  VLMX_CLASS(TAllKinds, TComponent)

 public:
  // The base class is constructed first and enters the new component with its owner, so the
  // owner's Notification can run before the font, the lines and the items exist. The collection
  // gets this component as its owner.
  explicit TAllKinds(TComponent* owner)
      : TComponent(owner),
        FFont(std::make_unique<TTestFont>()),
        FLines(std::make_unique<TStringList>()),
        FItems(std::make_unique<TCollection>(TTestItem::StaticClassInfo(), this)) {
    // The owner's name and this one make up the path of an item: the third item of a component
    // named Grid is Grid.Items[2].
    FItems->SetPropName(u"Items");
    // Kept because csLoading is cleared later, in Loaded; the field still tells afterwards whether
    // the constructor ran during loading.
    FCreatedLoading = InState(csLoading);
  }
  ~TAllKinds() override {
    // The TComponent part is still whole here, so name and state can be read. Free marks a
    // component before it is destroyed; a plain delete does not and adds " (not marked)" to the
    // line. The line comes before anything the base destructor causes.
    TestLog().push_back("destroy " + NameOf(this) + (InState(csDestroying) ? "" : " (not marked)"));
  }

  static void Publish(TPublished<TAllKinds>& p) {
    p.Property(u"Int", &TAllKinds::FInt).Default(0);
    p.Property(u"Byte", &TAllKinds::FByte);
    p.Property(u"Ch", &TAllKinds::FCh).Default('\0');
    p.Property(u"WCh", &TAllKinds::FWCh).Default(u'\0');
    p.Property(u"Flag", &TAllKinds::Flag, &TAllKinds::SetFlag).Default(false);
    p.Property(u"Mode", &TAllKinds::FMode).Default(tmFirst);
    // The default is a set that is not empty; it matches the initial value of FOptions.
    p.Property(u"Options", &TAllKinds::FOptions).Default(TTestOptions{TTestOption::toA});
    p.Property(u"Dbl", &TAllKinds::FDbl);
    p.Property(u"Sgl", &TAllKinds::FSgl);
    p.Property(u"Curr", &TAllKinds::FCurr);
    p.Property(u"When", &TAllKinds::FWhen).AsDate();
    p.Property(u"Ansi", &TAllKinds::FAnsi);
    p.Property(u"Wide", &TAllKinds::FWide);
    p.Property(u"Var", &TAllKinds::FVar);
    // The braces give the default the 64-bit type of the property, where a plain 0 would be an
    // int.
    p.Property(u"Big", &TAllKinds::FBig).Default(int64_t{0});
    p.Property(u"Ref", &TAllKinds::Ref, &TAllKinds::SetRef);
    p.Property(u"Font", &TAllKinds::Font);  // read-only sub-object
    p.Property(u"Lines", &TAllKinds::Lines, &TAllKinds::SetLines);
    p.Property(u"Items", &TAllKinds::Items);
    // With a getter alone the property can be read but not written.
    p.Property(u"ReadOnly", &TAllKinds::ReadOnly);
    p.Property(u"Hidden", &TAllKinds::FHidden).Stored(false);
    p.Property(u"OnChange", &TAllKinds::FOnChange);
    p.Property(u"OnCount", &TAllKinds::OnCount, &TAllKinds::SetOnCount);
  }

  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { FFlag = v; }
  TComponent* Ref() const { return FRef; }
  void SetRef(TComponent* v) {
    // Logged only during loading, so a test can see when a reference was set in relation to the
    // "loaded" lines.
    if (InState(csLoading)) TestLog().push_back("ref " + NameOf(this) + "=" + NameOf(v));
    // The old link is undone through FRef, so this has to come before FRef changes.
    if (FRef != nullptr) FRef->RemoveFreeNotification(this);
    FRef = v;
    if (FRef != nullptr) FRef->FreeNotification(this);
  }
  TTestFont* Font() const { return FFont.get(); }
  TStrings* Lines() const { return FLines.get(); }
  // The text is copied into the list this component already has. The caller keeps v, which must
  // not be null, and pointers got from Lines stay valid.
  void SetLines(TStrings* v) { FLines->Assign(*v); }
  TCollection* Items() const { return FItems.get(); }
  int32_t ReadOnly() const { return 7; }
  const TCountEvent& OnCount() const { return FOnCount; }
  void SetOnCount(const TCountEvent& e) { FOnCount = e; }

  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Insertions and the component's own removal are neither logged nor acted on.
    if (operation != opRemove || component == this) return;
    TestLog().push_back("notify " + NameOf(this) + " of " + NameOf(component) +
                        (InState(csDestroying) ? " (destroying)" : ""));
    if (component == FRef) FRef = nullptr;
    // The items are not components and hear of nothing themselves, so their owner clears their
    // links for them. Setting FLink asks for no free notification; it relies on the removal
    // reaching this component in another way, such as from a common owner.
    for (int i = 0; i < FItems->Count(); ++i) {
      auto* item = static_cast<TTestItem*>(FItems->Items(i));
      if (item->FLink == component) item->FLink = nullptr;
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    // Shows whether the reference was already in place when Loaded ran; one still unresolved would
    // be logged as nil.
    TestLog().push_back("loaded " + NameOf(this) + " ref=" + NameOf(FRef));
  }

  int32_t FInt = 0;
  uint8_t FByte = 0;
  char FCh = '\0';
  char16_t FWCh = u'\0';
  bool FFlag = false;
  TTestMode FMode = tmFirst;
  TTestOptions FOptions{TTestOption::toA};
  double FDbl = 0;
  float FSgl = 0;
  Currency FCurr;
  TDateTime FWhen = 0;
  AnsiString FAnsi;
  WideString FWide;
  Variant FVar;
  int64_t FBig = 0;
  int32_t FHidden = 0;
  // Not owned: cleared in Notification when the component goes.
  TComponent* FRef = nullptr;
  std::unique_ptr<TTestFont> FFont;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TCollection> FItems;
  TNotifyEvent FOnChange;
  TCountEvent FOnCount;
  bool FCreatedLoading = false;
};

// A root that streams the components it owns as its children and publishes methods that
// design data can name as event handlers.
class TTestRoot : public TComponent {
  VLMX_CLASS(TTestRoot, TComponent)

 public:
  explicit TTestRoot(TComponent* owner) : TComponent(owner) {}
  // The children are freed while this object is still a TTestRoot. In the base destructor FCaption
  // would be gone and virtual calls would no longer reach the overrides here.
  ~TTestRoot() override { DestroyComponents(); }

  static void Publish(TPublished<TTestRoot>& p) {
    p.Property(u"Caption", &TTestRoot::FCaption);
    // Design data gives handlers by these names, so the parameters must match those of the event
    // each one is assigned to.
    p.Method(u"HandleChange", &TTestRoot::HandleChange);
    p.Method(u"HandleCount", &TTestRoot::HandleCount);
  }
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override {
    // Ownership alone decides: each owned component is passed on in index order, whatever root is.
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
  void Loaded() override {
    TComponent::Loaded();
    TestLog().push_back("loaded root " + NameOf(this));
  }
  void HandleChange(TObject* sender) {
    // A sender that is null or no component is logged as nil.
    TestLog().push_back("change from " + NameOf(dynamic_cast<TComponent*>(sender)));
  }
  // The result goes back through the reference: a count of 5 comes back as 15.
  void HandleCount(TObject* sender, int& count) { count += 10; }

  WideString FCaption;
};

// TTestFont is not in the list because TAllKinds creates its font itself.
inline void RegisterTestClasses() { RegisterClasses<TAllKinds, TTestRoot, TTestItem>(); }
