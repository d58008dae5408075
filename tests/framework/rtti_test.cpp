// Class information, the class registry and published properties by name.
#include <gtest/gtest.h>

#include "component_test_classes.h"
#include "framework/rtti/Properties.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

// Checks what the framework reports about a class and what reading or writing a property by name
// does to an object. TAllKinds is the common subject: tests call the accessors on an instance,
// then compare its fields directly with the values written. TDerivedKinds redeclares Mode and adds
// Extra to show how a descendant's property list is merged with its ancestor's, and TAbstractThing
// is a component class that cannot be instantiated. Tests that look classes up in the registry
// call RegisterTestClasses first, since the lookups depend on that shared state.
class TDerivedKinds : public TAllKinds {
  VLMX_CLASS(TDerivedKinds, TAllKinds)

 public:
  explicit TDerivedKinds(TComponent* owner) : TAllKinds(owner) {}
  static void Publish(TPublished<TDerivedKinds>& p) {
    p.Property(u"Mode", &TDerivedKinds::FMode).Default(tmSecond);  // new default, same place
    p.Property(u"Extra", &TDerivedKinds::FExtra);
  }
  WideString FExtra;
};

// The inherited constructor already accepts an owner, so the pure virtual method alone is what
// makes this class impossible to create through its class information.
class TAbstractThing : public TComponent {
  VLMX_CLASS(TAbstractThing, TComponent)

 public:
  using TComponent::TComponent;
  virtual void Do() = 0;
};

}  // namespace

TEST(ClassInfo, NamesParentsAndInheritance) {
  TAllKinds a(nullptr);
  EXPECT_EQ(a.ClassName(), u"TAllKinds");
  EXPECT_EQ(a.ClassType().ClassParent(), &TComponent::StaticClassInfo());
  EXPECT_TRUE(a.InheritsFrom(TPersistent::StaticClassInfo()));
  EXPECT_TRUE(a.InheritsFrom(TObject::StaticClassInfo()));
  // The negative case: TTestRoot is a class with class information of its own, but it is not an
  // ancestor of TAllKinds.
  EXPECT_FALSE(a.InheritsFrom(TTestRoot::StaticClassInfo()));
  TStringList lines;
  EXPECT_EQ(lines.ClassName(), u"TStringList");
  EXPECT_TRUE(lines.InheritsFrom(TPersistent::StaticClassInfo()));
}

TEST(ClassInfo, PropertiesKeepAncestorOrderAndRedeclarationsReplaceInPlace) {
  const auto& base = TAllKinds::StaticClassInfo().Properties();
  const auto& derived = TDerivedKinds::StaticClassInfo().Properties();
  // Guards the three indexed reads below, which would run past the end of a shorter list.
  ASSERT_GE(base.size(), 3u);
  EXPECT_EQ(base[0]->Name, u"Name");  // TComponent's first
  EXPECT_EQ(base[1]->Name, u"Tag");
  EXPECT_EQ(base[2]->Name, u"Int");
  // TDerivedKinds publishes two properties but the list grows by one, because Mode takes over its
  // ancestor's slot and Extra is appended.
  ASSERT_EQ(derived.size(), base.size() + 1);
  for (size_t i = 0; i < base.size(); ++i) EXPECT_EQ(derived[i]->Name, base[i]->Name);
  EXPECT_EQ(derived.back()->Name, u"Extra");
  const TPropInfo* mode = TDerivedKinds::StaticClassInfo().FindProperty(u"MODE");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Default, tmSecond);
  // The redeclaration must not write through to the ancestor's record: TAllKinds keeps tmFirst
  // while TDerivedKinds reports tmSecond.
  EXPECT_EQ(TAllKinds::StaticClassInfo().FindProperty(u"mode")->Default, tmFirst);
}

