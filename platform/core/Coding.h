// Coding: fixed-width little-endian numbers, UTF-16 text in byte buffers and hex digits, and a
// bounded cursor that reads them back. Every format of the system (component streams, section
// streams, array buffers, cipher buffers and encrypted records, compressed frames, registry
// values, the hex of hive files, registry editor files, hex dumps and form files) puts and gets
// its multi-byte fields and hex digits here instead of shifting bytes or keeping a digit table.
//
// Example:
//   RawBytes out;
//   PutLE<uint32_t>(out, 7);                // 07 00 00 00
//   PutLE(out, uint64_t{0x1234567}, 2);     // the low 2 bytes of a 64-bit value: 67 45
//   PutUtf16LE(out, u"ab");                 // 61 00 62 00
//   uint32_t n = LoadLE<uint32_t>(out.data());  // 4 bytes at out.data(): 7
//   AnsiString text;
//   AppendHex(text, 0x2a, 4, THexCase::Upper);  // "002A"
//
//   TByteCursor in(out);
//   uint32_t count = 0;
//   uint64_t word = 0, more = 0;
//   if (!in.Get(count) || !in.Get(word, 2)) throw std::logic_error("short");
//   bool got = in.Get(more);  // 4 bytes left, fewer than 8: false, nothing consumed
//   if (n != 7 || count != 7 || word != 0x4567 || got || in.Left() != 4 || text != "002A")
//     throw std::logic_error("not as shown");
//
// T is an integer or floating-point type; a float is coded as the bits of its IEEE form. The
// byte order never depends on the host's. LoadLE and StoreLE touch exactly sizeof(T) bytes and
// check nothing: the caller knows they are there. The cursor never reads outside its buffer:
// every read that would pass the end reports false and leaves the cursor where it was.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/base/Types.h"

