// The hive files with each allocation failing in turn (support/AllocationFailure.h): reading a
// hive leaves its file alone, and an import into two hives changes neither when memory runs out.
// Each failure raises std::bad_alloc, closes every handle and file it opened, leaves no staging
// file behind and leaks nothing; the driver then reads and writes as if nothing had happened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "FileTestSupport.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/RegEditFile.h"
#include "support/AllocationFailure.h"
#include "support/OpenFiles.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// Gives the stored sample as bytes, which the tests then write into their own temporary folder, so
// the sample itself is not the file a driver works on.
std::string Fixture(const std::string& name) {
  return ReadBytes(std::filesystem::path(VLMX_TEST_DATA_DIR) / "platform" / "registry" / name);
}

// A passing EXPECT records no part in googletest, so in these tests the count grows when a check
// fails. The loops compare it with its value from before the first round and stop after a round
// that failed, rather than repeat one fault for each later allocation.
int Failures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// A file's content and identity.
struct TFileState {
  std::string Bytes;
  // Inode and time catch a file that was rewritten with the same bytes, which a comparison of the
  // content alone would miss.
  ino_t Inode = 0;
  int64_t Modified = 0;
  bool operator==(const TFileState&) const = default;
};

// A file that can't be examined gives the empty default state, so a hive that vanished differs
// from the state recorded earlier.
TFileState StateOf(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  // The cast comes before the multiplication to keep it in 64 bits: 2 s and 5 ns become
  // 2000000005.
  return {ReadBytes(p), st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The export of a tree as the registry editor writes it; the call's code when it fails.
std::string Exported(const WideString& path) {
  // A failure becomes text so that it shows up in the comparison instead of ending the test: code
  // 5 gives "(code 5)", which no expected export equals.
  std::vector<TRegFileKey> keys;
  const LSTATUS rc = ExportRegistryTree(path, keys);
  return rc == ERROR_SUCCESS ? WriteRegFile(keys) : "(code " + std::to_string(rc) + ")";
}

std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

::testing::AssertionResult OutOfMemory(const TAllocationFailureLoop::TRun& run) {
  // Needs a stored exception, since rethrowing a null one is undefined; both callers test
  // run.Raised first. Another exception type falls through to the failure result with its message.
  try {
    std::rethrow_exception(run.Raised);
  } catch (const std::bad_alloc&) {
    return ::testing::AssertionSuccess();
  } catch (...) {
  }
  return ::testing::AssertionFailure() << "raised \"" << run.Message << "\"";
}

}  // namespace

TEST(AllocationFailure, HiveReadLeavesTheFileAlone) {
  TempDir dir;
  WriteBytes(dir.Path() / "user.reg", Fixture("wine-user.reg"));
  const TFileState file = StateOf(dir.Path() / "user.reg");
  const int openFiles = OpenFileCount();
  const int failures = Failures();
  std::string whole;
  TAllocationFailureLoop loop;
  // The round where FailAt() is 0 runs without a failure and fills the expected text, so it has to
  // come before the rounds that compare with it.
  while (loop.Next()) {
    SCOPED_TRACE("allocation " + std::to_string(loop.FailAt()));
    {
      // The driver lives in its own block so that it is gone before the file, open file and leak
      // checks below. The override is declared after it and therefore ends first, while the driver
      // still exists.
      THiveFileRegistry driver(dir.Path().u16string());
      TRegistryDriverOverride use(driver);
      std::vector<TRegFileKey> keys;
      // Room for 64 keys is taken before Run, which keeps this allocation out of the tested call.
      keys.reserve(64);
      LSTATUS rc = ERROR_SUCCESS;
      const auto run = loop.Run([&] { rc = ExportRegistryTree(u"HKEY_CURRENT_USER", keys); });
      EXPECT_EQ(driver.OpenHandleCount(), 0);
      if (loop.FailAt() == 0) {
        ASSERT_FALSE(run.Raised) << run.Message;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        whole = WriteRegFile(keys);
      } else if (run.Raised) {
        EXPECT_TRUE(OutOfMemory(run));
      } else {
        // A round may also end without an exception. Then the result has to be complete: a
        // shortened export with a success code would be a failure swallowed on the way.
        EXPECT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(WriteRegFile(keys), whole);
      }
      // The driver reads on as if nothing had happened.
      EXPECT_EQ(Exported(u"HKEY_CURRENT_USER"), whole);
      EXPECT_EQ(driver.OpenHandleCount(), 0);
    }
    EXPECT_EQ(StateOf(dir.Path() / "user.reg"), file);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"user.reg"});
    EXPECT_EQ(OpenFileCount(), openFiles);
    EXPECT_TRUE(TAllocationFailureLoop::NoLeaks());
    if (Failures() > failures) break;
  }
}

