// Wine's registry text format: the hive files of the Linux registry ("user.reg", "system.reg").
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000
//
//   #arch=win64
//
//   [Software\\vellumix3] 1797275588        key path from the hive's root, modification (Unix s)
//   #time=1dd8bff279c1e04                   the modification as a FILETIME, hex
//   @="default"                             the unnamed value
//   "Title"="Report \"Q3\"\n"               REG_SZ
//   "Path"=str(2):"%HOME%\\x"               REG_EXPAND_SZ (str(7): REG_MULTI_SZ, "\0" between)
//   "Count"=dword:0000002a                  REG_DWORD
//   "Blob"=hex:00,ff,\                      REG_BINARY; hex(N): for type N (hex(b): REG_QWORD),
//     10                                    lines continued by '\' and wrapped after column 76
//
// Names and strings escape '\' and '"' (key paths '[' and ']' instead of '"'), control
// characters as \a \b \t \n \v \f \r \e or octal, characters above U+007F as \xNNNN, one UTF-16
// unit at a time; raw bytes above 0x7F read as UTF-8. A key gets a header line when it has
// values, a class, options or no subkeys. String data that is not a well-formed zero-terminated
// UTF-16 text, and REG_DWORD data that is not 4 bytes, are written as hex(N):, so every value
// reads back exactly. Lines starting with ';' and empty lines are skipped; other "#" lines of a
// key are kept as they are.
//
// Reading is lazy: ReadHiveText checks the preamble and indexes the key headers (a search for
// the lines starting with '['), ParseHiveSources parses the value lines of one key when they
// are needed and ValidateHiveSources checks them without keeping anything. Errors raise
// EHiveFormatError "<file>:<line>: <what>"; nothing is read past the text's end.
//
// Writing: a key whose lines were never parsed is written as its header and those lines as they
// were (the blank lines at their end dropped); every other key in the form above.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Coding.h"
#include "platform/registry/HiveTree.h"

namespace vlmx {

namespace Registry {

enum class THiveKind { User, Machine };

// The preamble of a new hive file of that kind.
std::string DefaultHivePreamble(THiveKind kind);

// Replaces the hive's content with the keys of text (a hive file's bytes) and keeps the text;
// fileName is used in messages.
void ReadHiveText(THive& hive, std::string text, const WideString& fileName);
// The same with text held by owner.
void ReadHiveText(THive& hive, std::shared_ptr<const void> owner, std::string_view text,
                  const WideString& fileName);
// Parses the value lines of key (ReadHiveText left them); THive::EnsureParsed calls it.
void ParseHiveSources(THive& hive, THiveKey& key);
// Raises what ParseHiveSources would for key, changing nothing; THive::ValidateAll calls it.
void ValidateHiveSources(const THive& hive, const THiveKey& key);
// The whole hive as text; the keys not parsed must have passed ValidateHiveSources. With spans,
// each key written from its file text gets where that text now is in the result (for
// THive::AdoptText once the result is the hive's file).
std::string WriteHiveText(const THive& hive, std::vector<THive::TKeySpan>* spans = nullptr);
// The same appended to out (spans then count from the start of out).
void AppendHiveText(std::string& out, const THive& hive, std::vector<THive::TKeySpan>* spans = nullptr);
// Whether two hive texts are the same but for times: the seconds at the end of key header lines
// and the values of "#time=" lines are not compared.
bool SameHiveTextApartFromTimes(std::string_view a, std::string_view b);

// Hex bytes "00,ff,..." appended to out, whose current line already holds column characters:
// after a comma that ends beyond column 76 the line is continued with '\', newline and two
// spaces. Shared by the hive and .reg writers.
template <class String>
void AppendWrappedHex(String& out, size_t column, std::string_view bytes,
                      std::basic_string_view<typename String::value_type> newline) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    AppendHexByte(out, static_cast<uint8_t>(bytes[i]), THexCase::Lower);
    column += 2;
    if (i + 1 == bytes.size()) break;
    out.push_back(',');
    if (++column > 76) {
      out.push_back('\\');
      out.append(newline);
      out.push_back(' ');
      out.push_back(' ');
      column = 2;
    }
  }
}

}  // namespace Registry

}  // namespace vlmx
