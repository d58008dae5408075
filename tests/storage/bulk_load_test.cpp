// TrsStorage::TBulkLoad: the same requests sent to a bulk load and to a second storage's own
// operations give the same answers and leave the same tree, the same current section, caches and
// counters, also when the load ends by an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "StorageTestPeer.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Compare.h"
#include "xml_test_support.h"

using namespace vlmx;

namespace {

enum class Order { Name, Reverse, Random, Interleaved };

// Whether the platform's name comparison offers ranks; without them a bulk load never opens.
bool Ranked() {
  std::string ranks;
  return CompareTextLocaleRanks(u"a", ranks);
}

// Names in the given order: n0000 .. with case variants, so duplicates differ in spelling too.
std::vector<WideString> Names(int count, Order order, std::mt19937& rng) {
  std::vector<int> n(static_cast<size_t>(count));
  std::iota(n.begin(), n.end(), 0);
  if (order == Order::Reverse) std::reverse(n.begin(), n.end());
  if (order == Order::Random) std::shuffle(n.begin(), n.end(), rng);
  if (order == Order::Interleaved) {
    for (size_t i = 0; i + 1 < n.size(); i += 2) std::swap(n[i], n[n.size() - 1 - i]);
  }
  std::vector<WideString> out;
  for (int v : n) {
    WideString name(1, v % 3 == 0 ? u'N' : u'n');
    for (char c : std::to_string(v)) name += static_cast<char16_t>(c);
    out.push_back(name);
  }
  return out;
}

// One request, sent to the bulk load of one storage (or, once it has ended, through it to the
// storage's own operations) and straight to the reference storage; both answers must agree.
struct Pair {
  TrsStorage Built{nullptr};
  TrsStorage Reference{nullptr};
  std::unique_ptr<TrsStorage::TBulkLoad> Load;

  explicit Pair(bool smallBlocks) {
    if (smallBlocks) {
      TrsStorageTestPeer::UseSmallBlocks(Built);
      TrsStorageTestPeer::UseSmallBlocks(Reference);
    }
    TrsStorageTestPeer::Suspend(Built);
    TrsStorageTestPeer::Suspend(Reference);
    Load = std::make_unique<TrsStorage::TBulkLoad>(Built);
  }
  ~Pair() {
    Load.reset();
    TrsStorageTestPeer::Resume(Built);
    TrsStorageTestPeer::Resume(Reference);
  }

  void Section(const WideString& name) {
    ASSERT_EQ(Reference.SectionExist(name), Load->SectionExist(name)) << U8(name);
    ASSERT_EQ(Reference.SectionCount(), Load->SectionCount());
    ASSERT_EQ(Reference.SectionAdd(name), Load->SectionAdd(name)) << U8(name);
    ASSERT_EQ(Reference.ChangeDownRootSection(name), Load->ChangeDownRootSection(name)) << U8(name);
  }
  void Up() { ASSERT_EQ(Reference.ChangeUpRootSection(), Load->ChangeUpRootSection()); }
  void Top() {
    Reference.SetRootSection(u"");
    Load->SetRootSection(u"");
  }
  void Key(const WideString& name, const WideString& value) {
    const bool r = Reference.FindKey(name, true) >= 0;
    ASSERT_EQ(r, Load->KeyAdd(name)) << U8(name);
    if (!r) return;
    Reference.KeyWrapper().SetAsString(value);
    Built.KeyWrapper().SetAsString(value);
  }
  void ExpectSame() {
    Load->Finish();
    EXPECT_EQ("", TrsStorageTestPeer::CheckInvariant(Built));
    EXPECT_EQ(TrsStorageTestPeer::State(Reference), TrsStorageTestPeer::State(Built));
    EXPECT_EQ(Reference.RootSection(), Built.RootSection());
  }
};

}  // namespace

