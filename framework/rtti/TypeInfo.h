// Type information for published properties: property kinds, enumerations with their member
// names, sets of an enumeration, and type-erased method (event) values.
//
// Example:
//   enum TLight { lgRed, lgAmber, lgGreen };
//   VLMX_ENUM(TLight, lgRed, lgAmber, lgGreen)  // at namespace scope
//   enum TOption { opA, opB, opC };
//
//   WideString name = EnumInfo<TLight>().Name(1);       // u"lgAmber"
//   int value = EnumInfo<TLight>().Value(u"LGGREEN");   // 2 (case ignored; -1 when none)
//   using TOptions = TSet<TOption>;                     // a set of up to 32 members, as bits
//   TOptions o{opA, opC};                               // o.Contains(opA), o.Bits() == 0b101
//   if (name != u"lgAmber" || value != 2 || !o.Contains(opA) || o.Contains(opB) || o.Bits() != 0b101)
//     throw std::logic_error("not as shown");
//
// The members of a published enumeration are 0, 1, 2... in declaration order; VLMX_ENUM
// checks this at compile time. Scoped enumerations work too: their members are written
// qualified (VLMX_ENUM(E, E::a, E::b)) and the member names are the part after "::".
// Names compare with ASCII case folding (identifiers are ASCII). Immutable, thread-safe.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

enum class TTypeKind {
  tkUnknown,
  tkInteger,      // 8-, 16- or 32-bit integer
  tkChar,         // 8-bit character
  tkEnumeration,  // an enumeration; Boolean is one (False, True)
  tkFloat,        // see TFloatType
  tkLString,      // 8-bit string (AnsiString: bytes or code-page text)
  tkSet,          // set of an enumeration
  tkClass,        // object reference: a component, or a persistent sub-object
  tkMethod,       // event: std::function whose first argument is the sender
  tkWChar,        // UTF-16 character
  tkUString,      // wide string (WideString)
  tkVariant,
  tkInt64,
};

enum class TFloatType { ftSingle, ftDouble, ftCurr, ftDateTime };

// ASCII case-insensitive equality and ordering for identifiers (class, component, property and
// enumeration member names).
bool SameIdent(WideStringView a, WideStringView b);
int CompareIdent(WideStringView a, WideStringView b);
// A letter or '_' followed by letters, digits and '_' (ASCII).
bool IsValidIdent(WideStringView name);

class TEnumInfo {
 public:
  TEnumInfo(WideString typeName, std::vector<WideString> names);
  // From the stringised member list of VLMX_ENUM ("a, b, E::c"): split at commas, trimmed,
  // qualification removed.
  static TEnumInfo FromList(const char* typeName, const char* memberList);

  const WideString& TypeName() const { return FTypeName; }
  int Count() const { return static_cast<int>(FNames.size()); }
  // The member's name; empty for an ordinal outside the enumeration.
  WideString Name(int64_t ordinal) const;
  // The ordinal of the member of that name (case ignored); -1 when none.
  int Value(WideStringView name) const;
  const std::vector<WideString>& Names() const { return FNames; }

 private:
  WideString FTypeName;
  std::vector<WideString> FNames;
};

const TEnumInfo& BooleanEnumInfo();  // "Boolean": False, True

// Enumerations publish their names through an overload of VlmxEnumInfo found by argument
// dependent lookup; VLMX_ENUM defines it.
template <class E>
concept PublishedEnum = std::is_enum_v<E> && requires {
  VlmxEnumInfo(static_cast<E*>(nullptr));
};

template <PublishedEnum E>
const TEnumInfo& EnumInfo() {
  return VlmxEnumInfo(static_cast<E*>(nullptr));
}

namespace vlmx_rtti_detail {
template <class E, size_t N>
constexpr bool IsSequential(const E (&values)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (static_cast<int64_t>(values[i]) != static_cast<int64_t>(i)) return false;
  return true;
}
}  // namespace vlmx_rtti_detail

#define VLMX_ENUM(E, ...)                                                                   \
  inline const ::vlmx::TEnumInfo& VlmxEnumInfo(E*) {                                        \
    static constexpr E vlmxValues[] = {__VA_ARGS__};                                        \
    static_assert(::vlmx::vlmx_rtti_detail::IsSequential(vlmxValues),                       \
                  "published enumeration members must be 0, 1, 2... in declaration order"); \
    static const ::vlmx::TEnumInfo info = ::vlmx::TEnumInfo::FromList(#E, #__VA_ARGS__);    \
    return info;                                                                            \
  }

// A set of members of the enumeration E (at most 32 members), held as bits: member n is bit n.
template <class E>
class TSet {
 public:
  using Element = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) Include(e);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }

  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(TSet a, TSet b) = default;

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
  uint32_t FBits = 0;
};

// A method (event handler) value read from or written to a published event property by name.
// It holds a copy of the std::function; As<Sig>() gives it back when the signature matches.
//
//
// Example:
//   TComponent owner(nullptr);
//   auto* button = new TsBitBtn(&owner);
//   int clicks = 0;
//   SetMethodProp(button, u"OnClick", TMethod(TNotifyEvent([&](TObject*) { ++clicks; })));
//   TMethod saved = GetMethodProp(button, u"OnClick");
//   SetMethodProp(button, u"OnClick", TMethod(TNotifyEvent([&](TObject*) { clicks += 10; })));
//   if (auto* f = saved.As<void(TObject*)>(); f && *f) (*f)(button);  // the saved handler: clicks 1
//   SetMethodProp(button, u"OnClick", saved);                          // restore
//   button->Click();                                                   // clicks 2
//   if (clicks != 2) throw std::logic_error("not as shown");
class TMethod {
 public:
  TMethod() = default;
  template <class Sig>
  explicit TMethod(std::function<Sig> f) : FValue(std::move(f)), FType(typeid(std::function<Sig>)) {
    if (!*std::any_cast<std::function<Sig>>(&FValue)) FValue.reset();
  }

  // True when a handler is set.
  bool Assigned() const { return FValue.has_value(); }
  // The type of std::function this value was made from (void when unassigned).
  std::type_index Type() const { return FType; }

  template <class Sig>
  const std::function<Sig>* As() const {
    return std::any_cast<std::function<Sig>>(&FValue);
  }
  // Calls the handler when it is set and has the signature void(Args...); returns whether it
  // was called.
  template <class... Args, class... Actual>
  bool Call(Actual&&... args) const {
    auto* f = As<void(Args...)>();
    if (f == nullptr || !*f) return false;
    (*f)(std::forward<Actual>(args)...);
    return true;
  }

  const std::any& Value() const { return FValue; }

 private:
  std::any FValue;
  std::type_index FType = typeid(void);
};

}  // namespace vlmx
