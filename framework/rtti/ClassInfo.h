// Class information: a class's name and parent, its published properties and methods, the
// class registry that finds classes by name and creates their instances.
//
// Declaring a class with published properties:
//
// Example:
//   enum TMode { mdFast, mdSlow };
//   VLMX_ENUM(TMode, mdFast, mdSlow)
//
//   class TSample : public TComponent {
//     VLMX_CLASS(TSample, TComponent)  // first in the body; what follows is private
//    public:
//     explicit TSample(TComponent* owner) : TComponent(owner) {}
//     int32_t Count() const { return FCount; }
//     void SetCount(int32_t v) { FCount = v; }
//     TStrings* Lines() const { return FLines.get(); }
//     void SetLines(TStrings* v) { FLines->Assign(*v); }
//     TMode Mode() const { return FMode; }
//     TComponent* Buddy() const { return FBuddy; }
//     void SetBuddy(TComponent* v) { FBuddy = v; }  // a real class frees it with FreeNotification
//     void HandleClick(TObject*) { ++Clicks; }
//     int Clicks = 0;
//
//     static void Publish(TPublished<TSample>& p) {  // inherits TComponent's properties
//       p.Property(u"Count", &TSample::Count, &TSample::SetCount).Default(0);
//       p.Property(u"Mode", &TSample::FMode).Default(mdFast);  // a field
//       p.Property(u"Lines", &TSample::Lines, &TSample::SetLines);
//       p.Property(u"Buddy", &TSample::Buddy, &TSample::SetBuddy);  // a reference
//       p.Property(u"OnChange", &TSample::FOnChange);              // an event
//       p.Method(u"HandleClick", &TSample::HandleClick);           // for OnX = HandleClick
//     }
//
//    private:
//     int32_t FCount = 0;
//     TMode FMode = mdFast;
//     TComponent* FBuddy = nullptr;
//     TNotifyEvent FOnChange;
//     std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
//   };
//   RegisterClasses<TSample>();  // before reading design data that names it
//   TComponent form(nullptr);
//   ReadComponentFromText(&form, u"object form: TComponent\n  object first: TSample\n    Count = 3\n"
//                                u"    Mode = mdSlow\n    Lines.Strings = ('a' 'b')\n  end\n"
//                                u"  object second: TSample\n    Buddy = first\n  end\nend\n");
//   auto* first = static_cast<TSample*>(form.FindComponent(u"first"));
//   auto* second = static_cast<TSample*>(form.FindComponent(u"second"));
//   if (first->Count() != 3 || first->Mode() != mdSlow || first->Lines()->Count() != 2 ||
//       second->Buddy() != first)
//     throw std::logic_error("not read");
//
// The kind of each property follows from its C++ type: bool (an enumeration False/True),
// integers up to 32 bits, char, char16_t, int64_t, float/double/Currency (AsDate() marks a
// TDateTime), WideString, AnsiString, Variant, a VLMX_ENUM enumeration, TSet<E>, a pointer to
// a TObject descendant (component reference or persistent sub-object) and std::function
// (event). Anything else does not compile. A property re-declared in a descendant replaces
// the ancestor's in place. A reference property may name its own class, or a class that names
// this one back: its class is resolved when first asked for. Class information is built on
// first use and then immutable.
// The registry is for the program's single thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "framework/rtti/Object.h"
#include "framework/rtti/TypeInfo.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/Variant.h"

namespace vlmx {

class TComponent;
class TCollection;
class TCollectionItem;

// "Class %s not found"
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

// The class a tkClass property is declared with, resolved when first asked for: a class may
// publish a reference to its own class (or two classes to each other) while their class
// information is still being built. Reads like a `const TClassInfo*`.
class TClassRef {
 public:
  using TResolver = const TClassInfo& (*)();
  constexpr TClassRef() = default;
  constexpr TClassRef(TResolver resolve) : FResolve(resolve) {}  // NOLINT: implicit by design

  const TClassInfo* Get() const { return FResolve != nullptr ? &FResolve() : nullptr; }
  operator const TClassInfo*() const { return Get(); }  // NOLINT: reads like the pointer
  const TClassInfo* operator->() const { return Get(); }
  const TClassInfo& operator*() const { return *Get(); }  // REQUIRES: set

