// Variant kinds, conversions between kinds and one-dimensional arrays.
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"

using namespace vlmx;

namespace {

// Checks variants from their type codes through conversion and equality to arrays. Expected errors
// go through a helper that demands both the exception type and the exact message, and records a
// failure if nothing is thrown. Two families of error are told apart: EVariantError for kinds,
// ranges and array misuse, and EConvertError for text that cannot be parsed. Conversion tests that
// depend on number or date formats first install default settings through a guard object, which
// puts the previous ones back when the test ends.
template <typename E, typename F>
void ExpectError(F&& f, const char16_t* message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << WideToUtf8(message);
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

// Text conversions run with the fixed formats (the Windows build starts from the user's).
class FixedFormats {
 public:
  // The current settings are copied in the initializer list, before the body overwrites the shared
  // object with defaults.
  FixedFormats() : FSaved(FormatSettings()) { FormatSettings() = TFormatSettings{}; }
  // Runs on each way out of the test, including an exception, so later tests see the earlier
  // settings.
  ~FixedFormats() { FormatSettings() = FSaved; }
  // A copy would restore the saved settings a second time, at its own end of life.
  FixedFormats(const FixedFormats&) = delete;
  FixedFormats& operator=(const FixedFormats&) = delete;

 private:
  TFormatSettings FSaved;
};

}  // namespace

TEST(Variant, KindsCarryThePlatformTypeCodes) {
  struct Case {
    Variant v;
    uint16_t type;
    const char16_t* name;
  } cases[] = {
      {Variant(), varEmpty, u"Empty"},
      {Variant::Null(), varNull, u"Null"},
      {Variant(int16_t{1}), varSmallint, u"Smallint"},
      {Variant(1), varInteger, u"Integer"},
      {Variant(1.5f), varSingle, u"Single"},
      {Variant(1.5), varDouble, u"Double"},
      {Variant(Currency{1}), varCurrency, u"Currency"},
      {Variant::FromDate(1), varDate, u"Date"},
      {Variant::FromOleStr(u"x"), varOleStr, u"OleStr"},
      {Variant::FromError(5), varError, u"Error"},
      {Variant(true), varBoolean, u"Boolean"},
      {Variant(int8_t{1}), varShortInt, u"ShortInt"},
      {Variant(uint8_t{1}), varByte, u"Byte"},
      {Variant(uint16_t{1}), varWord, u"Word"},
      {Variant(uint32_t{1}), varLongWord, u"LongWord"},
      {Variant(int64_t{1}), varInt64, u"Int64"},
      {Variant(uint64_t{1}), varUInt64, u"UInt64"},
      {Variant::FromAnsi("x"), varString, u"String"},
      {Variant(u"x"), varUString, u"UnicodeString"},
      {Variant::CreateArray(0, 1, varByte), varArray | varByte, u"Array Byte"},
  };
  // The name is looked up from the code alone, without a value. For arrays the code combines
  // varArray with the element type, and the name becomes "Array" plus the element's name.
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.type);
    EXPECT_EQ(Variant::TypeName(c.type), c.name);
  }
  EXPECT_TRUE(Variant(2.5).IsNumeric());
  // Booleans do not count as numeric although they convert to numbers.
  EXPECT_FALSE(Variant(true).IsNumeric());
  // The kind decides, not the content, so empty text is still a string.
  EXPECT_TRUE(Variant::FromAnsi("").IsString());
}

