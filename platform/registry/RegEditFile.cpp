// The registry editor's .reg files: the reader, the writer, export and import.
#include "platform/registry/RegEditFile.h"

#include <algorithm>

#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "platform/registry/HiveText.h"

namespace vlmx {

namespace Registry {

namespace {

constexpr WideStringView kSignature = u"Windows Registry Editor Version 5.00";
constexpr WideStringView kSignature4 = u"REGEDIT4";
constexpr char kNoSignature[] =
    "not a registry editor file: the first line is neither \"Windows Registry Editor Version 5.00\" nor "
    "\"REGEDIT4\"";

struct TRootName {
  const char16_t* Name;
  const char16_t* Short;
  HKEY Key;
};
const TRootName kRoots[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT},
    {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
    {u"HKEY_USERS", u"HKU", HKEY_USERS},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", HKEY_CURRENT_CONFIG},
};

// Folds only a to z, which is enough for the fixed root names; any other unit must match exactly.
bool SameAscii(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    WideChar x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<WideChar>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<WideChar>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// ---- Reading ------------------------------------------------------------------------------------

WideString Decode(std::string_view bytes) {
  // Plain char may be signed, and a byte such as 0xFF would then compare as -1, so bytes are read
  // as unsigned.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const size_t units = (bytes.size() - 2) / 2;  // an odd last byte is dropped
    WideString text(units, u'\0');
    if (b(0) == 0xFE)
      LoadUtf16BE(bytes.data() + 2, units, text.data());
    else
      LoadUtf16LE(bytes.data() + 2, units, text.data());
    return text;
  }
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) bytes.remove_prefix(3);
  // A REGEDIT4 file is 8-bit text in the ANSI code page.
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  // Only the start of the text is looked at here, to choose the decoding; the reader still insists
  // on the whole first line.
  if (first != std::string_view::npos && bytes.substr(first, kSignature4.size()) == "REGEDIT4")
    return AnsiToWide(bytes);
  return Utf8ToWide(bytes);
}

// REGEDIT4 files hold the text of hex(1):, hex(2): and hex(7): data in the ANSI code page, one
// byte a character: the registry holds it as UTF-16.
void WidenAnsiData(TRegFileValue& value) {
  if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ && value.Type != REG_MULTI_SZ) return;
  // The terminators are widened with the text: the bytes 41 42 00 become 41 00 42 00 00 00.
  value.Data = WideToUtf16LE(AnsiToWide(value.Data));
}

// A single pass over the decoded text. NextLine sets the window from FPos to FEnd, and the parsing
// methods move FPos forward inside it; only hex data asks for further lines itself. The text and
// the file name are held by reference, so both must outlive the reader, and Read works once
// because the position is not reset.
class TRegFileReader {
 public:
  TRegFileReader(const WideString& text, const WideString& fileName) : FText(text), FFile(fileName) {}

  std::vector<TRegFileKey> Read() {
    std::vector<TRegFileKey> keys;
    bool signature = false;
    while (NextLine()) {
      WideStringView line = Trimmed();
      if (!signature) {
        // Blank lines may come before the signature, but a comment may not: the first line with
        // text has to be the signature, compared with case.
        if (line.empty()) continue;
        if (line != kSignature && line != kSignature4) Error(kNoSignature);
        FAnsi = line == kSignature4;
        signature = true;
        continue;
      }
      if (line.empty() || line[0] == u';') continue;
      if (line[0] == u'[') {
        keys.push_back(ReadKey(line));
        continue;
      }
      if (line[0] != u'"' && line[0] != u'@') Error("a line that is neither a key, a value nor a comment");
      // A deleted key takes no values, so a value line after "[-...]" is an error until the next
      // key line.
      if (keys.empty() || keys.back().Delete) Error("a value outside of any key");
      // Trimmed has left FPos on the quote or '@', which is where ReadValue starts.
      keys.back().Values.push_back(ReadValue());
      keys.back().Values.back().Data.shrink_to_fit();  // grown byte by byte: kept for the whole import
    }
    if (FLine == 0) FLine = 1;
    if (!signature) Error(kNoSignature);
    return keys;
  }

