// The settings front end: over every back end with the conformance tree, values with fallbacks and
// conversions, keys and encryption, what a save refuses, paths and defaults, failures as Error.
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "crypto/rsAesEncryptor.h"
#include "platform/FileTestSupport.h"
#include "platform/fs/Files.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"
#include "support/ConformanceFixture.h"
#include "support/RegistryTestSupport.h"

using namespace vlmx;

namespace {

using Lines = std::vector<std::string>;

// A medium as the library reaches it: a storage bound to its back end (and, with a key, the
// settings cipher), under one owner.
struct LibraryMedium {
  // Owner comes before Storage because members are built in order and Storage takes the owner's
  // address. The objects made with new in this struct are given this owner and have no delete of
  // their own here.
  TComponent Owner{nullptr};
  TrsStorage* Storage = new TrsStorage(&Owner);
  LibraryMedium(TrsStorageData* data, const WideString& key) {
    Storage->SetOptions({});
    // The back end may be null at first: a back end needs an owner, and a caller that wants this
    // medium's Owner can only use it once the medium exists.
    Storage->SetStorageData(data);
    if (key.empty()) return;
    auto* encryptor = new TrsAesEncryptor(&Owner);
    // The encryptor needs the same cipher settings as the front end, or neither side could read
    // what the other wrote. An empty key leaves the storage without an encryptor.
    rsSetSettingsCipher(*encryptor);
    encryptor->SetKey(key);
    Storage->SetEncryptor(encryptor);
  }
};

TrsXMLData* FileData(TComponent* owner, const WideString& file, bool unicode) {
  auto* data = new TrsXMLData(owner);
  data->SetFileDir(fdCustom);
  data->SetOptions({});
  data->SetFileName(file);
  data->SetUnicode(unicode);
  return data;
}

TrsRegData* KeyData(TComponent* owner, const WideString& subKey) {
  auto* data = new TrsRegData(owner);
  data->SetRootKey(rkCurrentUser);
  data->SetRootPath(subKey);
  data->SetUnicode(true);
  return data;
}

// The keys as the front end lists them, walked from the top: "\a\k kvInteger 12".
void EntryLines(const Settings& settings, const std::string& section, Lines& lines) {
  // Only keys give lines; a section is followed down and adds its name to the path. Starting from
  // "" puts a slash in front, so the key digits in section types gives a line that begins
  // "/types/digits ".
  for (const SettingsEntry& e : settings.entries(section)) {
    if (e.is_section)
      EntryLines(settings, section + "/" + e.name, lines);
    else
      lines.push_back(section + "/" + e.name + " " + std::to_string(e.type) + " " + e.value);
  }
}

// The same lines from the library's own tree.
Lines LibraryLines(TrsStorage& storage) {
  Lines lines;
  // The storage hands out one wrapper by reference. PKeyItem must point at the key before FullName
  // and AsString are asked, since both answer for the key it designates.
  TrsKeyWrapper& w = storage.KeyWrapper();
  for (int i = 0; i < storage.TotalKeyCount(); ++i) {
    w.PKeyItem = storage.KeyItemAt(i);
    std::string name = WideToUtf8(w.FullName());
    // The library joins names with backslashes and EntryLines with slashes, so "\types\digits"
    // becomes "/types/digits" and the two listings can be compared as text.
    std::replace(name.begin(), name.end(), '\\', '/');
    lines.push_back(name + " " + std::to_string(w.PKeyItem->Value.kvType) + " " + WideToUtf8(w.AsString()));
  }
  return lines;
}

// A path in the test's folder as the front end takes it (UTF-8).
std::string PathIn(const TempDir& dir, const std::string& name) { return WideToUtf8(dir.File(name)); }

// The front end is walked section by section and the library in the order of its key table, so
// both lists are sorted before they are compared.
Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The message of the Error that body raises ("(none)" when it raises none).
std::string ErrorOf(const std::function<void()>& body) {
  // Only Error is caught. An exception of another type leaves this helper and fails the test,
  // which also checks that failures reach the caller as Error.
  try {
    body();
  } catch (const Error& e) {
    return e.what();
  }
  return "(none)";
}

}  // namespace

