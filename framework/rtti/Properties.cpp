#include "framework/rtti/Properties.h"

#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

using K = TTypeKind;

[[noreturn]] void InvalidType(const TPropInfo& prop) {
  throw EPropertyConvertError(u"Invalid property type: " + prop.TypeName);
}

[[noreturn]] void InvalidElement(WideStringView element) {
  throw EPropertyConvertError(u"Invalid property element: " + WideString(element));
}

void CheckWritable(const TPropInfo& prop) {
  if (!prop.Writable()) throw EPropertyError(u"Property " + prop.Name + u" is read-only");
}

WideStringView Trim(WideStringView s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

const TPropInfo* GetPropInfo(const TObject* instance, WideStringView name) {
  return instance == nullptr ? nullptr : instance->ClassType().FindProperty(name);
}

const TPropInfo& FindPropInfo(const TObject* instance, WideStringView name) {
  const TPropInfo* p = GetPropInfo(instance, name);
  if (p == nullptr) throw EPropertyError(u"Property " + WideString(name) + u" does not exist");
  return *p;
}

bool IsPublishedProp(const TObject* instance, WideStringView name) {
  return GetPropInfo(instance, name) != nullptr;
}

TTypeKind PropType(const TObject* instance, WideStringView name) { return FindPropInfo(instance, name).Kind; }

// ---------------------------------------------------------------------------------------------
// Ordinals and enumerations

int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop) {
  if (!prop.IsOrdinal()) InvalidType(prop);
  return prop.GetOrd(instance);
}

void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value) {
  if (!prop.IsOrdinal()) InvalidType(prop);
  CheckWritable(prop);
  if (prop.Kind == K::tkEnumeration && (value < 0 || value >= prop.Enum->Count()))
    InvalidElement(IntToStr(value));
  prop.SetOrd(instance, value);
}

int64_t GetOrdProp(const TObject* instance, WideStringView name) {
  return GetOrdProp(instance, FindPropInfo(instance, name));
}

void SetOrdProp(TObject* instance, WideStringView name, int64_t value) {
  SetOrdProp(instance, FindPropInfo(instance, name), value);
}

WideString GetEnumProp(const TObject* instance, const TPropInfo& prop) {
  if (prop.Kind != K::tkEnumeration) InvalidType(prop);
  return prop.Enum->Name(prop.GetOrd(instance));
}

void SetEnumProp(TObject* instance, const TPropInfo& prop, WideStringView value) {
  if (prop.Kind != K::tkEnumeration) InvalidType(prop);
  const int ordinal = prop.Enum->Value(value);
  if (ordinal < 0) InvalidElement(value);
  SetOrdProp(instance, prop, ordinal);
}

WideString GetEnumProp(const TObject* instance, WideStringView name) {
  return GetEnumProp(instance, FindPropInfo(instance, name));
}

void SetEnumProp(TObject* instance, WideStringView name, WideStringView value) {
  SetEnumProp(instance, FindPropInfo(instance, name), value);
}

// ---------------------------------------------------------------------------------------------
// Sets

WideString SetToString(const TPropInfo& prop, uint32_t bits, bool brackets) {
  if (prop.Kind != K::tkSet) InvalidType(prop);
  WideString text;
  for (int i = 0; i < prop.Enum->Count() && i < 32; ++i) {
    if ((bits & (uint32_t{1} << i)) == 0) continue;
    if (!text.empty()) text += u',';
    text += prop.Enum->Name(i);
  }
  return brackets ? u"[" + text + u"]" : text;
}

uint32_t StringToSet(const TPropInfo& prop, WideStringView text) {
  if (prop.Kind != K::tkSet) InvalidType(prop);
  text = Trim(text);
  if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') text = text.substr(1, text.size() - 2);
  uint32_t bits = 0;
  while (!Trim(text).empty()) {
    const size_t comma = text.find(u',');
    const WideStringView name = Trim(text.substr(0, comma));
    const int ordinal = prop.Enum->Value(name);
    if (ordinal < 0) InvalidElement(name);
    bits |= uint32_t{1} << ordinal;
    if (comma == WideStringView::npos) break;
    text.remove_prefix(comma + 1);
  }
  return bits;
}

WideString GetSetProp(const TObject* instance, WideStringView name, bool brackets) {
  const TPropInfo& prop = FindPropInfo(instance, name);
  if (prop.Kind != K::tkSet) InvalidType(prop);
  return SetToString(prop, static_cast<uint32_t>(prop.GetOrd(instance)), brackets);
}

