// The section stream: its layout byte for byte, round trips, malformed records, names too long
// for the layout, and SectionRename.
#include <gtest/gtest.h>

#include <cctype>

#include "StorageTestPeer.h"
#include "StorageTestSupport.h"
#include "support/ExceptionMessage.h"
#include "support/SmallStack.h"
#include "support/TreeText.h"

using namespace vlmx;

namespace {

// Copies the bytes out, because the stream and its memory end with this function. A result of zero
// length means that nothing was written.
RawBytes Saved(TrsStorage& s, WideStringView section) {
  TMemoryStream stream;
  s.SectionSaveToStream(section, stream);
  return RawBytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Writing leaves the position at the end, and a load from there would find no data and merely
// empty the section, hence the step back to 0.
void LoadBytes(TrsStorage& s, WideStringView section, const RawBytes& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  s.SectionLoadFromStream(section, stream);
}

}  // namespace

// A section is two 32-bit counts, child sections then keys, followed by each child's name and
// whole record and then the keys. A name is one length byte and 16-bit characters; a key adds a
// 16-bit type code and its payload, where strings and buffers start with their length in bytes.
// Numbers are little-endian. Since children come before keys, "n" ends the record although it was
// written first.
TEST(TrsStorage, SectionStreamLayout) {
  TrsStorage s(nullptr);
  s.WriteInteger(u"\\a\\n", 0x01020304);
  s.WriteString(u"\\a\\b\\t", u"hi");
  s.WriteBuffer(u"\\a\\b\\x", "\xAA\xBB", 2);
  s.WriteBoolean(u"\\a\\c\\f", true);
  s.WritePoint(u"\\a\\c\\p", TPoint{1, -1});
  s.WriteFloat(u"\\k", 1.0);
  s.SectionAdd(u"\\e");
  s.FindKey(u"\\z", true);                                          // kvEmpty: no payload
  s.SetKeyType(u"\\z", 99);                                         // unknown codes: no payload either
  EXPECT_EQ(Saved(s, u"a"), Hex("02000000 01000000"                 // a: two children, one key
                                "01 6200"                           //   "b"
                                "00000000 02000000"                 //   b: no children, two keys
                                "01 7400 0100 04000000 68006900"    //     t: string "hi"
                                "01 7800 0200 02000000 aabb"        //     x: buffer
                                "01 6300"                           //   "c"
                                "00000000 02000000"                 //   c
                                "01 6600 0700 ffffffff"             //     f: boolean true
                                "01 7000 0800 01000000 ffffffff"    //     p: point (1,-1)
                                "01 6e00 0300 04030201"));          //   n: integer
  EXPECT_EQ(Saved(s, u"").substr(0, 8), Hex("02000000 02000000"));  // the top: a, e; k, z
  // The last 18 bytes are the two keys of the top: 1 + 2 + 2 + 8 = 13 for "k" and 1 + 2 + 2 = 5
  // for "z", which has no payload.
  EXPECT_EQ(Saved(s, u"").substr(Saved(s, u"").size() - 18),
            Hex("01 6b00 0400 000000000000f03f"  // k: float 1.0
                "01 7a00 6300"));                // z: code 99
  // A missing section writes nothing at all, whereas the existing but empty "\e" below writes its
  // two zero counts.
  EXPECT_EQ(Saved(s, u"\\a\\missing"), "");
  EXPECT_EQ(Saved(s, u"\\"), "");  // separators alone designate no section: only "" is the top
  EXPECT_EQ(Saved(s, u"//"), "");
  EXPECT_EQ(Saved(s, u"\\e"), Hex("00000000 00000000"));
}

TEST(TrsStorage, SectionStreamRoundTripKeepsNamesTypesAndValuesButNotOptions) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\src\\Str", u"text \u263a");
  s.WriteBuffer(u"\\src\\Buf", "\0\1\2", 3);
  s.WriteInteger(u"\\src\\Int", -5);
  s.WriteFloat(u"\\src\\Flt", 0.25);
  s.WriteCurrency(u"\\src\\Cur", Currency::FromRaw(-12345));
  s.WriteDateTime(u"\\src\\Dat", 45000.5);
  s.WriteBoolean(u"\\src\\Boo", false);
  s.WritePoint(u"\\src\\Pnt", TPoint{-7, 9});
  s.WriteInt64(u"\\src\\I64", INT64_MIN);
  s.WritePointer(u"\\src\\Ptr", reinterpret_cast<void*>(uintptr_t{0x1234}));
  s.FindKey(u"\\src\\Emp", true);
  // The trailing separator gives a key with an empty name in section "er". Empty names are valid
  // for keys, but not for sections.
  s.WriteString(u"\\src\\Deep\\er\\", u"empty name");
  s.SectionAdd(u"\\src\\Hollow");
  s.SetKeyOptions(u"\\src\\Str", koChanged | koSectionAttribute);
  const RawBytes bytes = Saved(s, u"\\src");
  // Neither "copy" nor "here" exists yet, so the load also has to create the path.
  LoadBytes(s, u"\\copy\\here", bytes);
  // Saving the copy again compares names, types, values and order at once. The options differ
  // without showing here, as the layout has no place for them.
  EXPECT_EQ(Saved(s, u"\\copy\\here"), bytes);
  EXPECT_EQ(s.KeyOptions(u"\\copy\\here\\Str"), 0);
  EXPECT_EQ(s.ReadPoint(u"\\copy\\here\\Pnt"), (TPoint{-7, 9}));
  EXPECT_EQ(s.ReadInt64(u"\\copy\\here\\I64", 0), INT64_MIN);
  EXPECT_EQ(s.ReadString(u"\\copy\\here\\Deep\\er\\", u""), u"empty name");
  EXPECT_TRUE(s.SectionExist(u"\\copy\\here\\Hollow"));
  EXPECT_EQ(TrsStorageTestPeer::CheckInvariant(s), "");
}

