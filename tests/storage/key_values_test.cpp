// Typed key values: the conversions of TrsKeyWrapper with their text forms and errors, the Variant
// form, value equality, the type code policy and the typed Read/Write operations of TrsStorage.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "StorageTestPeer.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

// The key that the fixture's tests work on. ReadError quotes the same path in its text, so the two
// have to change together.
const char16_t* const kKey = u"\\sec\\k";

// Builds the full message, so the tests compare both the key's path and the word for the requested
// type, spelled as the library spells it ("Int64", "DateTime").
std::string ReadError(const char* word) {
  return std::string("TrsStorage get key value error: Can't read value of key \"\\sec\\k\" as ") + word +
         " type.";
}

// Gives each test a new, empty key in its own storage. TearDown resets the format settings because
// they are global: a decimal comma set by one test would otherwise change the text forms in those
// that follow.
class KeyValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(s.FindKey(kKey, true), 0); }
  void TearDown() override { ResetFormatSettings(); }
  // Looks the key up again on each call, so that the storage's shared wrapper stands on it
  // whatever the test did with the storage in between. Call it anew for every access; do not keep
  // the reference across other calls on the storage.
  TrsKeyWrapper& W() {
    EXPECT_GE(s.FindKey(kKey, false), 0);
    return s.KeyWrapper();
  }
  TrsStorage s{nullptr};
};

// Takes numbers, so that zero bytes and bytes above 0x7F can be given. A plain string literal
// would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string r;
  for (int v : values) r += static_cast<char>(v);
  return r;
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------

TEST_F(KeyValues, NewKeyIsEmpty) {
  // An empty key reads as the zero value of nearly every type. Only the pointer conversion refuses
  // it.
  EXPECT_EQ(kvEmpty, s.KeyType(kKey));
  EXPECT_EQ(u"", W().AsString());
  EXPECT_EQ(0, W().AsInteger());
  EXPECT_EQ(0, W().AsInt64());
  EXPECT_EQ(0.0, W().AsFloat());
  EXPECT_EQ(Currency{}, W().AsCurrency());
  EXPECT_EQ(0.0, W().AsDateTime());
  EXPECT_FALSE(W().AsBoolean());
  EXPECT_EQ((TPoint{0, 0}), W().AsPoint());
  EXPECT_TRUE(W().AsVariant().IsEmpty());
  EXPECT_EQ(ReadError("pointer"), MessageOf<TrsException>([&] { W().AsPointer(); }));
}