namespace vlmx {

namespace coding_detail {
template <class T>
concept Fixed = (std::is_integral_v<T> || std::is_floating_point_v<T>)&&sizeof(T) <= 8;

template <class T>
using Bits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
}  // namespace coding_detail

// ---- Fixed-width numbers --------------------------------------------------------------------

// The sizeof(T) bytes of value at dst, lowest first.
template <coding_detail::Fixed T>
inline void StoreLE(void* dst, T value) {
  const auto bits = std::bit_cast<coding_detail::Bits<T>>(value);
  auto* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < sizeof(T); ++i) d[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The value of the sizeof(T) bytes at src, lowest first.
template <coding_detail::Fixed T>
inline T LoadLE(const void* src) {
  using B = coding_detail::Bits<T>;
  const auto* s = static_cast<const uint8_t*>(src);
  B bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits = static_cast<B>(bits | static_cast<B>(B{s[i]} << (8 * i)));
  return std::bit_cast<T>(bits);
}

// The low size bytes (0 to 8) of value / of a value held in size bytes, zero-extended.
inline void StoreLE(void* dst, uint64_t value, size_t size) {
  auto* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t LoadLE(const void* src, size_t size) {
  const auto* s = static_cast<const uint8_t*>(src);
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= uint64_t{s[i]} << (8 * i);
  return value;
}

// Appends the bytes of value to a byte string.
template <coding_detail::Fixed T>
inline void PutLE(RawBytes& out, T value) {
  char bytes[sizeof(T)];
  StoreLE(bytes, value);
  out.append(bytes, sizeof(T));
}
inline void PutLE(RawBytes& out, uint64_t value, size_t size) {
  char bytes[8];
  StoreLE(bytes, value, size);
  out.append(bytes, size);
}

// ---- UTF-16LE text --------------------------------------------------------------------------

// The two bytes of every unit at dst (2 * text.size() bytes).
inline void StoreUtf16LE(void* dst, WideStringView text) {
  auto* d = static_cast<uint8_t*>(dst);
  for (WideChar c : text) {
    *d++ = static_cast<uint8_t>(c);
    *d++ = static_cast<uint8_t>(c >> 8);
  }
}
inline void PutUtf16LE(RawBytes& out, WideStringView text) {
  const size_t at = out.size();
  out.resize(at + 2 * text.size());
  StoreUtf16LE(out.data() + at, text);
}
// The units units of the 2 * units bytes at src, into dst.
inline void LoadUtf16LE(const void* src, size_t units, WideChar* dst) {
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < units; ++i) dst[i] = static_cast<WideChar>(s[2 * i] | (s[2 * i + 1] << 8));
}
// The units of bytes taken in pairs; an odd last byte is the low byte of a last unit.
inline WideString Utf16LEToWide(std::string_view bytes) {
  WideString text((bytes.size() + 1) / 2, u'\0');
  LoadUtf16LE(bytes.data(), bytes.size() / 2, text.data());
  if (bytes.size() % 2 != 0) text.back() = static_cast<uint8_t>(bytes.back());
  return text;
}
// The bytes of a text's UTF-16LE units.
inline RawBytes WideToUtf16LE(WideStringView text) {
  RawBytes bytes;
  PutUtf16LE(bytes, text);
  return bytes;
}

// A unit with its two bytes exchanged: the unit as the other byte order reads its bytes.
constexpr WideChar SwapUtf16Bytes(WideChar c) { return static_cast<WideChar>((c >> 8) | (c << 8)); }
// The units units of the 2 * units bytes at src, big-endian (UTF-16BE), into dst.
inline void LoadUtf16BE(const void* src, size_t units, WideChar* dst) {
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < units; ++i) dst[i] = static_cast<WideChar>((s[2 * i] << 8) | s[2 * i + 1]);
}

// ---- Hex digits -----------------------------------------------------------------------------

// The letters of a hex text: each format keeps the case it has always written.
enum class THexCase { Lower, Upper };

// The digit of the low four bits of value.
constexpr char HexDigit(unsigned value, THexCase letters) {
  return (letters == THexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

// The two digits of a byte, the high one first, appended to out (a string of char or char16_t).
template <class String>
void AppendHexByte(String& out, uint8_t byte, THexCase letters) {
  using C = typename String::value_type;
  out.push_back(static_cast<C>(HexDigit(byte >> 4, letters)));
  out.push_back(static_cast<C>(HexDigit(byte, letters)));
}

// value in as many digits as it needs but at least minDigits (at most 16), zeros in front,
// appended to out.
template <class String>
void AppendHex(String& out, uint64_t value, int minDigits, THexCase letters) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = HexDigit(static_cast<unsigned>(value & 15), letters);
    value >>= 4;
  } while ((value != 0 || n < minDigits) && n < 16);
  while (n > 0) out.push_back(static_cast<typename String::value_type>(digits[--n]));
}

// ---- Bounded reading ------------------------------------------------------------------------

// A forward cursor over bytes it does not own. Each read either takes all it asks for or reports
// false and consumes nothing.
class TByteCursor {
 public:
  TByteCursor() = default;
  explicit TByteCursor(std::string_view bytes) : FBytes(bytes) {}
  TByteCursor(const void* data, size_t size) : FBytes(static_cast<const char*>(data), size) {}

  size_t Left() const { return FBytes.size() - FPos; }
  size_t Position() const { return FPos; }
  bool AtEnd() const { return FPos == FBytes.size(); }

  template <coding_detail::Fixed T>
  bool Get(T& value) {
    if (Left() < sizeof(T)) return false;
    value = LoadLE<T>(FBytes.data() + FPos);
    FPos += sizeof(T);
    return true;
  }
  // A value held in size (0 to 8) bytes.
  bool Get(uint64_t& value, size_t size) {
    if (Left() < size) return false;
    value = LoadLE(FBytes.data() + FPos, size);
    FPos += size;
    return true;
  }
  // A view of the next size bytes.
  bool Take(std::string_view& bytes, size_t size) {
    if (Left() < size) return false;
    bytes = FBytes.substr(FPos, size);
    FPos += size;
    return true;
  }
  // The next units UTF-16LE units (text is resized to them).
  bool GetUtf16(WideString& text, size_t units) {
    if (units > Left() / 2) return false;
    text.resize(units);
    LoadUtf16LE(FBytes.data() + FPos, units, text.data());
    FPos += 2 * units;
    return true;
  }
  bool Skip(size_t size) {
    if (Left() < size) return false;
    FPos += size;
    return true;
  }

 private:
  std::string_view FBytes;
  size_t FPos = 0;
};

}  // namespace vlmx
