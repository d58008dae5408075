// The binary component stream printed in the text form-file syntax.
#include "support/BinaryToText.h"

#include <charconv>
#include <cmath>
#include <string>

#include "framework/components/Component.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

// Turns a binary component stream into form text in one forward pass. Printer pulls values from
// its TReader and appends to FOut; ConvertObject writes the head, the properties and then the
// children by recursion, and ConvertValue recurses for lists and collections. Both share one depth
// counter. Each routine must consume exactly what belongs to its construct, end markers included,
// or the next read starts in the wrong place.
constexpr size_t kStringChunk = 64;  // characters per line of a long string
constexpr size_t kBinaryChunk = 32;  // bytes per line of binary data

WideString FloatText(double value, bool single) {
  if (std::isnan(value)) throw EReadError(u"Invalid floating point value");
  // Infinity is written as a literal too large for a double, with its sign kept.
  if (std::isinf(value)) return value > 0 ? u"1E999" : u"-1E999";
  char buffer[64];
  // to_chars gives the shortest text that reads back to the same value. It has to work on the
  // float for a single: 0.1f prints as 0.1, where the widened double would show many more digits.
  auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                       : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Keeps a whole number recognisable as a float: 45000 becomes 45000.0, while 1e+20 already has
  // its exponent.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return AsciiToWide(text);
}

WideString CurrencyText(Currency value) {
  const bool negative = value.Value < 0;
  // The magnitude is taken in unsigned arithmetic, since negating the lowest int64_t would
  // overflow.
  const uint64_t raw =
      negative ? ~static_cast<uint64_t>(value.Value) + 1 : static_cast<uint64_t>(value.Value);
  // Adding 10000 keeps the leading zeros of the four decimals: raw 10500 gives 1 and 10500, whose
  // first digit is cut, so 1.0500. The loop below trims that to 1.05 but leaves one decimal, as in
  // 7.0.
  std::string text = std::to_string(raw / 10000) + "." + std::to_string(10000 + raw % 10000).substr(1);
  while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return AsciiToWide((negative ? "-" : "") + text);
}

// 'quoted' printable ASCII and #nnn for every other character.
WideString QuotedPiece(WideStringView s) {
  WideString out;
  // Tracks whether a quoted run is open, so neighbouring characters share one pair of quotes:
  // Grüße becomes 'Gr'#252#223'e'. Characters beyond 16 bits come out as two codes, one per UTF-16
  // unit.
  bool inQuotes = false;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      if (!inQuotes) out += u'\'';
      inQuotes = true;
      out += c;
      // A quote inside the quoted run is doubled, so it does not end the run.
      if (c == u'\'') out += c;
    } else {
      if (inQuotes) out += u'\'';
      inQuotes = false;
      out += u'#' + IntToStr(c);
    }
  }
  if (inQuotes) out += u'\'';
  return out.empty() ? WideString(u"''") : out;
}

class Printer {
 public:
  explicit Printer(TStream& input) : FReader(input) {}

  WideString Convert() {
    FReader.ReadSignature();
    ConvertObject(u"");
    // Moves the text out, so a Printer serves one conversion.
    return std::move(FOut);
  }

 private:
  // Streams our writer produces never nest this deep; a hostile one must not exhaust the stack.
  class Nest {
   public:
    explicit Nest(int& depth) : FDepth(depth) {
      if (++FDepth > 200) throw EReadError(u"Invalid stream format");
    }
    ~Nest() { --FDepth; }

   private:
    int& FDepth;
  };

  void Line(const WideString& indent, const WideString& text) { FOut += indent + text + u"\r\n"; }

  void ConvertObject(const WideString& indent) {
    Nest nest(FDepth);
    uint8_t flags;
    int position;
    FReader.ReadPrefix(flags, position);
    // The stream holds the class before the name, the text shows them the other way round, so both
    // are read before the head is built.
    const WideString className = FReader.ReadStr();
    const WideString name = FReader.ReadStr();
    WideString head = (flags & ffInherited) != 0 ? u"inherited "
                      : (flags & ffInline) != 0  ? u"inline "
                                                 : u"object ";
    if (!name.empty()) head += name + u": ";
    head += className;
    // position is used only when the prefix flags say that one was stored.
    if ((flags & ffChildPos) != 0) head += u" [" + IntToStr(position) + u"]";
    Line(indent, head);
    // Properties and children are two lists one after the other, each with its own end marker;
    // ConvertProperties consumes the first, the ReadListEnd below the second.
    ConvertProperties(indent + u"  ");
    while (!FReader.EndOfList()) ConvertObject(indent + u"  ");
    FReader.ReadListEnd();
    Line(indent, u"end");
  }

