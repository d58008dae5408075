// The registry editor's .reg files: what Wine exports reads back exactly and is written back
// byte for byte; malformed files name the line; export and import go through the registry.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/base/Unicode.h"
#include "platform/registry/RegEditFile.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"
#include "support/SmallStack.h"

using namespace vlmx;

using namespace Registry;

namespace {

// Reads the whole file in binary mode, so CR LF pairs and zero bytes arrive unchanged. A file that
// cannot be opened gives an empty string rather than an error, which is why the first test asserts
// that the bytes are not empty before it parses them.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VLMX_TEST_DATA_DIR) + "/platform/registry/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes little-endian UTF-16 with its byte order mark by adding a zero high byte after each
// character: "A" becomes FF FE 41 00. That is right for ASCII input alone; a UTF-8 sequence would
// come out as separate wrong characters, so non-ASCII paths must not be passed here.
std::string Utf16(const std::string& ascii) {
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Returns the first value in file order whose key path and name match exactly, case included, or
// nullptr. The pointer leads into the caller's vector, so that vector must stay alive and
// unchanged while the result is used.
const TRegFileValue* Find(const std::vector<TRegFileKey>& keys, WideStringView path, WideStringView name) {
  for (const TRegFileKey& k : keys)
    if (k.Path == path)
      for (const TRegFileValue& v : k.Values)
        if (v.Name == name) return &v;
  return nullptr;
}

TEST(RegFile, ReadsWhatWineExportsAndWritesItBackByteForByte) {
  for (const char* name : {"wine-export-vt.reg", "wine-export-vt2.reg"}) {
    const std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const auto keys = ParseRegFile(bytes, AsciiToWide(name));
    // Byte equality is asked of the first export alone. The second has to parse without an
    // exception here, and one of its values is looked at below.
    if (std::string(name) == "wine-export-vt.reg") {
      EXPECT_EQ(WriteRegFile(keys), bytes);
    }
  }
  const auto vt = ParseRegFile(Fixture("wine-export-vt.reg"), u"vt.reg");
  // The size is asserted, not just expected, because the next line indexes the third key.
  ASSERT_EQ(vt.size(), 3u);
  EXPECT_EQ(vt[2].Path, u"HKEY_CURRENT_USER\\Software\\VT\\Sub key\\\u0416[x]");
  struct Case {
    const char16_t* path;
    const char16_t* name;
    DWORD type;
    RawBytes data;
  } cases[] = {
      {u"HKEY_CURRENT_USER\\Software\\VT", u"", REG_SZ, SzBytes(u"default")},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"Str", REG_SZ,
       SzBytes(u"hello \"q\" back\\slash tab\tx \u00e9 \u0416 \U0001F600")},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"Exp", REG_EXPAND_SZ, SzBytes(u"%PATH%;x")},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"Multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0c\0", 6))},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"Qw", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"Big", REG_BINARY, RawBytes(100, '\xab')},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"na\"me\\x=y", REG_SZ, SzBytes(u"v")},
      {u"HKEY_CURRENT_USER\\Software\\VT", u"EmptyBin", REG_BINARY, RawBytes()},
  };
  // The wanted bytes of strings include the terminating zero that SzBytes adds, so a reader that
  // dropped it would fail here.
  for (const Case& c : cases) {
    const TRegFileValue* v = Find(vt, c.path, c.name);
    ASSERT_NE(v, nullptr) << WideToUtf8(c.name);
    EXPECT_EQ(v->Type, c.type) << WideToUtf8(c.name);
    EXPECT_EQ(v->Data, c.data) << WideToUtf8(c.name);
  }
  const auto vt2 = ParseRegFile(Fixture("wine-export-vt2.reg"), u"vt2.reg");
  // The literal is split after \x01 and \x7f because 'd' and 'e' are hex digits and would
  // otherwise be read as part of the escapes. The value holds a bare CR and a bare LF, so a reader
  // that split lines without regard to how the file encodes them would break it.
  EXPECT_EQ(Find(vt2, u"HKEY_CURRENT_USER\\Software\\VT2", u"ctl")->Data, SzBytes(u"a\rb\nc\x01"
                                                                                  u"d\x7f"
                                                                                  u"e"));
}

