// rsKeyWrapper: the two cursors of a storage: TrsKeyWrapper converts the value of one key record
// between types, texts and Variants; TrsSectionWrapper designates the section of the storage's
// section cursor.
#pragma once

#include <memory>

#include "platform/base/Types.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "storage/core/rsKeyValue.h"

namespace vlmx {

class TrsStorage;
class TComponent;
class TPersistent;
class TStrings;

// TrsKeyWrapper: the one place where key values are converted between types, texts and Variants.
// It designates one key record at a time (PKeyItem) and acts on it; without a storage it works on
// any free-standing TrsKeyItem, and its section properties are then empty.
//
// Reads convert (type words "string", "integer", ... in the errors); a record of an unreadable
// type raises TrsException "TrsStorage get key value error: Can't read value of key "<FullName>"
// as <word> type." and a text that is no number or date raises EConvertError. Reading with no
// record designated raises the same TrsException. Setters release the old payload and set the
// setter's own type; options stay; with no record designated they do nothing.
class TrsKeyWrapper {
 public:
  explicit TrsKeyWrapper(TrsStorage* owner = nullptr) : FStorage(owner) {}
  TrsKeyWrapper(const TrsKeyWrapper&) = delete;
  TrsKeyWrapper& operator=(const TrsKeyWrapper&) = delete;

  PrsKeyItem PKeyItem = nullptr;  // the designated record, or none

  TrsStorage* Storage() const { return FStorage; }
  void SetStorage(TrsStorage* storage);

  // Value slot
  void Clear();                                 // empties the value; type and options stay
  void AssignValue(const TrsKeyValue* pKey);    // the designated value := a copy of *pKey
  void AssignValueTo(TrsKeyValue* pKey) const;  // *pKey := a copy of the designated value
  bool EqualValue(const TrsKeyValue* pKey) const;

  // Typed access
  WideString AsString() const;
  void SetAsString(WideStringView value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);  // true is stored as -1
  TPoint AsPoint() const;
  void SetAsPoint(TPoint value);
  void* AsPointer() const;
  void SetAsPointer(const void* value);
  // kvString gives varOleStr, kvBuffer varString (the bytes), kvInt64 and kvPointer varInt64;
  // never raises. Writing follows the Variant's kind; a kind without a key type (arrays, varUInt64,
  // varError, ...) leaves the value emptied with its type code unchanged.
  Variant AsVariant() const;
  void SetAsVariant(const Variant& value);

  // Raw access. SetKeyType changes the code with TrsKeyValue::ChangeType (payload kept when the
  // new code reads it, converted or emptied otherwise).
  uint16_t KeyType() const;
  void SetKeyType(uint16_t code);
  uint16_t KeyOptions() const;
  void SetKeyOptions(uint16_t options);

  // Names. FullName is '\', SectionFullName, '\' and Name; for a top-level key (or without a
  // storage) '\' and Name. FindKey resolves it back to the same key.
  WideString Name() const;
  WideString SectionName() const;
  WideString SectionFullName() const;
  int SectionLevel() const;
  WideString FullName() const;

  // ---- Compound values --------------------------------------------------------------------
  // The bytes of a value are those of a kvBuffer value or the UTF-16LE units of a kvString
  // value; other types have none.
  //
  // Decodes the bytes as an array buffer into a Variant array (bounds 0..Count-1, Variant
  // elements); the element count, 0 without bytes (values is then left alone). A malformed
  // buffer (a negative count, more elements than bytes, a payload or text running past the end,
  // an odd UTF-16 byte length) raises TrsException "TrsStorage get key value error: Can't read
  // value of key "<FullName>" as array type." and leaves values alone.
  int GetAsArray(Variant& values);
  // Encodes dimension 1 of values as an array buffer and stores it as kvBuffer. A value that is
  // no array, or an element of another kind than Smallint, Integer, Single, Double, Currency,
  // Date, OleStr, Boolean, Byte, String and UString, raises "TrsStorage set key value error:
  // Can't write value of key "<FullName>" as array type." and leaves the key as it was.
  void SetAsArray(const Variant& values);
  // count > 0: copies min(count, size) bytes and returns that number; count <= 0: the size.
  int GetAsBuffer(void* buffer, int count) const;
  void SetAsBuffer(const void* buffer, int count);  // kvBuffer of count bytes (none for <= 0)
  // Writes the bytes at the stream's position; their number.
  int GetAsStream(TStream& stream) const;
  // The stream's whole content (from position 0; left at its end) as kvBuffer. A stream that
  // delivers fewer bytes than its size raises its read error.
  void SetAsStream(TStream& stream);
  // Published properties of instance into the key (component stream property list ended by a
  // null value) and back. Component references are relative to the instance's owner (for a
  // component) or the storage's owner. The component stream's errors propagate.
  bool GetPersistentProps(TPersistent* instance);
  bool SetPersistentProps(TPersistent* instance);
  // A whole component as the component stream writes it, and read back into instance (a new
  // component of the stored class when none). Returns the component read.
  void GetComponentProps(TComponent* instance);
  TComponent* SetComponentProps(TComponent* instance);
  // Releases the scratch stream (the storage does it when it closes).
  void ReleaseMemStream() { FMemStream.reset(); }
  // -----------------------------------------------------------------------------------------

 private:
  TMemoryStream& MemStream();      // created on first use, emptied
  int OwningSectionIndex() const;  // section index of the designated key, -1 at the top level
  [[noreturn]] void RaiseReadError(const char16_t* typeWord) const;

  TrsStorage* FStorage;
  mutable int FCacheSectionIdx = -1;  // revalidated by id
  std::unique_ptr<TMemoryStream> FMemStream;
};

// TrsSectionWrapper: the section designated by the storage's section cursor.
class TrsSectionWrapper {
 public:
  explicit TrsSectionWrapper(TrsStorage* owner) : FStorage(owner) {}
  TrsSectionWrapper(const TrsSectionWrapper&) = delete;
  TrsSectionWrapper& operator=(const TrsSectionWrapper&) = delete;

  PrsSectionItem PSectionItem() const;  // none when the iteration has ended
  int SectionIndex() const { return FSectionIndex; }
  // Name, Id and ParentId of the designated section (empty and 0 when none is designated).
  WideString Name() const;
  int32_t Id() const;
  int32_t ParentId() const;
  WideString FullName() const;  // empty when none is designated
  int Level() const;            // 0 when none is designated

 private:
  friend class TrsStorage;
  TrsStorage* FStorage;
  int FSectionIndex = -1;
};

}  // namespace vlmx