// ---- Every back end ---------------------------------------------------------------------------

// Each row puts the conformance tree into its medium with the library; the front end must list
// exactly what the library reads there, give the typed values, and write the medium back whole
// with its changes, in the file's own encoding.
TEST(SettingsBackEnds, EachListsTheConformanceTreeAndWritesItBackWhole) {
  struct Row {
    const char* Name;
    bool File;        // a file, or a registry key
    bool Unicode;     // the file's encoding
    const char* Key;  // "" for plain
    TTestRegistryKind Registry;
  };
  const Row rows[] = {
      {"file, 8-bit", true, false, "", TTestRegistryKind::Memory},
      {"file, UTF-16", true, true, "", TTestRegistryKind::Memory},
      {"file, 8-bit, encrypted", true, false, "conformance key", TTestRegistryKind::Memory},
      {"file, UTF-16, encrypted", true, true, "conformance key", TTestRegistryKind::Memory},
      {"registry, memory", false, true, "", TTestRegistryKind::Memory},
      {"registry, the platform's", false, true, "", TTestRegistryKind::Platform},
      {"registry, the platform's, encrypted", false, true, "conformance key", TTestRegistryKind::Platform},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new folder and registry for each row keep one row's medium from being read by the next.
    TempDir dir;
    TTestRegistry registry(row.Registry);
    const WideString file = dir.File("settings.xml"), subKey = registry.KeyPath() + u"\\conformance";
    const WideString key = AsciiToWide(row.Key);
    // The medium through the library: written with the fixture, then read back.
    const auto library = [&]() {
      // The medium is built with no back end, then given one owned by its own Owner. Each call
      // gives an empty storage on the same file or key, so a Load shows what is really in the
      // medium.
      auto medium = std::make_unique<LibraryMedium>(nullptr, key);
      medium->Storage->SetStorageData(
          row.File ? static_cast<TrsStorageData*>(FileData(&medium->Owner, file, row.Unicode))
                   : KeyData(&medium->Owner, subKey));
      return medium;
    };
    {
      // The block ends this medium before the next one loads, so the two share nothing but the
      // file or registry key.
      auto medium = library();
      FillFixture(*medium->Storage);
      medium->Storage->Save();
    }
    Lines expected;
    {
      auto medium = library();
      medium->Storage->Load();
      expected = Sorted(LibraryLines(*medium->Storage));
    }
    // Two empty lists would also compare equal; this stops the row if the fixture did not reach
    // the medium.
    ASSERT_GT(expected.size(), 15u);

    SettingsOptions options;
    options.key = row.Key;
    // The registry path mixes separators on purpose: a slash after HKCU, backslashes inside
    // subKey.
    Settings settings = row.File ? Settings::open_file(WideToUtf8(file), options)
                                 : Settings::open_registry("HKCU/" + WideToUtf8(subKey), options);
    Lines listed;
    EntryLines(settings, "", listed);
    EXPECT_EQ(Sorted(listed), expected);
    // The listing only shows that the front end and the library agree. These fixed values also
    // catch a mistake that both would share.
    EXPECT_EQ(settings.get<std::string>("types/string"), "plain text");
    EXPECT_EQ(settings.get<int>("types/integer"), -7);
    EXPECT_EQ(settings.get<long long>("types/int64"), -1234567890123LL);
    EXPECT_EQ(settings.get<double>("types/float"), 0.1);
    EXPECT_EQ(settings.get<bool>("types/boolean"), true);
    EXPECT_EQ(settings.get<int>("types/digits"), 85);
    EXPECT_TRUE(settings.contains("G\u00C9N\u00C9RAL/sub"));  // case ignored

    // The text must fit the 8-bit rows too, since a save refuses characters that the file's
    // encoding can't hold.
    settings.set("added/text", "Gr\u00FC\u00DFe \u20AC");
    EXPECT_TRUE(settings.remove("types/digits"));
    settings.save();
    // rfind with position 0 is a "starts with" test. The space after the name keeps a longer name,
    // such as digits2, from matching.
    const auto digits = std::find_if(expected.begin(), expected.end(), [](const std::string& line) {
      return line.rfind("/types/digits ", 0) == 0;
    });
    // Stops here when the line is missing, because erasing end() is undefined.
    ASSERT_NE(digits, expected.end());
    expected.erase(digits);
    expected.push_back("/added/text 1 Gr\u00FC\u00DFe \u20AC");
    auto medium = library();
    medium->Storage->Load();
    EXPECT_EQ(Sorted(LibraryLines(*medium->Storage)), Sorted(expected));
    if (!row.File) continue;
    const std::string bytes = ReadBytes(dir.Path() / "settings.xml");
    // FF FE is the UTF-16 little-endian byte order mark. It must be there for the UTF-16 rows and
    // absent for the 8-bit ones, encrypted or not.
    EXPECT_EQ(bytes.rfind("\xFF\xFE", 0) == 0, row.Unicode);
    // The word must be found in a plain file and missing from an encrypted one. In UTF-16 each of
    // its letters is followed by a zero byte, so the length 8 is given; without it the string
    // would end at the first zero.
    EXPECT_EQ(
        bytes.find(row.Unicode ? std::string("t\0e\0x\0t\0", 8) : std::string("text")) == std::string::npos,
        !key.empty());
  }
}

