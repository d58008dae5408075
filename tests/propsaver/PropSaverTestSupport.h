// Helpers of the property saver tests: a component publishing one property of every kind, a
// collection item, a custom value provider, and a form with a storage and a saver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/components/Collection.h"
#include "framework/components/Component.h"
#include "framework/components/StringList.h"
#include "framework/forms/Controls.h"
#include "framework/forms/Form.h"
#include "platform/base/Unicode.h"
#include "propsaver/rsPropSaver.h"
#include "storage/core/rsStorage.h"

using namespace vlmx;

// Lets unique_ptr release platform objects through Free instead of a plain delete.
struct FreeDeleter {
  void operator()(TObject* o) const { Free(o); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

inline std::string U8(const WideString& s) { return WideToUtf8(s); }

enum TTestColor { tcRed, tcGreen, tcBlue };
VLMX_ENUM(TTestColor, tcRed, tcGreen, tcBlue)
using TTestColors = TSet<TTestColor>;

class TTestItem : public TCollectionItem {
  VLMX_CLASS(TTestItem, TCollectionItem)

 public:
  explicit TTestItem(TCollection* collection) : TCollectionItem(collection) {}
  static void Publish(TPublished<TTestItem>& p) {
    p.Property(u"Caption", &TTestItem::Caption);
    p.Property(u"Size", &TTestItem::Size).Default(0);
  }
  WideString Caption;
  int32_t Size = 0;
};

// One published property of every kind the saver knows, and one it does not (an event).
class TKindsPart : public TComponent {
  VLMX_CLASS(TKindsPart, TComponent)

 public:
  // The collection is told to make TTestItem items, which is what the unchecked cast in Item()
  // relies on. It is created here and not at its declaration like FLines and FFont, because it
  // takes the part as its owner.
  explicit TKindsPart(TComponent* owner)
      : TComponent(owner), FItems(std::make_unique<TCollection>(TTestItem::StaticClassInfo(), this)) {}
  // Withdraws the free notification from a component that is still linked, so that it doesn't keep
  // a pointer to a destroyed part.
  ~TKindsPart() override { SetLink(nullptr); }
  static void Publish(TPublished<TKindsPart>& p) {
    p.Property(u"Count", &TKindsPart::Count);
    p.Property(u"Letter", &TKindsPart::Letter);
    p.Property(u"Byte", &TKindsPart::Byte);
    p.Property(u"Flag", &TKindsPart::Flag);
    p.Property(u"Color", &TKindsPart::Color);
    p.Property(u"Ratio", &TKindsPart::Ratio);
    p.Property(u"Price", &TKindsPart::Price);
    p.Property(u"Ansi", &TKindsPart::Ansi);
    p.Property(u"Text", &TKindsPart::Text);
    p.Property(u"Colors", &TKindsPart::Colors);
    p.Property(u"Any", &TKindsPart::Any);
    p.Property(u"Big", &TKindsPart::Big);
    p.Property(u"Link", &TKindsPart::Link, &TKindsPart::SetLink);
    p.Property(u"Lines", &TKindsPart::Lines, &TKindsPart::SetLines);
    p.Property(u"Font", &TKindsPart::Font, &TKindsPart::SetFont);
    p.Property(u"Items", &TKindsPart::Items, &TKindsPart::SetItems);
    // Published with a getter and no setter, so the saver can read it but has no way to write it
    // back.
    p.Property(u"ReadOnlyCount", &TKindsPart::ReadOnlyCount);
    p.Property(u"OnChange", &TKindsPart::OnChange);
  }

  int32_t Count = 0;
  char16_t Letter = u'a';
  char Byte = 'b';
  bool Flag = false;
  TTestColor Color = tcRed;
  double Ratio = 0;
  Currency Price;
  AnsiString Ansi;
  WideString Text;
  TTestColors Colors;
  Variant Any;
  int64_t Big = 0;
  TNotifyEvent OnChange;

  int32_t ReadOnlyCount() const { return 42; }
  TComponent* Link() const { return FLink; }
  // The old link is unregistered before FLink is overwritten, since afterwards its pointer is
  // gone. Both steps allow null, so this one method links, relinks and unlinks. The part doesn't
  // own the linked component.
  void SetLink(TComponent* v) {
    if (FLink != nullptr) FLink->RemoveFreeNotification(this);
    FLink = v;
    if (v != nullptr) v->FreeNotification(this);
  }
  TStrings* Lines() const { return FLines.get(); }
  // Copies into the part's own list, so the pointer that Lines() returns stays the same. The
  // argument is dereferenced and must not be null.
  void SetLines(TStrings* v) { FLines->Assign(*v); }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* v) { FFont->Assign(v); }
  TCollection* Items() const { return FItems.get(); }
  void SetItems(TCollection* v) { FItems->Assign(v); }
  TTestItem* Item(int i) const { return static_cast<TTestItem*>(FItems->Items(i)); }

  // Runs when a component that was asked for a free notification goes away. Clearing FLink here
  // keeps the next SetLink, or the destructor, from calling RemoveFreeNotification on a freed
  // object.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLink) FLink = nullptr;
  }

