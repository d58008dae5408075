// Every back end against one fixture tree: every key type, key options, an empty section and
// awkward names (beyond ASCII, beyond the 8-bit code page, markup characters, an empty key name).
// Each row saves the tree through its back end, loads it into a fresh storage and compares the
// two, allowing exactly the differences the row documents: what its format does not keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"
#include "support/ConformanceFixture.h"
#include "support/RegistryTestSupport.h"
#include "support/SectionStreamData.h"
#include "support/TreeText.h"

using namespace vlmx;

namespace {

using Lines = std::vector<std::string>;

// A back end: saves from one storage, loads into another.
using RoundTrip = std::function<void(TrsStorage& from, TrsStorage& to)>;

// A storage bound to a back end for as long as it lives, also when the save or load fails.
struct Bound {
  TrsStorage& Storage;
  Bound(TrsStorage& storage, TrsStorageData& data) : Storage(storage) { Storage.SetStorageData(&data); }
  ~Bound() { Storage.SetStorageData(nullptr); }
};

void SaveAndLoad(TrsStorageData& data, TrsStorage& from, TrsStorage& to) {
  Bound(from, data).Storage.Save();
  Bound(to, data).Storage.Load();
}

RoundTrip ThroughXml(bool unicode) {
  return [unicode](TrsStorage& from, TrsStorage& to) {
    std::string document;
    TrsXMLData data(nullptr);
    data.SetUnicode(unicode);
    data.SetOnSaveToStream([&](TObject*, TStream* stream, bool&) {
      document.assign(static_cast<size_t>(stream->Size()), '\0');
      stream->ReadBuffer(document.data(), static_cast<int64_t>(document.size()));
    });
    data.SetOnLoadFromStream([&](TObject*, TStream* stream, bool&) {
      stream->WriteBuffer(document.data(), static_cast<int64_t>(document.size()));
    });
    SaveAndLoad(data, from, to);
  };
}

void ThroughSectionStream(TrsStorage& from, TrsStorage& to) {
  TSectionStreamData data(nullptr);
  SaveAndLoad(data, from, to);
}

// The registry: the memory registry, or the platform's (hive files on Linux, the real registry
// on Windows), below a test key that is removed afterwards.
RoundTrip ThroughRegistry(TTestRegistryKind kind) {
  return [kind](TrsStorage& from, TrsStorage& to) {
    TTestRegistry registry(kind);
    TrsRegData data(nullptr);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(registry.KeyPath() + u"\\conformance");
    data.SetUnicode(true);
    SaveAndLoad(data, from, to);
  };
}

struct Row {
  const char* Name;
  RoundTrip Through;
  // What comes back for a fixture line that the format does not keep as it is ("" when it does
  // not come back at all); every other line comes back unchanged.
  std::map<std::string, std::string> Keys;
  std::map<std::string, std::string> Sections;
};

// XML infers a key's type from its text on loading; the text forms of currencies, dates and
// pointers read back as other types. Key options other than the two attribute forms are lost,
// and so is a section without keys or subsections (unless the storage saves empty sections).
const std::map<std::string, std::string> kXmlTyping = {
    {"\\types\\digits kvString 85|0", "\\types\\digits kvInteger 85|0"},
    {"\\types\\currency kvCurrency 12345.6789|0", "\\types\\currency kvFloat 12345.6789|0"},
    {"\\types\\date kvDateTime 3/15/2023 6:00:00 AM|0", "\\types\\date kvString 3/15/2023 6:00:00 AM|0"},
    {"\\types\\pointer kvPointer 4096|0", "\\types\\pointer kvInteger 4096|0"},
    {"\\types\\boolean kvBoolean True|256", "\\types\\boolean kvBoolean True|0"},
};

// The registry keeps a type per value: booleans come back as integers (-1), currencies as floats
// and pointers as integers of their low 32 bits; an empty key is not written, nor are key options
// or a section without keys or subsections (unless the storage saves empty sections).
const std::map<std::string, std::string> kRegistryTyping = {
    {"\\types\\currency kvCurrency 12345.6789|0", "\\types\\currency kvFloat 12345.6789|0"},
    {"\\types\\pointer kvPointer 4096|0", "\\types\\pointer kvInteger 4096|0"},
    {"\\types\\boolean kvBoolean True|256", "\\types\\boolean kvInteger -1|0"},
    {"\\types\\string kvString plain text|2", "\\types\\string kvString plain text|0"},
    {"\\types\\integer kvInteger -7|1", "\\types\\integer kvInteger -7|0"},
    {"\\types\\empty kvEmpty |0", ""},
};

std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [from, to] : more) base[from] = to;
  return base;
}

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The fixture's lines with the differences applied, sorted: keys come back into the key table in
// the order their sections are read, which is the format's, not the fixture's.
Lines Expected(const Lines& fixture, const std::map<std::string, std::string>& differences) {
  Lines expected;
  for (const std::string& line : fixture) {
    const auto it = differences.find(line);
    if (it == differences.end())
      expected.push_back(line);
    else if (!it->second.empty())
      expected.push_back(it->second);
  }
  return Sorted(expected);
}

}  // namespace

