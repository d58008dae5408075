// Variant: the platform's tagged value. The type codes are the platform's own and are stored in
// files (array buffers), so they must never change.
//
// Example:
//   Variant v = 42;                   // varInteger
//   Variant s = WideString(u"text");  // varUString
//   Variant a = Variant::CreateArray(0, 2, varVariant);
//   a.PutElement(1, 2.5);
//   double d = a.GetElement(1).AsDouble();  // 2.5
//   if (v.VarType() != varInteger || s.VarType() != varUString || d != 2.5)
//     throw std::logic_error("not as shown");
//
// Conversions between kinds follow the platform's rules:
//   - numbers and texts convert both ways through the locale's text forms
//     (platform/locale/Format.h); a double converts to text with 15 significant digits, a
//     single with 7, a date with DateTimeToStr, a currency with CurrToStr;
//   - a Boolean is "True"/"False" as text and -1/0 as a number; a text converts to a Boolean
//     when it is "true"/"false" in any case, or a number (non-zero is true);
//   - Empty converts to 0, "" and false; Null to "" for AsWideString/AsAnsiString and raises
//     otherwise;
//   - a float converts to an integer rounded to the nearest, ties to even;
//   - a conversion that is not possible (Null, an error value or an array to a scalar, ...)
//     raises EVariantError "Could not convert variant of type (Null) into type (Integer)"; a
//     value outside the target's range raises EVariantError "Overflow while converting variant
//     of type (Int64) into type (Integer)";
//   - a text that is not a number (date, Boolean) raises EConvertError with Format.h's message
//     for the target ("'abc' is not a valid integer value", "... floating point value",
//     "... date and time", "... boolean value").
// Copies are cheap: an array's elements are shared until one copy changes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

enum : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varError = 10,
  varBoolean = 11,
  varVariant = 12,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varUInt64 = 21,
  varString = 256,   // 8-bit string (byte container)
  varUString = 258,  // UTF-16 string
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
};

class Variant {
 public:
  Variant() = default;  // varEmpty
  Variant(bool v);
  Variant(int8_t v);                // varShortInt
  Variant(uint8_t v);               // varByte
  Variant(int16_t v);               // varSmallint
  Variant(uint16_t v);              // varWord
  Variant(int32_t v);               // varInteger
  Variant(uint32_t v);              // varLongWord
  Variant(int64_t v);               // varInt64
  Variant(uint64_t v);              // varUInt64
  Variant(float v);                 // varSingle
  Variant(double v);                // varDouble
  Variant(Currency v);              // varCurrency
  Variant(const WideString& v);     // varUString
  Variant(const char16_t* v);       // varUString
  Variant(const char* v) = delete;  // say which: WideString or Variant::FromAnsi

  static Variant Null();
  static Variant FromDate(TDateTime v);            // varDate
  static Variant FromOleStr(const WideString& v);  // varOleStr
  static Variant FromAnsi(const AnsiString& v);    // varString: bytes or 8-bit text
  static Variant FromError(int32_t code);          // varError
  // A one-dimensional array with bounds [low, high] whose elements have the given type
  // (varVariant for elements of any kind). Elements start empty (or zero for scalar types).
  // high may be low - 1 (no elements). Raises EVariantError "Error creating variant or safe
  // array" for other bounds, more than 2^24 elements, or an element type that can't be held
  // (varEmpty, varNull, an array, an unknown code).
  static Variant CreateArray(int32_t low, int32_t high, uint16_t elementType);

  uint16_t VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsArray() const { return (FType & varArray) != 0; }
  bool IsNumeric() const;  // an integer, floating or currency kind
  bool IsString() const;   // varOleStr, varString or varUString

  // Conversions. Empty converts to 0, "" and false; Null raises except for AsWideString (""),
  // like the platform's VarToStr.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  bool AsBoolean() const;
  WideString AsWideString() const;
  AnsiString AsAnsiString() const;  // varString: the bytes; other kinds: their text in the code page

  // The value converted to another kind (VarAsType): the same rules as the As... getters;
  // varVariant gives a copy. Arrays convert only to their own type.
  Variant ChangeType(uint16_t varType) const;

  // Arrays. Bounds and elements raise EVariantError "Variant is not an array" when the Variant
  // is not an array; an index outside the bounds raises EVariantError "Variant or safe array
  // index out of bounds".
  int32_t ArrayLowBound() const;
  int32_t ArrayHighBound() const;
  Variant GetElement(int32_t index) const;
  void PutElement(int32_t index, const Variant& value);  // converted to the element type

  // Same kind and same value (arrays element by element); a shallow identity of kinds, no
  // conversion: Variant(1) != Variant(int64_t{1}).
  friend bool operator==(const Variant& a, const Variant& b);

  // The platform's name of a type code, used in messages: "Empty", "Integer", "OleStr", ...
  static WideString TypeName(uint16_t varType);

 private:
  struct ArrayData {
    uint16_t ElementType = varVariant;
    int32_t Low = 0;
    std::vector<Variant> Items;
  };

  [[noreturn]] void CastError(uint16_t target) const;
  [[noreturn]] void OverflowError(uint16_t target) const;
  int64_t ToInt64(uint16_t target, int64_t min, int64_t max) const;
  WideString ToText(uint16_t target) const;
  ArrayData& MutableArray();
  const ArrayData& Array() const;

  uint16_t FType = varEmpty;
  union {
    int64_t I;
    uint64_t U;
    double D;
  } FNum{0};
  WideString FWide;                   // varOleStr, varUString
  AnsiString FAnsi;                   // varString
  std::shared_ptr<ArrayData> FArray;  // arrays (copy on write)
};

}  // namespace vlmx
