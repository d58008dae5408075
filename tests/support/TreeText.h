// A storage's tree as lines of text, for comparing trees in tests.
//
//   TreeText(s)      one line a key, in table order: "\a\k kvInteger 12|0" (full name, key type,
//                    value text, options). A buffer's text is its bytes as comma-separated
//                    upper-case pairs on one line ("01,AB,FF"), whatever the hex writer's
//                    settings; a type code without a text form gives "?" ("\k kv12 ?|0").
//   TreeSections(s)  the full name of every section, in table order: "a\b".
//   TreeDump(s)      "[a\b]" for every section, then the lines of TreeText.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

// "kvInteger" for kvInteger; "kv12" for a code without a name.
inline std::string KeyTypeName(int code) {
  static const char* const names[] = {"kvEmpty", "kvString",   "kvBuffer",   "kvInteger",
                                      "kvFloat", "kvCurrency", "kvDateTime", "kvBoolean",
                                      "kvPoint", "kvInt64",    "kvPointer"};
  return code >= 0 && code <= kvPointer ? names[code] : "kv" + std::to_string(code);
}

// Bytes as TreeText writes a buffer: "01,AB,FF".
inline std::string BufferText(std::string_view bytes) {
  const TrsHexSettingsGuard keep;
  rsHexLineBreak.clear();
  rsHexStartColumn = 0;
  rsHexCompact = false;
  return rsBufferToHex(bytes);
}

inline std::string KeyText(TrsStorage& s, TrsKeyItem* item) {
  TrsKeyWrapper& w = s.KeyWrapper();
  w.PKeyItem = item;
  const TrsKeyValue& v = item->Value;
  std::string text;
  if (v.kvType == kvBuffer)
    text = BufferText(v.VBuffer());
  else if (v.kvType <= kvPointer)
    text = WideToUtf8(w.AsString());
  else
    text = "?";
  return WideToUtf8(w.FullName()) + " " + KeyTypeName(v.kvType) + " " + text + "|" +
         std::to_string(v.Options);
}

inline std::vector<std::string> TreeText(TrsStorage& s) {
  std::vector<std::string> lines;
  for (int i = 0; i < s.TotalKeyCount(); ++i) lines.push_back(KeyText(s, s.KeyItemAt(i)));
  return lines;
}

inline std::vector<std::string> TreeSections(TrsStorage& s) {
  std::vector<std::string> lines;
  for (int i = 0; i < s.TotalSectionCount(); ++i) lines.push_back(WideToUtf8(s.SectionFullNameOf(i)));
  return lines;
}

inline std::vector<std::string> TreeDump(TrsStorage& s) {
  std::vector<std::string> lines;
  for (const std::string& section : TreeSections(s)) lines.push_back("[" + section + "]");
  for (std::string& key : TreeText(s)) lines.push_back(std::move(key));
  return lines;
}

}  // namespace vlmx
