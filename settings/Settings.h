// Settings: the library's front end. One object holds the settings of an XML storage file or of a
// registry key: values read with a fallback, written, removed and listed, texts in and out as
// UTF-8, nothing written before save().
//
// Example:
//   vlmx::Settings settings = vlmx::Settings::open_file("example-settings.xml");
//   settings.set("pdf/Title", "Report");
//   settings.set("pdf/Pages", 12);
//   settings.set("view/Zoom", 1.5);
//   settings.save();  // the whole file, replaced atomically
//
//   vlmx::Settings again = vlmx::Settings::open_file("example-settings.xml");
//   std::string title = again.get("pdf/Title", "untitled");  // "Report"
//   int pages = again.get<int>("pdf/Pages").value_or(1);      // 12
//   bool gray = again.get("pdf/Gray", false);                 // false: no such key
//   for (const vlmx::SettingsEntry& e : again.entries("pdf"))
//     std::cout << e.name << " = " << e.value << "\n";         // Pages = 12, Title = Report
//   if (title != "Report" || pages != 12 || gray) throw std::logic_error("not read back");
//
// Media. open_file: an XML storage file, 8-bit or UTF-16 as the file is (a new file as the options
// say, UTF-16 by default), plain or with the whole tree encrypted when a key is given (the
// programs' cipher: AES-256, ECB, rsSetSettingsCipher). The path is taken as given: no folder,
// name or extension is added. A missing file is an empty tree that save() creates.
// open_registry: a registry key as the Windows tools write it ("HKCU\Software\x",
// "HKLM/Software/x"; without a predefined key, below HKEY_CURRENT_USER), on Linux in the registry
// folder of the options or else the environment's (platform/registry/Registry.h). Its sections
// are subkeys, its keys values; save() replaces what is below the key.
//
// Paths. Names are separated by '/' or '\'; the path is taken from the top whether or not it
// begins with a separator, and empty names (doubled or trailing separators) are dropped:
// "/pdf//Title/" is "pdf/Title". The last name of a key path is the key, the ones before it its
// sections. Names compare without regard to case (the user's locale), keeping the spelling they
// were created with. A key path with no name raises Error.
//
// Values. get<T> reads a key as bool, std::string, a floating-point or an integral type, with the
// library's conversions (the text "12" reads as 12); it gives no value only for a missing key.
// A key whose value can't be read as T, or doesn't fit an integral T, raises Error: a fallback
// never hides a value that is there. set stores a text, a Boolean, an integer (32 bits when it
// fits, else 64) or a double, creating the sections on the path.
//
// Failures. Every failure raises Error, whose what() is the library's message unchanged ("Cannot
// open file ...", "TrsXMLData parser error: ..."), with the document position of a parse error;
// the library's exception is nested in it (std::rethrow_if_nested). Opening a file or key whose
// whole tree is encrypted without a key raises Error saying so; with a wrong key, the library's
// decryption error followed by " (wrong key or damaged data?)", as the programs print it. A save that fails
// leaves the file or key as it was. Before a file is replaced, the document written is read back
// and compared with the settings: a name or value that the file would not give back as it is
// (characters that an 8-bit file can't hold, names with spaces or markup) raises Error naming it,
// and nothing is written. The tree in memory is kept in every case.
//
// Lifetime and threads. Destroying a Settings writes nothing and raises nothing. A moved-from
// Settings may only be assigned or destroyed (its other members raise Error). One thread at a
// time per object; two objects on one medium do not see each other's changes, and the last save
// wins. The registry folder of the options is process-wide while a load or save runs.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Cxx20.h"

namespace vlmx {

// The front end's failures. what(): the library's message, unchanged (UTF-8).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int line = 0, int column = 0)
      : std::runtime_error(message), FLine(line), FColumn(column) {}
  // Where a document being read is malformed: line and column from 1; 0 when not known.
  int line() const noexcept { return FLine; }
  int column() const noexcept { return FColumn; }

 private:
  int FLine, FColumn;
};

// How a new file's text is written; a file that exists is written as it is.
enum class SettingsEncoding { utf16, ansi };

