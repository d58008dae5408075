/*
 * Turns raw registry values into text or JSON, and turns command-line options back into the bytes
 * of a value. A query reads one key through ReadRegistryKey or a whole subtree through
 * ExportRegistryTree, narrows the result to the value asked for, and then writes either format
 * from the same entries. Additions and deletions change nothing themselves: they return a
 * TRegFileKey that the caller has to apply. Printing and parsing share the type table and the byte
 * swap, so a number encoded for an addition reads back as the same number in a query. Errors leave
 * as exceptions, EOSError for what the registry lacks and TToolUsageError for bad options.
 */
#include "apps/vlmxstore/VlmxStoreValues.h"

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "apps/catalogue/JsonWriter.h"
#include "apps/common/ToolCommandLine.h"
#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "platform/registry/HiveTree.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

using namespace Registry;

namespace {

// One table serves both directions: RegistryTypeName looks names up by number, and
// RegistryAddition looks numbers up by name but skips the rows whose Added is false. Such a type
// is therefore printed by name in a query yet refused as a --type.
struct TTypeName {
  DWORD Type;
  const char* Name;
  bool Added;  // reg-add takes it
};
// A row added here with Added true also needs a case in RegistryAddition's switch, or its data is
// parsed as hex digits. The list of types in that function's error message is written by hand and
// has to follow too.
const TTypeName kTypes[] = {
    {REG_NONE, "REG_NONE", true},
    {REG_SZ, "REG_SZ", true},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {REG_BINARY, "REG_BINARY", true},
    {REG_DWORD, "REG_DWORD", true},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN", true},
    {REG_LINK, "REG_LINK", false},
    {REG_MULTI_SZ, "REG_MULTI_SZ", true},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST", false},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR", false},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST", false},
    {REG_QWORD, "REG_QWORD", true},
};

// The UTF-16 units of the data (an odd last byte is no unit).
WideString Units(const RawBytes& data) {
  WideString text(data.size() / 2, u'\0');
  LoadUtf16LE(data.data(), text.size(), text.data());
  return text;
}

// Reverses the four bytes: 0x12345678 becomes 0x78563412. Swapping twice gives the number back, so
// the same function serves reading in NumberOf and writing in RegistryAddition.
uint32_t Swapped(uint32_t n) {
  return ((n & 0xFF) << 24) | ((n & 0xFF00) << 8) | ((n >> 8) & 0xFF00) | (n >> 24);
}

// A number the data holds as reg query shows it: REG_DWORD (4 bytes), REG_DWORD_BIG_ENDIAN (4
// bytes, the highest first) and REG_QWORD (8 bytes); false for other types and sizes.
bool NumberOf(DWORD type, const RawBytes& data, uint64_t& number) {
  // The size is checked along with the type because registry data can have any length whatever its
  // type says. A REG_DWORD of 3 bytes gives false, leaves number untouched, and the callers then
  // show the data as hex.
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && data.size() == 4) {
    const auto n = LoadLE<uint32_t>(data.data());
    number = type == REG_DWORD ? n : Swapped(n);
    return true;
  }
  if (type == REG_QWORD && data.size() == 8) {
    number = LoadLE<uint64_t>(data.data());
    return true;
  }
  return false;
}

// The strings of REG_MULTI_SZ data: the units up to the terminating zeros, split at each zero.
std::vector<WideString> MultiStrings(const RawBytes& data) {
  // All trailing zeros go, both the last string's own and the one that ends the list, so the split
  // below yields no empty strings at the end. Empty strings between others are kept. Data of
  // nothing but zeros gives an empty list.
  WideString units = Units(data);
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::vector<WideString> strings;
  if (units.empty()) return strings;
  for (size_t pos = 0;;) {
    const size_t zero = units.find(u'\0', pos);
    // With the units a, 0, b the first turn takes "a" and moves pos to 2. The second finds no
    // further zero, so the length npos - 2 is cut by substr to what is left, "b", and the loop
    // ends.
    strings.push_back(units.substr(pos, zero - pos));
    if (zero == WideString::npos) break;
    pos = zero + 1;
  }
  return strings;
}