TEST(ClassInfo, RegistryFindsClassesIgnoringCaseAndCreatesComponents) {
  RegisterTestClasses();
  RegisterTestClasses();  // again: no error
  EXPECT_EQ(GetClass(u"tallkinds"), &TAllKinds::StaticClassInfo());
  EXPECT_EQ(GetClass(u"TNoSuchClass"), nullptr);
  // GetClass answers an unknown name with null, whereas FindClass raises, so its result can be
  // used without a check.
  EXPECT_EQ(MessageOf<EClassNotFound>([] { FindClass(u"TNoSuchClass"); }), "Class TNoSuchClass not found");

  TTestRoot owner(nullptr);
  // The new component is handed to its owner, so the test does not free it.
  TComponent* c = FindClass(u"TALLKINDS").CreateComponent(&owner);
  EXPECT_EQ(c->ClassName(), u"TAllKinds");
  EXPECT_EQ(c->Owner(), &owner);
  // Collection items have a creation path of their own: CreateItem takes the collection that the
  // new item will belong to, not an owner component.
  TCollection items(TTestItem::StaticClassInfo());
  EXPECT_EQ(FindClass(u"TTestItem").CreateItem(&items)->Collection(), &items);

  EXPECT_FALSE(TAbstractThing::StaticClassInfo().CanCreateComponent());
  EXPECT_EQ(MessageOf<EComponentError>([] { TAbstractThing::StaticClassInfo().CreateComponent(nullptr); }),
            "Cannot create an instance of TAbstractThing");
  // TTestItem can be created, as shown above, but not as a component, so CreateComponent refuses
  // it with the same message as an abstract class.
  EXPECT_EQ(MessageOf<EComponentError>([] { TTestItem::StaticClassInfo().CreateComponent(nullptr); }),
            "Cannot create an instance of TTestItem");
}

TEST(ClassInfo, RegisteringAnotherClassOfTheSameNameFails) {
  // The registry hands out pointers to class information, so this object is static and outlives
  // the test.
  static const TClassInfo impostor(u"TAllKinds", &TComponent::StaticClassInfo());
  // The genuine class has to be registered first; otherwise the name would be free and the
  // registration below would have nothing to clash with.
  RegisterTestClasses();
  EXPECT_EQ(MessageOf<EFilerError>([] { RegisterClass(impostor); }),
            "A class named TAllKinds already exists");
  // The refused registration leaves the earlier entry in place.
  EXPECT_EQ(GetClass(u"TAllKinds"), &TAllKinds::StaticClassInfo());
}

TEST(TypeInfo, EnumerationNamesAndSets) {
  const TEnumInfo& mode = EnumInfo<TTestMode>();
  EXPECT_EQ(mode.TypeName(), u"TTestMode");
  EXPECT_EQ(mode.Names(), (std::vector<WideString>{u"tmFirst", u"tmSecond", u"tmThird"}));
  // Value ignores case and returns the ordinal, or -1 for an unknown name. In the other direction,
  // Name gives an empty string for an ordinal past the last member, here 3 with ordinals 0 to 2.
  EXPECT_EQ(mode.Value(u"TMTHIRD"), 2);
  EXPECT_EQ(mode.Value(u"tmFourth"), -1);
  EXPECT_EQ(mode.Name(3), u"");
  // Scoped members lose their qualification.
  EXPECT_EQ(EnumInfo<TTestOption>().Name(3), u"toD");

  TTestOptions o{TTestOption::toA, TTestOption::toC};
  // Each member occupies the bit of its ordinal: toA is bit 0 and toC is bit 2, which gives binary
  // 101.
  EXPECT_EQ(o.Bits(), 0b101u);
  EXPECT_TRUE(o.Contains(TTestOption::toC));
  // Both calls can be chained. From 0101, excluding toA leaves 0100, and including toD, bit 3,
  // gives 1100.
  o.Exclude(TTestOption::toA).Include(TTestOption::toD);
  EXPECT_EQ(o, TTestOptions::FromBits(0b1100));
}

TEST(TypeInfo, IdentifiersCompareIgnoringAsciiCase) {
  EXPECT_TRUE(SameIdent(u"rsStorage1", u"RSSTORAGE1"));
  EXPECT_FALSE(SameIdent(u"rsStorage1", u"rsStorage"));
  EXPECT_LT(CompareIdent(u"abc", u"ABD"), 0);
  struct Case {
    const char16_t* name;
    bool valid;
  };
  // An identifier is not empty, does not start with a digit and holds no space, dot or non-ASCII
  // letter. The trace prints the name because all cases share one expectation.
  for (const Case& c :
       {Case{u"a", true}, Case{u"_x1", true}, Case{u"Form1", true}, Case{u"", false}, Case{u"1a", false},
        Case{u"a b", false}, Case{u"a.b", false}, Case{u"\u00e9t\u00e9", false}})
    EXPECT_EQ(IsValidIdent(c.name), c.valid) << WideToUtf8(c.name);
}

