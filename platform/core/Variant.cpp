/*
 * Holds one value whose type is known only at run time and converts it to other types. FType
 * decides which member counts: FNum.I for signed integers, Boolean, Currency and error codes,
 * FNum.U for UInt64, FNum.D for floating point and dates, FWide or FAnsi for text, FArray for
 * arrays. ChangeType picks the conversion for a target; most integer targets meet in ToInt64,
 * which takes the allowed range, and text targets in ToText. An unsuitable type raises
 * EVariantError, unreadable text EConvertError. Array elements are converted as they are stored,
 * and shared array data is cloned before a write.
 */
#include "platform/core/Variant.h"

#include <cmath>
#include <limits>

#include "platform/base/Exceptions.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

constexpr int64_t kMaxArrayElements = int64_t{1} << 24;

[[noreturn]] void ArrayError(const char16_t* message) { throw EVariantError(WideString(message)); }

// These types can be read from FNum.I as they stand, the unsigned ones up to 32 bits included.
// varBoolean is left out because True must convert to -1, not to the stored 1.
bool IsSignedIntType(uint16_t t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

bool IsFloatType(uint16_t t) { return t == varSingle || t == varDouble || t == varDate; }

bool IsValidElementType(uint16_t t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varError:
    case varBoolean:
    case varVariant:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varString:
    case varUString:
      return true;
    default:
      return false;
  }
}

// Round to the nearest integer, ties to even; false when the result is outside [min, max].
bool RoundToInt64(double d, int64_t min, int64_t max, int64_t& out) {
  // Ties go to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The negated test
  // below also turns away NaN, which fails both comparisons.
  const double r = std::nearbyint(d);
  if (!(r >= static_cast<double>(min) && r <= static_cast<double>(max))) return false;
  // The int64 maximum becomes 2^63 as a double, so the test above lets 2^63 itself through, and
  // casting that would be undefined.
  if (r >= 9223372036854775808.0) return false;  // max of int64 is not a double
  out = static_cast<int64_t>(r);
  return out >= min && out <= max;
}