TEST(AllocationFailure, ImportIntoTwoHivesChangesNeither) {
  TempDir dir;
  const std::string user = Fixture("wine-user.reg");
  // The key already exists here with one value, so the import below both deletes from this hive
  // and adds to it.
  const std::string machine =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\vlmx] 1797275588\n#time=1dd8bff279c1e04\n\"kept\"=\"machine\"\n";
  // Keys made and deleted, values set and deleted, in both hives; the first change to each hive
  // makes keys.
  const std::vector<TRegFileKey> keys = ParseRegFile(
      WideToUtf8(u"Windows Registry Editor Version 5.00\r\n\r\n"
                 u"[HKEY_LOCAL_MACHINE\\Software\\vlmx\\a key of a long name\\and one below]\r\n\r\n"
                 u"[HKEY_CURRENT_USER\\Software\\vlmx\\another key of a long name]\r\n\r\n"
                 u"[HKEY_CURRENT_USER\\Software\\VT]\r\n\"Dw\"=dword:00000007\r\n\"Str\"=-\r\n"
                 u"\"New value of a long name\"=\"a text longer than a short string\"\r\n\r\n"
                 u"[-HKEY_CURRENT_USER\\Software\\VT2]\r\n\r\n"
                 u"[HKEY_CURRENT_USER\\Software\\vlmx\\made\\deep]\r\n@=hex:01,02,03\r\n\r\n"
                 u"[HKEY_LOCAL_MACHINE\\Software\\vlmx]\r\n\"kept\"=-\r\n\"added\"=dword:00000001\r\n"),
      u"import.reg");
  const int openFiles = OpenFileCount();
  const int failures = Failures();
  std::string wholeUser, wholeMachine;
  TAllocationFailureLoop loop;
  while (loop.Next()) {
    SCOPED_TRACE("allocation " + std::to_string(loop.FailAt()));
    // Both files are written anew in each round because an import that succeeds changes them.
    // Their states are taken after that, as the write alters the recorded times.
    WriteBytes(dir.Path() / "user.reg", user);
    WriteBytes(dir.Path() / "system.reg", machine);
    const TFileState userFile = StateOf(dir.Path() / "user.reg");
    const TFileState machineFile = StateOf(dir.Path() / "system.reg");
    {
      THiveFileRegistry driver(dir.Path().u16string());
      TRegistryDriverOverride use(driver);
      const std::string userBefore = Exported(u"HKEY_CURRENT_USER");
      const std::string machineBefore = Exported(u"HKEY_LOCAL_MACHINE");
      const auto run = loop.Run([&] { ImportRegistryKeys(keys); });
      EXPECT_EQ(driver.OpenHandleCount(), 0);
      if (loop.FailAt() == 0) {
        ASSERT_FALSE(run.Raised) << run.Message;
        wholeUser = Exported(u"HKEY_CURRENT_USER");
        wholeMachine = Exported(u"HKEY_LOCAL_MACHINE");
        // Without this check an import that did nothing would pass the later comparisons too.
        ASSERT_NE(wholeUser, userBefore);
        ASSERT_NE(wholeMachine, machineBefore);
      } else if (run.Raised) {
        EXPECT_TRUE(OutOfMemory(run));
        // Both files are compared, because a failure while the second hive is handled must not
        // leave the first one already replaced.
        EXPECT_EQ(StateOf(dir.Path() / "user.reg"), userFile);
        EXPECT_EQ(StateOf(dir.Path() / "system.reg"), machineFile);
        // The driver's own view has to be back as well: changes left in memory could otherwise
        // reach the files with a later close.
        EXPECT_EQ(Exported(u"HKEY_CURRENT_USER"), userBefore);
        EXPECT_EQ(Exported(u"HKEY_LOCAL_MACHINE"), machineBefore);
      } else {
        EXPECT_EQ(Exported(u"HKEY_CURRENT_USER"), wholeUser);
        EXPECT_EQ(Exported(u"HKEY_LOCAL_MACHINE"), wholeMachine);
      }
      EXPECT_EQ(driver.OpenHandleCount(), 0);
    }
    // The lock files may stay beside the hives. Another name, such as that of a staging file,
    // fails and is printed.
    for (const std::string& name : Names(dir.Path()))
      EXPECT_TRUE(name == "user.reg" || name == "system.reg" || name == "user.reg.lock" ||
                  name == "system.reg.lock")
          << name;
    EXPECT_EQ(OpenFileCount(), openFiles);
    EXPECT_TRUE(TAllocationFailureLoop::NoLeaks());
    if (Failures() > failures) break;
  }
}
