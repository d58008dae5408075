// The binary component stream: value encodings, round trips of a root with its components,
// the reading order (creation, references, Loaded) and malformed streams.
#include <gtest/gtest.h>

#include <random>

#include "component_test_classes.h"
#include "framework/components/Filer.h"
#include "platform/base/Exceptions.h"

using namespace vlmx;

namespace {

// Writes values and components into memory streams, then compares the bytes or reads them back
// into fresh objects. Hex and Bytes expose a stream's contents, Load fills one from raw bytes, and
// Populate builds the root that the round-trip, ordering and damage tests write out. A stream has
// to be rewound between writing and reading, and RegisterTestClasses has to run before a read that
// creates components from their class names. The malformed cases assemble their input with TWriter
// or edit finished bytes at fixed offsets, so they depend on the exact layout of the header.
std::string Hex(const TMemoryStream& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The cast is needed because Size cannot be called on a const stream; nothing is modified.
  for (int64_t i = 0; i < const_cast<TMemoryStream&>(s).Size(); ++i) {
    if (!out.empty()) out += ' ';
    out += digits[s.Memory()[i] >> 4];
    out += digits[s.Memory()[i] & 15];
  }
  return out;
}

// Copies by length, so zero bytes inside the stream are kept.
std::string Bytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), s.Size());
}

// Replaces the whole contents and rewinds, leaving the stream ready for a reader.
void Load(TMemoryStream& s, const std::string& bytes) {
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

// The component belongs to the given owner; callers keep the pointer for access and do not free
// it.
TAllKinds* Make(TComponent* owner, const char16_t* name) {
  auto* c = new TAllKinds(owner);
  c->SetName(name);
  return c;
}

// A root "Form1" with three components that use every property kind and refer to each other,
// forwards and backwards, from properties and from collection items.
void Populate(TTestRoot& root) {
  root.SetName(u"Form1");
  root.FCaption = u"Main";
  TAllKinds* a = Make(&root, u"A");
  TAllKinds* b = Make(&root, u"B");
  TAllKinds* c = Make(&root, u"C");
  a->FInt = -5;
  a->FByte = 255;
  a->FCh = 'x';
  a->FWCh = u'\u263a';
  a->FFlag = true;
  a->FMode = tmThird;
  a->FOptions = TTestOptions{TTestOption::toB, TTestOption::toD};
  a->FDbl = -1e300;
  a->FSgl = 0.5f;
  a->FCurr = Currency::FromRaw(-123456789);
  a->FWhen = 45000.25;
  a->FAnsi = "\x80\x01 bytes";
  a->FWide = u"Gr\u00fc\u00dfe \u263a";
  a->FVar = Variant(u"text");
  a->FBig = INT64_MIN;
  a->FHidden = 5;  // not stored
  // C comes after A in the stream, so this reference can be resolved only once later components
  // exist. Together with C's reference back to A it forms a cycle, which no creation order could
  // satisfy.
  a->SetRef(c);
  a->Font()->FName = u"Arial";
  a->Font()->FSize = 12;
  a->Lines()->Add(u"first");
  // An empty line between two others must survive as a line of its own.
  a->Lines()->Add(u"");
  a->Lines()->Add(u"'quoted'");
  auto* item = static_cast<TTestItem*>(a->Items()->Add());
  item->FCaption = u"one";
  item->FLink = b;
  item = static_cast<TTestItem*>(a->Items()->Add());
  // The first item sets caption and link, the second just the width, so each leaves the other's
  // properties untouched.
  item->FWidth = 80;
  b->FVar = Variant(int64_t{7});
  b->SetRef(&root);
  c->FVar = Variant(Currency::FromRaw(5));
  // 1048576 does not fit in 16 bits and takes the four-byte integer form, while A's -5 fits in one
  // byte.
  c->FInt = 1 << 20;
  c->SetRef(a);
}

// Compares two components that live in different trees. References are therefore compared by the
// name of their target, as the pointers differ by design.
void ExpectSameKinds(const TAllKinds& x, const TAllKinds& y) {
  SCOPED_TRACE(WideToUtf8(x.Name()));
  EXPECT_EQ(x.Name(), y.Name());
  EXPECT_EQ(x.FInt, y.FInt);
  EXPECT_EQ(x.FByte, y.FByte);
  EXPECT_EQ(x.FCh, y.FCh);
  EXPECT_EQ(x.FWCh, y.FWCh);
  EXPECT_EQ(x.FFlag, y.FFlag);
  EXPECT_EQ(x.FMode, y.FMode);
  EXPECT_EQ(x.FOptions, y.FOptions);
  EXPECT_EQ(x.FDbl, y.FDbl);
  EXPECT_EQ(x.FSgl, y.FSgl);
  EXPECT_EQ(x.FCurr, y.FCurr);
  EXPECT_EQ(x.FWhen, y.FWhen);
  EXPECT_EQ(x.FAnsi, y.FAnsi);
  EXPECT_EQ(x.FWide, y.FWide);
  EXPECT_EQ(x.FVar, y.FVar);
  EXPECT_EQ(x.FBig, y.FBig);
  EXPECT_EQ(NameOf(x.FRef), NameOf(y.FRef));
  EXPECT_EQ(x.Font()->FName, y.Font()->FName);
  EXPECT_EQ(x.Font()->FSize, y.Font()->FSize);
  EXPECT_EQ(x.Lines()->Text(), y.Lines()->Text());
  // Stops this helper when the counts differ, because the loop would otherwise ask the second
  // collection for items it does not have. The calling test carries on.
  ASSERT_EQ(x.Items()->Count(), y.Items()->Count());
  for (int i = 0; i < x.Items()->Count(); ++i) {
    auto* p = static_cast<TTestItem*>(x.Items()->Items(i));
    auto* q = static_cast<TTestItem*>(y.Items()->Items(i));
    EXPECT_EQ(p->FCaption, q->FCaption);
    EXPECT_EQ(p->FWidth, q->FWidth);
    EXPECT_EQ(NameOf(p->FLink), NameOf(q->FLink));
  }
}

}  // namespace

