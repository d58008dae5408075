// The text form-file parser: one forward cursor over the text, tokens produced on demand, values
// written straight to a TWriter.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "framework/components/Component.h"
#include "framework/components/Filer.h"
#include "framework/components/FormText.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

constexpr int kMaxNesting = 200;

enum class Tok { End, Symbol, String, Integer, Float, Binary, Char };

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class Parser {
 public:
  Parser(WideStringView text, TStream& output) : FText(text), FWriter(output) { Next(); }

  void ConvertRoot() {
    FWriter.WriteSignature();
    ConvertObject();
    if (FTok != Tok::End) Error(u"End of file expected");
  }

 private:
  [[noreturn]] void Error(const WideString& reason) const {
    throw EParserError(reason + u" on line " + IntToStr(FTokenLine));
  }
  [[noreturn]] void Expected(const char16_t* what) const { Error(WideString(u"'") + what + u"' expected"); }

  // ---- Tokens ----------------------------------------------------------------------------------

  char16_t Peek(size_t ahead = 0) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : u'\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }

  void SkipBlanks() {
    while (!AtEnd() && FText[FPos] <= u' ') {
      if (FText[FPos] == u'\n') ++FLine;
      ++FPos;
    }
  }

  void Next() {
    SkipBlanks();
    FTokenLine = FLine;
    FValue.clear();
    if (AtEnd()) {
      FTok = Tok::End;
      return;
    }
    const char16_t c = FText[FPos];
    if (IsLetter(c)) {
      const size_t start = FPos;
      while (!AtEnd() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos]))) ++FPos;
      FValue = FText.substr(start, FPos - start);
      FTok = Tok::Symbol;
    } else if (c == u'\'' || c == u'#') {
      ScanString();
    } else if (IsDigit(c) || c == u'$' ||
               ((c == u'-' || c == u'+') && (IsDigit(Peek(1)) || Peek(1) == u'$'))) {
      ScanNumber();
    } else if (c == u'{') {
      ScanBinary();
    } else {
      FTok = Tok::Char;
      FValue = WideString(1, c);
      ++FPos;
    }
  }

  void ScanString() {
    FTok = Tok::String;
    for (;;) {
      if (Peek() == u'\'') {
        ++FPos;
        for (;;) {
          if (AtEnd() || FText[FPos] == u'\n' || FText[FPos] == u'\r') Error(u"Unterminated string");
          if (FText[FPos] == u'\'') {
            if (Peek(1) != u'\'') break;
            ++FPos;
          }
          FValue += FText[FPos++];
        }
        ++FPos;
      } else if (Peek() == u'#') {
        ++FPos;
        uint32_t code = 0;
        bool any = false;
        if (Peek() == u'$') {
          ++FPos;
          for (int h; (h = HexDigitValue(Peek())) >= 0; ++FPos, any = true) {
            code = code * 16 + static_cast<uint32_t>(h);
            if (code > 0xFFFF) Error(u"Invalid string constant");
          }
        } else {
          for (; IsDigit(Peek()); ++FPos, any = true) {
            code = code * 10 + static_cast<uint32_t>(Peek() - u'0');
            if (code > 0xFFFF) Error(u"Invalid string constant");
          }
        }
        if (!any) Error(u"Invalid string constant");
        FValue += static_cast<char16_t>(code);
      } else {
        return;
      }
    }
  }

  void ScanNumber() {
    const size_t start = FPos;
    bool negative = false;
    if (Peek() == u'-' || Peek() == u'+') negative = FText[FPos++] == u'-';
    if (Peek() == u'$') {
      ++FPos;
      uint64_t value = 0;
      bool any = false;
      for (int h; (h = HexDigitValue(Peek())) >= 0; ++FPos, any = true) {
        if (value > (UINT64_MAX >> 4)) Error(u"Number out of range");
        value = value * 16 + static_cast<uint64_t>(h);
      }
      if (!any) Error(u"Invalid integer value");
      FTok = Tok::Integer;
      FInteger = static_cast<int64_t>(negative ? ~value + 1 : value);  // $FFFFFFFF... keep the bits
      return;
    }
    while (IsDigit(Peek())) ++FPos;
    bool isFloat = false;
    if (Peek() == u'.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (IsDigit(Peek())) ++FPos;
    }
    if ((Peek() == u'e' || Peek() == u'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == u'-' || Peek(1) == u'+') && IsDigit(Peek(2))))) {
      isFloat = true;
      FPos += 2;
      while (IsDigit(Peek())) ++FPos;
    }
    std::string digits;
    for (size_t i = start; i < FPos; ++i)
      if (FText[i] != u'+') digits += static_cast<char>(FText[i]);
    if (!isFloat) {
      FTok = Tok::Integer;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), FInteger);
      if (ec != std::errc() || end != digits.data() + digits.size()) Error(u"Number out of range");
      return;
    }
    FTok = Tok::Float;
    FSuffix = u'\0';
    if (Peek() == u's' || Peek() == u'S' || Peek() == u'c' || Peek() == u'C' || Peek() == u'd' ||
        Peek() == u'D') {
      if (!IsLetter(Peek(1)) && !IsDigit(Peek(1))) FSuffix = static_cast<char16_t>(FText[FPos++] | 0x20);
    }
    if (FSuffix == u'c') {
      FCurrency = ParseCurrency(digits);
      return;
    }
    // Singles are parsed as singles: a double rounded again could miss the nearest single.
    if (FSuffix == u's')
      FSingle = ParseFloat<float>(digits);
    else
      FFloat = ParseFloat<double>(digits);
  }

  template <class F>
  F ParseFloat(const std::string& digits) const {
    F value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Overflow gives infinity, underflow zero.
      const size_t e = digits.find_first_of("eE");
      const bool big = e != std::string::npos && digits[e + 1] != '-';
      value = big ? std::numeric_limits<F>::infinity() : F(0);
      if (digits[0] == '-') value = -value;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
      Error(u"Invalid floating point value");
    }
    return value;
  }

  // Currency text is converted exactly, not through a double: units and up to four decimals
  // (further decimals round half away from zero); an exponent goes through a double.
  Currency ParseCurrency(const std::string& digits) const {
    if (digits.find_first_of("eE") != std::string::npos) {
      const double d = ParseFloat<double>(digits) * 10000.0;
      if (!(std::fabs(d) < 9.2e18)) Error(u"Number out of range");
      return Currency::FromRaw(static_cast<int64_t>(std::nearbyint(d)));
    }
    constexpr uint64_t kMagnitude = uint64_t{1} << 63;  // INT64_MIN's; INT64_MAX is one less
    const bool negative = digits[0] == '-';
    size_t i = negative ? 1 : 0;
    uint64_t raw = 0;
    auto push = [&](int digit) {
      if (raw > kMagnitude / 10 + 1) Error(u"Number out of range");
      raw = raw * 10 + static_cast<uint64_t>(digit);
      if (raw > kMagnitude) Error(u"Number out of range");
    };
    for (; i < digits.size() && digits[i] != '.'; ++i) push(digits[i] - '0');
    int decimals = 0;
    bool roundUp = false;
    if (i < digits.size()) ++i;  // the point
    for (; i < digits.size(); ++i, ++decimals) {
      if (decimals < 4)
        push(digits[i] - '0');
      else if (decimals == 4)
        roundUp = digits[i] >= '5';
    }
    for (; decimals < 4; ++decimals) push(0);
    if (roundUp) ++raw;
    if (raw > (negative ? kMagnitude : kMagnitude - 1)) Error(u"Number out of range");
    const uint64_t value = raw;
    return Currency::FromRaw(negative ? static_cast<int64_t>(~value + 1) : static_cast<int64_t>(value));
  }

  void ScanBinary() {
    ++FPos;  // '{'
    FTok = Tok::Binary;
    FBytes.clear();
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Error(u"Invalid binary value");
      const char16_t c = FText[FPos++];
      if (c == u'}') break;
      const int h = HexDigitValue(c);
      if (h < 0) Error(u"Invalid binary value");
      if (high < 0) {
        high = h;
      } else {
        FBytes += static_cast<char>(high * 16 + h);
        high = -1;
      }
    }
    if (high >= 0) Error(u"Invalid binary value");
  }

  bool IsChar(char16_t c) const { return FTok == Tok::Char && FValue[0] == c; }
  bool IsSymbol(const char16_t* s) const { return FTok == Tok::Symbol && SameIdent(FValue, s); }
  void Skip(char16_t c, const char16_t* text) {
    if (!IsChar(c)) Expected(text);
    Next();
  }
  WideString TakeSymbol() {
    if (FTok != Tok::Symbol) Error(u"Identifier expected");
    WideString s = FValue;
    Next();
    return s;
  }
  // Identifiers joined by points: property paths and component references.
  WideString TakePath() {
    WideString path = TakeSymbol();
    while (IsChar(u'.')) {
      Next();
      path += u'.' + TakeSymbol();
    }
    return path;
  }

  class Nest {
   public:
    explicit Nest(Parser& p) : FP(p) {
      if (++FP.FNesting > kMaxNesting) FP.Error(u"Nesting too deep");
    }
    ~Nest() { --FP.FNesting; }

   private:
    Parser& FP;
  };

  // ---- Structure -------------------------------------------------------------------------------

  bool AtObject() const { return IsSymbol(u"object") || IsSymbol(u"inherited") || IsSymbol(u"inline"); }

  void ConvertObject() {
    Nest nest(*this);
    uint8_t flags = 0;
    if (IsSymbol(u"inherited"))
      flags = ffInherited;
    else if (IsSymbol(u"inline"))
      flags = ffInline;
    else if (!IsSymbol(u"object"))
      Expected(u"object");
    Next();
    WideString name = TakeSymbol();
    WideString className;
    if (IsChar(u':')) {
      Next();
      className = TakeSymbol();
    } else {
      className = std::move(name);
      name.clear();
    }
    int position = 0;
    if (IsChar(u'[')) {
      Next();
      if (FTok != Tok::Integer) Error(u"Integer expected");
      if (FInteger < INT32_MIN || FInteger > INT32_MAX) Error(u"Number out of range");
      position = static_cast<int>(FInteger);
      flags |= ffChildPos;
      Next();
      Skip(u']', u"]");
    }
    FWriter.WritePrefix(flags, position);
    WriteName(className);
    WriteName(name);
    while (!IsSymbol(u"end") && !AtObject()) {
      if (FTok == Tok::End) Expected(u"end");
      ConvertProperty();
    }
    FWriter.WriteListEnd();
    while (!IsSymbol(u"end")) {
      if (FTok == Tok::End) Expected(u"end");
      ConvertObject();
    }
    FWriter.WriteListEnd();
    Next();
  }

  void ConvertProperty() {
    WriteName(TakePath());
    Skip(u'=', u"=");
    ConvertValue();
  }

  // Names are ASCII identifiers: one byte per character in the stream.
  void WriteName(const WideString& name) {
    if (name.size() > 255) Error(u"Name too long");
    FWriter.WriteStr(name);
  }

  void ConvertValue(bool inList = false) {
    Nest nest(*this);
    switch (FTok) {
      case Tok::Integer:
        FWriter.WriteInteger(FInteger);
        Next();
        return;
      case Tok::Float:
        switch (FSuffix) {
          case u's':
            FWriter.WriteSingle(FSingle);
            break;
          case u'c':
            FWriter.WriteCurrency(FCurrency);
            break;
          case u'd':
            FWriter.WriteDate(FFloat);
            break;
          default:
            FWriter.WriteDouble(FFloat);
        }
        Next();
        return;
      case Tok::String: {
        WideString s = FValue;
        Next();
        while (IsChar(u'+')) {
          Next();
          if (FTok != Tok::String) Error(u"String expected");
          s += FValue;
          Next();
        }
        FWriter.WriteString(s);
        return;
      }
      case Tok::Symbol: {
        const WideString ident = TakePath();
        if (ident.size() > 255) Error(u"Name too long");
        // In a list, Null's tag would be read as the list's end.
        if (inList && SameIdent(ident, u"Null")) Error(u"Invalid property value");
        FWriter.WriteIdent(ident);
        return;
      }
      case Tok::Binary:
        FWriter.WriteBinary(FBytes.data(), FBytes.size());
        Next();
        return;
      case Tok::Char:
        if (IsChar(u'[')) {
          Next();
          FWriter.WriteValue(vaSet);
          if (!IsChar(u']')) {
            for (;;) {
              WriteName(TakeSymbol());
              if (IsChar(u']')) break;
              Skip(u',', u",");
            }
          }
          FWriter.WriteStr(u"");
          Next();
          return;
        }
        if (IsChar(u'(')) {
          Next();
          FWriter.WriteListBegin();
          while (!IsChar(u')')) {
            if (FTok == Tok::End) Expected(u")");
            ConvertValue(true);
          }
          FWriter.WriteListEnd();
          Next();
          return;
        }
        if (IsChar(u'<')) {
          Next();
          FWriter.WriteValue(vaCollection);
          while (!IsChar(u'>')) {
            if (!IsSymbol(u"item")) Expected(u"item");
            Next();
            if (IsChar(u'[')) {
              Next();
              if (FTok != Tok::Integer) Error(u"Integer expected");
              FWriter.WriteInteger(static_cast<int32_t>(FInteger));
              Next();
              Skip(u']', u"]");
            }
            FWriter.WriteListBegin();
            while (!IsSymbol(u"end")) {
              if (FTok == Tok::End) Expected(u"end");
              ConvertProperty();
            }
            FWriter.WriteListEnd();
            Next();
          }
          FWriter.WriteListEnd();
          Next();
          return;
        }
        [[fallthrough]];
      default:
        Error(u"Invalid property value");
    }
  }

  WideStringView FText;
  TWriter FWriter;
  size_t FPos = 0;
  int FLine = 1;
  int FTokenLine = 1;
  int FNesting = 0;
  Tok FTok = Tok::End;
  WideString FValue;  // symbol, string or char
  int64_t FInteger = 0;
  double FFloat = 0;
  float FSingle = 0;
  Currency FCurrency;
  char16_t FSuffix = u'\0';
  RawBytes FBytes;
};

}  // namespace

void ObjectTextToBinary(WideStringView text, TStream& output) {
  Parser parser(text, output);
  parser.ConvertRoot();
}

void ReadComponentFromText(TComponent* root, WideStringView text) {
  TMemoryStream binary;
  ObjectTextToBinary(text, binary);
  binary.SetPosition(0);
  ReadComponent(binary, root);
}

void ReadComponentFromBinary(TComponent* root, std::span<const uint8_t> binary) {
  TMemoryStream stream;
  stream.WriteBuffer(binary.data(), static_cast<int64_t>(binary.size()));
  stream.SetPosition(0);
  ReadComponent(stream, root);
}

void ReadComponentFromText(TComponent* root, std::string_view utf8Text) {
  ReadComponentFromText(root, WideStringView(Utf8ToWide(utf8Text)));
}

}  // namespace vlmx