TEST(RegFile, ABigEndianFileReadsAsItsLittleEndianForm) {
  const std::string little = Fixture("wine-export-vt.reg");
  ASSERT_EQ(little.substr(0, 2), "\xFF\xFE");
  std::string big = little;
  // Swapping the bytes of each pair also turns the mark FF FE into FE FF, which is how the parser
  // can tell the order. The bound i + 1 keeps the swap inside the string if the size is odd.
  for (size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
  // The writer gives little-endian text whatever the order of the file read, so the result is
  // compared with the unswapped bytes.
  EXPECT_EQ(WriteRegFile(ParseRegFile(big, u"big.reg")), little);
  EXPECT_EQ(WriteRegFile(ParseRegFile(big + '\n', u"big.reg")), little);  // an odd last byte is dropped
}

TEST(RegFile, TextsThatAStringCannotHoldAreWrittenAsHex) {
  const std::vector<TRegFileKey> keys{
      {u"HKEY_CURRENT_USER\\x",
       false,
       {{u"lines", false, REG_SZ, SzBytes(u"a\r\nb")},
        {u"zero", false, REG_SZ, SzBytes(WideStringView(u"a\0b", 3))},
        {u"odd", false, REG_SZ, RawBytes("abc", 3)},
        {u"plain", false, REG_SZ, SzBytes(u"C:\\\"x\"")},
        {u"gone", true, REG_NONE, RawBytes()}}},
      {u"HKEY_CURRENT_USER\\old", true, {}},
  };
  // "lines" has a line break and "zero" a zero inside the text, while "odd" is 3 bytes and so not
  // a whole number of 16-bit units. These three must become hex(1), where 1 is REG_SZ, with their
  // bytes unchanged: "odd" gets no terminator added. "plain" stays a quoted string, with its
  // backslash and quotes escaped. A deleted value is written as "-" and a deleted key with '-'
  // after the bracket.
  const RawBytes bytes = WriteRegFile(keys);
  EXPECT_EQ(bytes, Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n"
                         "\"lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
                         "\"zero\"=hex(1):61,00,00,00,62,00,00,00\r\n"
                         "\"odd\"=hex(1):61,62,63\r\n"
                         "\"plain\"=\"C:\\\\\\\"x\\\"\"\r\n"
                         "\"gone\"=-\r\n\r\n[-HKEY_CURRENT_USER\\old]\r\n\r\n"));
  const auto back = ParseRegFile(bytes, u"x.reg");
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < keys[0].Values.size(); ++i) {
    EXPECT_EQ(back[0].Values[i].Name, keys[0].Values[i].Name);
    EXPECT_EQ(back[0].Values[i].Delete, keys[0].Values[i].Delete);
    // A deletion carries just a name in the file, so there is no data to compare.
    if (!keys[0].Values[i].Delete) {
      EXPECT_EQ(back[0].Values[i].Data, keys[0].Values[i].Data);
    }
  }
  EXPECT_TRUE(back[1].Delete);
}

