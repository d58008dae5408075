// The journal of a hive's changes, made again on the hive as another process left it: as absolute
// operations, so applying it twice gives what applying it once gives.
#include <gtest/gtest.h>

#include "platform/base/Unicode.h"
#include "platform/registry/HiveText.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

const THiveKey* Find(const THive& hive, std::initializer_list<const char16_t*> names) {
  const THiveKey* key = hive.Root();
  for (const char16_t* name : names)
    if (key != nullptr) key = key->FindChild(name);
  return key;
}

TEST(HiveJournal, ChangesAreMadeAgainOnTheHiveAsItIsNowAndTwiceAsOnce) {
  // What another process left in the file meanwhile.
  const std::string theirs =
      "WINE REGISTRY Version 2\n\n[a] 1700000000\n\"x\"=\"theirs\"\n\"y\"=\"theirs\"\n\"t\"=\"theirs\"\n\n"
      "[a\\\\gone] 1700000000\n\"z\"=\"theirs\"\n\n[a\\\\gone\\\\added by them] 1700000000\n";
  // This process's tree and the changes it made to it.
  THive ours;
  THiveJournal& journal = ours.Journal;
  THiveKey* a = ours.Root()->FindOrAddChild(u"a");
  THiveKey* gone = a->FindOrAddChild(u"gone");
  THiveKey* deep = a->FindOrAddChild(u"made")->FindOrAddChild(u"deep");
  THiveKey* elsewhere = ours.Root()->FindOrAddChild(u"elsewhere");
  journal.SetValue(*a, u"x", REG_SZ, SzBytes(u"first"));
  journal.SetValue(*a, u"x", REG_SZ, SzBytes(u"ours"));  // the later write wins
  journal.DeleteValue(*a, u"y");
  journal.DeleteValue(*a, u"never there");
  journal.CreateKey(*deep, u"a class");
  journal.SetValue(*elsewhere, u"e", REG_DWORD, RawBytes(4, 3));  // its key made again
  journal.DeleteKey(*gone);                                       // with what is below it now
  journal.DeleteKey(*ours.Root()->FindOrAddChild(u"not in theirs"));

  THive once, twice;
  ReadHiveText(once, theirs, u"user.reg");
  ReadHiveText(twice, theirs, u"user.reg");
  journal.ApplyTo(once);
  journal.ApplyTo(twice);
  journal.ApplyTo(twice);
  once.ParseAll();
  twice.ParseAll();
  EXPECT_TRUE(SameHiveContent(*once.Root(), *twice.Root())) << WriteHiveText(once) << WriteHiveText(twice);

  const THiveKey* k = Find(once, {u"a"});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->FindValue(u"x")->Data, SzBytes(u"ours"));
  EXPECT_EQ(k->FindValue(u"y"), nullptr);
  EXPECT_EQ(k->FindValue(u"t")->Data, SzBytes(u"theirs"));
  EXPECT_EQ(Find(once, {u"a", u"gone"}), nullptr);
  ASSERT_NE(Find(once, {u"a", u"made", u"deep"}), nullptr);
  EXPECT_EQ(Find(once, {u"a", u"made", u"deep"})->Class, u"a class");
  ASSERT_NE(Find(once, {u"elsewhere"}), nullptr);
  EXPECT_EQ(Find(once, {u"elsewhere"})->FindValue(u"e")->Data, RawBytes(4, 3));
  EXPECT_EQ(Find(once, {u"not in theirs"}), nullptr);

  // Truncated to its first changes, only those are made.
  journal.Truncate(2);
  THive first;
  ReadHiveText(first, theirs, u"user.reg");
  journal.ApplyTo(first);
  first.ParseAll();
  EXPECT_EQ(Find(first, {u"a"})->FindValue(u"x")->Data, SzBytes(u"ours"));
  EXPECT_NE(Find(first, {u"a"})->FindValue(u"y"), nullptr);
  EXPECT_NE(Find(first, {u"a", u"gone"}), nullptr);
}

}  // namespace
