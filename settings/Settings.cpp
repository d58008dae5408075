// Settings: the front end over one storage, its XML or registry storage data and, with a key, the
// settings cipher.
#include "settings/Settings.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "crypto/rsAesEncryptor.h"
#include "framework/components/Component.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/Streams.h"
#include "platform/fs/Files.h"
#include "platform/registry/RegEditFile.h"
#include "platform/registry/Registry.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"
#include "storage/util/rsConst.h"
#include "storage/util/rsUtils.h"
#include "storage/xml/rsXmlData.h"

namespace vlmx {

namespace {

// Presents a tree of stored settings as typed reads and writes by UTF-8 path. Opening builds an
// Impl that joins a storage to one medium, an XML file or a registry key, and loads it at once;
// reads, changes and listings then work on the tree in memory until a save writes it out. Public
// operations do their work inside Translated, so library failures reach the caller as Error. A
// lookup positions the storage's key wrapper, so a found key has to be used before the next lookup
// moves it.
constexpr char kPrefix[] = "Settings error: ";

// Runs body; every failure but a lack of memory leaves as Error, the original nested in it.
template <class Body>
auto Translated(Body&& body) -> decltype(body()) {
  // The order of the handlers matters: Error and std::bad_alloc both derive from std::exception,
  // so they must be caught before the last handler or they would be wrapped as well.
  try {
    return body();
  } catch (const Error&) {
    // An Error thrown inside the body already carries its final message, so it passes through
    // without a second layer.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const TrsDecryptError& e) {
    std::throw_with_nested(Error(e.what() + WideToUtf8(SrsDecryptHint)));
  } catch (const Exception& e) {
    std::throw_with_nested(Error(e.what(), e.Line(), e.Column()));
  } catch (const std::exception& e) {
    std::throw_with_nested(Error(e.what()));
  }
}

// UTF-8 text as the library's, refused when it is not UTF-8 (what it is for the message: "The
// path", "The value of" and the path).
WideString Wide(std::string_view text, std::string_view what, std::string_view path = {}) {
  // The check is a round trip: a malformed sequence can't come back as the same bytes, so a lone
  // byte FF, for example, makes the comparison fail.
  WideString wide = Utf8ToWide(text);
  if (WideToUtf8(wide) == text) return wide;
  std::string message = kPrefix + std::string(what);
  if (!path.empty()) message.append(" \"").append(path).append("\"");
  throw Error(message + " is not valid UTF-8.");
}

// A path as the storage takes it from the top: "\a\b"; empty for a path without names.
WideString StoragePath(std::string_view path) {
  const WideString wide = Wide(path, "The path");
  WideString result;
  // Traced on "/pdf//Title/": the empty names at positions 0 and 5 add nothing, "pdf" and "Title"
  // each get a leading backslash, and the result is "\pdf\Title".
  for (size_t pos = 0; pos < wide.size();) {
    size_t end = pos;
    while (end < wide.size() && wide[end] != u'\\' && wide[end] != u'/') ++end;
    if (end > pos) result.append(u"\\").append(wide, pos, end - pos);
    // Steps over the separator. After a last name without one, pos becomes size + 1, which is why
    // the loop tests with < and not for equality.
    pos = end + 1;
  }
  return result;
}

WideString KeyPath(std::string_view path) {
  WideString key = StoragePath(path);
  // Only separators, or nothing at all, leave no name. Refusing that here keeps reads, writes and
  // removals from addressing the top of the tree itself.
  if (key.empty())
    throw Error(kPrefix + std::string("The key path \"") + std::string(path) + "\" has no name.");
  return key;
}

// Whether the tree is a whole tree still encrypted: the buffer key with the empty name at the top.
bool HoldsEncryptedTree(TrsStorage& storage) {
  return storage.KeyType(u"\\") == kvBuffer && storage.TotalKeyCount() == 1 &&
         storage.TotalSectionCount() == 0;
}

// Every key of the tree as "full name", type and value text, sorted: what a medium must give back.
std::vector<std::pair<WideString, WideString>> KeyTexts(TrsStorage& storage) {
  std::vector<std::pair<WideString, WideString>> keys;
  keys.reserve(static_cast<size_t>(storage.TotalKeyCount()));
  TrsKeyWrapper& wrapper = storage.KeyWrapper();
  for (int i = 0; i < storage.TotalKeyCount(); ++i) {
    // Moves the storage's own wrapper from item to item, so whatever key it pointed at before the
    // call is no longer selected afterwards.
    wrapper.PKeyItem = storage.KeyItemAt(i);
    keys.emplace_back(wrapper.FullName(), wrapper.AsString());
  }
  // Sorting makes two lists comparable position by position, whatever order their storages keep
  // the keys in.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The encryptor is created under the given owner and is not deleted by the caller. Both the real
// storage and the read-back copy in Verify get theirs here, so the two are set up alike.
TrsAesEncryptor* NewEncryptor(TComponent* owner, const WideString& key) {
  auto* encryptor = new TrsAesEncryptor(owner);
  rsSetSettingsCipher(*encryptor);
  encryptor->SetKey(key);
  encryptor->SetActive(true);
  return encryptor;
}

}  // namespace

// The state behind one Settings object. It lives on the heap, so the component pointers stay valid
// when the Settings is moved.
struct Settings::Impl {
  // Every component of the settings, freed with it (also when the constructor fails).
  struct TOwner {
    TComponent* Component = new TComponent(nullptr);
    ~TOwner() { Free(Component); }
  } Owned;
  // Members are initialised in the order they are declared, so Owned has to stay above this line.
  // The raw pointers below are borrowed from that owner and must not be deleted separately.
  TComponent* Owner = Owned.Component;
  TrsStorage* Storage = nullptr;
  // An opened object has one of these two set and the other null; Load and save() choose their
  // path by that.
  TrsXMLData* Xml = nullptr;  // a file, or
  TrsRegData* Reg = nullptr;  // a registry key
  WideString Key;
  WideString RegistryDirectory;
  WideString Medium;  // the file or key, for messages