 private:
  [[noreturn]] void Error(const std::string& what) const {
    throw ERegFileError(FFile + u":" + AsciiToWide(std::to_string(FLine)) + u": " + Utf8ToWide(what));
  }

  // Moves to the next line: [FPos, FEnd) without its line break.
  bool NextLine() {
    if (FNext >= FText.size()) return false;
    FPos = FNext;
    size_t nl = FText.find(u'\n', FPos);
    if (nl == WideString::npos) nl = FText.size();
    FEnd = nl;
    if (FEnd > FPos && FText[FEnd - 1] == u'\r') --FEnd;
    // For a last line without a break this is one past the text's size, which the test at the top
    // takes as the end. A final line break therefore gives no extra empty line.
    FNext = nl + 1;
    ++FLine;
    return true;
  }
  // Moves FPos past the leading blanks for good but leaves FEnd alone, so a value's trailing
  // blanks are still there for ReadValue to skip.
  WideStringView Trimmed() {
    while (FPos < FEnd && (FText[FPos] == u' ' || FText[FPos] == u'\t')) ++FPos;
    size_t end = FEnd;
    while (end > FPos && (FText[end - 1] == u' ' || FText[end - 1] == u'\t')) --end;
    return WideStringView(FText).substr(FPos, end - FPos);
  }

  TRegFileKey ReadKey(WideStringView line) {
    // The last ']' closes the key, so names may contain one: "[HKCU\a]b]" gives the path
    // "HKCU\a]b". A comment after the bracket is refused.
    const size_t close = line.rfind(u']');
    if (close == WideStringView::npos || close < 1) Error("a key without its closing ']'");
    if (close + 1 != line.size()) Error("text after the key's closing ']'");
    TRegFileKey key;
    WideStringView path = line.substr(1, close - 1);
    if (!path.empty() && path[0] == u'-') {
      key.Delete = true;
      path.remove_prefix(1);
    }
    key.Path = WideString(path);
    WideString rest;
    // Only the root is checked here and the rest is thrown away; the import splits the path again
    // when it needs the parts.
    if (SplitRegPath(key.Path, rest) == nullptr)
      Error("a key path that does not start with a predefined key");
    return key;
  }

  // Gives 0 at the end of the line, which matches none of the characters tested for. AtEnd tells
  // that apart from a real NUL in the text.
  WideChar Peek() const { return FPos < FEnd ? FText[FPos] : 0; }
  bool AtEnd() const { return FPos >= FEnd; }
  // Consumes the word only on a full match with the same case, so ReadValue can try one form after
  // another from the same position.
  bool Take(WideStringView word) {
    if (FEnd - FPos < word.size() || WideStringView(FText).substr(FPos, word.size()) != word) return false;
    FPos += word.size();
    return true;
  }
  void SkipSpaces() {
    while (FPos < FEnd && (FText[FPos] == u' ' || FText[FPos] == u'\t')) ++FPos;
  }

