// TrsRegData: the registry layout both ways, root paths, empty sections, modes, progress, the
// error texts, and saves that fail part-way; on the memory registry and on the platform's own.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"
#include "storage/registry/rsRegData.h"
#include "storage/rsStorageClasses.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"
#include "support/SmallStack.h"
#include "xml_test_support.h"

using namespace vlmx;

using namespace Registry;
using Strings = std::vector<std::string>;

namespace {

// Gives the low `bytes` bytes of value, lowest first, the order in which the expected registry
// data is laid out: Le(90, 4) is 5A 00 00 00. At most 8 bytes may be asked for, since a shift by
// 64 bits or more is undefined.
RawBytes Le(uint64_t value, int bytes) {
  RawBytes out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// Builds the 10-byte form that the typed binaries have: a 2-byte tag, then 8 bytes of payload.
// Tagged(9, 42) is 09 00 2A 00 00 00 00 00 00 00.
RawBytes Tagged(uint16_t tag, uint64_t bits) { return Le(tag, 2) + Le(bits, 8); }

// Copies the bits instead of converting the number, so 1.5 gives 0x3FF8000000000000 and not 1. The
// memcpy avoids the undefined behaviour of reading a double through a uint64_t pointer.
uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Joins a storage to a TrsRegData that works below a key of the test's own. The parameter picks
// the registry, so each test body must hold for both kinds. Tests write and read through Storage,
// and use Put, Raw and Exists to reach the registry without the class under test.
class RegData : public ::testing::TestWithParam<TTestRegistryKind> {
 protected:
  // Reg has to be ready before the body runs, because Root() asks it for the key path. The root
  // key itself is not created here, and AMissingRootKeyLoadsNothing depends on that.
  RegData() : Reg(GetParam()) {
    FormatSettings() = TFormatSettings{};  // the texts of floats and dates below
    Storage.SetOptions({});
    Data.SetRootKey(rkCurrentUser);
    Data.SetRootPath(Root());
    Data.SetUnicode(true);
    Storage.SetStorageData(&Data);
  }
  // Runs before the members are destroyed, so Storage lets go of Data while both still exist. The
  // format settings outlive the fixture and are reset for whatever test comes next.
  ~RegData() override {
    Storage.SetStorageData(nullptr);
    ResetFormatSettings();
  }

  // One level below the test's key, so a save can clear or remove this key while the test's own
  // key stays.
  WideString Root() const { return Reg.KeyPath() + u"\\vellumix3"; }
  // The root key (opened for the check, closed by the caller).
  HKEY OpenRoot(const WideString& below = WideString()) {
    HKEY key = nullptr;
    const WideString path = below.empty() ? Root() : Root() + u"\\" + below;
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. After a failed open the caller gets the key as the call left it,
    // and the failure names the path.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
        << U8(path);
    return key;
  }
  // Any failure to open counts as absent, not only a missing key. Unlike OpenRoot, it records no
  // test failure, so it suits keys that are expected to be gone.
  bool Exists(const WideString& below) {
    HKEY key = nullptr;
    const WideString path = below.empty() ? Root() : Root() + u"\\" + below;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Reads the value's type and bytes as the registry holds them. The key must exist, or OpenRoot
  // records a failure; a value that is missing from an existing key shows as Found being false.
  TTestValue Raw(const WideString& below, const WideString& name) {
    HKEY key = OpenRoot(below);
    TTestValue v = ReadTestValue(key, name);
    RegCloseKey(key);
    return v;
  }
  // Writes a value of any type and size, including ones that Storage would not produce.
  // RegCreateKeyExW makes the missing keys on the way. Only a backslash separates keys here, so
  // "a/b" is a single key. A failed ASSERT leaves this method but not the test that called it.
  void Put(const WideString& below, const WideString& name, DWORD type, const RawBytes& data) {
    HKEY key = nullptr;
    const WideString path = below.empty() ? Root() : Root() + u"\\" + below;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetTestValue(key, name, type, data), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Every key of the storage as "\full\name type text" in table order.
  Strings Keys() {
    Strings keys;
    // One wrapper is pointed at each item in turn, so the texts are taken before it moves on.
    // Floats and dates come out in the format that the constructor has set.
    TrsKeyWrapper& w = Storage.KeyWrapper();
    for (int i = 0; i < Storage.TotalKeyCount(); ++i) {
      w.PKeyItem = Storage.KeyItemAt(i);
      keys.push_back(U8(w.FullName()) + " " + KeyTypeName(w.KeyType()) + " " + U8(w.AsString()));
    }
    return keys;
  }
  // Builds the whole expected message, so the tests check the failing operation and the code
  // together. ERROR_ACCESS_DENIED at a value gives "TrsRegData error: Set value. (5) " and then
  // the system's text.
  std::string RegError(const char* operation, LSTATUS code) {
    return std::string("TrsRegData error: ") + operation + " (" + std::to_string(code) + ") " +
           SystemErrorText(code);
  }

  // Declaration order matters: Reg is built first and destroyed last, and Storage goes before the
  // Data it was connected to.
  TTestRegistry Reg;
  TrsRegData Data{nullptr};
  TrsStorage Storage{nullptr};
};

TEST_P(RegData, EmptyRootPathLoadsAndSavesNothing) {
  Storage.WriteString(u"\\k", u"v");
  // Each of these consists of separators alone, so trimming leaves an empty path.
  for (const WideChar* path : {u"", u"\\", u"/\\//"}) {
    Data.SetRootPath(path);
    EXPECT_EQ(Data.RootPath(), u"");
    Storage.Save();
    Storage.Load();
    EXPECT_EQ(Storage.TotalKeyCount(), 0);
    // The load has emptied the storage even without a root path, so the key is written again to
    // give the next round's save something it could wrongly store.
    Storage.WriteString(u"\\k", u"v");
  }
  // Key names have at most 255 characters, so 300 is enough. No subkey at index 0 means that none
  // of the saves created a key below the test's own.
  WideChar name[300];
  DWORD length = 300;
  EXPECT_EQ(RegEnumKeyExW(Reg.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_P(RegData, RootPathLosesItsOuterSeparatorsOnly) {
  // Built by appending (GCC 12 warns of an overlap in a prefix concatenation).
  Data.SetRootPath(WideString(u"\\/").append(Root()).append(u"\\/"));
  EXPECT_EQ(Data.RootPath(), Root());
  // The leading slash and the trailing backslash go, while the separators between the parts stay
  // as they were written.
  Data.SetRootPath(WideString(u"/").append(Root()).append(u"\\a/b\\"));
  EXPECT_EQ(Data.RootPath(), Root() + u"\\a/b");
  Storage.WriteInteger(u"\\k", 1);
  Storage.Save();
  EXPECT_TRUE(Raw(u"a/b", u"k").Found);  // a slash inside stays part of the key's name
}

TEST_P(RegData, KeyTypesAreWrittenAsTheirRegistryTypes) {
  Storage.WriteString(u"\\s", u"caf\u00e9");
  Storage.WriteString(u"\\empty", u"");
  Storage.WriteBuffer(u"\\b", "\x01\x02", 2);
  // Stored as the 32-bit two's complement: -2 is FE FF FF FF. The boolean below is stored as -1,
  // so true becomes four FF bytes and not the number 1.
  Storage.WriteInteger(u"\\i", -2);
  Storage.WriteBoolean(u"\\t", true);
  // The value has the type REG_DWORD but carries all 8 bytes of the pointer, which is why the
  // expected data is longer than a DWORD. The reload test shows what is read back from it.
  Storage.WritePointer(u"\\p", reinterpret_cast<const void*>(uintptr_t{0x1122334455667788}));
  Storage.WriteFloat(u"\\f", 1.5);
  // The raw number counts ten-thousandths, so 15000 is 1.5; the raw number is what goes behind the
  // tag.
  Storage.WriteCurrency(u"\\c", Currency::FromRaw(15000));
  Storage.WriteDateTime(u"\\d", 45000.25);
  // x takes the low 32 bits and y the high ones: (-1, 7) becomes 0x00000007FFFFFFFF.
  Storage.WritePoint(u"\\pt", TPoint{-1, 7});
  Storage.WriteInt64(u"\\q", -5);
  Storage.FindKey(u"\\none", true);  // kvEmpty
  Storage.Save();

  struct Case {
    const char16_t* name;
    DWORD type;
    RawBytes data;
  } cases[] = {
      {u"s", REG_SZ, SzBytes(u"caf\u00e9")},
      {u"empty", REG_SZ, RawBytes(2, '\0')},
      {u"b", REG_BINARY, RawBytes("\x01\x02", 2)},
      {u"i", REG_DWORD, Le(0xFFFFFFFE, 4)},
      {u"t", REG_DWORD, Le(0xFFFFFFFF, 4)},
      {u"p", REG_DWORD, Le(0x1122334455667788, 8)},
      {u"f", REG_BINARY, Tagged(4, BitsOf(1.5))},
      {u"c", REG_BINARY, Tagged(5, 15000)},
      {u"d", REG_BINARY, Tagged(6, BitsOf(45000.25))},
      {u"pt", REG_BINARY, Tagged(8, 0x00000007FFFFFFFF)},
      {u"q", REG_BINARY, Tagged(9, static_cast<uint64_t>(-5))},
  };
  for (const Case& c : cases) {
    const TTestValue v = Raw(u"", c.name);
    EXPECT_EQ(v.Type, c.type) << U8(c.name);
    EXPECT_EQ(v.Data, c.data) << U8(c.name);
  }
  // A key without a value has no registry form and leaves nothing behind, so it is lost at the
  // next load.
  EXPECT_FALSE(Raw(u"", u"none").Found);
}

// The registry has fewer types than the storage, so a round trip changes some of them: booleans
// and pointers come back as integers, currencies as floats. Dates, points and 64-bit integers keep
// their types through the tag. The second round repeats this with the A calls over what the first
// one left.
TEST_P(RegData, ReloadedKeysTakeTheTypesTheRegistryKeeps) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "W calls" : "A calls");
    Data.SetUnicode(unicode);
    Storage.ClearAll();
    Storage.WriteBoolean(u"\\bool", true);
    Storage.WriteCurrency(u"\\cur", Currency::FromRaw(15000));
    Storage.WritePointer(u"\\ptr", reinterpret_cast<const void*>(uintptr_t{0x1122334455667788}));
    Storage.WriteDateTime(u"\\sec\\date", 2.5);
    Storage.WritePoint(u"\\sec\\pt", TPoint{3, -4});
    Storage.WriteInt64(u"\\sec\\big", int64_t{1} << 40);
    Storage.WriteString(u"\\sec\\deep\\", u"unnamed");
    // The type is judged from the data alone: 10 bytes that begin with a known tag are taken for a
    // typed value, whatever they were when written.
    Storage.WriteBuffer(u"\\tag9", Tagged(9, 42).data(), 10);  // a 10-byte buffer that reads as Int64
    Storage.WriteBuffer(u"\\tag7", Tagged(7, 42).data(), 10);  // no such tag: stays a buffer
    Storage.FindKey(u"\\empty", true);
    Storage.Save();
    Storage.ClearAll();
    Storage.Load();
    // The pointer keeps only its low 32 bits: 0x55667788 is 1432778632. The date 2.5 is noon on
    // the second day after 30 December 1899. \empty is missing, as it was never written.
    EXPECT_EQ(Keys(),
              (Strings{"\\bool kvInteger -1", "\\cur kvFloat 1.5", "\\ptr kvInteger 1432778632",
                       "\\tag7 kvBuffer 07,00,2A,00,00,00,00,00,00,00", "\\tag9 kvInt64 42",
                       "\\sec\\big kvInt64 1099511627776", "\\sec\\date kvDateTime 1/1/1900 12:00:00 PM",
                       "\\sec\\pt kvPoint (3,-4)", "\\sec\\deep\\ kvString unnamed"}));
    EXPECT_EQ(Raw(u"sec\\deep", u"").Data, SzBytes(u"unnamed"));  // the key's unnamed value
  }
}

// Multi-strings, 64-bit numbers and untyped values are passed over without an error. The remaining
// ones show how odd data is read.
TEST_P(RegData, OnlyStringsDwordsAndBinariesAreLoaded) {
  Put(u"", u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0", 4)));
  Put(u"", u"qword", REG_QWORD, Le(7, 8));
  // The variable is not expanded on loading; the text arrives as it is stored.
  Put(u"", u"expand", REG_EXPAND_SZ, SzBytes(u"%HOME%"));
  // The view has an explicit length of 5, so the inner null gets into the registry. The load stops
  // at it and yields "ab".
  Put(u"", u"text", REG_SZ, SzBytes(WideStringView(u"ab\0cd", 5)));
  // A DWORD with too few bytes is filled up with zeros: no data reads as 0, and the single byte 05
  // below as 5.
  Put(u"", u"nodata", REG_DWORD, RawBytes());
  Put(u"", u"shortdword", REG_DWORD, RawBytes("\x05", 1));
  Put(u"", u"none", REG_NONE, RawBytes("\x01", 1));
  Storage.Load();
  EXPECT_EQ(Keys(), (Strings{"\\expand kvString %HOME%", "\\nodata kvInteger 0", "\\shortdword kvInteger 5",
                             "\\text kvString ab"}));
}

TEST_P(RegData, ValuesAndSubkeysLoadFromTheLastIndexDown) {
  Put(u"", u"a", REG_DWORD, Le(1, 4));
  Put(u"", u"b", REG_DWORD, Le(2, 4));
  Put(u"", u"c", REG_DWORD, Le(3, 4));
  Strings added;
  // The handler gets the bare name, without the section path, in the order in which the keys are
  // added. That order is not visible in Keys(), which lists the table.
  Storage.SetOnKeyAdd([&](TObject*, const WideString& key) { added.push_back(U8(key)); });
  Storage.Load();
  EXPECT_EQ(added, (Strings{"c", "b", "a"}));
  // The handler refers to the local vector, which is gone before Storage is destroyed.
  Storage.SetOnKeyAdd(nullptr);
}

// A section counts as empty when it has neither keys nor child sections. \parent has no key of its
// own but is written for its child, even though that child is itself left out.
TEST_P(RegData, EmptySectionsAreSavedOnlyWithSaveEmptySection) {
  Storage.SectionAdd(u"\\empty");
  Storage.SectionAdd(u"\\parent\\emptychild");
  Storage.Save();
  EXPECT_FALSE(Exists(u"empty"));
  EXPECT_TRUE(Exists(u"parent"));  // it has a child section
  EXPECT_FALSE(Exists(u"parent\\emptychild"));

  Storage.SetOptions({soSaveEmptySection});
  Storage.Save();
  EXPECT_TRUE(Exists(u"empty"));
  EXPECT_TRUE(Exists(u"parent\\emptychild"));
}

// A save clears everything below the root before it writes, so deletions in the storage need no
// tracking and values put there by others disappear as well.
TEST_P(RegData, ASecondSaveLeavesNoTraceOfARemovedKey) {
  for (bool unicode : {true, false}) {  // the W calls, then the A calls over what they left
    SCOPED_TRACE(unicode ? "W calls" : "A calls");
    Data.SetUnicode(unicode);
    Storage.ClearAll();
    Storage.WriteString(u"\\keep", u"1");
    Storage.WriteString(u"\\gone", u"2");
    Storage.WriteString(u"\\sec\\deep\\gone", u"3");
    Storage.Save();
    Put(u"", u"foreign", REG_MULTI_SZ, SzBytes(u"x"));  // below the root: cleared too
    Storage.KeyDelete(u"\\gone");
    Storage.SectionDelete(u"\\sec");
    Storage.Save();
    EXPECT_FALSE(Raw(u"", u"gone").Found);
    EXPECT_FALSE(Raw(u"", u"foreign").Found);
    EXPECT_FALSE(Exists(u"sec"));
    Storage.Load();
    EXPECT_EQ(Keys(), Strings{"\\keep kvString 1"});
  }
}

// The current user's key is not to be had from another computer. A save reports this as an invalid
// handle, while a load treats the root as missing and just leaves the storage empty.
TEST_P(RegData, ARemoteComputerWithTheCurrentUserHasNoKey) {
  Put(u"", u"k", REG_DWORD, Le(1, 4));
  Data.SetRemoteComputerName(u"otherhost");
  Storage.WriteString(u"\\x", u"y");
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }),
            RegError("Open/Create key.", ERROR_INVALID_HANDLE));
  Storage.Load();
  EXPECT_EQ(Storage.TotalKeyCount(), 0);
  // The local machine's key on another computer: the connection fails.
  Data.SetRootKey(rkLocalMachine);
  // The top-level name "invalid" is reserved and never resolves, so the connection fails on any
  // network.
  Data.SetRemoteComputerName(u"\\\\no-such-host.invalid");
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }),
            RegError("Open/Create key.", ERROR_INVALID_HANDLE));
  Data.SetRemoteComputerName(u"");
  Data.SetRootKey(rkCurrentUser);
  Storage.Load();
  // The value put there at the start is still present, so neither failed save touched the local
  // registry.
  EXPECT_EQ(Keys(), Strings{"\\k kvInteger 1"});
}

