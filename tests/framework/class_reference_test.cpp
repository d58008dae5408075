// Published references to a class whose class information is still being built: a component
// with a partner of its own class, and two classes that refer to each other.
#include <gtest/gtest.h>

#include "component_test_classes.h"
#include "framework/components/Filer.h"
#include "framework/rtti/Properties.h"

using namespace vlmx;

namespace {

// A reference property that asks for free notification and drops the reference on removal.
template <class T>
void Link(TComponent* self, T*& field, T* value) {
  // The old link is removed while the field still holds the old pointer, since the call is made
  // through it; after the assignment that component could no longer be reached. Null on either
  // side skips its step, so a first assignment only adds and an assignment of null only removes.
  // Setting the same value again removes the link and adds it back.
  if (field != nullptr) field->RemoveFreeNotification(self);
  field = value;
  if (field != nullptr) field->FreeNotification(self);
}

class TPartnered : public TComponent {
  VLMX_CLASS(TPartnered, TComponent)

 public:
  explicit TPartnered(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TPartnered>& p) {
    // The property names its own class as its type, so this line runs while the information for
    // TPartnered is still being built. Writes go through SetPartner, so a value set by name or
    // read from a stream is linked just as one set in code.
    p.Property(u"Partner", &TPartnered::Partner, &TPartnered::SetPartner);
    // The default equals the initial value of FTag; change the two together.
    p.Property(u"Tag", &TPartnered::FTag).Default(0);
  }
  TPartnered* Partner() const { return FPartner; }
  void SetPartner(TPartnered* v) { Link(this, FPartner, v); }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // FPartner is cleared directly and not through SetPartner, which would call
    // RemoveFreeNotification on the very component that is going.
    if (operation == opRemove && component == FPartner) FPartner = nullptr;
  }
  TPartnered* FPartner = nullptr;
  int32_t FTag = 0;
};

// A declaration is enough for the pointer in TCycleLeft. The members of TCycleLeft that need the
// complete class are defined after TCycleRight.
class TCycleRight;

class TCycleLeft : public TComponent {
  VLMX_CLASS(TCycleLeft, TComponent)

 public:
  explicit TCycleLeft(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TCycleLeft>& p);
  void Notification(TComponent* component, TOperation operation) override;
  TCycleRight* FRight = nullptr;
};

class TCycleRight : public TComponent {
  VLMX_CLASS(TCycleRight, TComponent)

 public:
  explicit TCycleRight(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TCycleRight>& p) {
    p.Property(u"Left", &TCycleRight::Left, &TCycleRight::SetLeft);
  }
  TCycleLeft* Left() const { return FLeft; }
  void SetLeft(TCycleLeft* v) { Link(this, FLeft, v); }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLeft) FLeft = nullptr;
  }
  TCycleLeft* FLeft = nullptr;
};

void TCycleLeft::Publish(TPublished<TCycleLeft>& p) {
  p.Property(u"Right", &TCycleLeft::FRight);  // a field: no free notification needed here
}

// Defined here because the comparison converts FRight to a TComponent pointer, and that takes the
// complete definition of TCycleRight.
void TCycleLeft::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FRight) FRight = nullptr;
}

}  // namespace

TEST(ClassInfo, PropertyOfTheClassItselfOrOfAClassInACycle) {
  // Building either class's information first must not ask for the other's (or its own)
  // while it is under construction.
  const TClassInfo& right = TCycleRight::StaticClassInfo();
  // Declared as Left and looked up as left: property names ignore letter case.
  const TPropInfo* left = right.FindProperty(u"left");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Kind, TTypeKind::tkClass);
  EXPECT_EQ(left->TypeName, u"TCycleLeft");
  // Addresses are compared, not names: the property must lead to the one information object that
  // StaticClassInfo returns for the class.
  EXPECT_EQ(static_cast<const TClassInfo*>(left->PropClass), &TCycleLeft::StaticClassInfo());
  EXPECT_EQ(TCycleLeft::StaticClassInfo().FindProperty(u"Right")->PropClass->ClassName(), u"TCycleRight");

  const TPropInfo* partner = TPartnered::StaticClassInfo().FindProperty(u"PARTNER");
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->TypeName, u"TPartnered");
  EXPECT_EQ(static_cast<const TClassInfo*>(partner->PropClass), &TPartnered::StaticClassInfo());
  EXPECT_TRUE(partner->PropClass->InheritsFrom(TComponent::StaticClassInfo()));
  // Other kinds carry no class.
  EXPECT_EQ(TPartnered::StaticClassInfo().FindProperty(u"Tag")->PropClass, nullptr);
}

