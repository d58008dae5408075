// TrsKeyWrapper: conversions of the designated key's value between key types, texts and Variants.
#include <cmath>

#include "platform/core/Coding.h"
#include "platform/locale/Format.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

namespace {

// Round to nearest, ties to even; false for NaN, infinities and values outside 64 bits.
bool RoundToInt64(double value, int64_t& result) {
  // NaN has to be caught here, because comparisons with it are false and it would pass the range
  // check below into an undefined cast.
  if (!std::isfinite(value)) return false;
  double whole = std::floor(value);
  // Since floor rounds down, the fraction lies in [0, 1) for negative values too, and one test
  // serves both signs: 2.5 gives 2 and 0.5 and stays 2, 3.5 goes up to 4, and -2.5 gives -3 and
  // 0.5, where -3 is odd, so it goes up to -2.
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  // The bounds are -2^63, which fits, and 2^63, which doesn't; the largest int64_t has no exact
  // double, so the upper test must be >= against 2^63. Casting a value outside the range would be
  // undefined.
  if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return false;
  result = static_cast<int64_t>(whole);
  return true;
}

// A currency amount rounded to whole units, ties to even.
int64_t RoundCurrency(int64_t raw) {
  // The raw amount counts ten-thousandths. Division truncates toward zero and the rest takes the
  // sign of raw, hence one test per direction: 25000 gives 2 rest 5000 and stays 2, 35000 gives 3
  // rest 5000 and becomes 4, -15000 gives -1 rest -5000 and becomes -2.
  int64_t units = raw / 10000;
  const int64_t rest = raw % 10000;
  if (rest > 5000 || (rest == 5000 && (units & 1))) ++units;
  if (rest < -5000 || (rest == -5000 && (units & 1))) --units;
  return units;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Widens char by char with no code page conversion, so it suits ASCII text such as hex digits and
// nothing beyond it.
WideString WidenAscii(const AnsiString& s) { return WideString(s.begin(), s.end()); }

}  // namespace

// ---- Designation and names ------------------------------------------------------------------

void TrsKeyWrapper::SetStorage(TrsStorage* storage) {
  FStorage = storage;
  // The cached index refers to the previous storage's section table and means nothing in the new
  // one.
  FCacheSectionIdx = -1;
}

// Returns -1 without a storage, without a designated key and for a top-level key; callers take any
// negative index as "no section". The index found last time is handed back to the lookup as its
// starting hint, which is why this const method updates the cache.
int TrsKeyWrapper::OwningSectionIndex() const {
  if (!FStorage || !PKeyItem || PKeyItem->SectionId == 0) return -1;
  FCacheSectionIdx = FStorage->SectionIndexOfId(PKeyItem->SectionId, FCacheSectionIdx);
  return FCacheSectionIdx;
}

WideString TrsKeyWrapper::Name() const { return PKeyItem ? PKeyItem->Name : WideString(); }

WideString TrsKeyWrapper::SectionName() const {
  const int idx = OwningSectionIndex();
  return idx < 0 ? WideString() : FStorage->FSectionList[idx].Name;
}

WideString TrsKeyWrapper::SectionFullName() const {
  const int idx = OwningSectionIndex();
  return idx < 0 ? WideString() : FStorage->SectionFullNameOf(idx);
}

int TrsKeyWrapper::SectionLevel() const {
  const int idx = OwningSectionIndex();
  return idx < 0 ? 0 : FStorage->SectionLevelOf(idx);
}

// With no key designated the result is just "\", so error messages can be built even then. A
// top-level key K gives "\K", and a key K whose section's full name is A\B gives "\A\B\K".
WideString TrsKeyWrapper::FullName() const {
  WideString result(1, u'\\');
  const int idx = OwningSectionIndex();
  if (idx >= 0) {
    result += FStorage->SectionFullNameOf(idx);
    result += u'\\';
  }
  if (PKeyItem) result += PKeyItem->Name;
  return result;
}

// Must not return: the readers call it on a missing key just before dereferencing PKeyItem, and
// again as their last statement in place of a return value.
void TrsKeyWrapper::RaiseReadError(const char16_t* typeWord) const {
  rsRaiseError(eaGetKeyValue, rsFormat(SrsCantReadKey, {FullName(), typeWord}));
}

// ---- Value slot -----------------------------------------------------------------------------

void TrsKeyWrapper::Clear() {
  if (PKeyItem) PKeyItem->Value.Clear();
}

// A deep copy that takes the type code and the option bits along with the payload, so the key's
// former options are replaced too.
void TrsKeyWrapper::AssignValue(const TrsKeyValue* pKey) {
  if (PKeyItem && pKey) PKeyItem->Value = *pKey;
}

void TrsKeyWrapper::AssignValueTo(TrsKeyValue* pKey) const {
  if (PKeyItem && pKey) *pKey = PKeyItem->Value;
}

// A missing key or a null argument compares as different, even when both are missing.
bool TrsKeyWrapper::EqualValue(const TrsKeyValue* pKey) const {
  return PKeyItem && pKey && PKeyItem->Value.EqualValue(*pKey);
}

uint16_t TrsKeyWrapper::KeyType() const { return PKeyItem ? PKeyItem->Value.kvType : uint16_t{kvEmpty}; }
// Changes the type, not the representation: an integer 5 set to kvString becomes empty text, not
// "5", and set to kvFloat it keeps its slot bits, which then read as a different number. To
// convert, read through an As... method and write the result back.
void TrsKeyWrapper::SetKeyType(uint16_t code) {
  if (PKeyItem) PKeyItem->Value.ChangeType(code);
}
uint16_t TrsKeyWrapper::KeyOptions() const { return PKeyItem ? PKeyItem->Value.Options : 0; }
void TrsKeyWrapper::SetKeyOptions(uint16_t options) {
  if (PKeyItem) PKeyItem->Value.Options = options;
}

// ---- Reading --------------------------------------------------------------------------------

WideString TrsKeyWrapper::AsString() const {
  if (!PKeyItem) RaiseReadError(SrsTypeString);
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvEmpty:
      return WideString();
    case kvString:
      return WideString(v.VString());
    case kvBuffer:
      // Bytes come out as hex digits, never as the characters they may stand for.
      return WidenAscii(rsBufferToHex(v.VBuffer()));
    case kvInteger:
      return IntToStr(v.VInteger());
    case kvInt64:
      return IntToStr(v.VInt64());
    case kvFloat:
      return FloatToStr(v.VDouble());
    case kvCurrency:
      return CurrToStr(Currency::FromRaw(v.VCurrency()));
    case kvDateTime:
      return DateTimeToStr(v.VDateTime());
    case kvBoolean:
      // Fixed words, not localized ones, because AsBoolean compares texts with these same two.
      return v.VBoolean() != 0 ? WideString(u"True") : WideString(u"False");
    case kvPoint: {
      WideString text(1, u'(');
      text += IntToStr(v.X());
      text += u',';
      text += IntToStr(v.Y());
      text += u')';
      return text;
    }
    case kvPointer:
      // Printed as a signed decimal, so an address with the top bit set shows as negative.
      return IntToStr(static_cast<int64_t>(v.VPointer()));
    default:
      RaiseReadError(SrsTypeString);
  }
}