std::string Hex(const RawBytes& data) {
  // rsHexCompact is a setting that lives outside this function, so the guard has to be constructed
  // before the assignment. It is destroyed only after the returned string has been built with the
  // compact setting.
  const TrsHexSettingsGuard keep;
  rsHexCompact = true;
  return rsBufferToHex(data);
}

// ---- Text ---------------------------------------------------------------------------------------

void WriteValueLine(std::ostream& out, const WideString& name, DWORD type, const RawBytes& data) {
  out << "    " << (name.empty() ? std::string("(Default)") : WideToUtf8(name)) << "    "
      << RegistryTypeName(type) << "    " << WideToUtf8(RegistryDataText(type, data)) << '\n';
}

// ---- JSON ---------------------------------------------------------------------------------------

void JsonValue(TJsonWriter& json, const WideString& name, DWORD type, const RawBytes& data) {
  // The JSON type of "data" follows the registry type: a string, an array of strings for
  // REG_MULTI_SZ, or a number. Whatever NumberOf refuses, including a number type with data of the
  // wrong size, becomes a string of hex digits, so a reader has to look at more than "type".
  json.BeginObject();
  json.Key(u"name");
  json.String(name);
  json.Key(u"type");
  json.AsciiString(RegistryTypeName(type));
  json.Key(u"data");
  uint64_t number = 0;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    json.String(RegistryDataText(type, data));
  } else if (type == REG_MULTI_SZ) {
    json.BeginArray();
    for (const WideString& s : MultiStrings(data)) json.String(s);
    json.EndArray();
  } else if (NumberOf(type, data, number)) {
    json.Unsigned(number);
  } else {
    json.AsciiString(Hex(data));
  }
  json.EndObject();
}

void JsonValues(TJsonWriter& json, const std::vector<TRegFileValue>& values) {
  json.Key(u"values");
  json.BeginArray();
  for (const TRegFileValue& v : values) JsonValue(json, v.Name, v.Type, v.Data);
  json.EndArray();
}

// ---- Reading ------------------------------------------------------------------------------------

bool SameName(WideStringView a, WideStringView b) { return CompareRegNames(a, b) == 0; }

// The value asked for (the options' name, or the unnamed one) among values.
const TRegFileValue* Asked(const std::vector<TRegFileValue>& values, const TVlmxStoreOptions& options) {
  // DefaultValue wins over ValueName when both are set. The pointer returned points into values,
  // so it holds only as long as that vector is neither changed nor destroyed.
  const WideString name = options.DefaultValue ? WideString() : options.ValueName;
  for (const TRegFileValue& v : values)
    if (SameName(v.Name, name)) return &v;
  return nullptr;
}

// The default value is tested first because ValueName says nothing about the request in that case.
// Both errors carry ERROR_FILE_NOT_FOUND and differ only in their text.
[[noreturn]] void RaiseMissingValue(const TVlmxStoreOptions& options) {
  if (options.DefaultValue) throw EOSError(ERROR_FILE_NOT_FOUND, u"no default value");
  throw EOSError(ERROR_FILE_NOT_FOUND, u"no such registry value \"" + options.ValueName + u"\"");
}

// The value asked for, with the name as asked (reg query shows it so).
TRegFileValue AsAsked(const TRegFileValue& value, const TVlmxStoreOptions& options) {
  TRegFileValue shown = value;
  shown.Name = options.DefaultValue ? WideString() : options.ValueName;
  return shown;
}