// Every kind read and written by name through Variants, with the kind and type it reports.
TEST(Properties, EveryKindByNameThroughVariants) {
  TAllKinds a(nullptr);
  struct Case {
    const char16_t* name;
    TTypeKind kind;
    const char16_t* typeName;
    Variant value;     // written
    Variant expected;  // read back
  };
  // Written and expected values differ where a kind has several spellings. An enumeration takes a
  // name in any case or an ordinal and reads back as the declared name. A set takes a bracketed
  // list or its bits and reads back without brackets: 5 is binary 101, hence toA,toC.
  const Case cases[] = {
      {u"int", TTypeKind::tkInteger, u"Integer", Variant(-70000), Variant(-70000)},
      {u"Byte", TTypeKind::tkInteger, u"Byte", Variant(200), Variant(200)},
      {u"Ch", TTypeKind::tkChar, u"AnsiChar", Variant(65), Variant(65)},
      {u"WCh", TTypeKind::tkWChar, u"WideChar", Variant(0x263A), Variant(0x263A)},
      {u"Flag", TTypeKind::tkEnumeration, u"Boolean", Variant(true), Variant(true)},
      {u"Mode", TTypeKind::tkEnumeration, u"TTestMode", Variant(u"TMSECOND"), Variant(u"tmSecond")},
      {u"Mode", TTypeKind::tkEnumeration, u"TTestMode", Variant(2), Variant(u"tmThird")},
      {u"Options", TTypeKind::tkSet, u"set of TTestOption", Variant(u"[toB, TOD]"), Variant(u"toB,toD")},
      {u"Options", TTypeKind::tkSet, u"set of TTestOption", Variant(5), Variant(u"toA,toC")},
      {u"Dbl", TTypeKind::tkFloat, u"Double", Variant(2.5), Variant(2.5)},
      {u"Sgl", TTypeKind::tkFloat, u"Single", Variant(0.25), Variant(0.25)},
      {u"Curr", TTypeKind::tkFloat, u"Currency", Variant(Currency::FromRaw(12345)),
       Variant(Currency::FromRaw(12345))},
      {u"When", TTypeKind::tkFloat, u"TDateTime", Variant::FromDate(45000.5), Variant::FromDate(45000.5)},
      {u"Ansi", TTypeKind::tkLString, u"AnsiString", Variant::FromAnsi("\x80\xff"),
       Variant::FromAnsi("\x80\xff")},
      {u"Wide", TTypeKind::tkUString, u"string", Variant(u"\u00e4\u263a"), Variant(u"\u00e4\u263a")},
      {u"Var", TTypeKind::tkVariant, u"Variant", Variant(int64_t{5}), Variant(int64_t{5})},
      {u"Big", TTypeKind::tkInt64, u"Int64", Variant(int64_t{-1} << 40), Variant(int64_t{-1} << 40)},
  };
  // One object serves all rows, so for Mode and Options, which are listed twice, the second row's
  // value is what remains for the checks after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const TPropInfo& p = FindPropInfo(&a, c.name);
    EXPECT_EQ(p.Kind, c.kind);
    EXPECT_EQ(p.TypeName, c.typeName);
    SetPropValue(&a, c.name, c.value);
    EXPECT_EQ(GetPropValue(&a, c.name), c.expected);
  }
  // Looking at the fields themselves catches a reader and a writer that agree with each other but
  // store something else.
  EXPECT_EQ(a.FInt, -70000);
  EXPECT_EQ(a.FMode, tmThird);
  EXPECT_EQ(a.FAnsi, "\x80\xff");
  // Passing false asks for the number instead of names: the bits of a set or the ordinal of an
  // enumeration.
  EXPECT_EQ(GetPropValue(&a, u"Options", false), Variant(5));
  EXPECT_EQ(GetPropValue(&a, u"Mode", false), Variant(2));
}