int32_t TrsKeyWrapper::AsInteger() const {
  if (!PKeyItem) RaiseReadError(SrsTypeInteger);
  const TrsKeyValue& v = PKeyItem->Value;
  int64_t r = 0;
  switch (v.kvType) {
    // An empty key reads whatever its plain slot holds. That is usually 0, but a kvInteger 7 whose
    // type was changed to kvEmpty keeps its slot and still reads 7 here.
    case kvEmpty:
    case kvInteger:
      return v.VInteger();
    case kvInt64:
      // Keeps the low 32 bits instead of raising, so 4294967297 reads as 1; floats and currency
      // amounts out of range raise.
      return static_cast<int32_t>(static_cast<uint32_t>(v.VInt64()));
    case kvString:
      return StrToInt(v.VString());
    case kvFloat:
    case kvDateTime:
      // The range is tested after rounding, so 2147483647.4 still fits while 2147483647.5 rounds
      // to 2147483648 and raises.
      if (RoundToInt64(v.VDouble(), r) && FitsInt32(r)) return static_cast<int32_t>(r);
      break;
    case kvCurrency:
      r = RoundCurrency(v.VCurrency());
      if (FitsInt32(r)) return static_cast<int32_t>(r);
      break;
    case kvBoolean:
      // True is stored as -1 but reads as 1.
      return v.VBoolean() != 0 ? 1 : 0;
    case kvBuffer:
      // The bytes are taken as a little-endian integer, and just when there are exactly four; any
      // other length raises.
      if (v.VBuffer().size() == 4) return LoadLE<int32_t>(v.VBuffer().data());
      break;
  }
  RaiseReadError(SrsTypeInteger);
}