  WideString ReadQuoted(const char* missingEnd) {
    ++FPos;  // '"'
    WideString out;
    for (;;) {
      if (AtEnd()) Error(missingEnd);
      const WideChar c = FText[FPos++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      // A backslash that ends the line has nothing to escape; a quoted text can't run on to the
      // next line.
      if (AtEnd()) Error(missingEnd);
      const WideChar e = FText[FPos++];
      switch (e) {
        case u'\\':
        case u'"':
          out.push_back(e);
          break;
        case u'n':
          out.push_back(u'\n');
          break;
        case u'r':
          out.push_back(u'\r');
          break;
        case u'0':
          out.push_back(u'\0');
          break;
        // An unknown escape keeps its backslash: \t is read as the two characters '\' and 't'.
        default:
          out.push_back(u'\\');
          out.push_back(e);
      }
    }
  }

  DWORD ReadHexNumber(int maxDigits, const char* what) {
    uint64_t value = 0;
    int digits = 0;
    while (!AtEnd() && HexDigitValue(Peek()) >= 0) {
      // "1f" gives 1, then 1 * 16 + 15 = 31. The digit limit counts leading zeros too, and with a
      // limit of 8 the ninth digit raises an error before the value could be cut on the return.
      value = value * 16 + static_cast<unsigned>(HexDigitValue(FText[FPos++]));
      if (++digits > maxDigits) Error(what);
    }
    if (digits == 0) Error(what);
    return static_cast<DWORD>(value);
  }

  void ReadHexBytes(RawBytes& out) {
    for (;;) {
      SkipSpaces();
      // A backslash continues the data only as the very last character of its line. With a blank
      // after it, it falls through to the hex digit test and is an error.
      if (Peek() == u'\\' && FPos + 1 == FEnd) {
        // FLine moves on with each continued line, so an error names the line where the bad byte
        // stands.
        if (!NextLine()) Error("hex data continued beyond the end of the file");
        continue;
      }
      // Data may end before a byte was read, so "hex:" alone gives empty data and a comma after
      // the last byte does no harm.
      if (AtEnd() || Peek() == u';') return;
      if (HexDigitValue(Peek()) < 0) Error("hex data with a character that is not a hex digit");
      int value = HexDigitValue(FText[FPos++]);
      // One digit is enough for a byte: "a,0b" gives 0x0A and 0x0B. A third digit is not a
      // separator and ends in the error below.
      if (!AtEnd() && HexDigitValue(Peek()) >= 0) value = value * 16 + HexDigitValue(FText[FPos++]);
      out.push_back(static_cast<char>(value));
      SkipSpaces();
      if (Peek() == u',') {
        ++FPos;
        continue;
      }
      // The top of the loop then decides between the end of the data and a continued line.
      if (AtEnd() || Peek() == u'\\' || Peek() == u';') continue;
      Error("hex data with a character that is not a hex digit");
    }
  }

  TRegFileValue ReadValue() {
    TRegFileValue value;
    if (Peek() == u'@')
      ++FPos;
    else
      value.Name = ReadQuoted("a value name without its closing '\"'");
    SkipSpaces();
    if (!Take(u"=")) Error("a value name not followed by '='");
    SkipSpaces();
    if (Take(u"-")) {
      value.Delete = true;
    } else if (Peek() == u'"') {
      const WideString text = ReadQuoted("a string without its closing '\"'");
      value.Type = REG_SZ;
      PutUtf16LE(value.Data, text);
      // The file doesn't write the terminator of a quoted string, so it is added here: "" becomes
      // two zero bytes.
      PutLE<uint16_t>(value.Data, 0);
    } else if (Take(u"dword:")) {
      const DWORD number = ReadHexNumber(8, "a dword value that is not 1 to 8 hex digits");
      value.Type = REG_DWORD;
      // Stored low byte first: dword:0000000a gives 0A 00 00 00.
      PutLE<uint32_t>(value.Data, number);
    } else if (Take(u"hex:")) {
      value.Type = REG_BINARY;
      ReadHexBytes(value.Data);
    } else if (Take(u"hex(")) {
      // The type is read as hex and not checked against the known types, so hex(b): gives type 11
      // and an unusual type survives a round trip.
      value.Type = ReadHexNumber(8, "a value type that is not \"(N):\" with N in hex");
      if (!Take(u"):")) Error("a value type that is not \"(N):\" with N in hex");
      ReadHexBytes(value.Data);
      // Quoted strings need no widening, as the whole file was already decoded to UTF-16; only
      // bytes spelled out in hex are still ANSI.
      if (FAnsi) WidenAnsiData(value);
    } else {
      Error("a value that is neither a string, dword:, hex:, hex(N): nor -");
    }
    SkipSpaces();
    if (!AtEnd() && Peek() != u';') Error("text after the value");
    return value;
  }

  const WideString& FText;
  const WideString& FFile;
  bool FAnsi = false;  // a REGEDIT4 file
  size_t FPos = 0, FEnd = 0, FNext = 0;
  uint32_t FLine = 0;
};

// ---- Writing ------------------------------------------------------------------------------------

bool IsPlainText(const TRegFileValue& value) {
  // The quoted form fits only data the reader would rebuild byte for byte: whole UTF-16 units with
  // exactly one NUL, at the end. A string stored without its terminator, or with an odd size, is
  // written as hex instead.
  const RawBytes& d = value.Data;
  if (value.Type != REG_SZ || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 ||
      d[d.size() - 2] != 0)
    return false;
  // The last unit, the terminator, is left out of the loop. With 41 00 00 00 00 00 the unit at
  // offset 2 is zero, so the doubled terminator sends the value to hex.
  for (size_t i = 0; i + 2 < d.size(); i += 2) {
    const auto unit = LoadLE<uint16_t>(d.data() + i);
    if (unit == 0 || unit == u'\r' || unit == u'\n') return false;
  }
  return true;
}

// '\' and '"' escaped; CR and LF (names only: such texts are written as hex) as Wine writes them.
void AppendQuoted(WideString& out, WideStringView text) {
  out.push_back(u'"');
  for (WideChar c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    if (c == u'\r' || c == u'\n') {
      out.push_back(u'\\');
      c = c == u'\r' ? u'r' : u'n';
    }
    out.push_back(c);
  }
  out.push_back(u'"');
}

}  // namespace

// The root is matched by its long or short name without regard to ASCII case: "hkcu\Software\X"
// gives HKEY_CURRENT_USER and the subkey "Software\X". A path that is only a root gives an empty
// subkey. When no root matches, subKey is left as it was.
HKEY SplitRegPath(const WideString& path, WideString& subKey) {
  const size_t slash = path.find(u'\\');
  const WideStringView root = WideStringView(path).substr(0, slash);
  for (const TRootName& r : kRoots) {
    if (!SameAscii(root, r.Name) && !SameAscii(root, r.Short)) continue;
    subKey = slash == WideString::npos ? WideString() : path.substr(slash + 1);
    return r.Key;
  }
  return nullptr;
}

// Takes paths as people type them, with either slash and with empty names ignored:
// "hklm/Software//X" becomes HKEY_LOCAL_MACHINE and "Software\X". When the first name is not a
// root, it stays part of the subkey and HKEY_CURRENT_USER is assumed, as it is for an empty text.
TRegKeyPath ParseRegKeyPath(WideStringView text) {
  std::vector<WideString> names;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\\' && text[end] != u'/') ++end;
    if (end > pos) names.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  TRegKeyPath key;
  WideString none;
  size_t first = 0;
  // A single name holds no backslash, so nothing of it is lost in the unused remainder.
  if (!names.empty()) key.Root = SplitRegPath(names[0], none);
  if (key.Root != nullptr)
    first = 1;
  else
    key.Root = HKEY_CURRENT_USER;
  key.RootName = RegRootName(key.Root);
  for (size_t i = first; i < names.size(); ++i) {
    if (!key.SubKey.empty()) key.SubKey.push_back(u'\\');
    key.SubKey += names[i];
  }
  return key;
}

// Gives the long name whatever form was parsed, and null for a handle that is not in the table.
const char16_t* RegRootName(HKEY root) {
  for (const TRootName& r : kRoots)
    if (r.Key == root) return r.Name;
  return nullptr;
}

std::vector<TRegFileKey> ParseRegFile(std::string_view bytes, const WideString& fileName) {
  const WideString text = Decode(bytes);
  return TRegFileReader(text, fileName).Read();
}

// The byte order mark goes straight into the bytes, while the signature waits in FText until the
// first Add or Finish converts it. The sink therefore gets both at the start of its first piece.
TRegFileWriter::TRegFileWriter(std::function<void(std::string_view)> sink)
    : FSink(std::move(sink)), FText(kSignature), FBytes("\xFF\xFE", 2) {
  FText += u"\r\n";
}

void TRegFileWriter::Add(const TRegFileKey& key) {
  WideString& out = FText;
  out += u"\r\n[";
  if (key.Delete) out.push_back(u'-');
  out += key.Path;
  out += u"]\r\n";
  for (const TRegFileValue& value : key.Values) {
    // The hex form wraps by column, so it has to know how much of the line the name and the type
    // prefix have used.
    const size_t lineStart = out.size();
    if (value.Name.empty())
      out.push_back(u'@');
    else
      AppendQuoted(out, value.Name);
    out.push_back(u'=');
    if (value.Delete) {
      out.push_back(u'-');
    } else if (IsPlainText(value)) {
      // The final NUL is cut off, since the reader puts it back.
      AppendQuoted(out, Utf16LEToWide(std::string_view(value.Data).substr(0, value.Data.size() - 2)));
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
      out += u"dword:";
      // Only a REG_DWORD of exactly four bytes takes this form. With any other size it goes to the
      // hex branch, which keeps the bytes as they are.
      AppendHex(out, LoadLE<uint32_t>(value.Data.data()), 8, THexCase::Lower);
    } else {
      if (value.Type == REG_BINARY) {
        out += u"hex:";
      } else {
        out += u"hex(";
        AppendHex(out, value.Type, 1, THexCase::Lower);
        out += u"):";
      }
      AppendWrappedHex(out, out.size() - lineStart, value.Data, WideStringView(u"\r\n"));
    }
    out += u"\r\n";
  }
  // FText holds one key at a time and is converted at its end, so a piece is never cut in the
  // middle of a key.
  PutUtf16LE(FBytes, FText);
  FText.clear();
  if (FBytes.size() >= kPiece) Flush();
}

// Must follow the last Add: whatever is still below the piece size reaches the sink only through
// this call.
void TRegFileWriter::Finish() {
  FText += u"\r\n";
  PutUtf16LE(FBytes, FText);
  FText.clear();
  Flush();
}

void TRegFileWriter::Flush() {
  // The sink sees a view of the buffer that is cleared right after, so it must use or copy the
  // bytes before it returns.
  FSink(std::string_view(FBytes));
  FBytes.clear();
}

RawBytes WriteRegFile(const std::vector<TRegFileKey>& keys) {
  RawBytes bytes;
  TRegFileWriter writer([&bytes](std::string_view piece) { bytes.append(piece); });
  for (const TRegFileKey& key : keys) writer.Add(key);
  writer.Finish();
  return bytes;
}

// ---- Export and import --------------------------------------------------------------------------

namespace {

// A handle closed on every way out (an exception too: no memory on the way must not leave a
// handle, and with it its hive, held).
class TOpenKey {
 public:
  TOpenKey() = default;
  // The source gives up its handle, so the key is closed once even when a growing stack moves its
  // frames.
  TOpenKey(TOpenKey&& other) noexcept : FKey(other.FKey) { other.FKey = nullptr; }
  TOpenKey& operator=(TOpenKey&&) = delete;
  ~TOpenKey() {
    if (FKey != nullptr) RegCloseKey(FKey);
  }
  HKEY Get() const { return FKey; }
  // Meant for an object that holds no key yet; a handle already in it would be overwritten without
  // being closed.
  HKEY* Out() { return &FKey; }  // for the call that opens it