TEST(Properties, TypedAccessors) {
  TAllKinds a(nullptr);
  SetOrdProp(&a, u"Int", 42);
  EXPECT_EQ(GetOrdProp(&a, u"int"), 42);
  SetEnumProp(&a, u"Flag", u"true");
  EXPECT_TRUE(a.FFlag);
  EXPECT_EQ(GetEnumProp(&a, u"Flag"), u"True");
  // Blanks and the order of the names do not matter on input; the text read back lists members in
  // ordinal order.
  SetSetProp(&a, u"Options", u" [ toC ,toA ] ");
  EXPECT_EQ(GetSetProp(&a, u"Options"), u"[toA,toC]");
  EXPECT_EQ(GetSetProp(&a, u"Options", false), u"toA,toC");
  SetSetProp(&a, u"Options", u"[]");
  EXPECT_TRUE(a.FOptions.Empty());
  // Currency counts ten-thousandths, so 1.23456 becomes 12345.6 and is rounded to 12346.
  SetFloatProp(&a, u"Curr", 1.23456);
  EXPECT_EQ(a.FCurr.Value, 12346);
  SetStrProp(&a, u"Ansi", u"\u20ac");  // through the 8-bit code page
  EXPECT_EQ(a.FAnsi, "\x80");
  EXPECT_EQ(GetStrProp(&a, u"Ansi"), u"\u20ac");
  SetStrProp(&a, u"WCh", u"\u263a");
  EXPECT_EQ(a.FWCh, u'\u263a');
  EXPECT_EQ(GetStrProp(&a, u"WCh"), u"\u263a");
  // The bytes must come back unchanged, without the Unicode conversion that SetStrProp applies to
  // the same property.
  SetAnsiStrProp(&a, u"Ansi", "\x81\x82");
  EXPECT_EQ(GetAnsiStrProp(&a, u"Ansi"), "\x81\x82");
  SetVariantProp(&a, u"Var", Variant::Null());
  EXPECT_TRUE(GetVariantProp(&a, u"Var").IsNull());
  SetInt64Prop(&a, u"Big", INT64_MIN);
  EXPECT_EQ(GetInt64Prop(&a, u"Big"), INT64_MIN);
  EXPECT_EQ(GetOrdProp(&a, u"ReadOnly"), 7);
  EXPECT_EQ(GetStrProp(&a, u"Name"), u"");
  SetStrProp(&a, u"Name", u"Renamed");
  EXPECT_EQ(a.Name(), u"Renamed");
}

