// rsKeyValue: the records of the storage tree: a section (TrsSectionItem), a typed value slot
// (TrsKeyValue) and a key (TrsKeyItem). The tables of TrsStorage hold them; TrsKeyWrapper reads
// and writes their values.
#pragma once

#include <cstdint>
#include <new>

#include "platform/base/Types.h"
#include "storage/util/rsConst.h"

namespace vlmx {

struct TrsSectionItem {
  WideString Name;        // own name (one path component)
  int32_t Id = 0;         // unique, 1 and up
  int32_t ParentId = 0;   // Id of the parent, 0 at the top level
  uint64_t NameWord = 0;  // rsNameWord(Name), or 0 (then searches compare the names alone)
};
using PrsSectionItem = TrsSectionItem*;

// A typed value slot: the option bits, the type code and a payload that is owned text, owned
// bytes or an 8-byte plain value (the slot).
//
// The payload's kind is tracked apart from kvType, so whatever is written to kvType the payload is
// released exactly once; a typed view of a kind the slot doesn't hold reads 0 or empty. Empty text
// and empty bytes are held as a zero slot (no allocation). Copies are deep. Reading allocates
// nothing.
class TrsKeyValue {
 public:
  enum TrsPayloadKind : uint8_t { pkPlain, pkText, pkBytes };

  uint16_t Options = 0;       // option bits (ko...)
  uint16_t kvType = kvEmpty;  // type code (kv...); raw: assigning it keeps the payload as it is

  TrsKeyValue() noexcept {}
  TrsKeyValue(const TrsKeyValue& other);
  // Moves are inline: the key table moves its entries whenever it grows or shifts.
  TrsKeyValue(TrsKeyValue&& other) noexcept
      : Options(other.Options), kvType(other.kvType), FKind(other.FKind) {
    FBits = other.FBits;  // the block pointer too
    other.FKind = pkPlain;
    other.FBits = 0;
  }
  TrsKeyValue& operator=(const TrsKeyValue& other);
  TrsKeyValue& operator=(TrsKeyValue&& other) noexcept {
    if (this == &other) return *this;
    Release();
    Options = other.Options;
    kvType = other.kvType;
    FKind = other.FKind;
    FBits = other.FBits;
    other.FKind = pkPlain;
    other.FBits = 0;
    return *this;
  }
  ~TrsKeyValue() { Release(); }

  TrsPayloadKind PayloadKind() const { return FKind; }

  // Views of the payload.
  uint64_t Bits() const { return FKind == pkPlain ? FBits : 0; }  // the slot as held in memory
  int32_t VInteger() const { return static_cast<int32_t>(static_cast<uint32_t>(Bits())); }
  int32_t VBoolean() const { return VInteger(); }
  double VDouble() const;
  TDateTime VDateTime() const { return VDouble(); }
  int64_t VCurrency() const { return static_cast<int64_t>(Bits()); }
  int64_t VInt64() const { return static_cast<int64_t>(Bits()); }
  uint64_t VPointer() const { return Bits(); }
  int32_t X() const { return VInteger(); }
  int32_t Y() const { return static_cast<int32_t>(static_cast<uint32_t>(Bits() >> 32)); }
  WideStringView VString() const;      // the owned text, empty when none
  std::string_view VBuffer() const;    // the owned bytes, empty when none
  const void* PayloadAddress() const;  // start of the owned text or bytes, none when none

  // Empties the payload: owned text or bytes are released and the slot becomes zero. The type
  // code and the options stay.
  void Clear() noexcept;

  // Setters: release the old payload, store the new one and set kvType to the setter's type.
  // Options stay.
  void SetString(WideStringView value);
  void SetBuffer(std::string_view bytes);
  void SetInteger(int32_t value);
  void SetFloat(double value);
  void SetCurrency(Currency value);
  void SetDateTime(TDateTime value);
  void SetBoolean(bool value);  // true is stored as -1
  void SetPoint(TPoint value);
  void SetInt64(int64_t value);
  void SetPointer(uint64_t address);
  // Any code with a plain 8-byte slot (for kvString and kvBuffer the slot is zero: empty text or
  // bytes). Used by readers that take the slot as stored.
  void SetPlain(uint16_t code, uint64_t bits);

  // Changes the type code, keeping the payload whenever the new code reads what the slot holds:
  // a plain slot for kvEmpty and kvInteger..kvPointer, text for kvString, bytes for kvBuffer; any
  // payload for codes above kvPointer (unreadable, so writing the old code back restores the
  // value). Otherwise the payload is converted: text becomes the bytes of its UTF-16LE units and
  // bytes become the text of their UTF-16LE units (an odd last byte becomes one unit), and any
  // other mismatch empties the slot. No payload is ever read as another kind.
  void ChangeType(uint16_t code);

  // Value equality: same type code, then by type (options are not compared): texts exactly,
  // bytes exactly, floats numerically (NaN never equal), date-times within a millisecond, booleans
  // both zero or both non-zero, the other plain types bit for bit; kvEmpty and codes above
  // kvPointer always equal.
  bool EqualValue(const TrsKeyValue& other) const;

 private:
  struct Block;  // an owned payload: its size in bytes, then the bytes
  void Release() noexcept {
    if (FKind != pkPlain) ::operator delete(FBlock);
    FKind = pkPlain;
    FBits = 0;
  }
  void Own(TrsPayloadKind kind, const void* data, size_t size);

  TrsPayloadKind FKind = pkPlain;
  union {
    uint64_t FBits = 0;
    Block* FBlock;
  };
};
using PrsKeyValue = TrsKeyValue*;

struct TrsKeyItem {
  WideString Name;        // own name
  int32_t SectionId = 0;  // Id of the owning section, 0 at the top level
  TrsKeyValue Value;
  uint64_t NameWord = 0;  // rsNameWord(Name), or 0 (then searches compare the names alone)
};
using PrsKeyItem = TrsKeyItem*;

}  // namespace vlmx
