#include "framework/rtti/ClassInfo.h"

#include <cmath>
#include <map>

#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"

namespace vlmx {

// ---------------------------------------------------------------------------------------------
// TPropInfo

bool TPropInfo::Readable() const {
  return GetOrd || GetFloat || GetAnsi || GetWide || GetVariant || GetObject || GetMethod;
}

bool TPropInfo::Writable() const {
  return SetOrd || SetFloat || SetAnsi || SetWide || SetVariant || SetObject || SetMethod;
}

bool TPropInfo::IsStored(const TObject* instance) const {
  return StoredProc ? StoredProc(instance) : StoredFlag;
}

bool TPropInfo::IsOrdinal() const {
  switch (Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkInt64:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// TClassInfo

TClassInfo::TClassInfo(WideString name, const TClassInfo* parent) : FName(std::move(name)), FParent(parent) {
  Finish();
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->FParent)
    if (c == &other) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProperty(WideStringView name) const {
  for (const TPropInfo* p : FAll)
    if (SameIdent(p->Name, name)) return p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(WideStringView name) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->FParent)
    for (const TMethodInfo& m : c->FMethods)
      if (SameIdent(m.Name, name)) return &m;
  return nullptr;
}

TComponent* TClassInfo::CreateComponent(TComponent* owner) const {
  if (FComponentFactory == nullptr) throw EComponentError(u"Cannot create an instance of " + FName);
  return FComponentFactory(owner);
}

TCollectionItem* TClassInfo::CreateItem(TCollection* collection) const {
  if (FItemFactory == nullptr) throw EComponentError(u"Cannot create an instance of " + FName);
  return FItemFactory(collection);
}

TPropInfo& TClassInfo::AddProperty(WideString name) {
  FOwn.push_back(std::make_unique<TPropInfo>());
  FOwn.back()->Name = std::move(name);
  return *FOwn.back();
}

void TClassInfo::AddMethod(TMethodInfo method) { FMethods.push_back(std::move(method)); }

void TClassInfo::Finish() {
  FAll = FParent != nullptr ? FParent->FAll : std::vector<const TPropInfo*>{};
  for (const auto& own : FOwn) {
    bool replaced = false;
    for (const TPropInfo*& p : FAll) {
      if (SameIdent(p->Name, own->Name)) {
        p = own.get();
        replaced = true;
        break;
      }
    }
    if (!replaced) FAll.push_back(own.get());
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers of the declaration templates

namespace vlmx_rtti_detail {

const TEnumInfo& CheckSetElement(const TEnumInfo& info) {
  if (info.Count() > 32) throw EComponentError(u"A set of " + info.TypeName() + u" has more than 32 members");
  return info;
}

WideString IntegerTypeName(size_t size, bool isSigned) {
  switch (size) {
    case 1:
      return isSigned ? u"ShortInt" : u"Byte";
    case 2:
      return isSigned ? u"SmallInt" : u"Word";
    default:
      return isSigned ? u"Integer" : u"Cardinal";
  }
}

WideString ObjectTypeName(const TClassInfo& info) { return info.ClassName(); }

Currency CurrencyFromDouble(double v) {
  const double scaled = std::nearbyint(v * 10000.0);
  if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
    throw EConvertError(u"Floating point overflow in conversion to Currency");
  return Currency::FromRaw(static_cast<int64_t>(scaled));
}

}  // namespace vlmx_rtti_detail

// ---------------------------------------------------------------------------------------------
// Class registry

namespace {

struct IdentLess {
  bool operator()(const WideString& a, const WideString& b) const { return CompareIdent(a, b) < 0; }
};

std::map<WideString, const TClassInfo*, IdentLess>& Registry() {
  static std::map<WideString, const TClassInfo*, IdentLess> registry;
  return registry;
}

}  // namespace

void RegisterClass(const TClassInfo& classInfo) {
  auto [it, inserted] = Registry().emplace(classInfo.ClassName(), &classInfo);
  if (!inserted && it->second != &classInfo)
    throw EFilerError(u"A class named " + classInfo.ClassName() + u" already exists");
}

void UnRegisterClass(const TClassInfo& classInfo) {
  auto it = Registry().find(classInfo.ClassName());
  if (it != Registry().end() && it->second == &classInfo) Registry().erase(it);
}

const TClassInfo* GetClass(WideStringView name) {
  auto it = Registry().find(WideString(name));
  return it == Registry().end() ? nullptr : it->second;
}

const TClassInfo& FindClass(WideStringView name) {
  const TClassInfo* c = GetClass(name);
  if (c == nullptr) throw EClassNotFound(u"Class " + WideString(name) + u" not found");
  return *c;
}

// ---------------------------------------------------------------------------------------------
// TObject and TPersistent

const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo info(u"TObject", nullptr);
  return info;
}

const WideString& TObject::ClassName() const { return ClassType().ClassName(); }

bool TObject::InheritsFrom(const TClassInfo& classInfo) const { return ClassType().InheritsFrom(classInfo); }

void Free(TObject* object) {
  if (object == nullptr) return;
  object->BeforeDestruction();
  delete object;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info(u"TPersistent", &TObject::StaticClassInfo());
  return info;
}

void TPersistent::Assign(const TPersistent* source) {
  if (source != nullptr) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError(u"Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError(u"Cannot assign a " + ClassName() + u" to a " + dest->ClassName());
}

WideString TPersistent::GetNamePath() const { return ClassName(); }

}  // namespace vlmx