TEST_P(RegData, AMissingRootKeyLoadsNothing) {
  Storage.WriteString(u"\\x", u"y");
  Storage.Load();
  EXPECT_EQ(Storage.TotalKeyCount(), 0);
  // Loading only opens the root key and must not create it.
  EXPECT_FALSE(Exists(u""));
}

// The accented letters exist in the code page and survive in names and texts. The Cyrillic letter
// does not and is stored as a question mark, so the loss happens at the save and no load can undo
// it.
TEST_P(RegData, AnsiModeConvertsNamesAndTextsWithTheCodePage) {
  Data.SetUnicode(false);
  Storage.WriteString(u"\\n\u00e9\\caf\u00e9", u"\u00e9t\u00e9 \u0416");
  Storage.Save();
  EXPECT_EQ(Raw(u"n\u00e9", u"caf\u00e9").Data, SzBytes(u"\u00e9t\u00e9 ?"));
  Storage.ClearAll();
  Storage.Load();
  EXPECT_EQ(Keys(), Strings{"\\n\xC3\xA9\\caf\xC3\xA9 kvString \xC3\xA9t\xC3\xA9 ?"});
}

TEST_P(RegData, ProgressCountsEveryValueBothWays) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "W calls" : "A calls");
    Data.SetUnicode(unicode);
    Storage.ClearAll();
    Storage.WriteString(u"\\a", u"1");
    Storage.WriteString(u"\\s\\b", u"2");
    Storage.WriteString(u"\\s\\c", u"3");
    Storage.FindKey(u"\\s\\d", true);  // kvEmpty: counted, not written
    std::vector<int> percents;
    Data.SetOnProgress([&](TObject*, int32_t percent) { percents.push_back(percent); });
    Storage.Save();
    // Four keys make steps of 25. A save reports 0 before the first key; a load starts with its
    // first value and so has no 0.
    EXPECT_EQ(percents, (std::vector<int>{0, 25, 50, 75, 100}));
    percents.clear();
    Put(u"s", u"foreign", REG_MULTI_SZ, SzBytes(u"x"));  // counted, not loaded
    Storage.Load();
    // Again four, but not the same ones: \s\d was never written, and the foreign value takes its
    // place in the count. The next round's save clears that value, so both rounds start alike.
    EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
    HKEY root = OpenRoot();
    EXPECT_EQ(Data.CountRegistryValues(root), 4);
    RegCloseKey(root);
    // The handler refers to percents, which ends with this round of the loop.
    Data.SetOnProgress(nullptr);
  }
}

