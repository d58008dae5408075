// Wine's registry text format: what Wine writes reads back exactly and is written back byte for
// byte; malformed text is an error naming the line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/Unicode.h"
#include "platform/registry/HiveText.h"
#include "support/ExceptionMessage.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

using namespace Registry;

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VLMX_TEST_DATA_DIR) + "/platform/registry/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

THiveKey* Find(THive& hive, WideStringView path) {
  THiveKey* key = hive.Root();
  size_t pos = 0;
  while (key != nullptr && pos <= path.size()) {
    size_t next = path.find(u'\\', pos);
    if (next == WideStringView::npos) next = path.size();
    key = key->FindChild(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return key;
}

const THiveValue& Value(THive& hive, WideStringView path, WideStringView name) {
  THiveKey* key = Find(hive, path);
  EXPECT_NE(key, nullptr) << WideToUtf8(path);
  static const THiveValue none;
  if (key == nullptr) return none;
  hive.EnsureParsed(*key);
  const THiveValue* value = key->FindValue(name);
  EXPECT_NE(value, nullptr) << WideToUtf8(name);
  return value ? *value : none;
}

// A hive file with one key and the given lines below its header.
std::string OneKey(const std::string& lines) {
  return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
         "#arch=win64\n\n[Software\\\\k] 1700000000\n#time=1da1747c66d0000\n" +
         lines;
}

TEST(HiveText, ReadsEveryValueThatWineWroteExactly) {
  THive hive;
  ReadHiveText(hive, Fixture("wine-user.reg"), u"wine-user.reg");
  struct Case {
    const char16_t* path;
    const char16_t* name;
    DWORD type;
    RawBytes data;
  } cases[] = {
      {u"Software\\VT", u"", REG_SZ, SzBytes(u"default")},
      {u"Software\\VT", u"Str", REG_SZ, SzBytes(u"hello \"q\" back\\slash tab\tx \u00e9 \u0416 \U0001F600")},
      {u"Software\\VT", u"Exp", REG_EXPAND_SZ, SzBytes(u"%PATH%;x")},
      {u"Software\\VT", u"Multi", REG_MULTI_SZ, SzBytes(WideStringView(u"a\0b\0c\0", 6))},
      {u"Software\\VT", u"Dw", REG_DWORD, RawBytes("\x78\x56\x34\x12", 4)},
      {u"Software\\VT", u"Qw", REG_QWORD, RawBytes("\xf0\xde\xbc\x9a\x78\x56\x34\x12", 8)},
      {u"Software\\VT", u"DwBE", REG_DWORD_BIG_ENDIAN, RawBytes("\x01\x00\x00\x00", 4)},
      {u"Software\\VT", u"EmptyBin", REG_BINARY, RawBytes()},
      {u"Software\\VT", u"EmptyStr", REG_SZ, SzBytes(u"")},
      {u"Software\\VT", u"Big", REG_BINARY, RawBytes(100, '\xab')},
      {u"Software\\VT", u"na\"me\\x=y", REG_SZ, SzBytes(u"v")},
      {u"Software\\VT", u"None", REG_NONE, SzBytes(u"0102")},
      {u"Software\\VT\\Sub key\\\u0416[x]", u"a", REG_DWORD, RawBytes("\1\0\0\0", 4)},
      {u"Software\\VT2", u"ctl", REG_SZ,
       SzBytes(u"a\rb\nc\x01"
               u"d\x7f"
               u"e")},
      {u"Software\\VT2", u"\u00e9a", REG_SZ, SzBytes(u"\u00e9a\u00e91\u00e9g \u0416f")},
      {u"Software\\VT2", u"\u0414\u0437", REG_EXPAND_SZ, SzBytes(u"x")},
      {u"Software\\VT2", u"empm", REG_MULTI_SZ, SzBytes(u"")},
      {u"Software\\VT2\\a\"b", u"", REG_DWORD, RawBytes("\7\0\0\0", 4)},
      {u"Software\\VT3", u"c", REG_SZ,
       SzBytes(u"a\ab\bc\vd\fe\x1b"
               u"f\a9\x01"
               u"8\x1fz\x01"
               u"2")},
  };
  for (const Case& c : cases) {
    const THiveValue& v = Value(hive, c.path, c.name);
    EXPECT_EQ(v.Type, c.type) << WideToUtf8(c.name);
    EXPECT_EQ(v.Data, c.data) << WideToUtf8(c.name);
  }
  EXPECT_EQ(Find(hive, u"Software\\VT")->LastWrite, 0x1dd8bff279c1e04u);
}

TEST(HiveText, WritesWhatItReadsByteForByte) {
  const std::string text = Fixture("wine-user.reg");
  ASSERT_FALSE(text.empty());
  THive hive;
  ReadHiveText(hive, text, u"wine-user.reg");
  hive.ParseAll();
  EXPECT_EQ(WriteHiveText(hive), text);
}

TEST(HiveText, EveryUtf16UnitRoundTripsInNamesAndStrings) {
  THive hive;
  hive.Preamble = DefaultHivePreamble(THiveKind::User);
  WideString all;
  for (uint32_t c = 1; c <= 0xFFFF; ++c) all.push_back(static_cast<WideChar>(c));
  all +=
      u"\0"
      u"0\x01"
      u"7\x1f"
      u"8\u00e9"
      u"f\u00e9g";  // escapes followed by digits
  THiveKey* key = hive.Root()->FindOrAddChild(u"k[]\"\u00e9\U0001F600", FileTimeNow());
  for (size_t i = 0; i < all.size(); i += 997) {
    WideString name = all.substr(i, 997);
    for (WideChar& c : name)
      if (c == u'\\') c = u'/';
    key->SetValue(THiveValue{name, REG_SZ, SzBytes(all.substr(i, 997))});
    key->FindOrAddChild(name.substr(0, 200).find(u'\0') == WideString::npos ? name.substr(0, 200) : u"x", 1);
  }
  key->SetValue(THiveValue{u"", REG_MULTI_SZ, SzBytes(all)});

  const std::string text = WriteHiveText(hive);
  for (char c : text)
    ASSERT_TRUE(c == '\n' || (c >= 32 && c <= 127)) << "only ASCII without control characters is written";
  THive back;
  ReadHiveText(back, text, u"back.reg");
  back.ParseAll();
  EXPECT_TRUE(SameHiveContent(*hive.Root(), *back.Root()));
}

TEST(HiveText, MalformedTextNamesTheFileAndLine) {
  struct Case {
    std::string text;
    bool atIndex;  // found when the keys are indexed (else when the key is parsed)
    const char* message;
  } cases[] = {
      {"", true, "bad.reg:1: not a registry file: the first line is not \"WINE REGISTRY Version 2\""},
      {"REGEDIT4\n", true,
       "bad.reg:1: not a registry file: the first line is not \"WINE REGISTRY Version 2\""},
      {"WINE REGISTRY Version 2\n\"a\"=\"b\"\n", true, "bad.reg:2: a value before the first key"},
      {"WINE REGISTRY Version 2\nrubbish\n", true, "bad.reg:2: text before the first key"},
      {"WINE REGISTRY Version 2\n[Software\\\\k 12\n", true, "bad.reg:2: a key path without its closing ']'"},
      {"WINE REGISTRY Version 2\n\n[a\\\\\\\\b] 12\n", true, "bad.reg:3: a key path with an empty key name"},
      {OneKey("\"v\"=\"unterminated\n"), false, "bad.reg:8: a string without its closing '\"'"},
      {OneKey("\"v\"\n"), false, "bad.reg:8: a value name not followed by '='"},
      {OneKey("\"v=1\n"), false, "bad.reg:8: a value name without its closing '\"'"},
      {OneKey("\"v\"=dword:123456789\n"), false, "bad.reg:8: a dword value longer than 8 hex digits"},
      {OneKey("\"v\"=dword:\n"), false, "bad.reg:8: a dword value without hex digits"},
      {OneKey("\"v\"=hex:01,zz\n"), false, "bad.reg:8: hex data with a character that is not a hex digit"},
      {OneKey("\"v\"=hex(x):01\n"), false, "bad.reg:8: a value type that is not \"(N):\" with N in hex"},
      {OneKey("\"v\"=hex:01,\\\n  02,\\\n"), false,
       "bad.reg:9: hex data continued beyond the end of the key"},
      {OneKey("\"v\"=hex:01,\\ x\n"), false, "bad.reg:8: text after the '\\' that continues hex data"},
      {OneKey("\"v\"=\"x\" y\n"), false, "bad.reg:8: text after the value"},
      {OneKey("\"v\"=qword:1\n"), false,
       "bad.reg:8: a value that is neither a string nor dword:, hex:, hex(N):, str(N):"},
      {OneKey("\"v\"=\"a\\\n"), false, "bad.reg:8: a '\\' at the end of the line"},
      {OneKey("\"v\"=\"a long text, then \\\r\n"), false, "bad.reg:8: a '\\' at the end of the line"},
      {OneKey("\"v\"=\"caf\\\xc3\xa9\"\n"), false, "bad.reg:8: a '\\' before a character that is not ASCII"},
      {OneKey("\"v\"=\"C:\\\\Program Files\\\\no closing quote\n"), false,
       "bad.reg:8: a string without its closing '\"'"},
      {OneKey("\"v\"=\"ends with the file"), false, "bad.reg:8: a string without its closing '\"'"},
      {OneKey("x=1\n"), false, "bad.reg:8: a line that is neither a value, an option nor a comment"},
      {OneKey("#time=zz\n"), false, "bad.reg:8: a #time line that is not a hex number"},
  };
  for (const Case& c : cases) {
    THive hive;
    const std::string indexed = MessageOf<EHiveFormatError>([&] { ReadHiveText(hive, c.text, u"bad.reg"); });
    if (c.atIndex) {
      EXPECT_EQ(indexed, c.message) << c.text;
      continue;
    }
    EXPECT_EQ(indexed, "(no exception)") << c.text;
    EXPECT_FALSE(hive.FullyParsed());
    // The check made before a change rejects it just as parsing does.
    EXPECT_EQ(MessageOf<EHiveFormatError>([&] { hive.ValidateAll(); }), c.message) << c.text;
    EXPECT_EQ(MessageOf<EHiveFormatError>([&] { hive.ParseAll(); }), c.message) << c.text;
  }
}

TEST(HiveText, TheCheckBeforeAChangeTakesEveryTextParsingReads) {
  // Escapes across eight-byte runs, escaped quotes and backslashes, hex and octal escapes whose
  // digits look like text, bytes above 0x7F and control characters.
  const std::string text = OneKey(
      "\"v\"=\"0123456789\\\"abcdefgh\\\\ijklmnop\\x4142\\101\xc3\xa9\x01\xff end\"\n"
      "\"w\\\"q\"=str(2):\"%PATH%\\\\x\"\n");
  THive hive;
  ReadHiveText(hive, text, u"good.reg");
  EXPECT_EQ(MessageOf<EHiveFormatError>([&] { hive.ValidateAll(); }), "(no exception)");
  EXPECT_EQ(Value(hive, u"Software\\k", u"v").Data,
            SzBytes(u"0123456789\"abcdefgh\\ijklmnop\u4142A\u00e9\u0001\uFFFD end"));
  EXPECT_EQ(Value(hive, u"Software\\k", u"w\"q").Data, SzBytes(u"%PATH%\\x"));
}

TEST(HiveText, TheCheckAgreesWithParsingWhereverTheTextBreaks) {
  // The check looks at texts and hex data many bytes at a time: each tail below is moved across
  // those steps by a run of plain bytes before it, and the check must accept what parsing accepts
  // and raise the same first error on the same line.
  const char* const tails[] = {
      "\\\"\\\\x\"\n",   // escaped quote and backslash, then the end
      "\\\\\\\"\"\n",    // three escapes in a row
      "\\\"\n",          // an escaped quote cannot end the text
      "\\\n",            // a backslash before the line end
      "\\\r\n",          // and before CR LF
      "\\\xc3\xa9\"\n",  // before a byte above 0x7F
      "\\",              // the file ends after a backslash
      "abc",             // the file ends inside the text
      "\xff\x01\"\n",    // any other byte is a character of the text
  };
  const char* const hexTails[] = {
      // A fault has whole groups after it, so that it can fall anywhere in a step.
      "01,02,03,04,05,06,07,08,09,0a,0b\n",                 // every group whole
      "01,02,03,04,05,06,0g,08,09,0a,0b,0c,0d,0e,0f\n",     // a letter past 'f'
      "01,02,03,g4,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n",     // in either digit
      "01,02,03,04,05,06,AF,08,\\\n  09,0a,0b,0c,0d,0e\n",  // upper case, then a continued line
      "01,02,03,04,05,06,0\xe1,08,09,0a,0b,0c,0d,0e,0f\n",  // a byte above 0x7F
      "01,02,03,04,05,06;07,08,09,0a,0b,0c,0d,0e,0f\n",     // a separator that is not ','
      "01,02,03,04,05,06,07,08,\\\n",                       // continued beyond the end of the key
  };
  for (size_t lead = 0; lead < 34; ++lead) {
    std::vector<std::string> texts;
    for (const char* tail : tails) texts.push_back(OneKey("\"v\"=\"" + std::string(lead, 'a') + tail));
    for (const char* tail : hexTails) {
      std::string groups;
      for (size_t i = 0; i < lead; ++i) groups += "5e,";
      texts.push_back(OneKey("\"v\"=hex:" + groups + tail));
    }
    for (const std::string& text : texts) {
      THive checked, parsed;
      ReadHiveText(checked, text, u"t.reg");
      ReadHiveText(parsed, text, u"t.reg");
      EXPECT_EQ(MessageOf<EHiveFormatError>([&] { checked.ValidateAll(); }),
                MessageOf<EHiveFormatError>([&] { parsed.ParseAll(); }))
          << text;
    }
  }
}

TEST(HiveText, KeysNeverParsedAreWrittenAsTheirLines) {
  // Valid lines in forms the writer would not make: a comment, spaces around '=', a key listed
  // twice, hex data whose continuation ends on a blank line, blank lines before the next key.
  const std::string text = OneKey("; kept\n\"a\" = dword:1\n\"b\"=hex:01,\\\n\n") +
                           "\n[Software\\\\m] 1700000002\n\"c\"=\"x\"\n\n\n"
                           "[Software\\\\k] 1700000003\n\"d\"=hex:02,\\\n  03\n";
  THive hive;
  ReadHiveText(hive, text, u"lines.reg");
  hive.ValidateAll();
  std::vector<THive::TKeySpan> spans;
  const std::string written = WriteHiveText(hive, &spans);
  EXPECT_EQ(written, OneKey("; kept\n\"a\" = dword:1\n\"b\"=hex:01,\\\n\n"
                            "\"d\"=hex:02,\\\n  03\n") +
                         "\n[Software\\\\m] 1700000002\n\"c\"=\"x\"\n");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(written.substr(spans[1].Span.Begin, spans[1].Span.End - spans[1].Span.Begin), "\"c\"=\"x\"\n");

  // The same content as the file's, and written again the same way.
  THive parsed, back;
  ReadHiveText(parsed, text, u"lines.reg");
  parsed.ParseAll();
  ReadHiveText(back, written, u"back.reg");
  EXPECT_EQ(WriteHiveText(back), written);
  back.ParseAll();
  EXPECT_TRUE(SameHiveContent(*parsed.Root(), *back.Root()));
  EXPECT_EQ(Value(back, u"Software\\k", u"d").Data, RawBytes("\2\3", 2));

  // Once the written text is the hive's, the keys read their values from it.
  hive.AdoptText(written, spans);
  EXPECT_EQ(Value(hive, u"Software\\m", u"c").Data, SzBytes(u"x"));
  EXPECT_EQ(Value(hive, u"Software\\k", u"b").Data, RawBytes("\1", 1));
}

TEST(HiveText, TextsCompareApartFromTimes) {
  const std::string base = OneKey("\"v\"=\"x\"\n");
  // base with its first 'what' replaced by 'with'
  const auto edit = [&base](const std::string& what, const std::string& with) {
    const size_t at = base.find(what);
    return base.substr(0, at) + with + base.substr(at + what.size());
  };
  struct Case {
    std::string other;
    bool same;
  } cases[] = {
      {base, true},
      {edit("1700000000", "1800000000"), true},
      {edit("#time=1da1747c66d0000", "#time=1"), true},
      {edit("=\"x\"", "=\"y\""), false},
      {base + "\"w\"=\"x\"\n", false},
      {base.substr(0, base.size() - 1), false},
      {edit("#time=", "#times="), false},
      {edit("k] ", "j] "), false},
      {edit("] 1700000000", "]"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameHiveTextApartFromTimes(base, c.other), c.same) << c.other;
    EXPECT_EQ(SameHiveTextApartFromTimes(c.other, base), c.same) << c.other;
  }
}

}  // namespace

TEST(HiveText, AKeyThreeHundredThousandLevelsDeepIsReadChangedWrittenComparedAndFreed) {
  // One header line of 0.9 MB; every walk over it is a loop (a recursion per level would
  // overflow the stack), and the text written is as long as the text read.
  constexpr size_t kDepth = 300'000;
  std::string path = "k";
  for (size_t i = 1; i < kDepth; ++i) path += "\\\\k";
  const std::string preamble =
      "WINE REGISTRY Version 2\n;; All keys relative to "
      "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
  const std::string text = preamble + "\n[" + path + "] 1700000000\n\"v\"=\"deep\"\n";
  THive hive;
  ReadHiveText(hive, text, u"deep.reg");
  std::vector<std::shared_ptr<THiveKey>> chain{hive.SharedRoot()};
  for (size_t i = 0; i < kDepth; ++i) {
    THiveKey* child = chain.back()->FindChild(u"k");
    ASSERT_NE(child, nullptr) << i;
    chain.push_back(chain.back()->SharedChild(child));
  }
  THiveKey& deepest = *chain.back();
  EXPECT_TRUE(deepest.Children().empty());
  EXPECT_EQ(deepest.Path().size(), 2 * kDepth - 1);
  hive.PrepareChange(deepest);
  ASSERT_NE(deepest.FindValue(u"v"), nullptr);
  EXPECT_EQ(deepest.FindValue(u"v")->Data, SzBytes(u"deep"));
  deepest.SetValue(THiveValue{u"w", REG_DWORD, RawBytes("\x2a\0\0\0", 4)});
  deepest.FindOrAddChild(u"end", deepest.LastWrite);

  const std::string written = WriteHiveText(hive);
  std::string time;
  for (FILETIME t = deepest.LastWrite; t != 0; t >>= 4) time.insert(time.begin(), "0123456789abcdef"[t & 15]);
  const std::string lines = "] 1700000000\n#time=" + time + "\n";
  EXPECT_EQ(written, preamble + "\n[" + path + lines + "\"v\"=\"deep\"\n\"w\"=dword:0000002a\n" + "\n[" +
                         path + "\\\\end" + lines);

  THive back;
  ReadHiveText(back, written, u"back.reg");
  back.ParseAll();
  EXPECT_TRUE(SameHiveContent(*hive.Root(), *back.Root()));
  deepest.SetValue(THiveValue{u"w", REG_DWORD, RawBytes("\x2b\0\0\0", 4)});
  EXPECT_FALSE(SameHiveContent(*hive.Root(), *back.Root()));  // the difference at the bottom is found

  // Taking the chain out marks every key below as deleted; a key still held outlives the tree,
  // without a parent, and everything is freed at the end.
  std::shared_ptr<THiveKey> middle = chain[kDepth / 2];
  chain.resize(1);
  hive.Root()->RemoveChild(hive.Root()->FindChild(u"k"));
  EXPECT_TRUE(deepest.Deleted);
  EXPECT_TRUE(middle->Deleted);
  EXPECT_EQ(hive.Root()->Children().size(), 0u);
  chain.clear();
  EXPECT_EQ(middle->Parent, nullptr);
  EXPECT_EQ(middle->Children().size(), 1u);
}
