// Registry transactions on the hive files: nothing is written before Commit, Commit writes every
// changed hive or none, and the changes go on top of what another process wrote meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "FileTestSupport.h"
#include "platform/registry/HiveFileRegistry.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// Checks that a registry transaction holds changes in memory and puts them in the hive files as
// one unit. Set and Get go through the registry calls, opening and closing a key each time, while
// the fixture points those calls at a driver on a temporary folder. The tests compare raw file
// bytes to see what reached the disk, and install a second driver on the same folder to read or
// write without the first one's held state. A transaction covers the scope of its object, and
// leaving that scope without a successful Commit drops its changes.
LSTATUS Set(HKEY root, const WideChar* path, const WideChar* name, const RawBytes& data) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = SetTestValue(key, name, REG_BINARY, data);
  RegCloseKey(key);
  return rc;
}

// A missing key or value becomes a marker text, so a failed comparison shows which of the two was
// absent.
RawBytes Get(HKEY root, const WideChar* path, const WideChar* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  const TTestValue value = ReadTestValue(key, name);
  RegCloseKey(key);
  return value.Found ? value.Data : "(no value)";
}

class HiveTransaction : public ::testing::Test {
 protected:
  // The member order matters: the folder exists before the driver that names it, and on
  // destruction the override goes first and the folder last.
  HiveTransaction() : Driver(Dir.Path().u16string()), Use(Driver) {}
  std::filesystem::path User() const { return Dir.Path() / "user.reg"; }
  std::filesystem::path Machine() const { return Dir.Path() / "system.reg"; }

  TempDir Dir;
  THiveFileRegistry Driver;
  TRegistryDriverOverride Use;
};

TEST_F(HiveTransaction, NothingIsWrittenBeforeCommitThenEveryChangedHive) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "old"), ERROR_SUCCESS);
  // Set closed its key outside a transaction, so the old value is already on disk and these bytes
  // are the baseline.
  const std::string user = ReadBytes(User());
  TRegistryTransaction transaction;
  ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "new"), ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, u"Software\\k", u"m", "new"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Flushing and closing normally write the hive; inside a transaction they must succeed and still
  // leave the file alone.
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(ReadBytes(User()), user);
  EXPECT_FALSE(std::filesystem::exists(Machine()));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "new");

  transaction.Commit();
  // A new driver holds nothing in memory, so what it returns must come from the files.
  THiveFileRegistry other(Dir.Path().u16string());
  TRegistryDriverOverride useOther(other);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "new");
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, u"Software\\k", u"m"), "new");
}

TEST_F(HiveTransaction, ACommitThatCannotWriteOneHiveChangesNone) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "old"), ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, u"Software\\k", u"m", "old"), ERROR_SUCCESS);
  const std::string user = ReadBytes(User()), machine = ReadBytes(Machine());
  std::string message;
  {
    TRegistryTransaction transaction;
    // system.reg is written first (names in order), then user.reg grows beyond the size limit.
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, u"Software\\k", u"m", "new"), ERROR_SUCCESS);
    // 8192 bytes of data cannot fit under the 4096-byte limit set below, whereas the small
    // system.reg can.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", RawBytes(8192, 'n')), ERROR_SUCCESS);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; ignored, the write fails with an error that
    // Commit can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering only the soft limit lets an unprivileged process raise it again afterwards.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    message = MessageOf<EFCreateError>([&] { transaction.Commit(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, u"Software\\k", u"m"), "new");  // still held
  }
  EXPECT_EQ(message, "Cannot create file \"" + User().native() + "\". File too large");
  EXPECT_EQ(ReadBytes(Machine()), machine);
  EXPECT_EQ(ReadBytes(User()), user);
  EXPECT_EQ(Dir.Entries().size(), 4u) << "no staging file left";    // the hives and their locks
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, u"Software\\k", u"m"), "old");  // dropped
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "old");
}

TEST_F(HiveTransaction, ChangesGoOnTopOfWhatAnotherProcessWroteMeanwhile) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "old"), ERROR_SUCCESS);
  // The inner override lasts for one call, and its write reaches the file at once although the
  // first driver's transaction is open.
  const auto otherProcessSets = [&](const WideChar* name) {
    THiveFileRegistry other(Dir.Path().u16string());
    TRegistryDriverOverride useOther(other);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", name, "theirs"), ERROR_SUCCESS);
  };
  {
    TRegistryTransaction transaction;
    ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "ours"), ERROR_SUCCESS);
    otherProcessSets(u"b");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"b"), "theirs");  // read again, ours made again on it
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "ours");
    // Nothing is read between this write and Commit, so Commit itself has to pick up c.
    otherProcessSets(u"c");
    transaction.Commit();
  }
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"c"), "theirs");
  {
    THiveFileRegistry other(Dir.Path().u16string());
    TRegistryDriverOverride useOther(other);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "ours");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"b"), "theirs");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"c"), "theirs");
  }
  // Dropped: the file as the other process left it.
  {
    TRegistryTransaction transaction;
    ASSERT_EQ(Set(HKEY_CURRENT_USER, u"k", u"v", "dropped"), ERROR_SUCCESS);
    // With v held as "dropped", d goes to the file; afterwards v is the "ours" committed earlier
    // and d is kept.
    otherProcessSets(u"d");
  }
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"v"), "ours");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"k", u"d"), "theirs");
}

}  // namespace
