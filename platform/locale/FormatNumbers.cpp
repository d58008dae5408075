// Integer, float and currency texts.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

[[noreturn]] void RaiseConvert(WideStringView text, const char16_t* what) {
  throw EConvertError(u"'" + WideString(text) + u"' is not a valid " + what);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Turns each char into one code unit without decoding, so the input must be ASCII.
WideString Widen(std::string_view s) { return WideString(s.begin(), s.end()); }

// Leading spaces, an optional sign, then decimal digits or '$' / "0x" / "0X" and hexadecimal
// digits, and nothing after them. Hexadecimal may use all `bits` bits (two's complement).
bool ParseInteger(WideStringView s, int bits, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  // At most one sign is taken, before the "$" or "0x" prefix: "-$10" gives -16, while "$-10" fails
  // on its minus.
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && s[i] == u'$') {
    hex = true, ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true, i += 2;
  }
  // Rejects empty text, blanks alone, and a sign or prefix with no digits after it.
  if (i == s.size()) return false;
  uint64_t value = 0;
  if (hex) {
    const uint64_t limit = bits == 32 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
    for (; i < s.size(); ++i) {
      const int d = HexDigitValue(s[i]);
      // Tested before the shift so that no bits are lost: at 32 bits 0x0FFFFFFF may take one more
      // digit, 0x10000000 may not. Leading zeros cost nothing.
      if (d < 0 || value > (limit >> 4)) return false;
      value = (value << 4) | static_cast<uint64_t>(d);
    }
    // Sign-extends the 32-bit pattern, so "$FFFFFFFF" gives -1.
    if (bits == 32) value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
    out = static_cast<int64_t>(negative ? 0 - value : value);
    // The negation can leave the 32-bit range: "-$80000000" becomes +2147483648 in 64 bits and
    // wraps back to -2147483648 here.
    if (bits == 32) out = static_cast<int32_t>(out);
    return true;
  }
  // A negative number may be one larger in magnitude, so that "-2147483648" is accepted and
  // "2147483648" is not.
  const uint64_t limit =
      (bits == 32 ? uint64_t{0x7FFFFFFF} : uint64_t{0x7FFFFFFFFFFFFFFF}) + (negative ? 1 : 0);
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    const uint64_t d = s[i] - u'0';
    // Equivalent to value * 10 + d > limit, but can't overflow. With limit 2147483647 and value
    // 214748364, the digit 7 passes and 8 fails.
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  // Negated while unsigned, because the magnitude 2^63 has no positive int64_t.
  out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
  return true;
}

// A decimal number split into its parts: digits (leading zeros removed), the number of those
// digits after the decimal separator, and the exponent.
struct DecimalText {
  bool Negative = false;
  // Empty for zero: "0.00" leaves no digits and an Exponent of -2.
  std::string Digits;
  int64_t Exponent = 0;  // value = Digits * 10^Exponent
  enum { Number, Infinity, NaN } Kind = Number;
};

// Compares the whole of s with word. Only s is converted to upper case, so word must be given in
// capitals.
bool SameWord(WideStringView s, const char* word) {
  size_t n = 0;
  for (; word[n]; ++n) {
    if (n >= s.size()) return false;
    char16_t c = s[n];
    if (c >= u'a' && c <= u'z') c -= 32;
    if (c != static_cast<char16_t>(word[n])) return false;
  }
  return n == s.size();
}

// Expects a fresh DecimalText: digits are appended and Kind is not reset. The decimal separator is
// the one in FormatSettings(), so the same text can parse or fail depending on the current
// settings.
bool ParseDecimal(WideStringView s, DecimalText& out) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  size_t i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) out.Negative = s[i++] == u'-';
  if (SameWord(s.substr(i), "INF")) {
    out.Kind = DecimalText::Infinity;
    return true;
  }
  // Compares s with its sign still in place, so "-NAN" is refused although "-INF" is accepted.
  if (SameWord(s, "NAN")) {
    out.Kind = DecimalText::NaN;
    return true;
  }
  const WideChar separator = FormatSettings().DecimalSeparator;
  bool anyDigit = false, seenSeparator = false;
  int64_t fractionDigits = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsDigit(c)) {
      anyDigit = true;
      // Counts zeros that are not stored as well: "0.05" keeps the digit 5 but counts two fraction
      // digits, giving 5 * 10^-2.
      if (seenSeparator) ++fractionDigits;
      if (c != u'0' || !out.Digits.empty()) out.Digits += static_cast<char>(c);  // no leading zeros
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  // A separator or an exponent needs at least one digit before or around it; "e5" fails here.
  if (!anyDigit) return false;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return false;
      // Stops growing once it has reached 100000, so a long exponent can't overflow; the digits
      // after that are still checked.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - u'0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  // For "12.5e3" the digits are 125 and the exponent is 3 - 1 = 2, which is 12500.
  out.Exponent = exponent - fractionDigits;
  return true;
}

