// An import into the in-memory registry with each allocation failing in turn
// (support/AllocationFailure.h): a failure raises std::bad_alloc and changes nothing, closes every
// handle it opened and leaks nothing; a run that completes gives the whole import.
#include <gtest/gtest.h>

#include "platform/registry/RegEditFile.h"
#include "support/AllocationFailure.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// The tree as the registry editor writes it; the call's code when it fails.
std::string Exported(const WideString& path) {
  std::vector<TRegFileKey> keys;
  const LSTATUS rc = ExportRegistryTree(path, keys);
  return rc == ERROR_SUCCESS ? WriteRegFile(keys) : "(code " + std::to_string(rc) + ")";
}

}  // namespace

TEST(AllocationFailure, ImportIntoTheMemoryRegistryChangesNothing) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  const WideString base = u"HKEY_CURRENT_USER\\" + reg.KeyPath();
  const std::vector<TRegFileKey> before{
      {base + u"\\kept", false, {{u"v", false, REG_SZ, SzBytes(u"a text longer than a short string")}}},
      {base + u"\\gone\\deep", false, {{u"w", false, REG_DWORD, RawBytes(4, '\1')}}}};
  const std::vector<TRegFileKey> changes{
      {base + u"\\kept",
       false,
       {{u"v", true, REG_NONE, {}}, {u"a value of a long name", false, REG_BINARY, "xyz"}}},
      {base + u"\\gone", true, {}},
      {base + u"\\made\\deeper\\still", false, {{u"", false, REG_SZ, SzBytes(u"default")}}}};
  const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  std::string whole;
  TAllocationFailureLoop loop;
  while (loop.Next()) {
    SCOPED_TRACE("allocation " + std::to_string(loop.FailAt()));
    ImportRegistryKeys({{base + u"\\made", true, {}}});
    ImportRegistryKeys(before);
    const std::string start = Exported(base);
    const auto run = loop.Run([&] { ImportRegistryKeys(changes); });
    EXPECT_EQ(reg.Memory()->OpenHandleCount(), 1);  // the test key's own
    if (loop.FailAt() == 0) {
      ASSERT_FALSE(run.Raised) << run.Message;
      whole = Exported(base);
      ASSERT_NE(whole, start);
    } else if (run.Raised) {
      EXPECT_EQ(run.Message, std::bad_alloc().what());
      EXPECT_EQ(Exported(base), start);
    } else {
      EXPECT_EQ(Exported(base), whole);
    }
    EXPECT_TRUE(TAllocationFailureLoop::NoLeaks());
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failures)
      break;
  }
}
