// Compound values: string lists in keys, array buffers, buffers, streams, persistent objects and
// components through the component stream, SectionValues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "StorageTestSupport.h"
#include "framework/components/Filer.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

// KeyList lists the keys of the current section, so the helper moves the root there and puts the
// previous root back afterwards. Callers can mix it with relative paths and still find the current
// section they set.
std::vector<std::string> KeyNames(TrsStorage& s, WideStringView section) {
  TStringList names;
  const WideString previous = s.RootSection();
  s.SetRootSection(section);
  s.KeyList(names);
  s.SetRootSection(previous);
  std::vector<std::string> out;
  for (int i = 0; i < names.Count(); ++i) out.push_back(WideToUtf8(names[i]));
  return out;
}

// Callers pass the result as *Lines({...}). The temporary pointer lives until the end of the full
// expression, so the list outlasts the write call it is handed to. Keeping a reference to it past
// that statement would dangle.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char16_t*> items) {
  auto list = std::make_unique<TStringList>();
  for (const char16_t* item : items) list->Add(item);
  return list;
}

// Reads in two calls: a count of 0 copies nothing and returns the size, then the second call fills
// a buffer of just that size. The key must not change in between.
RawBytes BufferOf(TrsStorage& s, WideStringView key) {
  RawBytes bytes(static_cast<size_t>(s.ReadBuffer(key, nullptr, 0)), '\0');
  s.ReadBuffer(key, bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

// Publishes one property of each kind the round trips need: a number, a text and a reference to
// another component. The tests store 5 and 3 in FCount, since a fresh object already holds the
// default 0 and a value that was lost could not be told from one that was read.
class TCompoundSample : public TComponent {
  VLMX_CLASS(TCompoundSample, TComponent)

 public:
  explicit TCompoundSample(TComponent* owner) : TComponent(owner) {}
  static void Publish(TPublished<TCompoundSample>& p) {
    p.Property(u"Count", &TCompoundSample::FCount).Default(0);
    p.Property(u"Caption", &TCompoundSample::FCaption);
    p.Property(u"Buddy", &TCompoundSample::FBuddy);
  }
  int32_t FCount = 0;
  WideString FCaption;
  // Refers to a component that belongs to someone else; this class does not free it.
  TComponent* FBuddy =
      nullptr;  // (a property of the class's own type would recurse in its class information)
};

}  // namespace

// ---- String lists ---------------------------------------------------------------------------

TEST(TrsStorage, WriteStringsReplacesALongerList) {
  RecordingStorage s;
  // Each line becomes a key of its own, named after the list with ".Item" and the index from 0, so
  // this call makes L.Item0 to L.Item4 in section "sec".
  s.WriteStrings(u"\\sec\\L", *Lines({u"a", u"b", u"c", u"d", u"e"}));
  // The root is moved elsewhere so that the second write has to switch to "sec" and back again,
  // which the notes then show.
  s.SetRootSection(u"other");
  // Drops the notes of the set-up, so that the comparison below sees the second write alone.
  s.Forget();
  s.WriteStrings(u"\\sec\\L", *Lines({u"x", u"y", u"z"}));
  EXPECT_EQ(s.RootSection(), u"other");
  // Going from five items to three leaves indexes 3 and 4 over. They are deleted in rising order
  // between the two root changes, and the three overwritten items add no note.
  EXPECT_EQ(s.Notes,
            (std::vector<std::string>{Note(scnRootSectionChanged, "sec"), Note(scnKeyDelete, "L.Item3"),
                                      Note(scnKeyDelete, "L.Item4"), Note(scnRootSectionChanged, "other")}));
  // Comes after the comparison of the notes, because KeyNames changes the root section itself and
  // root changes are recorded.
  EXPECT_EQ(KeyNames(s, u"sec"), (std::vector<std::string>{"L.Item0", "L.Item1", "L.Item2"}));
  TStringList read;
  EXPECT_TRUE(s.ReadStrings(u"\\sec\\L", read));
  EXPECT_EQ(read.Text(), u"x\r\ny\r\nz\r\n");
  EXPECT_EQ(s.KeyType(u"\\sec\\L.Item1"), kvString);
}

// Covers which keys count as belonging to a list. The 11 new items take indexes 0 to 10, so an
// item key with index 12 is stale in whatever case it is spelled, and so is a key named just like
// the list. "L.Items" and "M.Item3" only resemble item keys and must survive.
TEST(TrsStorage, WriteStringsDeletesStaleItemsAndTheListNameOnly) {
  TrsStorage s(nullptr);
  for (const char16_t* name : {u"L", u"l.item", u"L.Item10", u"L.ITEM12", u"L.Items", u"M.Item3"})
    s.WriteString(WideString(u"\\") + name, u"old");
  // Has the same name as a stale item but lies in another section, so it shows that the clean-up
  // stays in the section of the list.
  s.WriteString(u"\\sec\\L.Item12", u"elsewhere");
  TStringList items;
  for (int i = 0; i < 11; ++i) items.Add(u"v" + IntToStr(i));
  s.WriteStrings(u"\\L", items);
  // "l.item" counts as item 0 and "L.Item10" as item 10: both stay, the latter overwritten.
  auto names = KeyNames(s, u"");
  EXPECT_EQ(std::count(names.begin(), names.end(), "L"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "L.ITEM12"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "l.item"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "L.Items"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "M.Item3"), 1);
  EXPECT_EQ(s.ReadString(u"\\L.Item10", u""), u"v10");
  EXPECT_EQ(s.ReadString(u"\\sec\\L.Item12", u""), u"elsewhere");  // other sections untouched

  // With no items every index is stale, even the 0 that "l.item" stands for, so only the two keys
  // that never belonged to the list remain.
  s.WriteStrings(u"\\L", TStringList());
  names = KeyNames(s, u"");
  EXPECT_EQ(names, (std::vector<std::string>{"L.Items", "M.Item3"}));
  TStringList read;
  // The old line shows that a read that finds no items still clears the target list before it
  // returns false.
  read.Add(u"stale");
  EXPECT_FALSE(s.ReadStrings(u"\\L", read));
  EXPECT_EQ(read.Count(), 0);
}

// A list path follows the rules of a key path: a bare name means the current section, a leading
// separator starts at the top, and "sub\L" goes down from the current section. The three lists
// share the name L, so each must land in its own section for the reads to tell them apart.
TEST(TrsStorage, StringListPathsResolveAsKeyPaths) {
  TrsStorage s(nullptr);
  s.SetRootSection(u"cur");
  s.WriteStrings(u"L", *Lines({u"in current"}));
  s.WriteStrings(u"\\L", *Lines({u"at top"}));
  s.WriteStrings(u"sub\\L", *Lines({u"below current"}));
  EXPECT_EQ(s.ReadString(u"\\cur\\L.Item0", u""), u"in current");
  EXPECT_EQ(s.ReadString(u"\\L.Item0", u""), u"at top");
  EXPECT_EQ(s.ReadString(u"\\cur\\sub\\L.Item0", u""), u"below current");
  // Taken before the failing calls, so that the check after them shows that neither the reads nor
  // the refused write left a new section behind.
  const int sections = s.TotalSectionCount();
  TStringList read;
  EXPECT_FALSE(s.ReadStrings(u"\\no\\such\\L", read));
  EXPECT_FALSE(s.ReadStrings(u"a\\\\b\\L", read));
  s.WriteStrings(u"a\\\\b\\L", *Lines({u"x"}));  // an empty inner component: nothing written
  EXPECT_EQ(s.TotalSectionCount(), sections);
  // Separators alone before the name designate nothing for a key, nor for a list.
  for (const char16_t* path : {u"\\\\L", u"//L", u"\\/\\L"}) {
    s.WriteStrings(path, *Lines({u"nowhere"}));
    // A negative result means the key was not found, and false asks FindKey not to create it. The
    // path fails for a key just as it does for a list.
    EXPECT_LT(s.FindKey(path, false), 0);
    EXPECT_FALSE(s.ReadStrings(path, read));
  }
  // Had the extra separators been skipped, "nowhere" would have replaced this item of the
  // top-level list.
  EXPECT_EQ(s.ReadString(u"\\L.Item0", u""), u"at top");
  s.WriteString(u"\\\\L.Item0", u"nowhere");
  EXPECT_EQ(s.ReadString(u"\\L.Item0", u""), u"at top");
  s.WriteInteger(u"\\n\\L.Item0", 7);  // any readable type is read as text
  EXPECT_TRUE(s.ReadStrings(u"\\n\\L", read));
  EXPECT_EQ(read[0], u"7");
}

// ---- Arrays ---------------------------------------------------------------------------------

TEST(TrsStorage, ArrayRoundTripGivesTheStoredKinds) {
  TrsStorage s(nullptr);
  // The bounds 1 to 5 are chosen to differ from those read back. The buffer holds a count but no
  // low bound, so the array returns as 0 to 4 and element 1 is found at index 0.
  Variant a = Variant::CreateArray(1, 5, varVariant);
  a.PutElement(1, int32_t{1});
  a.PutElement(2, 2.5);
  a.PutElement(3, Variant::FromOleStr(u"W"));
  a.PutElement(4, true);
  a.PutElement(5, WideString(u"\u0416!"));
  s.WriteArray(u"\\a\\arr", a);
  EXPECT_EQ(s.KeyType(u"\\a\\arr"), kvBuffer);
  Variant r;
  ASSERT_EQ(s.ReadArray(u"\\a\\arr", r), 5);
  EXPECT_EQ(r.ArrayLowBound(), 0);
  EXPECT_EQ(r.ArrayHighBound(), 4);
  EXPECT_EQ(r.GetElement(0), Variant(int32_t{1}));
  EXPECT_EQ(r.GetElement(1), Variant(2.5));
  // The text written as an OLE string is expected back as an 8-bit string, while the wide string
  // in the last element stays wide and keeps its Cyrillic letter.
  EXPECT_EQ(r.GetElement(2), Variant::FromAnsi("W"));
  EXPECT_EQ(r.GetElement(3), Variant(true));
  EXPECT_EQ(r.GetElement(4), Variant(WideString(u"\u0416!")));
  // Starts with a value so that the check can see that a missing key yields 0 and does not touch
  // the variant.
  Variant untouched = 42;
  EXPECT_EQ(s.ReadArray(u"\\missing", untouched), 0);
  EXPECT_EQ(untouched, Variant(42));
}

// Pins the stored bytes. A 4-byte little-endian count comes first, then for each element a 4-byte
// type code and its payload: -2 is feff, 255 is ff. Text carries a 4-byte length in bytes, and for
// wide text the top bit of that length is set, so 02000080 announces 2 bytes and 1604 is U+0416.
// Currency is its raw 64-bit integer: 12345 is 0x3039, stored as 3930 and six zero bytes.
TEST(TrsStorage, ArrayBufferLayout) {
  TrsStorage s(nullptr);
  Variant a = Variant::CreateArray(0, 5, varVariant);
  a.PutElement(0, int16_t{-2});
  a.PutElement(1, uint8_t{255});
  a.PutElement(2, Variant::FromAnsi("\xE9"));
  a.PutElement(3, WideString(u"\u0416"));
  a.PutElement(4, 0.1f);
  a.PutElement(5, Currency::FromRaw(12345));
  s.WriteArray(u"arr", a);
  EXPECT_EQ(BufferOf(s, u"arr"), Hex("06000000"
                                     "02000000 feff"
                                     "11000000 ff"
                                     "00010000 01000000 e9"
                                     "02010000 02000080 1604"
                                     "04000000 cdcccc3d"
                                     "06000000 3930000000000000"));
  Variant r;
  ASSERT_EQ(s.ReadArray(u"arr", r), 6);
  EXPECT_EQ(r.GetElement(0), Variant(int16_t{-2}));
  EXPECT_EQ(r.GetElement(1), Variant(uint8_t{255}));
  EXPECT_EQ(r.GetElement(2), Variant::FromAnsi("\xE9"));
  EXPECT_EQ(r.GetElement(3), Variant(WideString(u"\u0416")));
  // The cast matters: 0.1f widened to a double is about 0.100000001, which is not equal to the
  // double 0.1.
  EXPECT_EQ(r.GetElement(4), Variant(static_cast<double>(0.1f)));  // the single's value as a double
  EXPECT_EQ(r.GetElement(5), Variant(Currency::FromRaw(12345)));
}

// The first element can be written and the second, a nested array, cannot. The old text must
// survive all the same, so the key may be touched only after every element has been converted.
TEST(TrsStorage, ArrayWithAnUnsupportedElementRaises) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\a", u"old");
  Variant a = Variant::CreateArray(0, 1, varVariant);
  a.PutElement(0, int32_t{1});
  a.PutElement(1, Variant::CreateArray(0, 0, varVariant));
  EXPECT_EQ(MessageOf([&] { s.WriteArray(u"\\a", a); }),
            "TrsStorage set key value error: Can't write value of key \"\\a\" as array type.");
  EXPECT_EQ(s.KeyType(u"\\a"), kvString);  // the key is left as it was
  EXPECT_EQ(s.ReadString(u"\\a", u"-"), u"old");
}