 private:
  TResolver FResolve = nullptr;
};

// One published property. The accessors that match Kind are set; the others are empty.
struct TPropInfo {
  WideString Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  WideString TypeName;              // "Integer", "Boolean", "TCheckBoxState", "TStrings"...
  const TEnumInfo* Enum = nullptr;  // tkEnumeration, or a set's element type
  TFloatType FloatType = TFloatType::ftDouble;
  TClassRef PropClass;                        // tkClass: the declared class
  std::type_index MethodType = typeid(void);  // tkMethod: the std::function type

  // Streaming: an ordinal-like property (integer, char, enumeration, set, Int64) equal to its
  // default is not written; without a default it is always written. Strings are written when
  // not empty, floats when not 0, Variants when not empty, objects when not nil.
  bool HasDefault = false;
  int64_t Default = 0;
  bool StoredFlag = true;
  std::function<bool(const TObject*)> StoredProc;  // overrides StoredFlag when set

  std::function<int64_t(const TObject*)> GetOrd;  // ordinal kinds, set bits, Int64
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(const TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<Currency(const TObject*)> GetCurr;  // ftCurr only
  std::function<void(TObject*, Currency)> SetCurr;
  std::function<AnsiString(const TObject*)> GetAnsi;  // tkLString
  std::function<void(TObject*, const AnsiString&)> SetAnsi;
  std::function<WideString(const TObject*)> GetWide;  // tkUString
  std::function<void(TObject*, const WideString&)> SetWide;
  std::function<Variant(const TObject*)> GetVariant;  // tkVariant
  std::function<void(TObject*, const Variant&)> SetVariant;
  std::function<TObject*(const TObject*)> GetObject;        // tkClass
  std::function<void(TObject*, TObject*)> SetObject;        // REQUIRES: Accepts(value)
  std::function<bool(const TObject*)> Accepts;              // nullptr or an instance of PropClass
  std::function<TMethod(const TObject*)> GetMethod;         // tkMethod
  std::function<bool(TObject*, const TMethod&)> SetMethod;  // false: another signature

  bool Readable() const;
  bool Writable() const;  // has a setter
  bool IsStored(const TObject* instance) const;
  bool IsOrdinal() const;  // integer, char, wchar, enumeration, set, Int64
};

// A published method: what an event property in design data names (OnCreate = FormCreate).
struct TMethodInfo {
  WideString Name;
  std::type_index Type = typeid(void);    // the std::function type it binds to
  std::function<TMethod(TObject*)> Bind;  // the method bound to an instance
};

template <class T>
class TPublished;

class TClassInfo {
 public:
  TClassInfo(WideString name, const TClassInfo* parent);
  template <class T, class Parent>
  TClassInfo(std::type_identity<T>, std::type_identity<Parent>, const char* name);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const WideString& ClassName() const { return FName; }
  const TClassInfo* ClassParent() const { return FParent; }
  bool InheritsFrom(const TClassInfo& other) const;

  // All published properties, the ancestors' first, each in declaration order.
  const std::vector<const TPropInfo*>& Properties() const { return FAll; }
  const TPropInfo* FindProperty(WideStringView name) const;  // case ignored; nullptr if none
  const TMethodInfo* FindMethod(WideStringView name) const;  // own, then the ancestors'

  // Instances: a class constructible as T(TComponent* owner) creates components, one
  // constructible as T(TCollection*) creates collection items.
  bool CanCreateComponent() const { return FComponentFactory != nullptr; }
  bool CanCreateItem() const { return FItemFactory != nullptr; }
  // Raise EComponentError "Cannot create an instance of %s" when the class has no such
  // constructor (abstract, or not a component or item class).
  TComponent* CreateComponent(TComponent* owner) const;
  TCollectionItem* CreateItem(TCollection* collection) const;

 private:
  template <class T>
  friend class TPublished;

  TPropInfo& AddProperty(WideString name);
  void AddMethod(TMethodInfo method);
  void Finish();