// The registry takes "a/b" as one key name, but the storage treats the slash as a separator, so
// the load makes section b inside section a.
TEST_P(RegData, ForeignNamesWithSlashesKeepTheSectionNesting) {
  Put(u"a/b", u"v", REG_DWORD, Le(1, 4));
  Put(u"z", u"w", REG_DWORD, Le(2, 4));
  Storage.Load();
  // Sections are made in the reverse of the registry's order, so z's keys come first in the table.
  EXPECT_EQ(Keys(), (Strings{"\\z\\w kvInteger 2", "\\a\\b\\v kvInteger 1"}));
}

TEST_P(RegData, AValueTheRegistryRefusesFailsTheSaveAndTheRegistryStaysAsItWas) {
  Storage.WriteString(u"\\title", u"old");
  Storage.WriteInteger(u"\\pdf\\quality", 80);
  Storage.Save();
  // Without a directory there is no hive file to compare, and the test then relies on the reload
  // at its end alone.
  const std::filesystem::path hive = Reg.Directory() / "user.reg";
  const std::string before = Reg.Directory().empty() ? std::string() : ReadBytes(hive);
  // A value name longer than the registry's 16,383 characters.
  Storage.WriteString(u"\\title", u"new");
  // 20,000 characters are over the limit, so the registry itself refuses the value and no failure
  // has to be planted. This lets the test run on both kinds of registry.
  Storage.WriteString(u"\\pdf\\" + WideString(20000, u'n'), u"x");
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }),
            RegError("Set value.", ERROR_INVALID_PARAMETER));
  if (!Reg.Directory().empty()) {
    EXPECT_EQ(ReadBytes(hive), before);  // the hive file is not replaced
  }
  // The storage still holds the new values, so it is emptied first; what follows can then come
  // only from the registry.
  Storage.ClearAll();
  Storage.Load();
  EXPECT_EQ(Keys(), (Strings{"\\title kvString old", "\\pdf\\quality kvInteger 80"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, RegData,
                         ::testing::Values(TTestRegistryKind::Memory, TTestRegistryKind::Platform),
                         [](const auto& info) { return TestRegistryName(info.param); });

// ---- Failures on the memory registry ------------------------------------------------------------

class RegDataFailures : public RegData {
 protected:
  // The content the failing save must leave: two values, a section with a value.
  void SaveOriginal() {
    // Uses a string and an integer because both keep their types in the registry, so Original can
    // be compared directly with the keys after a reload.
    Storage.WriteString(u"\\title", u"old");
    Storage.WriteInteger(u"\\pdf\\quality", 80);
    Storage.Save();
    Original = Keys();
    // Changed in the storage but not saved. The failing save thus has different values to write,
    // and a reload that finds "new" or 90 shows that the registry was not put back.
    Storage.WriteString(u"\\title", u"new");
    Storage.WriteInteger(u"\\pdf\\quality", 90);
  }
  Strings Reloaded() {
    Storage.ClearAll();
    Storage.Load();
    return Keys();
  }
  // Only for the memory registry, which is the sole kind this suite is instantiated with.
  TMemoryRegistry& Memory() { return *Reg.Memory(); }

  Strings Original;
};

TEST_P(RegDataFailures, AValueThatCannotBeWrittenFailsTheSaveAndTheRegistryStaysAsItWas) {
  SaveOriginal();
  Storage.WriteString(u"\\pdf\\zoom", u"2");
  Memory().FailSetValue(HKEY_CURRENT_USER, Root() + u"\\pdf", WideString(u"zoom"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }), RegError("Set value.", ERROR_ACCESS_DENIED));
  EXPECT_EQ(Reloaded(), Original);
  // Counts the handles left open, so a key that the save or its undoing forgot to close on the
  // error path shows up here.
  EXPECT_EQ(Memory().OpenHandleCount(), 1);  // the test key's own
}

TEST_P(RegDataFailures, AKeyThatCannotBeCreatedFailsTheSaveAndTheRegistryStaysAsItWas) {
  SaveOriginal();
  Storage.WriteString(u"\\tiff\\mode", u"lzw");
  Memory().FailCreateKey(HKEY_CURRENT_USER, Root() + u"\\tiff", ERROR_WRITE_FAULT);
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }), RegError("Create key.", ERROR_WRITE_FAULT));
  EXPECT_EQ(Reloaded(), Original);
  // A root key the failed save created is taken away again.
  Data.SetRootPath(Root() + u"2");
  Storage.WriteString(u"\\tiff\\mode", u"lzw");
  Memory().FailCreateKey(HKEY_CURRENT_USER, Root() + u"2\\tiff", ERROR_WRITE_FAULT);
  EXPECT_THROW(Storage.Save(), TrsException);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (Root() + u"2").c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_P(RegDataFailures, ARootThatCanBeNeitherOpenedNorCreatedFailsTheSave) {
  // Both calls have to fail: a root that can't be opened might still be obtained through the
  // create call, and the message covers the two together.
  Memory().FailOpenKey(HKEY_CURRENT_USER, Root(), ERROR_ACCESS_DENIED);
  Memory().FailCreateKey(HKEY_CURRENT_USER, Root(), ERROR_ACCESS_DENIED);
  Storage.WriteString(u"\\x", u"y");
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }),
            RegError("Open/Create key.", ERROR_ACCESS_DENIED));
}