TEST(TrsStorage, ArrayWriteOfAValueThatIsNoArrayRaisesAndKeepsTheKey) {
  TrsStorage s(nullptr);
  s.WriteInteger(u"\\k", 7);
  // An empty variant, a number and a text: none is wrapped into an array of one element, each is
  // refused with the same message.
  for (const Variant& value : {Variant(), Variant(int32_t{3}), Variant(WideString(u"text"))}) {
    EXPECT_EQ(MessageOf<TrsException>([&] { s.WriteArray(u"\\k", value); }),
              "TrsStorage set key value error: Can't write value of key \"\\k\" as array type.");
    EXPECT_EQ(s.KeyType(u"\\k"), kvInteger);
    EXPECT_EQ(s.ReadInteger(u"\\k", 0), 7);
  }
}

// In each case a count or length promises more than the bytes that follow, or makes no sense. For
// example 02000000 03000000 claims two elements, which need at least two 4-byte codes, but only
// one code follows. A reader that allocated or copied before checking against the remaining size
// would go wrong here.
TEST(TrsStorage, MalformedArrayBuffersRaiseAndLeaveTheValueAlone) {
  const char* const cases[] = {
      "ff",                                 // shorter than the count
      "ffffffff",                           // negative count
      "02000000 03000000",                  // more elements than bytes
      "01000000 0300",                      // element code cut
      "01000000 03000000 0100",             // integer payload cut
      "01000000 05000000 0000",             // double payload cut
      "01000000 08000000 05000000 41",      // text longer than the rest
      "01000000 02010000 03000080 4100ff",  // odd UTF-16 byte length
      "01000000 00010000 ffffff7f",         // huge 8-bit length
      "00000001",                           // 2^24 elements claimed
  };
  TrsStorage s(nullptr);
  for (const char* hex : cases) {
    const RawBytes bytes = Hex(hex);
    s.WriteBuffer(u"\\k", bytes.data(), static_cast<int>(bytes.size()));
    // Holds 7 before the call, so that a read that fails half way can be seen to hand back no
    // partly filled array.
    Variant values = 7;
    EXPECT_EQ(MessageOf([&] { s.ReadArray(u"\\k", values); }),
              "TrsStorage get key value error: Can't read value of key \"\\k\" as array type.")
        << hex;
    EXPECT_EQ(values, Variant(7)) << hex;
  }
  // Unknown codes take no payload; an empty buffer reads nothing.
  const RawBytes unknown = Hex("02000000 63000000 03000000 09000000");
  s.WriteBuffer(u"\\k", unknown.data(), static_cast<int>(unknown.size()));
  Variant values;
  ASSERT_EQ(s.ReadArray(u"\\k", values), 2);
  EXPECT_TRUE(values.GetElement(0).IsEmpty());
  EXPECT_EQ(values.GetElement(1), Variant(int32_t{9}));
  // A buffer of no bytes reads like a missing key, with result 0 and the variant untouched,
  // although one byte, also shorter than the count, is an error in the table above.
  s.WriteBuffer(u"\\k", nullptr, 0);
  values = 7;
  EXPECT_EQ(s.ReadArray(u"\\k", values), 0);
  EXPECT_EQ(values, Variant(7));
}

