// The binary component stream: TReader and TWriter.
//
// A stream holds tagged values (TValueType: one tag byte, then the value's bytes, integers
// little-endian). A component is written as
//
//   [prefix] class-name name  property* vaNull  child-component* vaNull
//
// where names are short strings (a length byte and UTF-8 bytes), a property is its name (a
// dotted path for properties of sub-objects: "Font.Name", "Lines.Strings") followed by one
// value, and the optional prefix byte 0xF0|flags marks an inherited, inline or positioned
// component. A whole stream starts with the signature "TPF0". The published properties of a
// persistent object alone are a property list ended by vaNull.
//
// Reading a root (ReadRootComponent) creates the nested components through the class registry
// in stored order, owned by the root, and sets properties in stored order. References to other
// components (vaIdent: "Name", "Form.Name") are resolved after all components exist, in the
// order they were read; then Loaded runs on the root and every component read, in read order.
// csLoading is set from a component's creation until its Loaded, csReading while its own
// properties are read.
//
// Failures raise EReadError: "Invalid stream format", "Property %s does not exist",
// "Invalid property value", "Stream read error" (truncated stream), "Class %s not found"
// (EClassNotFound), "Ancestor for '%s' not found"; an error inside a property is reported as
// "Error reading <component>.<property>: <reason>" keeping the original exception class.
// A reader never reads past the end of its stream, and after it is destroyed the stream is
// positioned right after the last value it consumed. After a failed root read no Loaded runs,
// csLoading and csReading are cleared again, a component whose reading failed is freed, and a
// root created by the read is freed. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/rtti/ClassInfo.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

namespace vlmx {

class TComponent;
class TCollection;
class TCollectionItem;
class TPersistent;
class TReader;
class TWriter;
class TStrings;

enum TValueType : uint8_t {
  vaNull = 0,  // end of a list; a Null Variant
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,  // 80-bit floating point (read only; written as vaDouble)
  vaString = 6,    // length byte, 8-bit characters
  vaIdent = 7,     // length byte, identifier (enumeration member, reference, method)
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,   // 32-bit length, bytes
  vaSet = 11,      // identifiers, ended by an empty one
  vaLString = 12,  // 32-bit length, 8-bit characters
  vaNil = 13,
  vaCollection = 14,  // items (each: [order] vaList properties vaNull), vaNull
  vaSingle = 15,
  vaCurrency = 16,  // 64-bit integer: amount * 10000
  vaDate = 17,      // double
  vaWString = 18,   // 32-bit length in UTF-16 units, UTF-16LE
  vaInt64 = 19,
  vaUTF8String = 20,  // 32-bit length, UTF-8
  vaDouble = 21,
};

enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

class TFiler {
 public:
  using TReaderProc = std::function<void(TReader&)>;
  using TWriterProc = std::function<void(TWriter&)>;
  using TStreamProc = std::function<void(TStream&)>;

  explicit TFiler(TStream& stream) : FStream(stream) {}
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  TStream& Stream() { return FStream; }
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* root) { FRoot = root; }
  // The component whose owned components are named without qualification in references.
  TComponent* LookupRoot() const { return FLookupRoot; }

  // Properties that are not published, defined by TPersistent::DefineProperties: a value read
  // or written by the procedures given (hasData false: nothing to write), or a binary value
  // (vaBinary) passed through a memory stream.
  virtual void DefineProperty(const WideString& name, const TReaderProc& readData,
                              const TWriterProc& writeData, bool hasData) = 0;
  virtual void DefineBinaryProperty(const WideString& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;

 protected:
  TStream& FStream;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
};

// A string list's lines stream as the defined property "Strings" (a list of strings).
void DefineStringsProperty(TFiler& filer, TStrings& strings);

class TWriter : public TFiler {
 public:
  explicit TWriter(TStream& stream) : TFiler(stream) {}

