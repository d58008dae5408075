// vlmxstore on raw registry values, run in-process on the memory registry: key paths as the
// Windows registry tools write them, reg-query's text, reg-add's types and data, reg-delete, and
// the backups and errors of both.
#include <gtest/gtest.h>

#include "apps/VlmxStoreRun.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

// The input of every test below. 85 is quoted and so comes back as a string, while the dword comes
// back as an integer.
const char kFile[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\vlmx]\r\n\"jpegquality.Value\"=\"85\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\vlmx\\pdf]\r\n\"pages\"=dword:00000003\r\n";
// What reg-dump prints for kFile: tab-separated lines, a value as path, type and data, a section
// as its name with a backslash. Values of a key come before the sections below it.
const char kTree[] = "\\jpegquality.Value\tkvString\t85\npdf\\\tsection\n\\pdf\\pages\tkvInteger\t3\n";

// Reg and Dir are built before SetUp runs, so the import there already goes to the memory
// registry, and each test starts from the same tree. A failed import ends the test before its
// body.
class VlmxStoreRegValues : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(Dir.Path() / "in.reg", kFile);
    ASSERT_EQ(Vlmx({u"reg-import", Dir.File("in.reg")}).Status, 0);
  }
  TTestRegistry Reg{TTestRegistryKind::Memory};
  TempDir Dir;
};