TEST(TrsStorageBackEnds, EachKeepsTheFixtureTreeButForItsDocumentedDifferences) {
  const Row rows[] = {
      {"XML, 8-bit",
       ThroughXml(false),
       With(kXmlTyping,
            {
                // The code page has no Omega and no emoji: they become '?'.
                {"\\types\\unicode kvString Gr\u00FC\u00DFe \u20AC \u03A9 \U0001F600|0",
                 "\\types\\unicode kvString Gr\u00FC\u00DFe \u20AC ? ??|0"},
                {"\\names\\m\u03A9ga kvInteger 2|0", "\\names\\m?ga kvInteger 2|0"},
            }),
       {{"nothing", ""}}},
      {"XML, UTF-16", ThroughXml(true), kXmlTyping, {{"nothing", ""}}},
      {"registry, memory", ThroughRegistry(TTestRegistryKind::Memory), kRegistryTyping, {{"nothing", ""}}},
      {"registry, the platform's",
       ThroughRegistry(TTestRegistryKind::Platform),
       kRegistryTyping,
       {{"nothing", ""}}},
      {"section stream",
       ThroughSectionStream,
       // Sections, keys, types and values, but no key options.
       {
           {"\\types\\string kvString plain text|2", "\\types\\string kvString plain text|0"},
           {"\\types\\integer kvInteger -7|1", "\\types\\integer kvInteger -7|0"},
           {"\\types\\boolean kvBoolean True|256", "\\types\\boolean kvBoolean True|0"},
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TrsStorage fixture(nullptr), back(nullptr);
    fixture.SetOptions({});
    back.SetOptions({});
    FillFixture(fixture);
    const Lines keys = TreeText(fixture), sections = TreeSections(fixture);
    row.Through(fixture, back);
    EXPECT_EQ(Sorted(TreeText(back)), Expected(keys, row.Keys));
    EXPECT_EQ(Sorted(TreeSections(back)), Expected(sections, row.Sections));
    // The differences named are differences the fixture has.
    for (const auto& [line, _] : row.Keys)
      EXPECT_NE(std::find(keys.begin(), keys.end(), line), keys.end()) << line;
    for (const auto& [line, _] : row.Sections)
      EXPECT_NE(std::find(sections.begin(), sections.end(), line), sections.end()) << line;
  }
}

// Names are written into XML as they are, without escaping: a name holding white space or '>'
// makes a document that does not load, and so does, in the 8-bit code page, a name that begins
// with a character the code page lacks (it begins with '?', which reads as a processing
// instruction). The section stream carries such names.
TEST(TrsStorageBackEnds, XmlCannotCarryNamesWithSpacesOrMarkup) {
  for (const char16_t* path : {u"\\with space", u"\\s\\a>b", u"\\s p\\k", u"\\\u03A9mega"}) {
    SCOPED_TRACE(WideToUtf8(path));
    TrsStorage fixture(nullptr), back(nullptr);
    fixture.WriteInteger(path, 1);
    EXPECT_THROW(ThroughXml(false)(fixture, back), TrsException);
    TrsStorage viaStream(nullptr);
    ThroughSectionStream(fixture, viaStream);
    EXPECT_EQ(TreeText(viaStream), TreeText(fixture));
  }
}
