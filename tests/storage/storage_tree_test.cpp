// The tree of a storage: paths, sections, keys, the current section, deletion order, cursors,
// caches and the capacity policy of the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "StorageTestPeer.h"
#include "StorageTestSupport.h"
#include "storage/core/rsTableCapacity.h"

using namespace vlmx;

using Peer = TrsStorageTestPeer;

namespace {

// Empty when the tables are consistent, otherwise a text naming the fault, so comparing it with ""
// prints what broke.
std::string Invariant(const TrsStorage& s) { return Peer::CheckInvariant(s); }

}  // namespace

// ---- Paths ----------------------------------------------------------------------------------

TEST(TrsStorage, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\Alpha/Beta\\Key", u"v");
  EXPECT_EQ(u"v", s.ReadString(u"/alpha\\BETA/kEY", u""));
  EXPECT_TRUE(s.SectionExist(u"ALPHA/beta"));
  // The same key in another letter case: the value is replaced, while the counts stay at one key
  // and two sections.
  s.WriteString(u"\\ALPHA\\beta\\KEY", u"w");
  EXPECT_EQ(1, s.TotalKeyCount());
  EXPECT_EQ(2, s.TotalSectionCount());
  // Finding a key also points KeyWrapper at it, so the lines below read the item just found, in
  // the spelling of the first write.
  ASSERT_GE(s.FindKey(u"\\alpha\\beta\\key", false), 0);
  EXPECT_EQ(u"\\Alpha\\Beta\\Key", s.KeyWrapper().FullName());
  EXPECT_EQ(u"w", s.KeyWrapper().AsString());
}