TEST_F(KeyValues, EveryUnreadableTypeNamesItsTypeWord) {
  // Each case stores a value and reads it by a conversion that must refuse it. Some fail by type,
  // such as a date-time read as Int64. Others fail by value: 3e9 exceeds the largest 32-bit
  // integer, 2147483647; the buffer "12345" has 5 bytes where an integer needs 4; and INT64_MAX
  // cannot be scaled by 10,000 to a currency.
  struct Case {
    std::function<void(TrsKeyWrapper&)> set;
    std::function<void(TrsKeyWrapper&)> read;
    const char* word;
  } cases[] = {
      {[](auto& w) { w.SetKeyType(11); }, [](auto& w) { w.AsString(); }, "string"},
      {[](auto& w) {
         w.SetAsPoint({1, 2});
       },
       [](auto& w) { w.AsInteger(); }, "integer"},
      {[](auto& w) { w.SetAsPointer(&w); }, [](auto& w) { w.AsInteger(); }, "integer"},
      {[](auto& w) { w.PKeyItem->Value.SetBuffer("12345"); }, [](auto& w) { w.AsInteger(); }, "integer"},
      {[](auto& w) { w.SetAsFloat(3e9); }, [](auto& w) { w.AsInteger(); }, "integer"},
      {[](auto& w) { w.SetAsDateTime(1.5); }, [](auto& w) { w.AsInt64(); }, "Int64"},
      {[](auto& w) { w.SetAsBoolean(true); }, [](auto& w) { w.AsInt64(); }, "Int64"},
      {[](auto& w) { w.SetAsFloat(NAN); }, [](auto& w) { w.AsInt64(); }, "Int64"},
      {[](auto& w) { w.SetAsDateTime(1.5); }, [](auto& w) { w.AsFloat(); }, "float"},
      {[](auto& w) { w.SetAsBoolean(true); }, [](auto& w) { w.AsFloat(); }, "float"},
      {[](auto& w) { w.SetAsDateTime(1.5); }, [](auto& w) { w.AsCurrency(); }, "currency"},
      {[](auto& w) { w.SetAsFloat(1e300); }, [](auto& w) { w.AsCurrency(); }, "currency"},
      {[](auto& w) { w.SetAsInt64(INT64_MAX); }, [](auto& w) { w.AsCurrency(); }, "currency"},
      {[](auto& w) { w.SetAsCurrency(Currency{1}); }, [](auto& w) { w.AsDateTime(); }, "DateTime"},
      {[](auto& w) {
         w.SetAsPoint({1, 2});
       },
       [](auto& w) { w.AsDateTime(); }, "DateTime"},
      {[](auto& w) { w.SetAsString(u"1"); }, [](auto& w) { w.AsBoolean(); }, "boolean"},
      {[](auto& w) {
         w.SetAsPoint({1, 2});
       },
       [](auto& w) { w.AsBoolean(); }, "boolean"},
      {[](auto& w) { w.SetAsInteger(1); }, [](auto& w) { w.AsPoint(); }, "point"},
      {[](auto& w) { w.SetAsString(u"(1,2)"); }, [](auto& w) { w.AsPoint(); }, "point"},
      {[](auto& w) { w.SetAsFloat(1); }, [](auto& w) { w.AsPointer(); }, "pointer"},
      {[](auto& w) { w.SetAsInt64(1); }, [](auto& w) { w.AsPointer(); }, "pointer"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The cases share one key, so each set also has to replace the type and payload that the case
    // before it left behind.
    cases[i].set(W());
    EXPECT_EQ(ReadError(cases[i].word), MessageOf<TrsException>([&] { cases[i].read(W()); })) << "case " << i;
  }
}

// A type code outside the known range makes every typed read raise, while the variant form quietly
// comes back empty. Setting the code alone leaves the stored 7 in place, so restoring the integer
// code makes it readable again.
TEST_F(KeyValues, CodesAboveTenAreUnreadableByEveryConversion) {
  W().SetAsInteger(7);
  W().SetKeyType(42);
  const std::pair<std::function<void()>, const char*> reads[] = {
      {[&] { W().AsString(); }, "string"},     {[&] { W().AsInteger(); }, "integer"},
      {[&] { W().AsInt64(); }, "Int64"},       {[&] { W().AsFloat(); }, "float"},
      {[&] { W().AsCurrency(); }, "currency"}, {[&] { W().AsDateTime(); }, "DateTime"},
      {[&] { W().AsBoolean(); }, "boolean"},   {[&] { W().AsPoint(); }, "point"},
      {[&] { W().AsPointer(); }, "pointer"},
  };
  for (const auto& [read, word] : reads) EXPECT_EQ(ReadError(word), MessageOf<TrsException>(read));
  EXPECT_TRUE(W().AsVariant().IsEmpty());
  W().SetKeyType(kvInteger);  // the payload was kept
  EXPECT_EQ(7, W().AsInteger());
}

TEST_F(KeyValues, TextForms) {
  // The text of each type under the default format settings. Floats are cut to 15 significant
  // digits; a currency counts ten-thousandths, so 12500 is 1.25; buffers become two-digit hex
  // bytes separated by commas; pointers are decimal. A date-time at midnight shows the date alone.
  struct Case {
    std::function<void(TrsKeyWrapper&)> set;
    const char16_t* text;
  } cases[] = {
      {[](auto& w) { w.SetAsString(u"Hello"); }, u"Hello"},
      {[](auto& w) { w.SetAsInteger(-42); }, u"-42"},
      {[](auto& w) { w.SetAsInt64(INT64_MIN); }, u"-9223372036854775808"},
      {[](auto& w) { w.SetAsFloat(1.0 / 3); }, u"0.333333333333333"},
      {[](auto& w) { w.SetAsFloat(2.5); }, u"2.5"},
      {[](auto& w) { w.SetAsCurrency(Currency{12500}); }, u"1.25"},
      {[](auto& w) { w.SetAsBoolean(true); }, u"True"},
      {[](auto& w) { w.SetAsBoolean(false); }, u"False"},
      {[](auto& w) {
         w.SetAsPoint({3, -4});
       },
       u"(3,-4)"},
      {[](auto& w) {
         w.PKeyItem->Value.SetBuffer(Bytes({0x0A, 0xFF, 0x00}));
       },
       u"0A,FF,00"},
      {[](auto& w) { w.SetAsPointer(reinterpret_cast<void*>(uintptr_t{1234567})); }, u"1234567"},
      {[](auto& w) { w.SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0)); },
       u"3/5/2024 2:07:09 PM"},
      {[](auto& w) { w.SetAsDateTime(EncodeDate(2024, 3, 5)); }, u"3/5/2024"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].set(W());
    EXPECT_EQ(cases[i].text, W().AsString()) << "case " << i;
  }
}