TEST(Variant, ConversionsFollowThePlatformRules) {
  FixedFormats formats;
  EXPECT_EQ(Variant(true).AsWideString(), u"True");
  EXPECT_EQ(Variant(false).AsWideString(), u"False");
  // True is -1, not 1, in the integer and floating point conversions alike.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(true).AsDouble(), -1);
  EXPECT_EQ(Variant(false).AsInt64(), 0);
  // An empty variant converts to zero, empty text or False. Null gives empty text as well, but
  // raises for numbers and booleans.
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant().AsWideString(), u"");
  EXPECT_FALSE(Variant().AsBoolean());
  EXPECT_EQ(Variant::Null().AsWideString(), u"");
  // Doubles are written with 15 significant digits.
  EXPECT_EQ(Variant(1.0 / 3).AsWideString(), u"0.333333333333333");
  // Singles need fewer digits than doubles: the same value widened to double and written with 15
  // would show as 0.100000001490116.
  EXPECT_EQ(Variant(0.1f).AsWideString(), u"0.1");
  // Currency holds ten-thousandths in an integer, so 12500 is 1.25.
  EXPECT_EQ(Variant(Currency{12500}).AsWideString(), u"1.25");
  EXPECT_EQ(Variant(-42).AsWideString(), u"-42");
  // The largest 64-bit value would come out as -1 if it passed through a signed type.
  EXPECT_EQ(Variant(uint64_t{18446744073709551615ull}).AsWideString(), u"18446744073709551615");
  // The fraction of a date is the part of the day, so adding 0.5 gives noon.
  EXPECT_EQ(Variant::FromDate(EncodeDate(2024, 3, 5) + 0.5).AsWideString(), u"3/5/2024 12:00:00 PM");
  // A leading $ marks hexadecimal: 1F is 31.
  EXPECT_EQ(Variant(u"$1F").AsInteger(), 31);
  EXPECT_EQ(Variant(u"2.5").AsInteger(), 2);  // ties to even
  EXPECT_EQ(Variant(u"3.5").AsInteger(), 4);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);
  EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
  // Currency rounds ties to even as well: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Variant(Currency{25000}).AsInteger(), 2);
  EXPECT_EQ(Variant(Currency{35000}).AsInteger(), 4);
  EXPECT_EQ(Variant(u"1.5E3").AsDouble(), 1500);
  // Scaling gives 12345.6 ten-thousandths, which rounds to 12346.
  EXPECT_EQ(Variant(u"1.23456").AsCurrency().Value, 12346);
  EXPECT_EQ(Variant(7).AsCurrency().Value, 70000);
  // Scaling gives exactly 937.5, a tie that goes to the even 938.
  EXPECT_EQ(Variant(0.09375).AsCurrency().Value, 938);
  EXPECT_TRUE(Variant(u"TRUE").AsBoolean());
  EXPECT_FALSE(Variant(u"false").AsBoolean());
  // Text that is neither True nor False is read as a number, and nonzero means True.
  EXPECT_TRUE(Variant(u"2").AsBoolean());
  EXPECT_TRUE(Variant(0.5).AsBoolean());
  EXPECT_EQ(Variant(u"3/5/2024").AsDate(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Variant::FromAnsi("caf\xE9").AsWideString(), u"caf\u00e9");
  EXPECT_EQ(Variant(u"caf\u00e9 \u0416").AsAnsiString(), "caf\xE9 ?");
  // Byte strings pass through unchanged, embedded zero included, when no change of encoding is
  // needed.
  EXPECT_EQ(Variant::FromAnsi(std::string("\0\xFF", 2)).AsAnsiString(), std::string("\0\xFF", 2));
  // Above the signed 32-bit range, so this must widen as an unsigned value to stay positive.
  EXPECT_EQ(Variant(uint32_t{4000000000u}).AsInt64(), 4000000000);
}