TEST(TrsStorage, SectionLoadReplacesTheContentAndRestoresTheRootSection) {
  RecordingStorage s;
  s.WriteString(u"\\t\\old", u"x");
  s.WriteString(u"\\t\\sub\\old", u"x");
  s.SetRootSection(u"elsewhere");
  // Drops what the setup recorded, so that Notes and Events below hold the effects of the load
  // alone.
  s.Forget();
  // One child and one key: "s" with two zero counts, then "k" with type code 3 and the value 7.
  LoadBytes(s, u"\\t", Hex("01000000 01000000 01 7300 00000000 00000000 01 6b00 0300 07000000"));
  EXPECT_EQ(TreeText(s), (std::vector<std::string>{"\\t\\k kvInteger 7|0"}));
  // Checked separately because TreeText lists keys, and "s" has none.
  EXPECT_TRUE(s.SectionExist(u"\\t\\s"));
  EXPECT_EQ(s.RootSection(), u"elsewhere");
  // The load makes the target the root section, clears it, adds what it reads with names relative
  // to it, and then goes back. Code that listens sees both root changes.
  EXPECT_EQ(s.Notes, (std::vector<std::string>{Note(scnRootSectionChanged, "t"), Note(scnSectionClear, "t"),
                                               Note(scnSectionAdd, "t\\s"), Note(scnKeyAdd, "k"),
                                               Note(scnRootSectionChanged, "elsewhere")}));
  EXPECT_EQ(s.Events, (std::vector<std::string>{"-old", "-old", "+k"}));
}

TEST(TrsStorage, SectionLoadFromAStreamAtItsEndOnlyEmptiesTheSection) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\t\\k", u"x");
  TMemoryStream stream;
  // No byte left to read counts as an empty section, not as an error. A count that is cut in the
  // middle does fail, as the first case of the next test shows.
  stream.WriteBuffer("\1\0\0\0", 4);  // positioned at its end
  s.SectionLoadFromStream(u"t", stream);
  EXPECT_TRUE(s.SectionExist(u"\\t"));
  EXPECT_EQ(s.TotalKeyCount(), 0);
  // The stream is still at its end, so this load has no content either, yet the section appears.
  s.SectionLoadFromStream(u"\\new", stream);  // created
  EXPECT_TRUE(s.SectionExist(u"\\new"));
}