struct SettingsOptions {
  // Not empty: the whole tree is encrypted with this key (UTF-8) in the medium.
  std::string key;
  // The encoding of a file that does not exist yet (open_file).
  SettingsEncoding new_file_encoding = SettingsEncoding::utf16;
  // Linux: the folder of the registry's hive files for open_registry; empty for the
  // environment's choice. No effect on Windows.
  std::string registry_directory;
};

// One item below a section: a child section, or a key with its type (the library's kv code,
// kvString ... kvPointer) and its value as text.
struct SettingsEntry {
  std::string name;
  bool is_section = false;
  int type = 0;       // 0 (kvEmpty) for a section
  std::string value;  // empty for a section

  bool operator==(const SettingsEntry&) const = default;
};

// The types get<T> reads.
template <class T>
concept SettingsValue = std::same_as<T, bool> || std::same_as<T, std::string> || std::floating_point<T> ||
    (std::integral<T> && !std::same_as<T, char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
     !std::same_as<T, char16_t> && !std::same_as<T, char32_t>);

class Settings {
 public:
  // Opens and reads the medium; raises Error when it can't be read (see Failures above).
  static Settings open_file(std::string_view path, const SettingsOptions& options = {});
  static Settings open_registry(std::string_view key, const SettingsOptions& options = {});

  Settings(Settings&& other) noexcept;
  Settings& operator=(Settings&& other) noexcept;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  ~Settings();

  // The key's value, none when the key is missing.
  template <SettingsValue T>
  std::optional<T> get(std::string_view path) const;
  // The key's value, fallback when the key is missing.
  template <SettingsValue T>
  T get(std::string_view path, const T& fallback) const {
    std::optional<T> value = get<T>(path);
    return value ? std::move(*value) : fallback;
  }
  std::string get(std::string_view path, const char* fallback) const {
    return get<std::string>(path, fallback);
  }

  void set(std::string_view path, std::string_view text);
  void set(std::string_view path, const char* text) { set(path, std::string_view(text)); }
  void set(std::string_view path, const std::string& text) { set(path, std::string_view(text)); }
  void set(std::string_view path, bool value);
  void set(std::string_view path, double value);
  template <std::integral T>
  requires(!std::same_as<T, bool>) void set(std::string_view path, T value) {
    if constexpr (std::is_signed_v<T>)
      set_integer(path, static_cast<std::int64_t>(value), false);
    else
      set_integer(path, static_cast<std::int64_t>(value), value > static_cast<std::uint64_t>(INT64_MAX));
  }

  // A key or a section (with everything below it), or both of that name: whether any was there.
  bool remove(std::string_view path);
  // Whether a key or a section of that name is there.
  bool contains(std::string_view path) const;
  // The child sections, then the keys, of a section (the top for an empty path), in name order;
  // none for a missing section.
  std::vector<SettingsEntry> entries(std::string_view section = {}) const;

  // Writes the whole tree to the medium (see Failures above).
  void save();

 private:
  struct Impl;
  explicit Settings(std::unique_ptr<Impl> impl);
  Impl& impl() const;

  std::optional<bool> read_bool(std::string_view path) const;
  std::optional<std::string> read_string(std::string_view path) const;
  std::optional<double> read_double(std::string_view path) const;
  // The value read as an integer of [low, high]; Error when it lies outside.
  std::optional<std::int64_t> read_integer(std::string_view path, std::int64_t low, std::int64_t high) const;
  std::optional<std::uint64_t> read_unsigned(std::string_view path) const;
  void set_integer(std::string_view path, std::int64_t value, bool tooBig);

  std::unique_ptr<Impl> FImpl;
};

template <SettingsValue T>
std::optional<T> Settings::get(std::string_view path) const {
  if constexpr (std::same_as<T, bool>) {
    return read_bool(path);
  } else if constexpr (std::same_as<T, std::string>) {
    return read_string(path);
  } else if constexpr (std::floating_point<T>) {
    const std::optional<double> value = read_double(path);
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(std::uint64_t)) {
    const std::optional<std::uint64_t> value = read_unsigned(path);
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  } else {
    const std::optional<std::int64_t> value =
        read_integer(path, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                     static_cast<std::int64_t>(std::numeric_limits<T>::max()));
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  }
}

}  // namespace vlmx
