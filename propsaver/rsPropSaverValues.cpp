// TrsPropSaver: the values of published properties by kind, whole components and persistent
// objects, and collections, between a resolved path and the key buffer.
#include <vector>

#include "framework/rtti/Properties.h"
#include "propsaver/rsPropSaver.h"
#include "storage/core/rsStorage.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {

using K = TTypeKind;

// The result is a view into the caller's text, which must outlive it. Only blanks at the ends go;
// those inside stay.
WideStringView TrimBlanks(WideStringView s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// The fields between commas; an empty text has none.
std::vector<WideString> ListItems(const WideString& text) {
  // Empty fields are kept, because collections match fields to items by position: "a,,c" gives
  // three fields and "a," gives two, the last one empty.
  std::vector<WideString> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(u',', start);
    if (comma == WideString::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

// ---- Sets ---------------------------------------------------------------------------------------

WideString TrsPropSaver::SetToText(const TPropInfo& prop, uint32_t bits) {
  return SetToString(prop, bits, true);
}

// The brackets are optional and blanks around names are ignored. With a at ordinal 0 and c at
// ordinal 2, "[a, c]" gives 1 | 4 = 5; "[]" gives 0.
uint32_t TrsPropSaver::TextToSet(const TPropInfo& prop, WideStringView text) {
  if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') text = text.substr(1, text.size() - 2);
  uint32_t bits = 0;
  for (const WideString& field : ListItems(WideString(text))) {
    const int ordinal = prop.Enum->Value(TrimBlanks(field));
    // The range test also protects the shift, which is undefined for a negative count or one of 32
    // and more.
    if (ordinal >= 0 && ordinal < 32) bits |= uint32_t{1} << ordinal;  // unknown names are skipped
  }
  return bits;
}

// ---- One property ---------------------------------------------------------------------------------

bool TrsPropSaver::GetPropValueToKey(TObject* instance, const WideString& name) {
  const TPropInfo* prop = GetPropInfo(instance, name);
  // The false result here tells the caller that the buffer holds no value of this property, which
  // is different from an empty string value.
  if (prop == nullptr || !prop->Readable()) return false;
  switch (prop->Kind) {
    case K::tkInteger:
    case K::tkChar:
    case K::tkWChar:
      KeyWrapper.SetAsInteger(static_cast<int32_t>(GetOrdProp(instance, *prop)));
      return true;
    case K::tkEnumeration:
      KeyWrapper.SetAsString(GetEnumProp(instance, *prop));
      return true;
    case K::tkFloat:
      KeyWrapper.SetAsFloat(GetFloatProp(instance, *prop));
      return true;
    case K::tkLString:
    case K::tkUString:
      KeyWrapper.SetAsString(GetStrProp(instance, *prop));
      return true;
    case K::tkSet:
      KeyWrapper.SetAsString(SetToText(*prop, static_cast<uint32_t>(GetOrdProp(instance, *prop))));
      return true;
    case K::tkVariant:
      KeyWrapper.SetAsVariant(prop->GetVariant(instance));
      return true;
    case K::tkInt64:
      KeyWrapper.SetAsInt64(GetOrdProp(instance, *prop));
      return true;
    case K::tkClass: {
      TObject* object = GetObjectProp(instance, *prop);
      if (object == nullptr) return false;
      // The order of the casts decides the stored form: a component is stored as a reference by
      // name, not by its contents, and a string list as plain text. Only what is left goes through
      // the component stream.
      if (auto* component = dynamic_cast<TComponent*>(object)) {
        // A component beside the saver needs only its name. One with another owner gets that
        // owner's name in front, such as "Form2.Edit1", the dotted form rsFindGlobalComponent
        // looks up.
        if (component->Owner() == Owner())
          KeyWrapper.SetAsString(component->Name());
        else if (component->Owner() != nullptr)
          KeyWrapper.SetAsString(component->Owner()->Name() + u"." + component->Name());
        else
          return false;  // nothing could find it again
        return true;
      }
      if (auto* strings = dynamic_cast<TStrings*>(object)) {
        KeyWrapper.SetAsString(strings->Text());
        return true;
      }
      if (auto* persistent = dynamic_cast<TPersistent*>(object))
        return KeyWrapper.GetPersistentProps(persistent);
      return false;
    }
    default:  // methods and the kinds without a value text
      return false;
  }
}

void TrsPropSaver::SetPropValueFromKey(TObject* instance, const WideString& name) {
  const TPropInfo* prop = GetPropInfo(instance, name);
  if (prop == nullptr) return;
  if (prop->Kind == K::tkClass) {
    // The current object decides how the key is read. String lists and other persistent objects
    // are filled in place and the reference stays; a component or a nil reference is replaced by
    // the component the key names, if one is found.
    TObject* object = prop->Readable() ? GetObjectProp(instance, *prop) : nullptr;
    if (auto* strings = dynamic_cast<TStrings*>(object)) {
      strings->SetText(KeyWrapper.AsString());
    } else if (object != nullptr && dynamic_cast<TComponent*>(object) == nullptr &&
               dynamic_cast<TPersistent*>(object) != nullptr) {
      KeyWrapper.SetPersistentProps(static_cast<TPersistent*>(object));
    } else if (TComponent* found = rsFindGlobalComponent(KeyWrapper.AsString())) {
      // A component of another class than the property's is never assigned.
      if (prop->Writable() && prop->Accepts(found)) SetObjectProp(instance, *prop, found);
    }
    return;
  }
  // This test comes after the class branch because objects filled in place need no writable
  // property.
  if (!prop->Writable()) return;
  switch (prop->Kind) {
    case K::tkInteger:
    case K::tkChar:
    case K::tkWChar:
      SetOrdProp(instance, *prop, KeyWrapper.AsInteger());
      return;
    case K::tkEnumeration: {
      // An unknown member name leaves the property as it was.
      const int ordinal = prop->Enum->Value(KeyWrapper.AsString());
      if (ordinal >= 0) SetOrdProp(instance, *prop, ordinal);
      return;
    }
    case K::tkFloat:
      SetFloatProp(instance, *prop, KeyWrapper.AsFloat());
      return;
    case K::tkLString:
    case K::tkUString:
      SetStrProp(instance, *prop, KeyWrapper.AsString());
      return;
    case K::tkSet: {
      // The key's type selects the reading: an integer key holding 5 sets bits 0 and 2 directly,
      // while other keys are parsed as a list of names.
      const uint32_t bits = KeyWrapper.KeyType() == kvInteger ? static_cast<uint32_t>(KeyWrapper.AsInteger())
                                                              : TextToSet(*prop, KeyWrapper.AsString());
      SetOrdProp(instance, *prop, bits);
      return;
    }
    case K::tkVariant:
      prop->SetVariant(instance, KeyWrapper.AsVariant());
      return;
    case K::tkInt64:
      SetOrdProp(instance, *prop, KeyWrapper.AsInt64());
      return;
    default:
      return;
  }
}

// ---- Collections --------------------------------------------------------------------------------

bool TrsPropSaver::GetCollectionToKey(TCollection* collection, const WideString& name) {
  // Each item adds its value and a comma; then the last comma becomes the closing quote and an
  // opening quote goes in front. Items giving "a", no value and "c" build a,,c, and end as "a,,c"
  // in quotes. An empty collection gives an empty text without quotes.
  WideString text;
  for (int i = 0; i < collection->Count(); ++i) {
    TObject* instance = collection->Items(i);
    // FindInstance changes both of its arguments, so every item starts again from the full name.
    WideString rest = name;
    // The one key buffer serves each item in turn, so it is reset before the next value is read
    // into it.
    ResetBuffer();
    // An item whose path yields no value keeps its place as an empty field.
    if (FindInstance(instance, rest) && GetPropValueToKey(instance, rest)) text += KeyWrapper.AsString();
    text += u',';
  }
  if (!text.empty()) {
    text.back() = u'"';
    text.insert(text.begin(), u'"');
  }
  // The buffer still holds the last item's value here; the joined text replaces it as the value of
  // the whole entry.
  ResetBuffer();
  KeyWrapper.SetAsString(text);
  return true;
}

void TrsPropSaver::SetCollectionFromKey(TCollection* collection, const WideString& name) {
  // Every way out must reach EndUpdate exactly once, hence the catch block that calls it and
  // rethrows.
  collection->BeginUpdate();
  try {
    // The whole text is copied out first, because the loop below reuses the key buffer for the
    // single fields.
    WideString text = KeyWrapper.AsString();
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
      text = text.substr(1, text.size() - 2);
    const std::vector<WideString> fields = ListItems(text);
    const bool keepCount = FOptions.Contains(poNotRestoreCollectionItemsCount);
    for (size_t i = 0; i < fields.size(); ++i) {
      // SetPropValueFromKey takes its input from the key buffer, so the field has to be placed
      // there before the call.
      KeyWrapper.SetAsString(fields[i]);
      TCollectionItem* item;
      // Existing items are reused by position. With two items and four fields, two items are
      // added, or the last two fields are dropped when the count is to be kept.
      if (static_cast<int>(i) < collection->Count())
        item = collection->Items(static_cast<int>(i));
      else if (keepCount)
        break;
      else
        item = collection->Add();
      TObject* instance = item;
      WideString rest = name;
      if (FindInstance(instance, rest)) SetPropValueFromKey(instance, rest);
    }
    // Puts the list, now without its outer quotes, back in place of the last field.
    KeyWrapper.SetAsString(text);
    // Surplus items go from the end, so those just filled keep their positions. An empty text has
    // no fields and therefore empties the collection.
    if (!keepCount)
      while (collection->Count() > static_cast<int>(fields.size()))
        collection->Delete(collection->Count() - 1);
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

// ---- The current entry --------------------------------------------------------------------------

bool TrsPropSaver::AssignPropertyFromKey() {
  // FindInstance moves both along the path: "jpegquality.Value" starts at the owner and ends with
  // the component jpegquality and the rest "Value".
  TObject* instance = Owner();
  WideString rest = FProperty.Name;
  if (!FindInstance(instance, rest)) return false;
  if (FOnSetProperty) {
    Variant value = KeyWrapper.AsVariant();  // the handler's changes are not applied
    bool allow = true;
    FOnSetProperty(this, instance, rest, value, allow);
    if (!allow) return false;
  }
  // For a collection the rest of the path is applied to each item. A component is streamed whole
  // only when nothing of the path is left; otherwise the rest names one of its properties.
  if (auto* collection = dynamic_cast<TCollection*>(instance)) {
    SetCollectionFromKey(collection, rest);
  } else if (auto* component = dynamic_cast<TComponent*>(instance); component != nullptr && rest.empty()) {
    KeyWrapper.SetComponentProps(component);
  } else {
    SetPropValueFromKey(instance, rest);
  }
  // True means that the path resolved and no handler refused, not that the property changed:
  // SetPropValueFromKey returns silently for a missing or read-only one.
  return true;
}

bool TrsPropSaver::AssignKeyFromProperty() {
  TObject* instance = Owner();
  WideString rest = FProperty.Name;
  if (!FindInstance(instance, rest)) return false;
  if (FOnGetProperty) {
    Variant value = KeyWrapper.AsVariant();
    bool allow = true;
    FOnGetProperty(this, instance, rest, value, allow);
    // Stored even when the handler leaves allow set; a property value read below then overwrites
    // it.
    KeyWrapper.SetAsVariant(value);
    if (!allow) return true;  // the handler supplied the value
  }
  // The same order of cases as in AssignPropertyFromKey. The two must stay in step, or a value
  // would be saved in one form and read back as another.
  if (auto* collection = dynamic_cast<TCollection*>(instance)) return GetCollectionToKey(collection, rest);
  if (auto* component = dynamic_cast<TComponent*>(instance); component != nullptr && rest.empty()) {
    KeyWrapper.GetComponentProps(component);
    return true;
  }
  return GetPropValueToKey(instance, rest);
}

}  // namespace vlmx
