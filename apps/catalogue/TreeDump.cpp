#include "apps/catalogue/TreeDump.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

namespace {
const char* TypeName(uint16_t code) {
  static const char* const names[] = {"kvEmpty", "kvString",   "kvBuffer",   "kvInteger",
                                      "kvFloat", "kvCurrency", "kvDateTime", "kvBoolean",
                                      "kvPoint", "kvInt64",    "kvPointer"};
  return code <= kvPointer ? names[code] : nullptr;
}

std::string Escaped(WideStringView text) {
  std::string out;
  size_t run = 0;
  auto flush = [&](size_t end) { out += WideToUtf8(text.substr(run, end - run)); };
  for (size_t i = 0; i < text.size(); ++i) {
    const WideChar c = text[i];
    if (c >= 0x20 && c != u'\\') continue;
    flush(i);
    run = i + 1;
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\n':
        out += "\\n";
        break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
        out += hex;
      }
    }
  }
  flush(text.size());
  return out;
}

void DumpKeys(TrsStorage& storage, std::ostream& out) {
  int b, e;
  if (!storage.KeyRange(b, e)) return;
  TrsKeyWrapper& key = storage.KeyWrapper();
  for (int i = b; i < e; ++i) {
    key.PKeyItem = storage.KeyItemAt(i);
    const char* type = TypeName(key.KeyType());
    out << WideToUtf8(key.FullName()) << '\t';
    if (type)
      out << type;
    else
      out << "kv" << key.KeyType();
    out << '\t' << Escaped(key.AsString()) << '\n';
  }
}
}  // namespace

void DumpTree(TrsStorage& storage, std::ostream& out) {
  storage.SetRootSection(u"");
  struct Level {
    int Next, End;
  };
  std::vector<Level> levels;
  DumpKeys(storage, out);
  int b = 0, e = 0;
  storage.SectionRange(b, e);
  levels.push_back({b, e});
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.Next >= top.End) {
      levels.pop_back();
      if (!levels.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const int index = top.Next++;
    const WideString name = storage.SectionItemAt(index)->Name;
    out << WideToUtf8(storage.SectionFullNameOf(index)) << "\\\tsection\n";
    if (!storage.ChangeDownRootSection(name)) continue;
    DumpKeys(storage, out);
    b = e = 0;
    storage.SectionRange(b, e);
    levels.push_back({b, e});
  }
  storage.SetRootSection(u"");
}

}  // namespace vlmx