// A REGEDIT4 file (8-bit text in the ANSI code page, string data in hex as that code page's
// bytes) reads as the same keys and values as the version 5.00 file of the same content.
TEST(RegFile, Regedit4FilesReadAsTheVersion5FileOfTheSameContent) {
  const std::string regedit4 = Fixture("regedit4.reg");
  const std::string version5 = Fixture("regedit5.reg");
  // Makes sure the fixtures really are of the two kinds: 8-bit text with the old header and UTF-16
  // with its mark. Two files of one kind would agree below without testing the conversion.
  ASSERT_EQ(regedit4.substr(0, 10), "REGEDIT4\r\n");
  ASSERT_EQ(version5.substr(0, 2), "\xFF\xFE");
  const auto ansi = ParseRegFile(regedit4, u"regedit4.reg");
  const auto unicode = ParseRegFile(version5, u"regedit5.reg");
  // Both loops index the two results in parallel, so differing counts must stop the test before an
  // index runs past the shorter one.
  ASSERT_EQ(ansi.size(), unicode.size());
  for (size_t k = 0; k < ansi.size(); ++k) {
    SCOPED_TRACE(WideToUtf8(unicode[k].Path));
    EXPECT_EQ(ansi[k].Path, unicode[k].Path);
    EXPECT_EQ(ansi[k].Delete, unicode[k].Delete);
    ASSERT_EQ(ansi[k].Values.size(), unicode[k].Values.size());
    for (size_t v = 0; v < ansi[k].Values.size(); ++v) {
      EXPECT_EQ(ansi[k].Values[v].Name, unicode[k].Values[v].Name);
      EXPECT_EQ(ansi[k].Values[v].Delete, unicode[k].Values[v].Delete);
      EXPECT_EQ(ansi[k].Values[v].Type, unicode[k].Values[v].Type) << WideToUtf8(unicode[k].Values[v].Name);
      EXPECT_EQ(ansi[k].Values[v].Data, unicode[k].Values[v].Data) << WideToUtf8(unicode[k].Values[v].Name);
    }
  }
  // Nothing of the source format may survive in the parsed keys: written out, both must give the
  // same bytes.
  EXPECT_EQ(WriteRegFile(ansi), WriteRegFile(unicode));
  // Two readings that are wrong in the same way would still agree, so one text is also compared
  // with a literal. It mixes characters beyond ASCII, quotes and a backslash.
  const TRegFileValue* text = Find(unicode, u"HKEY_CURRENT_USER\\vellumix3", u"copyrighttag.Value");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Data, SzBytes(u"Studio North \u00a9 \u20ac \"Q\" C:\\out"));
  // The same file as UTF-8 is no REGEDIT4 file: its bytes are taken as the code page's.
  EXPECT_NE(ParseRegFile("REGEDIT4\r\n[HKCU\\k]\r\n\"v\"=\"\xC3\xA9\"\r\n", u"x.reg")[0].Values[0].Data,
            SzBytes(u"\u00e9"));
}

TEST(RegFile, MalformedFilesNameTheLine) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\k]\r\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"",
       "x.reg:1: not a registry editor file: the first line is neither \"Windows Registry Editor Version "
       "5.00\" "
       "nor \"REGEDIT4\""},
      {"REGEDIT5\r\n",
       "x.reg:1: not a registry editor file: the first line is neither \"Windows Registry Editor Version "
       "5.00\" "
       "nor \"REGEDIT4\""},
      {"Windows Registry Editor Version 5.00\r\n\"v\"=\"x\"\r\n", "x.reg:2: a value outside of any key"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_NOWHERE\\k]\r\n",
       "x.reg:2: a key path that does not start with a predefined key"},
      {"Windows Registry Editor Version 5.00\r\n[HKCU\\k\r\n", "x.reg:2: a key without its closing ']'"},
      {head + "\"v\"=\"x\r\n", "x.reg:4: a string without its closing '\"'"},
      {head + "\"v\"=dword:123456789\r\n", "x.reg:4: a dword value that is not 1 to 8 hex digits"},
      {head + "\"v\"=hex:0g\r\n", "x.reg:4: hex data with a character that is not a hex digit"},
      {head + "\"v\"=hex:01,\\\r\n", "x.reg:4: hex data continued beyond the end of the file"},
      {head + "\"v\"=qword:1\r\n", "x.reg:4: a value that is neither a string, dword:, hex:, hex(N): nor -"},
      {head + "\"v\" \"x\"\r\n", "x.reg:4: a value name not followed by '='"},
      {head + "junk\r\n", "x.reg:4: a line that is neither a key, a value nor a comment"},
  };
  // A text that is wrongly accepted fails too, since MessageOf then returns "(no exception)" in
  // place of the message. For hex data continued past the end of the file, the line named is the
  // one with the backslash.
  for (const Case& c : cases)
    EXPECT_EQ(MessageOf<ERegFileError>([&] { ParseRegFile(c.text, u"x.reg"); }), c.message) << c.text;
  // Continued hex data, comments and UTF-8 are fine.
  const auto keys = ParseRegFile(head + "; note\r\n\"v\"=hex:01,\\\r\n  02\r\n@=\"\xC3\xA9\"\r\n", u"x.reg");
  // The comment line adds no value, so the two joined hex lines are value 0 and the default value
  // "@" is value 1. Under the version 5.00 header, bytes C3 A9 without a byte order mark are read
  // as UTF-8 and give one character, unlike in the REGEDIT4 case above.
  EXPECT_EQ(keys[0].Values[0].Data, RawBytes("\x01\x02", 2));
  EXPECT_EQ(keys[0].Values[1].Data, SzBytes(u"\u00e9"));
}