TEST(Variant, ImpossibleConversionsRaiseWithThePlatformMessages) {
  FixedFormats formats;
  ExpectError<EVariantError>([] { Variant::Null().AsInteger(); },
                             u"Could not convert variant of type (Null) into type (Integer)");
  ExpectError<EVariantError>([] { Variant::Null().AsDouble(); },
                             u"Could not convert variant of type (Null) into type (Double)");
  ExpectError<EVariantError>([] { Variant::Null().AsBoolean(); },
                             u"Could not convert variant of type (Null) into type (Boolean)");
  ExpectError<EVariantError>([] { Variant::FromError(3).AsWideString(); },
                             u"Could not convert variant of type (Error) into type (UnicodeString)");
  ExpectError<EVariantError>([] { Variant::CreateArray(0, 1, varVariant).AsInteger(); },
                             u"Could not convert variant of type (Array Variant) into type (Integer)");
  // 2147483648 is one more than the largest Integer.
  ExpectError<EVariantError>([] { Variant(int64_t{2147483648}).AsInteger(); },
                             u"Overflow while converting variant of type (Int64) into type (Integer)");
  ExpectError<EVariantError>([] { Variant(uint32_t{4000000000u}).AsInteger(); },
                             u"Overflow while converting variant of type (LongWord) into type (Integer)");
  ExpectError<EVariantError>([] { Variant(1e10).AsInteger(); },
                             u"Overflow while converting variant of type (Double) into type (Integer)");
  // NaN compares false with both limits, so a test for too small or too large alone would let it
  // through.
  ExpectError<EVariantError>([] { Variant(std::numeric_limits<double>::quiet_NaN()).AsInt64(); },
                             u"Overflow while converting variant of type (Double) into type (Int64)");
  // 2 to the power 63 is the first value that Int64 cannot hold.
  ExpectError<EVariantError>([] { Variant(uint64_t{1} << 63).AsInt64(); },
                             u"Overflow while converting variant of type (UInt64) into type (Int64)");
  ExpectError<EVariantError>([] { Variant(-1).AsUInt64(); },
                             u"Overflow while converting variant of type (Integer) into type (UInt64)");
  ExpectError<EVariantError>([] { Variant(300).ChangeType(varByte); },
                             u"Overflow while converting variant of type (Integer) into type (Byte)");
  ExpectError<EVariantError>([] { Variant(1e300).AsCurrency(); },
                             u"Overflow while converting variant of type (Double) into type (Currency)");
  // Single ends near 3.4e38, so 1e39 has to raise rather than become infinity.
  ExpectError<EVariantError>([] { Variant(1e39).ChangeType(varSingle); },
                             u"Overflow while converting variant of type (Double) into type (Single)");
  ExpectError<EConvertError>([] { Variant(u"abc").AsInteger(); }, u"'abc' is not a valid integer value");
  ExpectError<EConvertError>([] { Variant(u"abc").AsDouble(); },
                             u"'abc' is not a valid floating point value");
  ExpectError<EConvertError>([] { Variant(u"abc").AsBoolean(); }, u"'abc' is not a valid boolean value");
  ExpectError<EConvertError>([] { Variant(u"abc").AsDate(); }, u"'abc' is not a valid date and time");
  // The text is a valid number but too large, so this is an overflow that names the source kind,
  // not a parse error that quotes the text.
  ExpectError<EVariantError>(
      [] { Variant(u"2147483648").AsInteger(); },
      u"Overflow while converting variant of type (UnicodeString) into type (Integer)");
}

TEST(Variant, ChangeTypeNarrowsWithinRange) {
  FixedFormats formats;
  // 255 and -128 are the last values that fit. Equality also compares the kind, so each line
  // proves the type of the result as well as its value.
  EXPECT_EQ(Variant(255).ChangeType(varByte), Variant(uint8_t{255}));
  EXPECT_EQ(Variant(-128).ChangeType(varShortInt), Variant(int8_t{-128}));
  EXPECT_EQ(Variant(u"12").ChangeType(varSmallint), Variant(int16_t{12}));
  EXPECT_EQ(Variant(2.5).ChangeType(varOleStr), Variant::FromOleStr(u"2.5"));
  EXPECT_EQ(Variant(1).ChangeType(varBoolean), Variant(true));
  // varVariant as the target asks for no particular kind, so the Integer stays as it is.
  EXPECT_EQ(Variant(3).ChangeType(varVariant), Variant(3));
  EXPECT_EQ(Variant(u"x").ChangeType(varString), Variant::FromAnsi("x"));
  EXPECT_EQ(Variant(1.5).ChangeType(varDate), Variant::FromDate(1.5));
}