// Currency units rounded to whole numbers, ties to even.
int64_t RoundCurrency(int64_t raw) {
  // raw counts ten-thousandths: 25000 (2.5) splits into 2 and 5000 and stays 2, while 35000 (3.5)
  // becomes 4. The remainder has the sign of raw, so -35000 leaves -3 and -5000 and steps down to
  // -4.
  int64_t q = raw / 10000, r = raw % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

// Folds only a to z, whatever the locale, which is enough for True and False.
bool SameNoCase(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

[[noreturn]] void RaiseNotA(const WideString& text, const char16_t* what) {
  throw EConvertError(u"'" + text + u"' is not a valid " + what);
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

Variant::Variant(bool v) : FType(varBoolean) { FNum.I = v ? 1 : 0; }
Variant::Variant(int8_t v) : FType(varShortInt) { FNum.I = v; }
Variant::Variant(uint8_t v) : FType(varByte) { FNum.I = v; }
Variant::Variant(int16_t v) : FType(varSmallint) { FNum.I = v; }
Variant::Variant(uint16_t v) : FType(varWord) { FNum.I = v; }
Variant::Variant(int32_t v) : FType(varInteger) { FNum.I = v; }
Variant::Variant(uint32_t v) : FType(varLongWord) { FNum.I = v; }
Variant::Variant(int64_t v) : FType(varInt64) { FNum.I = v; }
Variant::Variant(uint64_t v) : FType(varUInt64) { FNum.U = v; }
Variant::Variant(float v) : FType(varSingle) { FNum.D = v; }
Variant::Variant(double v) : FType(varDouble) { FNum.D = v; }
// Kept as whole ten-thousandths: 1.5 is stored as 15000.
Variant::Variant(Currency v) : FType(varCurrency) { FNum.I = v.Value; }
Variant::Variant(const WideString& v) : FType(varUString), FWide(v) {}
// A null pointer gives an empty string, not Empty or Null.
Variant::Variant(const char16_t* v) : FType(varUString), FWide(v ? v : u"") {}

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

Variant Variant::FromDate(TDateTime d) {
  Variant v(d);
  v.FType = varDate;
  return v;
}

Variant Variant::FromOleStr(const WideString& s) {
  Variant v(s);
  v.FType = varOleStr;
  return v;
}

Variant Variant::FromAnsi(const AnsiString& s) {
  Variant v;
  v.FType = varString;
  v.FAnsi = s;
  return v;
}

Variant Variant::FromError(int32_t code) {
  Variant v;
  v.FType = varError;
  v.FNum.I = code;
  return v;
}

Variant Variant::CreateArray(int32_t low, int32_t high, uint16_t elementType) {
  // Taken in 64 bits, since high - low can exceed int32. A high of low - 1 gives 0 and so an empty
  // array; anything lower is refused.
  const int64_t count = int64_t{high} - low + 1;
  if (count < 0 || count > kMaxArrayElements || !IsValidElementType(elementType))
    ArrayError(u"Error creating variant or safe array");
  Variant zero;  // the initial element
  switch (elementType) {
    case varVariant:
      break;
    case varOleStr:
      zero = FromOleStr(WideString());
      break;
    case varUString:
      zero = Variant(WideString());
      break;
    case varString:
      zero = FromAnsi(AnsiString());
      break;
    default:
      zero.FType = elementType;  // every numeric slot is zero already
  }
  Variant v;
  v.FType = varArray | elementType;
  v.FArray = std::make_shared<ArrayData>();
  v.FArray->ElementType = elementType;
  v.FArray->Low = low;
  v.FArray->Items.assign(static_cast<size_t>(count), zero);
  return v;
}

// ---- classification --------------------------------------------------------------------------

bool Variant::IsNumeric() const {
  // Boolean and Date do not count as numeric, although AsDouble converts both.
  return IsSignedIntType(FType) || FType == varUInt64 || FType == varSingle || FType == varDouble ||
         FType == varCurrency;
}

bool Variant::IsString() const { return FType == varOleStr || FType == varString || FType == varUString; }

WideString Variant::TypeName(uint16_t varType) {
  // Indexed by the type code, so the order must match the codes; the entry at 15 only keeps the
  // later ones in place.
  static const char16_t* const names[] = {
      u"Empty",    u"Null",     u"Smallint", u"Integer",  u"Single",  u"Double",  u"Currency", u"Date",
      u"OleStr",   u"Dispatch", u"Error",    u"Boolean",  u"Variant", u"Unknown", u"Decimal",  u"$0F",
      u"ShortInt", u"Byte",     u"Word",     u"LongWord", u"Int64",   u"UInt64"};
  if (varType & varArray) return u"Array " + TypeName(varType & varTypeMask);
  if (varType < sizeof(names) / sizeof(names[0])) return names[varType];
  if (varType == varString) return u"String";
  if (varType == varUString) return u"UnicodeString";
  WideString s = u"$";
  AppendHex(s, varType, 4, THexCase::Upper);
  return s;
}

void Variant::CastError(uint16_t target) const {
  throw EVariantError(u"Could not convert variant of type (" + TypeName(FType) + u") into type (" +
                      TypeName(target) + u")");
}

void Variant::OverflowError(uint16_t target) const {
  throw EVariantError(u"Overflow while converting variant of type (" + TypeName(FType) + u") into type (" +
                      TypeName(target) + u")");
}

// ---- scalar conversions ----------------------------------------------------------------------

int64_t Variant::ToInt64(uint16_t target, int64_t min, int64_t max) const {
  // Empty counts as 0, while Null, error codes and arrays end in CastError. target serves only the
  // messages; min and max set the range.
  int64_t v = 0;
  if (IsSignedIntType(FType) || FType == varEmpty) {
    v = FType == varEmpty ? 0 : FNum.I;
  } else if (FType == varBoolean) {
    // True counts as -1 although 1 is stored; AsDouble and AsCurrency do the same.
    v = FNum.I ? -1 : 0;
  } else if (FType == varUInt64) {
    if (FNum.U > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) OverflowError(target);
    v = static_cast<int64_t>(FNum.U);
  } else if (IsFloatType(FType)) {
    if (!RoundToInt64(FNum.D, min, max, v)) OverflowError(target);
  } else if (FType == varCurrency) {
    v = RoundCurrency(FNum.I);
  } else if (IsString()) {
    const WideString text = AsWideString();
    double d = 0;
    // Whole numbers are read as integers first, because a double holds them exactly only up to
    // 2^53. Other numbers go through a double and are rounded.
    if (!TryStrToInt64(text, v)) {
      if (!TryStrToFloat(text, d)) RaiseNotA(text, u"integer value");
      if (!RoundToInt64(d, min, max, v)) OverflowError(target);
    }
  } else {
    CastError(target);
  }
  // Values that did not pass RoundToInt64 meet the range only here: 300 for a Byte (0 to 255)
  // overflows.
  if (v < min || v > max) OverflowError(target);
  return v;
}

int32_t Variant::AsInteger() const {
  return static_cast<int32_t>(
      ToInt64(varInteger, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t Variant::AsInt64() const {
  return ToInt64(varInt64, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

uint64_t Variant::AsUInt64() const {
  if (FType == varUInt64) return FNum.U;
  // Handled apart from ToInt64, which cannot return values from 2^63 up. -0.4 rounds to -0.0,
  // passes the test and gives 0; NaN fails it.
  if (IsFloatType(FType)) {
    const double r = std::nearbyint(FNum.D);
    if (!(r >= 0 && r < 18446744073709551616.0)) OverflowError(varUInt64);
    return static_cast<uint64_t>(r);
  }
  if (IsString()) {
    const WideString text = AsWideString();
    int64_t i = 0;
    double d = 0;
    if (TryStrToInt64(text, i)) {
      if (i < 0) OverflowError(varUInt64);
      return static_cast<uint64_t>(i);
    }
    if (!TryStrToFloat(text, d)) RaiseNotA(text, u"integer value");
    const double r = std::nearbyint(d);
    if (!(r >= 0 && r < 18446744073709551616.0)) OverflowError(varUInt64);
    return static_cast<uint64_t>(r);
  }
  // What is left cannot exceed int64, so its maximum serves as the upper limit; negative values
  // overflow.
  return static_cast<uint64_t>(ToInt64(varUInt64, 0, std::numeric_limits<int64_t>::max()));
}

double Variant::AsDouble() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      return FNum.I ? -1 : 0;
    case varUInt64:
      return static_cast<double>(FNum.U);
    case varCurrency:
      return static_cast<double>(FNum.I) / 10000.0;
    default:
      break;
  }
  if (IsSignedIntType(FType)) return static_cast<double>(FNum.I);
  if (IsFloatType(FType)) return FNum.D;
  if (IsString()) {
    const WideString text = AsWideString();
    double d = 0;
    if (!TryStrToFloat(text, d)) RaiseNotA(text, u"floating point value");
    return d;
  }
  CastError(varDouble);
}

Currency Variant::AsCurrency() const {
  // The largest whole amount that still fits int64 after multiplying by 10000: 922337203685477.
  constexpr int64_t maxUnits = std::numeric_limits<int64_t>::max() / 10000;
  if (FType == varCurrency) return Currency{FNum.I};
  if (FType == varEmpty) return Currency{};
  if (FType == varBoolean) return Currency{FNum.I ? -10000 : 0};
  if (IsSignedIntType(FType) || FType == varUInt64) {
    if (FType == varUInt64 ? FNum.U > static_cast<uint64_t>(maxUnits)
                           : (FNum.I > maxUnits || FNum.I < -maxUnits))
      OverflowError(varCurrency);
    return Currency{(FType == varUInt64 ? static_cast<int64_t>(FNum.U) : FNum.I) * 10000};
  }
  if (IsFloatType(FType)) {
    // An EConvertError from DoubleToCurr becomes the overflow error, which names both types.
    try {
      return DoubleToCurr(FNum.D);
    } catch (const EConvertError&) {
      OverflowError(varCurrency);
    }
  }
  if (IsString()) {
    const WideString text = AsWideString();
    Currency c;
    if (!TryStrToCurr(text, c)) RaiseNotA(text, u"floating point value");
    return c;
  }
  CastError(varCurrency);
}

TDateTime Variant::AsDate() const {
  if (IsString()) {
    const WideString text = AsWideString();
    TDateTime d = 0;
    if (!TryStrToDateTime(text, d)) RaiseNotA(text, u"date and time");
    return d;
  }
  // Refused here so that the message names Date, where AsDouble would name Double. Other values
  // serve as the date number itself, so Empty gives 0.
  if (FType == varNull || FType == varError || IsArray()) CastError(varDate);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  switch (FType) {
    case varEmpty:
      return false;
    case varBoolean:
      return FNum.I != 0;
    case varUInt64:
      return FNum.U != 0;
    case varCurrency:
      return FNum.I != 0;
    default:
      break;
  }
  if (IsSignedIntType(FType)) return FNum.I != 0;
  if (IsFloatType(FType)) return FNum.D != 0;
  if (IsString()) {
    const WideString text = AsWideString();
    // The two words are tried before numbers, of which zero is false and the rest true.
    if (SameNoCase(text, u"True")) return true;
    if (SameNoCase(text, u"False")) return false;
    double d = 0;
    if (!TryStrToFloat(text, d)) RaiseNotA(text, u"boolean value");
    return d != 0;
  }
  CastError(varBoolean);
}

WideString Variant::ToText(uint16_t target) const {
  switch (FType) {
    // Null reads as empty text, although the numeric conversions refuse it.
    case varEmpty:
    case varNull:
      return WideString();
    case varOleStr:
    case varUString:
      return FWide;
    case varString:
      return AnsiToWide(FAnsi);
    case varBoolean:
      return FNum.I ? u"True" : u"False";
    case varUInt64:
      return UIntToStr(FNum.U);
    case varSingle:
      // A float carries about seven digits; 0.1 held as a float is 0.10000000149 once widened to
      // double, and more digits would show that tail.
      return FloatToStrGeneral(FNum.D, 7);
    case varDouble:
      return FloatToStr(FNum.D);
    case varDate:
      return DateTimeToStr(FNum.D);
    case varCurrency:
      return CurrToStr(Currency{FNum.I});
    default:
      break;
  }
  if (IsSignedIntType(FType)) return IntToStr(FNum.I);
  CastError(target);
}

WideString Variant::AsWideString() const { return ToText(varUString); }

AnsiString Variant::AsAnsiString() const {
  // Text already in FAnsi is returned as it is, with no detour through WideString and back.
  return FType == varString ? FAnsi : WideToAnsi(ToText(varString));
}

Variant Variant::ChangeType(uint16_t varType) const {
  // An array passes here when its exact type or varVariant is asked for; the next line refuses
  // other changes to or from an array.
  if (varType == FType || varType == varVariant) return *this;
  if ((varType & varArray) || IsArray()) CastError(varType);
  switch (varType) {
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varShortInt:
      // The range passed is the target's own, here and in the cases below, so the narrowing cast
      // loses nothing.
      return Variant(static_cast<int8_t>(ToInt64(varType, -128, 127)));
    case varByte:
      return Variant(static_cast<uint8_t>(ToInt64(varType, 0, 255)));
    case varSmallint:
      return Variant(static_cast<int16_t>(ToInt64(varType, -32768, 32767)));
    case varWord:
      return Variant(static_cast<uint16_t>(ToInt64(varType, 0, 65535)));
    case varInteger:
      return Variant(AsInteger());
    case varLongWord:
      return Variant(static_cast<uint32_t>(ToInt64(varType, 0, 0xFFFFFFFF)));
    case varInt64:
      return Variant(AsInt64());
    case varUInt64:
      return Variant(AsUInt64());
    case varSingle: {
      const double d = AsDouble();
      // Casting a finite double beyond the float range is undefined, so 1e39 overflows; infinity
      // and NaN pass.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) OverflowError(varType);
      return Variant(static_cast<float>(d));
    }
    case varDouble:
      return Variant(AsDouble());
    case varCurrency:
      return Variant(AsCurrency());
    case varDate:
      return FromDate(AsDate());
    case varBoolean:
      return Variant(AsBoolean());
    case varOleStr:
      return FromOleStr(ToText(varType));
    case varUString:
      return Variant(ToText(varType));
    case varString:
      return FromAnsi(AsAnsiString());
    default:
      CastError(varType);
  }
}

// ---- arrays ----------------------------------------------------------------------------------

const Variant::ArrayData& Variant::Array() const {
  // An array type with no data behind it is refused too, so callers can use the reference at once.
  if (!IsArray() || !FArray) ArrayError(u"Variant is not an array");
  return *FArray;
}

Variant::ArrayData& Variant::MutableArray() {
  Array();
  // Copy on write: without the clone, a write would show in the other variants sharing this data.
  // A reference taken from Array() earlier may still mean the old data afterwards.
  if (FArray.use_count() > 1) FArray = std::make_shared<ArrayData>(*FArray);
  return *FArray;
}

int32_t Variant::ArrayLowBound() const { return Array().Low; }

int32_t Variant::ArrayHighBound() const {
  const ArrayData& a = Array();
  // An empty array gives Low - 1. The sum is made in 64 bits because Low plus the count can pass
  // the int32 maximum before 1 is taken off.
  return static_cast<int32_t>(a.Low + static_cast<int64_t>(a.Items.size()) - 1);
}

Variant Variant::GetElement(int32_t index) const {
  const ArrayData& a = Array();
  // Slots count from Low: with bounds 1 to 3, index 3 is slot 2. 64 bits keep the difference from
  // overflowing.
  const int64_t k = int64_t{index} - a.Low;
  if (k < 0 || k >= static_cast<int64_t>(a.Items.size()))
    ArrayError(u"Variant or safe array index out of bounds");
  return a.Items[static_cast<size_t>(k)];
}

void Variant::PutElement(int32_t index, const Variant& value) {
  const ArrayData& a = Array();
  const int64_t k = int64_t{index} - a.Low;
  if (k < 0 || k >= static_cast<int64_t>(a.Items.size()))
    ArrayError(u"Variant or safe array index out of bounds");
  // Converted before MutableArray, so a failed conversion raises with the array neither cloned nor
  // changed. Only k is used after that call, since a may then refer to data left to other
  // variants.
  Variant converted = a.ElementType == varVariant ? value : value.ChangeType(a.ElementType);
  MutableArray().Items[static_cast<size_t>(k)] = std::move(converted);
}

// ---- equality --------------------------------------------------------------------------------

bool operator==(const Variant& a, const Variant& b) {
  // Nothing is converted: Integer 1 and Double 1 differ, and so does the same text held as OleStr
  // and as UnicodeString.
  if (a.FType != b.FType) return false;
  if (a.IsArray()) {
    // Shared data is equal without a look at the elements, even if one is a NaN, which compares
    // unequal to itself below.
    if (a.FArray == b.FArray) return true;
    if (!a.FArray || !b.FArray) return false;
    // Arrays with the same elements but another lower bound differ. Elements are compared by this
    // same operator, nested arrays included.
    return a.FArray->ElementType == b.FArray->ElementType && a.FArray->Low == b.FArray->Low &&
           a.FArray->Items == b.FArray->Items;
  }
  switch (a.FType) {
    case varEmpty:
    case varNull:
      return true;
    case varOleStr:
    case varUString:
      return a.FWide == b.FWide;
    case varString:
      return a.FAnsi == b.FAnsi;
    case varUInt64:
      return a.FNum.U == b.FNum.U;
    case varSingle:
    case varDouble:
    case varDate:
      return a.FNum.D == b.FNum.D;
    default:
      return a.FNum.I == b.FNum.I;
  }
}

}  // namespace vlmx