 private:
  HKEY FKey = nullptr;
};

// The entry for key: its path and values. Tells how many subkeys it has; name is made room
// enough for the longest name of a subkey or value.
LSTATUS ExportValues(HKEY key, WideString path, TRegFileKey& entry, DWORD& subKeys, WideString& name) {
  DWORD maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  LSTATUS rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                &maxName, &maxData, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  entry.Path = std::move(path);
  entry.Delete = false;
  entry.Values.clear();
  // The buffer only grows and is reused from key to key. The extra unit is for the NUL: a longest
  // value name of 5 and a longest subkey name of 9 need 10 units.
  if (name.size() < std::max(maxName, maxSubKey) + 1) name.resize(std::max(maxName, maxSubKey) + 1);
  for (DWORD i = 0; i < values; ++i) {
    TRegFileValue value;
    value.Data.resize(maxData);
    // Both are in and out: they go in as the room available and come back as the length used, so
    // they are set anew for each value.
    DWORD length = static_cast<DWORD>(name.size()), size = maxData;
    rc = RegEnumValueW(key, i, name.data(), &length, nullptr, &value.Type,
                       reinterpret_cast<uint8_t*>(value.Data.data()), &size);
    // Fewer values than were counted is taken as the end of the list, not as a failure.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    value.Name.assign(name.data(), length);
    value.Data.resize(size);
    entry.Values.push_back(std::move(value));
  }
  return ERROR_SUCCESS;
}

// The key and every key below it, depth first, each handed to each as it is read, through a
// stack of the keys open on the way down (top, the caller's, stays open).
LSTATUS ExportKeys(HKEY top, const WideString& path, const std::function<void(TRegFileKey&&)>& each) {
  struct TFrame {
    TOpenKey Owned;  // none for top
    HKEY Key;
    WideString Path;
    DWORD Next, SubKeys;
  };
  WideString name;
  DWORD subKeys = 0;
  TRegFileKey entry;
  // The top key is read before anything is handed out, so a failure here means the callback was
  // never called.
  LSTATUS rc = ExportValues(top, path, entry, subKeys, name);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<TFrame> stack;
  // The path is copied into the frame before the entry is moved to the callback. The same entry
  // object is then used again, which works because ExportValues sets every field of it.
  stack.push_back(TFrame{TOpenKey(), top, entry.Path, 0, subKeys});
  each(std::move(entry));
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next == f.SubKeys) {
      // Dropping the frame closes its key, except for top, which the frame doesn't own.
      stack.pop_back();
      continue;
    }
    DWORD length = static_cast<DWORD>(name.size());
    rc = RegEnumKeyExW(f.Key, f.Next++, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) {
      // The subkeys ran out before the count did; this makes the next round drop the frame.
      f.Next = f.SubKeys;
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    const WideString subName(name.data(), length);
    TOpenKey sub;
    rc = RegOpenKeyExW(f.Key, subName.c_str(), 0, KEY_READ, sub.Out());
    if (rc != ERROR_SUCCESS) break;
    rc = ExportValues(sub.Get(), f.Path + u"\\" + subName, entry, subKeys, name);
    if (rc != ERROR_SUCCESS) break;
    // Taken before the move, which leaves sub without a handle.
    const HKEY key = sub.Get();
    stack.push_back(TFrame{std::move(sub), key, entry.Path, 0, subKeys});  // f is not used after this
    each(std::move(entry));
  }
  // The loop leaves frames behind only when it stopped on an error. After a full walk rc may still
  // hold ERROR_NO_MORE_ITEMS, so the empty stack decides.
  return stack.empty() ? ERROR_SUCCESS : rc;
}

[[noreturn]] void RaiseImport(WideStringView action, const WideString& path, LSTATUS code) {
  throw EOSError(static_cast<uint32_t>(code),
                 u"Cannot " + WideString(action) + u" \"" + path + u"\": " + RegErrorMessage(code));
}

// Deletes parent\\subKey and everything below it, the deepest keys first, through a stack of
// the keys open on the way down (nothing to delete is no failure).
LSTATUS DeleteTree(HKEY parent, const WideString& subKey) {
  struct TFrame {
    TOpenKey Key;
    std::vector<WideString> Names;  // its subkeys, listed when it was opened
    size_t Next = 0;
  };
  std::vector<TFrame> stack;
  const auto open = [&stack](HKEY from, const WideString& name) -> LSTATUS {
    TOpenKey key;
    const LSTATUS rc = RegOpenKeyExW(from, name.c_str(), 0, KEY_READ, key.Out());
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<WideString> names;
    WideChar buffer[MaxKeyNameLength + 2];
    // All names are collected before anything is deleted, because deleting a subkey would shift
    // the indexes of those after it.
    for (DWORD i = 0;; ++i) {
      DWORD length = MaxKeyNameLength + 2;
      if (RegEnumKeyExW(key.Get(), i, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(buffer, length);
    }
    stack.push_back(TFrame{std::move(key), std::move(names)});
    return ERROR_SUCCESS;
  };
  LSTATUS rc = open(parent, subKey);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  while (rc == ERROR_SUCCESS && !stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next < top.Names.size()) {
      // Next stays on this name while the subkey is open, because the deletion further down reads
      // the name from there.
      rc = open(top.Key.Get(), top.Names[top.Next]);  // top is not used after this
      if (rc == ERROR_FILE_NOT_FOUND) {
        rc = ERROR_SUCCESS;
        // The subkey has gone since it was listed, so the walk passes on to the next name.
        ++stack.back().Next;
      }
      continue;
    }
    // For A with the one subkey B: both are opened, B's frame is dropped, B is deleted through A's
    // handle and A's Next becomes 1. Then A's frame goes and, with the stack empty, A is deleted
    // through parent.
    stack.pop_back();  // closes it
    rc = stack.empty()
             ? RegDeleteKeyW(parent, subKey.c_str())
             : RegDeleteKeyW(stack.back().Key.Get(), stack.back().Names[stack.back().Next++].c_str());
  }
  return rc;
}

}  // namespace

// Each entry's path begins with path exactly as given, so a short root name stays short in the
// result. An unknown root gives ERROR_BAD_PATHNAME.
LSTATUS ExportRegistryTree(const WideString& path, const std::function<void(TRegFileKey&&)>& each) {
  WideString subKey;
  const HKEY root = SplitRegPath(path, subKey);
  if (root == nullptr) return ERROR_BAD_PATHNAME;
  TOpenKey key;
  const LSTATUS rc = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.Out());
  if (rc != ERROR_SUCCESS) return rc;
  return ExportKeys(key.Get(), path, each);
}