void SetSetProp(TObject* instance, WideStringView name, WideStringView text) {
  const TPropInfo& prop = FindPropInfo(instance, name);
  SetOrdProp(instance, prop, StringToSet(prop, text));
}

// ---------------------------------------------------------------------------------------------
// Floats, strings, Variants, Int64

double GetFloatProp(const TObject* instance, const TPropInfo& prop) {
  if (prop.Kind != K::tkFloat) InvalidType(prop);
  return prop.GetFloat(instance);
}

void SetFloatProp(TObject* instance, const TPropInfo& prop, double value) {
  if (prop.Kind != K::tkFloat) InvalidType(prop);
  CheckWritable(prop);
  prop.SetFloat(instance, value);
}

double GetFloatProp(const TObject* instance, WideStringView name) {
  return GetFloatProp(instance, FindPropInfo(instance, name));
}

void SetFloatProp(TObject* instance, WideStringView name, double value) {
  SetFloatProp(instance, FindPropInfo(instance, name), value);
}

WideString GetStrProp(const TObject* instance, const TPropInfo& prop) {
  switch (prop.Kind) {
    case K::tkUString:
      return prop.GetWide(instance);
    case K::tkLString:
      return AnsiToWide(prop.GetAnsi(instance));
    case K::tkChar:
      return AnsiToWide(std::string(1, static_cast<char>(prop.GetOrd(instance))));
    case K::tkWChar:
      return WideString(1, static_cast<char16_t>(prop.GetOrd(instance)));
    default:
      InvalidType(prop);
  }
}

void SetStrProp(TObject* instance, const TPropInfo& prop, const WideString& value) {
  switch (prop.Kind) {
    case K::tkUString:
      CheckWritable(prop);
      prop.SetWide(instance, value);
      return;
    case K::tkLString:
      CheckWritable(prop);
      prop.SetAnsi(instance, WideToAnsi(value));
      return;
    case K::tkChar: {
      const AnsiString a = WideToAnsi(value);
      SetOrdProp(instance, prop, a.empty() ? 0 : static_cast<unsigned char>(a[0]));
      return;
    }
    case K::tkWChar:
      SetOrdProp(instance, prop, value.empty() ? 0 : value[0]);
      return;
    default:
      InvalidType(prop);
  }
}

WideString GetStrProp(const TObject* instance, WideStringView name) {
  return GetStrProp(instance, FindPropInfo(instance, name));
}

void SetStrProp(TObject* instance, WideStringView name, const WideString& value) {
  SetStrProp(instance, FindPropInfo(instance, name), value);
}

AnsiString GetAnsiStrProp(const TObject* instance, const TPropInfo& prop) {
  if (prop.Kind == K::tkLString) return prop.GetAnsi(instance);
  return WideToAnsi(GetStrProp(instance, prop));
}

void SetAnsiStrProp(TObject* instance, const TPropInfo& prop, const AnsiString& value) {
  if (prop.Kind == K::tkLString) {
    CheckWritable(prop);
    prop.SetAnsi(instance, value);
    return;
  }
  SetStrProp(instance, prop, AnsiToWide(value));
}

AnsiString GetAnsiStrProp(const TObject* instance, WideStringView name) {
  return GetAnsiStrProp(instance, FindPropInfo(instance, name));
}

void SetAnsiStrProp(TObject* instance, WideStringView name, const AnsiString& value) {
  SetAnsiStrProp(instance, FindPropInfo(instance, name), value);
}

Variant GetVariantProp(const TObject* instance, WideStringView name) {
  const TPropInfo& prop = FindPropInfo(instance, name);
  if (prop.Kind != K::tkVariant) InvalidType(prop);
  return prop.GetVariant(instance);
}

void SetVariantProp(TObject* instance, WideStringView name, const Variant& value) {
  const TPropInfo& prop = FindPropInfo(instance, name);
  if (prop.Kind != K::tkVariant) InvalidType(prop);
  CheckWritable(prop);
  prop.SetVariant(instance, value);
}

int64_t GetInt64Prop(const TObject* instance, WideStringView name) { return GetOrdProp(instance, name); }

void SetInt64Prop(TObject* instance, WideStringView name, int64_t value) {
  SetOrdProp(instance, name, value);
}

// ---------------------------------------------------------------------------------------------
// Objects and methods

TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop) {
  if (prop.Kind != K::tkClass) InvalidType(prop);
  return prop.GetObject(instance);
}

void SetObjectProp(TObject* instance, const TPropInfo& prop, TObject* value) {
  if (prop.Kind != K::tkClass || !prop.Accepts(value)) InvalidType(prop);
  CheckWritable(prop);
  prop.SetObject(instance, value);
}