TEST(TrsStorage, MalformedSectionStreamsFailCleanly) {
  // Names that differ only in case are duplicates: 53 and 73 are "S" and "s", 4b and 6b are "K"
  // and "k". Lengths and counts are tested against what the stream can still hold, so ffffff7f,
  // 2147483647, is refused.
  const char* const cases[] = {
      "010000",                                                                 // counts cut
      "01000000 00000000 01",                                                   // name cut
      "01000000 00000000 01 7300 0000",                                         // child counts cut
      "01000000 00000000 00 00000000 00000000 0000",                            // empty section name
      "02000000 00000000 01 7300 00000000 00000000 01 5300 00000000 00000000",  // "s" twice
      "01000000 00000000 01 5c00 00000000 00000000",                            // a separator in a name
      "00000000 02000000 01 6b00 0000 01 4b00 0000",                            // key "k" twice
      "00000000 01000000 01 6b00 0100 03000000 414200",                         // odd string byte length
      "00000000 01000000 01 6b00 0100 0a000000 4100",                           // string longer than the rest
      "00000000 01000000 01 6b00 0200 ffffff7f 00",                             // buffer longer than the rest
      "00000000 01000000 01 6b00 0400 0000",                                    // float cut
      "00000000 01000000 01 6b00 03",                                           // type cut
      "00000000 ffffff7f",                                                      // a count no stream can hold
  };
  for (const char* hex : cases) {
    RecordingStorage s;
    s.SetRootSection(u"keep");
    s.WriteString(u"t\\old", u"x");  // relative: in keep\t, as the load's section
    // The message repeats the name as the caller gave it, not the full path "\keep\t".
    EXPECT_EQ(MessageOf([&] { LoadBytes(s, u"t", Hex(hex)); }),
              "Storage library error: Can't load section \"t\" from stream.")
        << hex;
    // The root section and the suspend depth must be put back on the error path too. The old
    // content is not: it was cleared before reading began.
    EXPECT_EQ(s.RootSection(), u"keep") << hex;
    EXPECT_FALSE(s.KeyExist(u"\\keep\\t\\old")) << hex;
    EXPECT_EQ(s.SuspendDepth, 0);
    EXPECT_EQ(TrsStorageTestPeer::CheckInvariant(s), "") << hex;
  }
  // What was read before the fault stays; negative counts mean none.
  TrsStorage s(nullptr);
  // Two keys are announced. "a" is complete with the value 1, while "b" breaks off after one byte
  // of its type code, so "a" alone remains.
  EXPECT_THROW(LoadBytes(s, u"", Hex("00000000 02000000 01 6100 0300 01000000 01 6200 03")), TrsException);
  EXPECT_EQ(TreeText(s), (std::vector<std::string>{"\\a kvInteger 1|0"}));
  // Little-endian for -1 and the lowest 32-bit integer. The load succeeds and, like one of an
  // empty section, removes "a".
  LoadBytes(s, u"", Hex("ffffffff 00000080"));
  EXPECT_EQ(s.TotalKeyCount(), 0);
}

TEST(TrsStorage, NamesLongerThanTheLayoutAreRefused) {
  TrsStorage s(nullptr);
  // 255 is the most the single length byte of a name can express.
  const WideString longest(255, u'n');
  s.WriteInteger(u"\\a\\" + longest, 1);
  const RawBytes bytes = Saved(s, u"a");
  // The name of the only key follows the two counts, so its length byte is at offset 8. The cast
  // matters where char is signed and the byte would read as -1.
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 255);
  s.SectionAdd(u"\\a\\" + longest + u"x");
  TMemoryStream stream;
  EXPECT_EQ(MessageOf([&] { s.SectionSaveToStream(u"a", stream); }),
            "Storage library error: Can't save section \"a\" to stream: name \"" + WideToUtf8(longest) +
                "x\" is longer than 255 characters.");
  // The long name belongs to a section inside "a", so names have to be checked before the first
  // count goes out; otherwise the stream would hold a partial record.
  EXPECT_EQ(stream.Size(), 0);  // nothing written
}

TEST(TrsStorage, DeeplyNestedTreesRoundTrip) {
  TrsStorage s(nullptr);
  WideString path;
  for (int i = 0; i < 2000; ++i) path += u"\\d";
  s.WriteInteger(path + u"\\k", 1);
  const RawBytes bytes = Saved(s, u"");
  TrsStorage copy(nullptr);
  LoadBytes(copy, u"", bytes);
  EXPECT_EQ(copy.ReadInteger(path + u"\\k", 0), 1);
  EXPECT_EQ(Saved(copy, u""), bytes);
}

// ---- SectionRename --------------------------------------------------------------------------

TEST(TrsStorage, SectionRenameOntoAnExistingSectionReplacesItsContent) {
  RecordingStorage s;
  s.WriteString(u"\\old\\k", u"1");
  s.WriteString(u"\\old\\sub\\j", u"2");
  s.SetKeyOptions(u"\\old\\k", koValueAttribute);
  s.WriteString(u"\\new\\gone", u"x");
  // Placed inside the section to be renamed, to see what becomes of a current section that moves
  // away: it falls back to the top and does not follow to "\new\sub".
  s.SetRootSection(u"old\\sub");
  s.Forget();
  s.SectionRename(u"\\old", u"\\new");
  EXPECT_EQ(TreeText(s), (std::vector<std::string>{"\\new\\k kvString 1|0", "\\new\\sub\\j kvString 2|0"}));
  EXPECT_FALSE(s.SectionExist(u"\\old"));
  EXPECT_EQ(s.RootSection(), u"");  // the current section went with the old one
  EXPECT_EQ(s.Notes, std::vector<std::string>{});
  EXPECT_EQ(s.SuspendDepth, 0);
}