// On a failure part way, keys holds the entries read up to then.
LSTATUS ExportRegistryTree(const WideString& path, std::vector<TRegFileKey>& keys) {
  return ExportRegistryTree(path, [&keys](TRegFileKey&& entry) { keys.push_back(std::move(entry)); });
}

LSTATUS ReadRegistryKey(const WideString& path, TRegFileKey& entry, std::vector<WideString>& subKeys) {
  WideString subKey;
  const HKEY root = SplitRegPath(path, subKey);
  if (root == nullptr) return ERROR_BAD_PATHNAME;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  // Read into a local first, so entry changes only when everything succeeded. subKeys is cleared
  // once the key is open and may hold part of the list after a failure.
  TRegFileKey read;
  WideString name;
  DWORD count = 0;
  rc = ExportValues(key, path, read, count, name);
  subKeys.clear();
  for (DWORD i = 0; rc == ERROR_SUCCESS && i < count; ++i) {
    // ExportValues has sized name for the longest subkey name as well, so the same buffer serves
    // here.
    DWORD length = static_cast<DWORD>(name.size());
    rc = RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) {
      rc = ERROR_SUCCESS;
      break;
    }
    if (rc == ERROR_SUCCESS) subKeys.emplace_back(name.data(), length);
  }
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS) entry = std::move(read);
  return rc;
}