// The W calls give up the whole load at the first subkey that can't be opened. The A calls leave
// out its values and go on, so both neighbours of the locked key are loaded.
TEST_P(RegDataFailures, ASubkeyThatCannotBeOpenedFailsAWideLoadAndIsSkippedInAnsiMode) {
  Put(u"a", u"v", REG_DWORD, Le(1, 4));
  Put(u"locked", u"w", REG_DWORD, Le(2, 4));
  Put(u"z", u"x", REG_DWORD, Le(3, 4));
  Memory().FailOpenKey(HKEY_CURRENT_USER, Root() + u"\\locked", ERROR_ACCESS_DENIED);
  EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Load(); }), RegError("Open key.", ERROR_ACCESS_DENIED));
  Data.SetUnicode(false);
  Storage.Load();
  EXPECT_EQ(Keys(), (Strings{"\\z\\x kvInteger 3", "\\a\\v kvInteger 1"}));
  EXPECT_TRUE(Storage.SectionExist(u"\\locked"));  // added before the open was tried
}

TEST_P(RegDataFailures, ASectionWhoseKeyCannotBeDeletedKeepsOnlyTheValuesSavedAgain) {
  Storage.WriteInteger(u"\\pdf\\quality", 80);
  Storage.WriteString(u"\\pdf\\dropped", u"x");
  Storage.WriteInteger(u"\\pdf\\locked\\kept", 1);
  Storage.Save();
  // pdf\locked can't be deleted, so neither can pdf: the save empties pdf value by value.
  Memory().FailDelete(HKEY_CURRENT_USER, Root() + u"\\pdf\\locked", ERROR_ACCESS_DENIED);
  Storage.KeyDelete(u"\\pdf\\dropped");
  Storage.WriteInteger(u"\\pdf\\quality", 90);
  // Must not throw: a key that can't be deleted is no error for the save. Its old values are
  // removed one at a time, and the section is then written into the key that remained.
  Storage.Save();
  // Shows that the planted failure was really met; otherwise the test would also pass if the save
  // never tried to delete the key.
  EXPECT_GT(Memory().Failures(), 0);
  Memory().ClearFailures();
  EXPECT_FALSE(Raw(u"pdf", u"dropped").Found);
  EXPECT_EQ(Raw(u"pdf", u"quality").Data, Le(90, 4));
  EXPECT_EQ(Raw(u"pdf\\locked", u"kept").Data, Le(1, 4));
  EXPECT_EQ(Memory().OpenHandleCount(), 1);  // the test key's own
}