TObject* GetObjectProp(const TObject* instance, WideStringView name) {
  return GetObjectProp(instance, FindPropInfo(instance, name));
}

void SetObjectProp(TObject* instance, WideStringView name, TObject* value) {
  SetObjectProp(instance, FindPropInfo(instance, name), value);
}

TMethod GetMethodProp(const TObject* instance, const TPropInfo& prop) {
  if (prop.Kind != K::tkMethod) InvalidType(prop);
  return prop.GetMethod(instance);
}

void SetMethodProp(TObject* instance, const TPropInfo& prop, const TMethod& value) {
  if (prop.Kind != K::tkMethod) InvalidType(prop);
  CheckWritable(prop);
  if (!prop.SetMethod(instance, value)) InvalidType(prop);
}

TMethod GetMethodProp(const TObject* instance, WideStringView name) {
  return GetMethodProp(instance, FindPropInfo(instance, name));
}

void SetMethodProp(TObject* instance, WideStringView name, const TMethod& value) {
  SetMethodProp(instance, FindPropInfo(instance, name), value);
}

// ---------------------------------------------------------------------------------------------
// Variants of any kind

Variant GetPropValue(const TObject* instance, const TPropInfo& prop, bool preferStrings) {
  switch (prop.Kind) {
    case K::tkInteger:
    case K::tkChar:
    case K::tkWChar:
      return Variant(static_cast<int32_t>(prop.GetOrd(instance)));
    case K::tkEnumeration:
      if (prop.Enum == &BooleanEnumInfo()) return Variant(prop.GetOrd(instance) != 0);
      if (preferStrings) return Variant(GetEnumProp(instance, prop));
      return Variant(static_cast<int32_t>(prop.GetOrd(instance)));
    case K::tkSet:
      if (preferStrings)
        return Variant(SetToString(prop, static_cast<uint32_t>(prop.GetOrd(instance)), false));
      return Variant(static_cast<int32_t>(prop.GetOrd(instance)));
    case K::tkFloat:
      if (prop.FloatType == TFloatType::ftCurr) return Variant(prop.GetCurr(instance));
      if (prop.FloatType == TFloatType::ftDateTime) return Variant::FromDate(prop.GetFloat(instance));
      return Variant(prop.GetFloat(instance));
    case K::tkLString:
      return Variant::FromAnsi(prop.GetAnsi(instance));
    case K::tkUString:
      return Variant(prop.GetWide(instance));
    case K::tkVariant:
      return prop.GetVariant(instance);
    case K::tkInt64:
      return Variant(prop.GetOrd(instance));
    default:
      InvalidType(prop);
  }
}

Variant GetPropValue(const TObject* instance, WideStringView name, bool preferStrings) {
  return GetPropValue(instance, FindPropInfo(instance, name), preferStrings);
}

void SetPropValue(TObject* instance, const TPropInfo& prop, const Variant& value) {
  switch (prop.Kind) {
    case K::tkInteger:
    case K::tkChar:
    case K::tkWChar:
      SetOrdProp(instance, prop, value.AsInteger());
      return;
    case K::tkEnumeration:
      if (value.IsString())
        SetEnumProp(instance, prop, value.AsWideString());
      else
        SetOrdProp(instance, prop,
                   value.VarType() == varBoolean ? int64_t{value.AsBoolean()} : value.AsInt64());
      return;
    case K::tkSet:
      SetOrdProp(instance, prop,
                 value.IsString() ? StringToSet(prop, value.AsWideString()) : value.AsInt64());
      return;
    case K::tkFloat:
      CheckWritable(prop);
      if (prop.FloatType == TFloatType::ftCurr)
        prop.SetCurr(instance, value.AsCurrency());
      else if (prop.FloatType == TFloatType::ftDateTime)
        prop.SetFloat(instance, value.AsDate());
      else
        prop.SetFloat(instance, value.AsDouble());
      return;
    case K::tkLString:
      SetAnsiStrProp(instance, prop, value.AsAnsiString());
      return;
    case K::tkUString:
      SetStrProp(instance, prop, value.AsWideString());
      return;
    case K::tkVariant:
      CheckWritable(prop);
      prop.SetVariant(instance, value);
      return;
    case K::tkInt64:
      SetOrdProp(instance, prop, value.AsInt64());
      return;
    default:
      InvalidType(prop);
  }
}

void SetPropValue(TObject* instance, WideStringView name, const Variant& value) {
  SetPropValue(instance, FindPropInfo(instance, name), value);
}

}  // namespace vlmx