  WideString FName;
  const TClassInfo* FParent = nullptr;
  std::vector<std::unique_ptr<TPropInfo>> FOwn;
  std::vector<const TPropInfo*> FAll;
  std::vector<TMethodInfo> FMethods;
  TComponent* (*FComponentFactory)(TComponent*) = nullptr;
  TCollectionItem* (*FItemFactory)(TCollection*) = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Class registry. Class names compare with case ignored.

// Registering the same class again does nothing; another class of the same name raises
// EFilerError "A class named %s already exists".
void RegisterClass(const TClassInfo& classInfo);
template <class... T>
void RegisterClasses() {
  (RegisterClass(T::StaticClassInfo()), ...);
}
void UnRegisterClass(const TClassInfo& classInfo);
const TClassInfo* GetClass(WideStringView name);   // nullptr when not registered
const TClassInfo& FindClass(WideStringView name);  // EClassNotFound "Class %s not found"

// ---------------------------------------------------------------------------------------------
// Declaring classes and their published properties.

#define VLMX_CLASS(Class, Parent)                                                                       \
 public:                                                                                                \
  using inherited = Parent;                                                                             \
  static constexpr const char* VlmxClassName() { return #Class; }                                       \
  static const ::vlmx::TClassInfo& StaticClassInfo() {                                                  \
    static const ::vlmx::TClassInfo vlmxInfo(std::type_identity<Class>{}, std::type_identity<Parent>{}, \
                                             #Class);                                                   \
    return vlmxInfo;                                                                                    \
  }                                                                                                     \
  const ::vlmx::TClassInfo& ClassType() const override { return StaticClassInfo(); }                    \
                                                                                                        \
 private:

namespace vlmx_rtti_detail {

template <class V>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {};

template <class V>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

template <class V>
constexpr bool IsObjectPointer = std::is_pointer_v<V>&& std::is_class_v<std::remove_pointer_t<V>>&&
    std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>;

const TEnumInfo& CheckSetElement(const TEnumInfo& info);  // at most 32 members
WideString IntegerTypeName(size_t size, bool isSigned);
WideString ObjectTypeName(const TClassInfo& info);

// The name of a property's class without building its class information (which may be under
// construction): the VLMX_CLASS name, else the class information's name.
template <class P>
WideString ClassNameOf() {
  if constexpr (requires { P::VlmxClassName(); })
    return AsciiToWide(P::VlmxClassName());
  else
    return ObjectTypeName(P::StaticClassInfo());
}
Currency CurrencyFromDouble(double v);

template <class V>
int64_t ToOrdinal(V v) {
  if constexpr (IsSet<V>::value)
    return v.Bits();
  else
    return static_cast<int64_t>(v);
}

// Fills the kind, the type and the accessors of p from the value type V; get is
// V(const TObject*), set is void(TObject*, V) or nullptr for a read-only property.
template <class V, class Get, class Set>
void Bind(TPropInfo& p, Get get, Set set) {
  constexpr bool kWritable = !std::is_null_pointer_v<Set>;
  auto ordinal = [&](auto toOrd, auto fromOrd) {
    p.GetOrd = [get, toOrd](const TObject* o) -> int64_t { return toOrd(get(o)); };
    if constexpr (kWritable) p.SetOrd = [set, fromOrd](TObject* o, int64_t v) { set(o, fromOrd(v)); };
  };
  auto plain = [&](auto& getter, auto& setter) {
    getter = get;
    if constexpr (kWritable) setter = set;
  };
  if constexpr (std::is_same_v<V, bool>) {
    p.Kind = TTypeKind::tkEnumeration;
    p.Enum = &BooleanEnumInfo();
    p.TypeName = u"Boolean";
    ordinal([](bool v) { return int64_t{v ? 1 : 0}; }, [](int64_t v) { return v != 0; });
  } else if constexpr (std::is_same_v<V, char>) {
    p.Kind = TTypeKind::tkChar;
    p.TypeName = u"AnsiChar";
    ordinal([](char v) { return int64_t{static_cast<unsigned char>(v)}; },
            [](int64_t v) { return static_cast<char>(v); });
  } else if constexpr (std::is_same_v<V, char16_t>) {
    p.Kind = TTypeKind::tkWChar;
    p.TypeName = u"WideChar";
    ordinal([](char16_t v) { return int64_t{v}; }, [](int64_t v) { return static_cast<char16_t>(v); });
  } else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4) {
    p.Kind = TTypeKind::tkInteger;
    p.TypeName = IntegerTypeName(sizeof(V), std::is_signed_v<V>);
    ordinal([](V v) { return static_cast<int64_t>(v); }, [](int64_t v) { return static_cast<V>(v); });
  } else if constexpr (std::is_integral_v<V> && sizeof(V) == 8) {
    p.Kind = TTypeKind::tkInt64;
    p.TypeName = std::is_signed_v<V> ? u"Int64" : u"UInt64";
    ordinal([](V v) { return static_cast<int64_t>(v); }, [](int64_t v) { return static_cast<V>(v); });
  } else if constexpr (PublishedEnum<V>) {
    p.Kind = TTypeKind::tkEnumeration;
    p.Enum = &EnumInfo<V>();
    p.TypeName = p.Enum->TypeName();
    ordinal([](V v) { return static_cast<int64_t>(v); }, [](int64_t v) { return static_cast<V>(v); });
  } else if constexpr (IsSet<V>::value) {
    p.Kind = TTypeKind::tkSet;
    p.Enum = &CheckSetElement(EnumInfo<typename V::Element>());
    p.TypeName = u"set of " + p.Enum->TypeName();
    const uint32_t mask = p.Enum->Count() >= 32 ? ~uint32_t{0} : (uint32_t{1} << p.Enum->Count()) - 1;
    ordinal([](V v) { return int64_t{v.Bits()}; },
            [mask](int64_t v) { return V::FromBits(static_cast<uint32_t>(v) & mask); });
  } else if constexpr (std::is_floating_point_v<V>) {
    p.Kind = TTypeKind::tkFloat;
    p.FloatType = std::is_same_v<V, float> ? TFloatType::ftSingle : TFloatType::ftDouble;
    p.TypeName = std::is_same_v<V, float> ? u"Single" : u"Double";
    p.GetFloat = [get](const TObject* o) -> double { return get(o); };
    if constexpr (kWritable) p.SetFloat = [set](TObject* o, double v) { set(o, static_cast<V>(v)); };
  } else if constexpr (std::is_same_v<V, Currency>) {
    p.Kind = TTypeKind::tkFloat;
    p.FloatType = TFloatType::ftCurr;
    p.TypeName = u"Currency";
    p.GetFloat = [get](const TObject* o) -> double { return static_cast<double>(get(o).Value) / 10000.0; };
    plain(p.GetCurr, p.SetCurr);
    if constexpr (kWritable) p.SetFloat = [set](TObject* o, double v) { set(o, CurrencyFromDouble(v)); };
  } else if constexpr (std::is_same_v<V, WideString>) {
    p.Kind = TTypeKind::tkUString;
    p.TypeName = u"string";
    plain(p.GetWide, p.SetWide);
  } else if constexpr (std::is_same_v<V, AnsiString>) {
    p.Kind = TTypeKind::tkLString;
    p.TypeName = u"AnsiString";
    plain(p.GetAnsi, p.SetAnsi);
  } else if constexpr (std::is_same_v<V, Variant>) {
    p.Kind = TTypeKind::tkVariant;
    p.TypeName = u"Variant";
    plain(p.GetVariant, p.SetVariant);
  } else if constexpr (IsObjectPointer<V>) {
    using P = std::remove_cv_t<std::remove_pointer_t<V>>;
    p.Kind = TTypeKind::tkClass;
    p.PropClass = &P::StaticClassInfo;
    p.TypeName = ClassNameOf<P>();
    p.GetObject = [get](const TObject* o) -> TObject* { return const_cast<P*>(get(o)); };
    p.Accepts = [](const TObject* v) { return v == nullptr || dynamic_cast<const P*>(v) != nullptr; };
    if constexpr (kWritable) p.SetObject = [set](TObject* o, TObject* v) { set(o, dynamic_cast<P*>(v)); };
  } else if constexpr (IsFunction<V>::value) {
    p.Kind = TTypeKind::tkMethod;
    p.MethodType = typeid(V);
    p.TypeName = u"method";
    p.GetMethod = [get](const TObject* o) { return TMethod(V(get(o))); };
    if constexpr (kWritable) {
      p.SetMethod = [set](TObject* o, const TMethod& m) {
        if (!m.Assigned()) {
          set(o, V());
          return true;
        }
        const V* f = std::any_cast<V>(&m.Value());
        if (f == nullptr) return false;
        set(o, *f);
        return true;
      };
    }
  } else {
    static_assert(sizeof(V) == 0, "this type can't be a published property");
  }
}

template <class T, class G>
decltype(auto) CallGetter(const G& getter, const TObject* o) {
  const T& self = *static_cast<const T*>(o);
  if constexpr (std::is_invocable_v<const G&, const T&>)
    return std::invoke(getter, self);
  else
    return std::invoke(getter, const_cast<T&>(self));
}

template <class M>
struct MethodTraits;
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Class = C;
  using Function = std::function<R(A...)>;
};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> {
  using Class = C;
  using Function = std::function<R(A...)>;
};

}  // namespace vlmx_rtti_detail

// Modifiers of the property just declared; see TPropInfo for their effect on streaming.
template <class T>
class TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo& p) : FProp(p) {}
  template <class V>
  TPropBuilder& Default(V value) {
    FProp.HasDefault = true;
    FProp.Default = vlmx_rtti_detail::ToOrdinal(value);
    return *this;
  }
  TPropBuilder& Stored(bool stored) {
    FProp.StoredFlag = stored;
    return *this;
  }
  TPropBuilder& Stored(bool (T::*predicate)() const) {
    FProp.StoredProc = [predicate](const TObject* o) { return (static_cast<const T*>(o)->*predicate)(); };
    return *this;
  }
  TPropBuilder& AsDate() {  // a double property that holds a TDateTime
    FProp.FloatType = TFloatType::ftDateTime;
    FProp.TypeName = u"TDateTime";
    return *this;
  }
  TPropBuilder& TypeName(WideString name) {
    FProp.TypeName = std::move(name);
    return *this;
  }