// Reads the key once, reduces entry.Values to the value asked for, and lets both output forms work
// from that reduced entry. Subkeys are listed only when no value was asked for.
void QueryOne(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options, std::ostream& out) {
  TRegFileKey entry;
  std::vector<WideString> subKeys;
  const LSTATUS rc = ReadRegistryKey(key.Path(), entry, subKeys);
  if (rc != ERROR_SUCCESS) RaiseRegistryError(rc);
  entry.Path = key.Path();
  const bool filtered = options.ValueGiven || options.DefaultValue;
  const TRegFileValue* asked = filtered ? Asked(entry.Values, options) : nullptr;
  // Only a missing named value is an error. A missing default value goes on with empty Values,
  // which becomes an empty "values" array in JSON and the "(value not set)" line in text.
  if (filtered && asked == nullptr && !options.DefaultValue) RaiseMissingValue(options);
  if (filtered) {
    // asked points into entry.Values, so the value is copied into a separate vector first.
    // Assigning to entry.Values directly would destroy what asked points to before it was read.
    std::vector<TRegFileValue> shown;
    if (asked != nullptr) shown.push_back(AsAsked(*asked, options));
    entry.Values = std::move(shown);
  }
  if (options.Json) {
    TJsonWriter json(out);
    json.BeginObject();
    json.Key(u"key");
    json.String(entry.Path);
    JsonValues(json, entry.Values);
    if (!filtered) {
      json.Key(u"subkeys");
      json.BeginArray();
      for (const WideString& name : subKeys) json.String(entry.Path + u"\\" + name);
      json.EndArray();
    }
    json.EndObject();
    json.Finish();
    return;
  }
  out << '\n';
  if (filtered && entry.Values.empty()) {  // the default value, not set
    out << WideToUtf8(entry.Path) << "\n    (Default)    REG_SZ    (value not set)\n";
    return;
  }
  if (!entry.Values.empty()) {
    out << WideToUtf8(entry.Path) << '\n';
    for (const TRegFileValue& v : entry.Values) WriteValueLine(out, v.Name, v.Type, v.Data);
    out << '\n';
  }
  if (!filtered)
    for (const WideString& name : subKeys) out << WideToUtf8(entry.Path) << '\\' << WideToUtf8(name) << '\n';
}

