#include "apps/catalogue/TreeDump.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "apps/catalogue/JsonWriter.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsStorage.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {
const char* TypeName(uint16_t code) {
  static const char* const names[] = {"kvEmpty", "kvString",   "kvBuffer",   "kvInteger",
                                      "kvFloat", "kvCurrency", "kvDateTime", "kvBoolean",
                                      "kvPoint", "kvInt64",    "kvPointer"};
  return code <= kvPointer ? names[code] : nullptr;
}

std::string TypeText(uint16_t code) {
  const char* name = TypeName(code);
  return name ? std::string(name) : "kv" + std::to_string(code);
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
    out << WideToUtf8(key.FullName()) << '\t' << TypeText(key.KeyType()) << '\t' << Escaped(key.AsString())
        << '\n';
  }
}

void JsonKeyValue(TrsKeyWrapper& key, vlmx::TJsonWriter& json) {
  switch (key.KeyType()) {
    case kvEmpty:
      return json.Null();
    case kvString:
      return json.String(key.AsString());
    case kvBuffer: {
      RawBytes bytes(static_cast<size_t>(key.GetAsBuffer(nullptr, 0)), '\0');
      if (!bytes.empty()) key.GetAsBuffer(bytes.data(), static_cast<int>(bytes.size()));
      const TrsHexSettingsGuard keep;
      rsHexCompact = true;
      return json.AsciiString(rsBufferToHex(bytes));
    }
    case kvInteger:
      return json.Integer(key.AsInteger());
    case kvInt64:
      return json.Integer(key.AsInt64());
    case kvPointer:
      return json.Integer(static_cast<int64_t>(reinterpret_cast<uintptr_t>(key.AsPointer())));
    case kvFloat:
      return json.Float(key.AsFloat());
    case kvBoolean:
      return json.Boolean(key.AsBoolean());
    case kvPoint: {
      const TPoint point = key.AsPoint();
      json.BeginObject();
      json.Key(u"x");
      json.Integer(point.X);
      json.Key(u"y");
      json.Integer(point.Y);
      return json.EndObject();
    }
    default:  // kvCurrency, kvDateTime, codes above kvPointer
      return json.String(key.AsString());
  }
}

// The "keys" member of the current section.
void JsonKeys(TrsStorage& storage, vlmx::TJsonWriter& json) {
  json.Key(u"keys");
  json.BeginObject();
  int b, e;
  if (storage.KeyRange(b, e)) {
    TrsKeyWrapper& key = storage.KeyWrapper();
    for (int i = b; i < e; ++i) {
      key.PKeyItem = storage.KeyItemAt(i);
      json.Key(key.Name());
      json.BeginObject();
      json.Key(u"type");
      json.AsciiString(TypeText(key.KeyType()));
      json.Key(u"value");
      JsonKeyValue(key, json);
      json.EndObject();
    }
  }
  json.EndObject();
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

void DumpTreeJson(TrsStorage& storage, std::ostream& out) {
  storage.SetRootSection(u"");
  TJsonWriter json(out);
  struct Level {
    int Next, End;
  };
  std::vector<Level> levels;
  // Each level is an open object whose "keys" are written and whose "sections" object is open.
  const auto open = [&] {
    json.BeginObject();
    JsonKeys(storage, json);
    json.Key(u"sections");
    json.BeginObject();
    int b = 0, e = 0;
    storage.SectionRange(b, e);
    levels.push_back({b, e});
  };
  open();
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.Next >= top.End) {
      levels.pop_back();
      json.EndObject();  // sections
      json.EndObject();
      if (!levels.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const int index = top.Next++;
    const WideString name = storage.SectionItemAt(index)->Name;
    if (!storage.ChangeDownRootSection(name)) continue;
    json.Key(name);
    open();
  }
  json.Finish();
  storage.SetRootSection(u"");
}

}  // namespace vlmx