 private:
  TPropInfo& FProp;
};

// The builder a class's static Publish(TPublished<T>&) receives.
template <class T>
class TPublished {
 public:
  explicit TPublished(TClassInfo& info) : FInfo(info) {}

  // A property read through a member function and written through another (or read-only
  // when setter is omitted). The getter returns the value or a const reference to it; the
  // setter takes it by value or const reference.
  template <class G, class S = std::nullptr_t>
  requires std::is_member_function_pointer_v<G> TPropBuilder<T> Property(const char16_t* name, G getter,
                                                                         S setter = nullptr) {
    using V = std::remove_cvref_t<decltype(vlmx_rtti_detail::CallGetter<T>(getter, nullptr))>;
    TPropInfo& p = FInfo.AddProperty(name);
    auto get = [getter](const TObject* o) -> V { return vlmx_rtti_detail::CallGetter<T>(getter, o); };
    if constexpr (std::is_null_pointer_v<S>) {
      vlmx_rtti_detail::Bind<V>(p, get, nullptr);
    } else {
      auto set = [setter](TObject* o, const V& v) { std::invoke(setter, *static_cast<T*>(o), v); };
      vlmx_rtti_detail::Bind<V>(p, get, set);
    }
    return TPropBuilder<T>(p);
  }

  // A property read and written directly in a field.
  template <class V, class C>
  requires(!std::is_function_v<V> && std::is_base_of_v<C, T>) TPropBuilder<T> Property(const char16_t* name,
                                                                                       V C::*field) {
    TPropInfo& p = FInfo.AddProperty(name);
    auto get = [field](const TObject* o) -> V { return static_cast<const T*>(o)->*field; };
    auto set = [field](TObject* o, const V& v) { static_cast<T*>(o)->*field = v; };
    vlmx_rtti_detail::Bind<V>(p, get, set);
    return TPropBuilder<T>(p);
  }