TEST(ComponentStream, ValueEncodings) {
  const TEnumInfo& options = EnumInfo<TTestOption>();
  struct Case {
    std::function<void(TWriter&)> write;
    const char* hex;
    std::function<void(TReader&)> check;
  };
  // Each row gives a write, its exact bytes and the matching read. Integers take the narrowest
  // form that fits, low byte first: -200 is ff38 in 16 bits, hence 03 38 ff, and 70000 is 11170 in
  // hexadecimal, hence 04 70 11 01 00. Plain text uses a one-byte length, but a non-ASCII
  // character switches to tag 12 with a four-byte count and two bytes per character. A set is a
  // run of length-prefixed names closed by a zero byte.
  const Case cases[] = {
      {[](TWriter& w) { w.WriteInteger(5); }, "02 05", [](TReader& r) { EXPECT_EQ(r.ReadInteger(), 5); }},
      {[](TWriter& w) { w.WriteInteger(-200); }, "03 38 ff",
       [](TReader& r) { EXPECT_EQ(r.ReadInteger(), -200); }},
      {[](TWriter& w) { w.WriteInteger(70000); }, "04 70 11 01 00",
       [](TReader& r) { EXPECT_EQ(r.ReadInteger(), 70000); }},
      {[](TWriter& w) { w.WriteInteger(int64_t{1} << 40); }, "13 00 00 00 00 00 01 00 00",
       [](TReader& r) { EXPECT_EQ(r.ReadInt64(), int64_t{1} << 40); }},
      {[](TWriter& w) { w.WriteDouble(1.5); }, "15 00 00 00 00 00 00 f8 3f",
       [](TReader& r) { EXPECT_EQ(r.ReadFloat(), 1.5); }},
      {[](TWriter& w) { w.WriteSingle(-2.0f); }, "0f 00 00 00 c0",
       [](TReader& r) { EXPECT_EQ(r.ReadSingle(), -2.0f); }},
      {[](TWriter& w) { w.WriteCurrency(Currency::FromRaw(25000)); }, "10 a8 61 00 00 00 00 00 00",
       [](TReader& r) { EXPECT_EQ(r.ReadCurrency(), Currency::FromRaw(25000)); }},
      {[](TWriter& w) { w.WriteDate(2.0); }, "11 00 00 00 00 00 00 00 40",
       [](TReader& r) { EXPECT_EQ(r.ReadDate(), 2.0); }},
      {[](TWriter& w) { w.WriteBoolean(true); }, "09", [](TReader& r) { EXPECT_TRUE(r.ReadBoolean()); }},
      {[](TWriter& w) { w.WriteString(u"ab"); }, "06 02 61 62",
       [](TReader& r) { EXPECT_EQ(r.ReadString(), u"ab"); }},
      {[](TWriter& w) { w.WriteString(u"\u00e4"); }, "12 01 00 00 00 e4 00",
       [](TReader& r) { EXPECT_EQ(r.ReadString(), u"\u00e4"); }},
      {[](TWriter& w) { w.WriteAnsiString("\xe4"); }, "06 01 e4",
       [](TReader& r) { EXPECT_EQ(r.ReadAnsiString(), "\xe4"); }},
      {[](TWriter& w) { w.WriteLString("xy"); }, "0c 02 00 00 00 78 79",
       [](TReader& r) { EXPECT_EQ(r.ReadAnsiString(), "xy"); }},
      {[](TWriter& w) { w.WriteIdent(u"tmSecond"); }, "07 08 74 6d 53 65 63 6f 6e 64",
       [](TReader& r) { EXPECT_EQ(r.ReadIdent(), u"tmSecond"); }},
      {[](TWriter& w) { w.WriteIdent(u"nil"); }, "0d", [](TReader& r) { EXPECT_EQ(r.ReadIdent(), u"nil"); }},
      {[&](TWriter& w) { w.WriteSet(options, 0b101); }, "0b 03 74 6f 41 03 74 6f 43 00",
       [&](TReader& r) { EXPECT_EQ(r.ReadSet(options), 0b101u); }},
      {[](TWriter& w) { w.WriteBinary("\x01\x02", 2); }, "0a 02 00 00 00 01 02",
       [](TReader& r) { EXPECT_EQ(r.ReadBinary(), RawBytes("\x01\x02")); }},
      {[](TWriter& w) { w.WriteVariant(Variant()); }, "0d",
       [](TReader& r) { EXPECT_TRUE(r.ReadVariant().IsEmpty()); }},
      {[](TWriter& w) { w.WriteVariant(Variant::Null()); }, "00",
       [](TReader& r) { EXPECT_TRUE(r.ReadVariant().IsNull()); }},
      {[](TWriter& w) { w.WriteVariant(Variant(int64_t{3})); }, "13 03 00 00 00 00 00 00 00",
       [](TReader& r) { EXPECT_EQ(r.ReadVariant(), Variant(int64_t{3})); }},
      {[](TWriter& w) { w.WriteVariant(Variant::FromAnsi("a")); }, "0c 01 00 00 00 61",
       [](TReader& r) { EXPECT_EQ(r.ReadVariant(), Variant::FromAnsi("a")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    TMemoryStream s;
    {
      // The inner block ends the writer's life before the bytes are examined.
      TWriter w(s);
      c.write(w);
    }
    EXPECT_EQ(Hex(s), c.hex);
    s.SetPosition(0);
    TReader r(s);
    c.check(r);
  }
  // Extended (80-bit) values from older streams are read too: 1.5 and -0.375.
  TMemoryStream s;
  // The length is passed explicitly because the data contains zero bytes. Each value is a tag and
  // ten bytes. In the first, exponent 3fff means a factor of 1 and the mantissa is 1.5; in the
  // second, bffd carries the sign and a factor of 1/4, so 1.5 becomes -0.375.
  Load(s,
       std::string("\x05\x00\x00\x00\x00\x00\x00\x00\xc0\xff\x3f\x05\x00\x00\x00\x00\x00\x00\x00\xc0\xfd\xbf",
                   22));
  TReader r(s);
  EXPECT_EQ(r.ReadFloat(), 1.5);
  EXPECT_EQ(r.ReadFloat(), -0.375);
}

TEST(ComponentStream, PersistentPropertiesLeaveDefaultsOutAndStopAtTheirEnd) {
  TTestFont font;
  font.FName = u"Arial";
  TMemoryStream s;
  WritePersistentProperties(s, &font);
  EXPECT_EQ(Hex(s), "04 4e 61 6d 65 06 05 41 72 69 61 6c 00");  // Name = 'Arial'; Size 8 is the default
  // Bytes that follow the property list belong to the caller, and reading must not consume them.
  s.Write("tail", 4);
  s.SetPosition(0);
  TTestFont copy;
  // Differs from the default of 8, so a reader that reset missing properties to their defaults
  // would be noticed.
  copy.FSize = 30;
  ReadPersistentProperties(s, &copy);
  EXPECT_EQ(copy.FName, u"Arial");
  EXPECT_EQ(copy.FSize, 30);  // not in the stream: unchanged
  // One length byte and 4 letters for the name, a tag, a length and 5 letters for the value, and
  // the closing zero make 13.
  EXPECT_EQ(s.Position(), 13);

  TAllKinds fresh(nullptr);
  TMemoryStream t;
  WritePersistentProperties(t, &fresh);
  // Byte has no default and is always written; the others are at their defaults or empty, and
  // a collection is always written (Items = <>).
  EXPECT_EQ(Hex(t), "04 42 79 74 65 02 00 05 49 74 65 6d 73 0e 00 00");
}

TEST(ComponentStream, RootWithComponentsRoundTrips) {
  RegisterTestClasses();
  TTestRoot original(nullptr);
  Populate(original);
  TMemoryStream s;
  WriteComponent(s, &original);
  s.SetPosition(0);

  TTestRoot copy(nullptr);
  // When a root is passed in, the same object is filled and returned.
  EXPECT_EQ(ReadComponent(s, &copy), &copy);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(copy.Name(), u"Form1");
  EXPECT_EQ(copy.FCaption, u"Main");
  ASSERT_EQ(copy.ComponentCount(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* x = static_cast<TAllKinds*>(original.Components(i));
    // The class of a component that was read is itself under test, so the cast is checked here,
    // while the original's class is known.
    auto* y = dynamic_cast<TAllKinds*>(copy.Components(i));
    ASSERT_NE(y, nullptr);
    ExpectSameKinds(*x, *y);
    EXPECT_EQ(y->FHidden, 0);
    // Apart from the free-notification flag, which must match the original's, no state may remain
    // set, so leftover loading or reading flags fail here.
    EXPECT_EQ(y->ComponentState(), static_cast<uint32_t>(csFreeNotification) & x->ComponentState());
  }
  // The name comparison above would also accept the original root, which has the same name; the
  // pointer shows that the reference leads into the copy.
  EXPECT_EQ(static_cast<TAllKinds*>(copy.Components(1))->FRef, &copy);

  TMemoryStream again;
  WriteComponent(again, &copy);
  // Writing the copy again must give identical bytes, which also covers anything the field
  // comparison leaves out.
  EXPECT_EQ(Bytes(again), Bytes(s));

  // A root of a registered class is created when none is given.
  s.SetPosition(0);
  TComponent* created = ReadComponent(s, nullptr);
  EXPECT_EQ(created->ClassName(), u"TTestRoot");
  EXPECT_EQ(created->ComponentCount(), 3);
  // This root was created without an owner, so the test has to free it.
  Free(created);
}

TEST(ComponentStream, ReadingCreatesAllThenResolvesReferencesThenRunsLoadedInReadOrder) {
  RegisterTestClasses();
  TTestRoot original(nullptr);
  Populate(original);
  TMemoryStream s;
  WriteComponent(s, &original);
  s.SetPosition(0);
  TTestRoot copy(nullptr);
  // Cleared right before the read, so that entries from building the original do not mix with the
  // expected ones.
  TestLog().clear();
  ReadComponent(s, &copy);
  EXPECT_EQ(TestLog(), std::vector<std::string>({
                           "ref A=C",  // a forward reference: C existed already
                           "ref B=Form1",
                           "ref C=A",
                           "loaded root Form1",
                           "loaded A ref=C",
                           "loaded B ref=Form1",
                           "loaded C ref=A",
                       }));
  for (int i = 0; i < copy.ComponentCount(); ++i) {
    auto* c = static_cast<TAllKinds*>(copy.Components(i));
    EXPECT_TRUE(c->FCreatedLoading);  // csLoading from the constructor on
    EXPECT_FALSE(c->InState(csLoading));
    EXPECT_FALSE(c->InState(csReading));
  }
  // References held by collection items are resolved as well: the first item of A points to the B
  // of the copy.
  EXPECT_EQ(static_cast<TTestItem*>(static_cast<TAllKinds*>(copy.Components(0))->Items()->Items(0))->FLink,
            copy.Components(1));
}

TEST(ComponentStream, RootNameIsMadeUniqueAmongTheOwnersComponents) {
  RegisterTestClasses();
  TTestRoot original(nullptr);
  original.SetName(u"Form1");
  TMemoryStream s;
  WriteComponent(s, &original);
  TTestRoot application(nullptr);
  // Takes the name Form1 inside the owner before the read, which forces the streamed root to give
  // way and become Form1_1.
  Make(&application, u"Form1");
  auto* second = new TTestRoot(&application);
  s.SetPosition(0);
  ReadComponent(s, second);
  EXPECT_EQ(second->Name(), u"Form1_1");
}

TEST(ComponentStream, ReadingACollectionReplacesItsItems) {
  TAllKinds a(nullptr);
  // Three items beforehand and one afterwards show that the streamed items replace the old ones
  // instead of being added to them.
  for (int i = 0; i < 3; ++i) a.Items()->Add();
  TAllKinds source(nullptr);
  static_cast<TTestItem*>(source.Items()->Add())->FCaption = u"only";
  TMemoryStream s;
  WritePersistentProperties(s, &source);
  s.SetPosition(0);
  ReadPersistentProperties(s, &a);
  ASSERT_EQ(a.Items()->Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(a.Items()->Items(0))->FCaption, u"only");

  TAllKinds empty(nullptr);
  // Drops the earlier bytes, which would otherwise still be in the stream for the next read.
  s.Clear();
  WritePersistentProperties(s, &empty);  // Items = <> empties the target too
  s.SetPosition(0);
  ReadPersistentProperties(s, &a);
  EXPECT_EQ(a.Items()->Count(), 0);
}

// Malformed streams raise EReadError (or the class registry's and the component's own errors)
// with a message naming what went wrong, and leave no component half read.
TEST(ComponentStream, MalformedStreamsRaiseClearErrors) {
  RegisterTestClasses();
  // Builds a stream up to the point where the properties of component A begin; the body writes the
  // rest, including the list ends that close A and the root.
  auto stream = [](const std::function<void(TWriter&)>& body) {
    TMemoryStream s;
    {
      TWriter w(s);
      w.WriteSignature();
      w.WriteStr(u"TTestRoot");
      w.WriteStr(u"Form1");
      w.WriteListEnd();  // no properties of the root
      w.WriteStr(u"TAllKinds");
      w.WriteStr(u"A");
      body(w);
    }
    return Bytes(s);
  };
  auto prop = [&](const char16_t* name, const std::function<void(TWriter&)>& value) {
    return stream([&](TWriter& w) {
      w.WriteStr(name);
      value(w);
      // Three ends are needed: the first closes A's properties, the second A's own child
      // components and the third the root's.
      w.WriteListEnd();
      w.WriteListEnd();
      w.WriteListEnd();
    });
  };
  std::string longString = prop(u"Wide", [](TWriter& w) { w.WriteString(u"\u00e4bc"); });
  // The byte after the tag is the low byte of the character count, so the count rises from 3 to
  // 127.
  longString[longString.find('\x12') + 1] = '\x7f';  // claims far more characters than there are
  std::string deep = "TPF0";
  // Each round opens a component with an empty name and no properties and does not close it, so
  // the next one becomes its child. The expected message is the format error, not a read error, so
  // the reader must give up on the depth before it runs out of data.
  for (int i = 0; i < 300; ++i) deep += std::string("\x09TAllKinds\x00\x00", 12);
  std::string duplicate = stream([](TWriter& w) {
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteStr(u"TAllKinds");
    // The second component differs from A in case alone, which is enough for a clash because
    // component names ignore case.
    w.WriteStr(u"a");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
  });
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // The offsets follow from the header: 4 signature bytes, 10 for the root's class, 6 for its name
  // and 1 list end put the length byte of TAllKinds at 21 and its first letter at 22. Replacement
  // names have 9 letters too, which keeps the length valid. Errors inside a property carry the
  // component's name and the property path, while header errors stand alone.
  const Case cases[] = {
      {"empty", "", "Invalid stream format"},
      {"signature", "TPF1\x09TTestRoot\x00\x00\x00\x00", "Invalid stream format"},
      {"truncated header", "TPF0\x09TTest", "Stream read error"},
      {"class", stream([](TWriter&) {}).replace(22, 9, "TNoClass1"), "Class TNoClass1 not found"},
      {"not a component class", prop(u"Int", [](TWriter&) {}).replace(21, 10, "\x09TTestItem"),
       "Cannot create an instance of TTestItem"},
      {"property", prop(u"Nope", [](TWriter& w) { w.WriteInteger(1); }),
       "Error reading A.Nope: Property Nope does not exist"},
      {"path", prop(u"Int.X", [](TWriter& w) { w.WriteInteger(1); }),
       "Error reading A.Int.X: Property Int.X does not exist"},
      {"defined property", prop(u"Lines.Other", [](TWriter& w) { w.WriteInteger(1); }),
       "Error reading A.Lines.Other: Property Lines.Other does not exist"},
      {"integer tag", prop(u"Int", [](TWriter& w) { w.WriteString(u"1"); }),
       "Error reading A.Int: Invalid property value"},
      {"integer range", prop(u"Int", [](TWriter& w) { w.WriteInt64(int64_t{1} << 33); }),
       "Error reading A.Int: Invalid property value"},
      {"enumeration", prop(u"Mode", [](TWriter& w) { w.WriteIdent(u"tmFourth"); }),
       "Error reading A.Mode: Invalid property value"},
      {"set member", prop(u"Options", [](TWriter& w) { w.WriteSet(EnumInfo<TTestMode>(), 4); }),
       "Error reading A.Options: Invalid property value"},
      {"char", prop(u"Ch", [](TWriter& w) { w.WriteString(u"ab"); }),
       "Error reading A.Ch: Invalid property value"},
      {"read-only", prop(u"ReadOnly", [](TWriter& w) { w.WriteInteger(1); }),
       "Error reading A.ReadOnly: Property is read-only"},
      {"string length", longString, "Error reading A.Wide: Stream read error"},
      {"list", prop(u"Lines.Strings", [](TWriter& w) { w.WriteString(u"x"); }),
       "Error reading A.Lines.Strings: Invalid property value"},
      {"collection item",
       prop(u"Items",
            [](TWriter& w) {
              // One item whose Width is text instead of a number. The first list end closes the
              // item and the second the collection; the ends for the component come from prop.
              w.WriteValue(vaCollection);
              w.WriteListBegin();
              w.WriteStr(u"Width");
              w.WriteString(u"wide");
              w.WriteListEnd();
              w.WriteListEnd();
            }),
       "Error reading A.Items[0].Width: Invalid property value"},
      {"collection on a non-collection", prop(u"Font", [](TWriter& w) { w.WriteValue(vaCollection); }),
       "Error reading A.Font: Invalid property value"},
      {"reference", prop(u"Ref", [](TWriter& w) { w.WriteIdent(u"Zed"); }),
       "Error reading A.Ref: Component \"Zed\" not found"},
      {"reference to a sub-object", prop(u"Lines", [](TWriter& w) { w.WriteIdent(u"A"); }),
       "Error reading A.Lines: Invalid property value"},
      {"method", prop(u"OnChange", [](TWriter& w) { w.WriteIdent(u"Missing"); }),
       "Error reading A.OnChange: Method Missing not found"},
      {"method signature", prop(u"OnChange", [](TWriter& w) { w.WriteIdent(u"HandleCount"); }),
       "Error reading A.OnChange: Invalid property value"},
      {"variant", prop(u"Var", [](TWriter& w) { w.WriteIdent(u"x"); }),
       "Error reading A.Var: Invalid property value"},
      {"unknown tag", prop(u"Var", [](TWriter& w) { w.WriteValue(static_cast<TValueType>(0x42)); }),
       "Error reading A.Var: Invalid property value"},
      {"inherited", stream([](TWriter&) {}).replace(21, 0, "\xf1"), "Ancestor for 'A' not found"},
      {"duplicate name", duplicate, "A component named a already exists"},
      {"nesting", deep, "Invalid stream format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    Load(s, c.bytes);
    // A new root for each case, so nothing left behind by a failed read can affect the next one.
    TTestRoot root(nullptr);
    try {
      ReadComponent(s, &root);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message);
      const bool expectedClass = dynamic_cast<const EReadError*>(&e) != nullptr ||
                                 dynamic_cast<const EClassNotFound*>(&e) != nullptr ||
                                 dynamic_cast<const EComponentError*>(&e) != nullptr;
      EXPECT_TRUE(expectedClass);
    }
    // The loading and reading flags must be cleared on the failure path too, or the root would go
    // on behaving as if a read were in progress.
    EXPECT_FALSE(root.InState(csLoading));
    EXPECT_FALSE(root.InState(csReading));
    // The component whose reading failed is gone; the others stay owned by the root.
    for (int i = 0; i < root.ComponentCount(); ++i) EXPECT_FALSE(root.Components(i)->InState(csLoading));
    // In the duplicate case A was complete before the clash and may stay, while the second
    // component must be gone.
    EXPECT_LE(root.ComponentCount(), 1);
  }
}

// Every truncation and a few thousand single-byte changes of a valid stream: an exception or a
// successful read, never a crash or a read outside the stream (checked under ASan).
TEST(ComponentStream, DamagedStreamsNeverCrash) {
  RegisterTestClasses();
  TTestRoot original(nullptr);
  Populate(original);
  TMemoryStream s;
  WriteComponent(s, &original);
  const std::string good = Bytes(s);
  int failures = 0;
  auto attempt = [&](const std::string& bytes) {
    TMemoryStream damaged;
    Load(damaged, bytes);
    TTestRoot root(nullptr);
    try {
      ReadComponent(damaged, &root);
    } catch (const Exception&) {
      // Framework exceptions count as a proper refusal; an exception of any other type leaves the
      // lambda and fails the test.
      ++failures;
    }
  };
  for (size_t n = 0; n < good.size(); ++n) attempt(good.substr(0, n));
  // Every proper prefix has to be rejected, from the empty one to the one lacking just the last
  // byte, so the count equals the full length. It is checked before the random changes, which add
  // to the same counter.
  EXPECT_EQ(failures, static_cast<int>(good.size()));
  // The fixed seed makes each run try the same changes, so a failure can be reproduced.
  std::mt19937 random(1234);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = good;
    // The new byte may equal the old one or alter a mere value, so some of these reads succeed;
    // that is why their outcome is not counted against an expected number.
    bytes[random() % bytes.size()] = static_cast<char>(random());
    attempt(bytes);
  }
}