TEST_F(KeyValues, TextFormsFollowTheLocaleSeparator) {
  // Changes a global setting, which the fixture's TearDown puts back. The separator applies both
  // ways, when a float is turned into text and when text is parsed.
  FormatSettings().DecimalSeparator = u',';
  W().SetAsFloat(1.5);
  EXPECT_EQ(u"1,5", W().AsString());
  W().SetAsString(u"2,25");
  EXPECT_EQ(2.25, W().AsFloat());
  // A currency counts ten-thousandths: 2,25 times 10,000 is 22500.
  EXPECT_EQ(Currency{22500}, W().AsCurrency());
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The currency rounds
// at its fourth decimal, so 1.23456 becomes 12345.6 units and then 12346. A rule that always
// rounded halves up would fail on the first value.
TEST_F(KeyValues, NumericConversions) {
  W().SetAsDateTime(2.5);
  EXPECT_EQ(2, W().AsInteger());  // to nearest, ties to even
  EXPECT_EQ(2.5, W().AsDateTime());
  W().SetAsFloat(3.5);
  EXPECT_EQ(4, W().AsInteger());
  EXPECT_EQ(4, W().AsInt64());
  EXPECT_EQ(3.5, W().AsDateTime());  // a float reads unchanged as a date-time
  W().SetAsFloat(-2.5);
  EXPECT_EQ(-2, W().AsInteger());
  W().SetAsFloat(1.23456);
  EXPECT_EQ(Currency{12346}, W().AsCurrency());

  // Raw 25000 stands for 2.5 and raw -35000 for -3.5, so the integers 2 and -4 again follow the
  // rule of halves to even.
  W().SetAsCurrency(Currency{25000});
  EXPECT_EQ(2, W().AsInteger());
  EXPECT_EQ(2.5, W().AsFloat());
  W().SetAsCurrency(Currency{-35000});
  EXPECT_EQ(-4, W().AsInt64());
  EXPECT_TRUE(W().AsBoolean());

  // This is 2^32 + 5. An Int64 read as an integer loses its high half without an error, unlike a
  // float out of range, which raises.
  W().SetAsInt64(0x100000005LL);
  EXPECT_EQ(5, W().AsInteger());  // the low 32 bits
  EXPECT_EQ(Currency{0x100000005LL * 10000}, W().AsCurrency());
  EXPECT_EQ(double(0x100000005LL), W().AsDateTime());

  W().SetAsInteger(-7);
  EXPECT_EQ(-7, W().AsInt64());
  EXPECT_EQ(Currency{-70000}, W().AsCurrency());
  EXPECT_EQ(-7.0, W().AsFloat());

  // True is stored as -1 but converts to 1, so code that looks at the slot directly must test for
  // nonzero and not compare with 1.
  W().SetAsBoolean(true);
  EXPECT_EQ(-1, W().PKeyItem->Value.VBoolean());
  EXPECT_EQ(1, W().AsInteger());
}

TEST_F(KeyValues, TextParsing) {
  // A leading dollar sign marks hexadecimal digits.
  W().SetAsString(u"$FF");
  EXPECT_EQ(255, W().AsInteger());
  W().SetAsString(u"9223372036854775807");
  EXPECT_EQ(INT64_MAX, W().AsInt64());
  W().SetAsString(u"-1.5E2");
  EXPECT_EQ(-150.0, W().AsFloat());
  W().SetAsString(u"abc");
  try {
    // The type is readable here and only its content is not a number. The parser's own
    // EConvertError therefore comes through, not the TrsException of a refused type.
    W().AsInteger();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ("'abc' is not a valid integer value", e.what());
  }
  EXPECT_THROW(W().AsDateTime(), EConvertError);
  // The two words are recognised in any case. Other text, such as the "1" in the table of refused
  // reads, raises.
  for (const char16_t* yes : {u"True", u"true", u"TRUE"}) {
    W().SetAsString(yes);
    EXPECT_TRUE(W().AsBoolean());
  }
  W().SetAsString(u"fAlSe");
  EXPECT_FALSE(W().AsBoolean());
  W().SetAsString(u"3/5/2024 2:07:09 PM");
  // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, enough for rounding in the
  // time fraction and far below the one-second steps of the text.
  EXPECT_NEAR(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), W().AsDateTime(), 1e-9);
}