TEST(RegFile, ExportAndImportGoThroughTheRegistry) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  // KeyPath is relative to HKEY_CURRENT_USER. Import and export take the full path with the root's
  // name, while the FailCreateKey call below takes the root handle and the relative path.
  const WideString base = u"HKEY_CURRENT_USER\\" + reg.KeyPath();
  ASSERT_EQ(SetTestValue(reg.Key(), u"", REG_SZ, SzBytes(u"top")), ERROR_SUCCESS);
  HKEY sub = nullptr;
  // One call creates both "a" and "a\b". The export must therefore list three keys, with "a"
  // present although it has no values.
  ASSERT_EQ(RegCreateKeyExW(reg.Key(), u"a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetTestValue(sub, u"q", REG_QWORD, RawBytes(8, '\x07')), ERROR_SUCCESS);
  RegCloseKey(sub);

  std::vector<TRegFileKey> keys;
  ASSERT_EQ(ExportRegistryTree(base, keys), ERROR_SUCCESS);
  const RawBytes file = WriteRegFile(keys);
  // Parents come before their children, and the value with the empty name is written as "@".
  // REG_QWORD is type 11, hence hex(b).
  EXPECT_EQ(file, Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + WideToUtf8(base) +
                        "]\r\n@=\"top\"\r\n\r\n[" + WideToUtf8(base) + "\\a]\r\n\r\n[" + WideToUtf8(base) +
                        "\\a\\b]\r\n\"q\"=hex(b):07,07,07,07,07,07,07,07\r\n\r\n"));
  std::vector<TRegFileKey> missing;
  // A missing key is reported by the return code, not by an exception.
  EXPECT_EQ(ExportRegistryTree(base + u"\\nothing", missing), ERROR_FILE_NOT_FOUND);

  // Import into another place: the tree, then a deletion of a value and of a subtree.
  for (TRegFileKey& k : keys) k.Path.replace(0, base.size(), base + u"\\copy");
  ImportRegistryKeys(keys);
  // The two deletions aim at different trees: the default value of the copy, and the subtree "a"
  // of the original.
  ImportRegistryKeys(ParseRegFile(Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + WideToUtf8(base) +
                                        "\\copy]\r\n@=-\r\n\r\n[-" + WideToUtf8(base) + "\\a]\r\n"),
                                  u"del.reg"));
  std::vector<TRegFileKey> copy;
  ASSERT_EQ(ExportRegistryTree(base + u"\\copy", copy), ERROR_SUCCESS);
  // The copy keeps its three keys, "copy", "copy\a" and "copy\a\b", so index 2 is the one with the
  // QWORD. Deleting the original "a" must not touch them.
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_TRUE(copy[0].Values.empty());
  EXPECT_EQ(copy[2].Values[0].Data, RawBytes(8, '\x07'));
  EXPECT_EQ(ExportRegistryTree(base + u"\\a", missing), ERROR_FILE_NOT_FOUND);

  // A failing registry call names the key and stops the import.
  reg.Memory()->FailCreateKey(HKEY_CURRENT_USER, reg.KeyPath() + u"\\copy\\new", ERROR_ACCESS_DENIED);
  // The key is created for the first time here, so the failure set for its path is met. The
  // message must give the full path as the file would have it, followed by the system's text for
  // the code.
  EXPECT_EQ(MessageOf<EOSError>([&] {
              ImportRegistryKeys({{base + u"\\copy\\new", false, {}}});
            }),
            "Cannot import \"" + WideToUtf8(base) + "\\copy\\new\": " + SystemErrorText(ERROR_ACCESS_DENIED));
}

