// Published properties read and written by name (case ignored) or through their TPropInfo.
//
// Example:
//   TComponent owner(nullptr);
//   auto* combo = new TNxComboBoxItem(&owner);
//   SetOrdProp(combo, u"ItemIndex", 3);
//   auto* check = new TNxCheckBoxItem(&owner);
//   SetEnumProp(check, u"State", u"cbchecked");  // member names compare with case ignored
//   auto* saver = new TrsPropSaver(&owner);
//   SetSetProp(saver, u"Options", u"[poStoreDefValues]");
//   WideString options = GetSetProp(saver, u"Options");  // u"[poStoreDefValues]"
//   auto* text = new TNxTextItem(&owner);
//   SetPropValue(text, u"Value", Variant(WideString(u"LZW")));  // converts by the property's kind
//   TMethod old = GetMethodProp(new TForm(&owner), u"OnCreate");  // events: read, replace, restore
//   if (GetOrdProp(combo, u"ItemIndex") != 3 || GetEnumProp(check, u"State") != u"cbChecked" ||
//       options != u"[poStoreDefValues]" || GetStrProp(text, u"Value") != u"LZW" || old.Assigned())
//     throw std::logic_error("not as shown");
//
// Failures raise:
//   EPropertyError         "Property %s does not exist"      (a name the class doesn't publish)
//                          "Property %s is read-only"
//   EPropertyConvertError  "Invalid property type: %s"       (accessor of another kind, wrong
//                                                            class of object, other event type)
//                          "Invalid property element: %s"   (an unknown enumeration or set
//                                                            member, an ordinal outside the
//                                                            enumeration)
// A failed write leaves the property unchanged. Conversions of SetPropValue raise the Variant's
// own errors (EVariantError, EConvertError).
#pragma once

#include <cstdint>

#include "framework/rtti/ClassInfo.h"
#include "framework/rtti/Object.h"
#include "framework/rtti/TypeInfo.h"
#include "platform/base/Exceptions.h"
#include "platform/core/Variant.h"

namespace vlmx {

class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};
class EPropertyConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Lookup. GetPropInfo gives nullptr for a missing property; FindPropInfo raises EPropertyError.
const TPropInfo* GetPropInfo(const TObject* instance, WideStringView name);
const TPropInfo& FindPropInfo(const TObject* instance, WideStringView name);
bool IsPublishedProp(const TObject* instance, WideStringView name);
TTypeKind PropType(const TObject* instance, WideStringView name);

// Ordinals: integer, char, wide char, enumeration (Boolean included), set bits, Int64.
int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop);
void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value);
int64_t GetOrdProp(const TObject* instance, WideStringView name);
void SetOrdProp(TObject* instance, WideStringView name, int64_t value);

// Enumerations by member name.
WideString GetEnumProp(const TObject* instance, const TPropInfo& prop);
void SetEnumProp(TObject* instance, const TPropInfo& prop, WideStringView value);
WideString GetEnumProp(const TObject* instance, WideStringView name);
void SetEnumProp(TObject* instance, WideStringView name, WideStringView value);

// Sets as text: member names in member order joined by ",", in brackets when asked ("[a,b]").
// The text read may have brackets and spaces around the names.
WideString SetToString(const TPropInfo& prop, uint32_t bits, bool brackets = true);
uint32_t StringToSet(const TPropInfo& prop, WideStringView text);
WideString GetSetProp(const TObject* instance, WideStringView name, bool brackets = true);
void SetSetProp(TObject* instance, WideStringView name, WideStringView text);

// Floats (single, double, currency, date-time).
double GetFloatProp(const TObject* instance, const TPropInfo& prop);
void SetFloatProp(TObject* instance, const TPropInfo& prop, double value);
double GetFloatProp(const TObject* instance, WideStringView name);
void SetFloatProp(TObject* instance, WideStringView name, double value);

// Strings. GetStrProp/SetStrProp serve wide and 8-bit strings (8-bit ones through the system's
// code page) and characters; the Ansi forms give an 8-bit string's bytes unchanged.
WideString GetStrProp(const TObject* instance, const TPropInfo& prop);
void SetStrProp(TObject* instance, const TPropInfo& prop, const WideString& value);
WideString GetStrProp(const TObject* instance, WideStringView name);
void SetStrProp(TObject* instance, WideStringView name, const WideString& value);
AnsiString GetAnsiStrProp(const TObject* instance, const TPropInfo& prop);
void SetAnsiStrProp(TObject* instance, const TPropInfo& prop, const AnsiString& value);
AnsiString GetAnsiStrProp(const TObject* instance, WideStringView name);
void SetAnsiStrProp(TObject* instance, WideStringView name, const AnsiString& value);

Variant GetVariantProp(const TObject* instance, WideStringView name);
void SetVariantProp(TObject* instance, WideStringView name, const Variant& value);

int64_t GetInt64Prop(const TObject* instance, WideStringView name);
void SetInt64Prop(TObject* instance, WideStringView name, int64_t value);

// Object references. SetObjectProp raises EPropertyConvertError for an object that is not of
// the property's class.
TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop);
void SetObjectProp(TObject* instance, const TPropInfo& prop, TObject* value);
TObject* GetObjectProp(const TObject* instance, WideStringView name);
void SetObjectProp(TObject* instance, WideStringView name, TObject* value);

// Events. An unassigned TMethod clears the event; one of another signature raises.
TMethod GetMethodProp(const TObject* instance, const TPropInfo& prop);
void SetMethodProp(TObject* instance, const TPropInfo& prop, const TMethod& value);
TMethod GetMethodProp(const TObject* instance, WideStringView name);
void SetMethodProp(TObject* instance, WideStringView name, const TMethod& value);

// Any kind but object and method as a Variant: integers as varInteger, Int64 as varInt64,
// Booleans as varBoolean, enumerations and sets as their names when preferStrings (sets
// without brackets) and as ordinals otherwise, floats as varDouble (varCurrency, varDate),
// strings as varUString (varString for 8-bit strings).
Variant GetPropValue(const TObject* instance, const TPropInfo& prop, bool preferStrings = true);
Variant GetPropValue(const TObject* instance, WideStringView name, bool preferStrings = true);
// The reverse: an enumeration or a set takes a text as member names and a number as the ordinal
// or bits; the other kinds convert the Variant to their type.
void SetPropValue(TObject* instance, const TPropInfo& prop, const Variant& value);
void SetPropValue(TObject* instance, WideStringView name, const Variant& value);

}  // namespace vlmx