// Unlike QueryOne, a value found nowhere is no error, even a named one: JSON gets an empty "keys"
// array and text reports 0 matches. Only a failure to export the tree raises.
void QueryTree(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options, std::ostream& out) {
  std::vector<TRegFileKey> keys;
  const LSTATUS rc = ExportRegistryTree(key.Path(), keys);
  if (rc != ERROR_SUCCESS) RaiseRegistryError(rc);
  const bool filtered = options.ValueGiven || options.DefaultValue;
  if (filtered) {  // the keys that hold the value, with it alone
    std::vector<TRegFileKey> matches;
    for (TRegFileKey& k : keys) {
      const TRegFileValue* asked = Asked(k.Values, options);
      if (asked == nullptr) continue;
      // Moving the path out of k leaves k.Values alone, so asked still points to a live value when
      // AsAsked copies it. The old list is replaced only after the loop.
      TRegFileKey match{std::move(k.Path), false, {AsAsked(*asked, options)}};
      matches.push_back(std::move(match));
    }
    keys = std::move(matches);
  }
  if (options.Json) {
    TJsonWriter json(out);
    json.BeginObject();
    json.Key(u"key");
    json.String(key.Path());
    json.Key(u"keys");
    json.BeginArray();
    for (const TRegFileKey& k : keys) {
      json.BeginObject();
      json.Key(u"key");
      json.String(k.Path);
      JsonValues(json, k.Values);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
    return;
  }
  // As reg query /s: the key itself only when it has values, every key below it in any case;
  // a search ends with the number of keys that hold the value.
  out << '\n';
  for (size_t i = 0; i < keys.size(); ++i) {
    const TRegFileKey& k = keys[i];
    // Index 0 stands for the queried key itself, which relies on the export listing it first. In a
    // filtered list index 0 is just the first match and must be printed.
    if (i == 0 && !filtered && k.Values.empty()) continue;
    out << WideToUtf8(k.Path) << '\n';
    for (const TRegFileValue& v : k.Values) WriteValueLine(out, v.Name, v.Type, v.Data);
    out << '\n';
  }
  if (filtered) out << "Search complete. Number of matches found: " << keys.size() << '\n';
}

// ---- Data as reg add takes it -------------------------------------------------------------------

[[noreturn]] void BadData(const std::string& what, const WideString& data) {
  throw TToolUsageError{"option '--data' needs " + what + ", not '" + WideToNative(data) + "'"};
}

uint64_t ParseNumber(const WideString& text, uint64_t max, const std::string& type) {
  const std::string what =
      "a number from 0 to " + std::to_string(max) + " (decimal, or hexadecimal after 0x) for " + type;
  // The prefix counts only when something follows it. A bare "0x" is read as decimal and fails at
  // the x, so it is refused instead of becoming 0.
  const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
  const unsigned base = hex ? 16 : 10;
  if (text.empty()) BadData(what, text);
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    const int digit =
        hex ? HexDigitValue(text[i]) : (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1);
    // Tests whether value * base + digit would exceed max before computing it, so nothing wraps
    // even when max is UINT64_MAX. For max 4294967295 and the text 4294967296, value is 429496729
    // at the last digit 6 and the limit is 4294967289 / 10 = 428496728 rounded as integers do, so
    // the text is refused; a last digit of 5 passes.
    if (digit < 0 || value > (max - static_cast<unsigned>(digit)) / base) BadData(what, text);
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

RawBytes ParseHex(const WideString& text) {
  RawBytes bytes;
  size_t i = 0;
  // "abc" becomes the bytes 0A and BC. After this step the digits left are even in number, which
  // is what lets the loop below read text[i + 1] without a check. Empty text gives no bytes.
  if (text.size() % 2 != 0) {  // an odd count: the first digit is a byte of its own
    const int digit = HexDigitValue(text[0]);
    if (digit < 0) BadData("hexadecimal digits", text);
    bytes.push_back(static_cast<char>(digit));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) BadData("hexadecimal digits", text);
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

RawBytes ParseMultiString(const WideString& text) {
  RawBytes bytes;
  for (size_t pos = 0; pos < text.size();) {
    // The separator is the two characters backslash and 0 as typed, not a zero unit, hence the
    // step of 2 below. "a\0b" gives a, 0, b, 0 and the final 0. One separator at the very end is
    // accepted, since pos then equals the size and the loop stops, but two in a row are refused:
    // an empty string would look like the end of the list.
    size_t end = text.find(u"\\0", pos);
    if (end == WideString::npos) end = text.size();
    if (end == pos) BadData("strings separated by \\0, none of them empty", text);
    PutUtf16LE(bytes, WideStringView(text).substr(pos, end - pos));
    PutLE<uint16_t>(bytes, 0);
    pos = end + 2;
  }
  PutLE<uint16_t>(bytes, 0);
  return bytes;
}

}  // namespace

std::string RegistryTypeName(DWORD type) {
  for (const TTypeName& t : kTypes)
    if (t.Type == type) return t.Name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(type));
  return text;
}

WideString RegistryDataText(DWORD type, const RawBytes& data) {
  uint64_t number = 0;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const WideString units = Units(data);
    // The text ends at the first zero even if more data follows. Without a zero, find gives npos
    // and substr keeps everything, so unterminated data is shown whole.
    return units.substr(0, units.find(u'\0'));
  }
  if (type == REG_MULTI_SZ) {
    WideString text;
    const std::vector<WideString> strings = MultiStrings(data);
    for (size_t i = 0; i < strings.size(); ++i) text += (i == 0 ? u"" : u"\\0") + strings[i];
    return text;
  }
  if (NumberOf(type, data, number)) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
    return AsciiToWide(text);
  }
  return AsciiToWide(Hex(data));
}

void QueryRegistryKey(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options, std::ostream& out) {
  if (options.Recursive)
    QueryTree(key, options, out);
  else
    QueryOne(key, options, out);
}

WideString UnreadValuesNote(const TVlmxRegistryKey& key) {
  std::vector<TRegFileKey> keys;
  if (ExportRegistryTree(key.Path(), keys) != ERROR_SUCCESS) return WideString();
  size_t count = 0;
  WideString first;
  // The length of the queried key's path, cut from the front of each path below so that the note
  // names values relative to that key. A value X in the subkey Sub appears as \Sub\X, and one in
  // the key itself as \X.
  const size_t top = keys.empty() ? 0 : keys.front().Path.size();
  for (const TRegFileKey& k : keys)
    for (const TRegFileValue& v : k.Values) {
      if (v.Type == REG_SZ || v.Type == REG_EXPAND_SZ || v.Type == REG_DWORD || v.Type == REG_BINARY)
        continue;
      if (count++ == 0)
        first = k.Path.substr(top) + u"\\" + v.Name + u" (" + AsciiToWide(RegistryTypeName(v.Type)) + u")";
    }
  if (count == 0) return WideString();
  const WideString number = AsciiToWide(std::to_string(count));
  return u"note: " + number + (count == 1 ? u" value" : u" values") +
         u" of a type the storage does not read " + (count == 1 ? u"is" : u"are") + u" not shown, " +
         (count == 1 ? u"" : u"the first ") + first + u"; vlmxstore reg-query --recursive shows " +
         (count == 1 ? u"it" : u"them");
}