  // Values
  void WriteValue(TValueType value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteInteger(int64_t value);  // the smallest of vaInt8..vaInt32, else vaInt64
  void WriteInt64(int64_t value);    // always vaInt64
  void WriteDouble(double value);
  void WriteSingle(float value);
  void WriteCurrency(Currency value);
  void WriteDate(TDateTime value);
  void WriteBoolean(bool value);
  // ASCII text of up to 255 characters as vaString, any other text as vaWString.
  void WriteString(WideStringView value);
  // 8-bit bytes: vaString up to 255, else vaLString.
  void WriteAnsiString(const AnsiString& value);
  void WriteLString(const AnsiString& value);  // always vaLString
  void WriteIdent(WideStringView ident);       // False/True/nil/Null become their own tags
  void WriteSet(const TEnumInfo& info, uint32_t bits);
  void WriteBinary(const void* data, size_t size);
  // Raises EWriteError for arrays and kinds the stream has no tag for.
  void WriteVariant(const Variant& value);
  void WriteCollection(TCollection* collection);
  void WriteStr(WideStringView name);  // short string; EWriteError beyond 255 bytes
  void WriteSignature();
  void WritePrefix(uint8_t flags, int childPos);

  // Properties and components
  void WriteProperties(TPersistent* instance);
  void WriteProperty(TPersistent* instance, const TPropInfo& prop);
  void WriteData(TComponent* instance);  // properties, vaNull, children (GetChildren), vaNull
  void WriteComponent(TComponent* component);
  // Signature and root (the root's GetChildren gives the nested components).
  void WriteRootComponent(TComponent* root);
  // References to components: "Name" when owned by the lookup root, "Owner.Name" otherwise.
  void SetLookupRoot(TComponent* root) { FLookupRoot = root; }

  void DefineProperty(const WideString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const WideString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

 private:
  void Write(const void* data, size_t size);
  void WritePropName(WideStringView name);
  WideString ComponentReference(const TComponent* component) const;

  WideString FPropPath;  // prefix of the properties of the sub-object being written
  int FDepth = 0;
};

class TReader : public TFiler {
 public:
  explicit TReader(TStream& stream);
  ~TReader() override;  // leaves the stream right after the last value consumed

  // Values. The typed readers accept the tags their writer counterparts produce and the
  // neighbouring ones (any integer tag for integers, any float or integer tag for floats, any
  // string tag for strings); anything else raises EReadError "Invalid property value".
  TValueType ReadValue();
  TValueType NextValue();             // the next tag, not consumed
  bool EndOfList();                   // the next tag is vaNull
  void CheckValue(TValueType value);  // "Invalid property value" when the next tag differs
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadFloat();
  float ReadSingle();
  Currency ReadCurrency();
  TDateTime ReadDate();
  bool ReadBoolean();
  WideString ReadString();
  AnsiString ReadAnsiString();  // 8-bit strings unchanged, wide ones through the code page
  WideString ReadIdent();       // vaIdent, and False/True/nil/Null from their tags
  uint32_t ReadSet(const TEnumInfo& info);
  RawBytes ReadBinary();
  Variant ReadVariant();
  void ReadCollection(TCollection* collection);
  void SkipValue();
  WideString ReadStr();
  void ReadSignature();  // "Invalid stream format" unless "TPF0"
  void ReadPrefix(uint8_t& flags, int& childPos);

  // Properties and components
  void ReadProperty(TPersistent* instance);
  void ReadData(TComponent* instance);
  // A nested component: created (owned by Owner()) when component is nullptr.
  TComponent* ReadComponent(TComponent* component);
  // Signature, root (created by class name when root is nullptr, with no owner), nested
  // components, references, Loaded.
  TComponent* ReadRootComponent(TComponent* root);
  // Resolves the references collected so far; ReadData does it when the outermost one ends.
  void FixupReferences();

  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* owner) { FOwner = owner; }
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* parent) { FParent = parent; }

  void DefineProperty(const WideString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const WideString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

 private:
  struct Fixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    WideString Reference;
    WideString Context;                   // "<component>.<property>" for messages
    std::vector<TCollectionItem*> Items;  // the collection items the instance lives in
  };

  uint8_t ReadByte();
  void Read(void* data, size_t size);
  void CheckAvailable(uint64_t size);
  WideString ReadStringValue(TValueType type);
  AnsiString ReadAnsiValue(TValueType type);
  [[noreturn]] void InvalidValue();
  void ReadPropValue(TPersistent* target, const TPropInfo& prop, TPersistent* instance,
                     const WideString& path);
  TComponent* ResolveReference(const WideString& reference) const;
  WideString ErrorContext(TPersistent* instance, const WideString& path) const;
  void ReadCollectionItems(TCollection* collection, const WideString& context);
  void ForgetComponent(TComponent* component);
  WideString FindUniqueName(TComponent* root, const WideString& name) const;
  class Nesting;

  bool FHasPeek = false;
  uint8_t FPeek = 0;
  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  WideString FPropName;  // the defined property being looked for
  std::vector<Fixup> FFixups;
  std::vector<TComponent*> FLoaded;
  std::vector<TCollectionItem*> FItems;  // collection items being read, outermost first
  std::vector<WideString> FContext;      // their names for messages
  int FDataDepth = 0;
  int FNesting = 0;
  bool FWrapped = false;  // the exception in flight already names its property
};

// ---------------------------------------------------------------------------------------------
// Whole components and persistent objects on a stream.

// Signature and the component with its properties and its GetChildren components.
void WriteComponent(TStream& stream, TComponent* instance);
// Reads a root written by WriteComponent into instance (created by class name when nullptr;
// freed again when the read fails). Returns the component read.
TComponent* ReadComponent(TStream& stream, TComponent* instance);
// The published (and defined) properties of instance followed by vaNull. Component references
// are written relative to lookupRoot and resolved against it when read back.
void WritePersistentProperties(TStream& stream, TPersistent* instance, TComponent* lookupRoot = nullptr);
void ReadPersistentProperties(TStream& stream, TPersistent* instance, TComponent* lookupRoot = nullptr);

}  // namespace vlmx