// Names the searches tell apart by their first eight characters, by what follows them, or only
// by the full comparison (a character without a rank among the first eight), written in several
// orders: each is found under another spelling, none is taken for another, the tables stay in
// order.
TEST(TrsStorage, NamesAreFoundWhereverTheyFirstDiffer) {
  const std::vector<WideString> names = {
      u"abc",      u"abcdefg",         u"abcdefgh",  u"abcdefghi", u"abcdefghj", u"abcdefgh\u00e9",
      u"abcdefgi", u"ab\u00e9",        u"ab\u00e9z", u"abi",       u"abe",       u"a\u0001c",
      u"ab",       u"abcdefgh\u00e9x", u""};
  // Shifts a to z by 32 to their capitals and maps e-acute to its capital, so case is ignored
  // beyond ASCII too; U+0001 has no case and stays.
  auto other = [](WideString name) {  // another spelling of the same name
    for (auto& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    for (auto& c : name)
      if (c == u'\u00e9') c = u'\u00c9';
    return name;
  };
  std::mt19937 rng(3);
  // Round 0 writes the names as listed, round 1 in reverse, rounds 2 and 3 shuffled from a fixed
  // seed, so a failure can be repeated.
  for (int round = 0; round < 4; ++round) {
    std::vector<WideString> order = names;
    if (round == 1) std::reverse(order.begin(), order.end());
    if (round > 1) std::shuffle(order.begin(), order.end(), rng);
    TrsStorage s(nullptr);
    for (size_t i = 0; i < order.size(); ++i) {
      const WideString name = order[i];
      // Each name serves both as a section and as a key in it. The empty name gets section "x"
      // instead, because an empty component inside a path designates nothing.
      s.WriteString(u"\\" + (name.empty() ? WideString(u"x") : name) + u"\\" + name, name);
      // Here all the names are neighbours in one section, so the search has to tell them apart
      // within a single run of keys.
      s.WriteString(u"\\shared\\" + name, name);
      ASSERT_EQ("", Invariant(s));
    }
    // 15 names written twice make 30 keys; had two names been taken for one, the count would be
    // lower.
    ASSERT_EQ(2 * static_cast<int>(names.size()), s.TotalKeyCount());
    for (const WideString& name : names) {
      const WideString section = name.empty() ? WideString(u"X") : other(name);
      EXPECT_EQ(name, s.ReadString(u"\\" + section + u"\\" + other(name), u"-")) << WideToUtf8(name);
      EXPECT_EQ(name, s.ReadString(u"\\SHARED\\" + other(name), u"-")) << WideToUtf8(name);
      // No listed name is another one plus "q", so this near miss must not match the key it
      // extends.
      EXPECT_FALSE(s.KeyExist(u"\\" + section + u"\\" + other(name) + u"q")) << WideToUtf8(name);
      EXPECT_FALSE(s.KeyExist(u"\\shared\\" + other(name) + u"q")) << WideToUtf8(name);
    }
  }
}

TEST(TrsStorage, EmptyInnerComponentDesignatesNothing) {
  TrsStorage s(nullptr);
  // Makes two sections, a and a\b, which are the two counted after the failed calls below.
  s.SectionAdd(u"a\\b");
  EXPECT_FALSE(s.SectionExist(u"a\\\\b"));
  EXPECT_FALSE(s.SectionAdd(u"x\\\\y"));
  // A write to such a path is dropped silently: no exception, no key, and no \p left behind.
  s.WriteString(u"\\p\\\\q\\k", u"v");
  s.WriteInteger(u"m//n\\k", 1);
  EXPECT_EQ(0, s.TotalKeyCount());
  EXPECT_EQ(2, s.TotalSectionCount());  // nothing made on the way either
  EXPECT_EQ(-1, s.FindKey(u"a\\\\b\\k", true));

  // The text is kept exactly as given although it resolves to no section; the index of -1 then
  // stands for the top level.
  s.SetRootSection(u"a\\\\b");
  EXPECT_EQ(-1, Peer::SectionIdx(s));
  EXPECT_EQ(u"a\\\\b", s.RootSection());
  EXPECT_EQ(u"", s.SectionName());
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, TrailingSeparatorsAndEmptyKeyNames) {
  TrsStorage s(nullptr);
  s.SectionAdd(u"a\\b");
  // In a section path one trailing separator is ignored. In a key path, as below, it ends the
  // section part and leaves an empty key name.
  EXPECT_TRUE(s.SectionExist(u"a\\b\\"));
  EXPECT_TRUE(s.SectionExist(u"\\\\a/b/"));  // leading separators are skipped

  s.WriteString(u"a\\b\\", u"in b");  // the key with the empty name in a\b
  s.WriteString(u"", u"at top");      // the key with the empty name in the current section
  s.WriteString(u"\\", u"top too");   // the same key, named absolutely
  // Three writes make two keys: the last two name the same key at the top, so "top too" replaced
  // "at top".
  EXPECT_EQ(2, s.TotalKeyCount());
  EXPECT_EQ(u"in b", s.ReadString(u"\\a\\b\\", u"-"));
  EXPECT_EQ(u"top too", s.ReadString(u"", u"-"));
  EXPECT_EQ(1, s.KeyCount());

  EXPECT_EQ(-1, s.FindKey(u"\\\\k", true));  // "\" as section part is the top level: not found
  EXPECT_EQ(2, s.TotalKeyCount());
}

// A key's full name starts with a separator, so it resolves from the top whatever the current
// section is, and leads back to the same index.
TEST(TrsStorage, FullNamesResolveBack) {
  TrsStorage s(nullptr);
  s.WriteInteger(u"\\k", 1);
  s.WriteInteger(u"\\a\\b\\k", 2);
  for (const char16_t* path : {u"\\k", u"\\a\\b\\k"}) {
    const int idx = s.FindKey(path, false);
    ASSERT_GE(idx, 0);
    const WideString full = s.KeyWrapper().FullName();
    EXPECT_EQ(path, full);
    EXPECT_EQ(idx, s.FindKey(full, false));
  }
  s.FindKey(u"\\k", false);
  // A key at the top has no section: level 0 and empty names, not a failure.
  EXPECT_EQ(0, s.KeyWrapper().SectionLevel());
  EXPECT_EQ(u"", s.KeyWrapper().SectionName());
  EXPECT_EQ(u"", s.KeyWrapper().SectionFullName());
  s.FindKey(u"\\a\\b\\k", false);
  EXPECT_EQ(2, s.KeyWrapper().SectionLevel());
  EXPECT_EQ(u"b", s.KeyWrapper().SectionName());
  // Unlike a key's full name, a section's full name has no leading separator.
  EXPECT_EQ(u"a\\b", s.KeyWrapper().SectionFullName());

  const int a = s.FindSection(u"\\a", false);
  const int b = s.FindSection(u"\\a\\b", false);
  EXPECT_EQ(1, s.SectionLevelOf(a));
  EXPECT_EQ(2, s.SectionLevelOf(b));
  // Indexes out of range, on either side, give level 0, an empty name or a null item, so callers
  // can pass the -1 of a failed search straight on.
  EXPECT_EQ(0, s.SectionLevelOf(-1));
  EXPECT_EQ(0, s.SectionLevelOf(99));
  EXPECT_EQ(u"a\\b", s.SectionFullNameOf(b));
  EXPECT_EQ(u"", s.SectionFullNameOf(-1));
  EXPECT_EQ(nullptr, s.SectionItemAt(99));
  EXPECT_EQ(nullptr, s.KeyItemAt(99));
  EXPECT_EQ(nullptr, s.KeyItemAt(-1));
}

TEST(TrsStorage, FreeStandingWrapperNamesItsKeyAtTheTop) {
  TrsKeyItem item;
  item.Name = u"Free";
  // No storage is attached that could resolve id 7, so the wrapper treats the key as one at the
  // top level.
  item.SectionId = 7;
  TrsKeyWrapper w;
  // The wrapper refers to the item through a plain pointer, so the item must outlive its use;
  // SetAsInteger below writes into it.
  w.PKeyItem = &item;
  EXPECT_EQ(u"\\Free", w.FullName());
  EXPECT_EQ(u"", w.SectionFullName());
  EXPECT_EQ(0, w.SectionLevel());
  w.SetAsInteger(5);
  EXPECT_EQ(u"5", w.AsString());
}

// ---- Current section ------------------------------------------------------------------------

TEST(TrsStorage, RootSectionAndRelativePaths) {
  RecordingStorage s;
  s.SetRootSection(u"a/b");
  // The root text keeps the caller's separators, and the notification carries the same text; the
  // section itself was created on the way.
  EXPECT_EQ(u"a/b", s.RootSection());
  EXPECT_EQ(u"b", s.SectionName());
  EXPECT_EQ((std::vector<std::string>{Note(scnRootSectionChanged, "a/b")}), s.Notes);
  s.WriteString(u"k", u"1");     // relative: a\b\k
  s.WriteString(u"c\\k", u"2");  // a\b\c\k
  s.WriteString(u"\\k", u"3");   // top
  EXPECT_EQ(u"1", s.ReadString(u"\\a\\b\\k", u""));
  EXPECT_EQ(u"2", s.ReadString(u"\\a\\b\\c\\k", u""));
  EXPECT_EQ(u"3", s.ReadString(u"\\k", u""));
  // Only what lies directly in a\b counts: its key k and its child c, not the key inside c.
  EXPECT_EQ(1, s.KeyCount());
  EXPECT_EQ(1, s.SectionCount());
  // Back at the top both counts are 1 again, but now for the key \k and the section \a.
  s.SetRootSection(u"");
  EXPECT_EQ(1, s.KeyCount());
  EXPECT_EQ(1, s.SectionCount());
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, ChangeDownAndUpAdjustTheRootText) {
  RecordingStorage s;
  s.SectionAdd(u"\\a\\b\\c");
  s.SectionAdd(u"\\b");
  // Drops what the two additions recorded, so the check for no notifications at the end concerns
  // the moves alone.
  s.Forget();
  EXPECT_TRUE(s.ChangeDownRootSection(u"a"));
  EXPECT_EQ(u"a", s.RootSection());
  EXPECT_TRUE(s.ChangeDownRootSection(u"\\b"));  // relative even with a leading separator
  // The name is appended as written after a separator: "a", "\" and "\b" give two separators in a
  // row. The section reached is still a\b, not the \b at the top, as the next line shows.
  EXPECT_EQ(u"a\\\\b", s.RootSection());
  EXPECT_EQ(u"a\\b", s.SectionFullNameOf(Peer::SectionIdx(s)));
  // A failed step leaves both the section and the text as they were.
  EXPECT_FALSE(s.ChangeDownRootSection(u"missing"));
  EXPECT_EQ(u"a\\\\b", s.RootSection());
  EXPECT_TRUE(s.ChangeDownRootSection(u"c"));
  EXPECT_EQ("", Invariant(s));
  EXPECT_TRUE(s.ChangeUpRootSection());
  EXPECT_EQ(u"a\\\\b", s.RootSection());
  EXPECT_EQ(u"b", s.SectionName());
  EXPECT_TRUE(s.ChangeUpRootSection());  // loses everything from the last separator
  EXPECT_EQ(u"a\\", s.RootSection());
  EXPECT_EQ(u"a", s.SectionName());
  EXPECT_TRUE(s.ChangeUpRootSection());
  // Reaching the top level empties the text, though cutting "a\" at its last separator would have
  // left "a".
  EXPECT_EQ(u"", s.RootSection());
  EXPECT_FALSE(s.ChangeUpRootSection());
  EXPECT_TRUE(s.Notes.empty());  // neither sends a notification
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, ChangeDownByTheRootTextItself) {
  // The text passed may be RootSection's own, which grows while the new text is made.
  for (const char16_t* name : {u"abcdefg", u"a name longer than the string's own room"}) {
    TrsStorage s(nullptr);
    // The section holds a child of its own name, so stepping down by the root text finds
    // something. For "abcdefg" the text grows from 7 to 15 characters while it is also the
    // argument.
    s.SectionAdd(WideString(u"\\") + name + u"\\" + name);
    s.SetRootSection(name);
    EXPECT_TRUE(s.ChangeDownRootSection(s.RootSection()));
    EXPECT_EQ(WideString(name) + u"\\" + name, s.RootSection());
    EXPECT_EQ(2, s.SectionLevelOf(Peer::SectionIdx(s)));
  }
}

// The current section is remembered by position, so an insertion elsewhere must shift its index
// and its runs without widening them.
TEST(TrsStorage, InsertionsElsewhereKeepTheCurrentSection) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\m\\k", u"1");
  s.SectionAdd(u"\\z");
  s.SetRootSection(u"m");
  s.WriteString(u"\\z\\k", u"2");  // lands right after the current section's keys
  // Counting the neighbour's key as well would give 2 here.
  EXPECT_EQ(1, s.KeyCount());
  s.WriteString(u"\\a\\k", u"3");  // a section and a key before the current ones
  // \a sorts before \m, which moves the current section from index 0 to 1; a stale index would now
  // name \a.
  EXPECT_EQ(u"m", s.SectionName());
  EXPECT_EQ(1, s.KeyCount());
  EXPECT_EQ(0, s.SectionCount());
  s.SectionAdd(u"sub");
  EXPECT_EQ(1, s.SectionCount());
  EXPECT_EQ("", Invariant(s));
}

