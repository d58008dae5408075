/*
 * Writes a component tree as the tagged binary stream that TReader decodes. WriteRootComponent
 * sets the roots, writes the signature and passes the root to WriteComponent, which writes class
 * and name and lets the component write its state; WriteData supplies the body, properties first
 * and then children, which go through WriteComponent again. Property names take their prefix from
 * FPropPath, which is saved and restored around nested objects, and FDepth limits the nesting.
 * Output goes straight to the stream, so an exception leaves what was already written there.
 */
#include "framework/components/Collection.h"
#include "framework/components/Component.h"
#include "framework/components/Filer.h"
#include "framework/components/StringList.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Unicode.h"
#include "platform/core/Coding.h"

namespace vlmx {

namespace {

constexpr int kMaxDepth = 200;  // sub-objects and nested components; deeper means a cycle

// Decides whether text fits the one-byte-count form: at most 255 characters, all below 0x80, so
// that each is a single byte with the same value.
bool IsShortAscii(WideStringView s) {
  if (s.size() > 255) return false;
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// Holds one nesting level for its scope: level 200 passes, 201 raises. The destructor doesn't run
// when the constructor throws, so the count is taken back before the throw.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : FDepth(depth) {
    if (++FDepth > kMaxDepth) {
      --FDepth;
      throw EWriteError(u"Objects nested too deeply to be written");
    }
  }
  ~DepthGuard() { --FDepth; }