  // A published method: design data name it as the handler of an event property of the same
  // signature (void(TObject* sender, ...)).
  template <class M>
  requires std::is_member_function_pointer_v<M>
  void Method(const char16_t* name, M method) {
    using F = typename vlmx_rtti_detail::MethodTraits<M>::Function;
    TMethodInfo info;
    info.Name = name;
    info.Type = typeid(F);
    info.Bind = [method](TObject* instance) {
      T* self = static_cast<T*>(instance);
      return TMethod(F(
          [self, method](auto&&... args) { return (self->*method)(std::forward<decltype(args)>(args)...); }));
    };
    FInfo.AddMethod(std::move(info));
  }

 private:
  TClassInfo& FInfo;
};

namespace vlmx_rtti_detail {
template <class T>
concept HasOwnPublish = requires(TPublished<T>& p) {
  T::Publish(p);
};
}  // namespace vlmx_rtti_detail

template <class T, class Parent>
TClassInfo::TClassInfo(std::type_identity<T>, std::type_identity<Parent>, const char* name)
    : FName(AsciiToWide(name)), FParent(&Parent::StaticClassInfo()) {
  static_assert(std::is_base_of_v<Parent, T>, "VLMX_CLASS: Parent must be the class's base");
  if constexpr (vlmx_rtti_detail::HasOwnPublish<T>) {
    TPublished<T> p(*this);
    T::Publish(p);
  }
  if constexpr (!std::is_abstract_v<T>) {
    if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>)
      FComponentFactory = [](TComponent* owner) -> TComponent* { return new T(owner); };
    if constexpr (std::is_base_of_v<TCollectionItem, T> && std::is_constructible_v<T, TCollection*>)
      FItemFactory = [](TCollection* c) -> TCollectionItem* { return new T(c); };
  }
  Finish();
}

}  // namespace vlmx