// ---- Deletion -------------------------------------------------------------------------------

namespace {
// \k0, \a\ka1, \a\ka2, \a\x\kx, \a\y\ky, \b\kb
void BuildSample(TrsStorage& s) {
  // ka2 is written before ka1 so that creation order and name order differ. The paths are
  // absolute, so the result doesn't depend on the current section.
  for (const char16_t* path : {u"\\k0", u"\\a\\ka2", u"\\a\\ka1", u"\\a\\x\\kx", u"\\a\\y\\ky", u"\\b\\kb"}) {
    // Each key's value is its own path.
    s.WriteString(path, path);
  }
}
}  // namespace

TEST(TrsStorage, SectionDeleteOrderOfKeyDeletions) {
  RecordingStorage s;
  BuildSample(s);
  s.Forget();
  s.SectionDelete(u"a");
  // Child sections go first, the last before the first (y, then x), and then the section's own
  // keys in name order.
  EXPECT_EQ((std::vector<std::string>{"-ky", "-kx", "-ka1", "-ka2"}), s.Events);
  // The section's deletion is announced after those of its keys.
  EXPECT_EQ(Note(scnSectionDelete, "a"), s.Notes.back());
  EXPECT_EQ(2, s.TotalKeyCount());
  EXPECT_EQ(1, s.TotalSectionCount());
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, ClearDeletesDeepestFirstThenOwnKeys) {
  RecordingStorage s;
  BuildSample(s);
  s.Forget();
  s.Clear();
  // The same rule applied from the top: b before a, the children of a before its own keys, and the
  // top level's own key last.
  EXPECT_EQ((std::vector<std::string>{"-kb", "-ky", "-kx", "-ka1", "-ka2", "-k0"}), s.Events);
  // Key notifications are suspended; the clear itself is announced afterwards.
  EXPECT_EQ((std::vector<std::string>{Note(scnSectionClear, "")}), s.Notes);
  EXPECT_EQ(0, s.SectionCount());
  EXPECT_EQ(0, s.KeyCount());
  EXPECT_EQ(0, s.TotalKeyCount());
  EXPECT_EQ(0, Peer::SectionCapacity(s));
  EXPECT_EQ(0, Peer::KeyCapacity(s));
  // Every suspension of notifications made by Clear has been matched by a resume.
  EXPECT_EQ(0, s.SuspendDepth);
}