// ---- Values -----------------------------------------------------------------------------------

TEST(Settings, ValuesWithFallbacksAndTheLibrarysConversions) {
  TempDir dir;
  Settings s = Settings::open_file(PathIn(dir, "values.xml"));
  s.set("pdf/Title", "Report");
  s.set("pdf/Pages", 12);
  s.set("pdf/Big", 5000000000LL);
  // 0.75 is exact in binary, so the float widens to the same double and can be compared with ==. A
  // value like 0.1f would not equal 0.1.
  s.set("pdf/Ratio", 0.75f);
  s.set("pdf/Gray", true);
  // The leading zeros check that the text is read as decimal: 12, where an octal reading would
  // give 10.
  s.set("pdf/Count", std::string("0012"));
  s.set("pdf/Word", "abc");
  // 300 fits 16 bits but not 8, where the limit is 255, so the same key serves a read that
  // succeeds and one that fails.
  s.set("pdf/Small", 300u);

  EXPECT_EQ(s.get<std::string>("pdf/Title"), "Report");
  EXPECT_EQ(s.get("pdf/Title", "none"), "Report");
  EXPECT_EQ(s.get("pdf/Missing", "none"), "none");
  EXPECT_EQ(s.get<int>("pdf/Missing"), std::nullopt);
  EXPECT_EQ(s.get("pdf/Missing", 7), 7);
  EXPECT_EQ(s.get<int>("pdf/Pages"), 12);
  EXPECT_EQ(s.get<std::string>("pdf/Pages"), "12");
  EXPECT_EQ(s.get<std::int64_t>("pdf/Big"), 5000000000LL);
  EXPECT_EQ(s.get<std::uint64_t>("pdf/Big"), 5000000000ULL);
  EXPECT_EQ(s.get<double>("pdf/Ratio"), 0.75);
  // The fallback is the opposite of the stored value, so returning it by mistake would show.
  EXPECT_EQ(s.get("pdf/Gray", false), true);
  EXPECT_EQ(s.get<int>("pdf/Count"), 12);  // the text reads as a number
  EXPECT_EQ(s.get<unsigned short>("pdf/Small"), 300);

  // A value that is there but can't be read as asked raises, whatever the fallback.
  const struct {
    std::function<void()> Read;
    std::string Message;
  } failures[] = {
      {[&] { s.get("pdf/Word", 0); }, "'abc' is not a valid integer value"},
      {[&] { s.get<double>("pdf/Word"); }, "'abc' is not a valid floating point value"},
      {[&] { s.get<int>("pdf/Big"); },
       "Settings error: The value 5000000000 of \"pdf/Big\" does not fit the type asked for."},
      {[&] { s.get<std::uint8_t>("pdf/Small"); },
       "Settings error: The value 300 of \"pdf/Small\" does not fit the type asked for."},
      {[&] {
         s.set("pdf/Negative", -1);
         s.get<unsigned>("pdf/Negative");
       },
       "Settings error: The value -1 of \"pdf/Negative\" does not fit the type asked for."},
      {[&] { s.set("pdf/Huge", std::numeric_limits<std::uint64_t>::max()); },
       "Settings error: The value for \"pdf/Huge\" is above 64-bit integers."},
      {[&] { s.get<int>("//"); }, "Settings error: The key path \"//\" has no name."},
      {[&] { s.set("", 1); }, "Settings error: The key path \"\" has no name."},
      {[&] { s.set("pdf/Bad", "\xC3("); }, "Settings error: The value of \"pdf/Bad\" is not valid UTF-8."},
      {[&] { s.get<int>("pdf/\xFF"); }, "Settings error: The path is not valid UTF-8."},
  };
  // The lambdas hold s by reference and run here, in table order. The one for pdf/Negative stores
  // -1 first, which is allowed; only the unsigned read raises.
  for (const auto& f : failures) EXPECT_EQ(ErrorOf(f.Read), f.Message);
  // A refused set must leave no key behind. Huge is 18446744073709551615, above the signed limit
  // 9223372036854775807; in Bad, the byte C3 opens a two-byte character that "(" can't complete.
  EXPECT_FALSE(s.contains("pdf/Huge"));
  EXPECT_FALSE(s.contains("pdf/Bad"));
}