TRegFileKey RegistryAddition(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options) {
  TRegFileKey entry{key.Path(), false, {}};
  // Without a value the entry names the key alone. The type and data options are refused here
  // because they would otherwise be dropped without a word.
  if (!options.ValueGiven && !options.DefaultValue) {
    if (options.TypeGiven || options.DataGiven)
      throw TToolUsageError{"options '--type' and '--data' need '--value NAME' or '--default'"};
    return entry;
  }
  DWORD type = REG_SZ;
  if (options.TypeGiven) {
    const TTypeName* found = nullptr;
    for (const TTypeName& t : kTypes)
      if (t.Added && SameName(options.Type, AsciiToWide(t.Name))) found = &t;
    if (found == nullptr)
      throw TToolUsageError{
          "option '--type' takes REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
          "REG_DWORD_BIG_ENDIAN, REG_BINARY or REG_NONE, not '" +
          WideToNative(options.Type) + "'"};
    type = found->Type;
  }
  TRegFileValue value{options.DefaultValue ? WideString() : options.ValueName, false, type, {}};
  const WideString& data = options.Data;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // The terminating zero is written even for empty data, so an empty string takes two bytes.
      // The number types differ: ParseNumber refuses empty text.
      PutUtf16LE(value.Data, data);
      PutLE<uint16_t>(value.Data, 0);
      break;
    case REG_MULTI_SZ:
      value.Data = ParseMultiString(data);
      break;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      const auto number = static_cast<uint32_t>(ParseNumber(data, UINT32_MAX, RegistryTypeName(type)));
      // PutLE writes the lowest byte first, so swapping beforehand puts the highest byte first.
      // 0x12345678 as REG_DWORD_BIG_ENDIAN is stored as 12 34 56 78, and as REG_DWORD as 78 56 34
      // 12.
      PutLE<uint32_t>(value.Data, type == REG_DWORD ? number : Swapped(number));
      break;
    }
    case REG_QWORD:
      PutLE<uint64_t>(value.Data, ParseNumber(data, UINT64_MAX, "REG_QWORD"));
      break;
    default:  // REG_BINARY, REG_NONE
      value.Data = ParseHex(data);
  }
  entry.Values.push_back(std::move(value));
  return entry;
}

TRegFileKey RegistryDeletion(const TVlmxRegistryKey& key, const TVlmxStoreOptions& options) {
  TRegFileKey entry;
  std::vector<WideString> subKeys;
  // Reading the key first is what proves that it exists, and its values are needed for the check
  // of a single value below. None of the values read stay in the entry returned.
  const LSTATUS rc = ReadRegistryKey(key.Path(), entry, subKeys);
  if (rc != ERROR_SUCCESS) RaiseRegistryError(rc);
  entry.Path = key.Path();
  if (!options.ValueGiven && !options.DefaultValue) {
    entry.Delete = true;
    entry.Values.clear();
    return entry;
  }
  // Here a missing default value raises as well, unlike in QueryOne, since there is nothing to
  // delete.
  if (Asked(entry.Values, options) == nullptr) RaiseMissingValue(options);
  // The flag true marks the value for deletion, so its type and data are only placeholders. The
  // key's own Delete is not set on this path, because setting it would ask for the whole key to
  // go.
  entry.Values = {TRegFileValue{options.DefaultValue ? WideString() : options.ValueName, true, REG_NONE, {}}};
  return entry;
}

}  // namespace vlmx