TEST(TrsStorage, ClearOfASectionKeepsItAndLowersMaxId) {
  RecordingStorage s;
  s.SectionAdd(u"\\a");     // 1
  s.SectionAdd(u"\\b");     // 2
  s.SectionAdd(u"\\b\\x");  // 3
  s.SectionAdd(u"\\b\\y");  // 4
  s.WriteString(u"\\b\\k", u"v");
  s.SetRootSection(u"b");
  s.Forget();
  s.Clear();
  // The deleted key and the two child sections go unreported; one note covers the whole clear.
  EXPECT_EQ((std::vector<std::string>{Note(scnSectionClear, "b")}), s.Notes);
  EXPECT_EQ(u"b", s.SectionName());
  EXPECT_EQ(0, s.KeyCount());
  // Ids 3 and 4 went with the children, so the highest id left is 2, held by b itself, and the
  // next section gets 3.
  EXPECT_EQ(2, Peer::SectionMaxId(s));
  s.SectionAdd(u"z");
  EXPECT_EQ(3, s.SectionItemAt(s.FindSection(u"z", false))->Id);
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, ClearRestoresSuspensionWhenAHandlerFails) {
  RecordingStorage s;
  BuildSample(s);
  s.SetOnKeyDeletion([](TObject*, const WideString& key) {
    // Keys are deleted in the order kb, ky, kx, so the handler throws at the third one, in the
    // middle of the clear.
    if (key == u"kx") throw Exception(u"handler failed");
  });
  EXPECT_THROW(s.Clear(), Exception);
  // The depth must return to 0 on the exception path too, or later notifications would stay
  // suppressed.
  EXPECT_EQ(0, s.SuspendDepth);
  EXPECT_EQ("", Invariant(s));
  EXPECT_FALSE(s.KeyExist(u"\\b\\kb"));  // deleted before the failure
  // The handler runs before its key is removed, so the key it failed on is still there.
  EXPECT_TRUE(s.KeyExist(u"\\a\\x\\kx"));
}

TEST(TrsStorage, DeletingTheCurrentSectionOrAnAncestorEmptiesRootSection) {
  for (const char16_t* victim : {u"\\a\\x", u"\\a"}) {
    RecordingStorage s;
    BuildSample(s);
    s.SetRootSection(u"a\\x");
    s.Forget();
    s.SectionDelete(victim);
    EXPECT_EQ(u"", s.RootSection());
    EXPECT_EQ(-1, Peer::SectionIdx(s));
    EXPECT_EQ(u"", s.SectionName());
    EXPECT_EQ(1, s.KeyCount());     // \k0 of the top level
    ASSERT_GE(s.Notes.size(), 2u);  // key deletions, then these two
    EXPECT_EQ(Note(scnRootSectionChanged, ""), s.Notes[s.Notes.size() - 2]);
    // A note begins with its code, which stoi reads; the text after it differs between the two
    // victims. The root change is announced before the deletion.
    EXPECT_EQ(scnSectionDelete, std::stoi(s.Notes.back()));
    EXPECT_EQ("", Invariant(s));
  }
}

TEST(TrsStorage, DeletingASiblingKeepsTheCurrentSection) {
  RecordingStorage s;
  BuildSample(s);
  s.SetRootSection(u"a\\y");
  s.Forget();
  // \a\x sorts before the current \a\y, so its removal shifts the current section's index and the
  // start of its key run.
  s.SectionDelete(u"\\a\\x");
  EXPECT_EQ(u"a\\y", s.RootSection());
  EXPECT_EQ(u"y", s.SectionName());
  EXPECT_EQ(1, s.KeyCount());
  // The absence of a root change here is part of the check: nothing about the current section
  // changed.
  EXPECT_EQ((std::vector<std::string>{Note(scnKeyDelete, "kx"), Note(scnSectionDelete, "a\\x")}), s.Notes);
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, DeletingTheLastSectionRestartsIds) {
  TrsStorage s(nullptr);
  s.SectionAdd(u"\\a");
  s.SectionAdd(u"\\b");
  s.SetRootSection(u"b");
  s.SectionDelete(u"\\a");
  // \b still holds id 2, so deleting \a, which had id 1, doesn't lower the highest id.
  EXPECT_EQ(2, Peer::SectionMaxId(s));
  s.SectionDelete(u"\\b");
  // Only an empty table starts the ids again from 0, so the next section gets id 1.
  EXPECT_EQ(0, Peer::SectionMaxId(s));
  EXPECT_EQ(u"", s.RootSection());
  s.SectionAdd(u"\\c");
  EXPECT_EQ(1, s.SectionItemAt(0)->Id);
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, SectionClearRestoresTheRootText) {
  RecordingStorage s;
  BuildSample(s);
  s.SetRootSection(u"b");
  s.Forget();
  s.SectionClear(u"\\a");
  EXPECT_EQ(u"b", s.RootSection());
  // The section is cleared by making it current for a while, so the root change is announced on
  // the way in and on the way back. The root notes carry the text as passed, the clear note the
  // full name.
  EXPECT_EQ((std::vector<std::string>{Note(scnRootSectionChanged, "\\a"), Note(scnSectionClear, "a"),
                                      Note(scnRootSectionChanged, "b")}),
            s.Notes);
  EXPECT_TRUE(s.SectionExist(u"\\a"));
  EXPECT_EQ(-1, s.FindKey(u"\\a\\ka1", false));
  EXPECT_TRUE(s.KeyExist(u"\\b\\kb"));
}