TEST(Settings, PathsAreNormalisedOnceAndNamesIgnoreCase) {
  TempDir dir;
  Settings s = Settings::open_file(PathIn(dir, "paths.xml"));
  // Leading, doubled and trailing slashes are dropped, so this is the key pdf/Title. A backslash
  // separates names as well.
  s.set("/pdf//Title/", "Report");
  EXPECT_EQ(s.get<std::string>("pdf/Title"), "Report");
  EXPECT_EQ(s.get<std::string>("PDF\\title"), "Report");
  EXPECT_TRUE(s.contains("pdf"));
  EXPECT_TRUE(s.contains("Pdf/TITLE"));
  s.set("pdf/Sub/Key", 1);
  // A key and a section may have the same name in one place, so the entries need is_section to
  // tell them apart.
  s.set("pdf/Sub", "a key beside the section");
  const auto names = [&](const std::string& section) {
    std::vector<std::string> out;
    for (const SettingsEntry& e : s.entries(section)) out.push_back((e.is_section ? "[" : "") + e.name);
    return out;
  };
  EXPECT_EQ(names(""), std::vector<std::string>{"[pdf"});
  // Sections come before keys, and keys by name: Sub precedes Title although Title was set first.
  // Names keep the case they were set in, whatever case the path uses.
  EXPECT_EQ(names("/PDF/"), (std::vector<std::string>{"[Sub", "Sub", "Title"}));
  EXPECT_EQ(names("no/such"), std::vector<std::string>{});
  EXPECT_TRUE(s.remove("pdf/sub"));  // the key and the section of that name
  EXPECT_FALSE(s.remove("pdf/sub"));
  EXPECT_EQ(names("pdf"), std::vector<std::string>{"Title"});
}

// ---- Keys and encryption ----------------------------------------------------------------------