TEST(Properties, SelfReferencingPropertyByName) {
  TTestRoot root(nullptr);
  auto* a = new TPartnered(&root);
  auto* b = new TPartnered(&root);
  auto* other = new TCycleLeft(&root);
  // Assignment by name runs SetPartner, so the free-notification link is made here too.
  SetObjectProp(a, u"partner", b);
  EXPECT_EQ(a->Partner(), b);
  EXPECT_EQ(GetObjectProp(a, u"Partner"), b);
  // TCycleLeft is a component but no TPartnered. The assignment is refused before the field
  // changes, so b is still the partner on the next line.
  EXPECT_THROW(SetObjectProp(a, u"Partner", other), EPropertyConvertError);
  EXPECT_EQ(a->Partner(), b);
  SetObjectProp(a, u"Partner", a);
  EXPECT_EQ(a->Partner(), a);
  // Now a refers to itself and b refers to a, so freeing a has to deal with a link to itself as
  // well as one from a sibling.
  SetObjectProp(b, u"Partner", a);
  Free(a);  // b drops its reference
  EXPECT_EQ(b->Partner(), nullptr);
}

TEST(ComponentStream, SelfReferencingAndCyclicReferencesRoundTrip) {
  // Reading creates the components by the class names in the stream, so the classes have to be
  // registered first.
  RegisterClasses<TTestRoot, TPartnered, TCycleLeft, TCycleRight>();
  TTestRoot original(nullptr);
  original.SetName(u"Form1");
  auto* p1 = new TPartnered(&original);
  p1->SetName(u"P1");
  auto* p2 = new TPartnered(&original);
  p2->SetName(u"P2");
  auto* left = new TCycleLeft(&original);
  left->SetName(u"L");
  auto* right = new TCycleRight(&original);
  right->SetName(u"R");
  // P1 is created, and so written, before P2. When Partner of P1 is read, P2 does not exist yet
  // and the reference has to wait until it does.
  p1->SetPartner(p2);  // a forward reference
  p1->FTag = 3;
  p2->SetPartner(p2);  // itself
  left->FRight = right;
  right->SetLeft(left);
  TMemoryStream s;
  WriteComponent(s, &original);
  // Writing leaves the position at the end of the data; reading has to start from the first byte.
  s.SetPosition(0);

  TTestRoot copy(nullptr);
  ReadComponent(s, &copy);
  ASSERT_EQ(copy.ComponentCount(), 4);
  auto* q1 = dynamic_cast<TPartnered*>(copy.FindComponent(u"P1"));
  auto* q2 = dynamic_cast<TPartnered*>(copy.FindComponent(u"P2"));
  auto* l = dynamic_cast<TCycleLeft*>(copy.FindComponent(u"L"));
  auto* r = dynamic_cast<TCycleRight*>(copy.FindComponent(u"R"));
  // The casts give null for a missing component and for one of the wrong class, so this one check
  // covers both before the pointers are used.
  ASSERT_TRUE(q1 && q2 && l && r);
  EXPECT_EQ(q1->Partner(), q2);
  EXPECT_EQ(q1->FTag, 3);
  EXPECT_EQ(q2->Partner(), q2);
  EXPECT_EQ(l->FRight, r);
  EXPECT_EQ(r->Left(), l);

  // A name that refers to a component of another class is refused at the fixup.
  TMemoryStream wrong;
  WriteComponent(wrong, &original);
  std::string bytes(reinterpret_cast<const char*>(wrong.Memory()), static_cast<size_t>(wrong.Size()));
  const std::string from = std::string("\x07Partner\x07\x02P2", 11);
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), std::string("\x07Partner\x07\x01L", 10));
  TMemoryStream damaged;
  damaged.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  damaged.SetPosition(0);
  TTestRoot refused(nullptr);
  EXPECT_THROW(ReadComponent(damaged, &refused), EReadError);
}