TEST(TrsStorage, SectionClearOfAPathThatDesignatesNothingClearsNothing) {
  RecordingStorage s;
  BuildSample(s);
  s.Forget();
  // Making this path current would land on the top level, so clearing there would wipe the whole
  // tree; the path has to be refused first.
  s.SectionClear(u"a\\\\x");
  EXPECT_EQ(6, s.TotalKeyCount());
  EXPECT_TRUE(s.Notes.empty());
  s.SectionClear(u"\\");  // the top level, named by a separator
  EXPECT_EQ(0, s.TotalKeyCount());
  EXPECT_EQ(0, s.TotalSectionCount());
}

TEST(TrsStorage, KeyDeleteAndMissingPathsChangeNothing) {
  RecordingStorage s;
  BuildSample(s);
  s.Forget();
  s.KeyDelete(u"\\a\\KA1");
  // The event gives the key's stored spelling, not the one used to delete it.
  EXPECT_EQ((std::vector<std::string>{"-ka1"}), s.Events);
  EXPECT_EQ((std::vector<std::string>{Note(scnKeyDelete, "ka1")}), s.Notes);
  s.Forget();
  s.KeyDelete(u"\\a\\ka1");
  s.SectionDelete(u"\\nothing");
  // Setting options or a type on a missing key creates neither the key nor its section.
  s.SetKeyOptions(u"\\nothing\\k", 3);
  s.SetKeyType(u"\\nothing\\k", kvString);
  // Missing keys read as options 0 and type -1.
  EXPECT_EQ(0, s.KeyOptions(u"\\nothing\\k"));
  EXPECT_EQ(-1, s.KeyType(u"\\nothing\\k"));
  EXPECT_TRUE(s.Events.empty());
  EXPECT_TRUE(s.Notes.empty());
  EXPECT_FALSE(s.SectionExist(u"\\nothing"));
}

// ---- Key rename -----------------------------------------------------------------------------

TEST(TrsStorage, KeyRenameMovesTheWholeValue) {
  RecordingStorage s;
  s.WriteInteger(u"\\a\\old", 42);
  s.SetKeyOptions(u"\\a\\old", koSectionAttribute | 0x100);
  s.Forget();
  s.KeyRename(u"\\a\\old", u"\\b\\new");
  // The new key is added before the old one is deleted, so both exist for a moment.
  EXPECT_EQ((std::vector<std::string>{"+new", "-old"}), s.Events);
  EXPECT_FALSE(s.KeyExist(u"\\a\\old"));
  EXPECT_EQ(42, s.ReadInteger(u"\\b\\new", 0));
  EXPECT_EQ(koSectionAttribute | 0x100, s.KeyOptions(u"\\b\\new"));
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, KeyRenameOntoAnExistingKeyReplacesIt) {
  TrsStorage s(nullptr);
  s.WriteString(u"\\a", u"from a");
  s.WriteString(u"\\b", u"from b");
  s.KeyRename(u"\\a", u"\\b");
  // The target isn't duplicated: its old value is gone and one key remains.
  EXPECT_EQ(1, s.TotalKeyCount());
  EXPECT_EQ(u"from a", s.ReadString(u"\\b", u""));
}

TEST(TrsStorage, KeyRenameLeavesKeysAloneWhenNothingMoves) {
  struct Case {
    const char16_t* oldName;
    const char16_t* newName;
    std::vector<std::string> events;
  } cases[] = {
      {u"\\k", u"\\k", {}},                                    // its own name
      {u"\\k", u"\\K", {}},                                    // another letter case
      {u"\\k", u"/k", {}},                                     // another separator
      {u"\\missing", u"\\k", {}},                              // an existing new name stays as it was
      {u"\\missing", u"\\fresh", {"+fresh", "-fresh"}},        // made and removed again
      {u"\\missing", u"\\MISSING", {"+MISSING", "-MISSING"}},  // missing under both spellings
  };
  for (const Case& c : cases) {
    RecordingStorage s;
    s.WriteString(u"\\k", u"value");
    // A value other than 0, to show that the options weren't reset by a delete and a new add.
    s.SetKeyOptions(u"\\k", 5);
    s.Forget();
    s.KeyRename(c.oldName, c.newName);
    EXPECT_EQ(c.events, s.Events) << WideToUtf8(c.oldName) << " -> " << WideToUtf8(c.newName);
    EXPECT_EQ(1, s.TotalKeyCount());
    EXPECT_EQ(u"value", s.ReadString(u"\\k", u""));
    EXPECT_EQ(5, s.KeyOptions(u"\\k"));
    // Renaming to another letter case doesn't change the stored spelling either.
    EXPECT_EQ(u"k", s.KeyItemAt(0)->Name);
  }
}