// ---- Buffers and streams --------------------------------------------------------------------

TEST(TrsStorage, BuffersCopyAtMostCountBytes) {
  TrsStorage s(nullptr);
  s.WriteBuffer(u"b", "abcdef", 6);
  char out[8] = {};
  EXPECT_EQ(s.ReadBuffer(u"b", out, 0), 6);  // the size, nothing copied
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(s.ReadBuffer(u"b", out, 4), 4);
  // Compares five bytes after copying four: the fifth must still be zero, which shows that nothing
  // was written past the requested count.
  EXPECT_EQ(std::string(out, 5), std::string("abcd\0", 5));
  EXPECT_EQ(s.ReadBuffer(u"b", out, 8), 6);
  s.WriteString(u"t", u"hi");
  EXPECT_EQ(s.ReadBuffer(u"t", out, 8), 4);  // a string's UTF-16 bytes
  EXPECT_EQ(std::string(out, 4), std::string("h\0i\0", 4));
  // An integer key gives 0 bytes just as a missing key does, so the result alone does not tell a
  // caller which of the two it met.
  s.WriteInteger(u"i", 5);
  EXPECT_EQ(s.ReadBuffer(u"i", out, 8), 0);
  EXPECT_EQ(s.ReadBuffer(u"missing", out, 8), 0);
}

