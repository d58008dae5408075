// TrsStorage, typed values: Value and the typed Read and Write operations. They resolve the key
// path and go through the key wrapper's conversions.
#include "storage/core/rsStorage.h"

namespace vlmx {

// Looks the key up first and then converts through the one shared FKeyWrapper, which FindKey
// points at the record it found, so the lookup has to come before the conversion. Reads pass false
// and create nothing; a negative index yields the fallback without touching the wrapper, which may
// still refer to an earlier key. Writes pass true, so a missing key is added before its value is
// set. A lookup without creation also finishes an active TrsTreeBuilder, while one with creation
// can be answered by it.
Variant TrsStorage::GetValue(WideStringView key) {
  return FindKey(key, false) < 0 ? Variant() : FKeyWrapper.AsVariant();
}

// A negative index drops the value silently: the caller gets no result to check.
void TrsStorage::SetValue(WideStringView key, const Variant& value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsVariant(value);
}

bool TrsStorage::ReadBoolean(WideStringView key, bool defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsBoolean();
}

Currency TrsStorage::ReadCurrency(WideStringView key, Currency defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsCurrency();
}

TDateTime TrsStorage::ReadDateTime(WideStringView key, TDateTime defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsDateTime();
}

double TrsStorage::ReadFloat(WideStringView key, double defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsFloat();
}

int64_t TrsStorage::ReadInt64(WideStringView key, int64_t defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsInt64();
}

// The default stands in for a missing key only. With defValue 5, an absent key gives 5, but a key
// that exists gives whatever AsInteger makes of it.
int32_t TrsStorage::ReadInteger(WideStringView key, int32_t defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsInteger();
}

void* TrsStorage::ReadPointer(WideStringView key, void* defValue) {
  return FindKey(key, false) < 0 ? defValue : FKeyWrapper.AsPointer();
}

// The default is copied into a WideString, so the result doesn't depend on the viewed characters
// afterwards.
WideString TrsStorage::ReadString(WideStringView key, WideStringView defValue) {
  return FindKey(key, false) < 0 ? WideString(defValue) : FKeyWrapper.AsString();
}

// There is no default to pass, so a missing key looks the same as a stored point equal to
// TPoint{}.
TPoint TrsStorage::ReadPoint(WideStringView key) {
  return FindKey(key, false) < 0 ? TPoint{} : FKeyWrapper.AsPoint();
}

void TrsStorage::WriteBoolean(WideStringView key, bool value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsBoolean(value);
}

void TrsStorage::WriteCurrency(WideStringView key, Currency value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsCurrency(value);
}

void TrsStorage::WriteDateTime(WideStringView key, TDateTime value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsDateTime(value);
}

void TrsStorage::WriteFloat(WideStringView key, double value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsFloat(value);
}

void TrsStorage::WriteInt64(WideStringView key, int64_t value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsInt64(value);
}

void TrsStorage::WriteInteger(WideStringView key, int32_t value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsInteger(value);
}

void TrsStorage::WritePoint(WideStringView key, TPoint value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsPoint(value);
}

void TrsStorage::WritePointer(WideStringView key, const void* value) {
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsPointer(value);
}

// The hold is made before FindKey and released on return, after SetAsString has read the view.
void TrsStorage::WriteString(WideStringView key, WideStringView value) {
  // The value may be a name in the tables, whose record an OnKeyAdd handler may delete: records
  // are held until the value is stored.
  const THold hold(*this);
  if (FindKey(key, true) >= 0) FKeyWrapper.SetAsString(value);
}

}  // namespace vlmx