// ---- Notifications --------------------------------------------------------------------------

TEST(TrsStorage, SectionAddAnnouncesExistingAndNewSections) {
  RecordingStorage s;
  EXPECT_TRUE(s.SectionAdd(u"a/b"));
  EXPECT_TRUE(s.SectionAdd(u"\\A\\B"));
  // A path that names no section is refused, without a note.
  EXPECT_FALSE(s.SectionAdd(u""));
  EXPECT_FALSE(s.SectionAdd(u"\\"));
  // The note gives the full name in its first spelling, with backslashes, whichever way the path
  // was written; an existing section is announced like a new one.
  EXPECT_EQ((std::vector<std::string>{Note(scnSectionAdd, "a\\b"), Note(scnSectionAdd, "a\\b")}), s.Notes);
}

TEST(TrsStorage, KeyHooksPointTheWrapperAndNameTheKey) {
  RecordingStorage s;
  std::vector<std::string> seen;
  s.SetOnKeyAdd([&](TObject*, const WideString& key) {
    // The wrapper already points at the new key when the hook runs, so a handler can read its full
    // path, while the argument is just the key's name.
    seen.push_back(WideToUtf8(key) + "=" + WideToUtf8(s.KeyWrapper().FullName()));
  });
  s.WriteString(u"\\sec\\Key", u"v");
  EXPECT_EQ((std::vector<std::string>{"Key=\\sec\\Key"}), seen);
  EXPECT_EQ((std::vector<std::string>{Note(scnKeyAdd, "Key")}), s.Notes);
}

// ---- Cursors --------------------------------------------------------------------------------

TEST(TrsStorage, KeyCursorCoversAllKeysAtTheTopLevel) {
  TrsStorage s(nullptr);
  BuildSample(s);
  // KeyCount covers the top level's own key, whereas the cursor below visits all six keys while
  // the root text is empty.
  EXPECT_EQ(1, s.KeyCount());
  std::vector<WideString> names;
  for (int i = s.KeyFirst(); i >= 0; i = s.KeyNext()) names.push_back(s.KeyWrapper().Name());
  EXPECT_EQ((std::vector<WideString>{u"k0", u"ka1", u"ka2", u"kx", u"ky", u"kb"}), names);
  EXPECT_EQ(-1, s.KeyNext());  // stays at -1
  EXPECT_EQ(-1, s.KeyPrior());

  // With a current section the cursor keeps to that section's own keys, here ka1 and ka2, and
  // leaves out those of its children.
  s.SetRootSection(u"a");
  ASSERT_GE(s.KeyLast(), 0);
  EXPECT_EQ(u"ka2", s.KeyWrapper().Name());
  ASSERT_GE(s.KeyPrior(), 0);
  EXPECT_EQ(u"ka1", s.KeyWrapper().Name());
  EXPECT_EQ(-1, s.KeyPrior());
  ASSERT_GE(s.KeyFirst(), 0);
  ASSERT_GE(s.KeyNext(), 0);
  EXPECT_EQ(-1, s.KeyNext());

  s.SetRootSection(u"a\\x\\\\");  // unresolvable: the top level, but the text is not empty
  ASSERT_GE(s.KeyFirst(), 0);
  EXPECT_EQ(u"k0", s.KeyWrapper().Name());
  // The walk ends after one key: it is the empty root text, not the index of -1, that opens the
  // cursor to all keys.
  EXPECT_EQ(-1, s.KeyNext());

  s.SectionAdd(u"\\empty");
  s.SetRootSection(u"empty");
  EXPECT_EQ(-1, s.KeyFirst());
  EXPECT_EQ(-1, s.KeyLast());
}

TEST(TrsStorage, SectionCursorWalksTheWholeTable) {
  TrsStorage s(nullptr);
  EXPECT_EQ(-1, s.SectionFirst());
  EXPECT_EQ(nullptr, s.SectionWrapper().PSectionItem());
  EXPECT_EQ(u"", s.SectionWrapper().FullName());
  BuildSample(s);
  // The current section doesn't limit the section cursor, as the walk below shows.
  s.SetRootSection(u"b");
  std::vector<WideString> full;
  for (int i = s.SectionFirst(); i >= 0; i = s.SectionNext()) {
    full.push_back(s.SectionWrapper().FullName() + u"/" + WideString(1, u'0' + s.SectionWrapper().Level()));
  }
  // Siblings stand together, so both top sections come before the children of a.
  EXPECT_EQ((std::vector<WideString>{u"a/1", u"b/1", u"a\\x/2", u"a\\y/2"}), full);
  EXPECT_EQ(-1, s.SectionNext());
  EXPECT_EQ(3, s.SectionLast());
  EXPECT_EQ(u"y", s.SectionWrapper().Name());
  EXPECT_EQ(2, s.SectionPrior());
  // The wrapper followed SectionPrior to a\x at index 2, whose parent a is at index 0.
  EXPECT_EQ(s.SectionItemAt(0)->Id, s.SectionWrapper().ParentId());
  s.SectionFirst();
  EXPECT_EQ(-1, s.SectionPrior());
}