// Writing takes the whole source whatever its position and leaves it at the end. Reading writes at
// the target's position and adds to what is there: 2 bytes, then 10 make 12, then the 4 bytes of
// the text "ab" make 16, while the integer and the missing key add none.
TEST(TrsStorage, StreamsWriteWholeContentAndReadAtThePosition) {
  TrsStorage s(nullptr);
  TMemoryStream in;
  in.WriteBuffer("0123456789", 10);
  in.SetPosition(4);  // read from the start all the same
  s.WriteStream(u"s", in);
  EXPECT_EQ(in.Position(), 10);
  EXPECT_EQ(BufferOf(s, u"s"), "0123456789");
  TMemoryStream out;
  out.WriteBuffer("xx", 2);
  EXPECT_EQ(s.ReadStream(u"s", out), 10);
  EXPECT_EQ(out.Size(), 12);
  s.WriteString(u"t", u"ab");
  EXPECT_EQ(s.ReadStream(u"t", out), 4);
  s.WriteInteger(u"i", 1);
  EXPECT_EQ(s.ReadStream(u"i", out), 0);
  EXPECT_EQ(s.ReadStream(u"missing", out), 0);
  EXPECT_EQ(out.Size(), 16);
}

// ---- Persistent objects and components ------------------------------------------------------

