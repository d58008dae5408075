// Registry transactions on the drivers that hold changes (the memory registry; the hive files on
// Linux): the held state is what the calls read, Commit keeps it, ending without Commit gives back
// the registry as it was, open handles included; transactions within one join it.
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

class RegistryTransaction : public ::testing::TestWithParam<TTestRegistryKind> {
 protected:
  RegistryTransaction() : Reg(GetParam()) {}
  void SetUp() override {
    if (GetParam() == TTestRegistryKind::Platform && Reg.Directory().empty())
      GTEST_SKIP() << "the real registry makes changes as they go";
    // Before any transaction: a key with a value and a subkey, and one that is left open.
    ASSERT_EQ(SetTestValue(Reg.Key(), u"v", REG_SZ, SzBytes(u"old")), ERROR_SUCCESS);
    RegCloseKey(Create(u"sub"));
  }
  HKEY Create(const WideChar* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(Reg.Key(), path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  bool Exists(const WideChar* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(Reg.Key(), path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Changes of every kind; the handle on the key it creates stays open.
  HKEY Change() {
    EXPECT_EQ(SetTestValue(Reg.Key(), u"v", REG_SZ, SzBytes(u"new")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(Reg.Key(), u"sub"), ERROR_SUCCESS);
    HKEY added = Create(u"added");
    EXPECT_EQ(SetTestValue(added, u"w", REG_DWORD, RawBytes(4, 7)), ERROR_SUCCESS);
    return added;
  }
  void ExpectChanged(HKEY added) {
    EXPECT_EQ(ReadTestValue(Reg.Key(), u"v").Data, SzBytes(u"new"));
    EXPECT_FALSE(Exists(u"sub"));
    EXPECT_EQ(ReadTestValue(added, u"w").Data, RawBytes(4, 7));
  }
  void ExpectAsBefore(HKEY added) {
    EXPECT_EQ(ReadTestValue(Reg.Key(), u"v").Data, SzBytes(u"old"));
    EXPECT_TRUE(Exists(u"sub"));
    EXPECT_FALSE(Exists(u"added"));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(added, u"w", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  }

  TTestRegistry Reg;
};

TEST_P(RegistryTransaction, HeldChangesAreReadAndKeptByCommit) {
  HKEY added = nullptr;
  {
    TRegistryTransaction transaction;
    added = Change();
    ExpectChanged(added);
    transaction.Commit();
  }
  ExpectChanged(added);
  EXPECT_EQ(RegCloseKey(added), ERROR_SUCCESS);
}

TEST_P(RegistryTransaction, WithoutCommitTheRegistryIsAsBeforeOpenHandlesIncluded) {
  HKEY added = nullptr;
  {
    TRegistryTransaction transaction;
    added = Change();
  }
  ExpectAsBefore(added);
  EXPECT_EQ(RegCloseKey(added), ERROR_SUCCESS);
  // The open test key follows: a change made through it now stays.
  ASSERT_EQ(SetTestValue(Reg.Key(), u"after", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  EXPECT_EQ(ReadTestValue(Reg.Key(), u"after").Data, SzBytes(u"x"));
}

TEST_P(RegistryTransaction, ATransactionWithinAnotherJoinsIt) {
  HKEY added = nullptr;
  {
    TRegistryTransaction outer;
    {
      TRegistryTransaction inner;
      added = Change();
      inner.Commit();
    }
    ExpectChanged(added);  // held for the outer one
    outer.Commit();
  }
  ExpectChanged(added);
  ASSERT_EQ(RegDeleteValueW(added, u"w"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(added), ERROR_SUCCESS);

  // An inner one ended without Commit drops everything at once, and the outer can't commit.
  ASSERT_EQ(SetTestValue(Reg.Key(), u"v", REG_SZ, SzBytes(u"old")), ERROR_SUCCESS);
  RegCloseKey(Create(u"sub"));
  ASSERT_EQ(RegDeleteKeyW(Reg.Key(), u"added"), ERROR_SUCCESS);
  {
    TRegistryTransaction outer;
    {
      TRegistryTransaction inner;
      added = Change();
    }
    ExpectAsBefore(added);
    EXPECT_EQ(
        MessageOf<EOSError>([&] { outer.Commit(); }),
        "The registry changes were dropped: a transaction within this one ended without being committed.");
  }
  ExpectAsBefore(added);
  EXPECT_EQ(RegCloseKey(added), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RegistryTransaction,
                         ::testing::Values(TTestRegistryKind::Memory, TTestRegistryKind::Platform),
                         [](const auto& info) { return TestRegistryName(info.param); });

}  // namespace