TEST(TrsStorage, RangesDescribeTheCurrentRuns) {
  TrsStorage s(nullptr);
  // Starting from 0 shows that a range that isn't there is written as -1, not left untouched.
  int b = 0, e = 0;
  EXPECT_FALSE(s.SectionRange(b, e));
  EXPECT_EQ(-1, b);
  EXPECT_EQ(-1, e);
  EXPECT_FALSE(s.KeyRange(b, e));
  BuildSample(s);
  s.SetRootSection(u"a");
  ASSERT_TRUE(s.KeyRange(b, e));
  EXPECT_EQ(u"ka1", s.KeyItemAt(b)->Name);
  // The end is exclusive: two keys, ka1 and ka2, give a difference of 2.
  EXPECT_EQ(2, e - b);
  ASSERT_TRUE(s.SectionRange(b, e));
  EXPECT_EQ(u"x", s.SectionItemAt(b)->Name);
  EXPECT_EQ(2, e - b);
}

// ---- Caches ---------------------------------------------------------------------------------

TEST(TrsStorage, CachesNeverChangeAResult) {
  TrsStorage s(nullptr);
  s.WriteString(u"x\\k", u"top");
  s.SetRootSection(u"\\s");
  s.WriteString(u"x\\k", u"in s");  // same relative text, another section
  EXPECT_EQ(u"top", s.ReadString(u"\\x\\k", u""));
  EXPECT_EQ(u"in s", s.ReadString(u"\\s\\x\\k", u""));
  // A cache that remembered the relative text alone would return "top" here.
  EXPECT_EQ(u"in s", s.ReadString(u"x\\k", u""));

  // Ids start again at 1 once the table is empty: the remembered section "\b\q" (index 2,
  // id 3) must not be taken for the new "\y\z" at the same index with the same id.
  TrsStorage t(nullptr);
  // Ids run \a 1, \b 2, \b\q 3, and the write leaves \b\q as the last section used.
  t.SectionAdd(u"\\a");
  t.WriteString(u"\\b\\q\\k", u"old");
  t.Clear();
  t.SectionAdd(u"\\x");
  t.SectionAdd(u"\\y\\z");
  ASSERT_EQ(3, t.SectionItemAt(2)->Id);
  EXPECT_FALSE(t.KeyExist(u"\\b\\q\\k"));
  t.WriteString(u"\\b\\q\\k2", u"new");
  EXPECT_EQ(u"new", t.ReadString(u"\\b\\q\\k2", u""));
  // The write made a new \b\q instead of going to the section that took over its old index and id.
  EXPECT_FALSE(t.KeyExist(u"\\y\\z\\k2"));
  EXPECT_EQ("", Invariant(t));
}

// ---- Capacity policy ------------------------------------------------------------------------

TEST(TrsStorage, TableCapacityGrowsAndShrinksByThePolicy) {
  TrsStorage s(nullptr);
  std::vector<int> grown;
  std::vector<size_t> allocated;
  int expected = 0;
  char16_t name[] = u"k000";
  for (int i = 0; i < 120; ++i) {
    name[1] = u'0' + i / 100;
    name[2] = u'0' + i / 10 % 10;
    name[3] = u'0' + i % 10;
    s.WriteInteger(WideString(u"\\") + name, i);
    // Records a capacity only when it changes, so the list shows the steps of growth, not one
    // entry per key.
    if (grown.empty() || grown.back() != Peer::KeyCapacity(s)) grown.push_back(Peer::KeyCapacity(s));
    if (allocated.empty() || allocated.back() != Peer::KeyAllocation(s))
      allocated.push_back(Peer::KeyAllocation(s));
    // The allocation holds the counter and stays below twice it.
    ASSERT_GE(Peer::KeyAllocation(s), static_cast<size_t>(Peer::KeyCapacity(s)));
    ASSERT_LT(Peer::KeyAllocation(s), 2u * static_cast<size_t>(Peer::KeyCapacity(s)));
  }
  EXPECT_EQ((std::vector<int>{8, 16, 24, 40, 56, 72, 90, 112, 140}), grown);
  // The allocation moves less often than the counter: 32 serves 24, 64 serves 40 and 56, 128
  // serves 72, 90 and 112, and 256 serves 140.
  EXPECT_EQ((std::vector<size_t>{8, 16, 32, 64, 128, 256}), allocated);  // at least twofold

  expected = Peer::KeyCapacity(s);
  size_t reallocations = 0;
  while (s.TotalKeyCount() > 0) {
    const size_t before = Peer::KeyAllocation(s);
    // Deletes from the middle, so entries on both sides of the gap must stay in order.
    s.KeyDelete(WideString(u"\\") + s.KeyItemAt(s.TotalKeyCount() / 2)->Name);
    expected = rsTables::ShrinkCapacity(expected, s.TotalKeyCount());
    ASSERT_EQ(expected, Peer::KeyCapacity(s));
    // At 0 the check below would demand an allocation under twice 0, which even 0 fails; the empty
    // table is checked after the loop.
    if (expected == 0) break;
    reallocations += Peer::KeyAllocation(s) != before;
    ASSERT_GE(Peer::KeyAllocation(s), static_cast<size_t>(expected));
    ASSERT_LT(Peer::KeyAllocation(s), 2u * static_cast<size_t>(expected));
  }
  EXPECT_LT(reallocations, 12u);  // not at every deletion
  EXPECT_EQ(0, Peer::KeyCapacity(s));
  EXPECT_EQ(0u, Peer::KeyAllocation(s));
}