  explicit Impl(const SettingsOptions& options)
      : Key(Wide(options.key, "The key")), RegistryDirectory(NativeToWide(options.registry_directory)) {
    Storage = new TrsStorage(Owner);
    Storage->SetOptions({});  // nothing is written on the way out
    if (!Key.empty()) Storage->SetEncryptor(NewEncryptor(Owner, Key));
  }
  // A copy would hold the same root component, and both destructors would free it.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Load() {
    // The scope object lasts until the function returns, so the folder applies during the load
    // below; for a file it is given an empty name.
    Registry::TRegistryDirectoryScope registry(Reg != nullptr ? RegistryDirectory : WideString());
    Storage->Load();
    // This can be tested only after loading, because it is the shape of the loaded tree that shows
    // it is still encrypted.
    if (Key.empty() && HoldsEncryptedTree(*Storage))
      throw Error(kPrefix + WideToUtf8(Medium) + " holds encrypted settings: open it with their key.");
  }

  void SaveFile();
  void Verify(TMemoryStream& document);
};

// The document is made in memory and read back before the file is replaced by it.
void Settings::Impl::SaveFile() {
  TMemoryStream document;
  struct Target {
    TrsXMLData* Data;
    // Runs on every way out, exceptions included, so the XML data is not left pointing at the
    // local document. Target is declared after document and is therefore destroyed first, while
    // the document still exists.
    ~Target() { Data->SetSaveTarget(nullptr); }
  } target{Xml};
  Xml->SetSaveTarget(&document);
  Storage->Save();
  // Has to come before the write: it throws when the document does not match, and the file on disk
  // is then still untouched.
  Verify(document);
  WriteFileAtomic(Xml->FullFileName(), document.Memory(), static_cast<size_t>(document.Size()));
}

void Settings::Impl::Verify(TMemoryStream& document) {
  // A separate owner on the stack holds the second storage and its data, so the read-back leaves
  // the real tree alone and is freed on return or throw.
  TComponent owner(nullptr);
  auto* data = new TrsXMLData(&owner);
  // Supplies the bytes just produced as the load's input, so what is parsed is the new document
  // and not the file on disk.
  data->SetOnLoadFromStream(
      [&](TObject*, TStream* stream, bool&) { stream->WriteBuffer(document.Memory(), document.Size()); });
  auto* back = new TrsStorage(&owner);
  back->SetOptions({});
  back->SetStorageData(data);
  // The copy needs the same key, or an encrypted document would not come back as the keys it was
  // made from.
  if (!Key.empty()) back->SetEncryptor(NewEncryptor(&owner, Key));
  try {
    back->Load();
  } catch (const std::bad_alloc&) {
    // A lack of memory says nothing about the document, so it is not reported as one that can't be
    // read back.
    throw;
  } catch (const std::exception&) {
    std::throw_with_nested(
        Error(kPrefix + WideToUtf8(Medium) +
              ": the document would not read back (a name with spaces or markup?); nothing "
              "was written."));
  }
  const auto written = KeyTexts(*Storage);
  const auto read = KeyTexts(*back);
  // With both ends given, mismatch stops at the first difference or at the end of the shorter
  // list; only when both lists are used up are they equal.
  const auto lost = std::mismatch(written.begin(), written.end(), read.begin(), read.end());
  if (lost.first == written.end() && lost.second == read.end()) return;
  // Names the written key at the first difference, or the extra key read when the written list ran
  // out. With a, b, c written and a, c read, the pair is b against c and the message names b.
  const WideString& name = lost.first != written.end() ? lost.first->first : lost.second->first;
  throw Error(kPrefix + WideToUtf8(Medium) + ": the key \"" + WideToUtf8(name) +
              "\" would not read back as it is (characters an 8-bit file can't hold, a name with spaces or "
              "markup?); nothing was written.");
}

// ---- Opening --------------------------------------------------------------------------------

Settings::Settings(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}
// The moves and the destructor are defined here because the header only declares Impl, and
// unique_ptr needs the complete type to delete it.
Settings::Settings(Settings&& other) noexcept = default;
Settings& Settings::operator=(Settings&& other) noexcept = default;
Settings::~Settings() = default;

Settings::Impl& Settings::impl() const {
  if (!FImpl) throw Error(kPrefix + std::string("The settings were moved away."));
  return *FImpl;
}

Settings Settings::open_file(std::string_view path, const SettingsOptions& options) {
  return Translated([&] {
    // Held by unique_ptr from the start, so any failure below frees the storage and its
    // components.
    auto impl = std::make_unique<Impl>(options);
    const WideString file = NativeToWide(path);
    // Set before the load, whose error messages name the medium.
    impl->Medium = file;
    if (DirectoryExists(file)) throw Error(kPrefix + std::string(path) + " is a directory.");
    impl->Xml = new TrsXMLData(impl->Owner);
    impl->Xml->SetFileDir(fdCustom);
    impl->Xml->SetOptions({});
    impl->Xml->SetDefaultExtension(u"");
    impl->Xml->SetFileName(file);
    impl->Xml->SetXMLOptions({doGetTemplateOnLoad});  // a file keeps its own frame
    impl->Storage->SetStorageData(impl->Xml);
    impl->Load();
    const TrsXMLDocumentEncoding read = impl->Xml->LoadedEncoding();
    // A file that was read keeps its encoding; deNone leaves the choice to the options, so with
    // the defaults the result is UTF-16.
    impl->Xml->SetUnicode(read == deNone ? options.new_file_encoding == SettingsEncoding::utf16
                                         : read == deUnicode);
    return Settings(std::move(impl));
  });
}

Settings Settings::open_registry(std::string_view key, const SettingsOptions& options) {
  return Translated([&] {
    auto impl = std::make_unique<Impl>(options);
    const Registry::TRegKeyPath path = Registry::ParseRegKeyPath(Wide(key, "The registry key"));
    impl->Medium = path.Path();
    // Saving replaces what lies below the key, so a bare root such as HKEY_CURRENT_USER is refused
    // before anything is attached or loaded.
    if (path.SubKey.empty())
      throw Error(kPrefix + WideToUtf8(path.Path()) +
                  " is a predefined key: settings live in a key below it.");
    impl->Reg = new TrsRegData(impl->Owner);
    impl->Reg->SetRootKey(rsRegRootKeyOf(path.Root));
    impl->Reg->SetRootPath(path.SubKey);
    impl->Reg->SetUnicode(true);
    impl->Storage->SetStorageData(impl->Reg);
    impl->Load();
    return Settings(std::move(impl));
  });
}

// ---- Values ---------------------------------------------------------------------------------

namespace {

// The key's wrapper when the key is there, else none.
TrsKeyWrapper* Find(TrsStorage& storage, std::string_view path) {
  // Passing false only looks the key up, while the set methods pass true so that a missing one is
  // created. A negative result means not found.
  return storage.FindKey(KeyPath(path), false) >= 0 ? &storage.KeyWrapper() : nullptr;
}

}  // namespace

std::optional<bool> Settings::read_bool(std::string_view path) const {
  return Translated([&]() -> std::optional<bool> {
    TrsKeyWrapper* key = Find(*impl().Storage, path);
    if (key == nullptr) return std::nullopt;
    return key->AsBoolean();
  });
}

std::optional<std::string> Settings::read_string(std::string_view path) const {
  return Translated([&]() -> std::optional<std::string> {
    TrsKeyWrapper* key = Find(*impl().Storage, path);
    if (key == nullptr) return std::nullopt;
    return WideToUtf8(key->AsString());
  });
}

std::optional<double> Settings::read_double(std::string_view path) const {
  return Translated([&]() -> std::optional<double> {
    TrsKeyWrapper* key = Find(*impl().Storage, path);
    if (key == nullptr) return std::nullopt;
    return key->AsFloat();
  });
}

std::optional<std::int64_t> Settings::read_integer(std::string_view path, std::int64_t low,
                                                   std::int64_t high) const {
  return Translated([&]() -> std::optional<std::int64_t> {
    TrsKeyWrapper* key = Find(*impl().Storage, path);
    if (key == nullptr) return std::nullopt;
    // A 4-byte buffer reads as a 32-bit integer only; everything else is read whole and checked.
    const bool narrow = low >= INT32_MIN && high <= INT32_MAX && key->PKeyItem->Value.kvType == kvBuffer;
    const std::int64_t value = narrow ? key->AsInteger() : key->AsInt64();
    // Refuses instead of truncating: a stored 300 asked for as an 8-bit unsigned integer exceeds
    // the high bound of 255 and raises Error.
    if (value < low || value > high)
      throw Error(kPrefix + std::string("The value ") + std::to_string(value) + " of \"" + std::string(path) +
                  "\" does not fit the type asked for.");
    return value;
  });
}

std::optional<std::uint64_t> Settings::read_unsigned(std::string_view path) const {
  // The lower bound of 0 turns a stored -1 into an Error instead of a huge unsigned number, and
  // makes the cast below lossless.
  const std::optional<std::int64_t> value = read_integer(path, 0, INT64_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

void Settings::set(std::string_view path, std::string_view text) {
  Translated([&] {
    // The text is converted before the key is looked up, so invalid UTF-8 raises Error without
    // first creating a key.
    const WideString value = Wide(text, "The value of", path);
    if (impl().Storage->FindKey(KeyPath(path), true) >= 0) impl().Storage->KeyWrapper().SetAsString(value);
  });
}

void Settings::set(std::string_view path, bool value) {
  Translated([&] {
    if (impl().Storage->FindKey(KeyPath(path), true) >= 0) impl().Storage->KeyWrapper().SetAsBoolean(value);
  });
}

void Settings::set(std::string_view path, double value) {
  Translated([&] {
    if (impl().Storage->FindKey(KeyPath(path), true) >= 0) impl().Storage->KeyWrapper().SetAsFloat(value);
  });
}

void Settings::set_integer(std::string_view path, std::int64_t value, bool tooBig) {
  Translated([&] {
    const WideString key = KeyPath(path);
    // An unsigned value above INT64_MAX arrives here already wrapped, 2^63 as -2^63 for instance,
    // so only the flag can reveal it. Testing it before the lookup avoids creating a key for a
    // refused value.
    if (tooBig)
      throw Error(kPrefix + std::string("The value for \"") + std::string(path) +
                  "\" is above 64-bit integers.");
    if (impl().Storage->FindKey(key, true) < 0) return;
    // 2147483647 is still stored as 32 bits, 2147483648 as 64.
    if (value >= INT32_MIN && value <= INT32_MAX)
      impl().Storage->KeyWrapper().SetAsInteger(static_cast<std::int32_t>(value));
    else
      impl().Storage->KeyWrapper().SetAsInt64(value);
  });
}

bool Settings::remove(std::string_view path) {
  return Translated([&] {
    TrsStorage& storage = *impl().Storage;
    const WideString name = KeyPath(path);
    bool removed = false;
    if (storage.KeyExist(name)) {
      storage.KeyDelete(name);
      removed = true;
    }
    // Not an else branch: a key and a section may share the name, and one call removes both.
    if (storage.SectionExist(name)) {
      storage.SectionDelete(name);
      removed = true;
    }
    return removed;
  });
}

bool Settings::contains(std::string_view path) const {
  return Translated([&] {
    TrsStorage& storage = *impl().Storage;
    const WideString name = KeyPath(path);
    return storage.KeyExist(name) || storage.SectionExist(name);
  });
}

std::vector<SettingsEntry> Settings::entries(std::string_view section) const {
  return Translated([&] {
    TrsStorage& storage = *impl().Storage;
    // Uses StoragePath and not KeyPath because an empty path is valid here and means the top
    // level.
    const WideString name = StoragePath(section);
    std::vector<SettingsEntry> result;
    // The section becomes current for the walk; the top level is current between calls.
    struct Top {
      TrsStorage& Storage;
      // Being a destructor, this also runs on the early return for a missing section and when a
      // conversion throws, so later calls start from the top again.
      ~Top() { Storage.SetRootSection(u""); }
    } top{storage};
    if (!name.empty() && !storage.ChangeDownRootSection(name)) return result;
    int begin = 0, end = 0;
    if (storage.SectionRange(begin, end))
      for (int i = begin; i < end; ++i)
        result.push_back({WideToUtf8(storage.SectionItemAt(i)->Name), true, kvEmpty, {}});
    // Reuses begin and end, now for the keys; as above, end is one past the last item.
    if (storage.KeyRange(begin, end)) {
      TrsKeyWrapper& wrapper = storage.KeyWrapper();
      for (int i = begin; i < end; ++i) {
        wrapper.PKeyItem = storage.KeyItemAt(i);
        result.push_back({WideToUtf8(wrapper.PKeyItem->Name), false, wrapper.PKeyItem->Value.kvType,
                          WideToUtf8(wrapper.AsString())});
      }
    }
    return result;
  });
}

// ---- Saving ---------------------------------------------------------------------------------

void Settings::save() {
  Translated([&] {
    Impl& self = impl();
    if (self.Xml != nullptr) {
      self.SaveFile();
      return;
    }
    // Must be a named object that lasts to the end of the lambda, so that the folder is still in
    // effect while the storage saves.
    Registry::TRegistryDirectoryScope registry(self.RegistryDirectory);
    self.Storage->Save();
  });
}

}  // namespace vlmx