 private:
  int& FDepth;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

void TWriter::Write(const void* data, size_t size) {
  if (size > 0) FStream.WriteBuffer(data, static_cast<int64_t>(size));
}

void TWriter::WriteValue(TValueType value) {
  const uint8_t b = value;
  Write(&b, 1);
}

// Picks the narrowest tag that holds the value: 127 takes two bytes as vaInt8, 128 takes three as
// vaInt16. The reader sign-extends, so nothing is lost.
void TWriter::WriteInteger(int64_t value) {
  uint8_t buf[9];
  if (value >= INT8_MIN && value <= INT8_MAX) {
    buf[0] = vaInt8;
    StoreLE(buf + 1, static_cast<int8_t>(value));
    Write(buf, 2);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    buf[0] = vaInt16;
    StoreLE(buf + 1, static_cast<int16_t>(value));
    Write(buf, 3);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    buf[0] = vaInt32;
    StoreLE(buf + 1, static_cast<int32_t>(value));
    Write(buf, 5);
  } else {
    WriteInt64(value);
  }
}

// Keeps the full width even for small values, so ReadVariant gets a 64-bit Variant back.
void TWriter::WriteInt64(int64_t value) {
  uint8_t buf[9] = {vaInt64};
  StoreLE(buf + 1, value);
  Write(buf, 9);
}

void TWriter::WriteDouble(double value) {
  uint8_t buf[9] = {vaDouble};
  StoreLE(buf + 1, value);
  Write(buf, 9);
}

void TWriter::WriteSingle(float value) {
  uint8_t buf[5] = {vaSingle};
  StoreLE(buf + 1, value);
  Write(buf, 5);
}

void TWriter::WriteCurrency(Currency value) {
  uint8_t buf[9] = {vaCurrency};
  // Stores the raw scaled integer, not a floating-point number: 1.5 goes out as 15000.
  StoreLE(buf + 1, value.Value);
  Write(buf, 9);
}

void TWriter::WriteDate(TDateTime value) {
  uint8_t buf[9] = {vaDate};
  StoreLE(buf + 1, value);
  Write(buf, 9);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// Short ASCII goes out as vaString with one byte per character; anything else as UTF-16 with a
// 32-bit count of units, not bytes. A run of 300 letters is written with count 300 and 600 bytes
// of data.
void TWriter::WriteString(WideStringView value) {
  if (IsShortAscii(value)) {
    WriteAnsiString(std::string(value.begin(), value.end()));
    return;
  }
  if (value.size() > UINT32_MAX) throw EWriteError(u"Stream write error");
  uint8_t head[5] = {vaWString};
  StoreLE(head + 1, static_cast<uint32_t>(value.size()));
  Write(head, 5);
  const RawBytes bytes = WideToUtf16LE(value);
  Write(bytes.data(), bytes.size());
}

// A vaString count is a single byte, so 255 bytes is its limit; longer text takes the 32-bit count
// of vaLString.
void TWriter::WriteAnsiString(const AnsiString& value) {
  if (value.size() > 255) {
    WriteLString(value);
    return;
  }
  const uint8_t head[2] = {vaString, static_cast<uint8_t>(value.size())};
  Write(head, 2);
  Write(value.data(), value.size());
}

// Uses the long form whatever the length. WriteVariant depends on this, as the tag tells
// ReadVariant that the text is ANSI.
void TWriter::WriteLString(const AnsiString& value) {
  if (value.size() > UINT32_MAX) throw EWriteError(u"Stream write error");
  uint8_t head[5] = {vaLString};
  StoreLE(head + 1, static_cast<uint32_t>(value.size()));
  Write(head, 5);
  Write(value.data(), value.size());
}

// Four words are stored as a bare tag, which ReadIdent turns back into the word; other identifiers
// follow vaIdent as a length byte and UTF-8.
void TWriter::WriteIdent(WideStringView ident) {
  if (SameIdent(ident, u"False"))
    WriteValue(vaFalse);
  else if (SameIdent(ident, u"True"))
    WriteValue(vaTrue);
  else if (SameIdent(ident, u"Null"))
    WriteValue(vaNull);
  else if (SameIdent(ident, u"nil"))
    WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

// Stores names, not the mask: bits 5 writes the names of ordinals 0 and 2. Bits without an
// enumeration value are left out, and the empty name is the end mark ReadSet looks for, needed for
// an empty set too.
void TWriter::WriteSet(const TEnumInfo& info, uint32_t bits) {
  WriteValue(vaSet);
  for (int i = 0; i < info.Count() && i < 32; ++i)
    if ((bits & (uint32_t{1} << i)) != 0) WriteStr(info.Name(i));
  WriteStr(u"");
}

void TWriter::WriteBinary(const void* data, size_t size) {
  if (size > UINT32_MAX) throw EWriteError(u"Stream write error");
  uint8_t head[5] = {vaBinary};
  StoreLE(head + 1, static_cast<uint32_t>(size));
  Write(head, 5);
  Write(data, size);
}

void TWriter::WriteVariant(const Variant& value) {
  switch (value.VarType()) {
    case varEmpty:
      WriteValue(vaNil);
      return;
    case varNull:
      WriteValue(vaNull);
      return;
    // Only the value is kept, not the exact integer type: a varByte of 7 becomes vaInt8, and a
    // varLongWord of 3000000000 needs vaInt64.
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
      WriteInteger(value.AsInt64());
      return;
    case varInt64:
      WriteInt64(value.AsInt64());
      return;
    case varUInt64:
      WriteInt64(static_cast<int64_t>(value.AsUInt64()));
      return;
    case varSingle:
      WriteSingle(static_cast<float>(value.AsDouble()));
      return;
    case varDouble:
      WriteDouble(value.AsDouble());
      return;
    case varCurrency:
      WriteCurrency(value.AsCurrency());
      return;
    case varDate:
      WriteDate(value.AsDate());
      return;
    case varBoolean:
      WriteBoolean(value.AsBoolean());
      return;
    case varOleStr:
    case varUString:
      WriteString(value.AsWideString());
      return;
    case varString:
      WriteLString(value.AsAnsiString());
      return;
    // Raises before a tag is written, since no tag here could represent the value.
    default:
      throw EWriteError(u"A Variant of type (" + Variant::TypeName(value.VarType()) +
                        u") can't be written to a component stream");
  }
}

// Each item is a list of its own properties, and a last end marker closes the collection. A null
// collection is written like an empty one, the tag followed directly by that marker.
void TWriter::WriteCollection(TCollection* collection) {
  WriteValue(vaCollection);
  if (collection != nullptr) {
    DepthGuard guard(FDepth);
    const WideString savedPath = FPropPath;
    for (int i = 0; i < collection->Count(); ++i) {
      WriteListBegin();
      // Names inside an item are relative to the item, so the path of the property holding the
      // collection must not be put before them. It is put back after each item, also when one
      // throws.
      FPropPath.clear();
      try {
        WriteProperties(collection->Items(i));
      } catch (...) {
        FPropPath = savedPath;
        throw;
      }
      FPropPath = savedPath;
      WriteListEnd();
    }
  }
  WriteListEnd();
}

void TWriter::WriteStr(WideStringView name) {
  const std::string utf8 = WideToUtf8(name);
  // The limit applies to UTF-8 bytes, not characters: 200 characters of two bytes each make 400
  // and raise, as the length has only one byte.
  if (utf8.size() > 255) throw EWriteError(u"Name too long for a component stream: " + WideString(name));
  const uint8_t length = static_cast<uint8_t>(utf8.size());
  Write(&length, 1);
  Write(utf8.data(), utf8.size());
}

void TWriter::WriteSignature() { Write("TPF0", 4); }

// With no flags nothing is written, and ReadPrefix then finds a byte below 0xF0. The child
// position is present only when its flag is set, so the two sides must agree on that flag.
void TWriter::WritePrefix(uint8_t flags, int childPos) {
  if (flags == 0) return;
  const uint8_t prefix = 0xF0 | (flags & 0x0F);
  Write(&prefix, 1);
  if ((flags & ffChildPos) != 0) WriteInteger(childPos);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TWriter::WritePropName(WideStringView name) { WriteStr(FPropPath + WideString(name)); }

// Gives the text by which a reference can be found again: the lookup root by its name or "Owner",
// a component it owns by bare name, one owned elsewhere as "Form2.Button1". An empty result means
// it can't be named, and WriteProperty then leaves the property out.
WideString TWriter::ComponentReference(const TComponent* component) const {
  if (FLookupRoot != nullptr && component == FLookupRoot)
    return component->Name().empty() ? WideString(u"Owner") : component->Name();
  if (component->Owner() == FLookupRoot) return component->Name();
  if (component->Owner() != nullptr && !component->Owner()->Name().empty() && !component->Name().empty())
    return component->Owner()->Name() + u"." + component->Name();
  return {};
}

// Properties from the class's type information come first, then the lines of a string list, then
// whatever DefineProperties adds by calling back into DefineProperty or DefineBinaryProperty.
void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo* prop : instance->ClassType().Properties()) WriteProperty(instance, *prop);
  if (auto* strings = dynamic_cast<TStrings*>(instance)) DefineStringsProperty(*this, *strings);
  instance->DefineProperties(*this);
}

// Writes a name and its value, or nothing. Each case settles whether there is a value before it
// writes the name, because a name alone would make the reader take the next bytes for its value.
void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop) {
  using K = TTypeKind;
  if (!prop.IsStored(instance) || !prop.Readable()) return;
  // A read-only object property may still pass, since the object's own properties can be written;
  // other kinds need a setter to be loaded again.
  if (prop.Kind != K::tkClass && !prop.Writable()) return;
  if (prop.IsOrdinal()) {
    const int64_t v = prop.GetOrd(instance);
    // A value equal to the declared default is omitted; without a declared default even 0 is
    // written.
    if (prop.HasDefault && v == prop.Default) return;
    switch (prop.Kind) {
      case K::tkInteger:
        WritePropName(prop.Name);
        WriteInteger(static_cast<int32_t>(v));  // unsigned 32-bit values keep their bits
        return;
      case K::tkInt64:
        WritePropName(prop.Name);
        WriteInteger(v);
        return;
      case K::tkChar:
        WritePropName(prop.Name);
        WriteAnsiString(AnsiString(1, static_cast<char>(v)));
        return;
      case K::tkWChar:
        WritePropName(prop.Name);
        WriteString(WideString(1, static_cast<char16_t>(v)));
        return;
      case K::tkEnumeration: {
        const WideString name = prop.Enum->Name(v);
        // An ordinal without a name can't be expressed as an identifier, so the property is
        // omitted.
        if (name.empty()) return;
        WritePropName(prop.Name);
        if (prop.Enum == &BooleanEnumInfo())
          WriteBoolean(v != 0);
        else
          WriteIdent(name);
        return;
      }
      case K::tkSet:
        WritePropName(prop.Name);
        WriteSet(*prop.Enum, static_cast<uint32_t>(v));
        return;
      default:
        return;
    }
  }
  switch (prop.Kind) {
    case K::tkFloat:
      // Zero is omitted for floating kinds without looking at HasDefault. Currency is fetched as
      // such, so it never passes through double.
      if (prop.FloatType == TFloatType::ftCurr) {
        const Currency c = prop.GetCurr(instance);
        if (c.Value == 0) return;
        WritePropName(prop.Name);
        WriteCurrency(c);
      } else {
        const double d = prop.GetFloat(instance);
        if (d == 0) return;
        WritePropName(prop.Name);
        if (prop.FloatType == TFloatType::ftSingle)
          WriteSingle(static_cast<float>(d));
        else if (prop.FloatType == TFloatType::ftDateTime)
          WriteDate(d);
        else
          WriteDouble(d);
      }
      return;
    case K::tkLString: {
      const AnsiString s = prop.GetAnsi(instance);
      if (s.empty()) return;
      WritePropName(prop.Name);
      WriteAnsiString(s);
      return;
    }
    case K::tkUString: {
      const WideString s = prop.GetWide(instance);
      if (s.empty()) return;
      WritePropName(prop.Name);
      WriteString(s);
      return;
    }
    case K::tkVariant: {
      const Variant v = prop.GetVariant(instance);
      // Only an unassigned Variant is omitted; a Null one is written as vaNull.
      if (v.IsEmpty()) return;
      WritePropName(prop.Name);
      WriteVariant(v);
      return;
    }
    case K::tkClass: {
      TObject* object = prop.GetObject(instance);
      if (object == nullptr) return;
      // A component is also a TPersistent, so this test must come before that one, or the
      // referenced component would be written out in full instead of by name.
      if (auto* component = dynamic_cast<TComponent*>(object)) {
        if (!prop.Writable()) return;
        const WideString reference = ComponentReference(component);
        if (reference.empty()) return;
        WritePropName(prop.Name);
        WriteIdent(reference);
      } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
        WritePropName(prop.Name);
        WriteCollection(collection);
      } else if (auto* persistent = dynamic_cast<TPersistent*>(object)) {
        // A nested object has no value of its own. Its properties are written among the owner's
        // under a longer path: inside "Font", Size becomes "Font.Size".
        DepthGuard guard(FDepth);
        const WideString savedPath = FPropPath;
        FPropPath += prop.Name + u".";
        try {
          WriteProperties(persistent);
        } catch (...) {
          FPropPath = savedPath;
          throw;
        }
        FPropPath = savedPath;
      }
      return;
    }
    default:  // events: a std::function has no name to write
      return;
  }
}

// Called back from an instance's DefineProperties. Only writeData matters when writing; it must
// write exactly the value that belongs to the name just written.
void TWriter::DefineProperty(const WideString& name, const TReaderProc& readData,
                             const TWriterProc& writeData, bool hasData) {
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const WideString& name, const TStreamProc& readData,
                                   const TStreamProc& writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The byte count precedes the data, so the data is collected in memory first. If writeData
  // throws, the name hasn't been written yet.
  TMemoryStream data;
  writeData(data);
  WritePropName(name);
  WriteBinary(data.Memory(), static_cast<size_t>(data.Size()));
}

// ---------------------------------------------------------------------------------------------
// Components

void TWriter::WriteData(TComponent* instance) {
  // The first end marker closes the properties, the second the children. Both are written even
  // when there is nothing to close, since the reader can't tell otherwise where each part stops.
  WriteProperties(instance);
  WriteListEnd();
  instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
  WriteListEnd();
}

void TWriter::WriteComponent(TComponent* component) {
  DepthGuard guard(FDepth);
  const WideString savedPath = FPropPath;
  // A component's property names start from its own level, whatever path was active when it was
  // reached.
  FPropPath.clear();
  // The earlier state is remembered and put back rather than simply cleared, so a component that
  // was already being written keeps its csWriting state.
  const bool wasWriting = component->InState(csWriting);
  component->SetState(csWriting, true);
  try {
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    component->WriteState(*this);
  } catch (...) {
    component->SetState(csWriting, wasWriting);
    FPropPath = savedPath;
    throw;
  }
  component->SetState(csWriting, wasWriting);
  FPropPath = savedPath;
}

void TWriter::WriteRootComponent(TComponent* root) {
  // Both roots must be set before the tree is walked: WriteData passes FRoot to GetChildren, and
  // ComponentReference resolves names against FLookupRoot.
  FRoot = root;
  FLookupRoot = root;
  WriteSignature();
  WriteComponent(root);
}

}  // namespace vlmx