// A buffer is taken as the raw little-endian bytes of the requested type and must match its size
// exactly: 4 bytes for an integer, 8 for Int64, float, date-time and currency. The bytes 78 56 34
// 12 give 0x12345678, and the same four are refused as an Int64, not widened.
TEST_F(KeyValues, BufferConversionsNeedTheExactSize) {
  W().PKeyItem->Value.SetBuffer(Bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(0x12345678, W().AsInteger());
  EXPECT_EQ(ReadError("Int64"), MessageOf<TrsException>([&] { W().AsInt64(); }));
  const double d = 1234.5;
  // The length of 8 is given because the bytes of a double may include zeros, at which a string
  // built without it would stop.
  W().PKeyItem->Value.SetBuffer(std::string(reinterpret_cast<const char*>(&d), 8));
  EXPECT_EQ(1234.5, W().AsFloat());
  EXPECT_EQ(1234.5, W().AsDateTime());
  EXPECT_EQ(ReadError("integer"), MessageOf<TrsException>([&] { W().AsInteger(); }));
  W().PKeyItem->Value.SetBuffer(Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(1, W().AsInt64());
  // The eight bytes are the raw count of ten-thousandths, so this 1 means 0.0001 and not one whole
  // unit.
  EXPECT_EQ(Currency{1}, W().AsCurrency());
  EXPECT_EQ(ReadError("boolean"), MessageOf<TrsException>([&] { W().AsBoolean(); }));
}

// For texts and buffers the result is the address of the key's own data, valid only until the
// value changes. Empty text gives null.
TEST_F(KeyValues, PointersGiveAddresses) {
  W().SetAsString(u"text");
  EXPECT_EQ(static_cast<const void*>(W().PKeyItem->Value.VString().data()), W().AsPointer());
  W().SetAsString(u"");
  EXPECT_EQ(nullptr, W().AsPointer());
  W().PKeyItem->Value.SetBuffer("ab");
  EXPECT_EQ(static_cast<const void*>(W().PKeyItem->Value.VBuffer().data()), W().AsPointer());
  W().SetAsInteger(-1);
  // The 32-bit value is extended with zeros, not with its sign, so -1 becomes 0xFFFFFFFF in a
  // 64-bit pointer as well.
  EXPECT_EQ(reinterpret_cast<void*>(uintptr_t{0xFFFFFFFFu}), W().AsPointer());
  int target = 0;
  s.WritePointer(kKey, &target);
  EXPECT_EQ(&target, s.ReadPointer(kKey, nullptr));
  EXPECT_EQ(&target, s.ReadPointer(u"\\missing", &target));
}

// Truth depends on the bits of the slot and not on the number. Negative zero equals 0.0, yet its
// sign bit makes it true. The Int64 value 0x100000000 has 32 low bits of zero, so a test of the
// low half alone would call it false.
TEST_F(KeyValues, BooleanFromFloatLooksAtEveryBit) {
  W().SetAsFloat(0.0);
  EXPECT_FALSE(W().AsBoolean());
  W().SetAsFloat(-0.0);
  EXPECT_TRUE(W().AsBoolean());  // the sign bit is set
  W().SetAsInt64(0x100000000LL);
  EXPECT_TRUE(W().AsBoolean());
}

// ---- Variants -------------------------------------------------------------------------------

TEST_F(KeyValues, VariantForms) {
  // Each kind of value maps to one variant kind: text to an OLE string, a buffer to an 8-bit
  // string, a pointer to a 64-bit integer. A point has no variant form and comes back empty,
  // without an error.
  W().SetAsString(u"t");
  EXPECT_EQ(Variant::FromOleStr(u"t"), W().AsVariant());
  W().PKeyItem->Value.SetBuffer("\x01\x02");
  EXPECT_EQ(Variant::FromAnsi("\x01\x02"), W().AsVariant());
  W().SetAsInteger(3);
  EXPECT_EQ(Variant(int32_t{3}), W().AsVariant());
  W().SetAsFloat(2.5);
  EXPECT_EQ(Variant(2.5), W().AsVariant());
  W().SetAsCurrency(Currency{5});
  EXPECT_EQ(Variant(Currency{5}), W().AsVariant());
  W().SetAsDateTime(45000.5);
  EXPECT_EQ(Variant::FromDate(45000.5), W().AsVariant());
  W().SetAsBoolean(true);
  EXPECT_EQ(Variant(true), W().AsVariant());
  W().SetAsInt64(-9);
  EXPECT_EQ(Variant(int64_t{-9}), W().AsVariant());
  W().SetAsPointer(reinterpret_cast<void*>(uintptr_t{77}));
  EXPECT_EQ(Variant(int64_t{77}), W().AsVariant());
  W().SetAsPoint({1, 2});
  EXPECT_TRUE(W().AsVariant().IsEmpty());
}

TEST_F(KeyValues, WritingVariantsFollowsTheirKind) {
  // The kind of the variant chooses the key type: integers of up to 32 bits share kvInteger, and
  // both floating types become kvFloat. That slot is signed, so the unsigned 4000000000 wraps to
  // 4000000000 - 4294967296 = -294967296.
  struct Case {
    Variant value;
    uint16_t type;
    const char16_t* text;
  } cases[] = {
      {Variant(), kvEmpty, u""},
      {Variant::Null(), kvEmpty, u""},
      {Variant(int8_t{-3}), kvInteger, u"-3"},
      {Variant(uint8_t{200}), kvInteger, u"200"},
      {Variant(int16_t{-300}), kvInteger, u"-300"},
      {Variant(uint16_t{60000}), kvInteger, u"60000"},
      {Variant(int32_t{-70000}), kvInteger, u"-70000"},
      {Variant(uint32_t{4000000000u}), kvInteger, u"-294967296"},
      {Variant(1.5f), kvFloat, u"1.5"},
      {Variant(2.25), kvFloat, u"2.25"},
      {Variant(Currency{12345}), kvCurrency, u"1.2345"},
      {Variant::FromDate(EncodeDate(2024, 3, 5)), kvDateTime, u"3/5/2024"},
      {Variant(u"wide"), kvString, u"wide"},
      {Variant::FromOleStr(u"ole"), kvString, u"ole"},
      {Variant::FromAnsi("ansi"), kvString, u"ansi"},
      {Variant(true), kvBoolean, u"True"},
      {Variant(int64_t{1} << 40), kvInt64, u"1099511627776"},
  };
  for (const Case& c : cases) {
    // Sets known options before every write, so that the last check of the loop can show that
    // writing a variant changes the type and value but not the options.
    W().SetKeyOptions(0x0105);
    s.SetValue(kKey, c.value);
    EXPECT_EQ(c.type, W().KeyType()) << WideToUtf8(c.text);
    EXPECT_EQ(c.text, W().AsString());
    EXPECT_EQ(0x0105, W().KeyOptions());
  }
  W().SetAsBoolean(true);
  s.SetValue(kKey, Variant(false));
  EXPECT_EQ(0, W().PKeyItem->Value.VBoolean());
}

// Arrays, unsigned 64-bit integers and error values match no key type. Writing one raises nothing:
// it drops the old payload and keeps the old type code, so the key reads as an empty string.
// Writing an empty or null variant differs, since that turns the type into kvEmpty.
TEST_F(KeyValues, VariantsWithoutAKeyTypeEmptyTheValue) {
  Variant array = Variant::CreateArray(0, 1, varVariant);
  for (const Variant& v : {array, Variant(uint64_t{5}), Variant::FromError(3)}) {
    W().SetAsString(u"old");
    s.SetValue(kKey, v);
    EXPECT_EQ(kvString, W().KeyType());
    EXPECT_EQ(u"", W().AsString());
    EXPECT_EQ(TrsKeyValue::pkPlain, W().PKeyItem->Value.PayloadKind());
  }
}

TEST(TrsStorage, ValueOfAMissingKeyIsEmpty) {
  TrsStorage s(nullptr);
  EXPECT_TRUE(s.Value(u"\\nothing").IsEmpty());
  // Asking for the value of a missing key must not create the key as a side effect.
  EXPECT_EQ(0, s.TotalKeyCount());
  s.SetValue(u"\\a\\b", Variant(int32_t{5}));
  EXPECT_EQ(Variant(int32_t{5}), s.GetValue(u"\\a\\b"));
  s.SetValue(u"\\a\\\\b", Variant(int32_t{5}));  // can't be created: ignored
  EXPECT_EQ(1, s.TotalKeyCount());
}

// ---- Read and Write operations --------------------------------------------------------------

TEST(TrsStorage, ReadsReturnTheDefaultOnlyForAMissingKey) {
  // One missing key is asked for in each type, so every read has to hand back its own default. The
  // key count at the end shows that none of them created it. ReadPoint takes no default and gives
  // the zero point.
  TrsStorage s(nullptr);
  EXPECT_EQ(u"def", s.ReadString(u"\\k", u"def"));
  EXPECT_EQ(7, s.ReadInteger(u"\\k", 7));
  EXPECT_EQ(-8, s.ReadInt64(u"\\k", -8));
  EXPECT_EQ(1.5, s.ReadFloat(u"\\k", 1.5));
  EXPECT_EQ(Currency{3}, s.ReadCurrency(u"\\k", Currency{3}));
  EXPECT_EQ(4.5, s.ReadDateTime(u"\\k", 4.5));
  EXPECT_TRUE(s.ReadBoolean(u"\\k", true));
  EXPECT_EQ((TPoint{0, 0}), s.ReadPoint(u"\\k"));
  EXPECT_EQ(0, s.TotalKeyCount());

  s.WritePoint(u"\\k", {5, 6});
  EXPECT_THROW(s.ReadInteger(u"\\k", 7), TrsException);  // a default does not hide the type
  EXPECT_EQ((TPoint{5, 6}), s.ReadPoint(u"\\k"));
}

TEST(TrsStorage, WritesCreateSectionsAndSetTheType) {
  TrsStorage s(nullptr);
  s.WriteBoolean(u"\\a\\bool", true);
  s.WriteCurrency(u"\\a\\cur", Currency{15000});
  s.WriteDateTime(u"\\a\\date", 45000.25);
  s.WriteFloat(u"\\a\\float", 0.5);
  // The smallest values of both integer types are used, because an implementation that negated
  // them or passed them through a double or a narrower type would be likely to damage them.
  s.WriteInt64(u"\\a\\i64", INT64_MIN);
  s.WriteInteger(u"\\a\\int", INT32_MIN);
  s.WritePoint(u"\\a\\pt", {-1, 1});
  s.WriteString(u"\\a\\str", u"text");
  const std::pair<const char16_t*, int> types[] = {
      {u"bool", kvBoolean}, {u"cur", kvCurrency}, {u"date", kvDateTime}, {u"float", kvFloat},
      {u"i64", kvInt64},    {u"int", kvInteger},  {u"pt", kvPoint},      {u"str", kvString},
  };
  // The keys were written by absolute path and are read from here on by name alone, which works
  // only because the root is now their section.
  s.SetRootSection(u"a");
  for (const auto& [name, type] : types) EXPECT_EQ(type, s.KeyType(name)) << WideToUtf8(name);
  EXPECT_TRUE(s.ReadBoolean(u"bool", false));
  EXPECT_EQ(Currency{15000}, s.ReadCurrency(u"cur", {}));
  EXPECT_EQ(45000.25, s.ReadDateTime(u"date", 0));
  EXPECT_EQ(0.5, s.ReadFloat(u"float", 0));
  EXPECT_EQ(INT64_MIN, s.ReadInt64(u"i64", 0));
  EXPECT_EQ(INT32_MIN, s.ReadInteger(u"int", 0));
  EXPECT_EQ((TPoint{-1, 1}), s.ReadPoint(u"pt"));
  EXPECT_EQ(u"text", s.ReadString(u"str", u""));
  s.WriteString(u"str", u"other");  // an existing key is overwritten
  EXPECT_EQ(u"other", s.ReadString(u"\\a\\str", u""));
  // Eight types were written and one key was written twice, so the overwrite added no second
  // entry.
  EXPECT_EQ(8, s.KeyCount());
}

// Both lists cover the direct children of the current section only, replace what the target list
// held and sort without regard to case: x comes before Y, although Y has the lower character code.
// An empty root stands for the top level.
TEST(TrsStorage, KeyListAndSectionListNameTheCurrentSection) {
  TrsStorage s(nullptr);
  s.WriteInteger(u"\\a\\k2", 1);
  s.WriteInteger(u"\\a\\K1", 1);
  s.SectionAdd(u"\\a\\Y");
  s.SectionAdd(u"\\a\\x");
  s.WriteInteger(u"\\top", 1);
  s.SetRootSection(u"a");
  TStringList list;
  list.Add(u"stale");
  s.KeyList(list);
  EXPECT_EQ(u"K1\r\nk2\r\n", list.Text());
  s.SectionList(list);
  EXPECT_EQ(u"x\r\nY\r\n", list.Text());
  s.SetRootSection(u"");
  s.KeyList(list);
  EXPECT_EQ(u"top\r\n", list.Text());
  s.SectionList(list);
  EXPECT_EQ(u"a\r\n", list.Text());
}

// ---- Value slot, equality and type codes ------------------------------------------------------

TEST(TrsKeyValue, EqualValueByType) {
  // Builds each operand in a fresh value, so nothing left over from another case can influence the
  // comparison.
  auto make = [](const std::function<void(TrsKeyValue&)>& set) {
    TrsKeyValue v;
    set(v);
    return v;
  };
  // Date-times count days, so a millisecond is 1/86400000. Half of one still counts as equal and
  // two do not; the limit lies somewhere between.
  const double ms = 1.0 / 86400000.0;
  // Floats compare as numbers, so NaN differs from itself and the two zeros are equal, unlike the
  // boolean conversion, which looks at bits. Booleans compare by truth, so -1 and 1 match.
  // Different types are never equal here, even when both hold 1. Two values with the unknown code
  // 11 are equal although their slots differ.
  struct Case {
    TrsKeyValue a, b;
    bool equal;
    const char* what;
  } cases[] = {
      {make([](auto& v) { v.SetDateTime(100.0); }), make([&](auto& v) { v.SetDateTime(100.0 + ms / 2); }),
       true, "date-times half a millisecond apart"},
      {make([](auto& v) { v.SetDateTime(100.0); }), make([&](auto& v) { v.SetDateTime(100.0 + 2 * ms); }),
       false, "date-times two milliseconds apart"},
      {make([](auto& v) { v.SetBuffer("abc"); }), make([](auto& v) { v.SetBuffer("ab"); }), false,
       "buffer prefix"},
      {make([](auto& v) { v.SetBuffer("abc"); }), make([](auto& v) { v.SetBuffer("abc"); }), true, "buffers"},
      {make([](auto& v) { v.SetString(u"a"); }), make([](auto& v) { v.SetString(u"A"); }), false,
       "text case"},
      {make([](auto& v) { v.SetFloat(NAN); }), make([](auto& v) { v.SetFloat(NAN); }), false, "NaN"},
      {make([](auto& v) { v.SetFloat(0.0); }), make([](auto& v) { v.SetFloat(-0.0); }), true, "signed zeros"},
      {make([](auto& v) { v.SetBoolean(true); }), make([](auto& v) { v.SetPlain(kvBoolean, 1); }), true,
       "booleans -1 and 1"},
      {make([](auto& v) { v.SetInteger(1); }), make([](auto& v) { v.SetInt64(1); }), false, "types differ"},
      {make([](auto& v) {
         v.SetPoint({1, 2});
       }),
       make([](auto& v) {
         v.SetPoint({1, 3});
       }),
       false, "points"},
      {make([](auto& v) { v.SetPlain(kvEmpty, 0); }), make([](auto& v) { v.SetPlain(kvEmpty, 0); }), true,
       "empty"},
      {make([](auto& v) { v.SetPlain(11, 1); }), make([](auto& v) { v.SetPlain(11, 2); }), true, "code 11"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, c.a.EqualValue(c.b)) << c.what;

  TrsKeyItem item;
  item.Value.SetInteger(3);
  item.Value.Options = 1;
  TrsKeyWrapper w;
  // The wrapper needs no storage; it works on whatever record it is pointed at. The record is a
  // local here and has to outlive its use through the wrapper.
  w.PKeyItem = &item;
  TrsKeyValue other;
  other.SetInteger(3);
  EXPECT_TRUE(w.EqualValue(&other));  // options are not compared
}

// A copy has its own payload, so changing or freeing one value cannot affect the other. A move
// hands the payload over and leaves the source as a plain value with nothing to release.
TEST(TrsKeyValue, CopiesAreDeepAndMovesEmptyTheSource) {
  TrsKeyValue a;
  a.Options = 9;
  a.SetString(u"payload text");
  TrsKeyValue b = a;
  EXPECT_NE(a.PayloadAddress(), b.PayloadAddress());
  EXPECT_EQ(u"payload text", b.VString());
  EXPECT_EQ(9, b.Options);
  TrsKeyValue c = std::move(a);
  EXPECT_EQ(u"payload text", c.VString());
  EXPECT_EQ(TrsKeyValue::pkPlain, a.PayloadKind());  // NOLINT(bugprone-use-after-move)
  // Assigning a value to itself must not release the payload before it has been copied.
  c = c;
  EXPECT_EQ(u"payload text", c.VString());
  b.SetBuffer("bytes");
  // The target holds text and the source a buffer, so the assignment has to release one kind of
  // payload and take on the other.
  c = b;
  EXPECT_EQ("bytes", c.VBuffer());
  c = TrsKeyValue();
  EXPECT_EQ(kvEmpty, c.kvType);
  // A value set from its own payload.
  b.SetBuffer(b.VBuffer().substr(1));
  EXPECT_EQ("ytes", b.VBuffer());
}

TEST(TrsKeyValue, ClearKeepsTypeAndOptions) {
  TrsKeyItem item;
  item.Value.Options = 0x80;
  item.Value.SetString(u"x");
  TrsKeyWrapper w;
  w.PKeyItem = &item;
  // Clear removes only the content. The type code and the options stay, so a cleared string key is
  // still a string key, but with zero bits and no payload.
  w.Clear();
  EXPECT_EQ(kvString, item.Value.kvType);
  EXPECT_EQ(0x80, item.Value.Options);
  EXPECT_EQ(0u, item.Value.Bits());
  EXPECT_EQ(nullptr, item.Value.PayloadAddress());

  TrsKeyValue source;
  source.Options = 3;
  source.SetInt64(5);
  // Takes over the whole value, options included: the 0x80 set above becomes the 3 of the source.
  w.AssignValue(&source);
  EXPECT_EQ(3, item.Value.Options);
  EXPECT_EQ(kvInt64, item.Value.kvType);
  TrsKeyValue target;
  target.SetString(u"old");
  item.Value.SetString(u"copied");
  // The opposite direction, out of the record. The target's old text is replaced and the options
  // go along here too.
  w.AssignValueTo(&target);
  EXPECT_EQ(u"copied", target.VString());
  EXPECT_EQ(3, target.Options);
}

// Text and buffers are two views of the same bytes, so changing between them keeps the content:
// "AB" is 41 00 42 00. Plain types share one slot, whose bits stay when one plain code replaces
// another. Between an owned payload and a known plain type nothing can be carried over, and the
// value is emptied.
TEST(TrsKeyValue, TypeChangesKeepOrConvertThePayload) {
  TrsKeyValue v;
  v.SetString(u"AB");
  v.ChangeType(kvBuffer);
  EXPECT_EQ(std::string("A\0B\0", 4), v.VBuffer());
  v.ChangeType(kvString);
  EXPECT_EQ(u"AB", v.VString());
  v.SetBuffer("xyz");
  v.ChangeType(kvString);
  // The bytes 78 79 7A do not fill two UTF-16 units. The first two make U+7978, and the last one
  // is completed with a zero byte to give "z".
  EXPECT_EQ(WideString(u"\u7978z"), WideString(v.VString()));  // "xy" and a last odd byte
  v.SetFloat(2.5);
  v.ChangeType(kvDateTime);  // plain to plain: the slot stays
  EXPECT_EQ(2.5, v.VDateTime());
  v.ChangeType(kvString);  // a plain value is no text: emptied
  EXPECT_EQ(kvString, v.kvType);
  EXPECT_EQ(0u, v.Bits());
  v.SetString(u"text");
  v.ChangeType(kvInteger);  // owned text into a plain code: released and emptied
  EXPECT_EQ(0, v.VInteger());
  EXPECT_EQ(nullptr, v.PayloadAddress());

  TrsStorage s(nullptr);
  s.WriteString(u"\\k", u"kept");
  // An unknown code keeps the owned text, unlike the change to kvInteger above, so setting the
  // string code again at the end brings "kept" back.
  s.SetKeyType(u"\\k", 300);
  EXPECT_EQ(300, s.KeyType(u"\\k"));
  // 70000 exceeds 65535, the largest 16-bit code. Cut to 16 bits it would have become 4464; the
  // call is ignored and 300 stays.
  s.SetKeyType(u"\\k", 70000);  // not a 16-bit code: ignored
  EXPECT_EQ(300, s.KeyType(u"\\k"));
  s.SetKeyType(u"\\k", kvString);
  EXPECT_EQ(u"kept", s.ReadString(u"\\k", u""));
}

// A wrapper that points at no record accepts writes and drops them, and reports an empty name and
// the type kvEmpty. Even so it is not the same as an empty key, whose integer reads as 0: here the
// read raises. Code that relies on KeyType alone cannot tell the two apart.
TEST(TrsKeyWrapper, WithoutARecordSettersDoNothingAndReadsRaise) {
  TrsKeyWrapper w;
  w.SetAsInteger(1);
  w.SetAsVariant(Variant(1.5));
  w.Clear();
  EXPECT_EQ(u"", w.Name());
  EXPECT_EQ(kvEmpty, w.KeyType());
  EXPECT_THROW(w.AsInteger(), TrsException);
  EXPECT_TRUE(w.AsVariant().IsEmpty());
  // Neither side has a value here, and that does not count as equal.
  EXPECT_FALSE(w.EqualValue(nullptr));
}