INSTANTIATE_TEST_SUITE_P(Memory, RegDataFailures, ::testing::Values(TTestRegistryKind::Memory),
                         [](const auto& info) { return TestRegistryName(info.param); });

// ---- Deep trees --------------------------------------------------------------------------------

class RegDataDeep : public RegData {
 protected:
  static constexpr int kDepth = 10'000;
  // A chain of sections "s", kDepth deep, each with the key n = its level, built from the top.
  void BuildChain(const WideString& bottom) {
    // The chain is built with names relative to the current root section, so it has to start from
    // the top wherever an earlier walk stopped.
    Storage.SetRootSection(u"");
    for (int level = 1; level <= kDepth; ++level) {
      // Adds the child and then steps into it, so every write needs only a short name. A full path
      // at the bottom would be 20,000 characters long.
      Storage.SectionAdd(u"s");
      Storage.ChangeDownRootSection(u"s");
      Storage.WriteInteger(u"n", level);
    }
    // Still in the deepest section here; the text tells one chain from another after a reload.
    Storage.WriteString(u"bottom", bottom);
    Storage.SetRootSection(u"");
  }
  // The levels of the chain as the storage holds them: the bottom's text, or what is wrong.
  std::string ChainInStorage() {
    Storage.SetRootSection(u"");
    for (int level = 1; level <= kDepth; ++level) {
      if (!Storage.ChangeDownRootSection(u"s")) return "no section at level " + std::to_string(level);
      // The levels start at 1, so the default 0 can't match and a missing key is reported like a
      // wrong one.
      if (Storage.ReadInteger(u"n", 0) != level) return "a wrong n at level " + std::to_string(level);
    }
    const std::string bottom = U8(Storage.ReadString(u"bottom", u"-"));
    Storage.SetRootSection(u"");
    return bottom;
  }
};

