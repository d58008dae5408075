// TReader, structure: published and defined properties, collections, references to other
// components and whole components, built from the values that ValueReader.cpp decodes.
#include <algorithm>

#include "framework/components/Collection.h"
#include "framework/components/Component.h"
#include "framework/components/StringList.h"
#include "framework/components/ValueReader.h"
#include "platform/base/Unicode.h"
#include "platform/locale/Format.h"

namespace vlmx {

// ---------------------------------------------------------------------------------------------
// Properties

WideString TReader::ErrorContext(TPersistent* instance, const WideString& path) const {
  if (!FContext.empty()) return FContext.back() + u"." + path;
  auto* component = dynamic_cast<TComponent*>(instance);
  const WideString owner =
      component != nullptr && !component->Name().empty() ? component->Name() : instance->ClassName();
  return owner + u"." + path;
}

void TReader::ReadProperty(TPersistent* instance) {
  FWrapped = false;
  const WideString path = ReadStr();
  try {
    TPersistent* target = instance;
    WideStringView rest = path;
    for (size_t dot = rest.find(u'.'); dot != WideStringView::npos; dot = rest.find(u'.')) {
      const TPropInfo* prop = target->ClassType().FindProperty(rest.substr(0, dot));
      TPersistent* next = nullptr;
      if (prop != nullptr && prop->Kind == TTypeKind::tkClass)
        next = dynamic_cast<TPersistent*>(prop->GetObject(target));
      if (next == nullptr) throw EReadError(u"Property " + path + u" does not exist");
      target = next;
      rest.remove_prefix(dot + 1);
    }
    if (const TPropInfo* prop = target->ClassType().FindProperty(rest)) {
      ReadPropValue(target, *prop, instance, path);
    } else {
      FPropName = rest;
      if (auto* strings = dynamic_cast<TStrings*>(target)) DefineStringsProperty(*this, *strings);
      if (!FPropName.empty()) target->DefineProperties(*this);
      if (!FPropName.empty()) throw EReadError(u"Property " + path + u" does not exist");
    }
  } catch (Exception& e) {
    FPropName.clear();
    if (!FWrapped) {
      FWrapped = true;
      e.SetMessage(u"Error reading " + ErrorContext(instance, path) + u": " + e.Message());
    }
    throw;
  }
}

void TReader::ReadPropValue(TPersistent* target, const TPropInfo& prop, TPersistent* instance,
                            const WideString& path) {
  using K = TTypeKind;
  if (prop.Kind != K::tkClass && !prop.Writable()) throw EReadError(u"Property is read-only");
  switch (prop.Kind) {
    case K::tkInteger: {
      // 32 bits either way: unsigned properties read their values above INT32_MAX too.
      const int64_t v = ReadInt64();
      if (v < INT32_MIN || v > UINT32_MAX) InvalidValue();
      prop.SetOrd(target, v);
      return;
    }
    case K::tkInt64:
      prop.SetOrd(target, ReadInt64());
      return;
    case K::tkChar:
    case K::tkWChar: {
      const bool wide = prop.Kind == K::tkWChar;
      int64_t code;
      if (IsIntegerTag(NextValue())) {
        code = ReadInt64();
      } else if (wide) {
        const WideString s = ReadString();
        if (s.size() != 1) InvalidValue();
        code = s[0];
      } else {
        const AnsiString s = ReadAnsiString();
        if (s.size() != 1) InvalidValue();
        code = static_cast<unsigned char>(s[0]);
      }
      if (code < 0 || code > (wide ? 0xFFFF : 0xFF)) InvalidValue();
      prop.SetOrd(target, code);
      return;
    }
    case K::tkEnumeration: {
      const int ordinal = prop.Enum->Value(ReadIdent());
      if (ordinal < 0) InvalidValue();
      prop.SetOrd(target, ordinal);
      return;
    }
    case K::tkSet:
      prop.SetOrd(target, ReadSet(*prop.Enum));
      return;
    case K::tkFloat:
      switch (prop.FloatType) {
        case TFloatType::ftCurr:
          prop.SetCurr(target, ReadCurrency());
          return;
        case TFloatType::ftSingle:
          prop.SetFloat(target, ReadSingle());
          return;
        default:
          prop.SetFloat(target, ReadFloat());
          return;
      }
    case K::tkLString:
      prop.SetAnsi(target, ReadAnsiString());
      return;
    case K::tkUString:
      prop.SetWide(target, ReadString());
      return;
    case K::tkVariant:
      prop.SetVariant(target, ReadVariant());
      return;
    case K::tkClass:
      switch (NextValue()) {
        case vaNil:
          ReadValue();
          if (!prop.Writable()) throw EReadError(u"Property is read-only");
          prop.SetObject(target, nullptr);
          return;
        case vaIdent: {
          const WideString reference = ReadIdent();
          const TClassInfo& componentClass = TComponent::StaticClassInfo();
          if (!prop.Writable()) throw EReadError(u"Property is read-only");
          if (!componentClass.InheritsFrom(*prop.PropClass) && !prop.PropClass->InheritsFrom(componentClass))
            InvalidValue();
          FFixups.push_back(Fixup{target, &prop, reference, ErrorContext(instance, path), FItems});
          return;
        }
        case vaCollection: {
          ReadValue();
          auto* collection = dynamic_cast<TCollection*>(prop.GetObject(target));
          if (collection == nullptr) InvalidValue();
          ReadCollectionItems(collection, ErrorContext(instance, path));
          return;
        }
        default:
          InvalidValue();
      }
    case K::tkMethod: {
      if (!prop.Writable()) throw EReadError(u"Property is read-only");
      if (NextValue() == vaNil) {
        ReadValue();
        prop.SetMethod(target, TMethod());
        return;
      }
      if (NextValue() != vaIdent) InvalidValue();
      const WideString name = ReadIdent();
      const TMethodInfo* method = FRoot != nullptr ? FRoot->ClassType().FindMethod(name) : nullptr;
      if (method == nullptr) throw EReadError(u"Method " + name + u" not found");
      if (!prop.SetMethod(target, method->Bind(FRoot))) InvalidValue();
      return;
    }
    default:
      InvalidValue();
  }
}

void TReader::ReadCollection(TCollection* collection) {
  ReadCollectionItems(collection, collection->GetNamePath());
}

void TReader::ReadCollectionItems(TCollection* collection, const WideString& context) {
  Nesting nesting(*this);
  collection->BeginUpdate();
  struct EndUpdate {
    TCollection* c;
    ~EndUpdate() { c->EndUpdate(); }
  } endUpdate{collection};
  // References waiting inside items that go now would point at freed objects.
  std::erase_if(FFixups, [collection](const Fixup& f) {
    return std::any_of(f.Items.begin(), f.Items.end(),
                       [collection](TCollectionItem* i) { return i->Collection() == collection; });
  });
  collection->Clear();
  for (int index = 0; !EndOfList(); ++index) {
    if (IsIntegerTag(NextValue())) ReadInteger();  // the item's order: items are read in sequence
    TCollectionItem* item = collection->Add();
    ReadListBegin();
    FItems.push_back(item);
    FContext.push_back(context + u"[" + IntToStr(index) + u"]");
    try {
      while (!EndOfList()) ReadProperty(item);
    } catch (...) {
      FItems.pop_back();
      FContext.pop_back();
      throw;
    }
    FItems.pop_back();
    FContext.pop_back();
    ReadListEnd();
  }
  ReadListEnd();
}

void TReader::DefineProperty(const WideString& name, const TReaderProc& readData,
                             const TWriterProc& writeData, bool hasData) {
  if (FPropName.empty() || !readData || !SameIdent(name, FPropName)) return;
  FPropName.clear();
  readData(*this);
}

void TReader::DefineBinaryProperty(const WideString& name, const TStreamProc& readData,
                                   const TStreamProc& writeData, bool hasData) {
  if (FPropName.empty() || !readData || !SameIdent(name, FPropName)) return;
  FPropName.clear();
  const RawBytes bytes = ReadBinary();
  TMemoryStream data;
  data.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  data.SetPosition(0);
  readData(data);
}

// ---------------------------------------------------------------------------------------------
// References

TComponent* TReader::ResolveReference(const WideString& reference) const {
  TComponent* root = FLookupRoot != nullptr ? FLookupRoot : FRoot;
  const size_t dot = reference.find(u'.');
  if (dot == WideString::npos) {
    if (root != nullptr) {
      if (TComponent* c = root->FindComponent(reference)) return c;
      if (SameIdent(reference, root->Name()) || SameIdent(reference, u"Owner")) return root;
    }
    return FindGlobalComponent(reference);
  }
  const WideString head = reference.substr(0, dot);
  TComponent* base;
  if (root != nullptr && (SameIdent(head, root->Name()) || SameIdent(head, u"Owner")))
    base = root;
  else
    base = FindGlobalComponent(head);
  WideStringView rest = WideStringView(reference).substr(dot + 1);
  while (base != nullptr) {
    const size_t next = rest.find(u'.');
    base = base->FindComponent(WideString(rest.substr(0, next)));
    if (next == WideStringView::npos) break;
    rest.remove_prefix(next + 1);
  }
  return base;
}

void TReader::FixupReferences() {
  std::vector<Fixup> fixups;
  fixups.swap(FFixups);
  for (const Fixup& f : fixups) {
    TComponent* component = ResolveReference(f.Reference);
    try {
      if (component == nullptr) throw EReadError(u"Component \"" + f.Reference + u"\" not found");
      if (!f.Prop->Accepts(component)) InvalidValue();
      f.Prop->SetObject(f.Instance, component);
    } catch (Exception& e) {
      e.SetMessage(u"Error reading " + f.Context + u": " + e.Message());
      throw;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Components

void TReader::ReadData(TComponent* instance) {
  ++FDataDepth;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{FDataDepth};
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* savedParent = FParent;
  TComponent* savedOwner = FOwner;
  FParent = instance->GetChildParent();
  FOwner = instance->GetChildOwner();
  if (FOwner == nullptr) FOwner = FRoot != nullptr ? FRoot : instance;
  try {
    while (!EndOfList()) ReadComponent(nullptr);
  } catch (...) {
    FParent = savedParent;
    FOwner = savedOwner;
    throw;
  }
  FParent = savedParent;
  FOwner = savedOwner;
  ReadListEnd();
  if (FDataDepth == 1) FixupReferences();
}

void TReader::ForgetComponent(TComponent* component) {
  // It and everything it owns leave the list of components waiting for Loaded.
  std::erase_if(FLoaded, [component](TComponent* c) {
    for (TComponent* o = c; o != nullptr; o = o->Owner())
      if (o == component) return true;
    return false;
  });
}

TComponent* TReader::ReadComponent(TComponent* component) {
  Nesting nesting(*this);
  uint8_t flags;
  int childPos;
  ReadPrefix(flags, childPos);
  const WideString className = ReadStr();
  const WideString name = ReadStr();
  TComponent* result = component;
  bool created = false;
  if (result == nullptr) {
    if ((flags & ffInherited) != 0) {
      result = FOwner != nullptr ? FOwner->FindComponent(name) : nullptr;
      if (result == nullptr) throw EReadError(u"Ancestor for '" + name + u"' not found");
    } else {
      const TClassInfo& classInfo = FindClass(className);
      if (!classInfo.CanCreateComponent()) throw EReadError(u"Cannot create an instance of " + className);
      result = TComponent::CreateLoading(classInfo, FOwner);
      created = true;
    }
  }
  TComponent* savedParent = FParent;
  try {
    result->SetState(csLoading, true);
    if ((flags & ffInline) != 0) result->SetState(csInline, true);
    if ((flags & ffInherited) == 0) result->SetName(name);
    if (std::find(FLoaded.begin(), FLoaded.end(), result) == FLoaded.end()) FLoaded.push_back(result);
    if (FParent != nullptr && FParent != result) result->SetParentComponent(FParent);
    result->SetState(csReading, true);
    result->ReadState(*this);
    result->SetState(csReading, false);
    if ((flags & ffChildPos) != 0 && savedParent != nullptr) savedParent->SetChildOrder(result, childPos);
  } catch (...) {
    FParent = savedParent;
    result->SetState(csReading, false);
    if (created) {
      ForgetComponent(result);
      Free(result);
    }
    throw;
  }
  return result;
}

WideString TReader::FindUniqueName(TComponent* root, const WideString& name) const {
  auto taken = [root](const WideString& candidate) {
    if (root->Owner() != nullptr) {
      TComponent* other = root->Owner()->FindComponent(candidate);
      if (other != nullptr && other != root) return true;
    }
    TComponent* global = FindGlobalComponent(candidate);
    return global != nullptr && global != root;
  };
  if (name.empty() || !taken(name)) return name;
  for (int i = 1;; ++i) {
    const WideString candidate = name + u"_" + IntToStr(i);
    if (!taken(candidate)) return candidate;
  }
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  uint8_t flags;
  int childPos;
  ReadPrefix(flags, childPos);
  const WideString className = ReadStr();
  const WideString name = ReadStr();
  bool created = false;
  if (root == nullptr) {
    const TClassInfo& classInfo = FindClass(className);
    if (!classInfo.CanCreateComponent()) throw EReadError(u"Cannot create an instance of " + className);
    root = TComponent::CreateLoading(classInfo, nullptr);
    created = true;
  }
  try {
    root->SetState(csLoading, true);
    root->SetState(csReading, true);
    if (root->Name() != name) root->SetName(FindUniqueName(root, name));
    FRoot = root;
    FLookupRoot = root;
    FOwner = root;
    FLoaded.clear();
    FLoaded.push_back(root);
    root->ReadState(*this);
    root->SetState(csReading, false);
    for (size_t i = 0; i < FLoaded.size(); ++i) FLoaded[i]->Loaded();
  } catch (...) {
    for (TComponent* c : FLoaded) {
      c->SetState(csLoading, false);
      c->SetState(csReading, false);
    }
    root->SetState(csLoading, false);
    root->SetState(csReading, false);
    FLoaded.clear();
    FFixups.clear();
    if (created) Free(root);
    throw;
  }
  FLoaded.clear();
  return root;
}

}  // namespace vlmx