namespace {

// The handles on the predefined keys an import uses, one each, opened by Check and closed when it
// ends: each holds its hive for the whole import.
class TImportRoots {
 public:
  // Keeps only a view of the action, whose text must outlive this object.
  explicit TImportRoots(WideStringView action) : FAction(action) {}
  ~TImportRoots() { Close(); }
  TImportRoots(const TImportRoots&) = delete;
  TImportRoots& operator=(const TImportRoots&) = delete;

  // The first reason the registry would refuse the entry, found without changing anything.
  void Check(const TRegFileKey& entry) {
    WideString subKey;
    const HKEY root = SplitRegPath(entry.Path, subKey);
    if (root == nullptr) RaiseImport(FAction, entry.Path, ERROR_BAD_PATHNAME);
    if (!Holds(root)) {
      // Its place first, so that a handle opened is never lost.
      FRoots.push_back(TRoot{root, nullptr, entry.Path.substr(0, entry.Path.find(u'\\'))});
      const LSTATUS rc = RegOpenKeyExW(root, nullptr, 0, KEY_READ, &FRoots.back().Key);
      if (rc != ERROR_SUCCESS) {
        // An entry without a handle must not stay, or Holds would report the root as open and
        // Flush would use a null key.
        FRoots.pop_back();
        RaiseImport(FAction, entry.Path, rc);
      }
    }
    if (!subKey.empty() && subKey[0] == u'\\') RaiseImport(FAction, entry.Path, ERROR_BAD_PATHNAME);
    bool named = false;  // a key below the predefined one
    // Walks the names between backslashes: "Software\X" gives 0 to 8 and 9 to 10. Empty names
    // pass, but they don't count as naming a key.
    for (size_t pos = 0; pos < subKey.size();) {
      const size_t end = std::min(subKey.find(u'\\', pos), subKey.size());
      if (end - pos > MaxKeyNameLength) RaiseImport(FAction, entry.Path, ERROR_INVALID_PARAMETER);
      named = named || end > pos;
      pos = end + 1;
    }
    // A predefined key can't be deleted itself, so "[-HKCU]" and "[-HKCU\]" are both refused.
    if (entry.Delete && !named) RaiseImport(FAction, entry.Path, ERROR_ACCESS_DENIED);
    for (const TRegFileValue& value : entry.Values)
      if (value.Name.size() > MaxValueNameLength) RaiseImport(FAction, entry.Path, ERROR_INVALID_PARAMETER);
  }