TEST_P(RegDataDeep, AChainTenThousandLevelsDeepIsSavedLoadedCountedAndPutBackAfterAFailure) {
  // Every walk over the registry and the tree runs in a loop: on a small stack, a recursion per
  // level would overflow long before the bottom.
  BuildChain(u"first");
  RunOnSmallStack([&] { Storage.Save(); });
  HKEY root = OpenRoot();
  int32_t counted = 0;
  RunOnSmallStack([&] { counted = Data.CountRegistryValues(root); });
  RegCloseKey(root);
  // One n for each level and the text at the bottom: 10,001 values.
  EXPECT_EQ(counted, kDepth + 1);
  Storage.ClearAll();
  RunOnSmallStack([&] { Storage.Load(); });
  EXPECT_EQ(ChainInStorage(), "first");
  EXPECT_EQ(Storage.TotalKeyCount(), kDepth + 1);

  // A second save clears the chain in the registry and writes it again; one that fails puts the
  // chain back as it was.
  Storage.WriteString(u"\\title", u"x");
  Storage.SetRootSection(u"");
  RunOnSmallStack([&] { Storage.Save(); });
  Storage.ClearAll();
  BuildChain(u"second");
  // This name makes the save fail after the stored chain has been cleared for rewriting, so all
  // 10,000 levels have to be put back.
  Storage.WriteString(u"\\" + WideString(20000, u'n'), u"y");  // a name longer than the registry takes
  RunOnSmallStack([&] {
    EXPECT_EQ(MessageOf<TrsException>([&] { Storage.Save(); }),
              RegError("Set value.", ERROR_INVALID_PARAMETER));
  });
  Storage.ClearAll();
  RunOnSmallStack([&] { Storage.Load(); });
  // "first" and not "second" shows that the old chain returned; \title, written by the second
  // save, proves that it is that save's state and not the earlier one.
  EXPECT_EQ(ChainInStorage(), "first");
  EXPECT_EQ(Storage.ReadString(u"\\title", u""), u"x");
  EXPECT_EQ(Reg.Memory()->OpenHandleCount(), 1);  // the test key's own
}