  void ConvertProperties(const WideString& indent) {
    while (!FReader.EndOfList()) {
      FOut += indent + FReader.ReadStr() + u" = ";
      ConvertValue(indent);
      FOut += u"\r\n";
    }
    FReader.ReadListEnd();
  }

  void String(const WideString& s, const WideString& indent) {
    if (s.size() <= kStringChunk) {
      FOut += QuotedPiece(s);
      return;
    }
    // A string of 130 units gives pieces of 64, 64 and 2 on lines of their own, the first two
    // followed by a plus sign. Short strings stay on the property's line.
    for (size_t i = 0; i < s.size(); i += kStringChunk) {
      FOut += u"\r\n" + indent + u"  " + QuotedPiece(WideStringView(s).substr(i, kStringChunk));
      if (i + kStringChunk < s.size()) FOut += u" +";
    }
  }

  void ConvertValue(const WideString& indent) {
    Nest nest(FDepth);
    // NextValue only looks at the type. Cases that read through a typed reader leave it to that
    // call to consume the type; lists, sets and collections must take it with ReadValue first.
    const TValueType type = FReader.NextValue();
    switch (type) {
      case vaList:
        FReader.ReadValue();
        FOut += u"(";
        while (!FReader.EndOfList()) {
          FOut += u"\r\n" + indent + u"  ";
          ConvertValue(indent + u"  ");
        }
        FReader.ReadListEnd();
        FOut += u")";
        return;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // The four widths give the same text, so the stored width does not show in the output. The
        // string kinds below are merged in the same way.
        FOut += IntToStr(FReader.ReadInt64());
        return;
      case vaExtended:
      case vaDouble:
        FOut += FloatText(FReader.ReadFloat(), false);
        return;
      case vaSingle:
        // The suffixes s, c and d keep single, currency and date apart from a plain float.
        FOut += FloatText(FReader.ReadSingle(), true) + u"s";
        return;
      case vaCurrency:
        FOut += CurrencyText(FReader.ReadCurrency()) + u"c";
        return;
      case vaDate:
        FOut += FloatText(FReader.ReadDate(), false) + u"d";
        return;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        String(FReader.ReadString(), indent);
        return;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        FOut += FReader.ReadIdent();
        return;
      case vaBinary: {
        const RawBytes bytes = FReader.ReadBinary();
        FOut += u"{";
        for (size_t i = 0; i < bytes.size(); ++i) {
          // Breaks before bytes 0, 32, 64 and so on; empty data prints as {} on one line.
          if (i % kBinaryChunk == 0) FOut += u"\r\n" + indent + u"  ";
          AppendHexByte(FOut, static_cast<uint8_t>(bytes[i]), THexCase::Upper);
        }
        FOut += u"}";
        return;
      }
      case vaSet: {
        FReader.ReadValue();
        FOut += u"[";
        bool first = true;
        // A set ends with an empty name rather than a list end, so no ReadListEnd follows.
        for (WideString name = FReader.ReadStr(); !name.empty(); name = FReader.ReadStr()) {
          if (!first) FOut += u", ";
          first = false;
          FOut += name;
        }
        FOut += u"]";
        return;
      }
      case vaCollection:
        FReader.ReadValue();
        FOut += u"<";
        while (!FReader.EndOfList()) {
          WideString item = u"item";
          const TValueType next = FReader.NextValue();
          // An item may begin with an integer, its index. It must be read before ReadListBegin,
          // which expects the start of the item's property list.
          if (next == vaInt8 || next == vaInt16 || next == vaInt32)
            item += u" [" + IntToStr(FReader.ReadInteger()) + u"]";
          FOut += u"\r\n" + indent + u"  " + item + u"\r\n";
          FReader.ReadListBegin();
          // Consumes the item's end marker too and ends each property with a line break, so the
          // end below starts on a fresh line.
          ConvertProperties(indent + u"    ");
          FOut += indent + u"  end";
        }
        FReader.ReadListEnd();
        FOut += u">";
        return;
      default:
        throw EReadError(u"Invalid stream format");
    }
  }

  TReader FReader;
  WideString FOut;
  int FDepth = 0;
};

}  // namespace

WideString ObjectBinaryToText(TStream& input) {
  Printer printer(input);
  return printer.Convert();
}

WideString ComponentToText(TComponent* component) {
  TMemoryStream binary;
  WriteComponent(binary, component);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  binary.SetPosition(0);
  return ObjectBinaryToText(binary);
}

}  // namespace vlmx