TEST(RegFile, AnImportThatFailsWhileApplyingChangesNothing) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  const WideString base = u"HKEY_CURRENT_USER\\" + reg.KeyPath();
  // The starting state: "kept" has a value that the changes will delete, and "locked" is the key
  // at or below which each case is refused.
  ImportRegistryKeys(
      {{base + u"\\kept", false, {{u"v", false, REG_SZ, SzBytes(u"old")}}}, {base + u"\\locked", false, {}}});
  std::vector<TRegFileKey> before;
  ASSERT_EQ(ExportRegistryTree(base, before), ERROR_SUCCESS);
  // Changes of every kind, then one the registry refuses.
  const std::vector<TRegFileKey> changes{
      {base + u"\\new\\deep", false, {{u"n", false, REG_DWORD, RawBytes(4, 1)}}},
      {base + u"\\kept", false, {{u"v", true, REG_NONE, {}}}},
      {base + u"\\kept", true, {}}};
  // Fail sets up the refusal in the memory registry, and Refused is the entry that runs into it.
  // The three cases cover deleting a key, setting a value and creating a key.
  struct Case {
    std::function<void(TMemoryRegistry&)> Fail;
    TRegFileKey Refused;
  } cases[] = {
      {[&](TMemoryRegistry& m) {
         m.FailDelete(HKEY_CURRENT_USER, reg.KeyPath() + u"\\locked", ERROR_ACCESS_DENIED);
       },
       {base + u"\\locked", true, {}}},
      {[&](TMemoryRegistry& m) {
         m.FailSetValue(HKEY_CURRENT_USER, reg.KeyPath() + u"\\locked", WideString(u"w"),
                        ERROR_ACCESS_DENIED);
       },
       {base + u"\\locked", false, {{u"w", false, REG_SZ, SzBytes(u"x")}}}},
      {[&](TMemoryRegistry& m) {
         m.FailCreateKey(HKEY_CURRENT_USER, reg.KeyPath() + u"\\locked\\sub", ERROR_ACCESS_DENIED);
       },
       {base + u"\\locked\\sub", false, {}}},
  };
  for (const Case& c : cases) {
    c.Fail(*reg.Memory());
    std::vector<TRegFileKey> keys = changes;
    // The refused entry goes last, so the changes before it have been made when the error comes.
    // Undoing them means removing both "new" and "new\deep", and bringing back "kept" together
    // with the value that was deleted before the key itself.
    keys.push_back(c.Refused);
    EXPECT_EQ(
        MessageOf<EOSError>([&] { ImportRegistryKeys(keys); }),
        "Cannot import \"" + WideToUtf8(c.Refused.Path) + "\": " + SystemErrorText(ERROR_ACCESS_DENIED));
    // Cleared after the import, so the undoing ran with the refusal still in force, and before the
    // next case sets its own.
    reg.Memory()->ClearFailures();
    std::vector<TRegFileKey> after;
    ASSERT_EQ(ExportRegistryTree(base, after), ERROR_SUCCESS);
    // Comparing the written files covers paths, names, types, data and order in one step.
    EXPECT_EQ(WriteRegFile(after), WriteRegFile(before)) << WideToUtf8(c.Refused.Path);
  }
  // Also proves that the failed imports closed the handles they opened.
  EXPECT_EQ(reg.Memory()->OpenHandleCount(), 1);  // the test key's own
}