  // Writes what each root's hive holds (on Windows; the hive drivers hold it for the transaction).
  void Flush() {
    for (const TRoot& r : FRoots) {
      const LSTATUS rc = RegFlushKey(r.Key);
      if (rc != ERROR_SUCCESS) RaiseImport(FAction, r.Path, rc);
    }
  }
  void Close() {
    for (const TRoot& r : FRoots)
      if (r.Key != nullptr) RegCloseKey(r.Key);
    // Emptying the list makes a second call harmless: the import closes explicitly and the
    // destructor calls this again.
    FRoots.clear();
  }

 private:
  struct TRoot {
    HKEY Root;
    HKEY Key;
    WideString Path;  // the predefined key's name as the file gives it
  };
  bool Holds(HKEY root) const {
    for (const TRoot& r : FRoots)
      if (r.Root == root) return true;
    return false;
  }
  std::vector<TRoot> FRoots;
  WideStringView FAction;
};

// Relies on Check having accepted the entry: the root is used here without a test for null.
void ApplyImportEntry(const TRegFileKey& entry, WideStringView action) {
  WideString subKey;
  const HKEY root = SplitRegPath(entry.Path, subKey);
  if (entry.Delete) {
    const LSTATUS rc = DeleteTree(root, subKey);
    if (rc != ERROR_SUCCESS) RaiseImport(action, entry.Path, rc);
    return;
  }
  TOpenKey key;
  // Opens the key or creates it along with any missing parents, so an entry without values still
  // leaves its key behind.
  LSTATUS rc = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, key.Out(), nullptr);
  if (rc != ERROR_SUCCESS) RaiseImport(action, entry.Path, rc);
  for (const TRegFileValue& value : entry.Values) {
    if (value.Delete) {
      rc = RegDeleteValueW(key.Get(), value.Name.c_str());
      // The value was to be gone and is, so a missing one counts as done, just as DeleteTree
      // treats a missing key.
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    } else {
      rc = RegSetValueExW(key.Get(), value.Name.c_str(), 0, value.Type,
                          reinterpret_cast<const uint8_t*>(value.Data.data()),
                          static_cast<DWORD>(value.Data.size()));
    }
    if (rc != ERROR_SUCCESS) RaiseImport(action, entry.Path, rc);
  }
}

}  // namespace

void ImportRegistryKeys(const std::vector<TRegFileKey>& keys, WideStringView action) {
  TRegistryTransaction transaction;  // ends last: without Commit, everything applied is dropped
  // Declared after the transaction and so destroyed before it: when an exception passes through,
  // the handles are closed before the changes are dropped.
  TImportRoots roots(action);
  // Every entry is checked before the first one is applied, so a refused path or an overlong name
  // stops the import with nothing changed.
  for (const TRegFileKey& entry : keys) roots.Check(entry);
  // Entries apply in file order, so a key deleted by one entry and listed again by a later one
  // ends up with only the later values.
  for (const TRegFileKey& entry : keys) ApplyImportEntry(entry, action);
  // Comes before Commit so that a failed write raises while everything can still be dropped.
  roots.Flush();
  // Closed by hand because the destructor would run only after Commit.
  roots.Close();
  transaction.Commit();
}

}  // namespace Registry

}  // namespace vlmx
