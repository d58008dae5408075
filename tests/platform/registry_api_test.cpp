// The registry calls keep Win32's contracts, on the memory registry and on the platform's own
// (hive files on Linux, the real registry on Windows).
#include <gtest/gtest.h>

#include <set>

#include "platform/base/Unicode.h"
#include "platform/registry/Registry.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// Runs each TEST_P below once per registry kind, so an expectation here has to hold for both. The
// helpers check with EXPECT, which lets a test go on after a failure with a null handle.
class RegistryApi : public ::testing::TestWithParam<TTestRegistryKind> {
 protected:
  RegistryApi() : Reg(GetParam()) {}

  // The handle belongs to the caller, who has to close it. An existing key is opened rather than
  // refused, and the disposition tells the two cases apart.
  HKEY Create(HKEY parent, const WideChar* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, disposition),
        ERROR_SUCCESS);
    return key;
  }
  // A null path opens the parent itself again, which gives a second handle on the same key with
  // other rights.
  HKEY Open(HKEY parent, const WideChar* path, REGSAM sam) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, path, 0, sam, &key), ERROR_SUCCESS);
    return key;
  }
  // Asks for index 0, 1, 2 and so on until a call fails. An error other than the end of the list
  // also stops the loop, so a refused handle gives an empty list.
  std::vector<WideString> SubKeys(HKEY key) {
    std::vector<WideString> names;
    WideChar name[300];
    for (DWORD i = 0;; ++i) {
      // Set again for each name, because the call replaces the buffer size with the length of the
      // name it returned. After "er" it would be 2, too small for the next name.
      DWORD length = 300;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }
  std::set<WideString> ValueNames(HKEY key) {
    std::set<WideString> names;
    WideChar name[300];
    for (DWORD i = 0;; ++i) {
      DWORD length = 300;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace(name, length);
    }
    return names;
  }

  TTestRegistry Reg;
};