TEST(Properties, FailuresRaiseAndLeaveTheValue) {
  TAllKinds a(nullptr);
  // A value other than the default tmFirst, so that the check after the loop would notice a failed
  // write that had reset the property.
  a.FMode = tmSecond;
  struct Case {
    std::function<void()> action;
    std::string message;
  };
  const Case cases[] = {
      {[&] { GetOrdProp(&a, u"Nope"); }, "Property Nope does not exist"},
      {[&] { SetOrdProp(&a, u"ReadOnly", 1); }, "Property ReadOnly is read-only"},
      {[&] { SetEnumProp(&a, u"Mode", u"tmFourth"); }, "Invalid property element: tmFourth"},
      {[&] { SetOrdProp(&a, u"Mode", 3); }, "Invalid property element: 3"},
      {[&] { SetOrdProp(&a, u"Flag", -1); }, "Invalid property element: -1"},
      {[&] { SetSetProp(&a, u"Options", u"[toA,toZ]"); }, "Invalid property element: toZ"},
      {[&] { GetOrdProp(&a, u"Wide"); }, "Invalid property type: string"},
      {[&] { GetFloatProp(&a, u"Int"); }, "Invalid property type: Integer"},
      {[&] { GetPropValue(&a, u"Ref"); }, "Invalid property type: TComponent"},
      {[&] { SetObjectProp(&a, u"Lines", &a); }, "Invalid property type: TStrings"},
      {[&] { SetMethodProp(&a, u"OnChange", TMethod(TCountEvent([](TObject*, int&) {}))); },
       "Invalid property type: method"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no exception, expected " << c.message;
    } catch (const EPropertyError& e) {
      // Two exception types are accepted, since the failures below are not all raised as the same
      // class; the message is what identifies each one.
      EXPECT_EQ(e.what(), c.message);
    } catch (const EPropertyConvertError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(a.FMode, tmSecond);
  EXPECT_FALSE(a.FFlag);
  EXPECT_EQ(a.FOptions, TTestOptions{TTestOption::toA});
  // GetPropInfo and IsPublishedProp report an unknown name through their result, so callers can
  // probe for a property without catching anything.
  EXPECT_EQ(GetPropInfo(&a, u"Nope"), nullptr);
  EXPECT_FALSE(IsPublishedProp(&a, u"Nope"));
  EXPECT_EQ(PropType(&a, u"lines"), TTypeKind::tkClass);
}

TEST(Properties, ObjectReferencesAndSubObjects) {
  TTestRoot root(nullptr);
  auto* a = new TAllKinds(&root);
  auto* b = new TAllKinds(&root);
  SetObjectProp(a, u"Ref", b);
  EXPECT_EQ(a->FRef, b);
  EXPECT_EQ(GetObjectProp(a, u"ref"), b);
  SetObjectProp(a, u"Ref", nullptr);
  EXPECT_EQ(a->FRef, nullptr);

  auto* lines = dynamic_cast<TStrings*>(GetObjectProp(a, u"Lines"));
  ASSERT_NE(lines, nullptr);
  TStringList other;
  other.Add(u"x");
  SetObjectProp(a, u"Lines", &other);  // the setter copies
  EXPECT_EQ(a->FLines->Text(), u"x\r\n");
  EXPECT_EQ(GetObjectProp(a, u"Font"), a->FFont.get());
  // Font can be read but not assigned as a whole, so even null is refused and the object the
  // component holds stays.
  EXPECT_EQ(MessageOf<EPropertyError>([&] { SetObjectProp(a, u"Font", nullptr); }),
            "Property Font is read-only");
}

TEST(Properties, EventsAreReadReplacedCalledAndRestored) {
  TTestRoot root(nullptr);
  auto* a = new TAllKinds(&root);
  // The root's handler logs the sender's name, which the expected text below contains.
  a->SetName(u"A");
  int calls = 0;
  // A call with the right sender adds 1 and one with any other sender adds 100, so the total
  // reveals both a missing call and a mistaken sender.
  a->FOnChange = [&](TObject* sender) { calls += sender == a ? 1 : 100; };

  // The saved value carries the handler itself, which is why it can be put back after the property
  // has been replaced and cleared.
  TMethod saved = GetMethodProp(a, u"OnChange");
  EXPECT_TRUE(saved.Assigned());
  EXPECT_EQ(saved.Type(), std::type_index(typeid(TNotifyEvent)));
  EXPECT_TRUE(saved.Call<TObject*>(static_cast<TObject*>(a)));
  EXPECT_EQ(calls, 1);

  // Replace with a published method of the root, bound to it.
  const TMethodInfo* m = root.ClassType().FindMethod(u"handlechange");
  ASSERT_NE(m, nullptr);
  SetMethodProp(a, u"OnChange", m->Bind(&root));
  TestLog().clear();
  a->FOnChange(a);
  EXPECT_EQ(TestLog(), std::vector<std::string>{"change from A"});

  // Clear, then restore the original handler.
  SetMethodProp(a, u"OnChange", TMethod());
  EXPECT_FALSE(static_cast<bool>(a->FOnChange));
  EXPECT_FALSE(GetMethodProp(a, u"OnChange").Assigned());
  SetMethodProp(a, u"OnChange", saved);
  a->FOnChange(a);
  // One call went through the saved value and one through the restored event; the root's handler,
  // bound in between, does not touch this counter.
  EXPECT_EQ(calls, 2);

  // Events with more arguments, through a getter and setter.
  SetMethodProp(a, u"OnCount", root.ClassType().FindMethod(u"HandleCount")->Bind(&root));
  int count = 1;
  // The int& argument is passed through by reference, so the handler's change is visible here:
  // count goes from 1 to 11. The result tells whether the handler was called at all.
  const bool called = GetMethodProp(a, u"OnCount").Call<TObject*, int&>(static_cast<TObject*>(a), count);
  EXPECT_TRUE(called);
  EXPECT_EQ(count, 11);
  EXPECT_FALSE(GetMethodProp(a, u"OnCount").Call<TObject*>(static_cast<TObject*>(a)));  // other signature
}