TEST_F(VlmxStoreRegValues, KeyPathsAreTakenAsTheWindowsToolsWriteThem) {
  const std::string exported = Vlmx({u"reg-export", u"HKEY_LOCAL_MACHINE\\Software\\vlmx", u"-"}).Out;
  ASSERT_FALSE(exported.empty());
  // The spellings vary the short and long root name, letter case, slash or backslash, doubled
  // separators, and separators at either end; all have to reach the same key.
  for (const WideString spelling : {u"HKLM\\Software\\vlmx", u"hklm/software/VLMX",
                                    u"\\HKEY_local_MACHINE\\\\Software/vlmx\\", u"HkLm/Software/vlmx/"}) {
    SCOPED_TRACE(WideToUtf8(spelling));
    const ToolRun dump = Vlmx({u"reg-dump", spelling});
    EXPECT_EQ(dump.Status, 0) << dump.Err;
    EXPECT_EQ(dump.Out, kTree);
    // Sizes are compared instead of bytes, so an export that repeats the caller's letter case
    // still passes.
    EXPECT_EQ(Vlmx({u"reg-export", spelling, u"-"}).Out.size(), exported.size());
    EXPECT_EQ(Vlmx({u"reg-query", spelling, u"--value", u"jpegquality.Value"}).Status, 0);
  }
  // Without a predefined key first, below HKEY_CURRENT_USER as before; HKCU names it too.
  ASSERT_EQ(Vlmx({u"reg-add", u"vellumix3", u"--value", u"v", u"--data", u"user"}).Status, 0);
  for (const WideString spelling :
       {u"vellumix3", u"\\vellumix3\\", u"HKCU\\vellumix3", u"hkey_current_user/vellumix3"})
    EXPECT_EQ(Vlmx({u"reg-dump", spelling}).Out, "\\v\tkvString\tuser\n") << WideToUtf8(spelling);
  // The same name below the other root must not be found. The message writes the short HKLM out in
  // full.
  EXPECT_EQ(Vlmx({u"reg-dump", u"HKLM\\vellumix3"}).Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\vellumix3: no such registry key\n");
  // A bare root is a usage error, status 2, unlike a key that doesn't exist, which gives 1. The
  // message quotes the argument as it was typed.
  const ToolRun root = Vlmx({u"reg-dump", u"HKLM/"});
  EXPECT_EQ(root.Status, 2);
  EXPECT_EQ(root.Err.substr(0, root.Err.find('\n')),
            "vlmxstore: a key path below HKEY_LOCAL_MACHINE is needed, not 'HKLM/'");
}

// The machine key reads back what was imported into it: dump, query, export and import again.
TEST_F(VlmxStoreRegValues, TheMachineKeyIsReadBackAsItWasImported) {
  // Taken before the key is deleted; it is both the input of the later import and the text that
  // the second export must equal.
  const std::string exported = Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out;
  ASSERT_EQ(Vlmx({u"reg-delete", u"HKLM\\Software\\vlmx"}).Status, 0);
  // Shows that the key is really gone, so the tree found further down can only come from the
  // import.
  EXPECT_EQ(Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"}).Status, 1);
  // The second argument of Vlmx is the tool's standard input, which "-" makes reg-import read.
  ASSERT_EQ(Vlmx({u"reg-import", u"-"}, exported).Status, 0);
  EXPECT_EQ(Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"}).Out, kTree);
  EXPECT_EQ(Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out, exported);
}

// Values the storage does not read are not in reg-dump's tree, but it says they are there.
TEST_F(VlmxStoreRegValues, RegDumpTellsOfTheValuesItDoesNotShow) {
  // The baseline: a tree the storage can read in full gives no note at all.
  const std::string quiet = Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"}).Err;
  EXPECT_EQ(quiet, "");
  // reg-add can write this type although the storage doesn't read it, so the value exists but has
  // no line in the dump.
  ASSERT_EQ(Vlmx({u"reg-add", u"HKLM\\Software\\vlmx\\pdf", u"--value", u"q", u"--type", u"REG_QWORD",
                  u"--data", u"1"})
                .Status,
            0);
  ToolRun r = Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"});
  EXPECT_EQ(r.Out, kTree);
  // The note goes to the error output, which leaves the tree on standard output unchanged. It
  // names the value by its path from the dumped key, \pdf\q.
  EXPECT_EQ(r.Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\vlmx: note: 1 value of a type the storage does not "
            "read is not "
            "shown, \\pdf\\q (REG_QWORD); vlmxstore reg-query --recursive shows it\n");
  ASSERT_EQ(Vlmx({u"reg-add", u"HKLM\\Software\\vlmx", u"--value", u"m", u"--type", u"REG_MULTI_SZ",
                  u"--data", u"a"})
                .Status,
            0);
  r = Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"});
  EXPECT_EQ(r.Out, kTree);
  // "m" was added later but is named as the first: it lies in the dumped key itself, ahead of
  // those in \pdf. With two values the wording turns plural.
  EXPECT_EQ(r.Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\vlmx: note: 2 values of a type the storage does not "
            "read are not "
            "shown, the first \\m (REG_MULTI_SZ); vlmxstore reg-query --recursive shows them\n");
}

TEST_F(VlmxStoreRegValues, RegQueryPrintsEveryTypeAsRegQueryDoes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\t", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The rows are not in the order of the output, which lists the default value first and then goes
  // by name. Data with zero bytes inside is given with its length, or it would be cut at the first
  // zero.
  const struct {
    const char16_t* Name;
    // A plain number, so that a type without a name can be stored as well; 0x1234 is then printed
    // as a number where the type's name would stand.
    DWORD Type;
    RawBytes Data;
  } values[] = {
      {u"", REG_SZ, SzBytes(u"caf\u00e9")},
      {u"sz", REG_SZ, SzBytes(WideStringView(u"a\0b", 3))},  // up to the first zero
      {u"odd", REG_SZ, RawBytes("A\0B", 3)},                 // an odd last byte is no character
      {u"exp", REG_EXPAND_SZ, SzBytes(u"%PATH%;x")},
      {u"multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0c\0", 6))},
      {u"nomulti", REG_MULTI_SZ, RawBytes()},
      {u"dword", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
      {u"zero", REG_DWORD, RawBytes(4, '\0')},
      {u"big", REG_DWORD_BIG_ENDIAN, RawBytes("\x01\x02\x03\x04", 4)},
      {u"qword", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {u"short", REG_QWORD, RawBytes("\x01\x02", 2)},
      {u"bin", REG_BINARY, RawBytes("\x00\xff\x10\x20", 4)},
      {u"empty", REG_BINARY, RawBytes()},
      {u"none", REG_NONE, RawBytes("a\0", 2)},
      {u"link", REG_LINK, RawBytes("A\0", 2)},
      {u"odd type", 0x1234, RawBytes("\x7f", 1)},
  };
  for (const auto& v : values) ASSERT_EQ(SetTestValue(key, v.Name, v.Type, v.Data), ERROR_SUCCESS);
  RegCloseKey(key);
  // A reg-add without a value makes an empty key; it shows up after the values as a full path on a
  // line of its own.
  ASSERT_EQ(Vlmx({u"reg-add", u"Software\\t\\sub"}).Status, 0);
  const ToolRun r = Vlmx({u"reg-query", u"HKCU\\Software\\t"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Numbers lose their leading zeros: the bytes 78 56 34 12 of "dword" give 0x12345678, and 01 02
  // 03 04 of "big" give 0x1020304. "short" has two bytes where a REG_QWORD needs eight, so its
  // bytes are printed as 0102. Strings in a REG_MULTI_SZ are joined by a backslash and a 0,
  // without one at the end.
  EXPECT_EQ(r.Out,
            "\nHKEY_CURRENT_USER\\Software\\t\n"
            "    (Default)    REG_SZ    caf\xC3\xA9\n"
            "    big    REG_DWORD_BIG_ENDIAN    0x1020304\n"
            "    bin    REG_BINARY    00FF1020\n"
            "    dword    REG_DWORD    0x12345678\n"
            "    empty    REG_BINARY    \n"
            "    exp    REG_EXPAND_SZ    %PATH%;x\n"
            "    link    REG_LINK    4100\n"
            "    multi    REG_MULTI_SZ    a\\0b\\0c\n"
            "    nomulti    REG_MULTI_SZ    \n"
            "    none    REG_NONE    6100\n"
            "    odd    REG_SZ    A\n"
            "    odd type    0x1234    7F\n"
            "    qword    REG_QWORD    0x123456789abcdef0\n"
            "    short    REG_QWORD    0102\n"
            "    sz    REG_SZ    a\n"
            "    zero    REG_DWORD    0x0\n"
            "\nHKEY_CURRENT_USER\\Software\\t\\sub\n");
}

// The value forms and the recursive search, in the layout of reg query /v, /ve and /s.
TEST_F(VlmxStoreRegValues, RegQueryOfAValueOrOfTheWholeTree) {
  // The tree for the cases below: T has no values itself, a\b has an empty default value, c spells
  // the name of its value as X where a has x, and e is empty.
  ASSERT_EQ(Vlmx({u"reg-add", u"T\\a", u"--value", u"x", u"--data", u"1"}).Status, 0);
  ASSERT_EQ(Vlmx({u"reg-add", u"T\\a\\b", u"--default", u"--data", u""}).Status, 0);
  ASSERT_EQ(Vlmx({u"reg-add", u"T\\c", u"--value", u"X", u"--type", u"REG_DWORD", u"--data", u"2"}).Status,
            0);
  ASSERT_EQ(Vlmx({u"reg-add", u"T\\e"}).Status, 0);
  // Args is what follows reg-query on the command line, and Out is the whole of standard output.
  struct Case {
    std::vector<WideString> Args;
    const char* Out;
  } cases[] = {
      {{u"T"}, "\nHKEY_CURRENT_USER\\T\\a\nHKEY_CURRENT_USER\\T\\c\nHKEY_CURRENT_USER\\T\\e\n"},
      {{u"t\\A", u"--value", u"X"}, "\nHKEY_CURRENT_USER\\t\\A\n    X    REG_SZ    1\n\n"},
      {{u"T\\a\\b", u"--default"}, "\nHKEY_CURRENT_USER\\T\\a\\b\n    (Default)    REG_SZ    \n\n"},
      {{u"T\\a", u"--default"}, "\nHKEY_CURRENT_USER\\T\\a\n    (Default)    REG_SZ    (value not set)\n"},
      {{u"T", u"--recursive"},
       "\nHKEY_CURRENT_USER\\T\\a\n    x    REG_SZ    1\n\nHKEY_CURRENT_USER\\T\\a\\b\n    (Default)    "
       "REG_SZ    \n\n"
       "HKEY_CURRENT_USER\\T\\c\n    X    REG_DWORD    0x2\n\nHKEY_CURRENT_USER\\T\\e\n\n"},
      {{u"T", u"--recursive", u"--value", u"x"},
       "\nHKEY_CURRENT_USER\\T\\a\n    x    REG_SZ    1\n\nHKEY_CURRENT_USER\\T\\c\n    x    REG_DWORD    "
       "0x2\n\n"
       "Search complete. Number of matches found: 2\n"},
      {{u"T\\e", u"--recursive", u"--default"}, "\nSearch complete. Number of matches found: 0\n"},
      {{u"T\\e"}, "\n"},
  };
  // Key and value names are printed as the caller typed them: t\A and X find the stored T\a and x.
  // An empty default value prints no data, while an absent one prints "(value not set)". The
  // recursive listing goes down into a\b before it reaches c. A recursive search for one value
  // ends with a count, which the plain recursive listing lacks.
  for (const Case& c : cases) {
    std::vector<WideString> args{u"reg-query"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const ToolRun r = Vlmx(args);
    // Zero matches and an absent default value count as success too.
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Out) << WideToUtf8(c.Args[0]);
  }
  // Unlike the default value, a named value that is absent is an error, and nothing goes to
  // standard output.
  ToolRun r = Vlmx({u"reg-query", u"T\\a", u"--value", u"missing"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vlmxstore: HKEY_CURRENT_USER\\T\\a: no such registry value \"missing\"\n");
  EXPECT_EQ(r.Out, "");
  r = Vlmx({u"reg-query", u"T\\missing"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vlmxstore: HKEY_CURRENT_USER\\T\\missing: no such registry key\n");
}

// reg-add takes each type's data as reg add does; reg-query shows it back.
TEST_F(VlmxStoreRegValues, RegAddTakesTheTypesAndDataOfRegAdd) {
  // A null Type or Data leaves the option out altogether, which is not the same as passing an
  // empty text.
  struct Case {
    const char16_t* Type;  // none: REG_SZ by default
    const char16_t* Data;  // none: no --data
    // Type and bytes are those the registry itself holds, read through its API and not through
    // another run of the tool.
    DWORD Stored;
    RawBytes Bytes;
  } cases[] = {
      {nullptr, u"caf\u00e9", REG_SZ, SzBytes(u"caf\u00e9")},
      {nullptr, nullptr, REG_SZ, SzBytes(u"")},
      {u"REG_EXPAND_SZ", u"%HOME%\\0x", REG_EXPAND_SZ, SzBytes(u"%HOME%\\0x")},
      {u"REG_MULTI_SZ", u"a\\0b", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0", 4))},
      {u"REG_MULTI_SZ", u"a\\0", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0", 2))},
      {u"REG_MULTI_SZ", nullptr, REG_MULTI_SZ, SzBytes(u"")},
      {u"reg_dword", u"305419896", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
      {u"REG_DWORD", u"0X1f", REG_DWORD, RawBytes("\x1f\0\0\0", 4)},
      {u"REG_DWORD", u"010", REG_DWORD, RawBytes("\x0a\0\0\0", 4)},
      {u"REG_DWORD", u"4294967295", REG_DWORD, RawBytes(4, '\xff')},
      {u"REG_DWORD_BIG_ENDIAN", u"0x01020304", REG_DWORD_BIG_ENDIAN, RawBytes("\x01\x02\x03\x04", 4)},
      {u"REG_QWORD", u"18446744073709551615", REG_QWORD, RawBytes(8, '\xff')},
      {u"REG_QWORD", u"0x123456789abcdef0", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {u"REG_BINARY", u"00ff1020", REG_BINARY, RawBytes("\x00\xff\x10\x20", 4)},
      {u"REG_BINARY", u"abc", REG_BINARY, RawBytes("\x0a\xbc", 2)},
      {u"REG_BINARY", nullptr, REG_BINARY, RawBytes()},
      {u"REG_NONE", u"6100", REG_NONE, RawBytes("a\0", 2)},
  };
  // The less obvious rows: 010 is decimal, so it is stored as 0A and not as octal 8. The odd digit
  // count of abc is filled up on the left, giving 0A BC. 305419896 is 0x12345678, stored with its
  // lowest byte first, whereas the big-endian type keeps 01 02 03 04 in reading order. One \0 at
  // the end of a REG_MULTI_SZ is accepted, and type names match in any letter case.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.Type ? WideToUtf8(c.Type) : "-") << " " << (c.Data ? WideToUtf8(c.Data) : "-"));
    // Every row writes to the same value, so each run also has to replace the type and the length
    // left by the row before.
    std::vector<WideString> args{u"reg-add", u"HKCU\\Software\\added", u"--value", u"v"};
    if (c.Type) args.insert(args.end(), {u"--type", c.Type});
    if (c.Data) args.insert(args.end(), {u"--data", c.Data});
    const ToolRun r = Vlmx(args);  // an existing value is replaced
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\added", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The value is read while the handle is open; the checks come after it is closed and need only
    // the copy in v.
    const TTestValue v = ReadTestValue(key, u"v");
    RegCloseKey(key);
    EXPECT_EQ(v.Type, c.Stored);
    EXPECT_EQ(v.Data, c.Bytes);
  }
}

TEST_F(VlmxStoreRegValues, RegAddAndDeleteRefuseWhatRegAddWouldNot) {
  // Message leaves out the program's name, which the loop puts in front. The numbers refused are
  // the first beyond each range: 4294967296 is 2 to the power of 32, 18446744073709551616 is 2 to
  // the power of 64. A REG_DWORD without --data is refused as '', although REG_SZ accepts that.
  struct Case {
    std::vector<WideString> Args;
    const char* Message;
  } cases[] = {
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_LINK"},
       "option '--type' takes REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
       "REG_DWORD_BIG_ENDIAN, "
       "REG_BINARY or REG_NONE, not 'REG_LINK'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_DWORD", u"--data", u"-1"},
       "option '--data' needs a number from 0 to 4294967295 (decimal, or hexadecimal after 0x) for "
       "REG_DWORD, "
       "not '-1'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_DWORD", u"--data", u"4294967296"},
       "option '--data' needs a number from 0 to 4294967295 (decimal, or hexadecimal after 0x) for "
       "REG_DWORD, "
       "not '4294967296'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_DWORD"},
       "option '--data' needs a number from 0 to 4294967295 (decimal, or hexadecimal after 0x) for "
       "REG_DWORD, "
       "not ''"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_QWORD", u"--data", u"18446744073709551616"},
       "option '--data' needs a number from 0 to 18446744073709551615 (decimal, or hexadecimal after 0x) for "
       "REG_QWORD, not '18446744073709551616'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_DWORD", u"--data", u"0x"},
       "option '--data' needs a number from 0 to 4294967295 (decimal, or hexadecimal after 0x) for "
       "REG_DWORD, "
       "not '0x'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_BINARY", u"--data", u"zz"},
       "option '--data' needs hexadecimal digits, not 'zz'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--type", u"REG_MULTI_SZ", u"--data", u"a\\0\\0b"},
       "option '--data' needs strings separated by \\0, none of them empty, not 'a\\0\\0b'"},
      {{u"reg-add", u"K", u"--data", u"x"},
       "options '--type' and '--data' need '--value NAME' or '--default'"},
      {{u"reg-add", u"K", u"--value", u"v", u"--default"},
       "options '--value' and '--default' exclude each other"},
      {{u"reg-add", u"K", u"--value="}, "option '--value' needs a name (--default for the unnamed value)"},
      {{u"reg-delete", u"HKCU"}, "a key path below HKEY_CURRENT_USER is needed, not 'HKCU'"},
      {{u"reg-delete", u"K", u"--data", u"x"}, "unknown option '--data' for reg-delete"},
      {{u"reg-query", u"K", u"--backup", u"f"}, "unknown option '--backup' for reg-query"},
      {{u"reg-add", u"K", u"--backup", u"-"}, "option '--backup' needs a file"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Vlmx(c.Args);
    // Status 2 marks a command line that can't be used; 1 is for a registry that doesn't have what
    // was asked for.
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), std::string("vlmxstore: ") + c.Message);
  }
  // All the reg-add rows name K, so this one query covers them: a refusal must come before the key
  // is created.
  EXPECT_EQ(Vlmx({u"reg-query", u"K"}).Status, 1);  // nothing was made
  // Deleting something that isn't there is an error, not a silent success, and the value, the
  // default value and the key each have their own message.
  const ToolRun missing = Vlmx({u"reg-delete", u"HKLM\\Software\\vlmx", u"--value", u"gone"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\vlmx: no such registry value \"gone\"\n");
  EXPECT_EQ(Vlmx({u"reg-delete", u"HKLM\\Software\\vlmx", u"--default"}).Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\vlmx: no default value\n");
  EXPECT_EQ(Vlmx({u"reg-delete", u"HKLM\\Software\\none"}).Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\none: no such registry key\n");
  // The failed deletes must leave the imported tree as it was.
  EXPECT_EQ(Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"}).Out, kTree);
}

TEST_F(VlmxStoreRegValues, RegDeleteRemovesAValueOrAKeyWithAllBelowIt) {
  // Adds a default value, so that there is one to delete two lines further down.
  ASSERT_EQ(Vlmx({u"reg-add", u"HKLM\\Software\\vlmx", u"--default", u"--data", u"d"}).Status, 0);
  // The name is stored as jpegquality.Value; deleting it must ignore letter case, as finding it
  // does.
  ASSERT_EQ(Vlmx({u"reg-delete", u"HKLM\\Software\\vlmx", u"--value", u"JPEGQUALITY.VALUE"}).Status, 0);
  ASSERT_EQ(Vlmx({u"reg-delete", u"HKLM\\Software\\vlmx", u"--default"}).Status, 0);
  // The key has lost both of its own values but stays, along with its subkey.
  EXPECT_EQ(Vlmx({u"reg-dump", u"HKLM\\Software\\vlmx"}).Out, "pdf\\\tsection\n\\pdf\\pages\tkvInteger\t3\n");
  // One call takes the key and the pdf key below it, with no extra option needed.
  ASSERT_EQ(Vlmx({u"reg-delete", u"HKLM/Software/VLMX"}).Status, 0);
  // The parent survives: the query succeeds in finding it and prints just the blank line of an
  // empty key.
  EXPECT_EQ(Vlmx({u"reg-query", u"HKLM\\Software"}).Out, "\n");
}

// --backup FILE puts back what the change touched; a backup that can't be written changes nothing.
TEST_F(VlmxStoreRegValues, BackupsUndoTheChange) {
  const std::string before = Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out;
  // They cover a replaced value, two new levels of keys, a deleted subkey, a deleted value and the
  // deleted tree. Each is undone before the next one runs, so all start from the same state.
  const std::vector<WideString> changes[] = {
      {u"reg-add", u"HKLM\\Software\\vlmx", u"--value", u"jpegquality.Value", u"--data", u"10"},
      {u"reg-add", u"HKLM\\Software\\vlmx\\new\\deep", u"--value", u"x", u"--data", u"1"},
      {u"reg-delete", u"HKLM\\Software\\vlmx\\pdf"},
      {u"reg-delete", u"HKLM\\Software\\vlmx", u"--value", u"jpegquality.Value"},
      {u"reg-delete", u"HKLM\\Software\\vlmx"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(WideToUtf8(change[0] + u" " + change[1]));
    std::vector<WideString> args = change;
    // The directory "missing" doesn't exist, so the backup can't be created. The file name has to
    // stay the last argument, because the second run replaces it through args.back().
    args.insert(args.end(), {u"--backup", Dir.File("missing/undo.reg")});
    ToolRun r = Vlmx(args);
    EXPECT_EQ(r.Status, 1);
    // Holds only if the backup is written before the change takes effect.
    EXPECT_EQ(Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out, before);
    args.back() = Dir.File("undo.reg");
    r = Vlmx(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Makes sure that the change did something; otherwise the comparison after the undo would pass
    // without proving anything.
    EXPECT_NE(Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out, before);
    r = Vlmx({u"reg-import", Dir.File("undo.reg")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Vlmx({u"reg-export", u"HKLM\\Software\\vlmx", u"-"}).Out, before);
    // For the second change the undo has to remove keys that weren't there before, not just put
    // old values back.
    EXPECT_EQ(Vlmx({u"reg-query", u"HKLM\\Software\\vlmx\\new"}).Status, 1);
  }
}

// A change is made in one transaction: a driver that refuses it leaves the registry as it was.
TEST_F(VlmxStoreRegValues, AChangeTheRegistryRefusesChangesNothing) {
  // Only setting the value fails. The key "made" doesn't exist yet and has to be created for it,
  // so there is something to roll back.
  Reg.Memory()->FailSetValue(HKEY_LOCAL_MACHINE, u"Software\\vlmx\\made", u"x", ERROR_ACCESS_DENIED);
  const ToolRun r = Vlmx({u"reg-add", u"HKLM\\Software\\vlmx\\made", u"--value", u"x", u"--data", u"1"});
  EXPECT_EQ(r.Status, 1);
  // The key is named twice, once by the tool and once inside the error it passes on. The system's
  // text is fetched at run time, as its wording may differ between platforms.
  EXPECT_EQ(r.Err,
            "vlmxstore: HKEY_LOCAL_MACHINE\\Software\\vlmx\\made: Cannot add "
            "\"HKEY_LOCAL_MACHINE\\Software\\vlmx\\made\": " +
                SystemErrorText(ERROR_ACCESS_DENIED) + "\n");
  // Status 1 means that the new key was taken back along with the refused value.
  EXPECT_EQ(Vlmx({u"reg-query", u"HKLM\\Software\\vlmx\\made"}).Status, 1);
}

}  // namespace
