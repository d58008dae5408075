// A strict JSON parser for the tests of the programs' JSON output (RFC 8259): one document, any
// white space between tokens, numbers kept as their text, strings decoded to UTF-16 (escapes
// and surrogate pairs included), object members kept in order. Anything else, or anything after
// the document, fails the parse with the offset it stopped at.
//
//   TJson doc;
//   std::string error;
//   ASSERT_TRUE(ParseJson(text, doc, error)) << error;
//   EXPECT_EQ(doc[u"keys"][u"a"][u"value"].Text, u"x");
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

// Parses JSON text into a tree of TJson nodes by recursive descent. ParseJson clears the result
// and runs a TParser, whose Value calls itself for array items and object members while all its
// methods advance the one cursor FPos. A false result is passed straight up, so the cursor stays
// near the fault and Document can report it. In an object Names and Items run in parallel, and
// lookup takes the first match. Looking up a missing name gives a shared Null, so chained lookups
// need no checks between them.
struct TJson {
  enum TKind { Null, Boolean, Number, String, Array, Object } Kind = Null;
  bool Flag = false;
  std::string NumberText;                               // Number
  WideString Text;                                      // String
  std::vector<TJson> Items;                             // Array, and the values of an Object
  std::vector<WideString> Names;                        // Object: the names of Items, in order
  const TJson& operator[](WideStringView name) const {  // a missing member is a Null
    static const TJson none;
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == name) return Items[i];
    return none;
  }
};

namespace json_detail {
class TParser {
 public:
  explicit TParser(std::string_view text) : FText(text) {}
  bool Document(TJson& out, std::string& error) {
    // The comma expression skips trailing white space before testing for the end. For the text "1
    // x" the value ends at 1, Space moves to 2, and the error names offset 2.
    if (!Value(out, 0) || (Space(), FPos != FText.size())) {
      error = "invalid JSON at offset " + std::to_string(FPos);
      return false;
    }
    return true;
  }