TEST(TrsStorageBulkLoad, RunsInAnyOrderLeaveTheTreeTheStorageBuilds) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  for (bool small : {false, true}) {
    for (Order order : {Order::Name, Order::Reverse, Order::Random, Order::Interleaved}) {
      SCOPED_TRACE(static_cast<int>(order) + 10 * small);
      std::mt19937 rng(7 + static_cast<int>(order));
      Pair p(small);
      ASSERT_TRUE(p.Load->Active());
      // Sections of keys, sections inside them, then keys of the first section again.
      const auto sections = Names(40, order, rng);
      for (const WideString& s : sections) {
        p.Section(s);
        for (const WideString& k : Names(25, order, rng)) p.Key(k, s);
        p.Section(u"inner");
        p.Key(u"deep", u"1");
        p.Up();
        p.Up();
      }
      p.Section(sections[0]);
      for (WideString k : Names(30, order, rng)) {
        for (char16_t& c : k) c = c == u'n' ? u'N' : c == u'N' ? u'n' : c;  // the other spelling
        p.Key(k, u"again");
      }
      EXPECT_TRUE(p.Load->Active());
      p.ExpectSame();
    }
  }
}

TEST(TrsStorageBulkLoad, DuplicatesInAnyCaseFindTheFirstSpelling) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  Pair p(true);
  p.Section(u"Alpha");
  p.Key(u"Key", u"1");
  p.Key(u"KEY", u"2");
  p.Key(u"", u"empty name");
  p.Key(u"", u"empty again");
  p.Up();
  p.Section(u"ALPHA");  // the same section
  p.Key(u"key", u"3");
  p.Section(u"b");
  p.Top();
  p.Key(u"top", u"4");
  p.Section(u"alpha");
  EXPECT_EQ(1, p.Load->SectionCount());  // b
  EXPECT_TRUE(p.Load->Active());
  p.ExpectSame();
}

TEST(TrsStorageBulkLoad, ManyNamesInRandomOrderAreSortedAsTheStorageSortsThem) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  // Enough sections and keys for the large-table sort, owners above 255, and names that share
  // more than sixteen characters, differ in case only, or are short.
  std::mt19937 rng(11);
  std::vector<WideString> names;
  for (int i = 0; i < 400; ++i) {
    const std::string number = std::to_string(i * 7919 % 1000);
    const std::string name = i % 4 == 0   ? "a long shared beginning of names " + number
                             : i % 4 == 1 ? "B" + number
                             : i % 4 == 2 ? "b" + number + "x"
                                          : number;
    names.push_back(Utf8ToWide(name));
  }
  std::shuffle(names.begin(), names.end(), rng);
  Pair p(true);
  for (const WideString& name : names) {
    p.Section(name);
    p.Section(u"child");
    p.Key(u"k", name);
    p.Up();
    p.Up();
  }
  p.Section(u"keys");
  for (const WideString& name : names) p.Key(name, u"v");
  EXPECT_TRUE(p.Load->Active());
  p.ExpectSame();
}

TEST(TrsStorageBulkLoad, NamesThatDifferInMoreBitsThanTheSortKeyHoldsAreSortedToo) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  // Names of random characters differ in most bits of their first sixteen ranks, more than a
  // 64-bit key holds beside an entry's number; some share their first seven characters.
  std::mt19937 rng(23);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(1, 24);
  std::vector<WideString> names;
  for (int i = 0; i < 600; ++i) {
    std::string name = i % 3 == 0 ? "sharedA" : "";
    for (size_t n = length(rng); n > 0; --n) name += alphabet[pick(rng)];
    names.push_back(Utf8ToWide(name));
  }
  Pair p(false);
  for (const WideString& name : names) {
    p.Section(name);
    p.Up();
  }
  p.Section(u"keys");
  for (const WideString& name : names) p.Key(name, u"v");
  EXPECT_TRUE(p.Load->Active());
  p.ExpectSame();
}