bool DecimalToDouble(const DecimalText& d, double& value) {
  if (d.Kind == DecimalText::NaN) return value = std::numeric_limits<double>::quiet_NaN(), true;
  if (d.Kind == DecimalText::Infinity) {
    value = d.Negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (d.Digits.empty()) return value = d.Negative ? -0.0 : 0.0, true;
  // Decimal magnitude: the number lies in [10^(top-1), 10^top).
  const int64_t top = static_cast<int64_t>(d.Digits.size()) + d.Exponent;
  // The largest double is about 1.8 * 10^308, a top of 309, so these can't fit. The smallest is
  // about 4.9 * 10^-324, so the numbers below the next bound become zero, with their sign kept.
  if (top > 310) return false;
  if (top < -400) return value = d.Negative ? -0.0 : 0.0, true;
  // Rebuilt without a separator, since from_chars knows only the point: 12.5 is passed as
  // "125e-1".
  const std::string text = d.Digits + "e" + std::to_string(d.Exponent);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The same error code reports overflow and underflow; the magnitude tells which one it was.
  if (r.ec == std::errc::result_out_of_range) {
    if (top > 0) return false;
    v = 0;  // underflow
  } else if (r.ec != std::errc() || std::isinf(v)) {
    return false;
  }
  value = d.Negative ? -v : v;
  return true;
}

bool DecimalToCurrency(const DecimalText& d, Currency& value) {
  if (d.Kind != DecimalText::Number) return false;
  // For "1.25" the digits are 125 and the exponent is -2, so scale is 2 and raw becomes 12500.
  const int64_t scale = d.Exponent + 4;  // the digits times 10^scale is the raw currency value
  const uint64_t limit = uint64_t{0x7FFFFFFFFFFFFFFF} + (d.Negative ? 1 : 0);
  uint64_t raw = 0;
  if (d.Digits.empty()) {
    raw = 0;
  } else if (scale >= 0) {
    // The digits are at least 1 here, and 10^20 is already beyond 64 bits. The test also bounds
    // the multiplying loop below.
    if (scale > 19) return false;
    for (char c : d.Digits) {
      const uint64_t digit = c - '0';
      if (raw > (limit - digit) / 10) return false;
      raw = raw * 10 + digit;
    }
    for (int64_t k = 0; k < scale; ++k) {
      if (raw > limit / 10) return false;
      raw *= 10;
    }
  } else {
    // For "1.23456" scale is -1 and keep is 5: the head 12345 becomes raw, and the tail 6 rounds
    // it up to 12346. A negative keep means that zeros lie between the cut and the first digit, so
    // the number rounds to 0.
    const int64_t keep = static_cast<int64_t>(d.Digits.size()) + scale;  // digits before the cut
    std::string_view head, tail = d.Digits;
    if (keep > 0)
      head = std::string_view(d.Digits).substr(0, keep), tail = std::string_view(d.Digits).substr(keep);
    for (char c : head) {
      const uint64_t digit = c - '0';
      if (raw > (limit - digit) / 10) return false;
      raw = raw * 10 + digit;
    }
    // Ties to even on the dropped digits (which start at the cut only when keep >= 0).
    int first = keep >= 0 && !tail.empty() ? tail[0] - '0' : 0;
    const bool restNonZero = tail.find_first_not_of('0', keep >= 0 ? 1 : 0) != std::string_view::npos;
    // "0.00005" is a tie on raw 0, which is even and stays 0; "0.00015" is a tie on raw 1, which
    // is odd and becomes 2.
    const bool up = first > 5 || (first == 5 && (restNonZero || (raw & 1) != 0));
    if (up) {
      // raw may already equal the limit, and rounding up would then pass it.
      if (raw >= limit) return false;
      ++raw;
    }
  }
  value.Value = d.Negative ? static_cast<int64_t>(0 - raw) : static_cast<int64_t>(raw);
  return true;
}

}  // namespace

WideString IntToStr(int64_t value) {
  // The longest int64_t text, "-9223372036854775808", has 20 characters, so to_chars can't run out
  // of room. It writes no terminator; the length comes from r.ptr.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, r.ptr - buf));
}

WideString UIntToStr(uint64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, r.ptr - buf));
}

