// A JSON document written to a stream as it goes, for the programs' machine-readable output
// (vlmxstore --format=json):
//
//   vlmx::TJsonWriter json(out);
//   json.BeginObject();
//   json.Key(u"name");  json.String(u"caf\u00e9 \"q\"");
//   json.Key(u"sizes"); json.BeginArray(); json.Integer(3); json.Float(1.5); json.EndArray();
//   json.EndObject();
//   json.Finish();                      // the last line end
//
// Written as UTF-8, members in the order given, two spaces of indentation per level (the
// first 32 levels: a deep tree's lines stay short). Strings
// escape '"', '\' and every character below U+0020 (\b \f \n \r \t, others \u00XX) and write a
// UTF-16 unit that is half of no pair as \uXXXX, so any WideString, well-formed or not, gives
// valid JSON. Floats are written in their shortest exact form; one that is not finite has no
// JSON number, and Float writes it as a string ("NaN", "Infinity", "-Infinity"). The caller
// keeps the structure right (a Key before each member of an object, every Begin ended); the
// writer checks nothing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : FOut(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The name of the next member of the object being written.
  void Key(WideStringView name);

  void String(WideStringView text);
  // A string of ASCII text (type names, hex digits) given as bytes.
  void AsciiString(std::string_view text);
  void Integer(int64_t value);
  void Unsigned(uint64_t value);
  void Float(double value);
  void Boolean(bool value);
  void Null();

  void Finish();

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void Raw(std::string_view text);
  void Indent(size_t depth);

  struct TLevel {
    bool Empty = true;
  };
  std::ostream& FOut;
  std::vector<TLevel> FLevels;
  bool FAfterKey = false;
};

// text as a JSON string, quotes included (the escaping of TJsonWriter).
std::string JsonQuoted(WideStringView text);

}  // namespace vlmx
