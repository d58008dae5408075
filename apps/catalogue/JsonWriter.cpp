/*
 * Produces JSON directly on the stream, keeping only a stack of open levels and a flag for a key
 * that waits for its value. Values, keys and opening brackets pass through BeforeValue first,
 * which writes the comma, line break and indentation they need. Strings are escaped in UTF-16 and
 * converted to UTF-8 in runs.
 */
#include "apps/catalogue/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "platform/base/Unicode.h"

namespace vlmx {

namespace {
void AppendEscape(std::string& out, unsigned unit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(unit >> shift) & 15]);
}
}  // namespace

std::string JsonQuoted(WideStringView text) {
  std::string out = "\"";
  size_t run = 0;  // start of the characters not written yet, all of them plain
  const auto flush = [&](size_t end) {
    if (end > run) out += WideToUtf8(text.substr(run, end - run));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const WideChar c = text[i];
    // Both halves have to stay in one run, because converted separately they would not form a
    // character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // a pair, written with the run
      continue;
    }
    const bool lone = c >= 0xD800 && c <= 0xDFFF;
    if (c >= 0x20 && c != u'"' && c != u'\\' && !lone) continue;
    flush(i);
    run = i + 1;
    switch (c) {
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\t':
        out += "\\t";
        break;
      default:
        AppendEscape(out, c);
    }
  }
  flush(text.size());
  out.push_back('"');
  return out;
}

void TJsonWriter::Raw(std::string_view text) {
  FOut.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TJsonWriter::BeforeValue() {
  // Key has already written the separator for this member, so its value follows on the same line.
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (FLevels.empty()) return;
  TLevel& level = FLevels.back();
  Raw(level.Empty ? "\n" : ",\n");
  level.Empty = false;
  Indent(FLevels.size());
}

void TJsonWriter::Indent(size_t depth) {
  static constexpr size_t kMaxIndent = 32;
  Raw(std::string(2 * std::min(depth, kMaxIndent), ' '));
}

void TJsonWriter::Key(WideStringView name) {
  BeforeValue();
  Raw(JsonQuoted(name));
  Raw(": ");
  FAfterKey = true;
}

void TJsonWriter::Open(char bracket) {
  BeforeValue();
  FOut.put(bracket);
  FLevels.push_back({});
}

void TJsonWriter::Close(char bracket) {
  // A level that got no value closes on the same line, as {} or []. A level has to be open here.
  const bool empty = FLevels.back().Empty;
  FLevels.pop_back();
  if (!empty) {
    FOut.put('\n');
    Indent(FLevels.size());
  }
  FOut.put(bracket);
}

void TJsonWriter::String(WideStringView text) {
  BeforeValue();
  Raw(JsonQuoted(text));
}

void TJsonWriter::AsciiString(std::string_view text) {
  BeforeValue();
  FOut.put('"');
  Raw(text);
  FOut.put('"');
}

void TJsonWriter::Integer(int64_t value) {
  BeforeValue();
  Raw(std::to_string(value));
}

void TJsonWriter::Unsigned(uint64_t value) {
  BeforeValue();
  Raw(std::to_string(value));
}

void TJsonWriter::Float(double value) {
  // These return before BeforeValue because AsciiString calls it; a second call would write
  // another separator.
  if (std::isnan(value)) return AsciiString("NaN");
  if (std::isinf(value)) return AsciiString(value < 0 ? "-Infinity" : "Infinity");
  BeforeValue();
  // The shortest form of a double takes at most 24 characters, such as -2.2250738585072014e-308,
  // and to_chars adds no terminating zero.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  Raw(std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

void TJsonWriter::Boolean(bool value) {
  BeforeValue();
  Raw(value ? "true" : "false");
}

void TJsonWriter::Null() {
  BeforeValue();
  Raw("null");
}

void TJsonWriter::Finish() { FOut.put('\n'); }

}  // namespace vlmx