TEST(TrsStorage, SectionRenameThatWouldLoseContentChangesNothing) {
  struct Case {
    const char16_t* Old;
    const char16_t* New;
    const char16_t* Root;
  };
  // In turn: a section onto itself; into its own subtree, with the case ignored; into its own
  // subtree through a relative name, as "x" under "a\b" means "\a\b\x"; a source that does not
  // exist; a target with an empty name in its path; and a target of separators alone, which names
  // no section.
  for (const Case& c :
       {Case{u"\\a", u"\\a", u""}, Case{u"a", u"A\\b\\new", u""}, Case{u"\\a", u"x", u"a\\b"},
        Case{u"\\missing", u"\\n", u""}, Case{u"\\a", u"\\p\\\\q", u""}, Case{u"\\a", u"\\", u""}}) {
    TrsStorage s(nullptr);
    s.WriteString(u"\\a\\k", u"1");
    s.WriteString(u"\\a\\b\\j", u"2");
    s.SetRootSection(c.Root);
    const auto before = TreeText(s);
    // TreeText would not show an empty section left behind by a refused rename, so the sections
    // are counted as well.
    const int sections = s.TotalSectionCount();
    s.SectionRename(c.Old, c.New);
    EXPECT_EQ(TreeText(s), before) << WideToUtf8(c.New);
    EXPECT_EQ(s.TotalSectionCount(), sections) << WideToUtf8(c.New);
  }
}

TEST(TrsStorage, SectionRenameIntoAnAncestorKeepsTheMovedContent) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\a\\b\\b\\k", u"inner");
  s.WriteString(u"\\a\\other", u"dropped");
  // The source lies inside the target whose content is replaced, so it has to be taken out before
  // the target is cleared. The inner "b" moves up one level with its key, and "other" goes.
  s.SectionRename(u"\\a\\b", u"\\a");
  EXPECT_EQ(TreeText(s), (std::vector<std::string>{"\\a\\b\\k kvString inner|0"}));
}

TEST(TrsStorage, AHundredThousandNestedSectionsGoThroughTheSectionStreamAndAreRenamed) {
  // Written, read back (the section adds of the load build no full names nobody hears, which
  // would cost the square of the depth), compared byte for byte, renamed and deleted, each in a
  // loop: on a small stack a recursion per level would overflow.
  constexpr int kDepth = 100'000;
  // Steps down one level at a time with relative names. A full path for each level would grow with
  // the depth and make building quadratic.
  const auto build = [](TrsStorage& s) {
    for (int level = 1; level <= kDepth; ++level) {
      s.SectionAdd(u"s");
      s.ChangeDownRootSection(u"s");
      s.WriteInteger(u"n", level);
    }
    s.SetRootSection(u"");
  };
  // Each level holds its own number in "n", so a lost or swapped inner level stops the walk early.
  // At the bottom no step down is possible, levels has reached kDepth and no child section is
  // left.
  const auto chainBelow = [](TrsStorage& s, WideStringView top) {
    s.SetRootSection(top);
    int levels = 1;
    while (s.ReadInteger(u"n", 0) == levels && s.ChangeDownRootSection(u"s")) ++levels;
    const bool whole = levels == kDepth && s.SectionCount() == 0;
    s.SetRootSection(u"");
    return whole;
  };
  TrsStorage s(nullptr);
  build(s);
  // Each level takes 20 bytes: 3 for the name "s", 8 for the counts and 9 for the key "n".
  const RawBytes bytes = Saved(s, u"");
  TrsStorage t(nullptr);
  // Only the operation under test runs on the small stack; building and checking stay outside.
  RunOnSmallStack([&] { LoadBytes(t, u"", bytes); });
  EXPECT_TRUE(chainBelow(t, u"\\s"));
  EXPECT_EQ(Saved(t, u""), bytes);
  RunOnSmallStack([&] { t.SectionRename(u"\\s", u"\\r"); });
  EXPECT_FALSE(t.SectionExist(u"\\s"));
  EXPECT_TRUE(chainBelow(t, u"\\r"));
  RunOnSmallStack([&] { t.SectionDelete(u"\\r"); });
  EXPECT_EQ(t.TotalSectionCount(), 0);
  EXPECT_EQ(t.TotalKeyCount(), 0);
  EXPECT_EQ(TrsStorageTestPeer::CheckInvariant(t), "");
}
