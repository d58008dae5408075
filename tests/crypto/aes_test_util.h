// Helpers shared by the AES cipher tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/dsrAES.h"

using namespace vlmx;

namespace aes_test {

inline RawBytes FromHex(std::string_view hex) {
  RawBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

inline std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline TBlockWord8 BlockFromHex(std::string_view hex) {
  const RawBytes bytes = FromHex(hex);
  TBlockWord8 block{};
  for (size_t i = 0; i < block.size() && i < bytes.size(); ++i) block[i] = static_cast<uint8_t>(bytes[i]);
  return block;
}

inline std::string ToHex(const TBlockWord8& block) {
  return ToHex(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

// A key text whose characters are the given byte values (U+0000..U+00FF). Characters up to
// U+007F map to their own code in the system's 8-bit code page.
inline WideString KeyOfChars(std::string_view bytes) {
  WideString key;
  for (unsigned char b : bytes) key += static_cast<char16_t>(b);
  return key;
}

// A plain text of n bytes that differ from block to block and within a block.
inline RawBytes Pattern(size_t n, unsigned seed = 1) {
  RawBytes out(n, '\0');
  uint32_t x = 2463534242u ^ seed;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// ECB block encryption of one block, the reference every mode and form is compared with.
inline std::string EncryptOneBlock(TAESChipher& cipher, std::string_view block) {
  std::string out(16, '\0');
  const TAESChipherMode mode = cipher.Mode();
  cipher.SetMode(cmECB);
  cipher.BlocksEncrypt(block.data(), 16, out.data());
  cipher.SetMode(mode);
  return out;
}

// The cipher buffer's length field, read and written by hand.
inline int32_t LengthField(std::string_view buffer) {
  return static_cast<int32_t>(static_cast<uint8_t>(buffer[0]) | (static_cast<uint8_t>(buffer[1]) << 8) |
                              (static_cast<uint8_t>(buffer[2]) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(buffer[3])) << 24));
}

inline RawBytes WithLengthField(int32_t n, std::string_view blocks) {
  const auto u = static_cast<uint32_t>(n);
  RawBytes out{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
               static_cast<char>(u >> 24)};
  return out + RawBytes(blocks);
}

// A key text shaped like the programs' one (42 lower-case letters and digits, longer than any
// key length) but of the tests' own: the programs' key is held by their settings encryptor only.
inline constexpr char16_t kLongTestKey[] = u"testkey0abcdefghijklmnopqrstuvwxyz01234567";

// A cipher with the programs' kind of key settings and the given mode and key length.
inline TAESChipher KeyedCipher(TAESChipherMode mode, TAESChipherKeyBits bits = ck256) {
  TAESChipher cipher;
  cipher.SetMode(mode);
  cipher.SetKeyBits(bits);
  cipher.SetKey(kLongTestKey);
  return cipher;
}

// Selects the lookup tables (force) or the default implementation for its lifetime.
class TablePathScope {
 public:
  explicit TablePathScope(bool force) : FPrevious(rsAesForceTablePath(force)) {}
  ~TablePathScope() { rsAesForceTablePath(FPrevious); }
  TablePathScope(const TablePathScope&) = delete;
  TablePathScope& operator=(const TablePathScope&) = delete;

 private:
  bool FPrevious;
};

}  // namespace aes_test
