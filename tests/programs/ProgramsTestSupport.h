// Fixtures for the programs' tests, made with the library itself: old templates (plain 8-bit,
// plain UTF-16, encrypted), registry settings (encrypted as the product keeps them, or any tree),
// and readers for what the programs leave behind (".bts" files, the plain registry section).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/rtti/Object.h"
#include "platform/FileTestSupport.h"
#include "platform/base/Unicode.h"
#include "platform/registry/Registry.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

namespace programs_test {

inline std::string U8(WideStringView s) { return WideToUtf8(s); }

// Settings by property path: a text (kvString) or, with Int, an integer (kvInteger).
struct Setting {
  std::string Text;
  bool Int = false;
};
using Settings = std::vector<std::pair<std::string, Setting>>;
using Values = std::map<std::string, std::string>;

inline void WriteSettings(TrsStorage& storage, const Settings& settings) {
  for (const auto& [path, value] : settings) {
    const WideString key = u"\\vellumix3\\" + Utf8ToWide(path);
    if (value.Int)
      storage.WriteInteger(key, std::stoi(value.Text));
    else
      storage.WriteString(key, Utf8ToWide(value.Text));
  }
}

// Encrypted with another key than the programs' (which can't read it).
enum class TemplateForm { Plain8Bit, PlainUtf16, Encrypted, EncryptedOtherKey };

inline TrsAesEncryptor* CreateFixtureEncryptor(bool otherKey) {
  TrsAesEncryptor* encryptor = CreateSettingsEncryptor(nullptr);
  if (otherKey) {
    encryptor->SetKeyVariable(u"");
    encryptor->SetKey(u"not the settings key, not the settings key");
  }
  return encryptor;
}

// Something more a fixture's tree holds beside its settings.
using MoreContent = std::function<void(TrsStorage&)>;

// Sections named "s" nested depth deep below the top-level section top, the key n = its level in
// each (built from the top, one level at a time).
inline void WriteNestedSections(TrsStorage& storage, const WideString& top, int depth) {
  storage.SetRootSection(top);
  for (int level = 1; level <= depth; ++level) {
    storage.SectionAdd(u"s");
    storage.ChangeDownRootSection(u"s");
    storage.WriteInteger(u"n", level);
  }
  storage.SetRootSection(u"");
}

// An old template with the settings in the section vellumix3, as the product wrote them.
inline void WriteTemplate(const WideString& fileName, const Settings& settings, TemplateForm form,
                          const MoreContent& more = nullptr) {
  TrsStorage storage(nullptr);
  TrsXMLData data(nullptr);
  data.SetOptions({});
  data.SetFileDir(fdCustom);
  data.SetFileName(fileName);
  data.SetUnicode(form != TemplateForm::Plain8Bit);
  TrsAesEncryptor* encryptor = nullptr;
  if (form == TemplateForm::Encrypted || form == TemplateForm::EncryptedOtherKey) {
    encryptor = CreateFixtureEncryptor(form == TemplateForm::EncryptedOtherKey);
    storage.SetEncryptor(encryptor);
  }
  storage.SetStorageData(&data);
  WriteSettings(storage, settings);
  if (more) more(storage);
  storage.Save();
  storage.SetStorageData(nullptr);
  storage.SetEncryptor(nullptr);
  if (encryptor != nullptr) Free(encryptor);
}

// Runs f with the registry directory set, then puts the one in force back (Linux; Windows: the
// real registry, dir unused).
template <class F>
void InRegistry(const std::filesystem::path& dir, F&& f) {
  struct Reset {
    WideString Previous;
    bool Set;
    ~Reset() {
      if (Set) Registry::SetRegistryDirectory(Previous);
    }
  } reset{Registry::RegistryDirectory(), !dir.empty()};
  if (!dir.empty()) Registry::SetRegistryDirectory(dir.u16string());
  f();
}

// Writes the tree of settings under HKEY_CURRENT_USER\vellumix3, encrypted as one value (as the
// product keeps them) or plain.
inline void WriteRegistrySettings(const std::filesystem::path& dir, const Settings& settings, bool encrypted,
                                  const MoreContent& more = nullptr) {
  InRegistry(dir, [&] {
    TrsStorage storage(nullptr);
    TrsRegData data(nullptr);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(u"vellumix3");
    data.SetUnicode(true);
    TrsAesEncryptor* encryptor = encrypted ? CreateSettingsEncryptor(nullptr) : nullptr;
    if (encryptor != nullptr) storage.SetEncryptor(encryptor);
    storage.SetStorageData(&data);
    WriteSettings(storage, settings);
    if (more) more(storage);
    storage.Save();
    storage.SetStorageData(nullptr);
    storage.SetEncryptor(nullptr);
    if (encryptor != nullptr) Free(encryptor);
  });
}

// The registry tree below HKEY_CURRENT_USER\vellumix3 read plain: every key's full path (from the
// top, "\vellumix3\jpegquality.Value") with its type name and text, in table order.
inline std::vector<std::string> ReadRegistryTree(const std::filesystem::path& dir) {
  std::vector<std::string> keys;
  InRegistry(dir, [&] {
    TrsStorage storage(nullptr);
    TrsRegData data(nullptr);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(u"vellumix3");
    data.SetUnicode(true);
    storage.SetStorageData(&data);
    storage.Load();
    std::vector<WideString> paths;
    for (int i = storage.KeyFirst(); i >= 0; i = storage.KeyNext())
      paths.push_back(storage.KeyWrapper().FullName());
    for (const WideString& path : paths) {
      const int32_t type = storage.KeyType(path);
      const std::string text = type == kvBuffer ? "<buffer>" : U8(storage.ReadString(path, u""));
      keys.push_back(U8(path) +
                     (type == kvInteger  ? " int "
                      : type == kvString ? " str "
                                         : " other ") +
                     text);
    }
    storage.SetStorageData(nullptr);
  });
  return keys;
}

// The values of the plain section vellumix3 in the registry by path ("7" for an integer).
inline Values ReadPlainRegistrySection(const std::filesystem::path& dir) {
  Values values;
  for (const std::string& line : ReadRegistryTree(dir)) {
    const std::string prefix = "\\vellumix3\\";
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t space = line.find(' ');
    const size_t text = line.find(' ', space + 1);
    values[line.substr(prefix.size(), space - prefix.size())] = line.substr(text + 1);
  }
  return values;
}

// A ".bts" file checked line by line; the value texts of its elements by path, in file order.
inline ::testing::AssertionResult ReadBts(const std::filesystem::path& file,
                                          std::vector<std::pair<std::string, std::string>>& elements) {
  const std::string bytes = ReadBytes(file);
  const std::string head =
      "<?xml version=\"1.0\" ?>\r\n<!-- Vellumix 3 Settings -->\r\n<DOCUMENT><vellumix3>\r\n";
  const std::string tail = "\r\n</vellumix3></DOCUMENT>\r\n";
  if (bytes.rfind(head, 0) != 0) return ::testing::AssertionFailure() << "head of " << file << ": " << bytes;
  if (bytes.size() < head.size() + tail.size() ||
      bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0)
    return ::testing::AssertionFailure() << "tail of " << file;
  std::string body = bytes.substr(head.size(), bytes.size() - head.size() - tail.size());
  elements.clear();
  size_t at = 0;
  for (const WideString& wpath : CataloguePropertyPaths()) {
    const std::string path = U8(wpath);
    const std::string open = "<" + path + ">", close = "</" + path + ">";
    if (body.compare(at, open.size(), open) != 0)
      return ::testing::AssertionFailure() << "no element " << path << " at " << body.substr(at, 40);
    const size_t end = body.find(close, at + open.size());
    if (end == std::string::npos) return ::testing::AssertionFailure() << "no end of " << path;
    elements.emplace_back(path, body.substr(at + open.size(), end - at - open.size()));
    at = end + close.size();
  }
  if (at != body.size()) return ::testing::AssertionFailure() << "more in the body: " << body.substr(at);
  return ::testing::AssertionSuccess();
}

inline Values BtsValues(const std::filesystem::path& file) {
  std::vector<std::pair<std::string, std::string>> elements;
  EXPECT_TRUE(ReadBts(file, elements));
  return Values(elements.begin(), elements.end());
}

// Settings that differ from the catalogue's initial values in every kind of item.
inline Settings SampleSettings() {
  return {{"copyrighttag.Value", {"(c) Studio <North> & Co."}},
          {"jpegquality.Value", {"90"}},
          {"keepratioaspect.State", {"cbChecked"}},
          {"textsize.ItemIndex", {"9", true}},
          {"textfont.Value", {"Arial"}},
          {"imageformat.Text", {"Extract to Multiple Single Page PNG"}},
          {"useorgfileext.State", {"cbUnchecked"}},
          {"pdfuserpassword.Value", {"s\xC3\xA9same"}}};
}

}  // namespace programs_test