TEST(Settings, EncryptedSettingsNeedTheirKey) {
  TempDir dir;
  const std::string file = PathIn(dir, "secret.xml");
  SettingsOptions keyed;
  keyed.key = "the right key";
  {
    Settings s = Settings::open_file(file, keyed);
    s.set("pdf/Password", "s\u00E9same");
    s.save();
  }
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes.find("Password"), std::string::npos);
  EXPECT_EQ(Settings::open_file(file, keyed).get<std::string>("pdf/Password"), "s\u00E9same");

  EXPECT_EQ(ErrorOf([&] { Settings::open_file(file); }),
            "Settings error: " + file + " holds encrypted settings: open it with their key.");
  SettingsOptions wrong;
  wrong.key = "a wrong key";
  // ErrorOf gives only the message; here the exception itself is needed, to look at the one nested
  // in it.
  try {
    Settings::open_file(file, wrong);
    ADD_FAILURE() << "a wrong key opened the file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Storage library error: Can't load section \"\" from stream. (wrong key or damaged data?)");
    // The library's own exception travels inside the Error. With nothing nested, rethrow_if_nested
    // would return quietly and this check would fail.
    EXPECT_THROW(std::rethrow_if_nested(e), TrsDecryptError);
  }
  EXPECT_EQ(ReadBytes(file), bytes);
}

// ---- What a save refuses ----------------------------------------------------------------------

// A file must give back what was saved: a character an 8-bit file can't hold, or a name that
// makes the document unreadable, fails the save and leaves the file as it was.
TEST(Settings, SaveRefusesWhatTheFileWouldNotGiveBack) {
  // Omega has no place in the 8-bit encoding, while é and € do. Names are written as element
  // names, like <a>1</a>, so a space or ">" in one breaks the markup.
  const struct {
    SettingsEncoding Encoding;
    const char* Path;
    const char* Value;
    std::string Message;  // after "Settings error: <file>"; empty when the save succeeds
  } cases[] = {
      {SettingsEncoding::ansi, "k", "\u03A9mega", ": the key \"\\k\" would not read back as it is"},
      {SettingsEncoding::utf16, "k", "\u03A9mega", ""},
      {SettingsEncoding::ansi, "k", "caf\u00E9 \u20AC", ""},
      {SettingsEncoding::utf16, "with space/k", "v", ": the document would not read back"},
      {SettingsEncoding::utf16, "s/a>b", "v", ": the document would not read back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path + std::string(" = ") + c.Value);
    TempDir dir;
    const std::string file = PathIn(dir, "s.xml");
    SettingsOptions options;
    options.new_file_encoding = c.Encoding;
    Settings first = Settings::open_file(file, options);
    first.set("kept", "old");
    first.save();
    const std::string before = ReadBytes(file);
    // Opened without options, so the encoding must come from the file that the first save made.
    Settings s = Settings::open_file(file);
    s.set(c.Path, c.Value);
    const std::string message = ErrorOf([&] { s.save(); });
    if (c.Message.empty()) {
      EXPECT_EQ(message, "(none)");
      EXPECT_EQ(Settings::open_file(file).get<std::string>(c.Path), c.Value);
      continue;
    }
    EXPECT_EQ(message.rfind("Settings error: " + file + c.Message, 0), 0u) << message;
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(s.get<std::string>(c.Path), c.Value);  // the tree in memory is kept
    // A refused save must not leave a temporary file next to the original.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"s.xml"});
  }
}

// ---- Paths, defaults and failures ----------------------------------------------------------------

TEST(Settings, FilesAreTakenAsGivenWithSafeDefaults) {
  TempDir dir;
  const std::string file = PathIn(dir, "plain");  // no extension is added
  {
    Settings s = Settings::open_file(file);
    s.set("a", 1);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});  // nothing is written without save()
  Settings s = Settings::open_file(file);
  EXPECT_FALSE(s.contains("a"));
  s.set("a", 1);
  s.save();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
  EXPECT_EQ(ReadBytes(file).rfind("\xFF\xFE", 0), 0u);  // a new file is UTF-16

  // An existing 8-bit file stays 8-bit.
  const std::string ansi = PathIn(dir, "ansi.xml");
  WriteBytes(ansi,
             "<?xml version=\"1.0\" ?>\r\n<!-- kept -->\r\n<DOCUMENT>\r\n  <a>1</a>\r\n</DOCUMENT>\r\n");
  Settings old = Settings::open_file(ansi);
  EXPECT_EQ(old.get<int>("a"), 1);
  old.set("b", "caf\u00E9");
  old.save();
  const std::string written = ReadBytes(ansi);
  EXPECT_NE(written.find("<!-- kept -->"), std::string::npos);  // the file's own frame
  // In the 8-bit file é is the single byte E9; UTF-8 would have written C3 A9.
  EXPECT_NE(written.find("caf\xE9"), std::string::npos);

  const std::string folder = WideToUtf8(dir.Path().u16string());
  EXPECT_EQ(ErrorOf([&] { Settings::open_file(folder); }), "Settings error: " + folder + " is a directory.");
  const std::string inMissingFolder =
      PathIn(dir, "no") + WideToUtf8(WideString(1, PathDelimiter())) + "such.xml";
  // Opening a file that does not exist gives empty settings, even when its folder is missing. The
  // failure comes only at the save, which does not make the folder.
  Settings missing = Settings::open_file(inMissingFolder);
  missing.set("a", 1);
  EXPECT_EQ(ErrorOf([&] { missing.save(); }).rfind("Cannot create file \"" + inMissingFolder + "\".", 0), 0u);
}