TEST(TrsStorage, PersistentPropertiesRoundTrip) {
  // The storage, the buddy and both samples share this owner, which also frees them. The reference
  // in FBuddy is stored by name, so the buddy needs a name and a common owner under which reading
  // can find it again.
  TComponent owner(nullptr);
  auto* a = new TCompoundSample(&owner);
  auto* b = new TCompoundSample(&owner);
  auto* buddy = new TCompoundSample(&owner);
  buddy->SetName(u"Buddy1");
  a->FCount = 5;
  a->FCaption = u"caption \u263a";
  a->FBuddy = buddy;
  auto* s = new TrsStorage(&owner);
  s->WritePersistent(u"\\p", a);
  EXPECT_EQ(s->KeyType(u"\\p"), kvBuffer);
  EXPECT_EQ(BufferOf(*s, u"\\p").back(), '\0');  // the list ends with the null value
  // Reads into a second object whose fields still have their initial values, so whatever matches
  // below must have come from the buffer.
  EXPECT_TRUE(s->ReadPersistent(u"\\p", b));
  EXPECT_EQ(b->FCount, 5);
  EXPECT_EQ(b->FCaption, u"caption \u263a");
  EXPECT_EQ(b->FBuddy, buddy);
  EXPECT_FALSE(s->ReadPersistent(u"\\missing", b));
}

TEST(TrsStorage, ComponentsRoundTripThroughTheComponentStream) {
  // Needed for the read without an instance further down: the stream holds only the class name,
  // and the class must be registered for an object to be created from it.
  RegisterClasses<TCompoundSample>();
  TrsStorage s(nullptr);
  TCompoundSample a(nullptr);
  a.SetName(u"Sample");
  a.FCount = 3;
  s.WriteComponent(u"\\c", &a);
  RawBytes bytes = BufferOf(s, u"\\c");
  // The signature with which a binary component stream begins.
  EXPECT_EQ(bytes.substr(0, 4), "TPF0");
  TCompoundSample b(nullptr);
  EXPECT_EQ(s.ReadComponent(u"\\c", &b), &b);
  EXPECT_EQ(b.FCount, 3);
  EXPECT_EQ(b.Name(), u"Sample");
  // With no instance given, a new component is created from the stream. It has no owner here, so
  // the test has to free it.
  TComponent* created = s.ReadComponent(u"\\c", nullptr);
  ASSERT_NE(dynamic_cast<TCompoundSample*>(created), nullptr);
  EXPECT_EQ(static_cast<TCompoundSample*>(created)->FCount, 3);
  Free(created);
  EXPECT_EQ(s.ReadComponent(u"\\missing", &b), nullptr);
  s.WriteString(u"\\bad", u"not a stream");
  // The key exists, but its bytes lack the stream signature. That raises, while a missing key just
  // gives null.
  EXPECT_THROW(s.ReadComponent(u"\\bad", &b), EReadError);
}

// ---- SectionValues --------------------------------------------------------------------------

TEST(TrsStorage, SectionValuesListsTheCurrentSectionsKeys) {
  TrsStorage s(nullptr);
  s.WriteInteger(u"\\a\\n", 1);
  s.WriteString(u"\\a\\t", u"x=y");
  s.WriteBoolean(u"\\a\\b", true);
  s.WriteString(u"\\top", u"no");
  s.SetRootSection(u"a");
  TStringList lines;
  lines.Add(u"stale");
  // Replaces the old content with one name=value line for each key of the current section, in name
  // order. The text "x=y" goes in unescaped, so a reader of the lines has to split at the first
  // equals sign.
  s.SectionValues(lines);
  EXPECT_EQ(lines.Text(), u"b=True\r\nn=1\r\nt=x=y\r\n");
  // Code 11 has no text form. One such key makes the whole call raise; it is not skipped.
  s.SetKeyType(u"n", 11);
  EXPECT_THROW(s.SectionValues(lines), TrsException);
}