 private:
  void Space() {
    while (FPos < FText.size() &&
           (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r'))
      ++FPos;
  }
  // Moves the cursor only on a full match, so callers can try one word after another from the same
  // place.
  bool Word(std::string_view w) {
    if (FText.substr(FPos, w.size()) != w) return false;
    FPos += w.size();
    return true;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Expects the cursor on the opening quote and leaves it behind the closing one. Text that runs
  // out first ends the loop and fails.
  bool StringValue(WideString& out) {
    if (FPos >= FText.size() || FText[FPos] != '"') return false;
    ++FPos;
    while (FPos < FText.size()) {
      const auto c = static_cast<unsigned char>(FText[FPos]);
      if (c == '"') {
        ++FPos;
        return true;
      }
      // Control characters are accepted only in escaped form.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++FPos >= FText.size()) return false;
        const char e = FText[FPos++];
        switch (e) {
          case '"':
            out.push_back(u'"');
            break;
          case '\\':
            out.push_back(u'\\');
            break;
          case '/':
            out.push_back(u'/');
            break;
          case 'b':
            out.push_back(u'\b');
            break;
          case 'f':
            out.push_back(u'\f');
            break;
          case 'n':
            out.push_back(u'\n');
            break;
          case 'r':
            out.push_back(u'\r');
            break;
          case 't':
            out.push_back(u'\t');
            break;
          case 'u': {
            if (FPos + 4 > FText.size()) return false;
            unsigned unit = 0;
            for (int i = 0; i < 4; ++i) {
              const int d = Hex(FText[FPos++]);
              if (d < 0) return false;
              unit = unit * 16 + static_cast<unsigned>(d);
            }
            // The four digits are one UTF-16 unit, stored as it is. An escaped surrogate pair is
            // two such escapes in a row and comes together in the output by itself.
            out.push_back(static_cast<WideChar>(unit));
            break;
          }
          default:
            return false;
        }
        continue;
      }
      // UTF-8, checked: the sequence's length from its first byte, continuation bytes after it.
      const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (length == 0 || FPos + static_cast<size_t>(length) > FText.size()) return false;
      // Strips the length bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three
      // and 0x07 for four. Each continuation byte then adds six bits.
      unsigned code = length == 1 ? c : c & (0x7F >> length);
      for (int i = 1; i < length; ++i) {
        const auto d = static_cast<unsigned char>(FText[FPos + static_cast<size_t>(i)]);
        if ((d >> 6) != 2) return false;
        code = (code << 6) | (d & 0x3F);
      }
      // Surrogate values and anything above U+10FFFF are no characters in UTF-8.
      if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
      FPos += static_cast<size_t>(length);
      // Splits a character beyond 16 bits into a surrogate pair. U+1F600 leaves 0xF600, whose
      // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<WideChar>(0xD800 + (code >> 10)));
        out.push_back(static_cast<WideChar>(0xDC00 + (code & 0x3FF)));
      } else {
        out.push_back(static_cast<WideChar>(code));
      }
    }
    return false;
  }
  bool NumberValue(std::string& out) {
    const size_t start = FPos;
    // Takes a run of digits and tells whether there was at least one, which the integer part, the
    // fraction and the exponent each require.
    const auto digits = [&] {
      const size_t from = FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      return FPos > from;
    };
    Word("-");
    // A leading zero stands alone. For 01 the number ends after the 0, and the 1 left over fails
    // the document at offset 1.
    if (Word("0")) {
    } else if (!digits()) {
      return false;
    }
    if (Word(".") && !digits()) return false;
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (!Word("+")) Word("-");
      if (!digits()) return false;
    }
    // The text is kept unconverted, so tests can compare the exact digits and no precision is
    // lost.
    out = std::string(FText.substr(start, FPos - start));
    return true;
  }
  bool Value(TJson& out, int depth) {
    // Bounds the recursion, so deeply nested text fails the parse instead of using up the stack.
    if (depth > 10000) return false;
    Space();
    if (FPos >= FText.size()) return false;
    const char c = FText[FPos];
    if (c == '{' || c == '[') {
      ++FPos;
      out.Kind = c == '{' ? TJson::Object : TJson::Array;
      const char close = c == '{' ? '}' : ']';
      Space();
      // An empty container is accepted only here. After a comma the loop demands another value, so
      // [1,] fails.
      if (Word(std::string_view(&close, 1))) return true;
      for (;;) {
        if (out.Kind == TJson::Object) {
          Space();
          WideString name;
          if (!StringValue(name)) return false;
          Space();
          if (!Word(":")) return false;
          // The name goes in before its value is parsed and the value after; the two vectors are
          // of equal length again at the end of each round.
          out.Names.push_back(std::move(name));
        }
        TJson item;
        if (!Value(item, depth + 1)) return false;
        out.Items.push_back(std::move(item));
        Space();
        if (Word(std::string_view(&close, 1))) return true;
        if (!Word(",")) return false;
      }
    }
    if (c == '"') {
      out.Kind = TJson::String;
      return StringValue(out.Text);
    }
    if (Word("true") || Word("false")) {
      out.Kind = TJson::Boolean;
      // The cursor stands just behind the word: true ends in "ue", false in "se".
      out.Flag = FText[FPos - 1] == 'e' && FText[FPos - 2] == 'u';
      return true;
    }
    // Kind is left alone, which is right because out arrives as a fresh TJson whose Kind is Null.
    if (Word("null")) return true;
    // Whatever matched nothing above is tried as a number, so a stray character is turned down by
    // NumberValue.
    out.Kind = TJson::Number;
    return NumberValue(out.NumberText);
  }

  std::string_view FText;
  size_t FPos = 0;
};
}  // namespace json_detail

inline bool ParseJson(std::string_view text, TJson& out, std::string& error) {
  // Clears what an earlier parse left, since Value appends to the vectors. After a failure out may
  // hold the part parsed so far.
  out = TJson();
  return json_detail::TParser(text).Document(out, error);
}

// The document text holds; a text that is no JSON fails the test with the parser's message.
inline TJson Parsed(const std::string& text) {
  TJson doc;
  std::string error;
  // EXPECT_TRUE records the failure and goes on, so the caller still gets a document, perhaps a
  // partial one.
  EXPECT_TRUE(ParseJson(text, doc, error)) << error << "\n" << text;
  return doc;
}

}  // namespace vlmx