bool TryStrToInt(WideStringView text, int32_t& value) {
  int64_t v = 0;
  if (!ParseInteger(text, 32, v)) return false;
  // Loses nothing, because ParseInteger has held the result to 32 bits. On failure value keeps
  // what it had.
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(WideStringView text, int64_t& value) { return ParseInteger(text, 64, value); }

int32_t StrToInt(WideStringView text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) RaiseConvert(text, u"integer value");
  return v;
}

int64_t StrToInt64(WideStringView text) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) RaiseConvert(text, u"integer value");
  return v;
}

WideString FloatToStrGeneral(double value, int precision) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  // Covers negative zero too, which is written without its sign.
  if (value == 0) return u"0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  char buf[64];
  // One digit stands before the point, so precision - 1 decimals give precision significant
  // digits, already rounded.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  const std::string_view text(buf, r.ptr - buf);  // [-]d[.ddd]e(+|-)dd
  const size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp10 = 0;
  // from_chars accepts a minus but no plus, so only the plus is skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);

  const WideChar separator = FormatSettings().DecimalSeparator;
  WideString out = negative ? u"-" : u"";
  const int integerDigits = exp10 + 1;
  // At precision 15, 10^14 is written out in full and 10^15 becomes "1E15"; 0.00001 stays as it is
  // and 0.000001 becomes "1E-6".
  if (integerDigits > precision || exp10 < -5) {
    out += static_cast<char16_t>(digits[0]);
    if (digits.size() > 1) out += separator + Widen(std::string_view(digits).substr(1));
    out += u'E' + IntToStr(exp10);
  } else if (integerDigits <= 0) {
    out += u'0';
    out += separator;
    // For 0.00001 exp10 is -5 and integerDigits is -4, so four zeros precede the digit 1.
    out.append(static_cast<size_t>(-integerDigits), u'0');
    out += Widen(digits);
  } else {
    const size_t n = static_cast<size_t>(integerDigits);
    out += Widen(std::string_view(digits).substr(0, n));
    // Puts back the trailing zeros stripped above: 1200 has the digits "12" and four integer
    // digits.
    if (digits.size() < n) out.append(n - digits.size(), u'0');
    if (digits.size() > n) out += separator + Widen(std::string_view(digits).substr(n));
  }
  return out;
}

// Fifteen digits hide binary noise, so 0.1 + 0.2 gives "0.3", but two neighbouring doubles can
// share one text.
WideString FloatToStr(double value) { return FloatToStrGeneral(value, 15); }

bool TryStrToFloat(WideStringView text, double& value) {
  DecimalText d;
  return ParseDecimal(text, d) && DecimalToDouble(d, value);
}

double StrToFloat(WideStringView text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) RaiseConvert(text, u"floating point value");
  return v;
}

WideString CurrToStr(Currency value) {
  const bool negative = value.Value < 0;
  // Negated while unsigned so that the lowest Currency value has a magnitude too.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value.Value) : static_cast<uint64_t>(value.Value);
  WideString out = negative ? u"-" : u"";
  out += UIntToStr(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    out += FormatSettings().DecimalSeparator;
    // Ends when nothing is left, which drops trailing zeros but keeps leading ones: a fraction of
    // 500 gives "05", and 2500 gives "25".
    for (unsigned div = 1000; fraction != 0; div /= 10) {
      out += static_cast<char16_t>(u'0' + fraction / div);
      fraction %= div;
    }
  }
  return out;
}

// Infinity and NaN parse but have no Currency value, so they fail in DecimalToCurrency.
bool TryStrToCurr(WideStringView text, Currency& value) {
  DecimalText d;
  return ParseDecimal(text, d) && DecimalToCurrency(d, value);
}

Currency StrToCurr(WideStringView text) {
  Currency v;
  if (!TryStrToCurr(text, v)) RaiseConvert(text, u"floating point value");
  return v;
}

Currency DoubleToCurr(double value) {
  // Round the exact product value * 10000, not the product rounded to a double: the rounding
  // error (from fma) decides the cases where the rounded product lands on a tie.
  const double product = value * 10000.0;
  // Follows the current rounding mode, by default ties to even.
  double scaled = std::nearbyint(product);
  if (std::fabs(product - std::trunc(product)) == 0.5) {
    // The exact product minus the rounded one. With a product of 2.5, a positive error gives 3, a
    // negative one 2, and zero is a true tie that keeps the result of nearbyint.
    const double error = std::fma(value, 10000.0, -product);
    if (error > 0) scaled = std::floor(product) + 1;
    if (error < 0) scaled = std::floor(product);
  }
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EConvertError(WideString(u"Invalid floating point operation"));
  // scaled is a whole number in range here; NaN has failed the comparisons above and raised.
  return Currency{static_cast<int64_t>(scaled)};
}

}  // namespace vlmx