TEST(Variant, EqualityComparesKindAndValue) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Numbers of different kinds are unequal even when their values match; nothing is converted
  // before comparing.
  EXPECT_NE(Variant(1), Variant(int64_t{1}));
  EXPECT_NE(Variant(1), Variant(2));
  EXPECT_NE(Variant(u"a"), Variant(u"A"));
  EXPECT_NE(Variant(u"a"), Variant::FromOleStr(u"a"));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_NE(Variant(), Variant::Null());
  // NaN keeps its floating point meaning and is unequal even to another NaN.
  EXPECT_NE(Variant(std::numeric_limits<double>::quiet_NaN()),
            Variant(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(Variant::FromDate(2), Variant::FromDate(2));
  // A date and a double can hold the same number, yet the kind keeps them apart.
  EXPECT_NE(Variant::FromDate(2), Variant(2.0));
}

TEST(VariantArray, BoundsElementsAndErrors) {
  // Both bounds are inclusive, so 2 to 4 makes three elements. Elements of type varVariant start
  // out empty and keep the kind of whatever is put in them.
  Variant a = Variant::CreateArray(2, 4, varVariant);
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.ArrayLowBound(), 2);
  EXPECT_EQ(a.ArrayHighBound(), 4);
  EXPECT_TRUE(a.GetElement(3).IsEmpty());
  a.PutElement(2, 1);
  a.PutElement(3, 2.5);
  a.PutElement(4, Variant(u"x"));
  EXPECT_EQ(a.GetElement(2), Variant(1));
  EXPECT_EQ(a.GetElement(3).AsDouble(), 2.5);
  EXPECT_EQ(a.GetElement(4).VarType(), varUString);
  // The neighbours of the valid range catch off-by-one checks. The extremes catch index
  // arithmetic: subtracting the low bound 2 from the smallest int32_t would overflow.
  for (int32_t bad : {1, 5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    ExpectError<EVariantError>([&] { a.GetElement(bad); }, u"Variant or safe array index out of bounds");
    ExpectError<EVariantError>([&] { a.PutElement(bad, 0); }, u"Variant or safe array index out of bounds");
  }
  ExpectError<EVariantError>([] { Variant(1).GetElement(0); }, u"Variant is not an array");
  ExpectError<EVariantError>([] { Variant(1).ArrayHighBound(); }, u"Variant is not an array");
  // The high bound may be one below the low bound, which makes an empty array, but no lower.
  ExpectError<EVariantError>([] { Variant::CreateArray(1, -1, varVariant); },
                             u"Error creating variant or safe array");
  ExpectError<EVariantError>([] { Variant::CreateArray(0, 1, varNull); },
                             u"Error creating variant or safe array");
  // Bounds from 0 to the int32_t maximum mean 2147483648 elements, a count that no longer fits in
  // int32_t.
  ExpectError<EVariantError>([] { Variant::CreateArray(0, std::numeric_limits<int32_t>::max(), varByte); },
                             u"Error creating variant or safe array");
  const Variant empty = Variant::CreateArray(0, -1, varInteger);
  EXPECT_EQ(empty.ArrayHighBound(), -1);
  ExpectError<EVariantError>([&] { empty.GetElement(0); }, u"Variant or safe array index out of bounds");
}

TEST(VariantArray, TypedElementsConvertAndCopiesAreIndependent) {
  Variant a = Variant::CreateArray(0, 1, varInteger);
  EXPECT_EQ(a.GetElement(0), Variant(0));
  // A typed array converts on the way in, by the same rules as ChangeType: "$10" is stored as 16
  // and 2.5 as 2.
  a.PutElement(0, Variant(u"$10"));
  a.PutElement(1, 2.5);
  EXPECT_EQ(a.GetElement(0), Variant(16));
  EXPECT_EQ(a.GetElement(1), Variant(2));
  // The conversion has to succeed before the element is overwritten.
  ExpectError<EConvertError>([&] { a.PutElement(0, Variant(u"x")); }, u"'x' is not a valid integer value");
  EXPECT_EQ(a.GetElement(0), Variant(16));  // unchanged by the failed put

  Variant b = a;
  b.PutElement(0, 99);
  EXPECT_EQ(a.GetElement(0), Variant(16));
  EXPECT_EQ(b.GetElement(0), Variant(99));
  EXPECT_NE(a, b);
  // With the values alike again the arrays are equal, so the comparison goes by content rather
  // than by shared storage.
  b.PutElement(0, 16);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, Variant::CreateArray(1, 2, varInteger));  // same values, other bounds

  Variant nested = Variant::CreateArray(0, 0, varVariant);
  // An array can itself be an element when the element type is varVariant.
  nested.PutElement(0, a);
  EXPECT_EQ(nested.GetElement(0), a);
  // A fresh string element is empty text of its declared kind, not an empty variant.
  EXPECT_EQ(Variant::CreateArray(0, 0, varOleStr).GetElement(0), Variant::FromOleStr(u""));
}