// The platform's registry on Windows keeps at most 512 levels.
INSTANTIATE_TEST_SUITE_P(Memory, RegDataDeep, ::testing::Values(TTestRegistryKind::Memory),
                         [](const auto& info) { return TestRegistryName(info.param); });

// Checks the object by itself, with no storage connected. The defaults differ from what the
// fixture sets: local machine instead of current user, and the A calls instead of the W calls.
TEST(TrsRegData, DefaultsRootKeyAssignAndRegistration) {
  rsRegisterStorageClasses();
  TrsRegData data(nullptr);
  EXPECT_EQ(data.RootKey(), rkLocalMachine);
  EXPECT_FALSE(data.Unicode());
  EXPECT_EQ(data.RemoteComputerName(), u"");
  data.RootKeyAssign(HKEY_CURRENT_CONFIG);
  EXPECT_EQ(data.RootKey(), rkCurrentConfig);
  // A handle that is not one of the predefined root keys is ignored, and the root key set before
  // stays.
  data.RootKeyAssign(reinterpret_cast<HKEY>(uintptr_t{0x1234}));
  EXPECT_EQ(data.RootKey(), rkCurrentConfig);
  // Finding the class by its name depends on the registration call at the top of the test.
  EXPECT_NE(GetClass(u"TrsRegData"), nullptr);
}

}  // namespace