int64_t TrsKeyWrapper::AsInt64() const {
  if (!PKeyItem) RaiseReadError(SrsTypeInt64);
  const TrsKeyValue& v = PKeyItem->Value;
  int64_t r = 0;
  // Date-times and booleans, which AsInteger converts, have no case here and end in the read
  // error.
  switch (v.kvType) {
    case kvEmpty:
    case kvInt64:
      return v.VInt64();
    case kvString:
      return StrToInt64(v.VString());
    case kvInteger:
      return v.VInteger();
    case kvFloat:
      if (RoundToInt64(v.VDouble(), r)) return r;
      break;
    case kvCurrency:
      // Needs no range check, since dividing by 10000 always leaves a value that fits.
      return RoundCurrency(v.VCurrency());
    case kvBuffer:
      if (v.VBuffer().size() == 8) return LoadLE<int64_t>(v.VBuffer().data());
      break;
  }
  RaiseReadError(SrsTypeInt64);
}

double TrsKeyWrapper::AsFloat() const {
  if (!PKeyItem) RaiseReadError(SrsTypeFloat);
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvEmpty:
    case kvFloat:
      return v.VDouble();
    case kvString:
      return StrToFloat(v.VString());
    case kvInteger:
      return v.VInteger();
    case kvInt64:
      return static_cast<double>(v.VInt64());
    case kvCurrency:
      return static_cast<double>(v.VCurrency()) / 10000.0;
    case kvBuffer:
      if (v.VBuffer().size() == 8) return LoadLE<double>(v.VBuffer().data());
      break;
  }
  RaiseReadError(SrsTypeFloat);
}

Currency TrsKeyWrapper::AsCurrency() const {
  if (!PKeyItem) RaiseReadError(SrsTypeCurrency);
  const TrsKeyValue& v = PKeyItem->Value;
  // 922337203685477, the largest whole amount whose count of ten-thousandths still fits in 64
  // bits. The kvFloat and kvInt64 cases refuse larger amounts because scaling them would overflow.
  constexpr int64_t kMaxUnits = INT64_MAX / 10000;
  switch (v.kvType) {
    case kvEmpty:
    case kvCurrency:
      return Currency::FromRaw(v.VCurrency());
    case kvFloat: {
      const double d = v.VDouble();
      if (std::isfinite(d) && std::fabs(d) < 922337203685477.0) return DoubleToCurr(d);
      break;
    }
    case kvString:
      return StrToCurr(v.VString());
    case kvInteger:
      return Currency::FromUnits(v.VInteger());
    case kvInt64:
      if (v.VInt64() >= -kMaxUnits && v.VInt64() <= kMaxUnits) return Currency::FromUnits(v.VInt64());
      break;
    case kvBuffer:
      // Eight bytes are the raw count of ten-thousandths, not whole units: a stored 15000 reads as
      // 1.5.
      if (v.VBuffer().size() == 8) return Currency::FromRaw(LoadLE<int64_t>(v.VBuffer().data()));
      break;
  }
  RaiseReadError(SrsTypeCurrency);
}

TDateTime TrsKeyWrapper::AsDateTime() const {
  if (!PKeyItem) RaiseReadError(SrsTypeDateTime);
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvEmpty:
    case kvFloat:
    case kvDateTime:
      return v.VDouble();
    case kvString:
      return StrToDateTime(v.VString());
    case kvInteger:
      // Whole numbers become whole days, with no time of day.
      return v.VInteger();
    case kvInt64:
      return static_cast<double>(v.VInt64());
    case kvBuffer:
      if (v.VBuffer().size() == 8) return LoadLE<double>(v.VBuffer().data());
      break;
  }
  RaiseReadError(SrsTypeDateTime);
}

bool TrsKeyWrapper::AsBoolean() const {
  if (!PKeyItem) RaiseReadError(SrsTypeBoolean);
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvEmpty:
    case kvInteger:
    case kvBoolean:
      return v.VInteger() != 0;
    case kvInt64:
      return v.VInt64() != 0;
    case kvFloat:
    case kvCurrency:
      return v.Bits() != 0;
    case kvString:
      // Texts other than these two words raise, numbers such as "1" included.
      if (rsCompareText(v.VString(), u"True") == 0) return true;
      if (rsCompareText(v.VString(), u"False") == 0) return false;
      break;
  }
  RaiseReadError(SrsTypeBoolean);
}

TPoint TrsKeyWrapper::AsPoint() const {
  if (!PKeyItem) RaiseReadError(SrsTypePoint);
  const TrsKeyValue& v = PKeyItem->Value;
  // An empty key passes and gives (0,0) when its slot is zero, as X and Y are the low and high
  // halves of the slot.
  if (v.kvType != kvEmpty && v.kvType != kvPoint) RaiseReadError(SrsTypePoint);
  return TPoint{v.X(), v.Y()};
}