TEST(TrsStorageBulkLoad, KeysAfterEveryKeyOfTheirSectionAndKeysThatAreNot) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  Pair p(false);
  p.Section(u"a");
  for (const char16_t* k : {u"k1", u"k2", u"k3"}) p.Key(k, u"in order");
  p.Up();
  p.Section(u"b");  // no keys in between: the section's keys can still go on in order
  p.Up();
  p.Section(u"a");
  p.Key(u"k4", u"after them");
  p.Key(u"K2", u"the same as k2");
  p.Key(u"k5", u"after a search");
  p.Up();
  p.Section(u"c");
  p.Key(u"x2", u"c's first");
  p.Key(u"x3", u"");
  p.Up();
  p.Section(u"b");
  p.Key(u"a0", u"b's first, before x2 in name order");
  p.Up();
  p.Section(u"c");  // another section's key came in between: c's keys are looked up
  p.Key(u"X2", u"the same as x2");
  p.Key(u"x4", u"after them");
  p.Key(u"x1", u"before them");
  p.Key(u"x1", u"the same again");
  EXPECT_TRUE(p.Load->Active());
  p.ExpectSame();
}

// A name the load can't rank or that is a path, an empty section name or another root section
// ends the load and hands the rest to the storage's own operations, which then work on the tree
// in order.
TEST(TrsStorageBulkLoad, RequestsItCannotAnswerFinishItFirst) {
  struct Case {
    const char* what;
    std::function<void(Pair&)> request;
  };
  const std::vector<Case> cases = {
      {"accented section", [](Pair& p) { p.Section(u"\u00e9t\u00e9"); }},
      {"accented key", [](Pair& p) { p.Key(u"caf\u00e9", u"x"); }},
      {"key path", [](Pair& p) { p.Key(u"m0\\k", u"x"); }},
      {"section path", [](Pair& p) { p.Section(u"x\\y"); }},
      {"empty section", [](Pair& p) { p.Section(u""); }},
      {"accented section expected",
       [](Pair& p) {
         p.Load->Expect(u"\u00e9t\u00e9");
         EXPECT_FALSE(p.Load->Active());
         p.Section(u"\u00e9t\u00e9");
       }},
      {"other root",
       [](Pair& p) {
         p.Reference.SetRootSection(u"m1");
         p.Load->SetRootSection(u"m1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(3);
    Pair p(true);
    for (const WideString& s : Names(9, Order::Random, rng)) {
      WideString section(s);
      section[0] = u'm';
      p.Section(section);
      for (WideString k : Names(6, Order::Reverse, rng)) {
        k[0] = u'k';
        p.Key(k, s);
      }
    }
    c.request(p);
    EXPECT_FALSE(p.Load->Active());
    p.Section(u"after");  // answered by the storage, on the ordered tree
    p.Key(u"k0", u"after");
    p.Key(u"a0", u"after");
    p.Up();
    p.ExpectSame();
  }
}

TEST(TrsStorageBulkLoad, OpensOnlyForAnEmptyUnwatchedStorage) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  TrsStorage plain(nullptr);
  EXPECT_FALSE(TrsStorage::TBulkLoad(plain).Active());  // clients not suspended
  TrsStorageTestPeer::Suspend(plain);
  EXPECT_TRUE(TrsStorage::TBulkLoad(plain).Active());
  EXPECT_FALSE(TrsStorage::TBulkLoad(plain, false).Active());
  {
    TrsStorage::TBulkLoad first(plain);
    EXPECT_FALSE(TrsStorage::TBulkLoad(plain).Active());  // another is open
    EXPECT_TRUE(first.Active());                          // and stays open
  }
  plain.SetOnKeyAdd([](TObject*, const WideString&) {});
  EXPECT_FALSE(TrsStorage::TBulkLoad(plain).Active());
  plain.SetOnKeyAdd(nullptr);
  plain.SetRootSection(u"a\\\\b");  // designates no section: the text stays, the tree empty
  EXPECT_FALSE(TrsStorage::TBulkLoad(plain).Active());
  plain.SetRootSection(u"");
  plain.WriteString(u"\\a\\k", u"v");
  EXPECT_FALSE(TrsStorage::TBulkLoad(plain).Active());  // not empty
  TrsStorageTestPeer::Resume(plain);

  // A derived class may override the hooks the load would not call.
  struct Derived : TrsStorage {
    Derived() : TrsStorage(nullptr) {}
  } derived;
  TrsStorageTestPeer::Suspend(derived);
  EXPECT_FALSE(TrsStorage::TBulkLoad(derived).Active());
  TrsStorageTestPeer::Resume(derived);
}

// An exception between two requests (a reader that fails half-way) ends the load as the
// TBulkLoad goes: what was added before stays, as the storage's own operations leave it.
TEST(TrsStorageBulkLoad, AnExceptionWhileOpenLeavesTheTreeInOrder) {
  if (!Ranked()) GTEST_SKIP() << "the name comparison offers no ranks here";
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    std::mt19937 rng(13);
    Pair p(small);
    try {
      for (const WideString& s : Names(30, Order::Random, rng)) {
        p.Section(s);
        for (const WideString& k : Names(20, Order::Interleaved, rng)) p.Key(k, s);
        if (s == u"n7") throw std::runtime_error("reader failed");  // inside n7
        p.Up();
      }
      FAIL() << "the reader did not fail";
    } catch (const std::runtime_error&) {
      p.Load.reset();
    }
    EXPECT_EQ("", TrsStorageTestPeer::CheckInvariant(p.Built));
    EXPECT_EQ(TrsStorageTestPeer::State(p.Reference), TrsStorageTestPeer::State(p.Built));
    EXPECT_EQ(u"n7", p.Built.RootSection());
  }
}

// ---- Through the XML reader ----------------------------------------------------------------

namespace {
// The document loaded by a plain storage (built by a bulk load) and by one whose OnKeyAdd
// handler watches every key (built by the storage's own operations): same tree, same state, same
// error.
void ExpectLoadsAlike(const std::string& document) {
  XmlStore fast, watched;
  int added = 0;
  watched.Storage.SetOnKeyAdd([&](TObject*, const WideString&) { ++added; });
  std::string fastError, watchedError;
  try {
    fast.Load(document);
  } catch (const std::exception& e) {
    fastError = e.what();
  }
  try {
    watched.Load(document);
  } catch (const std::exception& e) {
    watchedError = e.what();
  }
  EXPECT_EQ(watchedError, fastError);
  EXPECT_EQ("", TrsStorageTestPeer::CheckInvariant(fast.Storage));
  EXPECT_EQ(TrsStorageTestPeer::State(watched.Storage), TrsStorageTestPeer::State(fast.Storage));
  EXPECT_EQ(watched.Storage.TotalKeyCount(), added);
}
}  // namespace

TEST(TrsXMLData, LoadInAnyOrderGivesTheTreeOfTheStoragesOwnOperations) {
  std::mt19937 rng(5);
  for (Order order : {Order::Name, Order::Reverse, Order::Random, Order::Interleaved}) {
    SCOPED_TRACE(static_cast<int>(order));
    std::string body;
    auto add = [&body](std::initializer_list<std::string_view> parts) {
      for (std::string_view part : parts) body.append(part);
    };
    for (const WideString& s : Names(30, order, rng)) {
      const std::string name = U8(s);
      add({"<", name, " attr=\"", name, "\">"});
      for (const WideString& k : Names(12, order, rng)) {
        const std::string key = U8(k);
        add({"<", key, ">", name, "</", key, ">"});
      }
      add({"<item/><item/><Item><x value=\"1\"/></Item><item_1/></", name, ">"});
    }
    add({"<", U8(Names(1, order, rng)[0]), "/>"});  // a duplicate of a top-level section
    ExpectLoadsAlike(Doc(body) + "<after>7</after>");
  }
}

TEST(TrsXMLData, LoadThatFailsHalfWayLeavesWhatTheReaderRead) {
  const std::vector<std::string> documents = {
      Doc("<b><k>1</k><a><k>2</k><z x=\"1\">text</z>"),                // text in a section
      Doc("<b><k>1</k></b><a><k>&nbsp;</k></a>"),                      // unknown entity in the last key
      Doc("<b><z>1</z><y>2</y><a><k>1</k><j>2</j><k>3</k"),            // end of file in an end tag
      Doc("<b><z>1</z><caf\xe9>1</caf\xe9><y>2</y><q a=\"1\">t</q>"),  // an accented name, then text
  };
  for (const std::string& d : documents) {
    SCOPED_TRACE(d);
    ExpectLoadsAlike(d);
  }
}