TEST_P(RegistryApi, KeysOpenWithoutRegardToCaseAndEnumerateInNameOrder) {
  DWORD disposition = 0;
  RegCloseKey(Create(Reg.Key(), u"beta", KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The second spelling finds the first key, and the list below still shows "beta": the case given
  // at creation is kept.
  RegCloseKey(Create(Reg.Key(), u"BETA", KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // One call makes the missing keys on the way too: Alpha, then deep, then er.
  RegCloseKey(Create(Reg.Key(), u"Alpha\\deep\\er"));
  // A forward slash is an ordinary character in a key name, so this is one key and not two levels.
  RegCloseKey(Create(Reg.Key(), u"gamma/slash"));

  // The order comes from the names and not from their creation, since beta was made before Alpha.
  EXPECT_EQ(SubKeys(Reg.Key()), (std::vector<WideString>{u"Alpha", u"beta", u"gamma/slash"}));
  HKEY deep = Open(Reg.Key(), u"ALPHA\\DEEP", KEY_READ);
  EXPECT_EQ(SubKeys(deep), std::vector<WideString>{u"er"});
  RegCloseKey(deep);
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExW(Reg.Key(), u"Alpha\\nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
}

TEST_P(RegistryApi, SubkeyPathsFollowWin32Rules) {
  struct Case {
    const WideChar* path;
    LSTATUS create;
  } cases[] = {
      {u"\\lead", ERROR_BAD_PATHNAME},  // a leading backslash
      {u"a\\\\b", ERROR_SUCCESS},       // empty names between separators are skipped
      {u"trail\\", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    // Starts as null so that a case whose creation is refused has nothing to close.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(Reg.Key(), c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              c.create)
        << WideToUtf8(c.path);
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
  // The key made above with a doubled separator is found under the plain path, so no level with an
  // empty name was stored between a and b.
  EXPECT_EQ(RegOpenKeyExW(Reg.Key(), u"a\\b", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(Reg.Key(), u"\\a", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  // A none or empty subkey opens the key itself.
  EXPECT_EQ(RegOpenKeyExW(Reg.Key(), nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_P(RegistryApi, EveryValueTypeKeepsItsBytes) {
  // Three bytes are no whole number of 16-bit characters and have no terminator. Stored as REG_SZ
  // below, they must come back unpadded and uncut.
  const RawBytes odd("\x01\x02\x03", 3);
  // The type is only a label for the bytes: a REG_DWORD of 2 or 8 bytes is accepted and returned
  // at that size. Lengths are passed explicitly because a zero byte would otherwise end the data,
  // leaving nothing of the one that begins with \x00.
  struct Case {
    const WideChar* name;
    DWORD type;
    RawBytes data;
  } cases[] = {
      {u"", REG_SZ, SzBytes(u"default")},
      {u"sz", REG_SZ, SzBytes(u"caf\u00e9 \u0416 \U0001F600")},
      {u"expand", REG_EXPAND_SZ, SzBytes(u"%HOME%\\x")},
      {u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0", 4))},
      {u"dword", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
      {u"qword", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {u"binary", REG_BINARY, RawBytes("\x00\xff\x10", 3)},
      {u"empty", REG_BINARY, RawBytes()},
      {u"none", REG_NONE, odd},
      {u"oddsz", REG_SZ, odd},
      {u"shortdword", REG_DWORD, RawBytes("\x01\x00", 2)},
      {u"pointer", REG_DWORD, RawBytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {u"big endian", REG_DWORD_BIG_ENDIAN, RawBytes("\x00\x00\x00\x01", 4)},
  };
  // The values are all stored before the first is read, so one that overwrote or shortened another
  // is noticed.
  for (const Case& c : cases) ASSERT_EQ(SetTestValue(Reg.Key(), c.name, c.type, c.data), ERROR_SUCCESS);
  for (const Case& c : cases) {
    const TTestValue v = ReadTestValue(Reg.Key(), c.name);
    EXPECT_TRUE(v.Found) << WideToUtf8(c.name);
    EXPECT_EQ(v.Type, c.type) << WideToUtf8(c.name);
    EXPECT_EQ(v.Data, c.data) << WideToUtf8(c.name);
  }
  // The unnamed value answers to none and to the empty name.
  DWORD size = 0;
  // With no data buffer the call reports just the size, in bytes: "default" has 7 characters and a
  // terminator, 8 times 2, so 16.
  EXPECT_EQ(RegQueryValueExW(Reg.Key(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, SzBytes(u"default").size());
}

TEST_P(RegistryApi, SmallBuffersGetMoreDataAndTheSizeNeeded) {
  ASSERT_EQ(SetTestValue(Reg.Key(), u"Bee", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  RegCloseKey(Create(Reg.Key(), u"abc"));

  uint8_t byte = 0;
  DWORD size = 1, type = 0;
  // One byte is offered for four. The call fails but still stores the size needed, so a caller can
  // allocate that much and ask again.
  EXPECT_EQ(RegQueryValueExW(Reg.Key(), u"Bee", nullptr, &type, &byte, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  size = 0;
  // Without a buffer the same question is a size query and succeeds, even though size went in as
  // 0.
  EXPECT_EQ(RegQueryValueExW(Reg.Key(), u"Bee", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(Reg.Key(), u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  WideChar name[8];
  DWORD length = 3;  // "Bee" needs 4 with its terminator
  EXPECT_EQ(RegEnumValueW(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The length means two things: going in it counts room for the terminator, 4 for "Bee", and
  // coming out it leaves the terminator out, 3.
  length = 4;
  EXPECT_EQ(RegEnumValueW(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(WideString(name), u"Bee");
  // Restored to the full buffer so that the missing index 1 is the only possible reason for the
  // failure.
  length = 8;
  EXPECT_EQ(RegEnumValueW(Reg.Key(), 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Key names follow the same rule: "abc" does not fit in 3 characters because of its terminator.
  length = 3;
  EXPECT_EQ(RegEnumKeyExW(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 8;
  EXPECT_EQ(RegEnumKeyExW(Reg.Key(), 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  // The longest names are counted in characters without the terminator, so a caller adds one for
  // its buffer. The longest data is in bytes: 4 for the one dword.
  ASSERT_EQ(RegQueryInfoKeyW(Reg.Key(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  EXPECT_EQ(maxSubKey, 3u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(maxName, 3u);
  EXPECT_EQ(maxData, 4u);
}

TEST_P(RegistryApi, SmallBuffersOfTheAnsiCallsGetMoreDataAndTheSizeNeeded) {
  ASSERT_EQ(SetTestValue(Reg.Key(), u"Bee", REG_DWORD, RawBytes("\1\2\3\4", 4)), ERROR_SUCCESS);
  RegCloseKey(Create(Reg.Key(), u"abc"));

  uint8_t data[8] = {};
  DWORD size = 1;
  EXPECT_EQ(RegQueryValueExA(Reg.Key(), "Bee", nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // The value starts with byte 1, so a 0 here shows that the refused call did not copy the part
  // that would have fitted.
  EXPECT_EQ(data[0], 0);

  char name[8] = {};
  DWORD length = 3;  // "Bee" needs 4 with its terminator
  // The query above left 4 in size. Offering the whole buffer again leaves the name as the only
  // thing that is too small in the next call.
  size = sizeof data;
  EXPECT_EQ(RegEnumValueA(Reg.Key(), 0, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  length = 4;
  EXPECT_EQ(RegEnumValueA(Reg.Key(), 0, name, &length, nullptr, nullptr, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::string(name), "Bee");
  // The size returned by the call limits the comparison to the 4 bytes of the value, out of a
  // buffer of 8.
  EXPECT_EQ(RawBytes(reinterpret_cast<const char*>(data), size), RawBytes("\1\2\3\4", 4));

  length = 3;
  EXPECT_EQ(RegEnumKeyExA(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 4;
  EXPECT_EQ(RegEnumKeyExA(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::string(name), "abc");
}

TEST_P(RegistryApi, HandlesKeepTheirAccessRights) {
  ASSERT_EQ(SetTestValue(Reg.Key(), u"v", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  // The rights belong to the handle and not to the key: this one may only read, while Reg.Key()
  // keeps full access to the same key.
  HKEY reader = Open(Reg.Key(), nullptr, KEY_READ);
  EXPECT_EQ(SetTestValue(reader, u"v", REG_SZ, SzBytes(u"y")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  // KEY_WRITE does not include reading, so both enumerations and even the query for a size are
  // refused.
  HKEY writer = Open(Reg.Key(), nullptr, KEY_WRITE);
  WideChar name[8];
  DWORD length = 8, size = 0;
  EXPECT_EQ(RegEnumKeyExW(writer, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumValueW(writer, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(writer);
  // Read through the handle with full access: neither the refused write of "y" nor the refused
  // deletion took effect.
  EXPECT_EQ(ReadTestValue(Reg.Key(), u"v").Data, SzBytes(u"x"));
}

TEST_P(RegistryApi, DeletingKeysFollowsWin32Rules) {
  RegCloseKey(Create(Reg.Key(), u"parent\\child"));
  // A key with subkeys is not deleted along with them. The child has to go first, after which the
  // same call succeeds further down.
  EXPECT_EQ(RegDeleteKeyW(Reg.Key(), u"parent"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKeyW(Reg.Key(), u"nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(Reg.Key(), u"nothing"), ERROR_FILE_NOT_FOUND);

  // An open handle does not prevent the deletion. It stays valid as a handle, but work through it
  // reports ERROR_KEY_DELETED, and it still has to be closed.
  HKEY child = Open(Reg.Key(), u"parent\\child", KEY_ALL_ACCESS);
  EXPECT_EQ(RegDeleteKeyW(Reg.Key(), u"parent\\child"), ERROR_SUCCESS);
  EXPECT_EQ(SetTestValue(child, u"v", REG_SZ, SzBytes(u"x")), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKeyW(child, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  HKEY below = nullptr;
  EXPECT_EQ(RegCreateKeyExW(child, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(Reg.Key(), u"parent"), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(Reg.Key()).empty());
}

TEST_P(RegistryApi, PredefinedKeysAndRemoteConnections) {
  HKEY key = nullptr;
  // No machine name means the local registry, and the predefined key comes back as itself, so
  // there is no new handle to close.
  EXPECT_EQ(RegConnectRegistryW(nullptr, HKEY_CURRENT_USER, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_CURRENT_USER);
  // The .invalid ending is reserved and never names a real host, so the result does not depend on
  // the network of the test machine.
  EXPECT_EQ(RegConnectRegistryW(u"\\\\no-such-host.invalid", HKEY_LOCAL_MACHINE, &key), ERROR_BAD_NETPATH);
  // Closing a predefined key succeeds without ending its use: the open further down still goes
  // through it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // A number that was never handed out as a handle is answered with an error code, by the close as
  // well as by the open.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t{0x1234}), u"x", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
  // The test key is reachable from the predefined key directly.
  ASSERT_EQ(SetTestValue(Reg.Key(), u"v", REG_DWORD, RawBytes("\7\0\0\0", 4)), ERROR_SUCCESS);
  // KeyPath() is relative to HKEY_CURRENT_USER, so this reaches the test key by a full path
  // instead of the handle Reg holds.
  key = Open(HKEY_CURRENT_USER, Reg.KeyPath().c_str(), KEY_READ);
  EXPECT_EQ(ReadTestValue(key, u"v").Data, RawBytes("\7\0\0\0", 4));
  RegCloseKey(key);
}

TEST_P(RegistryApi, AnsiCallsConvertNamesAndTextsWithTheCodePage) {
  const std::string text = "caf\xE9";  // Windows-1252
  // The size is in bytes and includes the terminator: four characters and a zero make 5. Read back
  // through the wide calls, byte E9 has become U+00E9.
  ASSERT_EQ(RegSetValueExA(Reg.Key(), "n\xE9", 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()), 5),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadTestValue(Reg.Key(), u"n\u00e9").Data, SzBytes(u"caf\u00e9"));

  char name[16];
  uint8_t data[16];
  DWORD length = 16, size = 16, type = 0;
  ASSERT_EQ(RegEnumValueA(Reg.Key(), 0, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, length), "n\xE9");
  EXPECT_EQ(type, REG_SZ);
  // The size returned is that of the converted text, 5 bytes rather than the 10 of the wide form.
  // The expected string needs its explicit length to include the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("caf\xE9\0", 5));

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(Reg.Key(), "k\xE9y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(SubKeys(Reg.Key()), std::vector<WideString>{u"k\u00e9y"});
  EXPECT_EQ(RegDeleteKeyA(Reg.Key(), "K\xC9Y"), ERROR_SUCCESS);  // case ignored beyond ASCII too
}

// The last argument names each run after its registry kind instead of a bare index, so a failure
// shows which registry broke the contract.
INSTANTIATE_TEST_SUITE_P(Drivers, RegistryApi,
                         ::testing::Values(TTestRegistryKind::Memory, TTestRegistryKind::Platform),
                         [](const auto& info) { return TestRegistryName(info.param); });

// ---- The memory registry's own features -------------------------------------------------------

TEST(MemoryRegistry, InjectedFailuresChangeNothingAndAreCounted) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  TMemoryRegistry& memory = *reg.Memory();
  const WideString path = reg.KeyPath();
  HKEY key = nullptr;
  // The key is made before the rules are set, so the failed open below comes from the rule and not
  // from a missing key.
  ASSERT_EQ(RegCreateKeyExW(reg.Key(), u"locked", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A rule names its target by root and full path, and letter case does not matter: the calls
  // below use TITLE, PDF and Locked and are still caught.
  memory.FailSetValue(HKEY_CURRENT_USER, path, WideString(u"Title"), ERROR_ACCESS_DENIED);
  memory.FailCreateKey(HKEY_CURRENT_USER, path + u"\\pdf", ERROR_WRITE_FAULT);
  memory.FailOpenKey(HKEY_CURRENT_USER, path + u"\\locked", ERROR_ACCESS_DENIED);

  EXPECT_EQ(SetTestValue(reg.Key(), u"TITLE", REG_SZ, SzBytes(u"x")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetTestValue(reg.Key(), u"Other", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExW(reg.Key(), u"PDF", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_WRITE_FAULT);
  EXPECT_EQ(RegOpenKeyExW(reg.Key(), u"Locked", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  // One each for the value, the new key and the open. The write to "Other" matched no rule and is
  // not counted.
  EXPECT_EQ(memory.Failures(), 3);
  EXPECT_FALSE(ReadTestValue(reg.Key(), u"Title").Found);

  memory.ClearFailures();
  EXPECT_EQ(SetTestValue(reg.Key(), u"Title", REG_SZ, SzBytes(u"x")), ERROR_SUCCESS);
  EXPECT_EQ(memory.OpenHandleCount(), 1);  // the test key's own
}

TEST(MemoryRegistry, AKeyAHundredThousandLevelsDeepIsCreatedWalkedAndDeleted) {
  // Each call costs the depth of the path it is given, not of the key it lands on: a walk down
  // one level at a time stays linear. Only while a failure rule is set is a key's path built.
  constexpr size_t kDepth = 100'000;
  TTestRegistry reg(TTestRegistryKind::Memory);
  WideString path = u"d";
  // Builds 100,000 names joined by 99,999 separators, 199,999 characters in all, which the single
  // create call below turns into as many nested keys.
  for (size_t i = 1; i < kDepth; ++i) path += u"\\d";
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyExW(reg.Key(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);

  // levels[i] is the handle at depth i, with the test key at 0, so the walk ends with 100,001
  // entries, all of them open at once.
  std::vector<HKEY> levels{reg.Key()};
  for (size_t i = 0; i < kDepth; ++i) {
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(levels.back(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(subKeys, 1u) << i;
    // Each step opens the subkey by its one-letter name in the other case, relative to the handle
    // above it.
    ASSERT_EQ(RegOpenKeyExW(levels.back(), u"D", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << i;
    levels.push_back(key);
  }
  EXPECT_EQ(SetTestValue(levels.back(), u"v", REG_DWORD, RawBytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  // The rule gives the full path, while the handle it has to match was reached one level at a
  // time.
  reg.Memory()->FailSetValue(HKEY_CURRENT_USER, reg.KeyPath() + u"\\" + path, WideString(u"v"),
                             ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetTestValue(levels.back(), u"v", REG_DWORD, RawBytes("\2\0\0\0", 4)), ERROR_ACCESS_DENIED);
  reg.Memory()->ClearFailures();
  // Still 1 and not 2: the refused write left the earlier value in place.
  EXPECT_EQ(ReadTestValue(levels.back(), u"v").Data, RawBytes("\1\0\0\0", 4));

  // Deleted from the bottom up, each key once its subkey is gone.
  for (size_t i = kDepth; i-- > 0;) {
    // i runs from 99,999 down to 0. The handle of the doomed key is closed first, and its parent
    // levels[i] is still open for the deletion. levels[0] is not closed here because it belongs to
    // reg.
    RegCloseKey(levels[i + 1]);
    ASSERT_EQ(RegDeleteKeyW(levels[i], u"d"), ERROR_SUCCESS) << i;
  }
  // Drops the handles that were closed in the loop and keeps just the test key's.
  levels.resize(1);
  EXPECT_EQ(RegOpenKeyExW(reg.Key(), u"d", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.Memory()->OpenHandleCount(), 1);  // the test key's own
}

}  // namespace