 private:
  TComponent* FLink = nullptr;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
  std::unique_ptr<TCollection> FItems;
};

// A custom value provider that records its calls and answers from a table.
class TTestAddIn : public TrsAddInProperties {
  VLMX_CLASS(TTestAddIn, TrsAddInProperties)

 public:
  explicit TTestAddIn(TComponent* owner) : TrsAddInProperties(owner) {}
  std::vector<std::string> Calls;
  Variant Answer;
  // Returns Answer for whatever property is asked, so a test sets Answer first and then reads
  // Calls. Reading Count of the component "part" is recorded as "get part Count".
  Variant GetPropertyValue(TObject* sender, TObject* instance, const WideString& propName) override {
    Calls.push_back("get " + Describe(instance) + " " + U8(propName));
    return Answer;
  }
  void SetPropertyValue(TObject* sender, TObject* instance, const WideString& propName,
                        const Variant& value) override {
    Calls.push_back("set " + Describe(instance) + " " + U8(propName) + "=" + U8(value.AsWideString()));
  }

 private:
  // An instance that is no component, such as a font, has no name to show and becomes "?". So does
  // null, because dynamic_cast passes null through.
  static std::string Describe(TObject* o) {
    auto* c = dynamic_cast<TComponent*>(o);
    return c != nullptr ? U8(c->Name()) : "?";
  }
};

// A form (without design data) that owns a storage, a saver and a part named "part".
struct SaverForm {
  // Must stay the first member: members are initialised in the order of their declaration, and the
  // three below pass Form.get() as their owner. They are raw pointers because the form frees them
  // with itself, so a test must not delete them.
  Owned<TForm> Form{new TForm(nullptr)};
  TrsStorage* Storage = new TrsStorage(Form.get());
  TrsPropSaver* Saver = new TrsPropSaver(Form.get());
  TKindsPart* Part = new TKindsPart(Form.get());

  SaverForm() {
    Form->SetName(u"SaverTestForm");
    Storage->SetName(u"rsStorage1");
    Saver->SetName(u"rsPropSaver1");
    Part->SetName(u"part");
    Saver->SetStorage(Storage);
    // TypeOf, Text and Has spell this section out as "\root\", so the name has to be changed in
    // all four places together.
    Saver->SetRootSection(u"root");
  }
  // Replaces the whole list of property lines. An empty list leaves the saver without property
  // entries, which the placement tests use.
  void Lines(std::initializer_list<const char16_t*> lines) {
    Saver->Properties()->Clear();
    for (const char16_t* l : lines) Saver->Properties()->Add(l);
  }
  // The key's type code, or -1 when it is missing.
  int32_t TypeOf(const WideString& key) { return Storage->KeyType(u"\\root\\" + key); }
  WideString Text(const WideString& key) { return Storage->ReadString(u"\\root\\" + key, u"<none>"); }
  bool Has(const WideString& key) { return Storage->KeyExist(u"\\root\\" + key); }
};