TEST(Settings, MalformedDocumentGivesTheParserMessageAndPlace) {
  TempDir dir;
  const std::string file = PathIn(dir, "bad.xml");
  WriteBytes(file, "<DOCUMENT>\n  <a>1</a>\n  <b value=\"2/>\n</DOCUMENT>\n");
  try {
    Settings::open_file(file);
    ADD_FAILURE() << "a malformed document opened";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TrsXMLData parser error: ", 0), 0u) << e.what();
    EXPECT_GT(e.line(), 1);
    EXPECT_GT(e.column(), 0);
    EXPECT_THROW(std::rethrow_if_nested(e), TrsException);
  }
}

TEST(Settings, RegistryKeysBelowAPredefinedKeyOnly) {
  TTestRegistry registry(TTestRegistryKind::Memory);
  // A predefined key alone is refused, with or without a trailing separator. The empty path gets
  // the same kind of message.
  for (const char* predefined : {"HKCU", "HKEY_LOCAL_MACHINE\\", ""})
    EXPECT_EQ(ErrorOf([&] { Settings::open_registry(predefined); }).rfind("Settings error: HKEY_", 0), 0u)
        << predefined;
  const std::string path = WideToUtf8(registry.KeyPath()) + "/app";  // below HKEY_CURRENT_USER
  Settings s = Settings::open_registry(path);
  s.set("view/Zoom", 2);
  s.save();
  // The path above names no predefined key and falls under HKEY_CURRENT_USER; giving that name, in
  // lower case, must reach the same key.
  EXPECT_EQ(Settings::open_registry("hkey_current_user\\" + path).get<int>("VIEW/zoom"), 2);
}

TEST(Settings, MovedFromSettingsRaise) {
  TempDir dir;
  Settings s = Settings::open_file(PathIn(dir, "m.xml"));
  Settings t = std::move(s);
  t.set("a", 1);
  EXPECT_EQ(ErrorOf([&] { s.contains("a"); }), "Settings error: The settings were moved away.");
  // A moved-from object can be used again once it is assigned to. The key "a" was not saved, so
  // finding it shows that the tree in memory moved along.
  s = std::move(t);
  EXPECT_TRUE(s.contains("a"));
}