TEST(RegFile, DeepKeysAreImportedExportedAndDeletedWithoutARecursionPerLevel) {
  TTestRegistry reg(TTestRegistryKind::Memory);
  const WideString base = u"HKEY_CURRENT_USER\\" + reg.KeyPath();
  // A file with one key 100,000 levels deep, applied and then deleted as a tree.
  constexpr size_t kDeep = 100'000;
  std::string deep = WideToUtf8(base);
  for (size_t i = 0; i < kDeep; ++i) deep += "\\d";
  // The limited stack is what gives the test its force: a function calling itself once per level
  // would need 100,000 frames and overflow it.
  RunOnSmallStack([&] {
    ImportRegistryKeys(ParseRegFile(
        Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + deep + "]\r\n\"v\"=dword:00000007\r\n"),
        u"in.reg"));
  });
  std::vector<TRegFileKey> keys;
  // Exported from the deepest key, which gives a single entry. From the top, the path at level n
  // would add 2n characters, about 10,000,000,000 over the 100,000 levels.
  ASSERT_EQ(ExportRegistryTree(Utf8ToWide(deep), keys), ERROR_SUCCESS);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Values[0].Data, RawBytes("\7\0\0\0", 4));
  RunOnSmallStack([&] {
    // The file names just the topmost "d"; the import has to find and delete the levels below it.
    ImportRegistryKeys(ParseRegFile(
        Utf16("Windows Registry Editor Version 5.00\r\n\r\n[-" + WideToUtf8(base) + "\\d]\r\n"), u"del.reg"));
  });
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(reg.Key(), u"d", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.Memory()->OpenHandleCount(), 1);  // the test key's own

  // An export lists every key with its whole path, so its size grows with the square of the depth:
  // 2,000 levels, a value on each, and a key beside the chain at the top, which comes last.
  constexpr size_t kExported = 2'000;
  HKEY level = reg.Key();
  for (size_t i = 0; i < kExported; ++i) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(level, u"c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    const uint32_t n = static_cast<uint32_t>(i);
    ASSERT_EQ(SetTestValue(sub, u"n", REG_DWORD, RawBytes(reinterpret_cast<const char*>(&n), 4)),
              ERROR_SUCCESS);
    // The parent can be closed once its child is open, so few handles are held at a time. The test
    // key's own handle belongs to reg and must not be closed here.
    if (level != reg.Key()) RegCloseKey(level);
    level = sub;
  }
  // The loop closes parents only, so the deepest level is still open at this point.
  RegCloseKey(level);
  ASSERT_EQ(RegCreateKeyExW(reg.Key(), u"side", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  keys.clear();
  LSTATUS rc = ERROR_ACCESS_DENIED;  // replaced by the export's code
  RunOnSmallStack([&] { rc = ExportRegistryTree(base, keys); });
  ASSERT_EQ(rc, ERROR_SUCCESS);
  // The base key, the 2,000 levels and "side" make 2,002 entries.
  ASSERT_EQ(keys.size(), kExported + 2);
  WideString path = base;
  for (size_t i = 0; i <= kExported; ++i) {
    ASSERT_EQ(keys[i].Path, path) << i;
    // Entry 0 is the base key, which has no value. The level made in round i - 1 is entry i, so
    // entry 1 holds 0 and entry 2,000 holds 1,999.
    if (i > 0) {
      const uint32_t n = static_cast<uint32_t>(i - 1);
      ASSERT_EQ(keys[i].Values.at(0).Data, RawBytes(reinterpret_cast<const char*>(&n), 4)) << i;
    }
    path += u"\\c";
  }
  EXPECT_EQ(keys.back().Path, base + u"\\side");
  RunOnSmallStack([&] {
    ImportRegistryKeys(ParseRegFile(
        Utf16("Windows Registry Editor Version 5.00\r\n\r\n[-" + WideToUtf8(base) + "\\c]\r\n"), u"del.reg"));
  });
  EXPECT_EQ(RegOpenKeyExW(reg.Key(), u"c", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.Memory()->OpenHandleCount(), 1);
}

}  // namespace

// The first name decides the root, by its full or short form in any case, and both slashes
// separate names. It must match as a whole and stand first: "HKCUx\a" and "Software\HKLM" are
// ordinary paths below the current user. An empty text means the current user's root itself.
TEST(RegKeyPath, PredefinedKeyFullOrShortElseBelowTheCurrentUser) {
  const struct {
    const char16_t* Text;
    HKEY Root;
    const char16_t* Path;
  } cases[] = {
      {u"HKCU\\vellumix3", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\vellumix3"},
      {u"hkey_local_machine/Software/x", HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE\\Software\\x"},
      {u"HKLM", HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
      {u"hkcr\\.xml", HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT\\.xml"},
      {u"HKU/S-1", HKEY_USERS, u"HKEY_USERS\\S-1"},
      {u"HKCC", HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG"},
      {u"vellumix3\\vellumix3", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\vellumix3\\vellumix3"},
      {u"\\\\HKCU//a\\\\b/", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\a\\b"},  // empty names are none
      {u"Software\\HKLM", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\Software\\HKLM"},
      {u"HKCUx\\a", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\HKCUx\\a"},
      {u"", HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
  };
  for (const auto& c : cases) {
    const TRegKeyPath key = ParseRegKeyPath(c.Text);
    EXPECT_EQ(key.Root, c.Root) << WideToUtf8(c.Text);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(WideToUtf8(key.Path()), WideToUtf8(c.Path)) << WideToUtf8(c.Text);
    WideString rest;
    // The normalized path must split back into the same root and subkey, so it can be handed to
    // the functions that take a full path without losing anything.
    EXPECT_EQ(SplitRegPath(key.Path(), rest), c.Root);
    EXPECT_EQ(rest, key.SubKey);
  }
}
