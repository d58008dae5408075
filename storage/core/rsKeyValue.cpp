// TrsKeyValue: the typed value slot of a key, with its owned text or bytes.
#include <bit>
#include <cstring>
#include <new>

#include "platform/core/Coding.h"
#include "storage/core/rsStorage.h"

namespace vlmx {

// An owned payload: one allocation holding the byte count and the bytes (text as UTF-16 units).
struct TrsKeyValue::Block {
  size_t Size;
  char* Data() { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
};

namespace {
bool IsOwned(TrsKeyValue::TrsPayloadKind kind) { return kind != TrsKeyValue::pkPlain; }
}  // namespace

// Stores a copy of [data, data+size) as the payload of the given kind; empty data is a zero slot.
// The new block is made before the old payload goes, so data may point into the old payload.
void TrsKeyValue::Own(TrsPayloadKind kind, const void* data, size_t size) {
  if (size == 0) {
    Release();
    return;
  }
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
  block->Size = size;
  std::memcpy(block->Data(), data, size);
  Release();
  FKind = kind;
  FBlock = block;
}

TrsKeyValue::TrsKeyValue(const TrsKeyValue& other) : Options(other.Options), kvType(other.kvType) {
  if (IsOwned(other.FKind)) {
    Own(other.FKind, other.FBlock->Data(), other.FBlock->Size);
  } else {
    FBits = other.FBits;
  }
}

TrsKeyValue& TrsKeyValue::operator=(const TrsKeyValue& other) {
  if (this == &other) return *this;
  if (IsOwned(other.FKind)) {
    Own(other.FKind, other.FBlock->Data(), other.FBlock->Size);
  } else {
    Release();
    FBits = other.FBits;
  }
  Options = other.Options;
  kvType = other.kvType;
  return *this;
}

double TrsKeyValue::VDouble() const { return std::bit_cast<double>(Bits()); }

WideStringView TrsKeyValue::VString() const {
  if (FKind != pkText) return {};
  return WideStringView(reinterpret_cast<const WideChar*>(FBlock->Data()), FBlock->Size / sizeof(WideChar));
}

std::string_view TrsKeyValue::VBuffer() const {
  if (FKind != pkBytes) return {};
  return std::string_view(FBlock->Data(), FBlock->Size);
}

const void* TrsKeyValue::PayloadAddress() const { return IsOwned(FKind) ? FBlock->Data() : nullptr; }

void TrsKeyValue::Clear() noexcept { Release(); }

void TrsKeyValue::SetString(WideStringView value) {
  Own(pkText, value.data(), value.size() * sizeof(WideChar));
  kvType = kvString;
}

void TrsKeyValue::SetBuffer(std::string_view bytes) {
  Own(pkBytes, bytes.data(), bytes.size());
  kvType = kvBuffer;
}

void TrsKeyValue::SetPlain(uint16_t code, uint64_t bits) {
  Release();
  kvType = code;
  if (code != kvString && code != kvBuffer) FBits = bits;
}

void TrsKeyValue::SetInteger(int32_t value) { SetPlain(kvInteger, static_cast<uint32_t>(value)); }
void TrsKeyValue::SetFloat(double value) { SetPlain(kvFloat, std::bit_cast<uint64_t>(value)); }
void TrsKeyValue::SetCurrency(Currency value) { SetPlain(kvCurrency, static_cast<uint64_t>(value.Value)); }
void TrsKeyValue::SetDateTime(TDateTime value) { SetPlain(kvDateTime, std::bit_cast<uint64_t>(value)); }
void TrsKeyValue::SetBoolean(bool value) { SetPlain(kvBoolean, value ? 0xFFFFFFFFu : 0u); }
void TrsKeyValue::SetPoint(TPoint value) {
  SetPlain(kvPoint, static_cast<uint32_t>(value.X) | (uint64_t{static_cast<uint32_t>(value.Y)} << 32));
}
void TrsKeyValue::SetInt64(int64_t value) { SetPlain(kvInt64, static_cast<uint64_t>(value)); }
void TrsKeyValue::SetPointer(uint64_t address) { SetPlain(kvPointer, address); }

void TrsKeyValue::ChangeType(uint16_t code) {
  if (code > kvPointer) {
    kvType = code;
    return;
  }
  const TrsPayloadKind wanted = code == kvString ? pkText : code == kvBuffer ? pkBytes : pkPlain;
  if (FKind == wanted) {
    kvType = code;
    return;
  }
  if (FKind == pkText && wanted == pkBytes) {
    // The bytes of the UTF-16LE units, whatever the host's byte order.
    const RawBytes bytes = WideToUtf16LE(VString());
    Own(pkBytes, bytes.data(), bytes.size());
  } else if (FKind == pkBytes && wanted == pkText) {
    const WideString text = Utf16LEToWide(VBuffer());
    Own(pkText, text.data(), text.size() * sizeof(WideChar));
  } else {
    Release();  // plain into text or bytes, or owned into plain: the slot is emptied
  }
  kvType = code;
}

bool TrsKeyValue::EqualValue(const TrsKeyValue& other) const {
  if (kvType != other.kvType) return false;
  switch (kvType) {
    case kvString:
      return VString() == other.VString();
    case kvBuffer:
      return VBuffer() == other.VBuffer();
    case kvInteger:
      return VInteger() == other.VInteger();
    case kvPoint:
    case kvCurrency:
    case kvInt64:
    case kvPointer:
      return Bits() == other.Bits();
    case kvFloat:
      return VDouble() == other.VDouble();
    case kvDateTime:
      return rsSameDateTime(VDateTime(), other.VDateTime());
    case kvBoolean:
      return (VBoolean() != 0) == (other.VBoolean() != 0);
    default:  // kvEmpty and codes above kvPointer
      return true;
  }
}

}  // namespace vlmx