TEST(TrsStorage, SectionCapacityCountsEverySectionDeleted) {
  TrsStorage s(nullptr);
  for (int i = 0; i < 30; ++i)
    s.SectionAdd(u"\\p\\n" + WideString(1, u'0' + i / 10) + WideString(1, u'0' + i % 10));
  // \p and its 30 children are 31 sections; the 25th raised the capacity from 24 to 40.
  EXPECT_EQ(40, Peer::SectionCapacity(s));  // 31 sections
  s.SectionDelete(u"\\p\\n00");
  // Half of the spare room is given back: with 30 sections left, 40 - 10 / 2 = 35.
  EXPECT_EQ(40 - (40 - 30) / 2, Peer::SectionCapacity(s));
  int expected = Peer::SectionCapacity(s);
  s.SectionAdd(u"\\q");
  s.SectionDelete(u"\\p");  // 29 children and p itself, one deletion each
  // \q brings the count back to 31, so the 30 deletions leave 30, 29 and so on down to 1. The
  // capacity shrinks at each of them, not once for the whole subtree.
  for (int count = 30; count >= 1; --count) expected = rsTables::ShrinkCapacity(expected, count);
  EXPECT_EQ(expected, Peer::SectionCapacity(s));
  s.SectionDelete(u"\\q");
  EXPECT_EQ(0, Peer::SectionCapacity(s));
  EXPECT_EQ(0u, Peer::SectionAllocation(s));
}

TEST(TrsStorage, GrowthSequence) {
  int c = 0;
  std::vector<int> seq;
  // Each result is the input of the next call, starting from an empty table.
  for (int i = 0; i < 9; ++i) seq.push_back(c = rsTables::GrowCapacity(c));
  EXPECT_EQ((std::vector<int>{8, 16, 24, 40, 56, 72, 90, 112, 140}), seq);
  // 12 spare entries, half of them given back: 112 - 6 = 106.
  EXPECT_EQ(112 - (112 - 100) / 2, rsTables::ShrinkCapacity(112, 100));
  // An empty table drops to 0 at once; giving back half of the spare room would leave 4.
  EXPECT_EQ(0, rsTables::ShrinkCapacity(8, 0));
}

// ---- Primitives for the lifecycle and compound values -----------------------------------------

namespace {
// Makes three members of the storage public, so the tests below can call them directly.
class PrimitiveStorage : public RecordingStorage {
 public:
  using RecordingStorage::KeyDeleteAt;
  using RecordingStorage::KeyInsert;
  using RecordingStorage::ReleaseTree;
};
}  // namespace

TEST(TrsStorage, ReleaseTreeReportsEveryKeyInTableOrder) {
  PrimitiveStorage s;
  BuildSample(s);
  s.SetRootSection(u"a\\x");
  s.Forget();
  s.ReleaseTree();
  // Keys go from the first to the last, unlike in SectionDelete and Clear, which take the last
  // sections first.
  EXPECT_EQ((std::vector<std::string>{"-k0", "-ka1", "-ka2", "-kx", "-ky", "-kb"}), s.Events);
  EXPECT_EQ(0, s.TotalKeyCount());
  EXPECT_EQ(0, s.TotalSectionCount());
  EXPECT_EQ(u"", s.RootSection());
  EXPECT_EQ(0, Peer::SectionMaxId(s));
  EXPECT_EQ("", Invariant(s));
  // The wrapper must let go of its item, since the items it could point at are gone.
  EXPECT_EQ(nullptr, s.KeyWrapper().PKeyItem);
}

TEST(TrsStorage, KeyInsertAddsAtTheSortedPosition) {
  PrimitiveStorage s;
  s.SetRootSection(u"sec");
  s.KeyInsert(u"b");
  // "a" sorts before the existing "b", so it is inserted in front of it and gets index 0.
  const int idx = s.KeyInsert(u"a");
  EXPECT_EQ(0, idx);
  EXPECT_EQ(u"a", s.KeyWrapper().Name());
  EXPECT_EQ(2, s.KeyCount());
  // Just two keys exist, so this index is out of range; the events below show no deletion for it.
  s.KeyDeleteAt(5);  // ignored
  s.KeyDeleteAt(idx);
  EXPECT_EQ(1, s.KeyCount());
  EXPECT_EQ((std::vector<std::string>{"+b", "+a", "-a"}), s.Events);
  EXPECT_EQ("", Invariant(s));
}

TEST(TrsStorage, PathsThatAliasTheTablesAreSafe) {
  TrsStorage s(nullptr);
  // Eight keys fill the first capacity of 8, so the next new key forces the table to grow.
  for (int i = 0; i < 8; ++i) s.WriteString(WideString(u"\\") + WideString(1, u'a' + i), u"v");
  // A short name lives inside the table; creating keys moves the table under it.
  const WideString& inTable = s.KeyItemAt(0)->Name;
  // The path is a fresh string, but the value is a reference to the name "b" inside the table that
  // is about to grow.
  s.WriteString(WideString(u"\\new\\") + inTable, s.KeyItemAt(1)->Name);
  // Path and value both point into the table: the key "c" receives the name of its neighbour, "d".
  s.WriteString(WideStringView(s.KeyItemAt(2)->Name), s.KeyItemAt(3)->Name);
  // The old name belongs to the very item being moved, and creating \z\e can shift it before the
  // old key is looked up and deleted.
  s.KeyRename(s.KeyItemAt(4)->Name, WideString(u"\\z\\") + s.KeyItemAt(4)->Name);
  EXPECT_EQ(u"b", s.ReadString(u"\\new\\a", u""));
  EXPECT_EQ(u"d", s.ReadString(u"\\c", u""));
  EXPECT_TRUE(s.KeyExist(u"\\z\\e"));
  EXPECT_EQ("", Invariant(s));
}