void* TrsKeyWrapper::AsPointer() const {
  if (!PKeyItem) RaiseReadError(SrsTypePointer);
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvString:
    case kvBuffer:
      // Points into the key's own block, so it goes stale once the value is changed, cleared or
      // destroyed. It is null for empty text or bytes, and the block has no terminating zero, so
      // the length must come from elsewhere.
      return const_cast<void*>(v.PayloadAddress());
    case kvInteger:
      // Going through uint32_t zero-extends: -1 becomes 0xFFFFFFFF on a 64-bit platform rather
      // than an address with all bits set.
      return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(v.VInteger())));
    case kvPointer:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(v.VPointer()));
  }
  RaiseReadError(SrsTypePointer);
}

Variant TrsKeyWrapper::AsVariant() const {
  // Unlike the other readers, a missing key gives an empty Variant here instead of raising.
  if (!PKeyItem) return Variant();
  const TrsKeyValue& v = PKeyItem->Value;
  switch (v.kvType) {
    case kvString:
      return Variant::FromOleStr(WideString(v.VString()));
    case kvBuffer:
      // Does not round-trip: SetAsVariant has no branch that writes kvBuffer and stores string
      // Variants as kvString.
      return Variant::FromAnsi(AnsiString(v.VBuffer()));
    case kvInteger:
      return Variant(v.VInteger());
    case kvFloat:
      return Variant(v.VDouble());
    case kvCurrency:
      return Variant(Currency::FromRaw(v.VCurrency()));
    case kvDateTime:
      return Variant::FromDate(v.VDateTime());
    case kvBoolean:
      return Variant(v.VBoolean() != 0);
    case kvInt64:
    case kvPointer:
      // Pointers travel as 64-bit integers, so writing this Variant back makes the key a kvInt64.
      return Variant(v.VInt64());
    default:  // kvEmpty, kvPoint and codes above kvPointer
      return Variant();
  }
}

// ---- Writing --------------------------------------------------------------------------------

void TrsKeyWrapper::SetAsString(WideStringView value) {
  // Without a designated key this and the other setters do nothing, while the typed readers raise.
  // The value may be a view of this key's own text, since SetString copies it before releasing the
  // old payload.
  if (PKeyItem) PKeyItem->Value.SetString(value);
}
void TrsKeyWrapper::SetAsInteger(int32_t value) {
  if (PKeyItem) PKeyItem->Value.SetInteger(value);
}
void TrsKeyWrapper::SetAsInt64(int64_t value) {
  if (PKeyItem) PKeyItem->Value.SetInt64(value);
}
void TrsKeyWrapper::SetAsFloat(double value) {
  if (PKeyItem) PKeyItem->Value.SetFloat(value);
}
void TrsKeyWrapper::SetAsCurrency(Currency value) {
  if (PKeyItem) PKeyItem->Value.SetCurrency(value);
}
void TrsKeyWrapper::SetAsDateTime(TDateTime value) {
  if (PKeyItem) PKeyItem->Value.SetDateTime(value);
}
void TrsKeyWrapper::SetAsBoolean(bool value) {
  if (PKeyItem) PKeyItem->Value.SetBoolean(value);
}
void TrsKeyWrapper::SetAsPoint(TPoint value) {
  if (PKeyItem) PKeyItem->Value.SetPoint(value);
}
void TrsKeyWrapper::SetAsPointer(const void* value) {
  if (PKeyItem) PKeyItem->Value.SetPointer(reinterpret_cast<uintptr_t>(value));
}

void TrsKeyWrapper::SetAsVariant(const Variant& value) {
  if (!PKeyItem) return;
  TrsKeyValue& v = PKeyItem->Value;
  // Cleared up front for the default branch, which stores nothing: a kvString key given an array
  // ends as empty text, still kvString.
  v.Clear();
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
      v.SetPlain(kvEmpty, 0);
      break;
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
      // Unsigned values above the int32_t range wrap, so a varLongWord of 4294967295 is stored as
      // -1.
      v.SetInteger(static_cast<int32_t>(static_cast<uint32_t>(value.AsInt64())));
      break;
    case varSingle:
    case varDouble:
      v.SetFloat(value.AsDouble());
      break;
    case varCurrency:
      v.SetCurrency(value.AsCurrency());
      break;
    case varDate:
      v.SetDateTime(value.AsDate());
      break;
    case varOleStr:
    case varString:
    case varUString:
      v.SetString(value.AsWideString());
      break;
    case varBoolean:
      v.SetBoolean(value.AsBoolean());
      break;
    case varInt64:
      v.SetInt64(value.AsInt64());
      break;
    default:  // arrays, varUInt64, varError, ...: emptied, type code unchanged
      break;
  }
}

}  // namespace vlmx
